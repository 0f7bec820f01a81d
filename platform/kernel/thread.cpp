/*
 * Starts the body on a std::thread with a token over a manual-reset stop event, and on destruction
 * sets that event and then joins.
 */
#include "platform/kernel/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform::kernel {

unsigned long current_thread_id() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

Thread::Thread(Body body) : stop_(std::make_unique<Event>(Event::Reset::manual)) {
  thread_ = std::thread([stop = stop_.get(), body = std::move(body)] { body(StopToken(*stop)); });
}

Thread::~Thread() {
  request_stop();
  join();
}

void Thread::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace platform::kernel
