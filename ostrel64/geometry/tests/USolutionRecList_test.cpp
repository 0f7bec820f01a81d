/*
 * Checks the solution list's lookups: an empty list reports no match and -1, lookups return the
 * first entry whose id or type matches, duplicates count toward Count, and GetItem throws
 * EListIndexError for any index outside 0 to Count - 1.
 */
#include "ostrel64/geometry/USolutionRecList.h"

#include <gtest/gtest.h>

namespace ostrel64 {
namespace {

TEST(SolutionRecList, LooksUpTheFirstMatchAndChecksIndexes) {
  TSolutionRecList list;
  EXPECT_FALSE(list.DoesTheIdMatchTheType(1, SOLUTION_TYPE_SAMPLE));
  EXPECT_EQ(list.GetColourFromSolType(SOLUTION_TYPE_SAMPLE), -1);
  list.AddSolutionType("Sample", 1, 0xFF, SOLUTION_TYPE_SAMPLE);
  list.AddSolutionType("Sample", 1, 0xEE, SOLUTION_TYPE_SAMPLE);  // duplicates are kept
  list.AddSolutionType("Std", 2, 0xAA, SOLUTION_TYPE_CALIBRATION);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(list.DoesTheIdMatchTheType(2, SOLUTION_TYPE_CALIBRATION));
  EXPECT_FALSE(list.DoesTheIdMatchTheType(2, SOLUTION_TYPE_SAMPLE));
  // Two entries have id 1; the first one added, colour 0xFF, wins over 0xEE.
  EXPECT_EQ(list.GetColourFromSolId(1), 0xFF);
  EXPECT_EQ(list.GetColourFromSolId(9), -1);
  EXPECT_EQ(list.GetColourFromSolType(SOLUTION_TYPE_CALIBRATION), 0xAA);
  EXPECT_EQ(list.GetItem(2).Name, "Std");
  EXPECT_THROW(list.GetItem(3), EListIndexError);
  EXPECT_THROW(list.GetItem(-1), EListIndexError);
}

}  // namespace
}  // namespace ostrel64
