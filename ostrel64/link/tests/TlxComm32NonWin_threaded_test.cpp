/*
 * Runs TTlxComm32NoWin against pseudo-terminals by pointing the ports-folder variable at a
 * temporary folder in which each "COMn" is a symbolic link to a terminal's slave device. Recorder
 * collects received bytes and hang-up requests under a mutex, notes the thread that delivered
 * each, and lets the test wait for them with a 20-second limit. The tests cover ordered delivery
 * on the read thread, large writes on the caller's thread, the open state, open and setup errors,
 * line settings, hang-up after the master side closes and reopening on a new device, merging of
 * hang-up requests while the owner is busy, two ports at once, and destroying an open port.
 */
#include "ostrel64/link/TlxComm32NonWin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <numeric>
#include <thread>

#include "platform/serial/port_map.h"
#include "platform/serial/tests/pty_fixture.h"
#include "platform/testing/wait_until.h"

using namespace std::chrono_literals;
using ostrel64::ECommsError;
using ostrel64::TTlxComm32NoWin;
using platform::serial::testing::PseudoTerminal;
using platform::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// What a port delivered, and on which threads.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uint8_t> received;
  std::thread::id receive_thread;
  int hangups = 0;
  std::thread::id hangup_thread;

  // Both callbacks run on the port's own threads, so each change happens under the mutex and wakes
  // every waiter.
  void attach(TTlxComm32NoWin& port) {
    port.SetReceiveDataEvent([this](std::span<const std::uint8_t> chunk) {
      std::lock_guard lock(mutex);
      received.insert(received.end(), chunk.begin(), chunk.end());
      receive_thread = std::this_thread::get_id();
      changed.notify_all();
    });
    port.SetRequestHangupEvent([this] {
      std::lock_guard lock(mutex);
      ++hangups;
      hangup_thread = std::this_thread::get_id();
      changed.notify_all();
    });
  }
  int hangup_count() {
    std::lock_guard lock(mutex);
    return hangups;
  }
  bool wait_for_bytes(std::size_t n) {
    std::unique_lock lock(mutex);
    // A timeout returns false so the ASSERT fails instead of the test hanging.
    return changed.wait_for(lock, 20s, [&] { return received.size() >= n; });
  }
  bool wait_for_hangups(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 20s, [&] { return hangups >= n; });
  }
};

// A ports folder for the test whose COM1 is a pseudo-terminal.
class PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv(platform::serial::kPortsFolderVariable);
    // The previous value is kept so TearDown can put it back, or unset the variable when there was
    // none.
    if (saved != nullptr) saved_ = saved;
    ::setenv(platform::serial::kPortsFolderVariable, ports.c_str(), 1);
    link("COM1", *pty);
    recorder.attach(port);
  }
  void TearDown() override {
    // StopComm runs before the variable is restored; it does nothing when the port is already
    // closed.
    port.StopComm();
    if (saved_) {
      ::setenv(platform::serial::kPortsFolderVariable, saved_->c_str(), 1);
    } else {
      ::unsetenv(platform::serial::kPortsFolderVariable);
    }
  }
  void link(const std::string& name, const PseudoTerminal& target) {
    // Any old link is removed first, so pointing COM1 at a fresh terminal later replaces the link
    // instead of failing.
    fs::remove(ports / name);
    fs::create_symlink(target.slave_path(), ports / name);
  }
  // The pseudo-terminal keeps its line settings after the port closed it.
  termios line_after_close() const {
    termios t{};
    // The slave is opened afresh after the port closed it, to read the settings the port left
    // behind.
    const int fd = ::open(pty->slave_path().c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    return t;
  }
  static std::string start_error(TTlxComm32NoWin& port) {
    try {
      // Only ECommsError counts as an error here; a normal return, true or false, gives "no
      // error".
      port.StartComm();
    } catch (const ECommsError& e) {
      return e.what();
    }
    return "no error";
  }

  TempFolder folder;
  const fs::path ports{folder.path()};
  // Held by pointer so a test can swap in a new terminal as the instrument coming back on another
  // device.
  std::unique_ptr<PseudoTerminal> pty = std::make_unique<PseudoTerminal>();
  // Outlives the port: the port's message thread may still deliver a hang-up until the port
  // is destroyed.
  Recorder recorder;
  // Declared after recorder and pty, so it is destroyed before them and its threads stop while
  // both still exist.
  TTlxComm32NoWin port;
  std::optional<std::string> saved_;
};

}  // namespace

TEST_F(PortTest, DeliversChunksInOrderOnTheReadThread) {
  ASSERT_TRUE(port.StartComm());
  EXPECT_TRUE(port.IsOpen());
  std::string sent;
  // Two hundred separate writes may reach the port merged or split in any way, so only the whole
  // byte sequence is compared.
  for (int i = 0; i < 200; ++i) {
    const std::string piece = "OK(" + std::to_string(i) + ")\r";
    pty->write(piece);
    sent += piece;
  }
  ASSERT_TRUE(recorder.wait_for_bytes(sent.size()));
  std::lock_guard lock(recorder.mutex);
  EXPECT_EQ(recorder.received, bytes(sent));
  EXPECT_NE(recorder.receive_thread, std::this_thread::get_id());
}

TEST_F(PortTest, WritesALargeBufferOnTheCallersThread) {
  ASSERT_TRUE(port.StartComm());
  std::vector<std::uint8_t> big(100000);
  // The byte counter wraps every 256, giving a pattern in which a lost or reordered stretch shows.
  std::iota(big.begin(), big.end(), std::uint8_t{0});
  std::vector<std::uint8_t> got;
  // The master side is drained on another thread while the write runs, since WriteCommData returns
  // only after every byte is taken on the calling thread.
  std::thread reader([&] { got = pty->read_for(10s, big.size()); });
  EXPECT_TRUE(port.WriteCommData(big));
  reader.join();
  EXPECT_EQ(got, big);
}

TEST_F(PortTest, StartAndStopFollowTheOpenState) {
  port.StopComm();  // closed: nothing happens
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.WriteCommData(bytes("position_read\r")));
  port.DiscardInput();

  ASSERT_TRUE(port.StartComm());
  // A second StartComm throws instead of returning false, and the port stays open.
  EXPECT_EQ(start_error(port), "Already have a comm file open");
  EXPECT_TRUE(port.IsOpen());
  port.StopComm();
  EXPECT_FALSE(port.IsOpen());
  ASSERT_TRUE(port.StartComm());
  EXPECT_TRUE(port.WriteCommData(bytes("position_read\r")));
  // 14 is the length of "position_read\r".
  EXPECT_EQ(pty->read_for(20s, 14), bytes("position_read\r"));
}

TEST_F(PortTest, OpenFailuresNameWhatWentWrong) {
  // COM5 leads to a plain file, which opens but is not a terminal.
  std::ofstream(ports / "plain").put('x');
  fs::create_symlink(ports / "plain", ports / "COM5");
  const struct {
    const char* name;
    std::vector<std::string> parts;
  } rows[] = {
      {"COM7", {"Error opening com port: ", "port COM7 is not mapped", ports.string()}},
      {"COM5", {"File handle is not a comm handle. ", "COM5", "not a terminal"}},
  };
  for (const auto& row : rows) {
    port.SetPortName(row.name);
    const std::string error = start_error(port);
    for (const auto& part : row.parts) EXPECT_NE(error.find(part), std::string::npos) << error;
    EXPECT_FALSE(port.IsOpen());
  }

  // The device held by another port object of this process.
  port.SetPortName("COM1");
  // A second object holding COM1's device makes the open fail with a message naming both COM1 and
  // the slave path; once it stops, the first object opens.
  TTlxComm32NoWin other;
  ASSERT_TRUE(other.StartComm());  // "COM1" by default
  const std::string busy = start_error(port);
  EXPECT_EQ(busy.rfind("Error opening com port: COM1: ", 0), 0u) << busy;
  EXPECT_NE(busy.find(pty->slave_path()), std::string::npos) << busy;
  other.StopComm();
  EXPECT_TRUE(port.StartComm());
}

TEST_F(PortTest, AppliesTheLineSettingsOrRaises) {
  port.SetUseWindowsDefault(false);
  const struct {
    std::int32_t baud;
    std::uint8_t stop_bits;
    speed_t speed;
  } rows[] = {{57600, 0, B57600}, {115200, 2, B115200}, {300, 0, B300}};
  for (const auto& row : rows) {
    port.SetBaudRate(row.baud);
    port.SetStopBits(row.stop_bits);
    // Stop bits 0 means one and sets no CSTOPB, 2 sets it; no row asks for flow control or parity,
    // so CRTSCTS and PARENB must be clear.
    ASSERT_TRUE(port.StartComm()) << row.baud;
    port.StopComm();
    const termios t = line_after_close();
    EXPECT_EQ(cfgetospeed(&t), row.speed) << row.baud;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, row.stop_bits == 2) << row.baud;
    EXPECT_EQ(t.c_cflag & (CRTSCTS | PARENB), 0u);
  }

  // Keeping the device's settings leaves its rate alone.
  port.SetUseWindowsDefault(true);
  port.SetBaudRate(9600);
  // With the device's settings kept, the asked 9600 is ignored and the terminal keeps the 300 left
  // by the last row.
  ASSERT_TRUE(port.StartComm());
  port.StopComm();
  const termios kept = line_after_close();
  EXPECT_EQ(cfgetospeed(&kept), B300);  // from the last row
  port.SetUseWindowsDefault(false);

  port.SetParity(1);  // a pseudo-terminal does not take parity
  std::string error = start_error(port);
  EXPECT_EQ(error.rfind("COMMS port setup failed on COM1: ", 0), 0u) << error;
  EXPECT_NE(error.find("parity: asked odd, the device has none"), std::string::npos) << error;
  EXPECT_FALSE(port.IsOpen());

  port.SetParity(0);
  port.SetStopBits(1);
  error = start_error(port);
  EXPECT_NE(error.find("1.5 stop bits are not supported"), std::string::npos) << error;

  port.SetStopBits(0);
  // 56000 has no termios speed constant, so setup fails.
  port.SetBaudRate(56000);
  error = start_error(port);
  EXPECT_NE(error.find("baud rate 56000 is not supported"), std::string::npos) << error;

  port.SetBaudRate(9600);
  // The failures above closed the device again, so this open succeeds.
  EXPECT_TRUE(port.StartComm());  // the failures left nothing open
}

TEST_F(PortTest, HangUpIsReportedAndThePortOpensAgainOnTheNewDevice) {
  ASSERT_TRUE(port.StartComm());
  // Closing the master side makes the line fail, which the port reports as a hang-up on its
  // message thread, not on the test thread.
  pty->close_master();
  ASSERT_TRUE(recorder.wait_for_hangups(1));
  {
    std::lock_guard lock(recorder.mutex);
    EXPECT_NE(recorder.hangup_thread, std::this_thread::get_id());
  }
  // A hang-up does not close the port; it stays open and writes fail until the owner calls
  // StopComm.
  EXPECT_TRUE(port.IsOpen());  // the owner closes it
  EXPECT_FALSE(port.WriteCommData(bytes("position_read\r")));

  port.StopComm();
  pty = std::make_unique<PseudoTerminal>();  // the instrument is back, on another device
  link("COM1", *pty);
  ASSERT_TRUE(port.StartComm());
  pty->write("OK(1,2,3)\r");
  // 10 is the length of "OK(1,2,3)\r".
  ASSERT_TRUE(recorder.wait_for_bytes(10));
  EXPECT_TRUE(port.WriteCommData(bytes("position_read\r")));
  EXPECT_EQ(pty->read_for(20s, 14), bytes("position_read\r"));
}

TEST_F(PortTest, FailedWritesDoNotPileUpHangUpRequests) {
  std::mutex mutex;
  std::condition_variable changed;
  bool owner_may_go_on = false;
  int hangups = 0;
  // The callback holds the message thread until the test lets it go, standing in for an owner slow
  // to handle the request.
  port.SetRequestHangupEvent([&] {
    std::unique_lock lock(mutex);
    ++hangups;
    changed.notify_all();
    changed.wait(lock, [&] { return owner_may_go_on; });  // the owner is slow to handle it
  });
  const auto hangups_reach = [&](int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 20s, [&] { return hangups >= n; });
  };

  ASSERT_TRUE(port.StartComm());
  pty->close_master();
  ASSERT_TRUE(hangups_reach(1));
  // With the owner busy, more than a queue's worth of failures must neither block nor queue.
  std::atomic<bool> writes_done{false};
  std::atomic<int> writes_failed{0};
  std::thread writer([&] {
    // Sixty failures, three times the 20 messages TMsgQueue holds: if each failure queued its own
    // request, the writer would block on the full queue.
    for (int i = 0; i < 3 * 20; ++i) writes_failed += !port.WriteCommData(bytes("position_read\r"));
    writes_done = true;
  });
  platform::testing::WaitUntil([&] { return writes_done.load(); }, 20s);
  EXPECT_TRUE(writes_done) << "a failing write blocked while the owner handled a hang-up";
  {
    std::lock_guard lock(mutex);
    owner_may_go_on = true;
    changed.notify_all();
  }
  writer.join();
  EXPECT_EQ(writes_failed, 3 * 20);
  // They came after the owner took the first request, so they make exactly one more.
  ASSERT_TRUE(hangups_reach(2));
  port.StopComm();
  // A third request, if one were still coming, would arrive within this wait.
  platform::testing::LetTimePass(30ms);  // a late third request would come within it
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(hangups, 2);
  }
  // The callback refers to locals of this test, while the port and its message thread outlive
  // them, so it is cleared before they go.
  port.SetRequestHangupEvent({});
}

TEST_F(PortTest, TwoPortsInOneProcessReportTheirOwnHangUps) {
  PseudoTerminal second_pty;
  link("COM2", second_pty);
  Recorder second_recorder;  // outlives its port, as above
  TTlxComm32NoWin second;
  second_recorder.attach(second);
  second.SetPortName("COM2");
  ASSERT_TRUE(port.StartComm());
  ASSERT_TRUE(second.StartComm());

  second_pty.close_master();
  // COM2's hang-up must not reach the first port's recorder, and the first port still delivers
  // data afterwards.
  ASSERT_TRUE(second_recorder.wait_for_hangups(1));
  pty->write("OK\r");
  ASSERT_TRUE(recorder.wait_for_bytes(3));
  EXPECT_EQ(recorder.hangup_count(), 0);

  pty->close_master();
  ASSERT_TRUE(recorder.wait_for_hangups(1));
  EXPECT_EQ(second_recorder.hangup_count(), 1);
  second.StopComm();
}

TEST_F(PortTest, DestroyingAnOpenPortStopsIt) {
  auto temporary = std::make_unique<TTlxComm32NoWin>();
  ASSERT_TRUE(temporary->StartComm());
  temporary.reset();
  // Without the destructor's stop the device would still be held, and this open would fail as the
  // busy case above does.
  EXPECT_TRUE(port.StartComm());  // the device is free again
}
