// LineSettings: the line format of a serial port as the server's settings give it (rate,
// parity code 0-4, stop-bit code 0/1/2, data bits, flow control) and its names for messages.
//
//   platform::serial::LineSettings s{.baud = 9600, .parity = 0, .stop_bits = 0, .byte_size = 8};
//   port.configure(s);
#pragma once

#include <cstdint>
#include <string>

namespace platform::serial {

// keep: leave the device's flow control as it is.
enum class FlowControl : std::uint8_t { none = 0, cts = 1, dtr = 2, software = 3, keep = 4 };

struct LineSettings {
  std::int32_t baud = 9600;
  std::uint8_t parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::uint8_t stop_bits = 0;  // 0 = 1 bit, 1 = 1.5 bits, 2 = 2 bits
  std::uint8_t byte_size = 8;
  FlowControl flow = FlowControl::none;

  bool operator==(const LineSettings&) const = default;
};

std::string parity_name(std::uint8_t parity);        // "odd"; "code 9" outside 0-4
std::string stop_bits_name(std::uint8_t stop_bits);  // "1.5"; "code 9" outside 0-2
std::string flow_control_name(FlowControl flow);     // "RTS/CTS"

}  // namespace platform::serial
