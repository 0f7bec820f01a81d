#include "platform/codepage/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cp = platform::codepage;

TEST(Utf16, WellFormedTextRoundTrips) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } rows[] = {
      {"", u""},
      {"Pelk3", u"Pelk3"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},                  // two-byte characters
      {"5 \xE2\x82\xAC", u"5 \u20AC"},                          // three bytes
      {"\xEF\xBF\xBF", u"\uFFFF"},                              // the last of the first plane
      {"\xF0\x9F\x98\x80", u"\U0001F600"},                      // a pair
      {"\xF4\x8F\xBF\xBF", std::u16string{0xDBFF, 0xDFFF}},    // U+10FFFF, the last there is
  };
  for (const auto& row : rows) {
    EXPECT_EQ(cp::utf8_to_utf16(row.utf8), row.utf16) << row.utf8;
    EXPECT_EQ(cp::utf16_to_utf8(row.utf16), row.utf8) << row.utf8;
  }
}

TEST(Utf16, BrokenInputBecomesReplacementCharacters) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } from_utf8[] = {
      {"a\xC3", u"a\uFFFD"},                            // cut at the end
      {"\xE2\x28\xA1", u"\uFFFD(\uFFFD"},               // a character that is not a continuation
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                    // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},          // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& row : from_utf8) EXPECT_EQ(cp::utf8_to_utf16(row.utf8), row.utf16) << row.utf8;

  const struct {
    std::u16string utf16;
    std::string utf8;
  } from_utf16[] = {
      {std::u16string{0xD83D}, "\xEF\xBF\xBD"},                         // a high half at the end
      {std::u16string{0xD83D, u'a'}, "\xEF\xBF\xBD" "a"},               // a high half alone
      {std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},     // halves in the wrong order
  };
  for (const auto& row : from_utf16) EXPECT_EQ(cp::utf16_to_utf8(row.utf16), row.utf8) << row.utf8;
}

TEST(Utf16, UnitsComeFromTheCallersReader) {
  // Little-endian units as a file holds them: "é", a pair, a lone low half.
  const std::vector<std::uint8_t> bytes = {0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xDC};
  const auto unit = [&](std::size_t i) { return static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8); };
  EXPECT_EQ(cp::utf16_units_to_utf8(bytes.size() / 2, unit), "\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD");
  EXPECT_EQ(cp::utf16_units_to_utf8(2, unit), "\xC3\xA9\xEF\xBF\xBD");  // the pair cut by the count
}
