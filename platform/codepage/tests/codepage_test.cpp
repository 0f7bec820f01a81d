/*
 * Tests Windows-1252 conversion against fixed byte strings and against iconv. It also tests the
 * iconv-backed conversions by Windows number and by name, including the replacement of bad input
 * and errors for unsupported pages.
 */
#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace cp = platform::codepage;

TEST(Cp1252, DecodesTextAsUtf8) {
  const struct {
    std::string bytes;
    std::string utf8;
  } rows[] = {
      {"plain ascii", "plain ascii"},
      {"\xB5g/l", "\xC2\xB5g/l"},                      // µ
      {"caf\xE9", "caf\xC3\xA9"},                      // é
      {"\x80 5", "\xE2\x82\xAC 5"},                    // €
      {"\x8A\x9A\x9F", "\xC5\xA0\xC5\xA1\xC5\xB8"},    // Š š Ÿ
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // unassigned -> C1
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  // Each row is checked both ways: decoding must give the UTF-8, and encoding that UTF-8 must
  // return the original bytes, an embedded NUL included.
  for (const auto& row : rows) {
    EXPECT_EQ(cp::cp1252_to_utf8(row.bytes), row.utf8) << row.bytes;
    const auto back = cp::utf8_to_cp1252(row.utf8);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.text, row.bytes);
  }
}

// All 256 byte values in order, so the unassigned bytes are round-tripped along with the rest.
TEST(Cp1252, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = cp::cp1252_to_utf8(all);
  EXPECT_TRUE(cp::is_valid_utf8(utf8));
  const auto back = cp::utf8_to_cp1252(utf8);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.text, all);
}

TEST(Cp1252, AgreesWithIconvOnEveryAssignedByte) {
  for (int b = 0x80; b < 256; ++b) {
    // The five bytes the header calls unassigned are left out; only assigned bytes are compared
    // with iconv.
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    const std::string byte(1, static_cast<char>(b));
    // The trailing // keeps the name from matching the Windows-1252 aliases, so convert sends the
    // byte through iconv rather than the table.
    const auto viaIconv = cp::convert("WINDOWS-1252//", "UTF-8", byte);
    ASSERT_TRUE(viaIconv.ok()) << viaIconv.error;
    EXPECT_EQ(cp::cp1252_to_utf8(byte), viaIconv.text) << "byte " << b;
  }
}

TEST(Cp1252, EncodingNamesWhatCannotBeConverted) {
  const struct {
    std::string utf8;
    std::string error_part;
    std::string lossy;
  } rows[] = {
      {"a\xE2\x86\x92" "b", "U+2192 at offset 1", "a?b"},  // → has no 1252 byte
      {"x\xC3", "malformed UTF-8 byte 0xC3 at offset 1", "x?"},
      {"\xED\xA0\x80", "malformed UTF-8 byte 0xED at offset 0", "???"},  // surrogate
      {"\xC0\xAF", "malformed UTF-8 byte 0xC0 at offset 0", "??"},       // overlong '/'
  };
  // The strict encoder must fail with an empty text and an error naming the offset; the lossy one
  // puts one '?' in place of each bad byte or character.
  for (const auto& row : rows) {
    const auto r = cp::utf8_to_cp1252(row.utf8);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.text.empty());
    EXPECT_NE(r.error.find(row.error_part), std::string::npos) << r.error;
    EXPECT_EQ(cp::utf8_to_cp1252_lossy(row.utf8), row.lossy);
  }
}

TEST(CodePages, WindowsNumbersMapToIconvNames) {
  const struct {
    int number;
    const char* name;
  } rows[] = {{1250, "CP1250"}, {1252, "CP1252"}, {1258, "CP1258"}, {874, "CP874"},
              {932, "CP932"},   {936, "CP936"},   {949, "CP949"},   {950, "CP950"},
              {65001, "UTF-8"}, {1200, "UTF-16LE"}, {28592, "ISO-8859-2"}};
  for (const auto& row : rows) {
    EXPECT_EQ(cp::iconv_name(row.number).value_or("?"), row.name);
    EXPECT_TRUE(cp::is_supported(row.number)) << row.number;
  }
  // 70000 falls outside every rule of iconv_name, so it has no name.
  EXPECT_FALSE(cp::iconv_name(70000).has_value());
  EXPECT_FALSE(cp::is_supported(70000));
  // 9999 gets the name CP9999 from the below-10000 rule, so this false comes from iconv refusing
  // to open it.
  EXPECT_FALSE(cp::is_supported(9999));
  EXPECT_FALSE(cp::is_supported("NO-SUCH-CHARSET"));
}

TEST(CodePages, DecodesDictionaryTextsByNumber) {
  const struct {
    int code_page;
    std::string bytes;
    std::string utf8;
  } rows[] = {
      {1250, "\x8A\xE8", "\xC5\xA0\xC4\x8D"},                  // Š č
      {1251, "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},      // При
      {1253, "\xC1", "\xCE\x91"},                              // Α
      {932, "\x83\x65\x83\x58\x83\x67", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},  // テスト
      {936, "\xD6\xD0", "\xE4\xB8\xAD"},                       // 中
      {949, "\xC7\xD1", "\xED\x95\x9C"},                       // 한
      {950, "\xA4\xA4", "\xE4\xB8\xAD"},                       // 中
      {1252, "\xE9", "\xC3\xA9"},
  };
  for (const auto& row : rows) {
    const auto r = cp::to_utf8(row.code_page, row.bytes);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.text, row.utf8) << row.code_page;
  }
}

TEST(CodePages, BytesThatDoNotDecodeBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  // 0xFF is no Shift-JIS byte; a lone lead byte at the end is truncated input.
  auto r = cp::to_utf8(932, "a\xFF" "b\x83");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.text, "a" + fffd + "b" + fffd);
  // UTF-8 to UTF-8 still decodes: the broken 0xC3 becomes U+FFFD and the '(' after it is kept.
  r = cp::convert(65001, 65001, "ok\xC3(");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.text, "ok" + fffd + "(");
}

TEST(CodePages, CharactersTheTargetLacksBecomeQuestionMarks) {
  auto r = cp::convert(65001, 1251, "\xD0\x9F\xC3\xA9!");  // П é !
  ASSERT_TRUE(r.ok()) << r.error;
  // CP1251 is not a Unicode target, so é, which it lacks, becomes '?' rather than U+FFFD.
  EXPECT_EQ(r.text, "\xCF?!");
  // From 1252 the text is decoded by the table, and é then meets the same missing byte in 1251.
  r = cp::convert(1252, 1251, "caf\xE9");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.text, "caf?");
}

TEST(CodePages, UnsupportedCodePageIsAnError) {
  const auto r = cp::convert(70000, 65001, "x");
  EXPECT_FALSE(r.ok());
  // The error carries the failing number or name, so it shows which side was unsupported.
  EXPECT_NE(r.error.find("70000"), std::string::npos) << r.error;
  const auto s = cp::convert("NO-SUCH-CHARSET", "UTF-8", "x");
  EXPECT_NE(s.error.find("NO-SUCH-CHARSET"), std::string::npos) << s.error;
}
