#include "ostrel64/link/UMsgQueue.h"

#include <chrono>
#include <system_error>

namespace ostrel64 {

TMsgQueue::TMsgQueue() {
  auto pipe = platform::kernel::Pipe::create();
  if (!pipe) return;
  try {
    mReadEvent = std::make_unique<platform::kernel::Event>(platform::kernel::Event::Reset::manual);
  } catch (const std::system_error&) {
    return;
  }
  mPipe = std::move(pipe);
}

void TMsgQueue::PutMessage(const TMessage& msg) {
  if (!IsValid()) return;
  mFreeSlots.wait(platform::Deadline::never());
  mReadEvent->set();
  // 16 bytes are far below PIPE_BUF, so the write is atomic and never partial; the pipe
  // itself holds far more than 20 messages, so it never blocks here.
  if (!mPipe->write(&msg, sizeof msg)) mFreeSlots.release();
}

bool TMsgQueue::ReadOne(TMessage& msg) {
  if (!mPipe->read(&msg, sizeof msg)) return false;
  mFreeSlots.release();
  return true;
}

bool TMsgQueue::GetMessage(TMessage& msg) { return IsValid() && ReadOne(msg); }

bool TMsgQueue::GetMessageWithTimeout(TMessage& msg, std::uint32_t timeoutMs) {
  if (!IsValid()) return false;
  if (mPipe->available() >= sizeof msg) return ReadOne(msg);

  mReadEvent->reset();
  // Waiting on the pipe as well closes the gap between a producer's signal and its write.
  mPipe->wait(*mReadEvent, platform::Deadline{std::chrono::milliseconds(timeoutMs)});
  return false;
}

}  // namespace ostrel64
