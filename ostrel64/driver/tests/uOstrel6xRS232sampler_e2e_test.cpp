// The driver's real serial port and protocol against the instrument emulator on a
// pseudo-terminal, reached as "COM1" through a temporary ports folder.
#include <gtest/gtest.h>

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
#include <thread>
#include <unistd.h>

#include "emulator/Emulator.h"
#include "ostrel64/driver/UOnlinePoller.h"
#include "ostrel64/driver/testing/CallbackRecorder.h"
#include "ostrel64/driver/uOstrel6xRS232sampler.h"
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

TEST_F(EndToEnd, ReplyFaultsAreNeverTakenForSuccess) {
  auto s = Driver();
  TReceivedResult r;
  // Split by a pause longer than the old read pause, but within the time-out.
  emulator_->inject({.kind = emu::FaultKind::SplitReply, .command = "relay_read", .delay = 100ms});
  EXPECT_EQ(s->CommandOut("relay_read", TIMEOUT_PROBE, r), 0);
  EXPECT_EQ(r.Value, "0000");
  // A reply later than the time-out (50 ms) is not the answer to the next command.
  SetTimeouts(*s, kShortTimeouts);
  emulator_->inject({.kind = emu::FaultKind::LateReply, .command = "position_read", .delay = 400ms});
  EXPECT_EQ(s->CommandOut("position_read", TIMEOUT_SHORT, r), E_TIMED_MOVE_ERROR);
  SetTimeouts(*s, 1.0);
  // The instrument answers this one only after the late reply; that reply comes before this
  // command's echo and is dropped.
  EXPECT_EQ(s->CommandOut("relay_write(a,1)", TIMEOUT_PROBE, r), 0);
  EXPECT_EQ(r.Value, "");
  EXPECT_EQ(s->CommandOut("relay_read", TIMEOUT_PROBE, r), 0);
  EXPECT_EQ(r.Value, "1000");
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
