/*
 * Loads in-process servers, which are shared libraries found through the registry's class keys,
 * and keeps each one in a map by path until CoFreeUnusedLibraries drops those whose
 * DllCanUnloadNow returns S_OK. CoCreateInstance goes through CoGetClassObject: FindServerLibrary
 * reads the registry, the library is loaded or reused under gLoadedMutex, its DllGetClassObject
 * gives the factory, and the factory's CreateInstance makes the object. The registration functions
 * write the CLSID, InprocServer32, ProgID and TypeLib keys that these lookups read back.
 */
#include "platform/com/inproc.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/com/folders.h"
#include "platform/registry/registry.h"

namespace platform::com {
namespace {

using platform::registry::Registry;
using platform::registry::RootKey;

// Returns null when the library does not export the name. Only DllGetClassObject is required; the
// wrappers give defaults for the other three.
template <class F>
F Symbol(void* handle, const char* name) {
  return reinterpret_cast<F>(::dlsym(handle, name));
}

std::mutex gLoadedMutex;
// A function-local static, built on first use; the shown callers touch it only while holding
// gLoadedMutex.
std::map<std::string, std::unique_ptr<InprocServer>>& Loaded() {
  static std::map<std::string, std::unique_ptr<InprocServer>> loaded;
  return loaded;
}

// For example "\CLSID\{8060E068-...}", braced and upper-case as GuidToString prints it.
std::string ClassKey(const CLSID& clsid) { return "\\CLSID\\" + GuidToString(clsid); }

}  // namespace

std::unique_ptr<InprocServer> InprocServer::Load(const std::string& path, std::string* error) {
  // RTLD_NOW resolves every symbol here, so missing dependencies fail at load. RTLD_LOCAL keeps
  // each server's exports apart, because every server exports the same entry point names.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) {
      // dlerror can return null, in which case a generic message naming the path is used.
      const char* why = ::dlerror();
      *error = why ? why : ("cannot load " + path);
    }
    return nullptr;
  }
  std::unique_ptr<InprocServer> server(new InprocServer());
  server->handle_ = handle;
  server->path_ = path;
  server->getClassObject_ = Symbol<DllGetClassObjectFn>(handle, "DllGetClassObject");
  server->canUnloadNow_ = Symbol<DllCanUnloadNowFn>(handle, "DllCanUnloadNow");
  server->registerServer_ = Symbol<DllRegisterServerFn>(handle, "DllRegisterServer");
  server->unregisterServer_ = Symbol<DllUnregisterServerFn>(handle, "DllUnregisterServer");
  // Returning here destroys server, whose destructor closes the handle it already holds.
  if (!server->getClassObject_) {
    if (error) *error = path + " has no entry point DllGetClassObject";
    return nullptr;
  }
  return server;
}

InprocServer::~InprocServer() {
  if (handle_) ::dlclose(handle_);
}

HRESULT InprocServer::GetClassObject(const CLSID& clsid, const IID& iid, void** object) const {
  if (!object) return E_POINTER;
  *object = nullptr;
  return getClassObject_(clsid, iid, object);
}

// Without DllCanUnloadNow the answer is S_FALSE, so such a library stays loaded.
HRESULT InprocServer::CanUnloadNow() const { return canUnloadNow_ ? canUnloadNow_() : S_FALSE; }
HRESULT InprocServer::RegisterServer() const { return registerServer_ ? registerServer_() : E_NOTIMPL; }
HRESULT InprocServer::UnregisterServer() const { return unregisterServer_ ? unregisterServer_() : E_NOTIMPL; }

std::optional<std::string> FindServerLibrary(const CLSID& clsid, std::string* error) {
  try {
    Registry reg(RootKey::ClassesRoot);
    // A class counts as registered only with an InprocServer32 key that has a default value.
    if (!reg.OpenKeyReadOnly(ClassKey(clsid) + "\\InprocServer32") || !reg.ValueExists("")) {
      if (error) *error = "class " + GuidToString(clsid) + " is not registered";
      return std::nullopt;
    }
    const std::filesystem::path name = reg.ReadString("");
    // An absolute name is returned as it is, without checking that the file exists.
    if (name.is_absolute()) return name.string();
    // A relative name is tried in the program folder first, then in the Folder value written at
    // registration; the first regular file found wins.
    std::vector<std::filesystem::path> candidates{ProgramFolder() / name};
    if (reg.ValueExists("Folder")) candidates.push_back(std::filesystem::path(reg.ReadString("Folder")) / name);
    for (const auto& c : candidates) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(c, ec)) return c.string();
    }
    if (error) *error = "library " + name.string() + " of class " + GuidToString(clsid) + " not found";
    return std::nullopt;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

HRESULT CoGetClassObject(const CLSID& clsid, DWORD context, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Only in-process servers are served; any other context reads as an unregistered class.
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  const auto path = FindServerLibrary(clsid);
  if (!path) return REGDB_E_CLASSNOTREG;
  // The lock is held through GetClassObject, so CoFreeUnusedLibraries cannot unload the library
  // during the call.
  std::lock_guard lock(gLoadedMutex);
  auto& loaded = Loaded();
  auto it = loaded.find(*path);
  if (it == loaded.end()) {
    auto server = InprocServer::Load(*path);
    // The load error text is not passed on here; the caller only sees CO_E_DLLNOTFOUND.
    if (!server) return CO_E_DLLNOTFOUND;
    it = loaded.emplace(*path, std::move(server)).first;
  }
  return it->second->GetClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, context, IClassFactory::iid, factory.put_void());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, iid, object);
}

void CoFreeUnusedLibraries() {
  std::lock_guard lock(gLoadedMutex);
  auto& loaded = Loaded();
  for (auto it = loaded.begin(); it != loaded.end();)
    it = it->second->CanUnloadNow() == S_OK ? loaded.erase(it) : std::next(it);
}

HRESULT CLSIDFromProgID(const std::string& progid, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  try {
    Registry reg(RootKey::ClassesRoot);
    // A backslash would make the ProgID name a nested key path, so such names are refused.
    if (progid.empty() || progid.find('\\') != std::string::npos || !reg.OpenKeyReadOnly("\\" + progid + "\\CLSID") ||
        !reg.ValueExists(""))
      return REGDB_E_CLASSNOTREG;
    const auto g = ParseGuid(reg.ReadString(""));
    if (!g) return REGDB_E_CLASSNOTREG;
    *clsid = *g;
    return S_OK;
  } catch (const std::exception&) {
    return REGDB_E_CLASSNOTREG;
  }
}

HRESULT RegisterInprocServer(const ClassRegistration& r) {
  try {
    Registry reg(RootKey::ClassesRoot);
    const std::string key = ClassKey(r.clsid);
    if (!reg.OpenKey(key, true)) return SELFREG_E_CLASS;
    reg.WriteString("", r.description);
    if (!reg.OpenKey(key + "\\InprocServer32", true)) return SELFREG_E_CLASS;
    const std::filesystem::path lib(r.libraryPath);
    reg.WriteString("", lib.string());
    // Folder lets FindServerLibrary search the library's own folder when the stored name is
    // relative.
    reg.WriteString("Folder", lib.parent_path().string());
    reg.WriteString("ThreadingModel", r.threadingModel);
    // The ProgID is written both ways, class to ProgID and ProgID to CLSID; CLSIDFromProgID reads
    // the second.
    if (!r.progid.empty()) {
      if (!reg.OpenKey(key + "\\ProgID", true)) return SELFREG_E_CLASS;
      reg.WriteString("", r.progid);
      if (!reg.OpenKey("\\" + r.progid, true)) return SELFREG_E_CLASS;
      reg.WriteString("", r.description);
      if (!reg.OpenKey("\\" + r.progid + "\\CLSID", true)) return SELFREG_E_CLASS;
      reg.WriteString("", GuidToString(r.clsid));
    }
    if (r.typelib) {
      if (!reg.OpenKey(key + "\\TypeLib", true)) return SELFREG_E_CLASS;
      reg.WriteString("", GuidToString(*r.typelib));
    }
    return S_OK;
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
}

HRESULT UnregisterInprocServer(const CLSID& clsid, const std::string& progid) {
  try {
    Registry reg(RootKey::ClassesRoot);
    reg.DeleteKey(ClassKey(clsid));
    // ProgIDs with a backslash are skipped, following the same rule CLSIDFromProgID applies.
    if (!progid.empty() && progid.find('\\') == std::string::npos) reg.DeleteKey("\\" + progid);
    return S_OK;
  } catch (const std::exception&) {
    return SELFREG_E_CLASS;
  }
}

}  // namespace platform::com
