// Thread: a std::thread whose body is told to stop through a manual-reset event. The body
// polls the event's fd with its own descriptors (or waits on it), so a stop request wakes
// a blocked poll at once; the destructor requests the stop and joins.
//
//   platform::kernel::Thread reader([&](const platform::kernel::StopToken& stop) {
//     while (!stop.stop_requested()) poll_port_and(stop.fd()); });
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/kernel/deadline.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait_result.h"

namespace platform::kernel {

// The body's view of its stop request.
class StopToken {
 public:
  explicit StopToken(Event& stop) : stop_(&stop) {}
  bool stop_requested() const { return stop_->is_set(); }
  int fd() const { return stop_->fd(); }  // readable once a stop was requested
  // Signalled when a stop is requested before the deadline: an interruptible sleep.
  WaitResult wait_for_stop(const Deadline& deadline) const { return stop_->wait(deadline); }
  const Event& event() const { return *stop_; }

 private:
  Event* stop_;
};

// The system's number of the calling thread, as the process's task list and debuggers show it.
unsigned long current_thread_id();

class Thread {
 public:
  using Body = std::function<void(const StopToken&)>;

  // Starts the body at once. Throws std::system_error when the thread or its stop event
  // cannot be created.
  explicit Thread(Body body);
  ~Thread();  // request_stop() and join()
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void request_stop() { stop_->set(); }
  // Waits for the body to return; nothing when already joined. Never call it from the body.
  void join();
  bool joinable() const { return thread_.joinable(); }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  std::unique_ptr<Event> stop_;
  std::thread thread_;
};

}  // namespace platform::kernel
