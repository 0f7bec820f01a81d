// SerialPort: one serial device opened exclusively (flock and TIOCEXCL), set to a raw line
// with the requested settings (read back and checked), read with poll against a deadline
// and a wake-up event, written in full before a deadline. Every call returns a Status and
// keeps the text of the last system error.
//
//   platform::serial::SerialPort port;
//   if (port.open("/dev/ttyUSB0") != Status::ok) fail(port.last_error());
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/fd/unique_fd.h"
#include "platform/kernel/deadline.h"
#include "platform/kernel/event.h"
#include "platform/serial/line_settings.h"

namespace platform::serial {

enum class Status {
  ok,
  timeout,      // the deadline passed
  stopped,      // the wake-up event was set
  hang_up,      // the line is gone (the other side closed, the adapter was unplugged)
  busy,         // another program has the device open
  not_a_tty,    // the path is not a terminal device
  unsupported,  // the settings cannot be expressed, or the device did not take them
  not_open,
  error,        // any other system error; see last_error()
};

const char* status_name(Status status);

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();  // closes
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  Status open(const std::filesystem::path& device);
  void close();  // nothing when closed
  bool is_open() const { return fd_.valid(); }
  const std::filesystem::path& device() const { return device_; }

  // Sets a raw binary line and then the settings, and reads them back: a setting the device
  // did not take gives Status::unsupported and names it in last_error(). Without settings
  // only the raw line is set and the device keeps its rate, format and flow control.
  Status configure(const std::optional<LineSettings>& settings);
  Status current_settings(LineSettings& out);

  struct ReadResult {
    Status status;
    std::size_t count;  // bytes placed in the buffer when status is ok
  };
  // Waits for input until the deadline (or until `wake` is set) and reads what has arrived,
  // at most buffer.size() bytes.
  ReadResult read(std::span<std::uint8_t> buffer, const Deadline& deadline,
                  const kernel::Event* wake = nullptr);

  // Writes every byte, waiting for room in the output queue until the deadline.
  Status write(std::span<const std::uint8_t> data, const Deadline& deadline);

  Status discard_input();  // drops what was received and not yet read

  // The text of the last failure: operation, device and system message.
  std::string last_error() const;

 private:
  Status fail(Status status, const std::string& text);
  Status fail_errno(const char* operation, int err);

  UniqueFd fd_;
  std::filesystem::path device_;
  mutable std::mutex error_mutex_;  // read and write fail on different threads
  std::string last_error_;
};

}  // namespace platform::serial
