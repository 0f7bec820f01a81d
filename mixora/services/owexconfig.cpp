/*
 * Implements TWexConfigFile over an ini document loaded once in the constructor. Reads go through
 * Raw and the Parse helpers, and any failed read writes its default back through WriteString, the
 * one place that saves. HoldWrites and Flush batch those saves. A failed load turns both reads and
 * writes into no-ops for the object's lifetime.
 */
#include "mixora/services/owexconfig.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "mixora/services/odebuglog.h"
#include "mixora/services/oformat.h"

namespace mixora {
namespace {

// Requires a non-empty text. The lead byte gives the sequence length, and each following byte must
// be a continuation byte, else 1 is returned: "é" (0xC3 0xA9) gives 2, while a lone 0xC3 gives 1.
std::size_t FirstCharLength(std::string_view s) {
  const auto b = static_cast<unsigned char>(s[0]);
  std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  for (std::size_t k = 1; k < n; ++k) {
    if (k >= s.size() || (static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

bool ParseIniInt(std::string_view text, std::int32_t& value) {
  bool negative = false;
  // One sign is taken before the hex prefix, so "-$10" gives -16. A second sign is refused below,
  // because from_chars would otherwise accept "-".
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text[0] == '+' || text[0] == '-') return false;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (ec != std::errc() || p != text.data() + text.size()) return false;
  // Parsed into 64 bits so that "-2147483648" and "-$80000000" fit before negation. The range
  // check then rejects only true overflow.
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

bool ParseIniFloat(std::string_view text, float& value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return false;
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v)) return false;
  // Checked as a double so that "1e39" is refused instead of becoming infinity when narrowed to
  // float.
  if (std::fabs(v) > std::numeric_limits<float>::max()) return false;
  value = static_cast<float>(v);
  return true;
}

std::string FormatIniFloat(float value, int decimals) {
  return Format("%.*f", {decimals < 0 ? 0 : decimals, static_cast<double>(value)});
}

TWexConfigFile::TWexConfigFile(std::string fileName) : file_(std::move(fileName)) {
  // On failure readable_ stays false for good. Raw then reports every key as missing, and
  // WriteString drops every write.
  if (auto st = file_.load(); !st.ok()) {
    readable_ = false;
    lastError_ = st.error;
    DebugLogFmt("TWexConfigFile: %s; defaults used, file left as it is", {st.error});
  }
}

std::optional<std::string> TWexConfigFile::Raw(std::string_view key) const {
  if (!readable_) return std::nullopt;
  return file_.document().get(Section, key);
}

std::int32_t TWexConfigFile::ReadInt(std::string_view key, std::int32_t min, std::int32_t max,
                                     std::int32_t def) {
  const auto raw = Raw(key);
  std::int32_t v;
  if (raw && !raw->empty() && ParseIniInt(*raw, v) && v >= min && v <= max) return v;
  WriteInt(key, def);
  return def;
}

float TWexConfigFile::ReadFloat(std::string_view key, float min, float max, float def) {
  const auto raw = Raw(key);
  float v;
  if (raw && !raw->empty() && ParseIniFloat(*raw, v) && v >= min && v <= max) return v;
  WriteFloat(key, 8, def);
  return def;
}

bool TWexConfigFile::ReadBool(std::string_view key, bool def) {
  const auto raw = Raw(key);
  // Only the exact text TRUE is true. "true" or "1" read as false and, being non-empty, are not
  // rewritten.
  if (raw && !raw->empty()) return *raw == "TRUE";
  WriteBool(key, def);
  return def;
}

std::string TWexConfigFile::ReadString(std::string_view key, std::string_view def) {
  if (auto raw = Raw(key)) return *raw;
  WriteString(key, def);
  return std::string(def);
}

std::string TWexConfigFile::ReadChar(std::string_view key, std::string_view def) {
  const auto raw = Raw(key);
  if (raw && !raw->empty()) return raw->substr(0, FirstCharLength(*raw));
  WriteChar(key, def);
  return def.empty() ? std::string() : std::string(def.substr(0, FirstCharLength(def)));
}

void TWexConfigFile::WriteString(std::string_view key, std::string_view value) {
  if (!readable_) return;
  // Held back, a value the file already holds changes nothing.
  if (hold_ && Raw(key) == std::optional<std::string>(std::string(value))) return;
  platform::ini::Status st = file_.document().set(Section, key, value);
  if (st.ok() && hold_) {
    dirty_ = true;
    return;
  }
  if (st.ok()) st = file_.save();
  if (!st.ok()) {
    lastError_ = st.error;
    DebugLogFmt("TWexConfigFile: %s", {st.error});
  }
}

void TWexConfigFile::Flush() {
  hold_ = false;
  // hold_ is cleared even when nothing is saved. dirty_ is cleared before the save, so a failed
  // save is logged once and not retried by the next Flush.
  if (!dirty_ || !readable_) return;
  dirty_ = false;
  const platform::ini::Status st = file_.save();
  if (!st.ok()) {
    lastError_ = st.error;
    DebugLogFmt("TWexConfigFile: %s", {st.error});
  }
}

void TWexConfigFile::WriteChar(std::string_view key, std::string_view value) {
  WriteString(key, value.empty() ? value : value.substr(0, FirstCharLength(value)));
}

void TWexConfigFile::WriteBool(std::string_view key, bool value) {
  WriteString(key, value ? "TRUE" : "FALSE");
}

void TWexConfigFile::WriteInt(std::string_view key, std::int32_t value) {
  WriteString(key, std::to_string(value));
}

void TWexConfigFile::WriteFloat(std::string_view key, int decimals, float value) {
  WriteString(key, FormatIniFloat(value, decimals));
}

}  // namespace mixora
