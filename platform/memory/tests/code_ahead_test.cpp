/*
 * Tests MapCodeAhead against the process's memory map and page map. After a call naming the C++
 * library, every page of that library's executable mappings and of the test program's is present,
 * and the returned byte count equals those pages. With only an empty name, only the program's code
 * is counted. The helpers read /proc/self/maps with streams and /proc/self/pagemap by offset.
 */
#include "platform/memory/code_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::memory::MapCodeAhead;

struct Range {
  std::uintptr_t from = 0, to = 0;
};

// The code mappings of loaded files whose name starts with `name`.
std::vector<Range> CodeOf(std::string_view name) {
  std::vector<Range> out;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream f(line);
    std::string span, perms, offset, device, inode, path;
    // Only read-execute private mappings are kept, as MapCodeAhead keeps them; a line without a
    // path fails the extraction and is skipped.
    if (!(f >> span >> perms >> offset >> device >> inode >> path) || perms != "r-xp") continue;
    if (!std::string_view(path).substr(path.rfind('/') + 1).starts_with(name)) continue;
    const std::size_t dash = span.find('-');
    out.push_back({std::stoull(span.substr(0, dash), nullptr, 16), std::stoull(span.substr(dash + 1), nullptr, 16)});
  }
  return out;
}

// Pages of the ranges that are in this process's page tables.
std::size_t Present(const std::vector<Range>& ranges) {
  const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t present = 0;
  const long page = ::sysconf(_SC_PAGESIZE);
  for (const Range& r : ranges) {
    for (std::uintptr_t at = r.from; at < r.to; at += static_cast<std::uintptr_t>(page)) {
      std::uint64_t entry = 0;
      // Each page has one 8-byte entry at its page number times 8; bit 63 is set when the page is
      // present.
      if (::pread(fd, &entry, sizeof entry, static_cast<off_t>(at / static_cast<std::uintptr_t>(page) * sizeof entry)) ==
              static_cast<ssize_t>(sizeof entry) &&
          (entry >> 63) != 0)
        ++present;
    }
  }
  ::close(fd);
  return present;
}

// The code mappings of this test program.
std::vector<Range> OwnCode() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  const std::string program(self, static_cast<std::size_t>(n));
  return CodeOf(program.substr(program.rfind('/') + 1));
}

std::size_t Pages(const std::vector<Range>& ranges) {
  std::size_t bytes = 0;
  for (const Range& r : ranges) bytes += r.to - r.from;
  // Mappings are page-aligned, so dividing the summed bytes loses nothing.
  return bytes / static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(MapCodeAhead, MapsTheNamedLibrariesAndTheProgram) {
  // The C++ library is loaded by every test program and only partly run by this one.
  const std::vector<Range> library = CodeOf("libstdc++");
  ASSERT_FALSE(library.empty());
  const std::vector<Range> own = OwnCode();
  ASSERT_FALSE(own.empty());

  if (::access("/proc/self/pagemap", R_OK) != 0) GTEST_SKIP() << "no page map to read here";
  const std::string_view names[] = {"libnothing-of-that-name", "libstdc++"};
  const std::size_t mapped = MapCodeAhead(names);
  if (mapped == 0) GTEST_SKIP() << "this kernel cannot map ahead";
  // The name that matches nothing adds no bytes, so the count is exactly the C++ library's pages
  // plus the program's.
  EXPECT_EQ(mapped / static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), Pages(library) + Pages(own));
  EXPECT_EQ(Present(library), Pages(library));
  EXPECT_EQ(Present(own), Pages(own));
}

TEST(MapCodeAhead, NoNamesMapsTheProgramOnly) {
  const std::string_view none[] = {""};  // an empty name matches nothing
  const std::size_t mapped = MapCodeAhead(none);
  const std::vector<Range> own = OwnCode();
  ASSERT_FALSE(own.empty());
  // A return of 0 also comes from a kernel that cannot map ahead, so only a nonzero count is
  // checked.
  if (mapped != 0) {
    EXPECT_EQ(mapped / static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), Pages(own));
  }
}

}  // namespace
