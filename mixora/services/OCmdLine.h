// Questions about the program's command line: is a switch present, what value does it
// carry, which are the plain arguments. Switches start with "-" or "/"; an argument that
// starts with "/" but looks like a path is a plain argument.
//
//   mixora::TCmdLine cmd;                      // reads the process's own arguments
//   if (cmd.FindSwitch("L")) mixora::SetTraceOn(true);
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mixora {

class TCmdLine {
 public:
  // Tells whether a path names an existing file or folder (replaceable in tests).
  using ExistsFn = std::function<bool(const std::string&)>;

  // Reads the process's arguments (without the program path) on every query.
  TCmdLine();
  // Answers about the given arguments instead (argument 0, the program, not included).
  explicit TCmdLine(std::vector<std::string> args, ExistsFn exists = {});

  // Empty name: the occurrence-th plain argument. Otherwise the occurrence-th switch that
  // begins with the name (case-insensitive); value = the rest, one leading "=" removed.
  // Occurrence 1 (and 0 or below) is the first. Value is empty when nothing matches.
  bool FindSwitchValue(std::string_view name, int occurrence, std::string& value) const;
  bool FindSwitch(std::string_view name) const;

  // Whether one argument is taken as a switch (the rule shared by all queries).
  bool IsSwitch(const std::string& arg) const;

 private:
  std::vector<std::string> Arguments() const;

  std::optional<std::vector<std::string>> args_;
  ExistsFn exists_;
};

// The process's arguments 1..n, read from the system on every call.
std::vector<std::string> ProcessArguments();

}  // namespace mixora
