// The four entry points of libostrel64.so: the class factory of Ostrel64, the unload check and
// registration.
#include "ostrel64/server/Ostrel6X_I.h"
#include "ostrel64/server/ServerRegistration.h"
#include "platform/com/classfactory.h"
#include "platform/com/folders.h"
#ifdef OSTREL64_WITH_FORMS
#include "ostrel64/forms/widgets/UFormRoute.h"
#include "ostrel64/forms/widgets/USettingsDialogRoute.h"
#include "ostrel64/forms/wizard/FCustomPRWizard.h"
#endif

using namespace platform::com;

namespace {
// The address of this function lies in the library's own code, so ModulePath is given it to name
// the library file whichever program loaded it.
const void* Self() { return reinterpret_cast<const void*>(&Self); }
}  // namespace

// The out pointer is cleared before the class check, so a caller sees null on every failure after
// the pointer check.
PLATFORM_COM_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(clsid == ostrel64::CLSID_Ostrel64)) return CLASS_E_CLASSNOTAVAILABLE;
#ifdef OSTREL64_WITH_FORMS
  ostrel64::InstallFormRoute();  // the form members reach the forms of this library
  ostrel64::PlugSettingsDialogs(ostrel64::FormRoute());
  ostrel64::PlugCustomPRWizard();
#endif
  // A new factory is made on each call and reaches the caller only through QueryInterface. It gets
  // the library's module counter, the same one DllCanUnloadNow reads, and builds sampler objects
  // through CreateSamplerObject.
  auto factory = MakeObject<ClassFactory>(ostrel64::ServerModule(), &ostrel64::CreateSamplerObject);
  return factory->QueryInterface(iid, object);
}

PLATFORM_COM_EXPORT HRESULT DllCanUnloadNow() { return ostrel64::ServerModule().CanUnload() ? S_OK : S_FALSE; }

PLATFORM_COM_EXPORT HRESULT DllRegisterServer() { return ostrel64::RegisterDLL(ModulePath(Self()).string()); }

PLATFORM_COM_EXPORT HRESULT DllUnregisterServer() { return ostrel64::UnRegisterDLL(ModulePath(Self()).string()); }
