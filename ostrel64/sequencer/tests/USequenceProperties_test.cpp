/*
 * Tests for the sequence data, its racks and the solution list. Each test checks what a fresh
 * sequence holds, the exact texts and exception classes of refused setters, the edges of each
 * setter's range, and what a setter leaves after it fails. It also covers moving a dilution block
 * when the rack type changes, racks placed on tray zones, list queries and label text rules. Most
 * tests build a SequencerFixture and a TvSequence over its metrics; the list tests use a bare
 * TvSolList. The global gRackUses is set in one test and emptied again before it ends, so later
 * tests start without it.
 */
#include "ostrel64/sequencer/USequenceProperties.h"

#include <gtest/gtest.h>

#include <functional>

#include "ostrel64/sequencer/tests/SequencerFixture.h"

namespace ostrel64 {
namespace {

// A sequence over fresh metrics has three pelk racks and no standard positions. Every one of the
// MAX_NUMBER_SAMPLERRACKS rack slots still exists: unfitted, of type 0 and sample use, with first
// sample position 1.
TEST(SequenceData, NewSequenceHasTheDefaults) {
  SequencerFixture f;
  TvSequence seq(&f.metrics());
  const TvSequenceData& d = seq.Data();
  EXPECT_EQ(d.GetNumberPelkRacks(), 3);
  EXPECT_EQ(d.GetNumberStdSolPositions(), 0);
  EXPECT_FALSE(d.StandardAdditionsWS() || d.RackExtensionFitted() || d.UseCustomRacks());
  for (int k = 1; k <= MAX_NUMBER_SAMPLERRACKS; ++k) {
    const TvAutoSamplerRack* r = d.GetPelkRack(k);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->RackType(), 0);
    EXPECT_EQ(r->RackUse(), SEQUENCE_RACKUSE_SAMPLE);
    EXPECT_EQ(r->FirstSamplePosition(), 1);
    EXPECT_TRUE(r->IsNOTFitted());
  }
  // Standard positions are read across the whole index range although their count is 0, so
  // GetStdByPos answers for entries beyond NumberStdSolPositions; each holds type 3, number 0,
  // rack 1, tube 1.
  for (int i = 1; i <= MAX_NUMBER_STDSOLPOSITIONS; ++i) {
    TvSTDSOLPOSITION p{};
    d.GetStdByPos(i, p);
    EXPECT_EQ(p.uStdType, 3u);
    EXPECT_EQ(p.uStdNumber, 0u);
    EXPECT_EQ(p.uRackPosition, 1u);
    EXPECT_EQ(p.uTubePosition, 1u);
  }
  EXPECT_EQ(d.TrayRecord().NumberZones, 0);
  EXPECT_EQ(seq.SolutionList().GetSolutionCount(), 0);
}

// The first argument picks the sentence pattern and the reason picks the phrase in it. An unlisted
// reason (9) gives "<problem unknown>", and kind 4 gives the fixed "Unknown exception." whatever
// else is passed.
TEST(SequenceData, ExceptionTexts) {
  struct Row {
    int kind, reason;
    const char* text;
  };
  const Row rows[] = {
      {1, 1, "Value(n = 7) supplied as index parameter for P.Q is invalid."},
      {2, 2, "Parameter(n = 7) is not assigned in call to P.Q."},
      {3, 3, "Data Member(n = 7) is out of range in P.Q."},
      {2, 9, "Parameter(n = 7) is <problem unknown> in call to P.Q."},
      {4, 1, "Unknown exception."},
  };
  // Arguments are kind, name, value, reason and member; name and value come out joined as "n = 7".
  for (const Row& r : rows) EXPECT_EQ(CreateExceptionString(r.kind, "n", "7", r.reason, "P.Q"), r.text);
}

// Each setter with a value it refuses: the exception class, its text, and what it leaves.
TEST(SequenceData, SettersRefuseWithTheirTexts) {
  SequencerFixture f;
  TvSequence seq(&f.metrics());
  TvSequenceData& d = seq.Data();
  TvSolList& list = seq.SolutionList();
  // One solution, so that GetSolution(2) and RemoveSolution(0) both fall outside a list of one.
  AddSolution(list, {.type = 5});
  TvAutoSamplerRack& rack = *d.GetPelkRack(2);
  // A SAM21 rack, whose highest accepted first sample position is 21 (see the next test), so 22 is
  // refused.
  rack.SetRackType(OSTREL6X_RACKTYPE_SAM21);
  TvSolutionViewRecord rec{};
  TvSTDSOLPOSITION pos{};

  struct Row {
    const char* name;
    std::function<void()> call;
    bool propertyValue;  // EInvalidPropertyValue, else EInvalidParameter
    const char* text;
  };
  // Each text is compared whole, so every expected string must stay exactly as the setter writes
  // it.
  const Row rows[] = {
      {"racks 0", [&] { d.SetNumberPelkRacks(0); }, true,
       "Value(0) supplied for TvSeqeuceData.NumberPelkRacks must be between 1 and 30 inclusive."},
      {"racks 31", [&] { d.SetNumberPelkRacks(31); }, true,
       "Value(31) supplied for TvSeqeuceData.NumberPelkRacks must be between 1 and 30 inclusive."},
      {"positions 206", [&] { d.SetNumberStdSolPositions(206); }, true,
       "Value(206) supplied for TvSequenceData.NumberStdSolPositions must be between 0 and 205 inclusive."},
      {"positions -1", [&] { d.SetNumberStdSolPositions(-1); }, true,
       "Value(-1) supplied for TvSequenceData.NumberStdSolPositions must be between 0 and 205 inclusive."},
      {"PelkRack 0", [&] { d.SetPelkRack(0, rack); }, false,
       "Value(0) supplied as index parameter for TvSequenceData.PelkRack is NOT valid."},
      {"PelkRack 31", [&] { d.SetPelkRack(31, rack); }, false,
       "Value(31) supplied as index parameter for TvSequenceData.PelkRack is NOT valid."},
      {"SetStdByPos 206", [&] { d.SetStdByPos(206, pos); }, false,
       "Value(aiStdPos = 206) supplied as index parameter for TvSequenceData.Standard is out of range."},
      {"GetStdByPos 0", [&] { d.GetStdByPos(0, pos); }, false,
       "Value(aiStdPos = 0) supplied as index parameter for TvSequenceData.Standard is out of range."},
      {"GetSolution 2", [&] { list.GetSolution(2, rec); }, false,
       "Parameter(aiSolPos = 2) is out of range in call to TvSolList.Solution."},
      {"RemoveSolution 0", [&] { list.RemoveSolution(0); }, false,
       "Value(0) supplied as index parameter for TvSequenceData.RemoveSolution is NOT valid."},
      {"RackType 7", [&] { rack.SetRackType(7); }, false,
       "Parameter(aiType = 7) is out of range in call to TvAutoSamplerRack.RackType."},
      {"RackType 300", [&] { rack.SetRackType(300); }, false,
       "Parameter(aiType = 300) is out of range in call to TvAutoSamplerRack.RackType."},
      {"Position 31", [&] { rack.SetPosition(31); }, false,
       "Parameter(aiPosition = 31) is out of range in call to TvAutoSamplerRack.Position."},
      {"Position 0", [&] { rack.SetPosition(0); }, false,
       "Parameter(aiPosition = 0) is out of range in call to TvAutoSamplerRack.Position."},
      {"FirstSample 22", [&] { rack.SetFirstSamplePosition(22); }, false,
       "Parameter(aiFirstPos = 22) is out of range in call to TvAutoSamplerRack.FirstSamplePosition."},
      {"FirstSample 0", [&] { rack.SetFirstSamplePosition(0); }, false,
       "Parameter(aiFirstPos = 0) is out of range in call to TvAutoSamplerRack.FirstSamplePosition."},
  };
  // Each call must throw; the catch clause that runs tells which class came. A call that returns
  // fails the row, and an exception of any other class leaves the test.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    try {
      r.call();
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidPropertyValue& e) {
      EXPECT_TRUE(r.propertyValue);
      EXPECT_EQ(e.what(), std::string(r.text));
    } catch (const EInvalidParameter& e) {
      EXPECT_FALSE(r.propertyValue);
      EXPECT_EQ(e.what(), std::string(r.text));
    }
  }
  // Failed setters leave their fields.
  EXPECT_EQ(d.GetNumberPelkRacks(), 3);
  EXPECT_EQ(d.GetNumberStdSolPositions(), 0);
  // Rack types 7 and 300 were refused, so the SAM21 set before the rows is still there.
  EXPECT_EQ(rack.RackType(), OSTREL6X_RACKTYPE_SAM21);
  EXPECT_EQ(list.GetSolutionCount(), 1);
}

// Each bound is taken without an exception: 1 and 30 racks, 0 and 205 standard positions, standard
// index 205, first sample 21 on a SAM21 rack, and position 30.
TEST(SequenceData, SettersTakeTheEdgesOfTheirRanges) {
  SequencerFixture f;
  TvSequence seq(&f.metrics());
  TvSequenceData& d = seq.Data();
  d.SetNumberPelkRacks(30);
  d.SetNumberPelkRacks(1);
  d.SetNumberStdSolPositions(0);
  d.SetNumberStdSolPositions(205);
  EXPECT_EQ(d.GetNumberStdSolPositions(), 205);
  TvAutoSamplerRack& r = *d.GetPelkRack(30);
  r.SetRackType(OSTREL6X_RACKTYPE_SAM21);
  r.SetFirstSamplePosition(21);
  r.SetPosition(30);
  EXPECT_EQ(r.FirstSamplePosition(), 21);
  // The last field is the tube position, so the 6 written at index 205 comes back in
  // uTubePosition.
  TvSTDSOLPOSITION p{9, 8, 7, 6}, back{};
  d.SetStdByPos(205, p);
  d.GetStdByPos(205, back);
  EXPECT_EQ(back.uTubePosition, 6u);
}

// After a refused value, these two setters leave a fallback rather than the previous value: use
// returns to sample, not the rinse set just before, and first sample returns to 1, not 9.
TEST(SequenceData, UnknownUseFallsBackToSampleAndFailedFirstSampleToOne) {
  SequencerFixture f;
  TvSequence seq(&f.metrics());
  TvAutoSamplerRack& r = *seq.Data().GetPelkRack(1);
  // Rinse is accepted once it is listed in the global gRackUses; the list is cleared afterwards so
  // no other test sees it.
  gRackUses = {{SEQUENCE_RACKUSE_RINSE, "Rinse"}};
  r.SetRackUse(SEQUENCE_RACKUSE_RINSE);
  EXPECT_EQ(r.RackUse(), SEQUENCE_RACKUSE_RINSE);
  EXPECT_THROW(r.SetRackUse(99), EInvalidParameter);
  EXPECT_EQ(r.RackUse(), SEQUENCE_RACKUSE_SAMPLE);
  gRackUses.clear();

  r.SetRackType(OSTREL6X_RACKTYPE_SAM21);
  r.SetFirstSamplePosition(9);
  EXPECT_THROW(r.SetFirstSamplePosition(40), EInvalidParameter);
  EXPECT_EQ(r.FirstSamplePosition(), 1);
}

// A dilution block of three tubes, 12 to 14, on a 21-tube rack.
TEST(SequenceData, RackTypeChangeMovesOrClearsTheDilutionBlock) {
  SequencerFixture f;
  TvSequence seq(&f.metrics());
  TvAutoSamplerRack& r = *seq.Data().GetPelkRack(2);
  r.SetRackType(OSTREL6X_RACKTYPE_SAM21);
  r.SetFirstSamplePosition(15);
  r.SetFirstDilutionPosition(12);
  r.SetLastDilutionPosition(14);
  // More tubes: the block of three moves to the end.
  r.SetRackType(OSTREL6X_RACKTYPE_SAM40);
  // The block keeps its length of three and is moved to end at the last tube: 40 - 2 = 38 to 40.
  // The first sample position, 15, is inside the rack and stays.
  EXPECT_EQ(r.FirstDilutionPosition(), 38);
  EXPECT_EQ(r.LastDilutionPosition(), 40);
  EXPECT_EQ(r.FirstSamplePosition(), 15);
  // Fewer tubes than where the block starts: it goes, and so does a first sample past the end.
  r.SetFirstSamplePosition(30);
  r.SetRackType(OSTREL6X_RACKTYPE_SAM24);
  // The block starts at 38, past the 24th tube, so both ends become 0; first sample 30 is also
  // past the end and resets to 1.
  EXPECT_EQ(r.FirstDilutionPosition(), 0);
  EXPECT_EQ(r.LastDilutionPosition(), 0);
  EXPECT_EQ(r.FirstSamplePosition(), 1);
  // Dilution setters clamp to the rack.
  r.SetLastDilutionPosition(99);
  // 99 is clamped to the rack's last tube, 24. A first dilution position of 25 lies past the end
  // and clears both ends to 0.
  EXPECT_EQ(r.LastDilutionPosition(), 24);
  r.SetFirstDilutionPosition(25);
  EXPECT_EQ(r.FirstDilutionPosition(), 0);
  EXPECT_EQ(r.LastDilutionPosition(), 0);
}

// ClearPelkRacks resets type and position to 0 but keeps the first sample position, 5 here.
TEST(SequenceData, ClearPelkRacksKeepsUseAndTubes) {
  SequencerFixture f;
  TvSequence seq(&f.metrics());
  TvAutoSamplerRack& r = *seq.Data().GetPelkRack(4);
  r.SetRackType(OSTREL6X_RACKTYPE_SAM40);
  r.SetPosition(4);
  r.SetFirstSamplePosition(5);
  seq.Data().ClearPelkRacks();
  EXPECT_EQ(r.RackType(), 0);
  EXPECT_EQ(r.Position(), 0);
  EXPECT_EQ(r.FirstSamplePosition(), 5);
}

// On a zoned sampler the rack's position picks a zone: position 2 is zone index 1, which has six
// tubes. That count, not the rack type's 21, bounds the first sample: 6 is taken, and 7 is refused
// and falls back to 1. A dilution block of 3 to 4 reads back as 0 on both ends.
TEST(ZonedRacks, ZonesGiveTheTubeCountsAndFitting) {
  SequencerFixture f(SAMPLER_TYPE_ZONED);
  f.AddZones({4, 6});
  TvSequence seq(&f.metrics());
  auto* r = dynamic_cast<TvZonedSamplerRack*>(seq.Data().GetPelkRack(1));
  ASSERT_NE(r, nullptr);
  r->SetPosition(2);  // zone index 1: six tubes
  r->SetRackType(OSTREL6X_RACKTYPE_SAM21);
  r->SetFirstSamplePosition(6);
  EXPECT_EQ(r->FirstSamplePosition(), 6);
  EXPECT_THROW(r->SetFirstSamplePosition(7), EInvalidParameter);
  EXPECT_EQ(r->FirstSamplePosition(), 1);
  r->SetFirstDilutionPosition(3);
  r->SetLastDilutionPosition(4);
  EXPECT_EQ(r->FirstDilutionPosition(), 0);
  EXPECT_EQ(r->LastDilutionPosition(), 0);
  EXPECT_TRUE(r->IsFitted());
  // Position 3 has no zone among the two added, so the rack is not fitted.
  r->SetPosition(3);
  EXPECT_FALSE(r->IsFitted());
  EXPECT_TRUE(r->IsNOTFitted());

  TvAutoSamplerRack plain(&f.metrics());
  // A zoned rack refuses to take its values from a plain TvAutoSamplerRack.
  EXPECT_THROW(r->Assign(plain), EInvalidParameter);
}

// Four solutions: two labelled "A", two of type 5 and one of type 7, and one unassigned (rack 255)
// that is not used in the sequence.
TEST(SolutionList, Queries) {
  TvSolList list;
  AddSolution(list, {.type = 5, .rack = 2, .tube = 3, .label = "A"});
  AddSolution(list, {.type = 7, .rack = 2, .tube = 1, .label = "B"});
  AddSolution(list, {.type = 5, .rack = 255, .tube = 2, .label = "C", .used = false});
  AddSolution(list, {.type = 5, .rack = 7, .tube = 2, .label = "A"});

  // FindIthSolution counts 1-based among solutions of the type and skips the type 7 one, so the
  // second of type 5 is list entry 3. Index 0 finds nothing, and type 0 matches any type. Name
  // search is case-sensitive and returns the first match.
  EXPECT_EQ(list.FindIthSolution(5, 2), list.Solution(3));  // past a solution of type 7
  EXPECT_EQ(list.FindIthSolution(5, 3), list.Solution(4));
  EXPECT_EQ(list.FindIthSolution(5, 4), nullptr);
  EXPECT_EQ(list.FindIthSolution(5, 0), nullptr);
  EXPECT_EQ(list.FindIthSolution(0, 2), list.Solution(2));
  EXPECT_EQ(list.FindSolutionByName("A"), list.Solution(1));  // the first of two
  EXPECT_EQ(list.FindSolutionByName("a"), nullptr);
  // All of type 5 counts the unassigned one as well (3), while the assigned count leaves it out
  // (2).
  EXPECT_EQ(list.GetAllSolutionsOfType(5)->GetSolutionCount(), 3);
  EXPECT_EQ(list.GetAllSolutionsOfType(0)->GetSolutionCount(), 4);
  EXPECT_EQ(list.GetAssignedSolutionsOfType(5)->GetSolutionCount(), 2);

  list.Solution(2)->boolUsedInSequence = 0;
  // Both solutions on rack 2 are listed, B in tube 1 before A in tube 3. B is no longer used in
  // the sequence, so its label is wrapped as "{ B }".
  EXPECT_EQ(list.FindSolutionsOnRack(2), (std::vector<std::string>{"{ B }", "A"}));

  // Removing type 7 drops B. Removing entry 1 then drops the first A, so C moves up to entry 1.
  list.RemoveSolutionsOfType(7);
  EXPECT_EQ(list.GetSolutionCount(), 3);
  list.RemoveSolution(1);
  EXPECT_EQ(SolutionText(list.Solution(1)->suzLabel), "C");
  list.RemoveAllSolutions();
  EXPECT_EQ(list.GetSolutionCount(), 0);
}

// With five racks per tray, virtual rack 2 holds racks 2 and 7 (2 + 5), and virtual rack 5 holds
// racks 5 and 10. Rack 255 is on neither, and virtual rack 0 matches nothing. Once the tray has
// zones, the same query for rack 2 finds nothing.
TEST(SolutionList, SolutionsOnAVirtualRack) {
  SequencerFixture f;  // five racks per tray
  TvSolList list;
  AddSolution(list, {.rack = 2, .tube = 1});
  AddSolution(list, {.rack = 7, .tube = 1});
  AddSolution(list, {.rack = 5, .tube = 1});
  AddSolution(list, {.rack = 10, .tube = 1});
  AddSolution(list, {.rack = 255, .tube = 1});
  EXPECT_EQ(Places(*list.GetSolutionsOnRackX(2, f.metrics())), (std::vector<std::string>{"2/1", "7/1"}));
  EXPECT_EQ(Places(*list.GetSolutionsOnRackX(5, f.metrics())), (std::vector<std::string>{"5/1", "10/1"}));
  EXPECT_EQ(list.GetSolutionsOnRackX(0, f.metrics())->GetSolutionCount(), 0);
  f.AddZones({3});
  EXPECT_EQ(list.GetSolutionsOnRackX(2, f.metrics())->GetSolutionCount(), 0);
}

TEST(SolutionList, LabelsAreCutAndControlBytesRefused) {
  TvSolutionViewRecord rec{};
  // Labels keep at most twenty characters: 26 letters are cut to the first twenty.
  SetSolutionText(rec.suzLabel, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(SolutionText(rec.suzLabel), "abcdefghijklmnopqrst");
  SetSolutionText(rec.suzLabel, "Probe \xC3\xA9");  // é
  EXPECT_EQ(SolutionText(rec.suzLabel), "Probe \xC3\xA9");

  struct Row {
    std::string text;
    bool ok;
  };
  // CheckConfigurationText takes text that Windows-1252 can hold, including the euro sign. It
  // refuses control bytes 0x01, 0x02, 0x06 and 0x07 and any character with no Windows-1252 byte.
  const Row rows[] = {{"Sample 1", true},        {"\xE2\x82\xAC 5", true},  // euro sign: 0x80 in 1252
                      {std::string("a\x01"), false}, {std::string("a\x02" "b"), false},
                      {std::string("\x06"), false},  {std::string("\x07"), false},
                      {"\xE4\xB8\xAD", false}};  // a character Windows-1252 has no byte for
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    if (r.ok) {
      EXPECT_NO_THROW(CheckConfigurationText(r.text, "the field"));
    } else {
      try {
        CheckConfigurationText(r.text, "the field");
        ADD_FAILURE();
      } catch (const EInvalidParameter& e) {
        // rfind with position 0 finds the prefix only at the start, so this checks that the
        // message opens with the field name and ": ".
        EXPECT_EQ(std::string(e.what()).rfind("the field: ", 0), 0u) << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace ostrel64
