#include "platform/codepage/casefold.h"

#include <gtest/gtest.h>

namespace cp = platform::codepage;

TEST(CaseFold, ComparesWithoutCase) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } rows[] = {
      {"COM port parameters", "com PORT Parameters", 0},
      {"My Rack.CRK", "my rack.crk", 0},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", 0},  // Été / éTÉ
      {"\xD0\x9F", "\xD0\xBF", 0},                     // П / п
      {"abc", "abd", -1},
      {"abc", "ab", 1},
      {"", "", 0},
      {"a\xFF", "a\xFE", 1},  // malformed bytes compare as themselves
  };
  for (const auto& row : rows) {
    EXPECT_EQ(cp::icompare(row.a, row.b), row.expected) << row.a << " / " << row.b;
    EXPECT_EQ(cp::iequals(row.a, row.b), row.expected == 0);
  }
}

TEST(CaseFold, UpperCaseKeepsByteLength) {
  EXPECT_EQ(cp::upper_same_length("abc g \xC3\xA9"), "ABC G \xC3\x89");
  // dotless i upper-cases to a one-byte I: left alone so positions stay valid.
  EXPECT_EQ(cp::upper_same_length("\xC4\xB1x"), "\xC4\xB1X");
  EXPECT_EQ(cp::upper_same_length("a\xFF"), "A\xFF");
}
