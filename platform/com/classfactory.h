// Class factories and the four entry points of an in-process server library.
//
//   static ModuleCounter gModule;
//   PLATFORM_COM_EXPORT HRESULT DllGetClassObject(const CLSID& c, const IID& i, void** p) {
//     return c == CLSID_Counter ? MakeObject<ClassFactory>(gModule, &CreateInstanceOf<Counter>)->QueryInterface(i, p) : CLASS_E_CLASSNOTAVAILABLE; }
#pragma once

#include <exception>
#include <new>

#include "platform/com/errorinfo.h"
#include "platform/com/unknown.h"

#define PLATFORM_COM_EXPORT extern "C" __attribute__((visibility("default")))

namespace platform::com {

class IClassFactory : public IUnknown {
 public:
  static constexpr IID iid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
  using Base = IUnknown;
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
  virtual HRESULT LockServer(INT lock) = 0;

 protected:
  ~IClassFactory() = default;
};

using DllGetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// Creates an object of class T, runs its Initialize() when it has one (a failure fails the
// creation) and queries the asked interface. An exception from the constructor or from
// Initialize never crosses the library's edge: it fails the creation with E_UNEXPECTED (or
// E_OUTOFMEMORY) and leaves its message in the thread's error information.
template <class T>
HRESULT CreateInstanceOf(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<T> obj;
  try {
    obj = MakeObject<T>();
    if constexpr (requires(T& t) { t.Initialize(); }) {
      const HRESULT hr = obj->Initialize();
      if (FAILED(hr)) return hr;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    SetErrorText(GUID_NULL, "", e.what());
    return E_UNEXPECTED;
  } catch (...) {
    SetErrorText(GUID_NULL, "", "unknown error while creating the object");
    return E_UNEXPECTED;
  }
  return obj->QueryInterface(iid, object);
}

// No aggregation; LockServer holds the module.
class ClassFactory final : public Implements<IClassFactory> {
 public:
  using Creator = HRESULT (*)(const IID&, void**);
  ClassFactory(ModuleCounter& module, Creator create) : module_(module), create_(create) {}

  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return create_(iid, object);
  }
  HRESULT LockServer(INT lock) override {
    if (lock)
      module_.Lock();
    else
      module_.Unlock();
    return S_OK;
  }

 private:
  ModuleCounter& module_;
  Creator create_;
};

}  // namespace platform::com
