// Pipe: a one-way byte channel between threads of this process. Writes of up to PIPE_BUF
// bytes (4096 on Linux) are atomic, so fixed-size records from several writers never mix;
// the reader can wait for bytes together with an event.
//
//   auto pipe = platform::kernel::Pipe::create();  // std::nullopt when no pipe can be made
//   pipe->write(&rec, sizeof rec);  /* reader: */ pipe->read(&rec, sizeof rec);
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "platform/fd/unique_fd.h"
#include "platform/kernel/deadline.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait_result.h"

namespace platform::kernel {

class Pipe {
 public:
  static std::optional<Pipe> create();

  // One write of all `size` bytes, repeated when a signal interrupts it: false when it
  // failed or wrote only part (which cannot happen up to PIPE_BUF bytes).
  bool write(const void* data, std::size_t size);

  // Blocks until `size` bytes are read: false when the write end is closed or a read fails.
  bool read(void* data, std::size_t size);

  // Bytes that can be read without blocking (0 when the count cannot be had).
  std::size_t available() const;

  // Signalled when bytes can be read or `also` is set before the deadline.
  WaitResult wait(const Event& also, const Deadline& deadline) const;

 private:
  Pipe(UniqueFd read_end, UniqueFd write_end) : read_(std::move(read_end)), write_(std::move(write_end)) {}

  UniqueFd read_;
  UniqueFd write_;
};

}  // namespace platform::kernel
