// Test fixtures for code that talks to a serial line: a pseudo-terminal whose slave side
// stands in for the device, and a temporary folder that is removed afterwards.
//
//   PseudoTerminal pty;  port.open(pty.slave_path());
//   pty.write("OK\r");  auto got = pty.read_for(std::chrono::milliseconds(500));
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"

namespace platform::serial::testing {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
      throw std::runtime_error("cannot open a pseudo-terminal");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname");
    slave_ = name;
  }
  ~PseudoTerminal() { close_master(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& slave_path() const { return slave_; }
  int master() const { return master_; }

  void write(const std::string& text) { write(std::vector<std::uint8_t>(text.begin(), text.end())); }
  void write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) throw std::runtime_error("write to the pseudo-terminal failed");
      done += static_cast<std::size_t>(n);
    }
  }

  // Everything the device side sent within `window`, reading until `want` bytes arrived.
  std::vector<std::uint8_t> read_for(std::chrono::milliseconds window, std::size_t want = SIZE_MAX) {
    std::vector<std::uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + window;
    while (out.size() < want) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      std::uint8_t buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }

  // Waits (up to 10 s) until a descriptor this process holds on the slave side has `n`
  // bytes to read: what was written has reached the device's input queue.
  bool wait_until_slave_holds(int n) const {
    return platform::testing::WaitUntil([&] {
      for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) != slave_ || ec) continue;
        int queued = 0;
        const int fd = std::stoi(entry.path().filename().string());
        if (::ioctl(fd, FIONREAD, &queued) == 0 && queued >= n) return true;
      }
      return false;
    }, std::chrono::seconds(10));
  }

  void close_master() {  // the device side sees a hang-up
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

}  // namespace platform::serial::testing
