// Folders the runtime needs: the program's own folder, the folder of the library that holds a
// given address, and the folder that stands in for the Windows folder (shared type libraries).
//
//   auto tlb = platform::com::WindowsFolder() / "NonOstrelSampler.tlb";
//   auto ini = platform::com::ModuleFolder(reinterpret_cast<const void*>(&DllRegisterServer)) / "Ostrel64.ini";
#pragma once

#include <filesystem>

namespace platform::com {

std::filesystem::path ProgramFolder();  // of /proc/self/exe
std::filesystem::path ModulePath(const void* addressInModule);  // empty when unknown
std::filesystem::path ModuleFolder(const void* addressInModule);
// /var/lib/ostrel/windows, or OSTREL_WINDOWS_DIR when set (tests, staged installs).
std::filesystem::path WindowsFolder();
// The user's own stand-in for the Windows folder, where a user's registration puts shared
// files: $XDG_DATA_HOME/ostrel/windows (or ~/.local/share/ostrel/windows); empty without a home.
std::filesystem::path UserWindowsFolder();
// A shared file of the Windows folder: the user's copy when there is one, else the machine's.
std::filesystem::path WindowsFile(const std::filesystem::path& name);

}  // namespace platform::com
