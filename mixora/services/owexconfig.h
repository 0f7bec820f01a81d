// Typed access to the keys of one section of an ini file. Every read has a default; a
// missing, empty, unconvertible or out-of-range value gives the default, which is then
// written back, so that after one full load the file holds every key with a valid value.
//
//   mixora::TWexConfigFile ini(folder + "mixora.ini");  ini.Section = "default";
//   int pos = ini.ReadInt("pelk.rackpos", 0, 9, 1);  ini.WriteFloat("pelk.volume", 2, 5.0f);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ini/ini_file.h"

namespace mixora {

class TWexConfigFile {
 public:
  // Reads the file once; a missing file is an empty one. A file that exists but cannot be
  // read is never overwritten: reads give their defaults and writes are dropped.
  explicit TWexConfigFile(std::string fileName);

  std::string Section;

  std::int32_t ReadInt(std::string_view key, std::int32_t min, std::int32_t max, std::int32_t def);
  float ReadFloat(std::string_view key, float min, float max, float def);
  bool ReadBool(std::string_view key, bool def);
  // An existing key is returned as stored, also when empty.
  std::string ReadString(std::string_view key, std::string_view def);
  // The first character (one UTF-8 sequence) of the value.
  std::string ReadChar(std::string_view key, std::string_view def);

  // Each write goes to the file at once, unless writes are held back (HoldWrites) until
  // Flush writes them in one go; failures are not reported (see LastError).
  void WriteString(std::string_view key, std::string_view value);
  void WriteChar(std::string_view key, std::string_view value);
  void WriteBool(std::string_view key, bool value);
  void WriteInt(std::string_view key, std::int32_t value);
  // Fixed-point with `decimals` decimals and "." whatever the locale.
  void WriteFloat(std::string_view key, int decimals, float value);

  // Keeps the writes in memory until Flush: a whole settings file is then written once,
  // not once per key.
  void HoldWrites() { hold_ = true; }
  // Writes what was held back (nothing when nothing changed) and stops holding.
  void Flush();

  // The last load or write failure, empty when none.
  const std::string& LastError() const { return lastError_; }

 private:
  // The value text when the key exists.
  std::optional<std::string> Raw(std::string_view key) const;

  platform::ini::IniFile file_;
  bool readable_ = true;
  bool hold_ = false;
  bool dirty_ = false;
  std::string lastError_;
};

// Whole-text conversions used by the reads; "." is the only decimal separator.
bool ParseIniInt(std::string_view text, std::int32_t& value);
bool ParseIniFloat(std::string_view text, float& value);
std::string FormatIniFloat(float value, int decimals);

}  // namespace mixora
