/*
 * Runs FormatFixed and ParseNumberList while the comma locale object is alive, so both must keep a
 * dot as the decimal point whatever the process locale says. Rows are data tables checked in a
 * loop.
 */
#include "ostrel64/link/InstrumentNumbers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/comma_locale.h"

namespace ostrel64 {
namespace {

TEST(InstrumentNumbers, FormatsWithADotInAnyLocale) {
  platform::testing::CommaLocale comma;
  const struct {
    double v;
    int decimals, width;
    const char* text;
  } rows[] = {
      {0.0003, 6, 7, "0.000300"},
      {5.75, 6, 7, "5.750000"},
      {160, 6, 9, "160.000000"},
      {1.5, 6, 12, "    1.500000"},
      {-2.25, 1, 0, "-2.2"},  // round half to even, as printf
      {0, 0, 0, "0"},
  };
  // Width pads on the left and never cuts: 1.5 with 6 decimals is "1.500000", 8 characters, padded
  // to 12 with four spaces, while 0.0003 gives 8 characters for a width of 7 and stays whole.
  for (const auto& r : rows) EXPECT_EQ(FormatFixed(r.v, r.decimals, r.width), r.text);
}

TEST(InstrumentNumbers, ParsesNumberLists) {
  platform::testing::CommaLocale comma;
  const struct {
    const char* text;
    std::size_t count;
    std::vector<double> values;
    const char* error;  // start of the error text; "" for success
  } rows[] = {
      {"1.5,2,3", 3, {1.5, 2, 3}, ""},
      {" -12.25 , 0 ,+7", 3, {-12.25, 0, 7}, ""},
      {"1,5,2", 3, {1, 5, 2}, ""},
      {"1.5,2", 3, {}, "expected 3 numbers, found 2"},
      {"1,2,3,4", 3, {}, "more than 3 numbers"},
      {"1,x,3", 3, {}, "number 2 at offset 2"},
      {"1,,3", 3, {}, "number 2 at offset 2"},
      {"1,2,3abc", 3, {}, "number 3 at offset 4"},
      {"1,2,nan", 3, {}, "number 3"},
      {"", 1, {}, "number 1 at offset 0"},
  };
  for (const auto& r : rows) {
    const TParsedNumbers p = ParseNumberList(r.text, r.count);
    EXPECT_EQ(p.values, r.values) << r.text;
    // Only the first characters of the error are compared, as many as the expected text holds, so
    // rows can omit the rest of the message; an empty expected prefix matches any error, which is
    // why the next check on ok() is what marks success.
    EXPECT_EQ(p.error.substr(0, std::string(r.error).size()), r.error) << r.text << ": " << p.error;
    EXPECT_EQ(p.ok(), std::string(r.error).empty()) << r.text;
  }
}

}  // namespace
}  // namespace ostrel64
