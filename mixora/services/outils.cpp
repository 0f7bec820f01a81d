/*
 * Implements the shared helpers as plain functions with no state of their own. Only StrToFloatCode
 * reads the current C locale, and only GetTempFile reads TMPDIR.
 */
#include "mixora/services/outils.h"

#include "platform/files/file_system.h"
#include "platform/files/whole_file.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>

namespace mixora {

int ClampInt(int value, int low, int high) {
  if (value > high) value = high;
  if (value < low) value = low;
  return value;
}

double ClampFloat(double value, double low, double high) {
  if (value > high) value = high;
  if (value < low) value = low;
  return value;
}

int StrToFloatCode(std::string_view text, float& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return 1;
  std::string s(text);
  const char* point = std::localeconv()->decimal_point;
  // Only a single-character separator other than "." is mapped. With "," the text "2,5" becomes
  // "2.5", and a "." typed by the operator is still accepted.
  if (point && point[0] && point[0] != '.' && !point[1]) {
    for (char& c : s) {
      if (c == point[0]) c = '.';
    }
  }
  const char* begin = s.data();
  // std::from_chars rejects a leading "+", so one is skipped here. For input beyond a float's
  // range, from_chars reports an error and 1 is returned.
  if (*begin == '+') ++begin;
  float parsed = 0;
  const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), parsed);
  // "inf" and "nan" are words, not numbers an operator types.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(parsed)) return 1;
  value = parsed;
  return 0;
}

TColor BlendColors(TColor c1, TColor c2, int percent, const TColorResolver& resolve) {
  auto plain = [&](TColor c) -> TColor {
    // Without a resolver, a system colour only loses its top byte.
    if ((c & 0x80000000u) && resolve) c = resolve(c);
    return c & 0x00FFFFFFu;
  };
  c1 = plain(c1);
  c2 = plain(c2);
  TColor out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const long a = static_cast<long>((c1 >> shift) & 0xFF);
    const long b = static_cast<long>((c2 >> shift) & 0xFF);
    // For example, red channels 255 and 0 at percent 25 give (6375 + 0) / 100 = 63. A percent
    // outside 0..100 can push a channel below 0 or above 255, which the next line clamps.
    long v = (a * percent + b * (100 - percent)) / 100;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    out |= static_cast<TColor>(v) << shift;
  }
  return out;
}

std::string GetTempFile() {
  const char* dir = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  return platform::files::create_temp_file(dir && *dir ? dir : "/tmp", "asp");
}

std::string ReadFileBytes(const std::string& path, std::size_t maxBytes, std::vector<std::byte>& bytes) {
  const auto in = platform::files::read_contents(path, maxBytes);
  const auto* begin = reinterpret_cast<const std::byte*>(in.bytes.data());
  bytes.assign(begin, begin + in.bytes.size());
  return in.error;
}

std::string GetFileVersionStr(std::string_view modulePath) {
#ifdef MIXORA_VERSION
  if (modulePath.empty()) return MIXORA_VERSION;
#else
  if (modulePath.empty()) return "0.0.0.0";
#endif
  return "Unknown";
}

}  // namespace mixora
