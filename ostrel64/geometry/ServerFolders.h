// Where the server finds its files. One folder, the sampler folder, holds the settings
// file "Ostrel64.ini" and "Samplers/Pelk3" with the custom racks and platens: the folder named
// by OSTREL64_DATA_DIR when set, else the one registration recorded in the registry, else the
// server library's own folder. (An installed program's folder is read-only, so the files do
// not lie beside the program.) Tests point the parts at folders of their own.
//
//   std::string ini = ostrel64::SettingsFilePath();
//   ostrel64::SetHostProgramFolder(tempDir);  // "" goes back to the sampler folder
#pragma once

#include <string>

namespace ostrel64 {

// Registry key and value where registration records the sampler folder
// (HKEY_LOCAL_MACHINE; a user's own registration writes it into the user's store).
inline constexpr const char* kSamplerRegistryKey = "\\SOFTWARE\\Ostrel\\COM Samplers\\Ostrel64";
inline constexpr const char* kDataFolderValue = "DataFolder";

// The sampler folder, as above; no trailing separator. Does not create it.
std::string SamplerFolder();

// The folder that holds "Samplers/Pelk3" (no trailing separator): the sampler folder
// unless overridden.
std::string HostProgramFolder();
void SetHostProgramFolder(std::string folder);

// Full path of the shared object that holds the server code (the program itself when the
// code is linked in statically) unless overridden.
std::string ServerLibraryPath();
void SetServerLibraryPath(std::string path);

// "Ostrel64.ini" in the sampler folder (in the overridden library's folder when a test
// set one), spelled as it exists on disk.
std::string SettingsFilePath();

}  // namespace ostrel64
