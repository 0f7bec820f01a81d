#include "platform/files/whole_file.h"

#include "platform/files/tests/file_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace files = platform::files;
using files::testing::slurp;
using files::testing::spit;
using files::testing::TempFolder;

namespace {

// A payload that shows whether it arrived whole: one letter repeated, its length in front.
std::string payload(char letter, std::size_t size) { return std::to_string(size) + ":" + std::string(size, letter); }

bool whole(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon + 1 >= text.size()) return false;
  const std::string body = text.substr(colon + 1);
  return text.substr(0, colon) == std::to_string(body.size()) &&
         body.find_first_not_of(body.front()) == std::string::npos;
}

}  // namespace

// Writers in several threads never share a temporary file, and a reader at any moment sees
// one whole version of the file.
TEST(ReplaceContentsThreaded, ConcurrentWritersAndReadersSeeWholeFiles) {
  TempFolder tmp;
  const std::string path = tmp.file("Custom Rack.bin");
  spit(path, payload('0', 10));
  constexpr int kWriters = 4;
  constexpr int kRounds = 40;

  std::atomic<int> failures{0};
  std::atomic<int> torn{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      if (!whole(slurp(path))) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int round = 0; round < kRounds; ++round) {
        const std::string bytes = payload(static_cast<char>('a' + w), 1000 + 997 * static_cast<std::size_t>(round));
        if (!files::replace_contents(path, std::string_view(bytes)).ok()) ++failures;
      }
    });
  }
  for (auto& t : writers) t.join();
  done = true;
  reader.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_TRUE(whole(slurp(path)));
  EXPECT_EQ(tmp.entries(), std::set<std::string>{"Custom Rack.bin"});
}
