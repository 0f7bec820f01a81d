// Registration of the server library: what DllRegisterServer and DllUnregisterServer do.
//
// Registration records the server under HKEY_LOCAL_MACHINE\SOFTWARE\Ostrel\COM Samplers\Ostrel64
// (its description, class identifier and the sampler folder), registers the class with the
// library's absolute path, writes the settings file "Ostrel64.ini" with every default into the
// sampler folder (created open to every operator, with Samplers/Pelk3), registers the type
// library and counts the installation in "RefCount" under the class's InprocServer32 key,
// last, so that only an installation that succeeded counts. A step that fails takes back what
// this registration wrote. Registration as root writes the machine store and uses
// /var/lib/ostrel64; a user who is not root (or the registry's User scope) writes the same
// entries into the user's own store and uses the user's data folder, where the type library
// goes too. OSTREL64_DATA_DIR, when set, names the folder in both cases.
//
// Unregistration takes one installation away; the last one removes the entries, the class
// and the settings file (the shared type library stays registered for other programs). While another installation remains
// the settings file stays.
//
//   HRESULT hr = ostrel64::RegisterDLL(ModulePath(self).string());   // S_OK or E_FAIL + error info
#pragma once

#include <string>

#include "platform/com/types.h"

namespace ostrel64 {

// The sampler folder registration uses when OSTREL64_DATA_DIR is not set.
std::string DefaultRegistrationFolder();

platform::com::HRESULT RegisterDLL(const std::string& libraryPath);
platform::com::HRESULT UnRegisterDLL(const std::string& libraryPath);

}  // namespace ostrel64
