#include "platform/memory/code_ahead.h"

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths/paths.h"

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

namespace platform::memory {
namespace {

// At most this much per request: the kernel holds the process's map while it fills it, and a
// thread that maps or unmaps memory meanwhile waits for the request in progress.
constexpr std::uintptr_t kStep = std::uintptr_t{1} << 20;

struct CodeRange {
  std::uintptr_t from = 0, to = 0;
  std::size_t rank = 0;  // position of the matching name; the program's own code last
};

std::vector<CodeRange> CodeRanges(std::span<const std::string_view> libraries) {
  std::vector<CodeRange> ranges;
  const std::string program = platform::paths::program_path();
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // start-end perms offset device inode path (the path may hold spaces)
    std::istringstream fields(line);
    std::string span, perms, offset, device, inode, path;
    if (!(fields >> span >> perms >> offset >> device >> inode) || perms != "r-xp") continue;
    std::getline(fields >> std::ws, path);
    if (path.empty() || path.front() != '/') continue;
    CodeRange r;
    const char* const end = span.data() + span.size();
    const auto [dash, e1] = std::from_chars(span.data(), end, r.from, 16);
    if (e1 != std::errc() || dash == end || *dash != '-' || std::from_chars(dash + 1, end, r.to, 16).ec != std::errc() ||
        r.to <= r.from)
      continue;
    const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    const auto match = std::find_if(libraries.begin(), libraries.end(),
                                    [&](std::string_view want) { return !want.empty() && name.starts_with(want); });
    if (match != libraries.end()) r.rank = static_cast<std::size_t>(match - libraries.begin());
    else if (path == program) r.rank = libraries.size();
    else continue;
    ranges.push_back(r);
  }
  std::stable_sort(ranges.begin(), ranges.end(), [](const CodeRange& a, const CodeRange& b) { return a.rank < b.rank; });
  return ranges;
}

}  // namespace

std::size_t MapCodeAhead(std::span<const std::string_view> libraries) {
  std::size_t mapped = 0;
  for (const CodeRange& r : CodeRanges(libraries)) {
    for (std::uintptr_t at = r.from; at < r.to; at += kStep) {
      const std::size_t length = static_cast<std::size_t>(std::min(kStep, r.to - at));
      if (::madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_READ) != 0) break;  // on to the next
      mapped += length;
    }
  }
  return mapped;
}

}  // namespace platform::memory
