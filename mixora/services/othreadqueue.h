// The message queue of one service thread (speech, beeper): other threads post numbered
// messages with a text, the thread waits for them with or without a time-out.
//
//   mixora::TThreadQueue q;  q.Post({1124, 0, "Hello"});
//   if (auto m = q.WaitFor(std::chrono::milliseconds(200))) handle(*m);
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace mixora {

// The message that ends a service thread's loop.
inline constexpr unsigned kQuitMessage = 0x0012;

struct TThreadMessage {
  unsigned id = 0;
  long param = 0;
  std::string text;  // owned by the message, so the poster may stop waiting at any time
  unsigned long long sequence = 0;
};

class TThreadQueue {
 public:
  void Post(TThreadMessage m) {
    {
      std::lock_guard g(lock_);
      messages_.push_back(std::move(m));
    }
    ready_.notify_one();
  }

  // The next message, or nullopt when none came within `timeout`.
  std::optional<TThreadMessage> WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock g(lock_);
    if (!ready_.wait_for(g, timeout, [this] { return !messages_.empty(); })) return std::nullopt;
    return PopLocked();
  }

  TThreadMessage Wait() {
    std::unique_lock g(lock_);
    ready_.wait(g, [this] { return !messages_.empty(); });
    return *PopLocked();
  }

  std::optional<TThreadMessage> TryPop() {
    std::lock_guard g(lock_);
    if (messages_.empty()) return std::nullopt;
    return PopLocked();
  }

 private:
  std::optional<TThreadMessage> PopLocked() {
    TThreadMessage m = std::move(messages_.front());
    messages_.pop_front();
    return m;
  }

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<TThreadMessage> messages_;
};

}  // namespace mixora
