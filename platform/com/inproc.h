// In-process servers: loading a server library and calling its four entry points, finding a
// class's library through the registry, creating objects, and the standard class registration.
//
//   ComPtr<IDispatch> obj;
//   HRESULT hr = CoCreateInstance(CLSID_Ostrel64, nullptr, CLSCTX_INPROC_SERVER, IDispatch::iid, obj.put_void());
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/com/classfactory.h"
#include "platform/com/guid.h"
#include "platform/com/types.h"

namespace platform::com {

constexpr DWORD CLSCTX_INPROC_SERVER = 1;

// One server library, loaded with dlopen and closed when this goes.
class InprocServer {
 public:
  // nullptr with the loader's reason in *error when the file cannot be loaded or has no
  // DllGetClassObject.
  static std::unique_ptr<InprocServer> Load(const std::string& path, std::string* error = nullptr);
  ~InprocServer();
  InprocServer(const InprocServer&) = delete;
  InprocServer& operator=(const InprocServer&) = delete;

  HRESULT GetClassObject(const CLSID& clsid, const IID& iid, void** object) const;
  HRESULT CanUnloadNow() const;   // S_FALSE when the library has no such entry
  HRESULT RegisterServer() const;  // E_NOTIMPL when the library has no such entry
  HRESULT UnregisterServer() const;
  const std::string& path() const { return path_; }

 private:
  InprocServer() = default;
  void* handle_ = nullptr;
  std::string path_;
  DllGetClassObjectFn getClassObject_ = nullptr;
  DllCanUnloadNowFn canUnloadNow_ = nullptr;
  DllRegisterServerFn registerServer_ = nullptr;
  DllUnregisterServerFn unregisterServer_ = nullptr;
};

// The library registered for a class: the default value of
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32. An absolute path is taken as it is; a bare
// file name is looked for in the program's folder, then in the folder the registration
// recorded (value "Folder" of the same key). nullopt with the reason in *error.
std::optional<std::string> FindServerLibrary(const CLSID& clsid, std::string* error = nullptr);

// Through the registry; libraries stay loaded until CoFreeUnusedLibraries finds them unused.
HRESULT CoGetClassObject(const CLSID& clsid, DWORD context, const IID& iid, void** object);
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object);
void CoFreeUnusedLibraries();
// HKEY_CLASSES_ROOT\<progid>\CLSID; REGDB_E_CLASSNOTREG when unknown.
HRESULT CLSIDFromProgID(const std::string& progid, CLSID* clsid);

struct ClassRegistration {
  CLSID clsid;
  std::string description;
  std::string libraryPath;  // absolute
  std::string threadingModel = "Apartment";
  std::string progid;  // optional
  std::optional<GUID> typelib;
};
// Writes the class key with its description, InprocServer32 (full path as default value, the
// folder as "Folder", the threading model), the programmatic identifier and the type library.
HRESULT RegisterInprocServer(const ClassRegistration& reg);
HRESULT UnregisterInprocServer(const CLSID& clsid, const std::string& progid);

}  // namespace platform::com
