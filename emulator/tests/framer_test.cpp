#include "emulator/CommandFramer.h"

#include <gtest/gtest.h>

#include <vector>

#include "emulator/Pump.h"

namespace emu {
namespace {

std::vector<std::string> feed(CommandFramer& f, const std::string& bytes) {
  std::vector<std::string> lines;
  for (char c : bytes) {
    if (auto line = f.push(c)) lines.push_back(*line);
  }
  return lines;
}

TEST(CommandFramer, CutsLinesAtCarriageReturn) {
  struct Row {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // "?0" at address 2 has the checksum 13: a CR inside the packet.
  const std::string cr_sum = Pump::packet("?0");
  ASSERT_EQ(cr_sum.back(), '\r');
  const std::string with_bracket = "aux_write(--\xFF\x02" "21Q)\r\x03\r--)";
  const Row rows[] = {
      {"position_read\r", {"position_read"}},
      {"reset\rposition_read\r", {"reset", "position_read"}},
      {"reset\r\nrelay_read\r\n", {"reset", "relay_read"}},
      {"\r\r\n\r", {}},
      {"unterminated", {}},
      {"aux_write(--" + cr_sum + "--)\r", {"aux_write(--" + cr_sum + "--)"}},
      {"aux_write(--" + cr_sum + "--)\rreset\r", {"aux_write(--" + cr_sum + "--)", "reset"}},
      // Inside a packet CR and brackets are data until ETX and the checksum.
      {with_bracket + "\r", {with_bracket}},
      // A text line that only looks like the tunnel prefix ends at CR as usual.
      {"aux_write(xx\r", {"aux_write(xx"}},
  };
  for (const Row& row : rows) {
    CommandFramer f;
    EXPECT_EQ(feed(f, row.bytes), row.lines) << row.bytes;
  }
}

TEST(CommandFramer, OverlongLineIsCutAndFramingRecovers) {
  CommandFramer f;
  // A runaway packet that never sends ETX must not swallow the rest of the session.
  std::string runaway = "aux_write(--\xFF\x02" + std::string(2000, '\r');
  auto lines = feed(f, runaway + "reset\r");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().size(), CommandFramer::kMaxLine);
  EXPECT_EQ(lines.back(), "reset");
}

}  // namespace
}  // namespace emu
