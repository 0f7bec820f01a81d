/*
 * Builds Pipe over a pipe2 pair with close-on-exec on both ends, so started programs do not
 * inherit them. Writes and waits repeat after a signal interrupts them, and reads loop until the
 * whole record has arrived. wait only looks at the descriptors and consumes neither bytes nor the
 * event.
 */
#include "platform/kernel/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace platform::kernel {

std::optional<Pipe> Pipe::create() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe(UniqueFd(fds[0]), UniqueFd(fds[1]));
}

bool Pipe::write(const void* data, std::size_t size) {
  ssize_t n;
  do {
    n = ::write(write_.get(), data, size);
  } while (n < 0 && errno == EINTR);
  // A short write counts as a failure; the remainder is not written.
  return n == static_cast<ssize_t>(size);
}

bool Pipe::read(void* data, std::size_t size) {
  auto* p = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(read_.get(), p + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

std::size_t Pipe::available() const {
  int count = 0;
  // FIONREAD reports the bytes queued in the pipe.
  if (::ioctl(read_.get(), FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<std::size_t>(count);
}

WaitResult Pipe::wait(const Event& also, const Deadline& deadline) const {
  pollfd fds[2] = {{also.fd(), POLLIN, 0}, {read_.get(), POLLIN, 0}};
  int n;
  // An interrupted poll is repeated with the time now left; other errors end the wait as a
  // time-out.
  while ((n = ::poll(fds, 2, deadline.remaining_ms())) < 0 && errno == EINTR) {
  }
  return n > 0 ? WaitResult::signalled : WaitResult::timeout;
}

}  // namespace platform::kernel
