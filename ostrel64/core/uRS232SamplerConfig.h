// The driver's serial-port settings. For now a plain value the creator fills in; the settings
// file reader takes over this type with the same fields.
//
//   TRS232SamplerConfig cfg;  cfg.CommPort = 2;  cfg.BaudRate = 19200;
//   TOstrel6xRS232Sampler sampler(cfg);
#pragma once

#include <cstdint>
#include <string>

namespace ostrel64 {

struct TRS232SamplerConfig {
  std::string Caption = "Autosampler";
  std::int32_t CommPort = 1;     // the digit after "COM"
  std::int32_t BaudRate = 9600;
  std::int32_t StopBits = 0;     // 0 = one, 1 = one and a half, 2 = two
  std::int32_t DataBits = 8;
  std::int32_t Parity = 0;       // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::int32_t FlowControl = 0;  // 0 none, 1 hardware, 2 XON/XOFF (not applied to the line)
};

}  // namespace ostrel64
