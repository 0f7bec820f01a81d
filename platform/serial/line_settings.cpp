#include "platform/serial/line_settings.h"

namespace platform::serial {

// Names for the line-setting codes used in messages; each code past its table gives "code N"
// instead of reading outside the array.
std::string parity_name(std::uint8_t parity) {
  static constexpr const char* kNames[] = {"none", "odd", "even", "mark", "space"};
  // Parity 2 gives "even"; 7 gives "code 7".
  return parity < 5 ? kNames[parity] : "code " + std::to_string(parity);
}

std::string stop_bits_name(std::uint8_t stop_bits) {
  static constexpr const char* kNames[] = {"1", "1.5", "2"};
  return stop_bits < 3 ? kNames[stop_bits] : "code " + std::to_string(stop_bits);
}

std::string flow_control_name(FlowControl flow) {
  switch (flow) {
    case FlowControl::none: return "none";
    case FlowControl::cts: return "RTS/CTS";
    case FlowControl::dtr: return "DTR/DSR";
    case FlowControl::software: return "XON/XOFF";
    case FlowControl::keep: return "the device's own";
  }
  // Reached only when flow holds a value outside the enumerators, for example one cast from 9.
  return "code " + std::to_string(static_cast<int>(flow));
}

}  // namespace platform::serial
