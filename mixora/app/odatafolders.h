// Where the main program keeps its files. The program's own folder is read-only once
// installed, so the settings ("mixora.ini", "mixoreg.ini") live in the user's config folder
// and the worksheets and the trace ("debug.txt") in the user's data folder; the default
// platen file goes into the sampler server's data folder.
//
//   mixora::app::TDataFolders folders = mixora::app::DataFolders();
//   mixora::TConfig config(folders.Config, &cmdLine);
#pragma once

#include <string>

namespace mixora::app {

struct TDataFolders {
  std::string Config;      // $XDG_CONFIG_HOME/Mixora/ (else ~/.config/Mixora/)
  std::string Data;        // $XDG_DATA_HOME/Mixora/ (else ~/.local/share/Mixora/)
  std::string Worksheets;  // <Data>Worksheets/
  std::string Traces;      // <Data>: "debug.txt" and "debug2.txt"
};

// The folders of the current user, each ending with "/"; read from the environment on
// every call. Nothing is created.
TDataFolders DataFolders();

// Creates the folders (private to the user); returns an error text naming the folder that
// could not be made, empty on success.
std::string MakeDataFolders(const TDataFolders& folders);

// The sampler server's data folder ("Samplers/Pelk3" holds the rack and platen files),
// ending with "/": $OSTREL64_DATA_DIR when set, else the folder the server's registration
// recorded. Until the server publishes its lookup this is the stand-in in odatafolders.cpp.
std::string SamplerDataFolder();

}  // namespace mixora::app
