/*
 * Checks how a sequence's sampler racks are split into groups of platen positions, how the groups
 * are written back, and the rule and edit helpers that act on the groups. Fill writes raw rack
 * records into a TvSequence, SetGroupedRackPlatenArray reads them into a TGroupedRackPlatenArray
 * and sets numPlatens in the TGroupContext, and Shape turns the result into a string to compare.
 * UpdateSequenceDataPelkRack goes the other way, and a second build must match the first. The
 * clientApplication field picks between two rule sets: client 1 shows a standards rack in every
 * group and refuses some rack-use changes, while other clients accept them. The last tests cover
 * the audit lines produced when a changed setup is accepted.
 */
#include "ostrel64/forms/UGroupedRackPlaten.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel64 {
namespace {

// One rack as Fill writes it: its type, use and platen position, then its first sample tube and
// its dilution tube range, which most rows leave at 1, 0 and 0.
struct R {
  int type, use, position, first = 1, firstDil = 0, lastDil = 0;
};

// A sequence whose racks 1.. are `racks`, the rest not fitted (type and position 0).
void Fill(TvSequence& seq, const std::vector<R>& racks) {
  // Clearing first means that racks beyond the given list read as not fitted, so each row starts
  // from the same empty sequence.
  seq.Data().ClearPelkRacks();
  int r = 1;
  for (const R& x : racks) {
    // Racks are numbered from 1, so the first entry of the list becomes rack 1; the casts narrow
    // each value to its raw field's width, so values must fit those types.
    TvSAMPLERRACK& raw = seq.Data().GetPelkRack(r++)->RawRack();
    raw.bType = static_cast<std::uint8_t>(x.type);
    raw.bRackUse = static_cast<std::uint8_t>(x.use);
    raw.bPosition = static_cast<std::uint8_t>(x.position);
    raw.FirstSamplePosition = static_cast<std::int16_t>(x.first);
    raw.FirstDilutionPosition = static_cast<std::int16_t>(x.firstDil);
    raw.LastDilutionPosition = static_cast<std::int16_t>(x.lastDil);
  }
}

// The positions holding a rack in each group in use, as "1,2,3|1,2".
std::string Shape(const TGroupedRackPlatenArray& groups, int numPlatens) {
  std::string out;
  for (int g = 1; g <= numPlatens; ++g) {
    if (g > 1) out += "|";
    std::string row;
    for (int p = 1; p <= kGroupPositions; ++p)
      if (groups.At(g, p).rackType != 0) row += (row.empty() ? "" : ",") + std::to_string(p);
    out += row;
  }
  return out;
}

// Short names for the rack uses the rows need; the tests use them only as codes to compare.
constexpr int kStd = SEQUENCE_RACKUSE_CAL_STDS;
constexpr int kSam = SEQUENCE_RACKUSE_SAMPLE;
constexpr int kDil = SEQUENCE_RACKUSE_DILUTION;
constexpr int kCalSam = SEQUENCE_RACKUSE_CAL_SAMPLES;

TEST(TGroupedRackPlatenArray, BuildsGroupsFromTheSequence) {
  struct Row {
    const char* name;
    int client;
    std::vector<R> racks;
    std::string shape;
  };
  // Each row traces the grouping. In "a group never goes back", positions 1,2,3 fill group 1 and
  // the next rack at 1 finds that position taken, so it opens group 2 with 1,2. Under client 0,
  // going from 4 back to 3 keeps one group because 3 is still free. Under client 1 the same kind
  // of step back (4 then 2) opens a new group, and that group also shows the standards rack at 1.
  const std::vector<Row> rows = {
      {"a group never goes back", 0, {{10, kStd, 1}, {21, kSam, 2}, {21, kSam, 3}, {10, kStd, 1}, {21, kSam, 2}}, "1,2,3|1,2"},
      {"a free position takes a later rack", 0, {{21, kSam, 2}, {21, kSam, 4}, {21, kSam, 3}}, "2,3,4"},
      {"client 1: 4 then 2 opens a group", 1, {{10, kStd, 1}, {21, kSam, 4}, {21, kSam, 2}}, "1,4|1,2"},
      {"client 1: ascending positions share", 1, {{10, kStd, 1}, {21, kSam, 2}, {21, kSam, 4}}, "1,2,4"},
      {"client 1: a sample-capable rack 1 is not placed", 1, {{21, kCalSam, 1}, {21, kSam, 2}, {21, kSam, 3}}, "2,3"},
      {"no racks", 0, {}, ""},
      {"positions beyond the platen are skipped", 0, {{21, kSam, 11}, {21, kSam, 2}}, "2"},
  };
  for (const Row& r : rows) {
    TvSequence seq(nullptr);
    Fill(seq, r.racks);
    TGroupedRackPlatenArray groups;
    // numPlatens is an output: SetGroupedRackPlatenArray fills it, and Shape reads only that many
    // groups.
    TGroupContext c{.clientApplication = r.client, .standardsRackPos = 1};
    SetGroupedRackPlatenArray(groups, seq.Data(), c);
    EXPECT_EQ(Shape(groups, c.numPlatens), r.shape) << r.name;
    // Even with no racks, at least one group is counted, so Shape always prints at least one row.
    EXPECT_GE(c.numPlatens, 1) << r.name;
  }
}

TEST(TGroupedRackPlatenArray, EntriesCarryTheRackAndItsSequenceIndex) {
  TvSequence seq(nullptr);
  Fill(seq, {{10, kStd, 1}, {24, kDil, 3, 2, 20, 24}});
  TGroupedRackPlatenArray groups;
  TGroupContext c{.clientApplication = 0};
  SetGroupedRackPlatenArray(groups, seq.Data(), c);
  // The fields compared are, in order, the platen position, rack type, rack use, first sample
  // tube, first and last dilution tube, and the rack's index in the sequence; the dilution rack
  // was the second rack, so it carries 2.
  EXPECT_EQ(groups.At(1, 3), (TGroupedRackPlaten{3, 24, kDil, 2, 20, 24, 2}));
  // An empty slot still knows its position, but it has type 0, sample use, first tube 1, no
  // dilution tubes and sequence index -1, which marks it as holding no rack from the sequence.
  EXPECT_EQ(groups.At(1, 2), (TGroupedRackPlaten{2, 0, SEQUENCE_RACKUSE_SAMPLE, 1, 0, 0, -1}));
  // At is 1-based and checked: position 0, position 11 and group 31 all throw std::out_of_range.
  EXPECT_THROW(groups.At(0, 1), std::out_of_range);
  EXPECT_THROW(groups.At(1, 11), std::out_of_range);
  EXPECT_THROW(groups.At(31, 1), std::out_of_range);
}

TEST(TGroupedRackPlatenArray, ClientOneShowsAPureStandardsRackInEveryGroup) {
  TvSequence seq(nullptr);
  Fill(seq, {{10, kStd, 1}, {21, kSam, 2}, {21, kSam, 3}, {21, kSam, 2}, {21, kSam, 3}, {21, kSam, 2}});
  TGroupedRackPlatenArray groups;
  TGroupContext c{.clientApplication = 1, .standardsRackPos = 1};
  SetGroupedRackPlatenArray(groups, seq.Data(), c);
  // Positions 1,2,3, then 2,3, then 2 make three groups, because each step back to 2 meets a taken
  // position. The standards rack appears only once in the sequence, yet every group shows it with
  // sequence index 1.
  ASSERT_EQ(c.numPlatens, 3);
  for (int g = 1; g <= 3; ++g) {
    EXPECT_EQ(groups.At(g, 1).rackType, 10) << g;
    EXPECT_EQ(groups.At(g, 1).seqPosition, 1) << g;
  }
}

// Groups written into the sequence and built again are the same groups.
TEST(TGroupedRackPlatenArray, GroupsToSequenceToGroupsIsTheIdentity) {
  struct Row {
    const char* name;
    int client;
    std::vector<R> racks;
  };
  const std::vector<Row> rows = {
      {"client 0", 0, {{10, kStd, 1}, {21, kSam, 2, 3}, {21, kSam, 3}, {10, kStd, 1}, {24, kDil, 2, 1, 20, 24}}},
      {"client 0, one rack", 0, {{21, kSam, 5}}},
      {"client 1, pure standards", 1, {{10, kStd, 1}, {21, kSam, 2}, {21, kSam, 3}, {21, kSam, 2, 5}, {24, kDil, 4, 1, 3, 24}}},
      {"client 1, going back", 1, {{10, kStd, 1}, {21, kSam, 4}, {21, kSam, 2}}},
      {"client 1, calibration and samples", 1, {{21, kCalSam, 1}, {21, kSam, 2}, {21, kSam, 3}, {21, kSam, 2}}},
  };
  for (const Row& r : rows) {
    TvSequence seq(nullptr);
    Fill(seq, r.racks);
    TGroupContext c{.clientApplication = r.client, .standardsRackPos = 1};
    TGroupedRackPlatenArray first;
    SetGroupedRackPlatenArray(first, seq.Data(), c);
    // Kept before the write-back, because the second build sets c.numPlatens again and the check
    // compares the two counts.
    const int groupsInUse = c.numPlatens;
    // Writes the groups back into the same sequence data; the second build then reads only what
    // this call wrote.
    UpdateSequenceDataPelkRack(first, seq.Data(), c);
    TGroupedRackPlatenArray second;
    SetGroupedRackPlatenArray(second, seq.Data(), c);
    EXPECT_EQ(c.numPlatens, groupsInUse) << r.name;
    EXPECT_EQ(Shape(second, c.numPlatens), Shape(first, groupsInUse)) << r.name;
    // Whole-array equality goes beyond Shape: the types, uses, tube ranges and sequence indexes
    // must all come back unchanged.
    EXPECT_TRUE(second == first) << r.name;
    if (r.client == 1) {
      // The racks after the last written one hold no rack.
      int last = 1;
      // Finds the highest-numbered rack with a nonzero position, which is the last one written; if
      // there is none, it stays 1.
      for (int k = 1; k <= MAX_NUMBER_SAMPLERRACKS; ++k)
        if (seq.Data().GetPelkRack(k)->Position() != 0) last = k;
      // Every rack after that one must be reset to the empty form: type 0, sample use and first
      // tube 1.
      for (int k = last + 1; k <= MAX_NUMBER_SAMPLERRACKS; ++k) {
        const TvAutoSamplerRack& rack = *seq.Data().GetPelkRack(k);
        EXPECT_EQ(rack.RackType(), 0) << r.name << " rack " << k;
        EXPECT_EQ(rack.RackUse(), kSam) << r.name << " rack " << k;
        EXPECT_EQ(rack.FirstSamplePosition(), 1) << r.name << " rack " << k;
      }
    }
  }
}

TEST(TGroupedRackPlatenArray, ClientOneWritesTheShownStandardsRackFirst) {
  TvSequence seq(nullptr);
  Fill(seq, {{10, kStd, 1}, {21, kSam, 2}, {21, kSam, 3}});
  TGroupContext c{.clientApplication = 1, .standardsRackPos = 1};
  TGroupedRackPlatenArray groups;
  SetGroupedRackPlatenArray(groups, seq.Data(), c);
  UpdateSequenceDataPelkRack(groups, seq.Data(), c);
  const TvSequenceData& d = seq.Data();
  EXPECT_EQ(d.GetPelkRack(1)->RackType(), 10);
  EXPECT_EQ(d.GetPelkRack(1)->RackUse(), kStd);
  EXPECT_EQ(d.GetPelkRack(2)->Position(), 2);
  EXPECT_EQ(d.GetPelkRack(3)->Position(), 3);
  // With one group, the standards rack shown there is written once, as rack 1, and nothing is
  // added after rack 3; rack 4 having position 0 shows that no second group was written.
  EXPECT_EQ(d.GetPelkRack(4)->Position(), 0) << "a filler rack is no second group";
  EXPECT_EQ(groups.At(1, 3).seqPosition, 3);
}

// Rules of client 1: rows of (sequence, position, choice) -> message.
TEST(TGroupedRackPlatenArray, ClientOneRackUseRules) {
  // The three messages the client 1 rules return; an empty string means the change is allowed.
  const std::string calOnly =
      "This rack is dedicated to calibration solutions only.  It cannot be changed to contain samples or dilutions";
  const std::string needCal = "There must be at least one calibration rack";
  const std::string needSam = "There must be at least one sample rack";
  struct Row {
    const char* name;
    std::vector<R> racks;
    int position, use;  // use -1: not fitted
    std::string expected;
  };
  // Position 1 holds the standards rack, so it may switch to another calibration use but never to
  // samples or dilutions. A change is refused when it would take away the last calibration rack or
  // the last sample rack. Position 0 means nothing is selected, and that is allowed.
  const std::vector<Row> rows = {
      {"same use", {{10, kStd, 1}, {21, kSam, 2}}, 2, kSam, ""},
      {"104 to 101", {{10, kStd, 1}, {21, kSam, 2}}, 1, SEQUENCE_RACKUSE_QC_AND_CAL_STDS, ""},
      {"position 1 cannot hold samples", {{10, kStd, 1}, {21, kSam, 2}}, 1, kSam, calOnly},
      {"position 1 cannot hold dilutions", {{10, kStd, 1}, {21, kSam, 2}}, 1, kDil, calOnly},
      {"102 to 108", {{10, kStd, 1}, {21, kSam, 2}}, 2, kCalSam, ""},
      {"the last calibration rack", {{10, kStd, 1}, {21, kSam, 2}, {21, kSam, 3}}, 1, SEQUENCE_RACKUSE_RINSE, needCal},
      {"the only sample rack to standards", {{10, SEQUENCE_RACKUSE_RINSE, 1}, {21, kSam, 2}}, 2, kStd, needSam},
      {"standards beside a calibration rack", {{10, kStd, 1}, {21, kSam, 2}}, 2, kStd, ""},
      {"another sample rack remains", {{10, kStd, 1}, {21, kSam, 2}, {21, kSam, 3}}, 2, kStd, ""},
      {"the only sample rack to dilution", {{10, kStd, 1}, {21, kSam, 2}}, 2, kDil, needSam},
      {"dilution beside a sample rack", {{10, kStd, 1}, {21, kSam, 2}, {21, kSam, 3}}, 3, kDil, ""},
      {"no selection", {{10, kStd, 1}}, 0, kSam, ""},
      {"not fitted: a calibration rack", {{10, kStd, 1}, {21, kSam, 2}}, 1, -1, needCal},
      {"not fitted: the only sample rack", {{10, kStd, 1}, {21, kSam, 2}}, 2, -1, needSam},
      {"not fitted: another sample rack", {{10, kStd, 1}, {21, kSam, 2}, {21, kSam, 3}}, 2, -1, ""},
  };
  for (const Row& r : rows) {
    TvSequence seq(nullptr);
    Fill(seq, r.racks);
    TGroupContext c{.clientApplication = 1, .standardsRackPos = 1};
    TGroupedRackPlatenArray groups;
    SetGroupedRackPlatenArray(groups, seq.Data(), c);
    // A use of -1 sends the row to IsNotFittedAllowed, which asks whether the rack at that
    // position may be removed rather than changed.
    const std::string got =
        r.use < 0 ? IsNotFittedAllowed(groups, c, r.position) : IsRackUseAllowed(groups, c, r.position, r.use);
    EXPECT_EQ(got, r.expected) << r.name;
    // Any other client may do all of it.
    c.clientApplication = 0;
    const std::string other =
        r.use < 0 ? IsNotFittedAllowed(groups, c, r.position) : IsRackUseAllowed(groups, c, r.position, r.use);
    EXPECT_EQ(other, "") << r.name;
  }
}

// A type chosen while group 1 is shown is copied to that position in all kGroupCount groups. A
// type chosen in group 2 changes only group 2, leaving groups 1 and 3 at type 0.
TEST(TGroupedRackPlatenArray, ATypeChosenInGroupOneAppliesToEveryGroup) {
  TvSequence seq(nullptr);
  Fill(seq, {{10, kStd, 1}, {21, kSam, 2}, {21, kSam, 2}});
  TGroupContext c{.clientApplication = 0};
  TGroupedRackPlatenArray groups;
  SetGroupedRackPlatenArray(groups, seq.Data(), c);
  // shownGroup picks the group the change is made in, and that decides whether the change spreads.
  c.shownGroup = 1;
  ChangeRackType(groups, c, 4, 24);
  for (int g = 1; g <= kGroupCount; ++g) EXPECT_EQ(groups.At(g, 4).rackType, 24) << g;
  c.shownGroup = 2;
  ChangeRackType(groups, c, 5, 6);
  EXPECT_EQ(groups.At(2, 5).rackType, 6);
  EXPECT_EQ(groups.At(1, 5).rackType, 0);
  EXPECT_EQ(groups.At(3, 5).rackType, 0);
}

// Under client 1, giving position 3 the standards use moves standardsRackPos there and, in every
// group, turns the old standards position 1 into an empty sample slot.
TEST(TGroupedRackPlatenArray, ClientOneCalibrationUseMovesTheStandardsRack) {
  TvSequence seq(nullptr);
  Fill(seq, {{10, kStd, 1}, {21, kSam, 2}, {21, kSam, 3}});
  TGroupContext c{.clientApplication = 1, .standardsRackPos = 1};
  TGroupedRackPlatenArray groups;
  SetGroupedRackPlatenArray(groups, seq.Data(), c);
  ChangeRackUse(groups, c, 3, kStd);
  EXPECT_EQ(c.standardsRackPos, 3);
  for (int g = 1; g <= kGroupCount; ++g) {
    EXPECT_EQ(groups.At(g, 3).rackUse, kStd) << g;
    EXPECT_EQ(groups.At(g, 1).rackType, 0) << "the old standards rack at 1 is no longer fitted, group " << g;
    EXPECT_EQ(groups.At(g, 1).rackUse, kSam) << g;
  }
  // Fitting position 1 again makes it the standards rack.
  ChangeRackType(groups, c, 1, 10);
  // Fitting a type at position 1 moves the standards role back: position 1 takes the standards
  // use, position 3 returns to sample use, and the new type reaches groups past the first (group 7
  // here).
  EXPECT_EQ(c.standardsRackPos, 1);
  EXPECT_EQ(groups.At(1, 1).rackUse, kStd);
  EXPECT_EQ(groups.At(1, 3).rackUse, kSam);
  EXPECT_EQ(groups.At(7, 1).rackType, 10);
}

// Turning the dilution rack at 3 back into a sample rack also clears its first dilution tube, and
// the change reaches group 12, far past the one group in use.
TEST(TGroupedRackPlatenArray, ClientOneDilutionBackToSampleClearsTheDilutionTubes) {
  TvSequence seq(nullptr);
  Fill(seq, {{10, kStd, 1}, {21, kSam, 2}, {24, kDil, 3, 1, 20, 24}});
  TGroupContext c{.clientApplication = 1, .standardsRackPos = 1};
  TGroupedRackPlatenArray groups;
  SetGroupedRackPlatenArray(groups, seq.Data(), c);
  ChangeRackUse(groups, c, 3, kSam);
  EXPECT_EQ(groups.At(1, 3).rackUse, kSam);
  EXPECT_EQ(groups.At(1, 3).firstDilutionTube, 0);
  EXPECT_EQ(groups.At(12, 3).rackUse, kSam);
}

TEST(SetupAudit, OrdinalsAndLineFilling) {
  // Ordinal suffixes come from the last digit only, so 11, 12 and 13 read "11st", "12nd" and
  // "13rd"; 0 names the standards rack instead of a number.
  const std::pair<int, const char*> ordinals[] = {{0, "standards"}, {1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"},
                                                  {11, "11st"},     {12, "12nd"}, {13, "13rd"}, {20, "20th"}, {29, "29th"}};
  for (const auto& [n, text] : ordinals) EXPECT_EQ(ConvertNumberToString(n), text) << n;
  // Each %s takes the next argument in order, and a substituted "%s" is not expanded again;
  // placeholders left without an argument stay as they are.
  EXPECT_EQ(FormatAuditLine("a %s b %s c %s", {"1", "%s", "3"}), "a 1 b %s c 3");
  EXPECT_EQ(FormatAuditLine("%s and %s", {"x"}), "x and %s");
}

TEST(SetupAudit, LinesOfAnAcceptedSetup) {
  // backup holds the setup before the edit and current holds the accepted one; they differ in rack
  // 2's type and in rack 3's use.
  TvSequence backup(nullptr), current(nullptr);
  Fill(backup, {{10, kStd, 1}, {21, kSam, 2}, {21, kSam, 3}});
  Fill(current, {{10, kStd, 1}, {24, kSam, 2}, {21, kDil, 3}});
  // Adds one solution record that places a solution type at a rack and tube.
  auto place = [](TvSequence& s, int type, int rack, int tube) {
    TvSolutionViewRecord* rec = s.SolutionList().AddSolution();
    rec->bType = static_cast<std::uint8_t>(type);
    rec->bRack = static_cast<std::uint8_t>(rack);
    rec->Tube = static_cast<std::uint16_t>(tube);
  };
  // Backup puts type 5 at rack 2, tubes 3 and 1, and current puts it at rack 3, tube 1; type 6
  // sits in no rack and produces no line.
  place(backup, 5, 2, 3);
  place(backup, 5, 2, 1);
  place(current, 5, 3, 1);
  place(backup, 6, UNASSIGNED_RACK, 0);
  // The describe callbacks echo raw codes, so the expected lines show rack types and use codes as
  // numbers.
  TAuditSource src{.backup = &backup,
                   .current = &current,
                   .describeType = [](int t) { return "type" + std::to_string(t); },
                   .describeUse = [](int u) { return "use" + std::to_string(u); },
                   .solutionTypeName = [](int t) { return "sol" + std::to_string(t); },
                   .auditMode = true};
  // Racks are named by ordinal with the standards rack not counted, so sequence rack 2 is "1st"
  // and rack 3 is "2nd". Rack numbers in the tube line are counted the same way. Backup's starting
  // tube is reported as tube 1, although tube 3 was placed first.
  const std::vector<std::string> expected = {
      "The 1st rack has changed from rack type \"type21\" to the rack type \"type24\"",
      "The 2nd rack usage has changed from \"use102\" to \"use103\"",
      "The starting tube for solutions of type \"sol5\" has changed from (Rack 1, Tube 1) to (Rack 2, Tube 1)",
  };
  EXPECT_EQ(SetupAuditLines(src), expected);

  // When auditMode is off, no lines at all are produced.
  src.auditMode = false;
  EXPECT_TRUE(SetupAuditLines(src).empty()) << "audit mode off";
  src.auditMode = true;
  TvSequence fresh(nullptr);
  Fill(fresh, {});
  src.backup = &fresh;
  // A backup with no racks counts as a setup not made yet and gives no lines, and so does a backup
  // with racks but no placed solutions.
  EXPECT_TRUE(SetupAuditLines(src).empty()) << "racks not set up yet";
  TvSequence noTubes(nullptr);
  Fill(noTubes, {{10, kStd, 1}});
  src.backup = &noTubes;
  EXPECT_TRUE(SetupAuditLines(src).empty()) << "first time into the setup";
}

}  // namespace
}  // namespace ostrel64
