/*
 * Checks lookup by id, including ids below the table and in its gaps, that the error texts from
 * 65200 form a gapless run of non-empty texts ending at SErrUnknownRackType, and that loads pass
 * through an installed hook until it is removed.
 */
#include "ostrel64/texts/ServerStrings.h"

#include <gtest/gtest.h>

namespace ostrel64 {
namespace {

TEST(ServerStrings, LooksUpTextsById) {
  const struct {
    int id;
    const char* text;
  } rows[] = {
      {65200, "Unknown error"},
      {SErrNoError, "SF  No Error"},
      {SErrTimedMove, "SF  F5054: Timed move error"},
      {SErrIniNotFound, "INI file not found.  Cannot set parameters to the sampler"},
      {SErrUnrecognised, "SF  Unrecognised error code"},
      {65282, "COM"},
      {65199, ""},  // below the table
      {65262, ""},  // gap
      {0, ""},
      {-1, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(LoadServerString(r.id), r.text) << "id " << r.id;
}

TEST(ServerStrings, ErrorTextsFillTheirBlockInOrder) {
  int expected = 65200;
  for (const TServerString& s : ServerStringTable()) {
    if (s.id < 65200) continue;
    // Ids above 65263 end the scan; the check after the loop makes SErrUnknownRackType the last id
    // of the run.
    if (s.id > 65263) break;
    EXPECT_EQ(s.id, expected++);
    EXPECT_FALSE(s.text.empty());
  }
  EXPECT_EQ(expected, SErrUnknownRackType + 1);
}

std::string Bracket(int id, std::string text) { return "[" + std::to_string(id) + "]" + text; }

TEST(ServerStrings, LoadsGoThroughTheHookUntilItIsRemoved) {
  SetServerStringHook(&Bracket);
  EXPECT_EQ(ServerStringHook(), &Bracket);
  EXPECT_EQ(LoadServerString(65282), "[65282]COM");
  // An id the table lacks returns empty before the hook is consulted, so no brackets appear.
  EXPECT_EQ(LoadServerString(65535), "");  // no such text: the hook is not asked
  // The hook is process-wide; removing it keeps later tests on the stored texts.
  SetServerStringHook(nullptr);
  EXPECT_EQ(LoadServerString(65282), "COM");
}

}  // namespace
}  // namespace ostrel64
