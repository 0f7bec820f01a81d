#include "ostrel64/link/UMsgQueue.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace ostrel64 {

TMsgQueue::TMsgQueue() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  try {
    mReadEvent = std::make_unique<platform::kernel::Event>(platform::kernel::Event::Reset::manual);
  } catch (const std::system_error&) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  mReadHandle = fds[0];
  mWriteHandle = fds[1];
}

TMsgQueue::~TMsgQueue() {
  if (mReadHandle >= 0) ::close(mReadHandle);
  if (mWriteHandle >= 0) ::close(mWriteHandle);
}

void TMsgQueue::PutMessage(const TMessage& msg) {
  if (!IsValid()) return;
  mFreeSlots.wait(platform::Deadline::never());
  mReadEvent->set();
  // 16 bytes are far below PIPE_BUF, so the write is atomic and never partial; the pipe
  // itself holds far more than 20 messages, so it never blocks here.
  ssize_t n;
  do {
    n = ::write(mWriteHandle, &msg, sizeof msg);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof msg)) mFreeSlots.release();
}

bool TMsgQueue::ReadOne(TMessage& msg) {
  auto* p = reinterpret_cast<unsigned char*>(&msg);
  std::size_t done = 0;
  while (done < sizeof msg) {
    const ssize_t n = ::read(mReadHandle, p + done, sizeof msg - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  mFreeSlots.release();
  return true;
}

bool TMsgQueue::GetMessage(TMessage& msg) { return IsValid() && ReadOne(msg); }

bool TMsgQueue::GetMessageWithTimeout(TMessage& msg, std::uint32_t timeoutMs) {
  if (!IsValid()) return false;
  int available = 0;
  if (::ioctl(mReadHandle, FIONREAD, &available) == 0 && available >= static_cast<int>(sizeof msg))
    return ReadOne(msg);

  mReadEvent->reset();
  // Waiting on the pipe as well closes the gap between a producer's signal and its write.
  const platform::Deadline deadline{std::chrono::milliseconds(timeoutMs)};
  pollfd fds[2] = {{mReadEvent->fd(), POLLIN, 0}, {mReadHandle, POLLIN, 0}};
  while (::poll(fds, 2, deadline.remaining_ms()) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace ostrel64
