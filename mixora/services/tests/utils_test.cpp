/*
 * Checks the outils helpers: clamping when the bounds are given in reverse, strict float parsing
 * that reports a code and leaves its output untouched on failure, percentage colour blending with
 * an optional system-colour resolver, empty temporary files, and version strings read from
 * executables.
 */
#include "mixora/services/outils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>

#include "platform/testing/comma_locale.h"

namespace {

using namespace mixora;

TEST(Utils, Clamp) {
  EXPECT_EQ(ClampInt(5, 10, 1), 10);  // low wins
  EXPECT_EQ(ClampInt(5, 1, 10), 5);
  EXPECT_EQ(ClampInt(-3, 0, 9), 0);
  EXPECT_EQ(ClampInt(12, 0, 9), 9);
  // ClampFloat follows the same rule as ClampInt: a low bound of 3.0 above a high bound of 1.0
  // returns 3.0.
  EXPECT_DOUBLE_EQ(ClampFloat(2.5, 3.0, 1.0), 3.0);
  EXPECT_DOUBLE_EQ(ClampFloat(25.0, 0.0, 20.0), 20.0);
}

TEST(Utils, StrToFloatCode) {
  struct Row {
    const char* text;
    int code;
    float value;
  } rows[] = {
      {"2.5", 0, 2.5f}, {" -0.125 ", 0, -0.125f}, {"+3", 0, 3.0f}, {"1e2", 0, 100.0f},
      {"abc", 1, 7.0f}, {"", 1, 7.0f},           {"2.5x", 1, 7.0f}, {"1,2.3", 1, 7.0f},
      {"nan", 1, 7.0f}, {"-inf", 1, 7.0f},     {"infinity", 1, 7.0f}, {"1e39", 1, 7.0f},
  };
  // v starts at 7, so every failing row also shows that the output is left untouched. Blanks
  // around the number are accepted, but trailing text, nan, infinities and 1e39 (beyond float
  // range) all give code 1.
  for (const auto& r : rows) {
    float v = 7.0f;
    EXPECT_EQ(StrToFloatCode(r.text, v), r.code) << r.text;
    EXPECT_FLOAT_EQ(v, r.value) << r.text;
  }
}

TEST(Utils, StrToFloatCodeTakesTheLocaleSeparatorToo) {
  // CommaLocale switches the C locale to a decimal comma; under it both "2,5" and "1.5" parse.
  platform::testing::CommaLocale comma;
  if (!comma.in_c_locale()) GTEST_SKIP() << "no decimal-comma locale";
  float v = 0;
  EXPECT_EQ(StrToFloatCode("2,5", v), 0);
  EXPECT_FLOAT_EQ(v, 2.5f);
  EXPECT_EQ(StrToFloatCode("1.5", v), 0);
}

TEST(Utils, BlendColors) {
  const TColor white = 0xFFFFFF, black = 0;
  // The percentage is the share of the first colour: 255 × 25 / 100 truncates to 63, and black at
  // 25 percent leaves 255 × 75 / 100, which truncates to 191.
  EXPECT_EQ(BlendColors(white, black, 25), 0x3F3F3Fu);  // 63 each
  EXPECT_EQ(BlendColors(black, white, 25), 0xBFBFBFu);  // 191 each
  EXPECT_EQ(BlendColors(0x0000FF, 0xFF0000, 50), 0x7F007Fu);
  // A system colour index goes through the resolver first.
  auto resolve = [](TColor c) { return c == 0x80000005u ? TColor{0xFFFFFF} : TColor{0}; };
  // At 100 percent the result is the resolved first colour alone, so the system index comes out as
  // the resolver's white.
  EXPECT_EQ(BlendColors(0x80000005u, black, 100, resolve), 0xFFFFFFu);
}

TEST(Utils, TempFileIsNewAndEmpty) {
  // Two calls give different names; each name starts with "asp", and each file already exists with
  // size zero.
  const std::string a = GetTempFile(), b = GetTempFile();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(std::filesystem::path(a).filename().string().rfind("asp", 0), 0u);
  EXPECT_EQ(std::filesystem::file_size(a), 0u);
  std::remove(a.c_str());
  std::remove(b.c_str());
}

TEST(Utils, FileVersion) {
  // A file with no version data gives "Unknown"; an empty name gives the running program's own
  // version, in four dotted parts.
  EXPECT_EQ(GetFileVersionStr("/bin/sh"), "Unknown");
  const std::string own = GetFileVersionStr("");
  EXPECT_EQ(std::count(own.begin(), own.end(), '.'), 3);
}

}  // namespace
