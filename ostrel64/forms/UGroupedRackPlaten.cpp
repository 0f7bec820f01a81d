/*
 * Maps between the sequence's flat list of racks and the group array. SetGroupedRackPlatenArray
 * walks sequence racks in order and opens a new group when a position is taken (for client 1, also
 * when positions go backwards). UpdateSequenceDataPelkRack walks groups and then positions to
 * write them back, recording seqPosition. For client 1, sequence rack 1 is read as a standards
 * copy placed per group and written once from the shown group. The rule checks return message
 * text, the change functions edit the array and context in place, and SetupAuditLines compares a
 * backup sequence with the current one.
 */
#include "ostrel64/forms/UGroupedRackPlaten.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace ostrel64 {

namespace {

constexpr int kClientStandardsFirst = 1;  // the client whose sequence rack 1 is the standards rack
constexpr int kFillerUse = SEQUENCE_RACKUSE_SAMPLE;

bool Inside(int group, int position) {
  return group >= 1 && group <= kGroupCount && position >= 1 && position <= kGroupPositions;
}

TGroupedRackPlaten FromRack(const TvAutoSamplerRack& rack, int seqPosition) {
  TGroupedRackPlaten e;
  e.position = rack.Position();
  e.rackType = rack.RackType();
  e.rackUse = rack.RackUse();
  e.startingTube = rack.FirstSamplePosition();
  e.firstDilutionTube = rack.FirstDilutionPosition();
  e.lastDilutionTube = rack.LastDilutionPosition();
  e.seqPosition = seqPosition;
  return e;
}

// Clamping before the cast makes out-of-range values saturate rather than wrap: Byte(300) gives
// 255, Byte(-5) gives 0, Short(40000) gives 32767.
std::int16_t Short(std::int32_t v) { return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX)); }
std::uint8_t Byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp<std::int32_t>(v, 0, 255)); }

// The position written is the caller's loop position, not e.position, so the rack lands where the
// entry sits in the array.
void WriteRack(TvSequenceData& data, int r, const TGroupedRackPlaten& e, int position) {
  TvSAMPLERRACK& raw = data.GetPelkRack(r)->RawRack();
  raw.bType = Byte(e.rackType);
  raw.bRackUse = Byte(e.rackUse);
  raw.bPosition = Byte(position);
  raw.FirstSamplePosition = Short(e.startingTube);
  raw.FirstDilutionPosition = Short(e.firstDilutionTube);
  raw.LastDilutionPosition = Short(e.lastDilutionTube);
}

// The sequence racks after the last one written hold no rack: building the groups stops at
// the first of them, so they never come back as groups of their own.
void WriteFiller(TvSequenceData& data, int r) {
  TvSAMPLERRACK& raw = data.GetPelkRack(r)->RawRack();
  raw.bType = 0;
  raw.bPosition = 0;
  raw.bRackUse = kFillerUse;
  raw.FirstSamplePosition = 1;
  raw.FirstDilutionPosition = 0;
  raw.LastDilutionPosition = 0;
}

// The position of the first selected rack and the use U it has in group 1; false when the
// rules have nothing to check.
bool RuleSubject(const TGroupedRackPlatenArray& groups, const TGroupContext& c, int position, int& use) {
  // Position 0 (no selection) fails Inside, so the caller allows the choice; the use is always
  // read from group 1, whatever group is shown.
  if (c.clientApplication != kClientStandardsFirst || !Inside(1, position)) return false;
  use = groups.At(1, position).rackUse;
  return true;
}

bool OtherPositionHas(const TGroupedRackPlatenArray& groups, int group, int position, int racks,
                      const std::function<bool(int use)>& useFits) {
  // Scans only the first min(racks, 10) positions, skipping the asking position and unfitted
  // entries; racks below 1 scans nothing and gives false.
  for (int q = 1; q <= std::min(racks, kGroupPositions); ++q) {
    if (q == position) continue;
    const TGroupedRackPlaten& e = groups.At(group, q);
    if (e.rackType != 0 && useFits(e.rackUse)) return true;
  }
  return false;
}

constexpr const char* kNeedCalibration = "There must be at least one calibration rack";
constexpr const char* kNeedSample = "There must be at least one sample rack";
constexpr const char* kCalibrationOnly =
    "This rack is dedicated to calibration solutions only.  It cannot be changed to contain samples or dilutions";

}  // namespace

TGroupedRackPlaten& TGroupedRackPlatenArray::At(int group, int position) {
  return const_cast<TGroupedRackPlaten&>(std::as_const(*this).At(group, position));
}
const TGroupedRackPlaten& TGroupedRackPlatenArray::At(int group, int position) const {
  if (!Inside(group, position))
    throw std::out_of_range("group " + std::to_string(group) + ", position " + std::to_string(position) +
                            " is outside 1..30, 1..10");
  return mEntries[static_cast<std::size_t>(group - 1)][static_cast<std::size_t>(position - 1)];
}

// SEQUENCE_RACKUSE_CAL_SAMPLES passes both this test and RackCanContainSampleSolutions, so the
// rules count such a rack as both kinds.
bool RackCanContainCalibSolutions(int use) {
  return use == SEQUENCE_RACKUSE_QC_AND_CAL_STDS || use == SEQUENCE_RACKUSE_CAL_STDS || use == SEQUENCE_RACKUSE_QC_STDS ||
         use == SEQUENCE_RACKUSE_CAL_SAMPLES;
}
bool RackCanContainSampleSolutions(int use) {
  return use == SEQUENCE_RACKUSE_SAMPLE || use == SEQUENCE_RACKUSE_CAL_SAMPLES;
}

void ClearGroupedRackPlatenArray(TGroupedRackPlatenArray& groups, const TGroupContext& c) {
  for (int g = 1; g <= kGroupCount; ++g)
    for (int p = 1; p <= kGroupPositions; ++p) {
      TGroupedRackPlaten& e = groups.At(g, p);
      e = TGroupedRackPlaten{};
      e.position = p;
      // Every entry starts unfitted (type 0) at its own position.
      e.rackUse = c.clientApplication == kClientStandardsFirst ? SEQUENCE_RACKUSE_SAMPLE : c.firstRegisteredUse;
    }
}

void SetGroupedRackPlatenArray(TGroupedRackPlatenArray& groups, const TvSequenceData& data, TGroupContext& c) {
  ClearGroupedRackPlatenArray(groups, c);
  int g = 1;
  if (c.clientApplication != kClientStandardsFirst) {
    // g only moves forward: a rack whose position is taken in group g goes to the next group where
    // it is free. Positions 1, 2, 1, 3 give group 1 positions 1 and 2, then group 2 positions 1
    // and 3, although position 3 of group 1 is free.
    for (int r = 1; r <= MAX_NUMBER_SAMPLERRACKS && g <= kGroupCount; ++r) {
      const TvAutoSamplerRack& rack = *data.GetPelkRack(r);
      const int p = rack.Position();
      if (p == 0) break;
      if (p > kGroupPositions) continue;  // no such position on the platen
      while (g <= kGroupCount && groups.At(g, p).rackType != 0) ++g;
      if (g > kGroupCount) break;
      groups.At(g, p) = FromRack(rack, r);
    }
    // g reaches 31 only through the overflow break, so the count is capped at 30; the loop below
    // keeps at least one group.
    c.numPlatens = std::min(g, kGroupCount);
    // A group opened by the last rack is in use; one opened by nothing is not.
    while (c.numPlatens > 1) {
      bool used = false;
      for (int p = 1; p <= kGroupPositions; ++p) used = used || groups.At(c.numPlatens, p).rackType != 0;
      if (used) break;
      --c.numPlatens;
    }
    return;
  }
  // Client 1: sequence rack 1 is never placed by its own position; when it cannot hold samples, a
  // copy goes to position s of each group reached.
  const TvAutoSamplerRack& first = *data.GetPelkRack(1);
  const int s = c.standardsRackPos;
  const bool pureCalibration = !RackCanContainSampleSolutions(first.RackUse()) && Inside(1, s);
  TGroupedRackPlaten standards = FromRack(first, 1);
  standards.position = s;
  standards.startingTube = 1;
  standards.firstDilutionTube = standards.lastDilutionTube = 0;
  // Called before each rack is placed, so the copy already fills position s of group g and a later
  // rack at position s moves on to a new group.
  auto putStandards = [&](int group) {
    if (pureCalibration && group <= kGroupCount && groups.At(group, s).rackType == 0) groups.At(group, s) = standards;
  };
  int previous = 0;  // the position of the rack placed last
  for (int r = 2; r <= MAX_NUMBER_SAMPLERRACKS; ++r) {
    putStandards(g);
    const TvAutoSamplerRack& rack = *data.GetPelkRack(r);
    const int p = rack.Position();
    if (p == 0) break;
    if (p > kGroupPositions) continue;
    while (g <= kGroupCount && groups.At(g, p).rackType != 0) ++g;
    // A position lower than the previous rack's starts a new loading even when the slot is free:
    // positions 2, 3, 1 put 2 and 3 in group 1 and 1 in group 2. The test needs group g to hold
    // the previous rack, so it adds no step once the while loop has moved to a fresh group.
    if (g <= kGroupCount && previous > p && groups.At(g, previous).rackType != 0) ++g;  // going back: a new loading
    if (g > kGroupCount) break;
    groups.At(g, p) = FromRack(rack, r);
    previous = p;
  }
  // After an overflow g is 31; capping it lets the last putStandards reach group 30, and
  // numPlatens is the last group reached, with no trimming.
  if (g > kGroupCount) g = kGroupCount;
  putStandards(g);
  c.numPlatens = g;
}

void UpdateSequenceDataPelkRack(TGroupedRackPlatenArray& groups, TvSequenceData& data, const TGroupContext& c) {
  data.ClearPelkRacks();
  int n = 1;
  bool pureCalibration = false;
  int s = 0;
  // The standards rack is written once, as sequence rack 1, from the shown group's entry at s;
  // other racks start at sequence rack 2.
  if (c.clientApplication == kClientStandardsFirst && Inside(c.shownGroup, c.standardsRackPos)) {
    s = c.standardsRackPos;
    const TGroupedRackPlaten& standards = groups.At(c.shownGroup, s);
    WriteRack(data, 1, standards, s);
    pureCalibration = !RackCanContainSampleSolutions(standards.rackUse);
    n = 2;
  }
  // For client 1, group 1 with positions 2 and 5 and group 2 with position 1 become sequence racks
  // 2, 3, 4 at positions 2, 5, 1, and reading them back reopens group 2 at the drop from 5 to 1.
  // Entries past 30 sequence racks are not written.
  for (int g = 1; g <= kGroupCount && n <= MAX_NUMBER_SAMPLERRACKS; ++g)
    for (int p = 1; p <= kGroupPositions && n <= MAX_NUMBER_SAMPLERRACKS; ++p) {
      TGroupedRackPlaten& e = groups.At(g, p);
      // When the standards rack cannot hold samples, position s holds its per-group copy and is
      // skipped in every group.
      if (e.rackType == 0 || (pureCalibration && p == s)) continue;
      WriteRack(data, n, e, p);
      e.seqPosition = n;
      ++n;
    }
  if (c.clientApplication == kClientStandardsFirst)
    for (int r = n; r <= MAX_NUMBER_SAMPLERRACKS; ++r) WriteFiller(data, r);
}

std::string IsNotFittedAllowed(const TGroupedRackPlatenArray& groups, const TGroupContext& c, int position) {
  int use = 0;
  if (!RuleSubject(groups, c, position, use)) return {};
  // A rack that can hold calibration solutions is never allowed to become unfitted here, whatever
  // else is fitted.
  if (RackCanContainCalibSolutions(use)) return kNeedCalibration;
  // This scan uses the shown group (clamped to 1..30), while the use checked comes from group 1.
  if (OtherPositionHas(groups, std::clamp(c.shownGroup, 1, kGroupCount), position, c.racksWithExtension,
                       RackCanContainSampleSolutions))
    return {};
  return kNeedSample;
}

std::string IsRackUseAllowed(const TGroupedRackPlatenArray& groups, const TGroupContext& c, int position, int newUse) {
  int u = 0;
  if (!RuleSubject(groups, c, position, u)) return {};
  // Checks run in order and the first match decides: the swap between calibration and
  // QC-and-calibration standards passes even at position 1, while sample to calibration samples at
  // position 1 is refused before the check that would allow it.
  if (newUse == u) return {};
  if ((u == SEQUENCE_RACKUSE_CAL_STDS && newUse == SEQUENCE_RACKUSE_QC_AND_CAL_STDS) ||
      (u == SEQUENCE_RACKUSE_QC_AND_CAL_STDS && newUse == SEQUENCE_RACKUSE_CAL_STDS))
    return {};
  if (position == 1 && (newUse == SEQUENCE_RACKUSE_SAMPLE || newUse == SEQUENCE_RACKUSE_DILUTION ||
                        newUse == SEQUENCE_RACKUSE_CAL_SAMPLES))
    return kCalibrationOnly;
  if (u == SEQUENCE_RACKUSE_SAMPLE && newUse == SEQUENCE_RACKUSE_CAL_SAMPLES) return {};
  if (RackCanContainCalibSolutions(u) && !RackCanContainCalibSolutions(newUse)) return kNeedCalibration;
  // Example: position 3 going from sample to calibration standards is allowed when group 1 has
  // position 4 fitted as sample; with no such rack the sample message is returned.
  if (RackCanContainSampleSolutions(u) && RackCanContainCalibSolutions(newUse) && newUse != SEQUENCE_RACKUSE_CAL_SAMPLES)
    return OtherPositionHas(groups, 1, position, c.racksWithExtension,
                            [](int use) {
                              return use == SEQUENCE_RACKUSE_SAMPLE || use == SEQUENCE_RACKUSE_CAL_STDS ||
                                     use == SEQUENCE_RACKUSE_CAL_SAMPLES;
                            })
               ? std::string()
               : std::string(kNeedSample);
  if (RackCanContainSampleSolutions(u) && newUse == SEQUENCE_RACKUSE_DILUTION)
    return OtherPositionHas(groups, 1, position, c.racksWithExtension,
                            [](int use) {
                              return use == SEQUENCE_RACKUSE_SAMPLE || use == SEQUENCE_RACKUSE_DILUTION ||
                                     use == SEQUENCE_RACKUSE_CAL_SAMPLES;
                            })
               ? std::string()
               : std::string(kNeedSample);
  return {};
}

void ChangeRackType(TGroupedRackPlatenArray& groups, TGroupContext& c, int p, int type) {
  // A position outside 1..10 changes nothing.
  const int G = std::clamp(c.shownGroup, 1, kGroupCount);
  if (!Inside(G, p)) return;
  // The old position is set to sample before position 1 is set to calibration standards, so when
  // the standards were already at 1 the final use is calibration standards with starting tube 1.
  if (c.clientApplication == kClientStandardsFirst && groups.At(G, p).rackType == 0 && type != 0 && p == 1 &&
      Inside(1, c.standardsRackPos)) {
    // Fitting a rack again at position 1 makes it the standards rack.
    for (int g = 1; g <= kGroupCount; ++g) {
      groups.At(g, c.standardsRackPos).rackUse = SEQUENCE_RACKUSE_SAMPLE;
      groups.At(g, c.standardsRackPos).startingTube = 1;
      groups.At(g, 1).rackUse = SEQUENCE_RACKUSE_CAL_STDS;
    }
    c.standardsRackPos = 1;
  }
  // A type chosen in group 1 applies to that position in all 30 groups and resets their position
  // fields; in any other group only that entry changes.
  if (G == 1) {
    for (int g = 1; g <= kGroupCount; ++g) {
      groups.At(g, p).rackType = type;
      groups.At(g, p).position = p;
    }
  } else {
    groups.At(G, p).rackType = type;
  }
}

void ChangeRackUse(TGroupedRackPlatenArray& groups, TGroupContext& c, int p, int use) {
  const int G = std::clamp(c.shownGroup, 1, kGroupCount);
  if (!Inside(G, p)) return;
  if (c.clientApplication != kClientStandardsFirst) {
    groups.At(G, p).rackUse = use;
    return;
  }
  const int s = c.standardsRackPos;
  if (RackCanContainCalibSolutions(use) && Inside(1, s)) {
    // The rack given a calibration use becomes the standards rack of every group; the old
    // one becomes a sample rack.
    bool wasCalibSamples = false;
    for (int g = 1; g <= kGroupCount; ++g) {
      // The test reads group 1's old standards entry, which the first pass sets to sample; the
      // latch carries the first pass's answer into every later group.
      wasCalibSamples = wasCalibSamples || groups.At(1, s).rackUse == SEQUENCE_RACKUSE_CAL_SAMPLES;
      TGroupedRackPlaten& old = groups.At(g, s);
      if (wasCalibSamples) {
        // When the old standards were calibration samples, each group's slot at s stays fitted,
        // taking the previous group's type when empty, and restarts at tube 1.
        if (old.rackType == 0 && g > 1) old.rackType = groups.At(g - 1, s).rackType;
        old.startingTube = 1;
      }
      old.rackUse = SEQUENCE_RACKUSE_SAMPLE;
      // Set after the old slot is reset, so when p equals s the new use is what remains.
      groups.At(g, p).rackUse = use;
      // Moving the standards off position 1 unfits position 1 in every group; moving them onto it
      // gives position 1 type 11 in every group.
      if (s == 1 && p != 1) groups.At(g, 1).rackType = 0;
      if (p == 1 && s != 1) groups.At(g, 1).rackType = 11;
    }
    c.standardsRackPos = p;
    return;
  }
  // Turning a dilution rack back to sample applies to that position in all groups and clears its
  // first dilution tube.
  if (groups.At(G, p).rackUse == SEQUENCE_RACKUSE_DILUTION && use == SEQUENCE_RACKUSE_SAMPLE) {
    for (int g = 1; g <= kGroupCount; ++g) {
      groups.At(g, p).rackUse = SEQUENCE_RACKUSE_SAMPLE;
      groups.At(g, p).firstDilutionTube = 0;
    }
    return;
  }
  groups.At(G, p).rackUse = use;
}

std::string ConvertNumberToString(int n) {
  if (n == 0) return "standards";
  // Only the last digit picks the suffix: 22 gives "22nd", 103 gives "103rd".
  const int last = n % 10;
  const char* suffix = last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

std::string FormatAuditLine(std::string pattern, const std::vector<std::string>& values) {
  std::size_t from = 0;
  // Extra values are ignored and surplus "%s" stay as they are: ("a %s b %s", {"x"}) gives "a x b
  // %s".
  for (const std::string& v : values) {
    const std::size_t at = pattern.find("%s", from);
    if (at == std::string::npos) break;
    pattern.replace(at, 2, v);
    from = at + v.size();  // a value that holds "%s" is not filled in again
  }
  return pattern;
}

namespace {

// The smallest (rack, tube) of the assigned solutions of a type, rack one less than stored;
// (-1, -1) when there are none.
std::pair<int, int> FindStartingTube(const TvSolList& list, int type) {
  const TvSolListPtr solutions = list.GetAssignedSolutionsOfType(type);
  std::pair<int, int> best{-1, -1};
  bool any = false;
  for (int i = 1; i <= solutions->GetSolutionCount(); ++i) {
    const TvSolutionViewRecord* s = solutions->Solution(i);
    const std::pair<int, int> here{static_cast<int>(s->bRack) - 1, static_cast<int>(s->Tube)};
    // Pairs compare rack first, then tube, so (0, 9) beats (1, 2).
    if (!any || here < best) best = here;
    any = true;
  }
  return best;
}

constexpr int kLastSolutionType = 37;

}  // namespace

std::vector<std::string> SetupAuditLines(const TAuditSource& src) {
  std::vector<std::string> lines;
  if (!src.auditMode || !src.backup || !src.current) return lines;
  const TvSequenceData& before = src.backup->Data();
  const TvSequenceData& after = src.current->Data();
  bool anyType = false;
  for (int r = 1; r <= MAX_NUMBER_SAMPLERRACKS; ++r) anyType = anyType || before.GetPelkRack(r)->RackType() != 0;
  if (!anyType) return lines;  // racks not set up yet
  bool anyStart = false;
  for (int t = 1; t <= kLastSolutionType && !anyStart; ++t)
    anyStart = FindStartingTube(src.backup->SolutionList(), t).first != -1;
  if (!anyStart) return lines;  // first time into the setup
  // A missing describer prints the number itself, e.g. type 3 as "3".
  auto text = [](const std::function<std::string(int)>& f, int v) { return f ? f(v) : std::to_string(v); };
  for (int r = 1; r <= MAX_NUMBER_SAMPLERRACKS; ++r) {
    const TvAutoSamplerRack& a = *before.GetPelkRack(r);
    const TvAutoSamplerRack& b = *after.GetPelkRack(r);
    // Sequence rack r is named by r - 1, so rack 1 reads "standards" and rack 2 "1st".
    if (a.RackType() != b.RackType())
      lines.push_back(FormatAuditLine("The %s rack has changed from rack type \"%s\" to the rack type \"%s\"",
                                      {ConvertNumberToString(r - 1), text(src.describeType, a.RackType()),
                                       text(src.describeType, b.RackType())}));
    if (a.RackUse() != b.RackUse())
      lines.push_back(FormatAuditLine("The %s rack usage has changed from \"%s\" to \"%s\"",
                                      {ConvertNumberToString(r - 1), text(src.describeUse, a.RackUse()),
                                       text(src.describeUse, b.RackUse())}));
  }
  for (int t = 1; t <= kLastSolutionType; ++t) {
    const auto was = FindStartingTube(src.backup->SolutionList(), t);
    const auto now = FindStartingTube(src.current->SolutionList(), t);
    // A type found in only one of the two sequences shows (-1, -1) on the other side.
    if (was == now) continue;
    lines.push_back(FormatAuditLine(
        "The starting tube for solutions of type \"%s\" has changed from (Rack %s, Tube %s) to (Rack %s, Tube %s)",
        {text(src.solutionTypeName, t), std::to_string(was.first), std::to_string(was.second),
         std::to_string(now.first), std::to_string(now.second)}));
  }
  return lines;
}

}  // namespace ostrel64

namespace ostrel64 {

void CopySeqData(const TvSequence& source, TvSequence& destination) {
  // Copying onto itself would first empty the list being read.
  if (&source == &destination) return;
  TvSolList& list = destination.SolutionList();
  list.RemoveAllSolutions();
  for (int i = 1; i <= source.SolutionList().GetSolutionCount(); ++i) list.AddCopy(*source.SolutionList().Solution(i));
  const TvSequenceData& s = source.Data();
  TvSequenceData& d = destination.Data();
  d.SetNumberPelkRacks(s.GetNumberPelkRacks());
  d.SetNumberStdSolPositions(s.GetNumberStdSolPositions());
  d.SetStandardAdditionsWS(s.StandardAdditionsWS());
  d.SetRackExtensionFitted(s.RackExtensionFitted());
  d.SetUseCustomRacks(s.UseCustomRacks());
  for (int r = 1; r <= MAX_NUMBER_SAMPLERRACKS; ++r) d.GetPelkRack(r)->UpdateFromTvPelkRack(s.GetPelkRack(r)->SamplerRack());
  for (int i = 1; i <= MAX_NUMBER_STDSOLPOSITIONS; ++i) {
    TvSTDSOLPOSITION rec{};
    s.GetStdByPos(i, rec);
    d.SetStdByPos(i, rec);
  }
  d.SetTrayRecord(s.TrayRecord());
}

}  // namespace ostrel64
