// A program started directly with its arguments (no shell), its standard streams shared with
// this process and no other descriptor inherited. Waiting is in slices the caller chooses.
//
//   std::string why;
//   auto child = platform::kernel::ChildProcess::Start({"/usr/bin/true", "-x"}, &why);
//   while (child && !child->WaitFor(std::chrono::milliseconds(1000))) { ... }
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace platform::kernel {

class ChildProcess {
 public:
  // argv[0] without "/" is looked for on PATH. nullptr with the reason in *error.
  static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv, std::string* error = nullptr);
  // A child still running is left running; its exit is collected by a thread of its own.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // True once the program has ended (at most `slice` from now).
  bool WaitFor(std::chrono::milliseconds slice);
  bool Exited() const { return exited_; }
  int ExitStatus() const { return status_; }  // the exit code, or 128 + signal

 private:
  explicit ChildProcess(int pid) : pid_(pid) {}
  int pid_;
  bool exited_ = false;
  int status_ = 0;
};

// Splits a command line into words the way a user types one: blanks separate words; double
// or single quotes group (no expansion of any kind); a backslash outside single quotes takes
// the next character as it is. False with the reason when a quote is left open.
bool SplitCommandLine(const std::string& line, std::vector<std::string>& words, std::string* error = nullptr);

}  // namespace platform::kernel
