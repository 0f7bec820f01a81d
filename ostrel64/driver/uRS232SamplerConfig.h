// The driver's serial-port settings and help path, kept in section "COM port parameters"
// (and "Help") of the server's settings file. A copy is a plain value the driver keeps.
//
//   TRS232SamplerConfig cfg(SettingsFilePath());  // reads; a missing file is created with defaults
//   cfg.CommPort = 2;  cfg.WriteToIniFile();
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel64 {

class TRS232SamplerConfig {
 public:
  // The defaults, tied to no file.
  TRS232SamplerConfig() = default;
  // Stores the path and reads the file.
  explicit TRS232SamplerConfig(std::string iniFilePath);

  // Reads every value; a missing or damaged one takes its default, and a damaged one adds a
  // line to Problems. When the file does not exist it is created with the defaults of every
  // section first. The help path is handed to the geometry model (_AutosamplerMetrics) when
  // there is one.
  void ReadFromIniFile();
  // Writes every value, creating the file's folder when the file does not exist. The error
  // names the file and what failed; "" on success.
  std::string WriteToIniFile() const;

  std::string iniFileName;
  std::string helpFileName;
  std::string Caption = "Autosampler";
  std::int32_t CommPort = 1;     // the digit after "COM", 0..9
  std::int32_t BaudRate = 9600;
  std::int32_t StopBits = 0;     // 0 = one, 1 = one and a half, 2 = two
  std::int32_t DataBits = 8;
  std::int32_t Parity = 0;       // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::int32_t FlowControl = 0;  // 0 none, 1 hardware, 2 XON/XOFF
  // What the last read found wrong, one line a value ("[COM port parameters] Data Bits =
  // \"99\": outside 5..8, the default 8 is used"); the driver writes them to its trace.
  std::vector<std::string> Problems;
};

}  // namespace ostrel64
