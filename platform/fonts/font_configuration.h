// The system's font configuration (every configuration file and font cache of the machine),
// which the widget toolkit reads on its first text. Reading it is most of the cost of that
// first text, so a program may read it on a thread of its own while it does other start-up
// work; the toolkit then finds it read.
//
//   std::thread ahead([] { platform::fonts::LoadConfiguration(); });
//   ... create the application, then join before the first widget is built ...
#pragma once

#include <string>

namespace platform::fonts {

struct ConfigurationResult {
  bool loaded = false;
  std::string error;  // why the configuration could not be read
};

// Reads the configuration unless it is read already. Safe from any thread: calls at once take
// turns, and each returns once it is read. The toolkit reads it by itself at its first text,
// so call this before that, not meanwhile (the start-up waits for it before the first widget).
ConfigurationResult LoadConfiguration();

}  // namespace platform::fonts
