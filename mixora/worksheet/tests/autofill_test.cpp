/*
 * Drives TAutoFill::Fill through a table of cases, each giving the input lines, CopyOnly,
 * DefaultText, the expected return and the lines expected afterwards. The rows expect numeric
 * series to go on at a constant step, with leading zeros kept in the width ("A-007" to "A-010").
 * Uneven steps and CopyOnly repeat the seeds as a cycle. Blank input takes DefaultText, and Fill
 * returns false when there is nothing to fill or nothing to fill from.
 */
#include "mixora/worksheet/OAutoFill.h"

#include <gtest/gtest.h>

namespace {

using mixora::TAutoFill;
using Lines = std::vector<std::string>;

TEST(AutoFill, Series) {
  // One case: in is changed in place by Fill and must equal out; result is Fill's return value.
  struct Row {
    Lines in;
    bool copyOnly;
    const char* defaultText;
    bool result;
    Lines out;
  } rows[] = {
      {{"1", "2", "3", "", "", "", "", ""}, false, "", true, {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {{"Std 1", "", ""}, false, "", true, {"Std 1", "Std 2", "Std 3"}},
      {{"A1B1", "", ""}, false, "", true, {"A1B1", "A1B2", "A1B3"}},
      {{"A-007", "", "", ""}, false, "", true, {"A-007", "A-008", "A-009", "A-010"}},
      {{"9", ""}, false, "", true, {"9", "10"}},
      {{"2", "4", "", "", ""}, false, "", true, {"2", "4", "6", "8", "10"}},
      {{"5", "3", "", ""}, false, "", true, {"5", "3", "5", "3"}},
      {{"Blank", "Std 1", "", ""}, false, "", true, {"Blank", "Std 1", "Blank", "Std 1"}},
      {{"1", "2", "", ""}, true, "", true, {"1", "2", "1", "2"}},
      {{"", "", ""}, false, "X", true, {"X", "X", "X"}},
      {{"", "", ""}, false, "", false, {"", "", ""}},
      {{}, false, "X", false, {}},
      {{"1", "2"}, false, "", false, {"1", "2"}},
      {{"S1 a", "S2 a", "", ""}, false, "", true, {"S1 a", "S2 a", "S3 a", "S4 a"}},
      {{"1", "", "3", "", "", ""}, false, "", true, {"1", "", "3", "5", "", "7"}},  // gap kept
      {{"1", "2", "4", "", ""}, false, "", true, {"1", "2", "4", "1", "2"}},  // uneven steps
      {{"a1b2c3d4e5f6", ""}, false, "", true, {"a1b2c3d4e5f6", "a1b2c3d4e6"}},  // ten sections, "f6" dropped
      {{"x99999999999999999999", ""}, false, "", true, {"x99999999999999999999", "x99999999999999999999"}},
  };
  // A fresh TAutoFill per case keeps CopyOnly and DefaultText from leaking between rows; failures
  // are tagged with the first input line.
  for (auto& r : rows) {
    TAutoFill fill;
    fill.CopyOnly = r.copyOnly;
    fill.DefaultText = r.defaultText;
    Lines lines = r.in;
    EXPECT_EQ(fill.Fill(lines), r.result) << (r.in.empty() ? "" : r.in[0]);
    EXPECT_EQ(lines, r.out) << (r.in.empty() ? "" : r.in[0]);
  }
}

}  // namespace
