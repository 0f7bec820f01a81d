// The driver's real serial port and protocol against the instrument emulator on a
// pseudo-terminal, reached as "COM1" through a temporary ports folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <termios.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <thread>
#include <unistd.h>

#include "emulator/Emulator.h"
#include "ostrel64/driver/testing/UOnlinePoller.h"
#include "ostrel64/driver/testing/CallbackRecorder.h"
#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/link/InstrumentNumbers.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"

namespace ostrel64 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Tests that need a time-out to pass scale them down: TIMEOUT_SHORT 50 ms, TIMEOUT_RELAY
// 100 ms. The others keep the real ones, which replies beat however slow the machine.
constexpr double kShortTimeouts = 0.05;
constexpr double kPauseScale = 0.05;

// What these tests wait for comes well within 20 s, however slow the machine.
template <class Pred>
bool WaitFor(Pred pred) {
  return platform::testing::WaitUntil(pred, 20s);
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace();
    dir_ = folder_->path();
    ::setenv("OSTREL64_PORTS_DIR", dir_.c_str(), 1);
    emulator_ = std::make_unique<emu::Emulator>(emu::Options{.link_path = dir_ / "COM1"});
    emulator_->start();
  }
  void TearDown() override {
    emulator_.reset();
    folder_.reset();
  }

  // Scales the time-outs of what follows; the pauses stay short.
  static void SetTimeouts(TOstrel6xRS232Sampler& s, double scale) {
    s.SetTimeoutScale(scale);
    s.SetPauseScale(kPauseScale);
  }

  std::unique_ptr<TOstrel6xRS232Sampler> Driver(double timeoutScale = 1.0) {
    TRS232SamplerConfig cfg;
    cfg.CommPort = 1;
    auto s = std::make_unique<TOstrel6xRS232Sampler>(cfg);
    SetTimeouts(*s, timeoutScale);
    EXPECT_TRUE(s->OpenPortOK()) << s->LastPortError();
    return s;
  }

  std::optional<platform::testing::TempFolder> folder_;
  fs::path dir_;
  std::unique_ptr<emu::Emulator> emulator_;
};

TEST_F(EndToEnd, CommandAnsweredOk) {
  auto s = Driver();
  TReceivedResult r;
  EXPECT_EQ(s->CommandOut("relay_write(b,1)", TIMEOUT_RELAY, r), 0);
  EXPECT_EQ(s->CommandOut("relay_read", TIMEOUT_RELAY, r), 0);
  EXPECT_EQ(r.Value, "0100");
  EXPECT_EQ(s->CommandOut("move_sample(1,2)", TIMEOUT_MOVE, r), 0);
  EXPECT_EQ(emulator_->state().rack, 1);
  EXPECT_EQ(emulator_->state().tube, 2);
  EXPECT_EQ(s->LastProtocolError(), "");
}

TEST_F(EndToEnd, ErrReplyGivesItsCodeAndText) {
  auto s = Driver();
  std::vector<std::int32_t> events;
  s->FErrorEvent = [&](std::int32_t code) { events.push_back(code); };
  emulator_->inject({.kind = emu::FaultKind::ErrReply, .command = "move_sample", .err = 12});
  TReceivedResult r;
  EXPECT_EQ(s->CommandOut("move_sample(1,1)", TIMEOUT_MOVE, r), 12);
  EXPECT_EQ(s->CommandOut("bogus_command", TIMEOUT_MOVE, r), E_INVALID_COMMAND);
  EXPECT_EQ(events, (std::vector<std::int32_t>{12, E_INVALID_COMMAND}));
  std::string text;
  s->Convert_Sampler_Error_To_String(r.Error, text);
  EXPECT_EQ(text, "SF  Invalid command");
  TSamplerState state;
  s->GetSamplerState(state);
  EXPECT_EQ(state.usErrorCount, 2);
}

TEST_F(EndToEnd, SilentInstrumentGivesTheTimeoutError) {
  auto s = Driver(kShortTimeouts);
  emulator_->inject({.kind = emu::FaultKind::NoReply, .command = "relay_read"});
  TReceivedResult r;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s->CommandOut("relay_read", TIMEOUT_RELAY, r), E_TIMED_MOVE_ERROR);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 100ms);  // 2000 ms scaled
  EXPECT_NE(s->LastProtocolError().find("no reply to \"relay_read\" within 100 ms"), std::string::npos)
      << s->LastProtocolError();
  // The line is usable right after (with the real time-out: this one is answered).
  SetTimeouts(*s, 1.0);
  EXPECT_EQ(s->CommandOut("relay_read", TIMEOUT_RELAY, r), 0);
}

TEST_F(EndToEnd, SplitReplyIsOneAnswer) {
  auto s = Driver();
  TReceivedResult r;
  // Split by a pause longer than the old read pause, but within the time-out.
  emulator_->inject({.kind = emu::FaultKind::SplitReply, .command = "relay_read", .delay = 100ms});
  EXPECT_EQ(s->CommandOut("relay_read", TIMEOUT_PROBE, r), 0);
  EXPECT_EQ(r.Value, "0000");
}

// The emulator's position as position_read reports it.
std::string PositionText(const emu::State& st) {
  return FormatFixed(st.x_mm, 1) + "," + FormatFixed(st.y_mm, 1) + "," + FormatFixed(st.z_mm, 1);
}

std::string RelayText(const emu::State& st) { return std::string(st.relays, 4); }

// A move answered only after it timed out, and the next move refused with ERR: the next
// move reports its own refusal, and the arm stands where the late move took it. A late
// position read is not the answer to a relay read, nor a relay read to a position read.
// With the echo on (at power-up) and off (as the online set-up leaves it).
TEST_F(EndToEnd, LateReplyIsNeverTheNextCommandsAnswer) {
  auto s = Driver();
  for (const bool echo : {true, false}) {
    SCOPED_TRACE(echo ? "echo on" : "echo off");
    std::vector<std::int32_t> events;
    s->FErrorEvent = [&](std::int32_t code) { events.push_back(code); };
    TReceivedResult r;
    ASSERT_EQ(s->CommandOut(echo ? "conf_write(hip_a_echo, 1)" : "conf_write(hip_a_echo, 0)", TIMEOUT_SHORT, r), 0);
    ASSERT_EQ(emulator_->state().echo, echo);
    ASSERT_EQ(s->CommandOut("move_sample(0,0)", TIMEOUT_MOVE, r), 0);

    // The late reply comes 400 ms after the 100 ms time-out, whatever the load.
    emulator_->inject({.kind = emu::FaultKind::LateReply, .command = "move_sample", .delay = 500ms});
    emulator_->inject({.kind = emu::FaultKind::ErrReply, .command = "move_sample", .err = E_XAXIS_MOVE_ERROR});
    EXPECT_EQ(s->CommandOut("move_sample(1,1)", 100, r), E_TIMED_MOVE_ERROR);
    EXPECT_EQ(s->CommandOut("move_sample(2,3)", TIMEOUT_MOVE, r), E_XAXIS_MOVE_ERROR);
    EXPECT_EQ(events, std::vector<std::int32_t>{E_XAXIS_MOVE_ERROR});
    EXPECT_EQ(emulator_->state().rack, 1);
    EXPECT_EQ(emulator_->state().tube, 1);
    EXPECT_EQ(s->CommandOut("position_read", TIMEOUT_ONLINE, r), 0);
    EXPECT_EQ(r.Value, PositionText(emulator_->state()));

    emulator_->inject({.kind = emu::FaultKind::LateReply, .command = "position_read", .delay = 500ms});
    EXPECT_EQ(s->CommandOut("position_read", 100, r), E_TIMED_MOVE_ERROR);
    EXPECT_EQ(s->CommandOut("relay_write(c,1)", TIMEOUT_RELAY, r), 0);
    emulator_->inject({.kind = emu::FaultKind::LateReply, .command = "relay_read", .delay = 500ms});
    EXPECT_EQ(s->CommandOut("relay_read", 100, r), E_TIMED_MOVE_ERROR);
    EXPECT_EQ(s->CommandOut("position_read", TIMEOUT_ONLINE, r), 0);
    EXPECT_EQ(r.Value, PositionText(emulator_->state()));
    EXPECT_EQ(s->CommandOut("relay_read", TIMEOUT_RELAY, r), 0);
    EXPECT_EQ(r.Value, RelayText(emulator_->state()));
    EXPECT_EQ(r.Value[2], '1');
    s->FErrorEvent = nullptr;
  }
}

// A garbled reply fails its own command; the next command is answered at once and takes its
// own answer, without waiting for its time-out.
TEST_F(EndToEnd, GarbledReplyThenACommandAnsweredAtOnce) {
  auto s = Driver();
  emulator_->inject({.kind = emu::FaultKind::Garbled, .command = "relay_read"});
  TReceivedResult r;
  EXPECT_EQ(s->CommandOut("relay_read", 200, r), E_TIMED_MOVE_ERROR);
  EXPECT_NE(s->LastProtocolError().find("unrecognised reply"), std::string::npos) << s->LastProtocolError();
  EXPECT_EQ(s->DroppedLineCount(), 1u);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s->CommandOut("relay_write(b,1)", TIMEOUT_PROBE, r), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(TIMEOUT_PROBE))
      << "the answer was thrown away and the command waited out its time-out";
  EXPECT_EQ(emulator_->state().relays[1], '1');
  EXPECT_EQ(s->DroppedLineCount(), 1u);
}

// A pump answer whose end byte is damaged is the bad-packet error as soon as it is in, not a
// wait for the time-out; clearing the pump's buffer reads on past it.
TEST_F(EndToEnd, DamagedPumpPacketIsTheBadPacketErrorAtOnce) {
  auto s = Driver(10.0);  // "aux_read" waits up to 30 s: a wait for the time-out would show
  ASSERT_TRUE(s->GetOnlineState());
  ASSERT_TRUE(s->Dilutor_IsConnected());
  TReceivedResult r;
  ASSERT_EQ(s->CommandOut(AuxWriteCommand("Q"), TIMEOUT_ACCY_WRITE, r), 0);  // leaves an answer
  emulator_->inject({.kind = emu::FaultKind::DamagedPacketEnd, .command = "aux_read"});
  const auto start = std::chrono::steady_clock::now();
  std::string packet;
  EXPECT_EQ(s->Dilutor_GetResponse(packet), E_DILUTOR_INVALID_PACKET);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10 * TIMEOUT_ACCY_WRITE));

  ASSERT_EQ(s->CommandOut(AuxWriteCommand("Q"), TIMEOUT_ACCY_WRITE, r), 0);
  emulator_->inject({.kind = emu::FaultKind::DamagedPacketEnd, .command = "aux_read"});
  const auto readsBefore = std::ranges::count(emulator_->commands(), std::string("aux_read"));
  EXPECT_EQ(s->SamplerDoCommandString2("?"), E_NO_ERROR);
  // The damaged answer, the empty buffer, then the answer to "?".
  EXPECT_EQ(std::ranges::count(emulator_->commands(), std::string("aux_read")) - readsBefore, 3);
}

// A few hundred commands, each under a random line fault: every one reports its own outcome.
// Success only when the instrument did what was asked (and a read gives what it holds), an
// ERR only the one refused to this command, a time-out only where the fault allows one or
// the link could not be brought back in step before it (then nothing was sent); none hangs
// past its time-outs.
TEST_F(EndToEnd, RandomLineFaultsNeverGiveAnotherCommandsOutcome) {
  enum class F { None, NoReply, LateWithin, LateBeyond, Split, Garbled, Err, HangUp };
  const std::pair<F, int> weights[] = {{F::None, 40},      {F::NoReply, 8}, {F::LateWithin, 10}, {F::LateBeyond, 10},
                                       {F::Split, 10},     {F::Garbled, 8}, {F::Err, 12},        {F::HangUp, 2}};
  constexpr int kShort = 200;   // ms, for commands whose fault makes them time out
  constexpr int kLong = 5000;   // ms, for commands that get an answer
  std::mt19937 rng(16);
  auto pick = [&] {
    int n = std::uniform_int_distribution<int>(0, 99)(rng);
    for (const auto& [f, w] : weights)
      if ((n -= w) < 0) return f;
    return F::None;
  };
  auto s = Driver();
  int answered = 0, faultless = 0;
  for (int i = 0; i < 300; ++i) {
    if (i == 150) {
      TReceivedResult off;
      s->CommandOut("conf_write(hip_a_echo, 0)", kLong, off);
    }
    const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
    const int a = std::uniform_int_distribution<int>(1, 4)(rng), b = std::uniform_int_distribution<int>(1, 12)(rng);
    std::string command, name;
    switch (kind) {
      case 0: command = "relay_write(" + std::string(1, static_cast<char>('a' + a - 1)) + "," + std::to_string(b % 2) + ")"; name = "relay_write"; break;
      case 1: command = name = "relay_read"; break;
      case 2: command = "move_sample(" + std::to_string(a) + "," + std::to_string(b) + ")"; name = "move_sample"; break;
      default: command = name = "position_read"; break;
    }
    const F f = pick();
    const int err = 11 + static_cast<int>(i % 3);
    switch (f) {
      case F::None: break;
      case F::NoReply: emulator_->inject({.kind = emu::FaultKind::NoReply, .command = name}); break;
      case F::LateWithin: emulator_->inject({.kind = emu::FaultKind::LateReply, .command = name, .delay = 50ms}); break;
      case F::LateBeyond: emulator_->inject({.kind = emu::FaultKind::LateReply, .command = name, .delay = 2 * std::chrono::milliseconds(kShort)}); break;
      case F::Split: emulator_->inject({.kind = emu::FaultKind::SplitReply, .command = name, .delay = 50ms}); break;
      case F::Garbled: emulator_->inject({.kind = emu::FaultKind::Garbled, .command = name}); break;
      case F::Err: emulator_->inject({.kind = emu::FaultKind::ErrReply, .command = name, .err = err}); break;
      case F::HangUp: emulator_->inject({.kind = emu::FaultKind::HangUp, .command = name}); break;
    }
    const bool mayTimeOut = f == F::NoReply || f == F::LateBeyond || f == F::Garbled || f == F::HangUp;
    const int timeout = mayTimeOut ? kShort : kLong;
    SCOPED_TRACE("command " + std::to_string(i) + " " + command + " fault " + std::to_string(static_cast<int>(f)));

    TReceivedResult r;
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t result = s->CommandOut(command, timeout, r);
    // The identity query's wait and the command's own, and time to spare.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * timeout) + 10s);
    emulator_->clear_faults();  // unused when the command was not sent
    const bool notSent = s->LastProtocolError().find("not sent") != std::string::npos;
    const emu::State st = emulator_->state();
    if (f == F::None) ++faultless;
    if (result == E_NO_ERROR) {
      ++answered;
      EXPECT_FALSE(mayTimeOut || f == F::Err) << "success under a fault that allows none";
      switch (kind) {
        case 0: EXPECT_EQ(st.relays[a - 1], static_cast<char>('0' + b % 2)); break;
        case 1: EXPECT_EQ(r.Value, RelayText(st)); break;
        case 2: EXPECT_EQ(std::make_pair(st.rack, st.tube), std::make_pair(a, b)); break;
        default: EXPECT_EQ(r.Value, PositionText(st)); break;
      }
    } else if (result == E_TIMED_MOVE_ERROR) {
      EXPECT_TRUE(mayTimeOut || notSent) << s->LastProtocolError();
    } else {
      EXPECT_EQ(f, F::Err);
      EXPECT_EQ(result, err);
    }
    if (f == F::HangUp && !notSent) {
      emulator_->start();
      ASSERT_TRUE(WaitFor([&] { return s->GetOnlineState(); })) << s->LastPortError() << s->LastProtocolError();
    }
  }
  EXPECT_GT(answered, faultless / 2) << "too few commands got through to show anything";
}

TEST_F(EndToEnd, MoveCompletesWhenTheArmArrivesNotOnItsEcho) {
  emulator_.reset();
  emulator_ = std::make_unique<emu::Emulator>(emu::Options{.link_path = dir_ / "COM1", .motion_scale = 0.5});
  emulator_->start();
  auto s = Driver();
  TReceivedResult r;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s->CommandOut("move_sample(2,5)", TIMEOUT_PROBE, r), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 75ms);  // the arm's settle time at least
  EXPECT_EQ(emulator_->state().rack, 2);
}

TEST_F(EndToEnd, DiluterPacketRoundTrip) {
  auto s = Driver();
  // "Q" to the pump at address "2": 255, 2, '2', '1', 'Q', 3, checksum 83.
  const std::string packet = std::string("\xFF\x02" "21Q\x03") + static_cast<char>(83);
  TReceivedResult r;
  ASSERT_EQ(s->CommandOut("aux_write(--" + packet + "--)", TIMEOUT_ACCY_WRITE, r), 0);
  ASSERT_TRUE(WaitFor([&] {
    return s->CommandOut("aux_read", TIMEOUT_ACCY_WRITE, r) == 0 && !r.Value.empty();
  }));
  ASSERT_GE(r.Value.size(), 10u);
  EXPECT_EQ(r.Value.substr(0, 2), "--");
  EXPECT_EQ(static_cast<unsigned char>(r.Value[2]), 255);
  EXPECT_EQ(static_cast<unsigned char>(r.Value[3]), 2);
  EXPECT_EQ(static_cast<unsigned char>(r.Value[r.Value.size() - 4]), 3);
  EXPECT_EQ(r.Value.substr(r.Value.size() - 2), "--");
}

TEST_F(EndToEnd, OnlineAfterFirstPollOfflineAfterHangupBackWhenTheEmulatorReturns) {
  TCallbackRecorder rec;  // outlives the driver, which may still call it while it goes
  auto s = Driver();
  rec.AttachOnline(*s);
  auto seen = [&](const std::vector<bool>& want) { return rec.WaitForOnlineChanges(want); };
  s->SetDebugFolder(dir_);
  s->SetDebugOn(true);
  auto trace = [&] {
    std::ifstream in(dir_ / "SamplerDebug.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  TOnlinePoller poller(*s, 20ms);
  EXPECT_TRUE(seen({true}));
  EXPECT_TRUE(s->GetSamplerOnlineState());

  emulator_->stop();  // the line hangs up
  // Unplugged: the link must not point at a pseudo-terminal number another program may get.
  fs::remove(dir_ / "COM1");
  EXPECT_TRUE(seen({true, false})) << trace();
  EXPECT_FALSE(s->GetSamplerOnlineState());
  const auto polls = poller.Polls();  // the next ones find no device behind COM1
  EXPECT_TRUE(WaitFor([&] { return poller.Polls() >= polls + 2; }));
  EXPECT_FALSE(s->GetSamplerOnlineState());

  emulator_->start();
  EXPECT_TRUE(seen({true, false, true})) << s->LastPortError() << " / " << s->LastProtocolError();
  TReceivedResult r;
  EXPECT_EQ(s->CommandOut("relay_read", TIMEOUT_RELAY, r), 0);
}

TEST_F(EndToEnd, HangupOnACommandIsReportedAndRecovered) {
  auto s = Driver();
  std::atomic<int> offline{0};
  s->FOnlineStateChange = [&](bool& online) {
    if (!online) ++offline;
  };
  ASSERT_TRUE(s->GetOnlineState());
  emulator_->inject({.kind = emu::FaultKind::HangUp, .command = "move_sample"});
  TReceivedResult r;
  EXPECT_EQ(s->CommandOut("move_sample(1,1)", TIMEOUT_PROBE, r), E_TIMED_MOVE_ERROR);
  EXPECT_TRUE(WaitFor([&] { return offline.load() == 1; }));
  emulator_->start();
  EXPECT_TRUE(WaitFor([&] { return s->GetOnlineState(); }));
}

}  // namespace
}  // namespace ostrel64

namespace ostrel64 {
namespace {

// The settings' flow control is not applied: the line runs without it, and commands pass.
TEST_F(EndToEnd, FlowControlOfTheSettingsIsNotApplied) {
  for (const int flowControl : {1, 2}) {  // hardware, Xon/Xoff
    TRS232SamplerConfig cfg;
    cfg.CommPort = 1;
    cfg.FlowControl = flowControl;
    TOstrel6xRS232Sampler s(cfg);
    s.SetPauseScale(kPauseScale);
    ASSERT_TRUE(s.OpenPortOK()) << s.LastPortError();
    const int fd = ::open(emulator_->device_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << flowControl;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u) << flowControl;
    TReceivedResult r;
    EXPECT_EQ(s.CommandOut("relay_read", TIMEOUT_RELAY, r), 0) << flowControl;
  }
}

}  // namespace
}  // namespace ostrel64
