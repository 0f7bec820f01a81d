// The groups of the sampler setup form, without widgets. A sequence holds up to 30 racks, each
// with a platen position, and the platen has 10 positions: the form shows the sequence as
// groups (loadings of the platen), 30 groups of 10 positions of TGroupedRackPlaten. This unit
// builds the groups from the sequence and writes them back, applies a rack type or use
// chosen for a position (with the rules of client application 1, whose sequence rack 1 is
// the standards rack), and makes the audit lines of an accepted setup.
//
//   TGroupedRackPlatenArray groups;  TGroupContext c{.clientApplication = 1};
//   SetGroupedRackPlatenArray(groups, sequence.Data(), c);  ...  UpdateSequenceDataPelkRack(groups, sequence.Data(), c);
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ostrel64/sequencer/USequenceProperties.h"

namespace ostrel64 {

inline constexpr int kGroupCount = 30;
inline constexpr int kGroupPositions = 10;

struct TGroupedRackPlaten {
  std::int32_t position = 0;
  std::int32_t rackType = 0;  // 0: no rack here in this group
  std::int32_t rackUse = 0;
  std::int32_t startingTube = 1;
  std::int32_t firstDilutionTube = 0;
  std::int32_t lastDilutionTube = 0;
  std::int32_t seqPosition = -1;  // the sequence rack (1..30) it came from or went to
  bool operator==(const TGroupedRackPlaten&) const = default;
};

class TGroupedRackPlatenArray {
 public:
  // Group 1..30, position 1..10; std::out_of_range outside.
  TGroupedRackPlaten& At(int group, int position);
  const TGroupedRackPlaten& At(int group, int position) const;
  bool operator==(const TGroupedRackPlatenArray&) const = default;

 private:
  std::array<std::array<TGroupedRackPlaten, kGroupPositions>, kGroupCount> mEntries{};
};

// What the group operations read and keep beside the array: the client application kind,
// the code of the first registered rack use, the group shown (G), the standards rack's
// position (S) and the number of groups in use.
struct TGroupContext {
  int clientApplication = 0;
  int firstRegisteredUse = SEQUENCE_RACKUSE_SAMPLE;
  int shownGroup = 1;
  int standardsRackPos = 1;
  int numPlatens = 0;
  // Positions the rules look at for another sample rack (the geometry's racks with extension).
  int racksWithExtension = kGroupPositions;
};

bool RackCanContainCalibSolutions(int use);   // 101, 104, 105, 108
bool RackCanContainSampleSolutions(int use);  // 102, 108

void ClearGroupedRackPlatenArray(TGroupedRackPlatenArray& groups, const TGroupContext& c);
// Sequence to groups. Sets numPlatens to the last group in use (at least 1).
void SetGroupedRackPlatenArray(TGroupedRackPlatenArray& groups, const TvSequenceData& data, TGroupContext& c);
// Groups to sequence; each written entry's seqPosition becomes its sequence rack. With
// client 1 the sequence racks after the last written one are left unfitted (type 0,
// position 0, use 102, first sample 1), so that building the groups again gives the same
// groups.
void UpdateSequenceDataPelkRack(TGroupedRackPlatenArray& groups, TvSequenceData& data, const TGroupContext& c);

// The rules of client 1 (every choice is allowed for other clients): "" when the choice is
// allowed, else the message to show. `position` is the first selected rack's platen
// position, 0 for no selection (allowed).
std::string IsNotFittedAllowed(const TGroupedRackPlatenArray& groups, const TGroupContext& c, int position);
std::string IsRackUseAllowed(const TGroupedRackPlatenArray& groups, const TGroupContext& c, int position, int newUse);

// A rack type or use given to the rack at `position` of the shown group (the rules are the
// caller's to consult first). May move the standards rack (c.standardsRackPos).
void ChangeRackType(TGroupedRackPlatenArray& groups, TGroupContext& c, int position, int type);
void ChangeRackUse(TGroupedRackPlatenArray& groups, TGroupContext& c, int position, int use);

// "standards" for 0, else 1st, 2nd, 3rd, 4th ... (11, 12, 13 take st, nd, rd).
std::string ConvertNumberToString(int n);
// Replaces each "%s" in turn by the next value.
std::string FormatAuditLine(std::string pattern, const std::vector<std::string>& values);

struct TAuditSource {
  const TvSequence* backup = nullptr;
  const TvSequence* current = nullptr;
  std::function<std::string(int rackType)> describeType;
  std::function<std::string(int use)> describeUse;
  std::function<std::string(int solutionType)> solutionTypeName;
  bool auditMode = false;
};
// The lines an accepted setup adds to the audit log; none when the audit mode is off, when
// all 30 racks of the backup have type 0 or when no solution type of the backup has a tube.
std::vector<std::string> SetupAuditLines(const TAuditSource& source);

}  // namespace ostrel64

namespace ostrel64 {

// The backup copy of the setup form: the destination's solutions become field-by-field copies
// of the source's, and its sequence data take the source's counts, flags, 30 racks, 205
// standard positions and tray record.
void CopySeqData(const TvSequence& source, TvSequence& destination);

}  // namespace ostrel64
