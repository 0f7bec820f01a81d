/*
 * Tests the pump emulator by sending it framed command packets and checking the framed answers it
 * produces. decode takes an answer apart and checks its framing, and send wraps one command round
 * trip at a given time. Each test builds its own Pump. A motion scale of 0 makes moves finish at
 * once, while a scale of 1.0 makes a move keep the pump busy across the times given to receive and
 * busy.
 */
#include "emulator/Pump.h"

#include <gtest/gtest.h>

#include <vector>

namespace emu {
namespace {

using namespace std::chrono_literals;
using Clock = Pump::Clock;
// All times in these tests are offsets from this zero time point.
const Clock::time_point kStart{};

// An answer packet taken apart: FF 02 '0' status data 03 checksum.
struct Answer {
  bool idle = false;
  int error = -1;
  std::string data;
};

// Besides the framing, checks that the checksum covers the bytes from 02 through 03 and that the
// status byte has its top two bits 01. Bit 5 is read as idle and the low five bits as the error
// code, so a status of 0x60 gives idle with error 0.
Answer decode(const std::string& p) {
  EXPECT_GE(p.size(), 6u);
  // A short answer returns the default Answer, so error -1 makes the caller's error check fail
  // instead of reading past the end.
  if (p.size() < 6) return {};
  EXPECT_EQ(static_cast<unsigned char>(p[0]), 0xFF);
  EXPECT_EQ(p[1], '\x02');
  EXPECT_EQ(p[2], Pump::kReplyAddress);
  EXPECT_EQ(p[p.size() - 2], '\x03');
  EXPECT_EQ(Pump::checksum(p.substr(1, p.size() - 2)), static_cast<unsigned char>(p.back()));
  const auto status = static_cast<unsigned char>(p[3]);
  EXPECT_EQ(status & 0xC0, 0x40);
  // The data lies between the status byte and the 03, so a 6-byte answer carries empty data.
  return {(status & 0x20) != 0, status & 0x1F, p.substr(4, p.size() - 6)};
}

Answer send(Pump& pump, const std::string& command, Clock::time_point now = kStart) {
  pump.receive(Pump::packet(command), now);
  return decode(pump.take_reply());
}

TEST(Pump, PacketAndChecksum) {
  // 50 ^ 2 ^ 49 ^ 81 ^ 3
  EXPECT_EQ(Pump::packet("Q"), std::string("\xFF\x02" "21Q\x03\x53"));
  EXPECT_EQ(Pump::checksum("\x02" "21?0\x03"), '\r');
}

TEST(Pump, AnswersEachCommand) {
  struct Row {
    std::vector<std::string> before;
    std::string command;
    int error;
    std::string data;
  };
  // The rows show a plunger range of 0..5058: P5000 followed by P59 would reach 5059, D1 from 0
  // would go below 0, and A5059 is out of range. Nearly every motion command gets kNotInitialised
  // until W4 has been sent.
  const Row rows[] = {
      {{}, "Q", 0, ""},
      {{}, "&", 0, "EMU-DILUTER 1.00"},
      {{}, "#I", 0, "5058"},
      {{"W4", "P230"}, "?", 0, "230"},
      {{"W4", "A5058", "D58"}, "?0", 0, "5000"},
      {{}, "P10", Pump::kNotInitialised, ""},
      {{}, "A0", Pump::kNotInitialised, ""},
      {{}, "W4", 0, ""},
      {{}, "W10", Pump::kInvalidOperand, ""},
      {{"W4"}, "P5058", 0, ""},
      {{"W4", "P5000"}, "P59", Pump::kLimit, ""},
      {{"W4"}, "D1", Pump::kLimit, ""},
      {{"W4"}, "A5059", Pump::kInvalidOperand, ""},
      {{"W4"}, "P", Pump::kInvalidOperand, ""},
      {{"W4"}, "P-5", Pump::kInvalidOperand, ""},
      {{"W4"}, "Pabc", Pump::kInvalidOperand, ""},
      {{}, "o3", 0, ""},
      {{}, "o4", Pump::kInvalidOperand, ""},
      {{}, "V575", 0, ""},
      {{}, "V0", Pump::kInvalidOperand, ""},
      {{}, "L100", 0, ""},
      {{}, "K5", 0, ""},
      {{}, "#M0", 0, ""},
      {{}, "#T50", 0, ""},
      {{}, "I5", Pump::kInvalidOperand, ""},
      {{}, "Q1", Pump::kInvalidOperand, ""},
      {{}, "Z", Pump::kInvalidCommand, ""},
      {{}, "#X", Pump::kInvalidCommand, ""},
      {{}, "", Pump::kInvalidCommand, ""},
      // A status query reports the error of the last command that was not a query.
      {{"W4", "D1"}, "Q", Pump::kLimit, ""},
      {{"W4", "D1", "P1"}, "Q", 0, ""},
  };
  for (const Row& row : rows) {
    Pump pump;
    pump.set_motion_scale(0);
    // The answers to these setup commands are not read; only the answer to the row's own command
    // is checked.
    for (const auto& c : row.before) pump.receive(Pump::packet(c), kStart);
    const Answer a = send(pump, row.command);
    EXPECT_EQ(a.error, row.error) << row.command;
    EXPECT_EQ(a.data, row.data) << row.command;
    EXPECT_TRUE(a.idle) << row.command;
  }
}

TEST(Pump, ValvesAndPlunger) {
  Pump pump;
  pump.set_motion_scale(0);
  send(pump, "W4");
  send(pump, "o2");
  EXPECT_EQ(pump.valve(), 2);
  send(pump, "I");
  EXPECT_EQ(pump.valve(), 0);
  send(pump, "O");
  EXPECT_EQ(pump.valve(), 2);
  send(pump, "P230");
  send(pump, "D30");
  EXPECT_EQ(pump.plunger(), 200);
  send(pump, "A0");
  EXPECT_EQ(pump.plunger(), 0);
}

TEST(Pump, MoveKeepsItBusyForItsTime) {
  Pump pump;
  pump.set_motion_scale(1.0);
  send(pump, "W4");
  send(pump, "V100");
  // 500 steps at 100 steps/s: busy for 5 s, and the move's own answer says busy.
  EXPECT_FALSE(send(pump, "P500").idle);
  // At 4.9 s the 5 s move is still running, and by 5 s it is finished, as the later query shows.
  EXPECT_TRUE(pump.busy(kStart + 4900ms));
  Answer a = send(pump, "Q", kStart + 4900ms);
  EXPECT_FALSE(a.idle);
  EXPECT_EQ(a.error, 0);
  // Motion commands are refused while it moves; settings and queries are not.
  EXPECT_EQ(send(pump, "D10", kStart + 1s).error, Pump::kBusy);
  EXPECT_EQ(send(pump, "o1", kStart + 1s).error, Pump::kBusy);
  EXPECT_EQ(send(pump, "V200", kStart + 1s).error, 0);
  // While moving, the position query already reports the move's target.
  EXPECT_EQ(send(pump, "?", kStart + 1s).data, "500");
  a = send(pump, "Q", kStart + 5s);
  EXPECT_TRUE(a.idle);
  EXPECT_EQ(a.error, 0);
  // Once idle, D500 brings the plunger from 500 back to 0, which is within range.
  EXPECT_EQ(send(pump, "D500", kStart + 5s).error, 0);
}

TEST(Pump, FramingFaults) {
  Pump pump;
  std::string bad_sum = Pump::packet("Q");
  // Flipping the lowest bit of the checksum keeps the framing whole, so the pump answers, with
  // kChecksum.
  bad_sum.back() ^= 1;
  pump.receive(bad_sum, kStart);
  EXPECT_EQ(decode(pump.take_reply()).error, Pump::kChecksum);

  // Packets for another address or without framing get no answer at all.
  std::string other = Pump::packet("Q");
  other[2] = '3';
  // The checksum is recomputed, so the address is the only thing wrong with this packet.
  other.back() = static_cast<char>(Pump::checksum(other.substr(1, other.size() - 2)));
  // In order: another address, a bare command, a packet missing the leading FF, and 04 where 03
  // should end the frame.
  const std::string unframed[] = {other, "Q", std::string("\x02" "21Q\x03\x53"),
                                  std::string("\xFF\x02" "21Q\x04\x53")};
  for (const auto& p : unframed) {
    pump.receive(p, kStart);
    EXPECT_EQ(pump.take_reply(), "");
  }
}

}  // namespace
}  // namespace emu
