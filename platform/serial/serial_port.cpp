/*
 * Drives one serial device through a non-blocking descriptor. open locks the device and takes it
 * exclusively; configure edits the current termios with the termios_map helpers and checks what
 * the device kept; read and write loop on poll until their deadline. Every failure goes through
 * fail, which stores the message under a mutex and passes the Status back. Before a successful
 * open every call except open and close gives not_open.
 */
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/serial/termios_map.h"

namespace platform::serial {

const char* status_name(Status status) {
  switch (status) {
    case Status::ok: return "ok";
    case Status::timeout: return "time-out";
    case Status::stopped: return "stopped";
    case Status::hang_up: return "hang-up";
    case Status::busy: return "busy";
    case Status::not_a_tty: return "not a serial device";
    case Status::unsupported: return "settings not supported";
    case Status::not_open: return "not open";
    case Status::error: return "error";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

SerialPort::~SerialPort() { close(); }

// Returns the status it is given, so callers can write return fail(...) in one step.
Status SerialPort::fail(Status status, const std::string& text) {
  std::lock_guard lock(error_mutex_);
  last_error_ = text;
  return status;
}

Status SerialPort::fail_errno(const char* operation, int err) {
  // EIO, ENXIO and ENODEV mean the device is gone; EBUSY and EWOULDBLOCK mean another holder;
  // anything else is error.
  const Status status = err == EIO || err == ENXIO || err == ENODEV ? Status::hang_up
                        : err == EBUSY || err == EWOULDBLOCK        ? Status::busy
                                                                    : Status::error;
  return fail(status, std::string(operation) + " " + device_.string() + ": " + std::strerror(err) +
                          " (errno " + std::to_string(err) + ")");
}

std::string SerialPort::last_error() const {
  std::lock_guard lock(error_mutex_);
  return last_error_;
}

Status SerialPort::open(const std::filesystem::path& device) {
  // The message names both the path asked for and the device already open.
  if (is_open()) return fail(Status::error, "open " + device.string() + ": " + device_.string() + " is already open");
  // Set before the open so every failure message names the new path; after a failure device_ keeps
  // it while the port stays closed.
  device_ = device;
  // O_NONBLOCK keeps open from waiting on modem lines and makes read and write give EAGAIN, so
  // every wait happens in poll; O_NOCTTY keeps the device from becoming the controlling terminal.
  UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return fail_errno("open", errno);
  if (!::isatty(fd.get())) {
    // errno is saved before the message is built, since building strings may change it.
    const int err = errno;
    return fail(Status::not_a_tty, "open " + device_.string() + ": not a terminal device (" +
                                       std::strerror(err) + ")");
  }
  // TIOCEXCL keeps other openers out, except root; the lock also tells other programs
  // that honour it, root's included, that the line is taken.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    // With LOCK_NB a lock held elsewhere gives EWOULDBLOCK instead of waiting.
    if (err == EWOULDBLOCK) return fail(Status::busy, "open " + device_.string() + ": in use by another program");
    return fail_errno("lock", err);
  }
  if (::ioctl(fd.get(), TIOCEXCL) != 0) return fail_errno("TIOCEXCL", errno);
  // fd_ takes the descriptor only after every step succeeded, so a failed open leaves is_open()
  // false.
  fd_ = std::move(fd);
  return Status::ok;
}

void SerialPort::close() {
  // Results of the ioctl and flush are ignored; the descriptor is released either way.
  if (!is_open()) return;
  ::ioctl(fd_.get(), TIOCNXCL);
  ::tcflush(fd_.get(), TCIOFLUSH);  // a stalled line must not hold up the close
  fd_.reset();
}

Status SerialPort::configure(const std::optional<LineSettings>& settings) {
  if (!is_open()) return fail(Status::not_open, "configure: the port is not open");
  // Starting from the current termios keeps every field the helpers leave untouched as the device
  // has it.
  termios t{};
  if (::tcgetattr(fd_.get(), &t) != 0) return fail_errno("tcgetattr", errno);
  if (settings) {
    // apply_line_settings checks all settings before changing t, so on refusal nothing is sent to
    // the device.
    if (auto err = apply_line_settings(*settings, t))
      return fail(Status::unsupported, device_.string() + ": " + *err);
  } else {
    make_raw(t);
  }
  if (::tcsetattr(fd_.get(), TCSANOW, &t) != 0) return fail_errno("tcsetattr", errno);
  // With only the raw line set there is nothing requested to check.
  if (!settings) return Status::ok;

  termios back{};
  if (::tcgetattr(fd_.get(), &back) != 0) return fail_errno("tcgetattr", errno);
  // tcsetattr can succeed when only some changes were taken, so the settings are read back and
  // compared.
  const std::string missing = settings_not_taken(*settings, back);
  if (!missing.empty()) return fail(Status::unsupported, device_.string() + ": " + missing);
  return Status::ok;
}

Status SerialPort::current_settings(LineSettings& out) {
  if (!is_open()) return fail(Status::not_open, "tcgetattr: the port is not open");
  termios t{};
  if (::tcgetattr(fd_.get(), &t) != 0) return fail_errno("tcgetattr", errno);
  out = read_line_settings(t);
  return Status::ok;
}

SerialPort::ReadResult SerialPort::read(std::span<std::uint8_t> buffer, const Deadline& deadline,
                                        const kernel::Event* wake) {
  if (!is_open()) return {fail(Status::not_open, "read: the port is not open"), 0};
  for (;;) {
    // Without wake the second entry gets fd -1 and poll is given a count of 1, so only the port is
    // watched.
    pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {wake != nullptr ? wake->fd() : -1, POLLIN, 0}};
    const int n = ::poll(fds, wake != nullptr ? 2 : 1, deadline.remaining_ms());
    if (n < 0) {
      if (errno == EINTR) continue;
      return {fail_errno("poll", errno), 0};
    }
    // The wake event is checked before input, so a stop wins even when bytes are waiting.
    if (wake != nullptr && (fds[1].revents & POLLIN) != 0) return {Status::stopped, 0};
    // poll can return early before the deadline has really passed; the loop then waits again.
    if (n == 0) {
      if (deadline.expired()) return {Status::timeout, 0};
      continue;
    }
    if ((fds[0].revents & POLLNVAL) != 0) return {fail(Status::error, "poll " + device_.string() + ": invalid descriptor"), 0};
    // POLLHUP and POLLERR also lead to read, so its result tells end of file from an error.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
      if (got > 0) return {Status::ok, static_cast<std::size_t>(got)};
      if (got == 0) return {fail(Status::hang_up, "read " + device_.string() + ": end of file (the line hung up)"), 0};
      // EAGAIN after readiness just means nothing was there; the loop polls again.
      if (errno == EAGAIN || errno == EINTR) continue;
      return {fail_errno("read", errno), 0};
    }
  }
}

Status SerialPort::write(std::span<const std::uint8_t> data, const Deadline& deadline) {
  if (!is_open()) return fail(Status::not_open, "write: the port is not open");
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd_.get(), data.data() + done, data.size() - done);
    // A partial write moves done forward and the loop writes the rest at once.
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // EAGAIN, EINTR or a zero result falls through to wait for room in the output queue.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return fail_errno("write", errno);
    pollfd p{fd_.get(), POLLOUT, 0};
    const int r = ::poll(&p, 1, deadline.remaining_ms());
    if (r < 0 && errno != EINTR) return fail_errno("poll", errno);
    // For example, 4 of 10 bytes sent gives "6 of 10 bytes not sent in time".
    if (r == 0 && deadline.expired())
      return fail(Status::timeout, "write " + device_.string() + ": " + std::to_string(data.size() - done) +
                                       " of " + std::to_string(data.size()) + " bytes not sent in time");
    // A hang-up counts only when POLLOUT is not also set; otherwise the next write reports the
    // errno.
    if (r > 0 && (p.revents & (POLLHUP | POLLERR)) != 0 && (p.revents & POLLOUT) == 0)
      return fail(Status::hang_up, "write " + device_.string() + ": the line hung up");
  }
  return Status::ok;
}

Status SerialPort::discard_input() {
  if (!is_open()) return fail(Status::not_open, "tcflush: the port is not open");
  // TCIFLUSH drops only received bytes; queued output still goes out.
  if (::tcflush(fd_.get(), TCIFLUSH) != 0) return fail_errno("tcflush", errno);
  return Status::ok;
}

}  // namespace platform::serial
