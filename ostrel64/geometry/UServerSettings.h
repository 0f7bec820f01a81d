// The server's settings file "Ostrel64.ini": every key it holds with its default (serial
// port, help, data folder, diluter, premix, mix and speed parameters), and range-checked
// reading of its numbers, which any operator may have edited.
//
//   EnsureServerSettingsFile(SettingsFilePath());                     // fresh file with defaults
//   double vf = ReadIniFloat(doc, "FAST SPEED PARAMETERS", "stpr_x_vf", 5.75, 0, 100);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ini/ini_document.h"

namespace ostrel64 {

// Writes every key of the file with its default in the file's own order, creating the file
// (not its folder) when missing and keeping keys it does not own. Help points at the
// library's ".chm" file and the custom folder at the settings file's folder (the sampler
// folder).
// With `openToAll` every operator may read and write the file written.
platform::ini::Status WriteDefaultServerSettings(const std::string& iniPath, const std::string& libraryPath,
                                                 bool openToAll = false);

// When the file does not exist: creates its folder and writes the defaults (for the library
// ServerLibraryPath()), then opens the file to every operator. An existing file is left alone.
platform::ini::Status EnsureServerSettingsFile(const std::string& iniPath);

// Floats as the file holds them: "." always, up to 15 significant digits, shortest form
// ("0.3", "0.000125", "160").
std::string FormatIniFloat(double value);

// The line that says why a value of the file cannot stand: "[section] key = \"text\": why",
// with the text cut to 40 characters and control bytes shown as "?".
std::string IniValueProblem(std::string_view section, std::string_view key, const std::string& text,
                            std::string_view why);

// A number read from the file. When the file holds a value that cannot stand (not a number,
// or outside min..max), the default stands in and `problem` says so, naming the section, the
// key, the text and the range; a missing key takes the default with no problem.
template <typename T>
struct TIniNumber {
  T value{};
  std::string problem;
};
TIniNumber<std::int32_t> CheckIniInteger(const platform::ini::IniDocument& doc, std::string_view section,
                                         std::string_view key, std::int32_t defaultValue, std::int32_t min,
                                         std::int32_t max);
TIniNumber<double> CheckIniFloat(const platform::ini::IniDocument& doc, std::string_view section,
                                 std::string_view key, double defaultValue, double min, double max);

// Numbers read with "." or "," as separator; a missing key, text that is not a number, or a
// value outside min..max gives the default.
std::int32_t ReadIniInteger(const platform::ini::IniDocument& doc, std::string_view section, std::string_view key,
                            std::int32_t defaultValue, std::int32_t min, std::int32_t max);
double ReadIniFloat(const platform::ini::IniDocument& doc, std::string_view section, std::string_view key,
                    double defaultValue, double min, double max);

}  // namespace ostrel64
