#include "platform/memory/code_ahead.h"

#include <sys/mman.h>
#include <sys/types.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// The next field of a line of the map, separated by spaces; empty at its end.
std::string_view NextField(std::string_view& rest) {
  const std::size_t from = rest.find_first_not_of(' ');
  if (from == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(from);
  const std::size_t to = std::min(rest.find(' '), rest.size());
  const std::string_view field = rest.substr(0, to);
  rest.remove_prefix(to);
  return field;
}

std::vector<CodeRange> CodeRanges(std::span<const std::string_view> libraries) {
  std::vector<CodeRange> ranges;
  const std::string program = platform::paths::program_path();
  // Read with the C library: the stream classes would set up their locale on this thread.
  struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  const std::unique_ptr<std::FILE, Close> maps(std::fopen("/proc/self/maps", "re"));
  if (!maps) return ranges;
  struct Line {
    char* data = nullptr;
    std::size_t capacity = 0;
    ~Line() { std::free(data); }
  } line;
  ssize_t length = 0;
  while ((length = ::getline(&line.data, &line.capacity, maps.get())) > 0) {
    // start-end perms offset device inode path (the path may hold spaces)
    std::string_view rest(line.data, static_cast<std::size_t>(length));
    if (rest.back() == '\n') rest.remove_suffix(1);
    const std::string_view span = NextField(rest), perms = NextField(rest);
    NextField(rest);  // offset
    NextField(rest);  // device
    if (perms != "r-xp" || NextField(rest).empty()) continue;  // inode
    const std::size_t start = rest.find_first_not_of(' ');
    const std::string_view path = start == std::string_view::npos ? std::string_view() : rest.substr(start);
    if (path.empty() || path.front() != '/') continue;
    CodeRange r;
    const char* const end = span.data() + span.size();
    const auto [dash, e1] = std::from_chars(span.data(), end, r.from, 16);
    if (e1 != std::errc() || dash == end || *dash != '-' || std::from_chars(dash + 1, end, r.to, 16).ec != std::errc() ||
        r.to <= r.from)
      continue;
    const std::string_view name = path.substr(path.rfind('/') + 1);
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
