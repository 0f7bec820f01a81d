/*
 * Checks Format, which fills printf-style placeholders from a list of integer, floating and text
 * arguments. It handles flags, widths, precision and * widths. Any placeholder it cannot fill is
 * copied literally, and the decimal point stays a dot under a decimal-comma locale.
 */
#include "mixora/services/oformat.h"

#include <gtest/gtest.h>

#include <clocale>

#include "platform/testing/comma_locale.h"

namespace {

using mixora::Format;

TEST(Format, FillsPlaceholders) {
  EXPECT_EQ(Format("Rack %d %s needs to be placed on sampler.", {3, "Bulk"}),
            "Rack 3 Bulk needs to be placed on sampler.");
  EXPECT_EQ(Format("%.2d:%.3d", {7, 5}), "07:005");
  // %* takes its width, 3, from the next argument, then pads the empty text to three columns.
  EXPECT_EQ(Format("[%-8s][%8s][%*s]", {"Main", "ab", 3, ""}), "[Main    ][      ab][   ]");
  EXPECT_EQ(Format("%.8X %x", {420, 255}), "000001A4 ff");
  // With three decimals 0.1125 rounds to 0.113, and plain %f gives 1.50 here, two decimals.
  EXPECT_EQ(Format("%.2f %.3f %f", {5.0, 0.1125, 1.5}), "5.00 0.113 1.50");
  EXPECT_EQ(Format("100%% %s", {"done"}), "100% done");
}

// Texts from the settings file are used as formats: every fault shows the placeholder.
TEST(Format, BadPlaceholdersAreShownNotExecuted) {
  // Each row gets the single argument "only". A placeholder that is kept does not consume it, so
  // the next %s still receives it. An oversized width is kept as text too.
  struct Row {
    const char* fmt;
    std::string expected;
  } rows[] = {
      {"Mix Ora. %s Repeat. %s ", "Mix Ora. only Repeat. %s "},  // one argument for two
      {"%d items", "%d items"},                                    // integer wanted, text given
      {"%s %n %p %Q", "only %n %p %Q"},                            // unknown and mismatched
      {"tail %", "tail %"},
      {"%.", "%."},
      {"%99999999999d", "%99999999999d"},
  };
  for (const auto& r : rows) EXPECT_EQ(Format(r.fmt, {"only"}), r.expected) << r.fmt;
}

TEST(Format, DecimalPointIgnoresLocale) {
  platform::testing::CommaLocale comma;
  // Skipped where no decimal-comma locale could be put in place.
  if (!comma.in_c_locale()) GTEST_SKIP() << "no decimal-comma locale";
  EXPECT_EQ(Format("%.2f", {2.5}), "2.50");
}

}  // namespace
