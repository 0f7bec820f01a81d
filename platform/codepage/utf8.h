// The one UTF-8 codec of the program: single code points (decode_utf8, append_utf8) and
// whole texts to and from UTF-16 (strings of the component layer, UTF-16 tables in files).
// Header-only, so that libraries that need no code page can use it too.
//
//   auto [cp, len] = platform::codepage::detail::decode_utf8(text, i);
//   if (cp < 0) { /* malformed byte at text[i] */ }
//   std::u16string wide = platform::codepage::utf8_to_utf16(text);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::codepage::detail {

struct Decoded {
  std::int32_t code_point;  // -1 when the bytes at the position are not valid UTF-8
  std::size_t length;       // bytes taken; 1 for a malformed byte
};

// Decodes the code point that starts at text[pos] (pos < text.size()).
inline Decoded decode_utf8(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need = 0;
  std::int32_t cp = 0;
  std::int32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {-1, 1};
  }
  if (text.size() - pos <= need) return {-1, 1};
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(text[pos + k]);
    if ((b & 0xC0) != 0x80) return {-1, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {-1, 1};
  return {cp, need + 1};
}

inline void append_utf8(std::string& out, std::int32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

inline std::size_t utf8_length(std::int32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

}  // namespace platform::codepage::detail

namespace platform::codepage {

// UTF-8 to UTF-16. Each byte that starts no well-formed character becomes U+FFFD, as in
// the code-page conversions.
inline std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto d = detail::decode_utf8(utf8, i);
    i += d.length;
    std::int32_t cp = d.code_point < 0 ? 0xFFFD : d.code_point;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// `n` UTF-16 code units, which `unit(i)` hands out (units read straight from a file), to
// UTF-8. A surrogate that is not half of a pair becomes U+FFFD.
template <class Unit>
std::string utf16_units_to_utf8(std::size_t n, Unit unit) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::int32_t cp = static_cast<char16_t>(unit(i));
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n) {
      const std::int32_t low = static_cast<char16_t>(unit(i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    detail::append_utf8(out, cp);
  }
  return out;
}

inline std::string utf16_to_utf8(std::u16string_view utf16) {
  return utf16_units_to_utf8(utf16.size(), [utf16](std::size_t i) { return utf16[i]; });
}

}  // namespace platform::codepage
