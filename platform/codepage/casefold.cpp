/*
 * Compares and upper-cases UTF-8 text code point by code point: ASCII is mapped by hand, other
 * characters go through ICU's simple case mappings, and bytes that do not decode pass through.
 */
#include "platform/codepage/casefold.h"

#include "platform/codepage/utf8.h"

#include <unicode/uchar.h>

namespace platform::codepage {
namespace {

using detail::decode_utf8;

// Folded code point at pos; malformed bytes fold to a value above any code point so
// they never equal a character.
std::int32_t folded_at(std::string_view s, std::size_t& pos) {
  const auto d = decode_utf8(s, pos);
  if (d.code_point < 0) {
    const auto b = static_cast<unsigned char>(s[pos]);
    pos += 1;
    // 0x110000 + byte lies above U+10FFFF, so a bad byte never equals a character, and two bad
    // bytes order by value, as 0xFF over 0xFE.
    return 0x110000 + b;
  }
  pos += d.length;
  if (d.code_point < 0x80) {
    return (d.code_point >= 'A' && d.code_point <= 'Z') ? d.code_point + 32 : d.code_point;
  }
  return static_cast<std::int32_t>(u_foldCase(d.code_point, U_FOLD_CASE_DEFAULT));
}

}  // namespace

int icompare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const std::int32_t x = folded_at(a, i);
    const std::int32_t y = folded_at(b, j);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is a folded prefix of the other, the longer one is greater.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool iequals(std::string_view a, std::string_view b) { return icompare(a, b) == 0; }

std::string upper_same_length(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : static_cast<char>(c);
      ++i;
      continue;
    }
    const auto d = decode_utf8(text, i);
    if (d.code_point < 0) {
      out += text[i++];
      continue;
    }
    const auto up = static_cast<std::int32_t>(u_toupper(d.code_point));
    if (detail::utf8_length(up) == d.length) {
      detail::append_utf8(out, up);
    } else {
      out.append(text.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

}  // namespace platform::codepage
