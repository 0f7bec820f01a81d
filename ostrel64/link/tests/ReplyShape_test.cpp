#include "ostrel64/link/ReplyShape.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel64 {
namespace {

const std::string kPacket = std::string("OK(--\xFF\x02" "0\x60\x03" "c--)");

TEST(ReplyShape, RepliesFitOnlyTheCommandsThatGiveThem) {
  const struct {
    const char* command;
    std::string reply;
    bool fits;
  } rows[] = {
      // Moves and settings: a bare OK, or an error.
      {"move_sample(1,2)", "OK", true},
      {"move_sample(1,2)", "ERR(12)", true},
      {"move_sample(1,2)", "ERR(x)", true},  // a refusal all the same
      {"move_sample(1,2)", "OK(0110)", false},
      {"move_sample(1,2)", "OK(1.0,2.0,3.0)", false},
      {"conf_write(hip_a_echo, 0)", "OK", true},
      {"aux_write(--x--)", "OK()", true},  // an empty value is a bare OK
      {"reset", "OK(EMU-SAMPLER 1.00)", false},
      // Number queries: empty or numbers.
      {"position_read", "OK(12.5,-3,160)", true},
      {"position_read", "OK", true},
      {"position_read", "OK(1,2)", true},  // read, and its fault traced, by the poll
      {"position_read", "OK(EMU-SAMPLER 1.00)", false},
      {"position_read", kPacket, false},
      {"relay_read", "OK(0110)", true},
      {"dip_read", "OK(1)", true},
      {"error_read", "ERR(7)", true},
      // The pump's mailbox: nothing or a packet.
      {"aux_read", "OK()", true},
      {"aux_read", kPacket, true},
      {"aux_read", "OK(0110)", false},
      // The identity query: its own answer only.
      {"&", "OK(EMU-SAMPLER 1.00)", true},
      {"&", "OK", false},
      {"&", "OK(0)", false},
      {"&", kPacket, false},
      {"&", "ERR(16)", true},
      // Free-form commands: any answer.
      {"version", "OK(whatever it says)", true},
      // Not a reply at all.
      {"move_sample(1,2)", "move_sample(1,2)", false},
      {"version", "\x80K", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ReplyFitsCommand(row.command, DecodeString(row.reply)), row.fits) << row.command << " <- " << row.reply;
}

TEST(ReplyShape, IdentityIsATextNoOtherQueryAnswers) {
  EXPECT_TRUE(IsIdentityReply(DecodeString("OK(EMU-SAMPLER 1.00)")));
  for (const std::string other : {"OK", "OK()", "OK(0)", "OK(0110)", "OK(1.5, 2,3)", "ERR(16)", "&"})
    EXPECT_FALSE(IsIdentityReply(DecodeString(other))) << other;
  EXPECT_FALSE(IsIdentityReply(DecodeString(kPacket)));
}

}  // namespace
}  // namespace ostrel64
