// The emulator's link in a shared ports folder: one emulator per link, and a link that
// someone pointed elsewhere is left alone. In-process and through the program.
#include "emulator/Emulator.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"

namespace emu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::testing::ReadFile;
using platform::testing::TempFolder;
using platform::testing::WaitUntil;

// Each test has its own ports folder; port_entries lists what is left in it, link and lock file
// alike.
class EmulatorLink : public ::testing::Test {
 protected:
  fs::path ports() const { return fs::path(dir_.path()) / "ports"; }
  fs::path link() const { return ports() / "COM1"; }
  std::set<std::string> port_entries() const { return dir_.entries("ports"); }

  TempFolder dir_;
};

TEST_F(EmulatorLink, ASecondEmulatorIsRefusedTheLinkOfARunningOne) {
  // Held in an optional so the test can destroy it partway through.
  std::optional<Emulator> first(std::in_place, Options{.link_path = link()});
  first->start();
  Emulator second({.link_path = link()});
  try {
    second.start();
    FAIL() << "the second emulator took the link";
  } catch (const std::runtime_error& e) {
    // The lock is held within this test's own process, so the message names getpid. The lock file
    // is the link path with ".lock" added.
    EXPECT_EQ(std::string(e.what()), "instrument emulator: the link " + link().string() +
                                         " belongs to another running emulator (cannot lock " + link().string() +
                                         ".lock: held by process " + std::to_string(::getpid()) + ")");
  }
  EXPECT_FALSE(second.running());
  EXPECT_EQ(fs::read_symlink(link()), first->device_path());

  // Stopped, the first still owns the link; gone, it lets the next one have it.
  first->stop();
  // A stopped emulator keeps its lock, so the refusal stands until it is destroyed.
  EXPECT_THROW(second.start(), std::runtime_error);
  first->start();
  EXPECT_EQ(fs::read_symlink(link()), first->device_path());
  first.reset();
  // Destroying the first removes both its link and its lock file.
  EXPECT_EQ(port_entries(), std::set<std::string>{});
  second.start();
  EXPECT_TRUE(second.running());
  EXPECT_EQ(fs::read_symlink(link()), second.device_path());
}

TEST_F(EmulatorLink, ALinkPointedElsewhereIsNeverRetiredNorRemoved) {
  // Someone maps the port to a real device while the emulator runs, or while it is stopped.
  for (const bool stop_first : {false, true}) {
    SCOPED_TRACE(stop_first ? "while stopped" : "while running");
    {
      Emulator e({.link_path = link()});
      e.start();
      if (stop_first) e.stop();
      // Points the link at another device behind the emulator's back.
      fs::remove(link());
      fs::create_symlink("/dev/ttyUSB0", link());
      e.stop();
    }
    EXPECT_EQ(fs::read_symlink(link()), "/dev/ttyUSB0");
    // Only the foreign link remains; the lock file is gone with the emulator.
    EXPECT_EQ(port_entries(), std::set<std::string>{"COM1"}) << "the lock file goes with its emulator";
    fs::remove(link());
  }
}

// The program, started with its output in files of the test's folder.
class Program {
 public:
  // Spawns the emulator program with its stdout and stderr written to the files "out" and "err" in
  // the folder.
  Program(const TempFolder& dir, const std::vector<std::string>& args) : out_(dir.file("out")), err_(dir.file("err")) {
    std::vector<char*> argv;
    std::string exe = EMULATOR_PROGRAM;
    argv.push_back(exe.data());
    // posix_spawn needs mutable char pointers, so the arguments are copied. The copies live until
    // the spawn call returns.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The stop signals as a shell's foreground job has them, whatever the test runner's are.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t stop_signals, none;
    sigemptyset(&none);
    sigemptyset(&stop_signals);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop_signals, sig);
    // Resets the three signals to their default action and clears the mask. This way only the
    // program's own blocking brings them to its sigwait, whatever the test runner set.
    posix_spawnattr_setsigdefault(&attr, &stop_signals);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // On failure pid_ is -1, and the destructor then kills nothing.
    if (posix_spawn(&pid_, exe.c_str(), &actions, &attr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    // A program still running is killed and reaped, so it cannot keep the link or its lock.
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The exit status once the program ended, or nullopt when it runs on past `limit`.
  std::optional<int> exit_status(std::chrono::milliseconds limit = 10s) {
    WaitUntil([&] {
      int status = 0;
      // Polls without blocking. A program ended by a signal gets status -1, and status_ keeps the
      // result so the program is reaped only once.
      if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return status_.has_value();
    }, limit);
    return status_;
  }
  void signal(int sig) const { ::kill(pid_, sig); }
  std::string out() const { return ReadFile(out_); }
  std::string err() const { return ReadFile(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

TEST_F(EmulatorLink, TheProgramRefusesAHeldLinkAndLeavesAForeignOneAtExit) {
  {
    Emulator holder({.link_path = link()});
    holder.start();
    Program second(dir_, {"--link", link().string(), "--motion-scale", "0"});
    // Status 1 comes from main's failure path, with the refusal on stderr.
    EXPECT_EQ(second.exit_status(), 1);
    EXPECT_NE(second.err().find("the link " + link().string() + " belongs to another running emulator"),
              std::string::npos)
        << second.err();
    EXPECT_EQ(fs::read_symlink(link()), holder.device_path());
  }

  Program program(dir_, {"--link", link().string()});
  // Waits for the startup line, which is printed once the link exists.
  ASSERT_TRUE(WaitUntil([&] { return program.out().find("link " + link().string()) != std::string::npos; }, 10s))
      << program.err();
  // The link leads into /dev/pts, to a pseudo-terminal.
  EXPECT_EQ(fs::read_symlink(link()).parent_path(), "/dev/pts");
  fs::remove(link());
  fs::create_symlink("/dev/ttyUSB0", link());
  program.signal(SIGTERM);
  EXPECT_EQ(program.exit_status(), 0) << program.err();
  EXPECT_EQ(fs::read_symlink(link()), "/dev/ttyUSB0");
  EXPECT_EQ(port_entries(), std::set<std::string>{"COM1"});
}

TEST_F(EmulatorLink, TheProgramRemovesItsOwnLinkAtExit) {
  // Each stop signal must end the program with status 0 and leave the ports folder empty.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Program program(dir_, {"--link", link().string()});
    ASSERT_TRUE(WaitUntil([&] { return program.out().find("link ") != std::string::npos; }, 10s)) << program.err();
    program.signal(sig);
    EXPECT_EQ(program.exit_status(), 0) << program.err();
    EXPECT_EQ(port_entries(), std::set<std::string>{});
  }
}

}  // namespace
}  // namespace emu
