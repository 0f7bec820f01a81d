// Where the server finds its files: the host program's folder (custom racks and platens
// lie in "Samplers/Pelk3" under it) and the server library's path (its settings file
// "Ostrel64.ini" lies beside it). Tests point both at a folder of their own.
//
//   std::string ini = ostrel64::SettingsFilePath();
//   ostrel64::SetHostProgramFolder(tempDir);  // "" goes back to the running program's folder
#pragma once

#include <string>

namespace ostrel64 {

// Folder of the running program (no trailing separator) unless overridden.
std::string HostProgramFolder();
void SetHostProgramFolder(std::string folder);

// Full path of the shared object that holds the server code (the program itself when the
// code is linked in statically) unless overridden.
std::string ServerLibraryPath();
void SetServerLibraryPath(std::string path);

// "Ostrel64.ini" in the server library's folder, spelled as it exists on disk.
std::string SettingsFilePath();

}  // namespace ostrel64
