// The program's entry sequence: one instance per user (a later start hands its worksheet to
// the running one and ends), the data folders, the trace, the default platen file, then the
// main window until it closes. `main` is only a call of RunMixora.
//
//   int main(int argc, char** argv) { return mixora::app::RunMixora(argc, argv); }
#pragma once

#include <string>

namespace mixora::app {

int RunMixora(int argc, char** argv);

// Rewrites "Mixora Pelk3 Default.cbp" (platen 1099) in <samplerFolder>Samplers/Pelk3/,
// making the folders (a file that already holds the record stays as it is); returns an
// error text naming what failed, empty on success.
std::string WriteDefaultPlatenFile(const std::string& samplerFolder);

// Why no window can be shown in this environment ("" when one may be): no platform
// chosen and no display to connect to.
std::string NoDisplayReason();

}  // namespace mixora::app
