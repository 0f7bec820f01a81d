/*
 * Answers command-line questions over a list of arguments that is either fixed at construction or
 * read again from /proc/self/cmdline on each query. IsSwitch decides for one argument whether it
 * is a switch, and asks the exists callback about arguments that start with "/". FindSwitchValue
 * walks the arguments in order. It keeps either the plain ones or the switches whose name begins
 * with the requested one, and counts matches down to the wanted occurrence. FindSwitch is
 * FindSwitchValue asking for the first match.
 */
#include "mixora/services/OCmdLine.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace mixora {
namespace {

bool PathExists(const std::string& path) {
  std::error_code ignored;
  // The error_code overload does not throw; a path that cannot be checked counts as missing, so a
  // "/" argument naming it stays a switch.
  return std::filesystem::exists(path, ignored);
}

// The cast to unsigned char keeps bytes above 127 out of the negative values that std::toupper
// does not accept.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

std::vector<std::string> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    // Arguments are NUL-terminated, so "prog\0-L\0a.rps\0" splits into prog, -L and a.rps. The
    // final NUL ends the loop without an empty entry, while two NULs in a row give an empty
    // argument. An unreadable file gives no arguments.
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());  // the program itself
  return args;
}

TCmdLine::TCmdLine() : exists_(PathExists) {}

TCmdLine::TCmdLine(std::vector<std::string> args, ExistsFn exists)
    : args_(std::move(args)), exists_(exists ? std::move(exists) : ExistsFn(PathExists)) {}

std::vector<std::string> TCmdLine::Arguments() const {
  return args_ ? *args_ : ProcessArguments();
}

bool TCmdLine::IsSwitch(const std::string& arg) const {
  if (arg.size() < 2) return false;
  if (arg[0] == '-') return true;
  if (arg[0] != '/') return false;
  // "/demo" and "/L=x" are switches; "/home/op/a.rps" or "/srv" (when it exists) are paths.
  const std::string head = arg.substr(0, arg.find('='));
  return head.find('/', 1) == std::string::npos && !exists_(arg);
}

bool TCmdLine::FindSwitchValue(std::string_view name, int occurrence, std::string& value) const {
  value.clear();
  for (const std::string& arg : Arguments()) {
    std::string candidate;
    if (name.empty()) {
      // Anything starting with "-" is never plain (a lone "-" is neither kind); a "/"
      // argument is plain exactly when it is a path.
      if (IsSwitch(arg) || (!arg.empty() && arg[0] == '-')) continue;
      candidate = arg;
    } else {
      if (!IsSwitch(arg)) continue;
      const std::string_view rest = std::string_view(arg).substr(1);
      // Matching is by prefix: name "L" accepts "-L" (value empty), "/l=x" (value x) and "-Log"
      // (value og).
      if (rest.size() < name.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < name.size() && same; ++i) same = Upper(rest[i]) == Upper(name[i]);
      if (!same) continue;
      std::string_view tail = rest.substr(name.size());
      if (!tail.empty() && tail[0] == '=') tail.remove_prefix(1);
      candidate = std::string(tail);
    }
    // Occurrence 3 lets the first two matches count it down to 1 and returns the third; with fewer
    // matches the loop ends and value stays cleared.
    if (occurrence < 2) {
      value = std::move(candidate);
      return true;
    }
    --occurrence;
  }
  return false;
}

bool TCmdLine::FindSwitch(std::string_view name) const {
  std::string ignored;
  return FindSwitchValue(name, 0, ignored);
}

}  // namespace mixora
