// instrument-emulator: serves the instrument emulator on a pseudo-terminal until SIGINT,
// SIGTERM or SIGHUP (its terminal closed), then removes its link if it is still its own.
//
//   instrument-emulator --link "$OSTREL64_PORTS_DIR/COM1" --baud 9600 --motion-scale 1
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "emulator/Emulator.h"

namespace {

// Printed to stdout for --help, and to stderr after the message of every usage error.
constexpr const char* kUsage =
    "usage: instrument-emulator --link PATH [--baud N] [--motion-scale X] [--no-pump]\n"
    "  --link PATH        symbolic link to the pseudo-terminal (required)\n"
    "  --baud N           pace the line at N baud (default: no pacing)\n"
    "  --motion-scale X   multiply motion times by X (default 1; 0: instant)\n"
    "  --no-pump          no diluter on the accessory port\n";

// Prints the message, then the usage. The caller returns the 2 straight from main, so a bad
// command line exits with 2, apart from the 1 for a failure while serving.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "instrument-emulator: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Accepts the text only when strtod read at least one character and stopped at the terminator, so
// "" and "12x" are rejected.
bool parse_number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  emu::Options options;
  options.motion_scale = 1.0;
  bool pump = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Advances i past the option's argument so the loop does not read it as an option. Returns
    // nullptr when the option is the last word.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--no-pump") {
      pump = false;
    } else if (arg == "--link") {
      const char* v = value();
      if (!v) return usage_error("--link needs a path");
      options.link_path = v;
    } else if (arg == "--baud") {
      const char* v = value();
      double baud = 0;
      // "9600" passes. "9600.5" fails because its truncation 9600 differs from it, and "-1" fails
      // the sign check.
      if (!v || !parse_number(v, baud) || baud < 0 || baud != static_cast<int>(baud)) {
        return usage_error("--baud needs a whole number of baud");
      }
      options.baud = static_cast<int>(baud);
    } else if (arg == "--motion-scale") {
      const char* v = value();
      // Parses straight into the options. 0 is allowed and makes motions instant.
      if (!v || !parse_number(v, options.motion_scale) || options.motion_scale < 0) {
        return usage_error("--motion-scale needs a number of 0 or more");
      }
    } else {
      return usage_error("unknown option " + std::string(arg));
    }
  }
  // Checked after the loop, so --link may come in any position.
  if (options.link_path.empty()) return usage_error("--link is required");

  // Block the stop signals before the serving thread starts, so it inherits the mask and
  // only sigwait below sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    emu::Emulator emulator(options);
    emulator.set_pump_present(pump);
    emulator.start();
    std::printf("instrument emulator on %s, link %s\n", emulator.device_path().c_str(),
                options.link_path.c_str());
    // stdout going to a file is fully buffered, so without the flush the line announcing the link
    // might not appear until exit.
    std::fflush(stdout);
    int sig = 0;
    // Returns when any of the three signals arrives; which one does not matter. stop runs before
    // the emulator is destroyed at the end of the try block.
    sigwait(&stop_signals, &sig);
    emulator.stop();
  } catch (const std::exception& e) {
    // A failure to construct or start, such as a link held by another emulator, ends with status
    // 1.
    std::fprintf(stderr, "instrument-emulator: %s\n", e.what());
    return 1;
  }
  return 0;
}
