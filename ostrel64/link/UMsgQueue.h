// TMsgQueue: hands fixed 16-byte messages from any thread to one consumer thread through a
// pipe and an event. It holds 20 messages; a put into a full queue blocks until the
// consumer has read one. Producers never wait for the consumer to act on a message.
//
//   TMsgQueue q;  q.PutMessage({.Msg = 6});                     // any thread
//   TMessage m;   if (q.GetMessageWithTimeout(m, 1000)) run(m);  // the consumer
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/kernel/event.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/semaphore.h"

namespace ostrel64 {

struct TMessage {
  std::uint32_t Msg = 0;  // the command code
  std::uint32_t WParam = 0;
  std::uint32_t LParam = 0;
  std::uint32_t Result = 0;
};
static_assert(sizeof(TMessage) == 16);

class TMsgQueue {
 public:
  static constexpr std::size_t kCapacity = 20;

  TMsgQueue();  // a queue whose pipe could not be created is still made; IsValid() is false
  TMsgQueue(const TMsgQueue&) = delete;
  TMsgQueue& operator=(const TMsgQueue&) = delete;

  bool IsValid() const { return mPipe.has_value(); }

  // Signals the event, then writes the message; blocks while 20 messages are unread.
  // Nothing on a queue without a pipe.
  void PutMessage(const TMessage& msg);

  // Blocks until a message arrives; false only on a queue without a pipe.
  bool GetMessage(TMessage& msg);

  // True with the next message when one is waiting. Otherwise waits at most `timeoutMs` for
  // one to be put and returns false, also when one arrived during the wait: the caller
  // calls again to fetch it.
  bool GetMessageWithTimeout(TMessage& msg, std::uint32_t timeoutMs);

 private:
  bool ReadOne(TMessage& msg);

  std::optional<platform::kernel::Pipe> mPipe;
  std::unique_ptr<platform::kernel::Event> mReadEvent;  // only with a pipe
  platform::kernel::Semaphore mFreeSlots{kCapacity, kCapacity};
};

}  // namespace ostrel64
