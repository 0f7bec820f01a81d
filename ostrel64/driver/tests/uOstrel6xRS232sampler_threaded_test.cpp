#include "ostrel64/driver/uOstrel6xRS232sampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <memory>

#include "ostrel64/driver/testing/UOnlinePoller.h"
#include "ostrel64/driver/testing/CallbackRecorder.h"
#include "ostrel64/driver/tests/FakeLineSampler.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"

namespace ostrel64 {
namespace {

using testing::Chunk;
using testing::Chunks;
using testing::FakeLineSampler;

const std::string kPacketReply = std::string("OK(--\xFF\x02" "0\x60" "512\x03\r--)\r");

TEST(CommandOut, ReplyOutcomes) {
  // Rows that get a reply wait up to 30 s, never reached; rows that end in a time-out wait
  // 10 ms, having seen whatever came without a pause before the write returned.
  const struct {
    const char* name;
    Chunks reply;
    int timeout;
    std::int32_t error;
    std::string value;
    int errorEvents;
    const char* problem;  // part of LastProtocolError(); "" when it must be empty
  } rows[] = {
      {"ok", {{"OK(12)\r"}}, TIMEOUT_PROBE, 0, "12", 0, ""},
      {"bare ok", {{"OK\r"}}, TIMEOUT_PROBE, 0, "", 0, ""},
      {"split by a pause", {{"OK("}, {"5)\r", 30}}, TIMEOUT_PROBE, 0, "5", 0, ""},
      {"echo, then the reply", {{"cmd\r"}, {"ERR(11)\r", 30}}, TIMEOUT_PROBE, 11, "", 1, ""},
      {"CR inside brackets", {{"OK(a\rb)\r"}}, TIMEOUT_PROBE, 0, "a\rb", 0, ""},
      {"diluter packet", {{kPacketReply.substr(0, 9)}, {kPacketReply.substr(9), 5}}, TIMEOUT_PROBE, 0,
       std::string("--\xFF\x02" "0\x60" "512\x03\r--"), 0, ""},
      {"error", {{"ERR(5)\r"}}, TIMEOUT_PROBE, 5, "", 1, ""},
      {"two errors in one chunk", {{"ERR(5)\rERR(6)\r"}}, TIMEOUT_PROBE, 5, "", 1, ""},
      {"unknown error number", {{"ERR(77)\r"}}, TIMEOUT_PROBE, 77, "", 1, ""},
      {"malformed error", {{"ERR(x)\r"}}, TIMEOUT_PROBE, E_UNKNOWN_ERROR, "", 0, "malformed error reply \"ERR(x)\""},
      {"error zero", {{"ERR(0)\r"}}, TIMEOUT_PROBE, E_UNKNOWN_ERROR, "", 0, "malformed"},
      {"silent", {}, 10, E_TIMED_MOVE_ERROR, "", 0, "no reply to \"cmd\" within 10 ms"},
      {"garbled", {{"O#\x01K(1)\r"}}, 10, E_TIMED_MOVE_ERROR, "", 0, "unrecognised reply \"O#<1>K(1)\""},
      {"unterminated", {{"OK(5"}}, 10, E_TIMED_MOVE_ERROR, "", 0, "no reply"},
      {"oversized", {{"OK(" + std::string(5000, '7') + ")\r"}}, 10, E_TIMED_MOVE_ERROR, "", 0,
       "longer than 4096 bytes"},
  };
  for (const auto& row : rows) {
    FakeLineSampler s([&](const std::string&) { return row.reply; }, 1.0);
    int errorEvents = 0;
    s.FErrorEvent = [&](std::int32_t) { ++errorEvents; };
    TReceivedResult r;
    r.Value = "left over";
    EXPECT_EQ(s.CommandOut("cmd", row.timeout, r), row.error) << row.name;
    s.JoinFeeders();
    EXPECT_EQ(r.Error, row.error) << row.name;
    EXPECT_EQ(r.Value, row.value) << row.name;
    EXPECT_EQ(errorEvents, row.errorEvents) << row.name;
    const std::string problem = s.LastProtocolError();
    if (std::string(row.problem).empty())
      EXPECT_EQ(problem, "") << row.name;
    else
      EXPECT_NE(problem.find(row.problem), std::string::npos) << row.name << ": " << problem;
  }
}

TEST(CommandOut, LateReplyIsNotTakenByTheNextCommand) {
  // The first command's reply comes long after its 10 ms time-out, between the two commands.
  // Time-outs are not scaled: the second waits up to 30 s.
  FakeLineSampler s(
      [](const std::string& cmd) {
        return cmd == "first" ? Chunks{{"OK(old)\r", 300}} : Chunks{{"OK(new)\r", 20}};
      },
      1.0);
  TReceivedResult r;
  EXPECT_EQ(s.CommandOut("first", 10, r), E_TIMED_MOVE_ERROR);
  s.JoinFeeders();  // the late reply is in
  EXPECT_EQ(s.CommandOut("second", TIMEOUT_PROBE, r), 0);
  EXPECT_EQ(r.Value, "new");
}

TEST(CommandOut, LateReplyAndItsEchoAreDroppedUpToTheIdentityAnswer) {
  // Echo on: "first" is echoed but its reply comes only once the next command is on its way,
  // which is the identity query that brings the link back in step; its echo and everything
  // before its answer are dropped. Time-outs are not scaled: 10 ms for "first", 30 s after.
  FakeLineSampler s(
      [](const std::string& cmd) {
        if (cmd == "warm") return Chunks{{"warm\rOK\r"}};
        if (cmd == "first") return Chunks{{"first\r"}};
        if (cmd == "&") return Chunks{{"OK(old)\r", 5}, {"&\r", 10}, {"OK(ID 1)\r", 10}};
        return Chunks{{cmd + "\r", 5}, {"OK(new)\r", 10}};
      },
      1.0);
  s.answersIdentity = false;
  TReceivedResult r;
  EXPECT_EQ(s.CommandOut("warm", TIMEOUT_PROBE, r), 0);
  EXPECT_EQ(s.CommandOut("first", 10, r), E_TIMED_MOVE_ERROR);
  EXPECT_EQ(s.CommandOut("second", TIMEOUT_PROBE, r), 0);
  EXPECT_EQ(r.Value, "new");
  EXPECT_EQ(s.Written(), (std::vector<std::string>{"warm", "first", "&", "second"}));
  // Back in step: the next command goes out on its own.
  EXPECT_EQ(s.CommandOut("third", TIMEOUT_PROBE, r), 0);
  EXPECT_EQ(s.Written().back(), "third");
  EXPECT_EQ(s.Written().size(), 5u) << ::testing::PrintToString(s.Written()) << s.LastProtocolError();
}

// A line that answers nothing is dropped and counted; the command still takes its own reply
// after it, and the next command first brings the link back in step.
TEST(CommandOut, LineThatAnswersNothingIsDroppedNotTheReplyAfterIt) {
  const struct {
    const char* name;
    std::string stray;
  } rows[] = {
      {"garbled", "\x80K\xA3\r"},
      {"a relay reading", "OK(0110)\r"},
      {"a position", "OK(1.0,2.0,3.0)\r"},
      {"oversized", "OK(" + std::string(5000, '7') + ")\r"},
  };
  for (const auto& row : rows) {
    FakeLineSampler s(
        [&](const std::string& cmd) {
          return cmd == "move_sample(1,1)" ? Chunks{{row.stray}, {"OK\r", 5}} : Chunks{{"OK\r"}};
        },
        1.0);
    TReceivedResult r;
    EXPECT_EQ(s.CommandOut("move_sample(1,1)", TIMEOUT_PROBE, r), 0) << row.name;
    EXPECT_EQ(s.DroppedLineCount(), 1u) << row.name;
    EXPECT_EQ(s.CommandOut("move_z(160)", TIMEOUT_PROBE, r), 0) << row.name;
    EXPECT_EQ(s.Written(), (std::vector<std::string>{"move_sample(1,1)", "&", "move_z(160)"})) << row.name;
  }
}

// The identity query that would bring the link back in step goes unanswered: the command is
// not sent and fails; the next one tries again.
TEST(CommandOut, LinkThatCannotBeBroughtInStepSendsNothing) {
  auto identityAnswered = std::make_shared<std::atomic<bool>>(false);
  FakeLineSampler s(
      [identityAnswered](const std::string& cmd) {
        if (cmd == "&") return *identityAnswered ? Chunks{{"OK(ID 1)\r"}} : Chunks{};
        return cmd == "first" ? Chunks{} : Chunks{{"OK(7)\r"}};
      },
      1.0);
  s.answersIdentity = false;
  TReceivedResult r;
  EXPECT_EQ(s.CommandOut("first", 10, r), E_TIMED_MOVE_ERROR);
  EXPECT_EQ(s.CommandOut("relay_read", 10, r), E_TIMED_MOVE_ERROR);
  EXPECT_NE(s.LastProtocolError().find("out of step: no answer to \"&\" within 10 ms; \"relay_read\" not sent"),
            std::string::npos)
      << s.LastProtocolError();
  *identityAnswered = true;
  EXPECT_EQ(s.CommandOut("relay_read", TIMEOUT_PROBE, r), 0);
  EXPECT_EQ(r.Value, "7");
  EXPECT_EQ(s.Written(), (std::vector<std::string>{"first", "&", "&", "relay_read"}));
}

TEST(CommandOut, EchoSwitchedOffIsNoLongerAwaited) {
  FakeLineSampler s(
      [](const std::string& cmd) {
        if (cmd == "conf_write(hip_a_echo, 0)") return Chunks{{cmd + "\r"}, {"OK\r", 5}};
        return Chunks{{"OK(7)\r", 5}};
      },
      1.0);  // replies that come after a pause get the real time-out
  TReceivedResult r;
  EXPECT_EQ(s.CommandOut("conf_write(hip_a_echo, 0)", TIMEOUT_PROBE, r), 0);
  EXPECT_EQ(s.CommandOut("relay_read", TIMEOUT_PROBE, r), 0);
  EXPECT_EQ(r.Value, "7");
}

TEST(CommandOut, ErrorEventRunsOnTheCallerAfterTheCommandLock) {
  FakeLineSampler s(
      [](const std::string& cmd) {
        return cmd == "move_sample(1,1)" ? Chunks{{"ERR(12)\r", 2}} : Chunks{{"OK(0,0,0)\r", 2}};
      },
      1.0);  // replies that come after a pause get the real time-out
  std::vector<std::int32_t> codes;
  bool onFeeder = true;
  std::int32_t nested = -2;
  s.FErrorEvent = [&](std::int32_t code) {
    codes.push_back(code);
    onFeeder = s.OnFeederThread();
    TReceivedResult inner;  // would deadlock under the command lock
    nested = s.CommandOut("position_read", TIMEOUT_PROBE, inner);
  };
  TReceivedResult r;
  EXPECT_EQ(s.CommandOut("move_sample(1,1)", TIMEOUT_PROBE, r), 12);
  EXPECT_EQ(codes, std::vector<std::int32_t>{12});
  EXPECT_FALSE(onFeeder);
  EXPECT_EQ(nested, 0);
  TSamplerState state;
  s.GetSamplerState(state);
  EXPECT_EQ(state.usErrorCount, 1);
}

TEST(CommandOut, FailedWriteGivesTheTimeoutCodeAtOnce) {
  FakeLineSampler s;
  s.lineUp = false;
  TReceivedResult r;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.CommandOut("relay_read", 10000000, r), E_TIMED_MOVE_ERROR);  // 100 s scaled
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
  EXPECT_NE(s.LastProtocolError().find("could not write"), std::string::npos);
}

TEST(CommandOut, PausesScaleApartFromTimeOuts) {
  FakeLineSampler s;  // nobody answers
  // A simulated command pauses 50 ms, scaled; a silent one reports its scaled time-out.
  const auto simulatedPause = [&s] {
    s.SetSimulateMode(true);
    TReceivedResult r;
    const auto start = std::chrono::steady_clock::now();
    s.CommandOut("cmd", 40, r);
    s.SetSimulateMode(false);
    return std::chrono::steady_clock::now() - start;
  };
  const auto timeOut = [&s](int ms) {
    TReceivedResult r;
    EXPECT_EQ(s.CommandOut("cmd", ms, r), E_TIMED_MOVE_ERROR);
    return s.LastProtocolError();
  };
  s.SetTimeoutScale(0.5);
  s.SetPauseScale(4.0);
  EXPECT_NE(timeOut(40).find("within 20 ms"), std::string::npos) << timeOut(40);
  EXPECT_GE(simulatedPause(), std::chrono::milliseconds(200));

  s.SetPauseScale(0.02);
  s.SetTimeoutScale(2.0);  // scales both again
  EXPECT_NE(timeOut(5).find("within 10 ms"), std::string::npos) << timeOut(5);
  EXPECT_GE(simulatedPause(), std::chrono::milliseconds(100));
}

TEST(CommandOut, SimulationWritesNothing) {
  FakeLineSampler s([](const std::string&) { return Chunks{{"OK\r"}}; });
  s.SetSimulateMode(true);
  TReceivedResult r;
  r.Error = 3;  // left as the caller gave it
  EXPECT_EQ(s.CommandOut("move_sample(1,1)", TIMEOUT_MOVE, r), 3);
  EXPECT_TRUE(s.Written().empty());
  EXPECT_TRUE(s.GetOnlineState());
}

TEST(CommandOut, TwoDriversRunSideBySide) {
  // Replies that come after a pause get the real time-out.
  FakeLineSampler a([](const std::string&) { return Chunks{{"OK(a)\r", 5}}; }, 1.0);
  FakeLineSampler b([](const std::string&) { return Chunks{{"ERR(16)\r", 5}}; }, 1.0);
  std::atomic<int> aEvents{0}, bEvents{0};
  a.FErrorEvent = [&](std::int32_t) { ++aEvents; };
  b.FErrorEvent = [&](std::int32_t) { ++bEvents; };
  auto run = [](FakeLineSampler& s, std::int32_t want, const char* value) {
    for (int i = 0; i < 20; ++i) {
      TReceivedResult r;
      EXPECT_EQ(s.CommandOut("x", TIMEOUT_PROBE, r), want);
      EXPECT_EQ(r.Value, value);
    }
  };
  std::thread ta([&] { run(a, 0, "a"); });
  std::thread tb([&] { run(b, 16, ""); });
  ta.join();
  tb.join();
  EXPECT_EQ(aEvents, 0);
  EXPECT_EQ(bEvents, 20);
}

// Answers the position poll with x, y and z; "aux_read" answers empty, so the online set-up
// finds no pump and does not wait for one to finish a stroke.
Chunks PositionOnly(const std::string& command) {
  return command == "aux_read" ? Chunks{{"OK()\r"}} : Chunks{{"OK(0,0,0)\r"}};
}

TEST(OnlinePoll, GoesOnlineOnTheFirstAnswerAndOfflineOnAFailedPoll) {
  // A poll waits the offline time-out (20000 ms, scaled to 20) until the instrument answers,
  // then the online one (5000 ms, scaled to 5); the error text tells which. The pump look-up
  // of the online set-up finds no pump ("aux_read" answers empty).
  std::atomic<bool> answering{false};
  FakeLineSampler s(
      [&](const std::string& cmd) {
        if (cmd != "position_read") return Chunks{{"OK()\r"}};
        return answering ? Chunks{{"OK(12.5,-3,160)\r"}} : Chunks{};
      },
      0.001);
  TCallbackRecorder rec;
  rec.AttachOnline(s);
  EXPECT_FALSE(s.GetOnlineState());
  EXPECT_NE(s.LastProtocolError().find("within 20 ms"), std::string::npos) << s.LastProtocolError();
  EXPECT_FALSE(s.ReceivingHeartbeat());

  answering = true;
  EXPECT_TRUE(s.GetOnlineState());
  EXPECT_TRUE(s.ReceivingHeartbeat());
  EXPECT_TRUE(s.GetSamplerOnlineState());
  EXPECT_EQ(s.CurrentXYZ(), (std::array<float, 3>{12.5f, -3.0f, 160.0f}));
  EXPECT_EQ(rec.JustOnline(), 1);

  answering = false;
  EXPECT_FALSE(s.GetOnlineState());
  EXPECT_NE(s.LastProtocolError().find("within 5 ms"), std::string::npos) << s.LastProtocolError();
  EXPECT_EQ(rec.OnlineChanges(), (std::vector<bool>{true, false}));
  std::vector<std::string> polls;
  for (const std::string& c : s.Written())
    if (c == "position_read") polls.push_back(c);
  EXPECT_EQ(polls.size(), 3u);
  EXPECT_FALSE(s.Dilutor_IsConnected());
}

TEST(OnlinePoll, BadPositionValueKeepsTheLastPosition) {
  FakeLineSampler s([](const std::string& cmd) { return cmd == "aux_read" ? Chunks{{"OK()\r"}} : Chunks{{"OK(1,2,3)\r"}}; });
  EXPECT_TRUE(s.GetOnlineState());
  s.SetScript([](const std::string& cmd) { return cmd == "aux_read" ? Chunks{{"OK()\r"}} : Chunks{{"OK(1,2)\r"}}; });
  EXPECT_TRUE(s.GetOnlineState());
  EXPECT_EQ(s.CurrentXYZ(), (std::array<float, 3>{1, 2, 3}));
}

TEST(OnlinePoll, HangupReleasesTheCommandGoesOfflineAndReopensOnTheNextPoll) {
  FakeLineSampler s(PositionOnly);
  TCallbackRecorder rec;
  rec.AttachOnline(s);
  ASSERT_TRUE(s.GetOnlineState());

  s.SetScript([](const std::string&) { return Chunks{{"", 20, true}}; });
  TReceivedResult r;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.CommandOut("move_sample(1,1)", 10000000, r), E_TIMED_MOVE_ERROR);  // 100 s scaled
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
  s.JoinFeeders();
  EXPECT_NE(s.LastProtocolError().find("hung up"), std::string::npos);
  EXPECT_FALSE(s.GetSamplerOnlineState());

  // The instrument is back: the next poll reopens the port and comes online again.
  s.SetScript(PositionOnly);
  EXPECT_TRUE(s.GetOnlineState());
  EXPECT_EQ(s.restarts, 1);
  EXPECT_EQ(rec.OnlineChanges(), (std::vector<bool>{true, false, true}));
}

TEST(OnlinePoll, PortThatCannotReopenStaysOfflineAndIsRetried) {
  FakeLineSampler s(PositionOnly);
  s.DoRequestHangup();
  s.restartSucceeds = false;
  EXPECT_FALSE(s.GetOnlineState());
  EXPECT_FALSE(s.GetOnlineState());
  EXPECT_EQ(s.restarts, 2);
  EXPECT_TRUE(s.Written().empty());
  s.restartSucceeds = true;
  EXPECT_TRUE(s.GetOnlineState());
}

TEST(OnlinePoll, PortClosedByTheOwnerIsNotReopened) {
  FakeLineSampler s(PositionOnly);
  TCallbackRecorder rec;
  rec.AttachOnline(s);
  ASSERT_TRUE(s.GetOnlineState());
  EXPECT_EQ(s.CloseCOMMSPort(), 0);
  s.lineUp = false;  // what the real port reports once stopped
  EXPECT_FALSE(s.GetOnlineState());
  EXPECT_EQ(s.restarts, 0);
  EXPECT_EQ(s.OpenCOMMSPort(), 0);
  EXPECT_EQ(s.restarts, 1);
  EXPECT_TRUE(s.GetOnlineState());
  EXPECT_EQ(rec.OnlineChanges(), (std::vector<bool>{true, false, false, true}));
}

TEST(OnlinePoller, PollsUntilDestroyed) {
  FakeLineSampler s(PositionOnly);
  {
    TOnlinePoller poller(s, std::chrono::milliseconds(5));
    platform::testing::WaitUntil([&] { return poller.Polls() >= 3; }, std::chrono::seconds(20));
    EXPECT_GE(poller.Polls(), 3u);
  }
  EXPECT_TRUE(s.GetSamplerOnlineState());
  const auto start = std::chrono::steady_clock::now();
  { TOnlinePoller idle(s, std::chrono::hours(1)); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));  // not the hour
}

TEST(Trace, WritesStampedLinesToSamplerDebug) {
  const platform::testing::TempFolder folder;
  const std::filesystem::path dir = folder.path();
  {
    FakeLineSampler s([](const std::string&) { return Chunks{{"OK\r"}}; });
    s.SetDebugFolder(dir);
    s.SetDebugOn(true);
    TReceivedResult r;
    s.CommandOut("move_z(160)", TIMEOUT_PROBE, r);
    s.WriteDebugData("a\rb");
    s.SetDebugOn(false);
    s.WriteDebugData("not written");
  }
  std::ifstream in(dir / "SamplerDebug.txt");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // 60 columns of text, then the time of day as 00:00:00.000.
  auto stamped = [](const std::string& l) {
    if (l.size() != 72) return false;
    for (std::size_t i = 60; i < 72; ++i) {
      const char want = i == 62 || i == 65 ? ':' : i == 68 ? '.' : '0';
      if (want == '0' ? !std::isdigit(static_cast<unsigned char>(l[i])) : l[i] != want) return false;
    }
    return true;
  };
  ASSERT_GE(lines.size(), 5u);
  EXPECT_TRUE(stamped(lines[0])) << lines[0];
  EXPECT_EQ(lines[0].substr(0, 4), "..  ");
  EXPECT_EQ(lines[1].substr(0, 14), "> move_z(160) ");
  EXPECT_EQ(lines[2].substr(0, 7), "Packet ");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4].substr(0, 4), "a,b ");
  EXPECT_TRUE(stamped(lines[4])) << lines[4];
  EXPECT_EQ(lines.size(), 5u);
}

TEST(ErrorTexts, CodesTurnIntoTheirTexts) {
  FakeLineSampler s;
  const struct {
    std::int32_t code;
    const char* text;
  } rows[] = {
      {E_UNKNOWN_ERROR, "Unknown error"},
      {0, "SF  No Error"},
      {1, "SF  Dallas ID Chip communications error"},
      {9, "Reserved"},
      {14, "Reserved"},
      {24, "SF  F5054: Timed move error"},
      {26, "SF  Dilution tube is smaller than total dilution volume"},
      {101, "SF  Invalid tube in the dilution mix recipe"},
      {219, "SF  Error opening communications port for the autosampler"},
      {302, "SF  Sampler not responding"},
      {1000, "INI file not found.  Cannot set parameters to the sampler"},
      {8850, "SF  F8807: Pelk offline"},
      {9002, "SF  Error setting racks - attempting to set an invalid rack type to a sample rack position"},
      {405, "SF  Unrecognised error code = 405"},
      {27, "SF  Unrecognised error code = 27"},
      {-2, "SF  Unrecognised error code = -2"},
  };
  for (const auto& r : rows) {
    std::string text = "stale";
    s.Convert_Sampler_Error_To_String(r.code, text);
    EXPECT_EQ(text, r.text) << r.code;
  }
  std::string base = "stale";
  s.TBasicSampler::Convert_Sampler_Error_To_String(24, base);
  EXPECT_EQ(base, "");
}

TEST(Port, NameThatMapsToNothingIsAClearError) {
  // The real port: "COM9" in an empty ports folder.
  TOstrel6xRS232Sampler s(testing::UnmappedPortConfig());
  EXPECT_FALSE(s.OpenPortOK());
  EXPECT_EQ(s.OpenCOMMSPort(), E_OPENCOMMPORT_ERROR);
  const std::string error = s.LastPortError();
  EXPECT_NE(error.find("Autosampler cannot open communications port COM9"), std::string::npos) << error;
  EXPECT_NE(error.find("Please check the serial port"), std::string::npos) << error;
  TReceivedResult r;
  EXPECT_EQ(s.CommandOut("position_read", TIMEOUT_OFFLINE, r), E_TIMED_MOVE_ERROR);
}

}  // namespace
}  // namespace ostrel64
