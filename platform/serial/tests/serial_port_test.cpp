/*
 * Tests SerialPort against a pseudo-terminal: the fixture opens its slave side and applies default
 * LineSettings, while each test plays the device through the master side. The cases cover round
 * trips of rate and stop bits, settings the device refuses, raw transfer both ways, read deadlines
 * and wake-ups through an Event, writes that drain or time out, discarding input, a hang-up when
 * the master closes, exclusive opening, and open failures.
 */
#include "platform/serial/serial_port.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <numeric>
#include <thread>

#include "platform/serial/tests/pty_fixture.h"
#include "platform/testing/sleeping_thread.h"

using namespace std::chrono_literals;
using platform::Deadline;
using platform::serial::FlowControl;
using platform::serial::LineSettings;
using platform::serial::SerialPort;
using platform::serial::Status;
using platform::serial::testing::PseudoTerminal;
using platform::testing::TempFolder;

namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both steps must succeed, or every test of the fixture stops here with last_error() shown.
    ASSERT_EQ(port.open(pty.slave_path()), Status::ok) << port.last_error();
    ASSERT_EQ(port.configure(LineSettings{}), Status::ok) << port.last_error();
  }
  PseudoTerminal pty;
  SerialPort port;
};

}  // namespace

TEST_F(SerialPortTest, AppliesEveryRateTheDeviceTakes) {
  // Each rate is set together with two stop bits and read back; a pseudo-terminal keeps both,
  // unlike parity or byte size.
  for (const std::int32_t baud : {110, 300, 1200, 9600, 19200, 38400, 57600, 115200, 230400}) {
    LineSettings s;
    s.baud = baud;
    s.stop_bits = 2;
    ASSERT_EQ(port.configure(s), Status::ok) << baud << ": " << port.last_error();
    LineSettings back;
    ASSERT_EQ(port.current_settings(back), Status::ok);
    EXPECT_EQ(back.baud, baud);
    EXPECT_EQ(back.stop_bits, 2);
  }
}

TEST_F(SerialPortTest, SettingThatDoesNotTakeIsAnError) {
  // A pseudo-terminal always runs 8 bits without parity.
  LineSettings odd;
  odd.parity = 1;
  EXPECT_EQ(port.configure(odd), Status::unsupported);
  EXPECT_NE(port.last_error().find("parity: asked odd, the device has none"), std::string::npos)
      << port.last_error();

  LineSettings seven;
  seven.byte_size = 7;
  EXPECT_EQ(port.configure(seven), Status::unsupported);
  EXPECT_NE(port.last_error().find("byte size: asked 7"), std::string::npos) << port.last_error();

  LineSettings one_and_a_half;
  one_and_a_half.stop_bits = 1;
  EXPECT_EQ(port.configure(one_and_a_half), Status::unsupported);
  // 1.5 stop bits cannot be expressed in termios, and here the message is only required to name
  // the device path.
  EXPECT_NE(port.last_error().find(pty.slave_path()), std::string::npos) << port.last_error();
}

TEST_F(SerialPortTest, LineIsRawBothWays) {
  // Bytes that a cooked terminal would translate, swallow or echo.
  const std::vector<std::uint8_t> sent = {'O', 'K', '\r', 0x03, 0x11, 0x13, 0x7f, 0x00, '\n', 0xff};
  pty.write(sent);
  std::vector<std::uint8_t> got;
  std::uint8_t buf[64];
  const Deadline d(2000ms);
  // One read may return fewer bytes than were sent, so reads repeat until all have arrived, all
  // under one shared 2 s deadline.
  while (got.size() < sent.size()) {
    const auto r = port.read(buf, d);
    ASSERT_EQ(r.status, Status::ok) << port.last_error();
    got.insert(got.end(), buf, buf + r.count);
  }
  EXPECT_EQ(got, sent);
  // Nothing may come back on the master within 30 ms; an echoing line would return the received
  // bytes there.
  EXPECT_TRUE(pty.read_for(30ms).empty()) << "the line echoed";

  ASSERT_EQ(port.write(sent, Deadline(1000ms)), Status::ok);
  EXPECT_EQ(pty.read_for(1000ms, sent.size()), sent);
}

TEST_F(SerialPortTest, ReadEndsAtItsDeadlineOrWhenWoken) {
  std::uint8_t buf[16];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.read(buf, Deadline(30ms)).status, Status::timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

  platform::kernel::Event wake(platform::kernel::Event::Reset::manual);
  // The reader's thread id lets the waker wait until that thread sleeps in poll or ppoll, so the
  // event is set while the read is really waiting rather than before it starts.
  const std::atomic<pid_t> reader{::gettid()};
  std::thread waker([&] {
    platform::testing::sleeps_in(reader, {SYS_poll, SYS_ppoll});  // the read below waits
    wake.set();
  });
  // With no deadline the read can only end through the event, and it must report stopped, not
  // timeout.
  EXPECT_EQ(port.read(buf, Deadline::never(), &wake).status, Status::stopped);
  waker.join();
}

TEST_F(SerialPortTest, WritesALargeBufferInFull) {
  std::vector<std::uint8_t> big(200000);
  std::iota(big.begin(), big.end(), std::uint8_t{0});
  std::vector<std::uint8_t> got;
  // The master is drained on another thread while write runs; without a reader the pseudo-terminal
  // buffer fills and the write times out, as the next test shows.
  std::thread reader([&] { got = pty.read_for(10s, big.size()); });
  EXPECT_EQ(port.write(big, Deadline(10s)), Status::ok) << port.last_error();
  reader.join();
  EXPECT_EQ(got, big);
}

TEST_F(SerialPortTest, WriteThatCannotDrainTimesOut) {
  std::vector<std::uint8_t> big(1 << 20);  // more than the pseudo-terminal buffers; nobody reads
  EXPECT_EQ(port.write(big, Deadline(50ms)), Status::timeout);
  EXPECT_NE(port.last_error().find("not sent in time"), std::string::npos) << port.last_error();
}

TEST_F(SerialPortTest, DiscardInputDropsWhatWasReceived) {
  pty.write("OK(stale)\r");
  // Waits until all 10 bytes of "OK(stale)\r" sit in the slave's input queue, so discard_input has
  // them to drop instead of racing the transfer.
  ASSERT_TRUE(pty.wait_until_slave_holds(10));
  ASSERT_EQ(port.discard_input(), Status::ok);
  std::uint8_t buf[32];
  // 30 ms of silence shows the stale bytes are gone; the fresh "OK\r" that follows shows that
  // reading still works.
  EXPECT_EQ(port.read(buf, Deadline(30ms)).status, Status::timeout);
  pty.write("OK\r");
  const auto r = port.read(buf, Deadline(1000ms));
  ASSERT_EQ(r.status, Status::ok);
  EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + r.count), bytes("OK\r"));
}

TEST_F(SerialPortTest, OtherSideClosingIsAHangUp) {
  pty.close_master();
  std::uint8_t buf[16];
  EXPECT_EQ(port.read(buf, Deadline(1000ms)).status, Status::hang_up) << port.last_error();
  // After a hang-up a write is only required not to succeed; its exact status is left open.
  EXPECT_NE(port.write(bytes("x\r"), Deadline(100ms)), Status::ok);
}

TEST_F(SerialPortTest, SecondOpenOfTheDeviceIsRefusedUntilClosed) {
  SerialPort other;
  // A second SerialPort on the same device gets busy, with the path in its message, until the
  // first one closes.
  EXPECT_EQ(other.open(pty.slave_path()), Status::busy);
  EXPECT_NE(other.last_error().find(pty.slave_path()), std::string::npos) << other.last_error();
  EXPECT_FALSE(other.is_open());
  port.close();
  EXPECT_EQ(other.open(pty.slave_path()), Status::ok) << other.last_error();
}

TEST(SerialPort, OpenFailuresNameTheDevice) {
  TempFolder dir;
  const std::filesystem::path root(dir.path());
  const auto plain = root / "plain";
  std::ofstream(plain).put('x');
  SerialPort port;
  // A regular file opens but is not a terminal, which gives not_a_tty; a missing path gives error
  // with the system's "No such file" text.
  EXPECT_EQ(port.open(plain), Status::not_a_tty);
  EXPECT_NE(port.last_error().find("not a terminal"), std::string::npos) << port.last_error();
  EXPECT_EQ(port.open(root / "none"), Status::error);
  EXPECT_NE(port.last_error().find("No such file"), std::string::npos) << port.last_error();
  EXPECT_FALSE(port.is_open());

  std::uint8_t buf[4];
  // After the failed opens, reading, writing and configuring each report not_open.
  EXPECT_EQ(port.read(buf, Deadline(10ms)).status, Status::not_open);
  EXPECT_EQ(port.write(bytes("x"), Deadline(10ms)), Status::not_open);
  EXPECT_EQ(port.configure(LineSettings{}), Status::not_open);
}
