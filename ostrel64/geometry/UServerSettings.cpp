/*
 * Writes and reads the server settings file. WriteDefaultServerSettings loads the file, sets every
 * default section from the tables below (COM port, help, folders, diluter, premix, speed and probe
 * parameters) and saves once at the end. EnsureServerSettingsFile does this only for a missing
 * file. FormatIniFloat writes numbers in the shortest text that reads back exactly, whatever the
 * process locale. CheckIniInteger and CheckIniFloat read a key with an inclusive range check and
 * return the default plus a readable message for bad text; ReadIniInteger and ReadIniFloat keep
 * only the value.
 */
#include "ostrel64/geometry/UServerSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/link/Strg.h"
#include "ostrel64/security/UFixFileSecurity.h"
#include "ostrel64/texts/ServerStrings.h"
#include "platform/ini/ini_file.h"
#include "platform/paths/paths.h"

namespace ostrel64 {

namespace {

struct Key {
  const char* name;
  const char* value;
};

// Built once on first use as a function-local static. Each key is written to both the default and
// the current diluter sections.
const std::vector<Key>& DiluterKeys() {
  static const std::vector<Key> keys = {
      {"Sampling Height", "5"},         {"Sample Draw Rate", "10"},       {"Diluent Draw Rate", "120"},
      {"Sample Dispensing Rate", "10"}, {"Diluent Dispensing Rate", "20"}, {"Dispensing Height", "10"},
      {"Mix Cycles", "1"},              {"Mix Sampling Height", "10"},    {"Mix Sampling Volume", "9"},
      {"MixSamplingRate", "13"},        {"Mix Dispensing Height", "15"},  {"Mix Dispensing Rate", "13"},
      {"Backlash Steps", "0"},          {"Sampler Valve Volume", "25"}};
  return keys;
}

// The values a new settings file is created with. Some differ from the values the driver
// uses when a key is missing from an existing file (pre-mix heights and volume: 50/10/50
// here, 15/9/10 there): both are intended. A new file starts the pre-mix high above the
// liquid, while a file that lost a key keeps the instrument's own working values.
const std::vector<Key>& PremixKeys() {
  static const std::vector<Key> keys = {{"PreMix Cycles", "1"},          {"PreMix Sampling Height", "50"},
                                        {"PreMix Sampling Volume", "10"}, {"PreMix SamplingRate", "3"},
                                        {"PreMix Dispensing Height", "50"}, {"PreMix Dispensing Rate", "13"}};
  return keys;
}

// Motion parameters: key, then the values of FAST, MEDIUM, SLOW and SEPTUM.
struct SpeedRow {
  const char* key;
  // Indexed in the order of kSpeedNames, so values[3] is the SEPTUM value.
  double values[4];
};

// Every row goes into each speed section. Rows starting with stpr_zd_ or stpr_zu_ also go into the
// probe sections of that direction.
const std::vector<SpeedRow>& SpeedRows() {
  static const std::vector<SpeedRow> rows = {
      {"stpr_x_vi", {0.3, 0.2, 0.15, 0.15}},
      {"stpr_x_vf", {5.75, 5.5, 5, 5}},
      {"stpr_x_a", {1.5, 1.25, 1, 1}},
      {"stpr_x_j", {0.0003, 0.00015, 0.000125, 0.000125}},
      {"stpr_t_vi", {0.3, 0.2, 0.15, 0.15}},
      {"stpr_t_vf", {5.5, 5, 4.5, 4.5}},
      {"stpr_t_a", {1.5, 1.25, 1, 1}},
      {"stpr_t_j", {0.0003, 0.00015, 0.000125, 0.00015}},
      {"stpr_zd_vi", {0.3, 0.2, 0.15, 0.01}},
      {"stpr_zd_vf", {3, 2.5, 2, 0.55}},
      {"stpr_zd_a", {1.5, 1.25, 1, 1}},
      {"stpr_zd_j", {0.0003, 0.00015, 0.000125, 0.00015}},
      {"stpr_zu_vi", {0.3, 0.2, 0.15, 0.15}},
      {"stpr_zu_vf", {3, 1.75, 0.75, 2}},
      {"stpr_zu_a", {1.5, 1.25, 1, 1}},
      {"stpr_zu_j", {0.0003, 0.00015, 0.000125, 0.00015}},
      {"tm_time", {0, 0, 0, 0}},
      {"sp_mode", {0, 0, 0, 1}},
      {"move_z_min", {0, 0, 0, 0}},
      {"move_z_max", {160, 160, 160, 160}},
  };
  return rows;
}

const char* const kSpeedNames[4] = {"FAST", "MEDIUM", "SLOW", "SEPTUM"};

// Commas become dots through StrRepl so that text like "2,5" reads as 2.5. A leading '+' is
// skipped because from_chars refuses it. The whole text must parse, and infinities and NaN are
// refused.
bool ParseNumber(std::string text, double& out) {
  StrRepl(text, ",", ".", 1, 1);
  const char* b = text.data();
  const char* e = b + text.size();
  if (b != e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

}  // namespace

// Trace for 160: one digit gives "2e+02", which reads back as 200, so two digits give "1.6e+02".
// Its exponent 2 is in range, so fixed with max(0, 2-1-2) = 0 decimals gives "160". A value like
// 1e-06 keeps its exponent form.
std::string FormatIniFloat(double value) {
  // Fewest significant digits (up to 15) that read back as the value, written without an
  // exponent unless the number is very large or very small. std::to_chars ignores the
  // process locale, which the host program may have set to one with a decimal comma.
  auto format = [](double v, std::chars_format how, int precision) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, how, precision);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
  };
  int digits = 1;
  for (; digits < 15; ++digits) {
    const std::string text = format(value, std::chars_format::general, digits);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    if (back == value) break;
  }
  // If no precision below 15 read back exactly, the loop ends with digits at 15 and that text is
  // used.
  const std::string general = format(value, std::chars_format::general, digits);
  const auto e = general.find('e');
  if (e == std::string::npos) return general;
  const int exponent = std::atoi(general.c_str() + e + 1);
  if (exponent < -5 || exponent >= 15) return general;
  std::string fixed = format(value, std::chars_format::fixed, std::max(0, digits - 1 - exponent));
  // Zeros are trimmed only after a decimal point, so "160" keeps its zero.
  if (fixed.find('.') != std::string::npos) {
    while (fixed.back() == '0') fixed.pop_back();
    if (fixed.back() == '.') fixed.pop_back();
  }
  return fixed;
}

// The file is loaded first, so sections and keys the tables do not name are kept, while every
// named key is set to its default.
platform::ini::Status WriteDefaultServerSettings(const std::string& iniPath, const std::string& libraryPath,
                                                 bool openToAll) {
  platform::ini::IniFile file(iniPath);
  if (auto st = file.load(); !st.ok()) return st;
  auto& doc = file.document();
  platform::ini::Status st;
  // After the first failed set, the rest are skipped and that first error is kept for the single
  // report below.
  auto set = [&](std::string_view section, std::string_view key, std::string_view value) {
    if (st.ok()) st = doc.set(section, key, value);
  };
  set("COM port parameters", "Description", "Pelk3 Autosampler");
  set("COM port parameters", "Port", "COM1");
  set("COM port parameters", "Data Bits", "8");
  set("COM port parameters", "Stop Bits", "1");
  set("COM port parameters", "Parity", "None");
  set("COM port parameters", "Baud Rate", "9600");
  set("COM port parameters", "Flow Control", "None");
  set("Help", "Path", platform::paths::change_extension(libraryPath, ".chm"));
  // The custom racks and platens lie in the sampler folder, the settings file's own.
  std::string folder = platform::paths::parent(platform::paths::resolve(iniPath));
  // The folder is stored without a trailing backslash.
  StripTrailingBackslash(folder);
  set("Custom Platens and Racks", "Path", folder);
  for (const Key& k : DiluterKeys()) {
    set("DEFAULT DILUTER PARAMETERS", k.name, k.value);
    set("DILUTER PARAMETERS", k.name, k.value);
  }
  for (const Key& k : PremixKeys()) {
    set("DEFAULT PREMIX PARAMETERS", k.name, k.value);
    set("PEREMIX PARAMETERS", k.name, k.value);
  }
  for (const char* section : {"DEFAULT PREMIX SELECTION", "DILUTER SETUP SELECTION"}) {
    set(section, "Premix Selection", LoadServerString(SPremixSelectionNone));
    set(section, "Dilutionmix Selection", LoadServerString(SDilutionMixSmartMix));
  }
  // Four sections such as "FAST SPEED PARAMETERS", each with all twenty rows in that speed's
  // column.
  for (int s = 0; s < 4; ++s) {
    const std::string section = std::string(kSpeedNames[s]) + " SPEED PARAMETERS";
    for (const SpeedRow& row : SpeedRows()) set(section, row.key, FormatIniFloat(row.values[s]));
  }
  // Eight sections such as "PROBE DOWN FAST PARAMETERS", each holding only the four rows of its
  // direction.
  for (const char* dir : {"DOWN", "UP"}) {
    const std::string prefix = std::string("stpr_z") + (dir[0] == 'D' ? "d_" : "u_");
    for (int s = 0; s < 4; ++s) {
      const std::string section = std::string("PROBE ") + dir + " " + kSpeedNames[s] + " PARAMETERS";
      for (const SpeedRow& row : SpeedRows()) {
        if (std::string_view(row.key).starts_with(prefix)) set(section, row.key, FormatIniFloat(row.values[s]));
      }
    }
  }
  set("SPEED SETTINGS PARAMETERS", "Speed", "2");
  set("SPEED SETTINGS PARAMETERS", "Custom Probe", "N");
  set("SPEED SETTINGS PARAMETERS", "Probe Down", "1");
  set("SPEED SETTINGS PARAMETERS", "Probe Up", "3");
  set("SPEED SETTINGS PARAMETERS", "Tube Clearance Height", "162");
  set("SPEED SETTINGS PARAMETERS", "Septum Mode", "N");
  if (!st.ok()) return {"cannot write the settings file \"" + iniPath + "\": " + st.error};
  // EnsureServerSettingsFile passes true, so a file it creates is saved under the grant from
  // TFixFileSecurity.
  if (openToAll) return file.save(TFixFileSecurity::GrantWhileWriting(platform::paths::resolve(iniPath)));
  return file.save();
}

// An empty path or an existing file gives an OK status and nothing is touched. Otherwise the
// parent folder is made before writing.
platform::ini::Status EnsureServerSettingsFile(const std::string& iniPath) {
  if (iniPath.empty() || platform::paths::exists(iniPath)) return {};
  MkDir2(ExtractFilePath(platform::paths::to_native(iniPath)));
  return WriteDefaultServerSettings(iniPath, ServerLibraryPath(), true);
}

namespace {

// The file's text as a message shows it: control bytes as "?", at most 40 characters.
std::string Shown(const std::string& text) {
  constexpr std::size_t kMax = 40;
  std::string shown = text.substr(0, kMax);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  // "..." is added only when text was cut, so a value of exactly 40 characters shows whole.
  return text.size() > kMax ? shown + "..." : shown;
}

// The message shows the default in the type's own format, as in "[S] K = \"abc\": not a whole
// number, the default 5 is used".
template <typename T>
TIniNumber<T> Refused(std::string_view section, std::string_view key, const std::string& text, const std::string& why,
                      T defaultValue, std::string (*show)(T)) {
  return {defaultValue, IniValueProblem(section, key, text, why + ", the default " + show(defaultValue) + " is used")};
}

std::string ShowInteger(std::int32_t v) { return std::to_string(v); }

}  // namespace

std::string IniValueProblem(std::string_view section, std::string_view key, const std::string& text,
                            std::string_view why) {
  return "[" + std::string(section) + "] " + std::string(key) + " = \"" + Shown(text) + "\": " + std::string(why);
}

// A missing key gives the default with an empty message. Parsing into 64 bits lets "3000000000"
// reach the range check and be reported as outside the range rather than as not a whole number. A
// leading '+' is accepted, and commas are not.
TIniNumber<std::int32_t> CheckIniInteger(const platform::ini::IniDocument& doc, std::string_view section,
                                         std::string_view key, std::int32_t defaultValue, std::int32_t min,
                                         std::int32_t max) {
  const auto text = doc.get(section, key);
  if (!text) return {defaultValue, {}};
  std::int64_t v = 0;
  const char* b = text->data();
  const char* e = b + text->size();
  if (b != e && *b == '+') ++b;
  const auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e)
    return Refused(section, key, *text, "not a whole number", defaultValue, ShowInteger);
  if (v < min || v > max)
    return Refused(section, key, *text, "outside " + ShowInteger(min) + ".." + ShowInteger(max), defaultValue,
                   ShowInteger);
  // The cast cannot lose value, because v lies between two int32 bounds.
  return {static_cast<std::int32_t>(v), {}};
}

// The range is inclusive, and text with a decimal comma such as "2,5" is accepted as 2.5.
TIniNumber<double> CheckIniFloat(const platform::ini::IniDocument& doc, std::string_view section,
                                 std::string_view key, double defaultValue, double min, double max) {
  const auto text = doc.get(section, key);
  if (!text) return {defaultValue, {}};
  double v = 0;
  if (!ParseNumber(*text, v)) return Refused(section, key, *text, "not a number", defaultValue, FormatIniFloat);
  if (v < min || v > max)
    return Refused(section, key, *text, "outside " + FormatIniFloat(min) + ".." + FormatIniFloat(max),
                   defaultValue, FormatIniFloat);
  return {v, {}};
}

// The message is dropped, so a bad value silently becomes the default.
std::int32_t ReadIniInteger(const platform::ini::IniDocument& doc, std::string_view section, std::string_view key,
                            std::int32_t defaultValue, std::int32_t min, std::int32_t max) {
  return CheckIniInteger(doc, section, key, defaultValue, min, max).value;
}

double ReadIniFloat(const platform::ini::IniDocument& doc, std::string_view section, std::string_view key,
                    double defaultValue, double min, double max) {
  return CheckIniFloat(doc, section, key, defaultValue, min, max).value;
}

}  // namespace ostrel64
