/*
 * Reads the serial link settings from the "COM port parameters" section of the settings file into
 * the config's fields, and writes them back in the same text form. The constructor reads at once;
 * a missing file is first created, then written back with the values read. Any value that is out
 * of range or not in its name table takes a default, and a problem text goes into Problems, which
 * each read clears first. Stop bits, parity and flow control are kept as indexes into fixed name
 * tables: IndexOf turns a name into an index, and NameOf turns it back.
 */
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

template <std::size_t N>
std::string Names(const std::array<std::string_view, N>& table) {
  std::string names;
  // Quotes each name and joins them with commas; for kStopBits the result is "1", "1.5", "2", used
  // in the problem text.
  for (std::string_view n : table) names += (names.empty() ? "\"" : ", \"") + std::string(n) + "\"";
  return names;
}

// Index of the exact text in the table; 0 for anything else, which adds a problem.
template <std::size_t N>
std::int32_t IndexOf(const std::array<std::string_view, N>& table, const char* key, const std::string& text,
                     std::vector<std::string>& problems) {
  // The match is exact and case-sensitive, so "none" is not "None" and falls back to index 0 with
  // a problem.
  for (std::size_t i = 0; i < N; ++i)
    if (table[i] == text) return static_cast<std::int32_t>(i);
  problems.push_back(IniValueProblem(kSection, key, text, "not one of " + Names(table) + ", \"" +
                                                               std::string(table[0]) + "\" is used"));
  return 0;
}

template <std::size_t N>
std::string NameOf(const std::array<std::string_view, N>& table, std::int32_t index) {
  // An index outside the table writes the first name, so a bad field value is saved as the default
  // rather than failing.
  return std::string(index >= 0 && static_cast<std::size_t>(index) < N ? table[static_cast<std::size_t>(index)] : table[0]);
}

}  // namespace

TRS232SamplerConfig::TRS232SamplerConfig(std::string iniFilePath) : iniFileName(std::move(iniFilePath)) {
  ReadFromIniFile();
}

void TRS232SamplerConfig::ReadFromIniFile() {
  // A missing file is created first, so the read below finds the standard settings rather than
  // nothing.
  if (!platform::paths::exists(iniFileName)) (void)EnsureServerSettingsFile(iniFileName);
  platform::ini::IniFile file(iniFileName);
  (void)file.load();  // an unreadable file reads as empty: every value takes its default
  const auto& doc = file.document();

  Problems.clear();
  const auto number = [&](const char* key, std::int32_t def, std::int32_t min, std::int32_t max) {
    auto n = CheckIniInteger(doc, kSection, key, def, min, max);
    if (!n.problem.empty()) Problems.push_back(std::move(n.problem));
    return n.value;
  };
  Caption = doc.get(kSection, "Description", "Autosampler");
  // Only the digit after "COM" counts ("COM12" is port 1); anything else is port 1.
  const std::string port = doc.get(kSection, "Port", "COM1");
  // Only the fourth character is looked at, and its first three are not checked: "COM3" gives 3,
  // "USB5" gives 5, "COM0" gives 0, and "COM" or "COMX" give 1 with a problem.
  CommPort = port.size() >= 4 && port[3] >= '0' && port[3] <= '9' ? port[3] - '0' : 1;
  if (port.size() < 4 || port[3] < '0' || port[3] > '9')
    Problems.push_back(IniValueProblem(kSection, "Port", port, "no digit after \"COM\", COM1 is used"));
  // Serial lines carry 5 to 8 data bits; the rate must be one a serial port can run at.
  DataBits = number("Data Bits", 8, 5, 8);
  StopBits = IndexOf(kStopBits, "Stop Bits", doc.get(kSection, "Stop Bits", "1"), Problems);
  Parity = IndexOf(kParity, "Parity", doc.get(kSection, "Parity", "None"), Problems);
  BaudRate = number("Baud Rate", 9600, 50, 4000000);
  FlowControl = IndexOf(kFlowControl, "Flow Control", doc.get(kSection, "Flow Control", "None"), Problems);
  // With no [Help] Path key, helpFileName keeps the value it already holds.
  helpFileName = doc.get("Help", "Path", helpFileName);

  // Saves the values just read, defaults included, when no file exists yet.
  if (!file.exists()) (void)WriteToIniFile();
  if (_AutosamplerMetrics != nullptr) _AutosamplerMetrics->Set_HelpPath(helpFileName);
}

std::string TRS232SamplerConfig::WriteToIniFile() const {
  if (iniFileName.empty()) return "no settings file is named";
  // Creates the directory first so that the save below has somewhere to go.
  if (!platform::paths::exists(iniFileName)) MkDir2(ExtractFilePath(platform::paths::to_native(iniFileName)));
  platform::ini::IniFile file(iniFileName);
  // Loads the existing file so that its other sections and keys survive the save.
  if (auto st = file.load(); !st.ok()) return st.error;
  auto& doc = file.document();
  platform::ini::Status st;
  auto set = [&](const char* section, const char* key, const std::string& value) {
    // After the first failed set, the later ones are skipped, and that error is the one returned.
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
