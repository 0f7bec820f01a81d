/*
 * Keeps a fixed ring of events that producers fill under one mutex and a single drainer empties.
 * When the ring is full, Put waits on the room_ condition for a bounded time, except on the drain
 * thread; if still full it counts the event as lost. Get frees a slot and signals room_. Lost
 * events are reported once, as a synthetic overflow event handed out by the Get that finds the
 * ring empty.
 */
#include "mixora/run/omsgqueue.h"

#include <utility>

namespace mixora {

TMsgQueue::TMsgQueue(int capacity, TWakeUp wakeUp, std::chrono::milliseconds fullWait)
    : capacity_(capacity > 0 ? capacity : 1),
      fullWait_(fullWait),
      entries_(static_cast<std::size_t>(capacity_)),
      wakeUp_(std::move(wakeUp)) {}

std::string TMsgQueue::OverflowText(long lost) {
  return std::to_string(lost) + (lost == 1 ? " event" : " events") +
         " from the instrument could not be shown: the event queue was full";
}

void TMsgQueue::SetDrainThread(std::thread::id id) {
  std::lock_guard g(lock_);
  drainThread_ = id;
}

void TMsgQueue::SetWakeUp(TWakeUp wakeUp) {
  std::lock_guard g(lock_);
  wakeUp_ = std::move(wakeUp);
}

bool TMsgQueue::Put(std::int32_t code, std::int32_t data, std::string text) {
  std::unique_lock g(lock_);
  if (count_ >= capacity_ && std::this_thread::get_id() != drainThread_) {
    room_.wait_for(g, fullWait_, [this] { return count_ < capacity_; });
  }
  if (count_ >= capacity_) {
    ++lost_;
    ++lostUnreported_;
    return false;
  }
  TQueuedEvent& e = entries_[static_cast<std::size_t>(write_)];
  e.Code = code;
  e.Data = data;
  e.Text = std::move(text);
  write_ = (write_ + 1) % capacity_;
  // Only the empty-to-non-empty transition calls the wake-up: with two events already waiting, a
  // third Put stays silent.
  if (++count_ == 1 && wakeUp_) wakeUp_();
  return true;
}

std::optional<TQueuedEvent> TMsgQueue::Get() {
  std::lock_guard g(lock_);
  if (count_ == 0) {
    if (lostUnreported_ == 0) return std::nullopt;
    TQueuedEvent e{kOverflowCode, 0, OverflowText(lostUnreported_)};
    lostUnreported_ = 0;
    return e;
  }
  TQueuedEvent e = std::move(entries_[static_cast<std::size_t>(read_)]);
  // The emptied slot is reset so its text does not linger until the slot is reused.
  entries_[static_cast<std::size_t>(read_)] = TQueuedEvent{};
  read_ = (read_ + 1) % capacity_;
  --count_;
  room_.notify_all();
  return e;
}

int TMsgQueue::Count() const {
  std::lock_guard g(lock_);
  return count_;
}

long TMsgQueue::Lost() const {
  std::lock_guard g(lock_);
  return lost_;
}

}  // namespace mixora
