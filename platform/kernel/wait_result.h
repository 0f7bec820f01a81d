// WaitResult: how a timed wait on one of the kernel objects ended.
//
//   if (sem.wait(platform::Deadline(8000ms)) == platform::kernel::WaitResult::timeout) ...
//   while (event.wait(d) != WaitResult::signalled && !d.expired()) ...
#pragma once

namespace platform::kernel {

enum class WaitResult { signalled, timeout };

}  // namespace platform::kernel
