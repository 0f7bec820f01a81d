// Event: a manual- or auto-reset event on an eventfd, waitable with a deadline and pollable
// together with other file descriptors (its fd is readable while the event is set).
//
//   platform::kernel::Event stop(platform::kernel::Event::Reset::manual);
//   stop.set();  // any thread; a poll on stop.fd() wakes up
#pragma once

#include <chrono>

#include "platform/fd/unique_fd.h"
#include "platform/kernel/deadline.h"
#include "platform/kernel/wait_result.h"

namespace platform::kernel {

class Event {
 public:
  enum class Reset { manual, automatic };

  // Throws std::system_error when no eventfd can be created.
  explicit Event(Reset reset, bool initially_set = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  void reset();
  bool is_set() const;  // does not consume an auto-reset event

  // Signalled when the event is (or becomes) set before the deadline; an auto-reset event
  // is reset by the wait that takes it, so one set() releases one waiter.
  WaitResult wait(const Deadline& deadline);
  WaitResult wait(std::chrono::milliseconds timeout) { return wait(Deadline(timeout)); }

  // For a poll of several descriptors: readable while set. After the poll, an auto-reset
  // event is taken with try_take(), which fails when another waiter took it first.
  int fd() const { return fd_.get(); }
  bool try_take();

 private:
  UniqueFd fd_;
  Reset reset_;
};

}  // namespace platform::kernel
