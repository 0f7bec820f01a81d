// The emulator over a real pseudo-terminal, seen from a client that opens the link as the
// driver does.
#include "emulator/Emulator.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <thread>

#include "emulator/Pump.h"
#include "platform/testing/temp_folder.h"

namespace emu {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Opens the link as the driver does: non-blocking, without becoming the controlling terminal, and
// in raw mode.
class Client {
 public:
  explicit Client(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    // On failure fd_ stays negative and ok() reports it.
    if (fd_ < 0) return;
    termios tio{};
    tcgetattr(fd_, &tio);
    // Raw mode turns off canonical buffering, echo and CR-to-NL mapping, so the test sees the
    // bytes exactly as the emulator wrote them.
    cfmakeraw(&tio);
    tcsetattr(fd_, TCSANOW, &tio);
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool ok() const { return fd_ >= 0; }

  void send(std::string_view bytes) {
    // A non-blocking write may take only part of the bytes or fail with EAGAIN while the line is
    // full, so it retries until all are written.
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
      else if (errno != EAGAIN && errno != EINTR) FAIL() << "write failed";
    }
  }

  // Writes what the line takes within `time`; returns the bytes written.
  std::size_t send_for(std::string_view bytes, std::chrono::milliseconds time) {
    std::size_t sent = 0;
    const auto end = Clock::now() + time;
    while (Clock::now() < end) {
      // Resumes at sent modulo the length, so the string repeats back to back. For example, after
      // 20 bytes of the 14-byte "position_read\r" it continues from offset 6. It ends on time,
      // possibly in the middle of a command.
      const ssize_t n = ::write(fd_, bytes.data() + sent % bytes.size(), bytes.size() - sent % bytes.size());
      if (n > 0) sent += static_cast<std::size_t>(n);
      else std::this_thread::sleep_for(1ms);
    }
    return sent;
  }

  // Reads until `n` bytes came or `timeout` passed.
  std::string read(std::size_t n, std::chrono::milliseconds timeout = 3000ms) {
    std::string got;
    const auto end = Clock::now() + timeout;
    while (got.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left <= 0ms) break;
      pollfd p{fd_, POLLIN, 0};
      // The extra millisecond keeps a remaining time that rounded down from spinning with a zero
      // timeout. A poll timeout loops back to the deadline check.
      if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      // The emulator closed its side, so no more bytes will come.
      if (p.revents & POLLHUP) break;
      char buf[256];
      // Reads no more than is still wanted, so later bytes stay queued for the next read.
      const ssize_t r = ::read(fd_, buf, std::min(sizeof buf, n - got.size()));
      if (r > 0) got.append(buf, static_cast<std::size_t>(r));
    }
    return got;
  }

  // What one read returns once data is there (empty after `timeout`).
  std::string read_some(std::chrono::milliseconds timeout = 3000ms) {
    pollfd p{fd_, POLLIN, 0};
    // Returns a single read's worth, which lets a test count how many pieces the output arrives
    // in.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0 || !(p.revents & POLLIN)) return {};
    char buf[256];
    const ssize_t r = ::read(fd_, buf, sizeof buf);
    return r > 0 ? std::string(buf, static_cast<std::size_t>(r)) : std::string();
  }

  // True when the line hangs up within `timeout`.
  bool hung_up(std::chrono::milliseconds timeout = 3000ms) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        if (p.revents & POLLHUP) return true;
        char c;
        const ssize_t r = ::read(fd_, &c, 1);
        // Reading from a pseudo-terminal whose other side is closed gives end of file or EIO, and
        // both count as a hang-up. Bytes still waiting are read and dropped.
        if (r == 0 || (r < 0 && errno == EIO)) return true;
      }
    }
    return false;
  }

 private:
  int fd_;
};

// Each test gets a fresh temporary folder, and the emulator serves under ports/COM1 inside it.
class EmulatorLine : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace();
    dir_ = folder_->path();
  }
  void TearDown() override {
    // The emulator goes first, so it removes its link while the folder still exists.
    emulator_.reset();
    folder_.reset();
  }
  Emulator& start(Options o = {}) {
    // Overrides any link_path in o, so every test uses the same link.
    o.link_path = dir_ / "ports" / "COM1";
    emulator_ = std::make_unique<Emulator>(o);
    emulator_->start();
    return *emulator_;
  }
  std::filesystem::path link() const { return dir_ / "ports" / "COM1"; }

  std::optional<platform::testing::TempFolder> folder_;
  std::filesystem::path dir_;
  std::unique_ptr<Emulator> emulator_;
};

TEST_F(EmulatorLine, EchoesThenRepliesAndLogsCommands) {
  Emulator& e = start();
  Client c(link());
  ASSERT_TRUE(c.ok());
  // The link leads to the emulator's pseudo-terminal device.
  EXPECT_EQ(std::filesystem::read_symlink(link()), e.device_path());

  // Echo is on at start, so the command comes back with CR before its reply.
  const std::string first = "position_read\rOK(0.0,0.0,0.0)\r";
  c.send("position_read\r");
  EXPECT_EQ(c.read(first.size()), first);

  // Echo is switched off only after this command is echoed.
  const std::string off = "conf_write(hip_a_echo, 0)\rOK\r";
  c.send("conf_write(hip_a_echo, 0)\r");
  EXPECT_EQ(c.read(off.size()), off);

  c.send("move_sample(1,2)\rrelay_write(b,1)\rbogus(\r");
  // Three commands in one write, replies in order. 3 + 3 + 8 = 14 bytes. Even the rejected
  // "bogus(" is kept in the command log.
  EXPECT_EQ(c.read(14), "OK\rOK\rERR(16)\r");
  EXPECT_FALSE(e.state().echo);
  EXPECT_EQ(e.state().rack, 1);
  EXPECT_EQ(e.state().tube, 2);
  EXPECT_EQ(e.state().relays[1], '1');
  EXPECT_EQ(e.commands(), (std::vector<std::string>{"position_read", "conf_write(hip_a_echo, 0)",
                                                     "move_sample(1,2)", "relay_write(b,1)",
                                                     "bogus("}));
}

TEST_F(EmulatorLine, MoveRepliesOnlyWhenTheMotionIsDone) {
  start({.motion_scale = 0.5});  // move_xy(300,0): 1150 ms at full scale, 575 ms here
  Client c(link());
  const auto sent = Clock::now();
  c.send("move_xy(300,0)\r");
  // The echo arrives well within 400 ms, before the 575 ms motion ends.
  EXPECT_EQ(c.read(15, 400ms), "move_xy(300,0)\r");  // the echo comes at once
  EXPECT_EQ(c.read(3), "OK\r");
  EXPECT_GE(Clock::now() - sent, 570ms);
}

TEST_F(EmulatorLine, PacedLineTakesAtLeastTheWireTime) {
  start({.baud = 2400});
  Client c(link());
  const std::string expected = "position_read\rOK(0.0,0.0,0.0)\r";
  const auto sent = Clock::now();
  c.send("position_read\r");
  EXPECT_EQ(c.read(expected.size()), expected);
  // 14 bytes in, 30 bytes out, 10 bits each at 2400 baud: 183 ms.
  const auto wire = std::chrono::microseconds((14 + expected.size()) * 10 * 1000000 / 2400);
  EXPECT_GE(Clock::now() - sent, wire);
}

TEST_F(EmulatorLine, PacedBytesTrickleIn) {
  start({.baud = 1200});
  Client c(link());
  c.send("&\r");
  // At 1200 baud a byte takes 8.3 ms: the echo and reply come a few bytes at a time, not
  // as one burst after a single sleep.
  std::string got;
  int chunks = 0;
  // 23 bytes: "&\r" is 2 and "OK(EMU-SAMPLER 1.00)\r" is 21. An empty read after its timeout ends
  // the loop, so a stalled line fails the check instead of hanging.
  while (got.size() < 23) {
    const std::string part = c.read_some();
    if (part.empty()) break;
    got += part;
    ++chunks;
  }
  EXPECT_EQ(got, "&\rOK(EMU-SAMPLER 1.00)\r");
  // 23 bytes in at least five reads shows they were spaced out; a single burst would arrive in one
  // or two.
  EXPECT_GE(chunks, 5);
}

TEST_F(EmulatorLine, StopHangsUpAndRestartServesUnderTheSameLink) {
  Emulator& e = start();
  {
    Client c(link());
    ASSERT_TRUE(c.ok());
    e.stop();
    EXPECT_FALSE(e.running());
    EXPECT_TRUE(c.hung_up());
  }
  // The link stays while stopped, but leads nowhere: the old pseudo-terminal's number may be
  // handed to another program, which a reopening client must never reach.
  EXPECT_TRUE(std::filesystem::is_symlink(link()));
  // exists follows the link, so false means the link entry is there but its target is gone.
  EXPECT_FALSE(std::filesystem::exists(link()));
  e.start();
  EXPECT_TRUE(e.running());
  EXPECT_EQ(std::filesystem::read_symlink(link()), e.device_path());
  Client again(link());
  ASSERT_TRUE(again.ok());
  again.send("dip_read\r");
  // 9 bytes of echo and 6 of reply.
  EXPECT_EQ(again.read(15), "dip_read\rOK(0)\r");
}

TEST_F(EmulatorLine, StopReturnsWhileAClientDoesNotRead) {
  Emulator& e = start();
  Client c(link());
  // Commands keep coming but no reply is read: the line fills up both ways.
  EXPECT_GT(c.send_for("position_read\r", 300ms), 1000u);
  const auto t = Clock::now();
  e.stop();
  EXPECT_LT(Clock::now() - t, 20s);  // not held up until the client reads
  EXPECT_TRUE(c.hung_up());
}

TEST_F(EmulatorLine, DestructionRemovesTheLink) {
  start();
  emulator_.reset();
  // symlink_status does not follow the link, so this checks that the link entry itself is gone,
  // not only its target.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link())));
}

TEST_F(EmulatorLine, TunnelsPumpPacketsBinarySafe) {
  Emulator& e = start();
  Client c(link());
  c.send("conf_write(hip_a_echo,0)\r");
  // Turns echo off so each later read holds only the reply: 25 bytes of echo plus "OK\r".
  EXPECT_EQ(c.read(28), "conf_write(hip_a_echo,0)\rOK\r");
  // "?0" has the checksum CR; the line must not end there.
  for (const char* command : {"W4", "P230", "?0"}) {
    c.send("aux_write(--" + Pump::packet(command) + "--)\r");
    // W4 initialises the pump, P230 moves the plunger and ?0 asks for its position. The instrument
    // answers each tunnelled packet with a plain OK.
    EXPECT_EQ(c.read(3), "OK\r") << command;
  }
  c.send("aux_read\r");
  // aux_read fetches the answer to the last packet, ?0. Status 0x60 is the base 0x40 with the idle
  // bit 0x20 and error 0, and the data is the position 230.
  const std::string body = "\x02" "0\x60" "230\x03";
  const std::string packet = '\xFF' + body + static_cast<char>(Pump::checksum(body));
  // 9 bytes of framing: "OK(--" is 5 and "--)\r" is 4.
  EXPECT_EQ(c.read(9 + packet.size()), "OK(--" + packet + "--)\r");
  EXPECT_EQ(e.state().syringe_steps, 230);

  e.set_pump_present(false);
  c.send("aux_read\r");
  // With the pump absent, aux_read gets empty brackets.
  EXPECT_EQ(c.read(5), "OK()\r");
  EXPECT_FALSE(e.state().pump_present);
}

// Each test starts the emulator and switches echo off, so reads hold only replies.
class EmulatorFaults : public EmulatorLine {
 protected:
  void SetUp() override {
    EmulatorLine::SetUp();
    start();
    client_ = std::make_unique<Client>(link());
    client_->send("conf_write(hip_a_echo,0)\r");
    ASSERT_EQ(client_->read(28), "conf_write(hip_a_echo,0)\rOK\r");
  }
  Client& c() { return *client_; }
  std::unique_ptr<Client> client_;
};

TEST_F(EmulatorFaults, NoReplySwallowsTheCommand) {
  // The fault matches move_sample only and is used once.
  emulator_->inject({.kind = FaultKind::NoReply, .command = "move_sample"});
  c().send("move_sample(2,5)\r");
  EXPECT_EQ(c().read(1, 200ms), "");
  EXPECT_EQ(emulator_->state().tube, 0);  // not carried out
  c().send("move_sample(2,5)\r");         // the fault was used up
  EXPECT_EQ(c().read(3), "OK\r");
}

TEST_F(EmulatorFaults, LateReplyComesAfterTheDelay) {
  emulator_->inject({.kind = FaultKind::LateReply, .delay = 250ms});
  const auto sent = Clock::now();
  c().send("relay_read\r");
  EXPECT_EQ(c().read(9), "OK(0000)\r");
  EXPECT_GE(Clock::now() - sent, 250ms);
}

TEST_F(EmulatorFaults, SplitReplyPausesInTheMiddle) {
  // 4 bytes, a 500 ms pause, then the other 5 of "OK(0000)\r".
  emulator_->inject({.kind = FaultKind::SplitReply, .delay = 500ms});
  c().send("relay_read\r");
  EXPECT_EQ(c().read(4), "OK(0");
  EXPECT_EQ(c().read_some(200ms), "");  // the pause
  EXPECT_EQ(c().read(5), "000)\r");
}

TEST_F(EmulatorFaults, GarbledReplyKeepsItsLineEnd) {
  emulator_->inject({.kind = FaultKind::Garbled});
  c().send("position_read\r");
  // 16 bytes is the length of "OK(0.0,0.0,0.0)\r". Position 15 as the first CR or bracket shows
  // the text is replaced, brackets included, while the length and the final CR stay.
  const std::string r = c().read(16);
  ASSERT_EQ(r.size(), 16u);
  EXPECT_EQ(r.back(), '\r');
  EXPECT_NE(r.substr(0, 2), "OK");
  EXPECT_EQ(r.find_first_of("\r()"), 15u);
}

TEST_F(EmulatorFaults, DamagedPacketEndLosesOnlyTheEndByte) {
  // Leaves an answer from the pump for the following aux_read.
  c().send("aux_write(--" + Pump::packet("Q") + "--)\r");
  EXPECT_EQ(c().read(3), "OK\r");
  emulator_->inject({.kind = FaultKind::DamagedPacketEnd, .command = "aux_read"});
  c().send("aux_read\r");
  const std::string body = "\x02" "0\x60";
  // Only the ETX byte is replaced, by 'X'. The checksum is still that of the body with the real
  // ETX.
  const std::string expected = "OK(--\xFF" + body + "X" + static_cast<char>(Pump::checksum(body + "\x03")) + "--)\r";
  EXPECT_EQ(c().read(expected.size()), expected);
}

TEST_F(EmulatorFaults, ErrReplyHitsOnlyTheChosenCommandForItsCount) {
  // Two matching commands use up the count. position_read does not match, so it does not use any.
  // 8 + 16 + 8 + 3 = 35 bytes.
  emulator_->inject({.kind = FaultKind::ErrReply, .command = "move_z", .err = 13, .count = 2});
  c().send("move_z(10)\rposition_read\rmove_z(10)\rmove_z(10)\r");
  EXPECT_EQ(c().read(35), "ERR(13)\rOK(0.0,0.0,0.0)\rERR(13)\rOK\r");
}

TEST_F(EmulatorFaults, FaultsApplyInTheOrderInjected) {
  emulator_->inject({.kind = FaultKind::ErrReply, .err = 5});
  // The first fault, with no count given, hits once. The second, with count -1, hits every command
  // after it until cleared.
  emulator_->inject({.kind = FaultKind::ErrReply, .err = 6, .count = -1});
  c().send("&\r&\r&\r");
  // Three replies of 7 bytes each.
  EXPECT_EQ(c().read(21), "ERR(5)\rERR(6)\rERR(6)\r");
  emulator_->clear_faults();
  c().send("dip_read\r");
  EXPECT_EQ(c().read(6), "OK(0)\r");
}

TEST_F(EmulatorFaults, HangUpClosesTheLine) {
  // dip_read passes. position_read then closes the line and stops the emulator, the link's target
  // goes away, and the command is still logged.
  emulator_->inject({.kind = FaultKind::HangUp, .command = "position_read"});
  c().send("dip_read\r");
  EXPECT_EQ(c().read(6), "OK(0)\r");
  c().send("position_read\r");
  EXPECT_TRUE(c().hung_up());
  EXPECT_FALSE(emulator_->running());
  EXPECT_FALSE(std::filesystem::exists(link()));
  EXPECT_EQ(emulator_->commands().back(), "position_read");
}

}  // namespace
}  // namespace emu
