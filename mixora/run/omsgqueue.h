// The bounded ring of (code, data, text) events from run control to the window. Producers on
// any thread Put; the window's thread Gets until the ring is empty. The wake-up is called
// once when the ring turns non-empty, so a drain must always empty it.
//
//   mixora::TMsgQueue q(2000, [&] { window.WakeUp(); });
//   q.Put(303, 0, "Raising probe");   ...   while (auto e = q.Get()) handle(*e);
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mixora {

struct TQueuedEvent {
  std::int32_t Code = 0;
  std::int32_t Data = 0;
  std::string Text;
};

class TMsgQueue {
 public:
  using TWakeUp = std::function<void()>;

  // `wakeUp` may be empty; it is called with the queue's lock held and must not call back.
  explicit TMsgQueue(int capacity, TWakeUp wakeUp = {},
                     std::chrono::milliseconds fullWait = std::chrono::milliseconds(500));
  TMsgQueue(const TMsgQueue&) = delete;
  TMsgQueue& operator=(const TMsgQueue&) = delete;

  // Stores the event. A full ring makes the producer wait up to the full-wait time for room
  // (never on the draining thread, which would wait for itself); still full, the event is
  // counted as lost and false comes back. The next Get that empties the ring hands out one
  // event 301 that says how many were lost.
  bool Put(std::int32_t code, std::int32_t data, std::string text);
  // The oldest event, or nullopt when the ring is empty.
  std::optional<TQueuedEvent> Get();

  // The thread that drains (the window's); Put never waits on it. Default: none.
  void SetDrainThread(std::thread::id id);
  void SetWakeUp(TWakeUp wakeUp);

  int Count() const;
  int Capacity() const { return capacity_; }
  // Events lost since creation.
  long Lost() const;

  static constexpr std::int32_t kOverflowCode = 301;
  // The text of the overflow event.
  static std::string OverflowText(long lost);

 private:
  const int capacity_;
  const std::chrono::milliseconds fullWait_;
  mutable std::mutex lock_;
  std::condition_variable room_;
  std::vector<TQueuedEvent> entries_;
  int count_ = 0, read_ = 0, write_ = 0;
  long lost_ = 0, lostUnreported_ = 0;
  std::thread::id drainThread_;
  TWakeUp wakeUp_;
};

}  // namespace mixora
