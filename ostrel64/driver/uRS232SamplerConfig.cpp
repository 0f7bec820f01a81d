#include "ostrel64/driver/uRS232SamplerConfig.h"

#include <array>
#include <string_view>

#include "ostrel64/link/Strg.h"
#include "ostrel64/geometry/UAutosamplerMetrics.h"
#include "ostrel64/geometry/UServerSettings.h"
#include "platform/ini/ini_file.h"
#include "platform/paths/paths.h"

namespace ostrel64 {

namespace {

constexpr const char* kSection = "COM port parameters";
constexpr std::array<std::string_view, 3> kStopBits = {"1", "1.5", "2"};
constexpr std::array<std::string_view, 5> kParity = {"None", "Odd", "Even", "Mark", "Space"};
constexpr std::array<std::string_view, 3> kFlowControl = {"None", "Hardware", "Xon/Xoff"};

// Index of the exact text in the table; 0 for anything else.
template <std::size_t N>
std::int32_t IndexOf(const std::array<std::string_view, N>& table, const std::string& text) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i] == text) return static_cast<std::int32_t>(i);
  return 0;
}

template <std::size_t N>
std::string NameOf(const std::array<std::string_view, N>& table, std::int32_t index) {
  return std::string(index >= 0 && static_cast<std::size_t>(index) < N ? table[static_cast<std::size_t>(index)] : table[0]);
}

}  // namespace

TRS232SamplerConfig::TRS232SamplerConfig(std::string iniFilePath) : iniFileName(std::move(iniFilePath)) {
  ReadFromIniFile();
}

void TRS232SamplerConfig::ReadFromIniFile() {
  if (!platform::paths::exists(iniFileName)) (void)EnsureServerSettingsFile(iniFileName);
  platform::ini::IniFile file(iniFileName);
  (void)file.load();  // an unreadable file reads as empty: every value takes its default
  const auto& doc = file.document();

  Caption = doc.get(kSection, "Description", "Autosampler");
  // Only the digit after "COM" counts ("COM12" is port 1); anything else is port 1.
  const std::string port = doc.get(kSection, "Port", "COM1");
  CommPort = port.size() >= 4 && port[3] >= '0' && port[3] <= '9' ? port[3] - '0' : 1;
  DataBits = ReadIniInteger(doc, kSection, "Data Bits", 8, 5, 8);
  StopBits = IndexOf(kStopBits, doc.get(kSection, "Stop Bits", "1"));
  Parity = IndexOf(kParity, doc.get(kSection, "Parity", "None"));
  BaudRate = ReadIniInteger(doc, kSection, "Baud Rate", 9600, 50, 4000000);
  FlowControl = IndexOf(kFlowControl, doc.get(kSection, "Flow Control", "None"));
  helpFileName = doc.get("Help", "Path", helpFileName);

  if (!file.exists()) (void)WriteToIniFile();
  if (_AutosamplerMetrics != nullptr) _AutosamplerMetrics->Set_HelpPath(helpFileName);
}

std::string TRS232SamplerConfig::WriteToIniFile() const {
  if (iniFileName.empty()) return "no settings file is named";
  if (!platform::paths::exists(iniFileName)) MkDir2(ExtractFilePath(platform::paths::to_native(iniFileName)));
  platform::ini::IniFile file(iniFileName);
  if (auto st = file.load(); !st.ok()) return st.error;
  auto& doc = file.document();
  platform::ini::Status st;
  auto set = [&](const char* section, const char* key, const std::string& value) {
    if (st.ok()) st = doc.set(section, key, value);
  };
  set(kSection, "Description", Caption);
  set(kSection, "Port", "COM" + std::to_string(CommPort));
  set(kSection, "Data Bits", std::to_string(DataBits));
  set(kSection, "Stop Bits", NameOf(kStopBits, StopBits));
  set(kSection, "Parity", NameOf(kParity, Parity));
  set(kSection, "Baud Rate", std::to_string(BaudRate));
  set(kSection, "Flow Control", NameOf(kFlowControl, FlowControl));
  set("Help", "Path", helpFileName);
  if (!st.ok()) return "cannot write \"" + file.path() + "\": " + st.error;
  return file.save().error;
}

}  // namespace ostrel64
