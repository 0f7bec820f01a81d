/*
 * Registers and unregisters the sampler server. Registration runs five steps, and each step that
 * writes something adds its reversal to a TUndo list. When a later step throws, the list runs
 * newest first, then the error text is set and E_FAIL is returned. The installation count
 * "RefCount" is raised only after every other step has succeeded. Unregistration lowers that
 * count; only when it falls to zero does it remove the samplers entry, the class and the settings
 * file.
 */
#include "ostrel64/server/ServerRegistration.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/geometry/UServerSettings.h"
#include "ostrel64/typelib/NonOstrelSampler_TLB.h"
#include "ostrel64/typelib/TypeLibraryFile.h"
#include "platform/com/errorinfo.h"
#include "platform/com/folders.h"
#include "platform/com/inproc.h"
#include "platform/com/typelib.h"
#include "platform/registry/registry.h"

namespace ostrel64 {

namespace fs = std::filesystem;
using namespace platform::com;
using platform::registry::MachineScope;
using platform::registry::Registry;
using platform::registry::RootKey;

namespace {

constexpr const char* kSamplersKey = "\\SOFTWARE\\Ostrel\\COM Samplers";
constexpr const char* kDescription = "Pelk3 Autosampler";
constexpr const char* kProgId = "Ostrel64.Sampler";
constexpr const char* kClassDescription = "Ostrel 64 autosampler - Ostrel application support DLL";
constexpr const char* kSettingsFile = "Ostrel64.ini";

// Registration is treated as a user's when the registry runs in User scope, or when the process's
// effective user is not root (uid 0), even in machine scope.
bool UserRegistration() {
  return platform::registry::GetMachineScope() == MachineScope::User || ::geteuid() != 0;
}

std::string InprocKey() { return "\\CLSID\\" + platform::com::GuidToString(CLSID_Ostrel64) + "\\InprocServer32"; }

std::string RegistrationFolder() {
  // Only an absolute path is taken; an empty or relative value falls back to the default folder.
  if (const char* dir = std::getenv("OSTREL64_DATA_DIR"); dir && *dir == '/') return dir;
  return DefaultRegistrationFolder();
}

// Steps taken back, last first, when a later one fails.
class TUndo {
 public:
  void Add(std::function<void()> step) { mSteps.push_back(std::move(step)); }
  // Steps run newest first. Each step's exception is swallowed so the remaining steps still run,
  // and the list is cleared so a second Run does nothing.
  void Run() noexcept {
    for (auto it = mSteps.rbegin(); it != mSteps.rend(); ++it) {
      try {
        (*it)();
      } catch (...) {
        // Taking back is best effort: the error that made us take back is the one reported.
      }
    }
    mSteps.clear();
  }

 private:
  std::vector<std::function<void()>> mSteps;
};

// Stores the text in the thread's error information under the Ostrel64 class. E_FAIL is the only
// failure code that registration and unregistration return.
platform::com::HRESULT Failed(const std::string& text) {
  platform::com::SetErrorText(CLSID_Ostrel64, "Ostrel64", text);
  return E_FAIL;
}

// The folder, created open to every operator (and the custom rack folder in it).
void MakeSharedFolder(const fs::path& folder) {
  std::error_code ec;
  // Each of the three levels is checked on its own, so only folders this call creates get their
  // mode changed; folders already present keep theirs.
  for (const fs::path& f : {folder, folder / "Samplers", folder / "Samplers" / "Pelk3"}) {
    if (!fs::is_directory(f, ec)) {
      fs::create_directories(f, ec);
      if (ec) throw std::runtime_error("Problems creating the sampler folder " + f.string() + ": " + ec.message());
      // all plus the sticky bit gives mode 1777: any operator may create files there, but the
      // sticky bit keeps them from removing other operators' files.
      fs::permissions(f, fs::perms::all | fs::perms::sticky_bit, ec);
    }
  }
}

}  // namespace

std::string DefaultRegistrationFolder() {
  // Root in machine scope gets /var/lib/ostrel64. A user gets XDG_DATA_HOME/ostrel64, else
  // HOME/.local/share/ostrel64, each only when the variable is an absolute path, and
  // /var/lib/ostrel64 when neither is.
  if (!UserRegistration()) return "/var/lib/ostrel64";
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/ostrel64";
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home) + "/.local/share/ostrel64";
  return "/var/lib/ostrel64";
}

platform::com::HRESULT RegisterDLL(const std::string& libraryPathIn) {
  TUndo undo;
  try {
    // An absolute path is needed because the class is registered with it, and a relative one would
    // depend on the working directory at load time.
    const fs::path library = fs::absolute(libraryPathIn);
    const bool user = UserRegistration();
    const fs::path folder = RegistrationFolder();

    // 1. The server's entry under "COM Samplers".
    {
      Registry reg(RootKey::LocalMachine);
      const std::string key = std::string(kSamplersKey) + "\\Ostrel64";
      // Whether the key existed and its earlier data folder are noted before writing. The undo
      // step can then delete a key this run created, or put back the folder of a key that was
      // already there.
      const bool existed = reg.KeyExists(key);
      if (!reg.OpenKey(key, true)) throw std::runtime_error("Problems adding keys to the registry");
      std::string oldFolder;
      if (reg.ValueExists(kDataFolderValue)) oldFolder = reg.ReadString(kDataFolderValue);
      reg.WriteString("Description", kDescription);
      reg.WriteString("CLSID", platform::com::GuidToString(CLSID_Ostrel64));
      reg.WriteString(kDataFolderValue, folder.string());
      undo.Add([key, existed, oldFolder] {
        Registry r(RootKey::LocalMachine);
        if (!existed) {
          r.DeleteKey(key);
        } else if (r.OpenKey(key, false) && !oldFolder.empty()) {
          r.WriteString(kDataFolderValue, oldFolder);
        }
      });
    }

    // 2. The sampler folder and the settings file with every default.
    MakeSharedFolder(folder);
    const fs::path ini = folder / kSettingsFile;
    // Checked before writing, so undo removes only a settings file this run created; one that
    // existed stays.
    const bool iniExisted = fs::exists(ini);
    const auto status = WriteDefaultServerSettings(ini.string(), library.string(), true);
    if (!iniExisted) undo.Add([ini] { std::error_code ec; fs::remove(ini, ec); });
    // The file must be present afterwards even when the writer reports success.
    if (!status.ok() || !fs::exists(ini)) throw std::runtime_error("Problems creating the sampler .ini file: " + status.error);

    // 3. The class, with the library's absolute path.
    {
      Registry reg(RootKey::ClassesRoot);
      // As with the settings file, undo unregisters the class only when no InprocServer32 key
      // existed before this run.
      const bool wasRegistered = reg.KeyExists(InprocKey());
      platform::com::ClassRegistration r{CLSID_Ostrel64, kClassDescription, library.string(), "Apartment", kProgId,
                                         LIBID_NonOstrelSampler};
      if (FAILED(platform::com::RegisterInprocServer(r))) throw std::runtime_error("Problems registering the sampler DLL");
      if (!wasRegistered) undo.Add([] { platform::com::UnregisterInprocServer(CLSID_Ostrel64, kProgId); });
    }

    // 4. The type library: a user's registration puts its own copy in the user's folder.
    {
      fs::path tlbFolder = platform::com::WindowsFolder();
      // A user's registration writes its own copy of the type library and fails when the user
      // folder is empty. A machine registration expects the file in the shared folder and
      // registers it only when it is there.
      if (user) {
        tlbFolder = platform::com::UserWindowsFolder();
        std::string why;
        if (tlbFolder.empty() || FAILED(WriteTypeLibraryFile(tlbFolder, &why)))
          throw std::runtime_error("Problems registering the sampler type library: " + why);
      }
      const fs::path tlb = tlbFolder / NonOstrelSampler_TlbFileName;
      if (fs::exists(tlb)) {
        platform::com::TypeLibrary lib;
        std::string why;
        if (platform::com::LoadTypeLib(tlb.string(), lib, &why) != S_OK ||
            FAILED(platform::com::RegisterTypeLib(lib, tlb.string())))
          throw std::runtime_error("Problems registering the sampler type library " + tlb.string() + ": " + why);
      }
    }

    // 5. Counted last: only an installation that got this far counts.
    {
      Registry reg(RootKey::ClassesRoot);
      if (!reg.OpenKey(InprocKey(), false)) throw std::runtime_error("Problems registering the sampler DLL");
      // Example: a missing RefCount counts as 0 and becomes 1, 2 becomes 3, and a negative value
      // is reset to 1.
      const std::int32_t count = reg.ValueExists("RefCount") ? reg.ReadInteger("RefCount") : 0;
      reg.WriteInteger("RefCount", count < 0 ? 1 : count + 1);
    }
    return S_OK;
  } catch (const std::exception& e) {
    // Undo runs before Failed, so the error text reported is the original exception's, not
    // anything from taking back.
    undo.Run();
    return Failed(e.what());
  }
}

platform::com::HRESULT UnRegisterDLL(const std::string&) {
  try {
    Registry reg(RootKey::ClassesRoot);
    // Without a RefCount value, unregistration fails before it touches anything.
    if (!reg.OpenKey(InprocKey(), false) || !reg.ValueExists("RefCount"))
      throw std::runtime_error("Problems un-registering the sampler DLL: it is not registered");
    // Example: RefCount 3 is written back as 2 and the call returns; RefCount 1, or 0 or below,
    // gives a count under 1, and everything is removed.
    const std::int32_t count = reg.ReadInteger("RefCount") - 1;
    if (count >= 1) {
      reg.WriteInteger("RefCount", count);
      return S_OK;  // another installation remains: its settings file stays
    }

    // The last installation: everything goes.
    std::string folder;
    {
      Registry m(RootKey::LocalMachine);
      const std::string key = std::string(kSamplersKey) + "\\Ostrel64";
      // The folder is read before the key is deleted, because that key is the only place it is
      // recorded.
      if (m.OpenKeyReadOnly(key) && m.ValueExists(kDataFolderValue)) folder = m.ReadString(kDataFolderValue);
      m.CloseKey();
      if (m.KeyExists(key) && !m.DeleteKey(key)) throw std::runtime_error("Problems deleting keys from the registry");
    }
    if (FAILED(platform::com::UnregisterInprocServer(CLSID_Ostrel64, kProgId)))
      throw std::runtime_error("Problems un-registering the sampler DLL");
    // The type library's registration stays: the shared file is other programs' too.
    if (!folder.empty()) {
      std::error_code ec;
      fs::remove(fs::path(folder) / kSettingsFile, ec);
      if (ec) throw std::runtime_error("Problems deleting the sampler .ini file: " + ec.message());
    }
    return S_OK;
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
}

}  // namespace ostrel64
