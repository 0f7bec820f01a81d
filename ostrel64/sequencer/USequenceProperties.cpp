/*
 * Holds the sequence's data model: rack records for each sampler position, in a plain kind and a
 * zone-tray kind, the sequence's rack and standard-position tables, and the solution list. Setters
 * check their argument and throw EInvalidParameter or EInvalidPropertyValue; the rack setters keep
 * sample and dilution positions within the tube count of the rack type or, on zone trays, of the
 * zone. TvSequenceData creates one rack object per sampler position, its kind chosen by the
 * sampler type, and TvSolList owns its records through unique_ptr, so the pointers it hands out
 * stay put until a record is removed.
 */
#include "ostrel64/sequencer/USequenceProperties.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "ostrel64/sequencer/USequenceLayout.h"
#include "platform/codepage/codepage.h"
#include "platform/codepage/utf8.h"

namespace ostrel64 {

TvSequence* gSetupSequence = nullptr;

namespace {

std::string Dec(long long v) { return std::to_string(v); }

// The text reads, for example, "Parameter(aiType = 300) is out of range in call to
// TvAutoSamplerRack.RackType."; because the function is noreturn, no caller code after it runs.
[[noreturn]] void RaiseParameter(const std::string& name, long long value, const std::string& place) {
  throw EInvalidParameter(CreateExceptionString(ekParameter, name, Dec(value), erOutOfRange, place));
}

// A rack type whose tubes a zone-tray rack may leave uncounted.
constexpr int kRackTypeAnyZone = 14;

}  // namespace

// An unknown reason still gives a sentence, ending in "<problem unknown>", but an unknown kind
// discards every other argument and gives "Unknown exception.".
std::string CreateExceptionString(int kind, const std::string& name, const std::string& value, int reason,
                                  const std::string& place) {
  std::string why;
  switch (reason) {
    case erInvalid: why = "invalid"; break;
    case erNotAssigned: why = "not assigned"; break;
    case erOutOfRange: why = "out of range"; break;
    default: why = "<problem unknown>"; break;
  }
  switch (kind) {
    case ekIndexParameter:
      return "Value(" + name + " = " + value + ") supplied as index parameter for " + place + " is " + why + ".";
    case ekParameter: return "Parameter(" + name + " = " + value + ") is " + why + " in call to " + place + ".";
    case ekDataMember: return "Data Member(" + name + " = " + value + ") is " + why + " in " + place + ".";
    default: return "Unknown exception.";
  }
}

void ProceduralException(const std::string& text) { throw EInvalidParameter(text); }

// Bytes 1, 2, 6 and 7 are refused first, and the message names the byte in decimal; only then must
// the whole text convert to code page 1252, and the converter's own error text is passed on.
void CheckConfigurationText(const std::string& utf8, const std::string& field) {
  for (const char c : utf8) {
    if (c == '\x01' || c == '\x02' || c == '\x06' || c == '\x07') {
      throw EInvalidParameter(field + ": the text holds the control character " + Dec(static_cast<unsigned char>(c)) +
                              ", which a configuration text cannot carry.");
    }
  }
  if (auto r = platform::codepage::utf8_to_cp1252(utf8); !r.ok()) {
    throw EInvalidParameter(field + ": " + r.error);
  }
}

// Reads up to the first zero unit; a field filled to all 21 units with no zero still stops at 21.
std::string SolutionText(const char16_t (&field)[21]) {
  std::size_t n = 0;
  while (n < 21 && field[n] != 0) ++n;
  return platform::codepage::utf16_to_utf8(std::u16string_view(field, n));
}

void SetSolutionText(char16_t (&field)[21], const std::string& utf8, int max) {
  // At most 20 units are copied, so the 21st always stays zero, and the field is cleared first so
  // that no tail of older text remains.
  max = std::clamp(max, 0, 20);
  std::u16string wide = platform::codepage::utf8_to_utf16(utf8);
  // Example: max 3 and the text "ab" followed by one character outside the basic plane give four
  // units; n is 3 and unit 3 is a high surrogate, so only "ab" is kept.
  std::size_t n = std::min<std::size_t>(wide.size(), static_cast<std::size_t>(max));
  // Never cut a surrogate pair in half.
  if (n > 0 && n < wide.size() && wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) --n;
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy_n(wide.begin(), n, field);
}

// ---------------------------------------------------------------------------------------
// TvAutoSamplerRack

TvAutoSamplerRack::TvAutoSamplerRack(TvAutosamplerMetrics* metrics) : mMetrics(metrics) {
  // The most derived class's defaults are set by the owner after construction as well;
  // a virtual call here would reach only this class.
  TvAutoSamplerRack::FillDefaultAutosamplerRack();
}

// The tube count of the current type comes from the metrics, with negatives read as 0, and it is 0
// when there are no metrics.
int TvAutoSamplerRack::TubesOfType() const {
  return mMetrics == nullptr ? 0 : std::max(0, mMetrics->NumberOfTubes(RackType()));
}

// A new type keeps the positions inside its tube count n: a dilution range starting past n is
// cleared, one running past n is cut at n, and any remaining range is moved to end at n with its
// length kept; a first sample position past n returns to 1.
void TvAutoSamplerRack::SetRackType(int type) {
  if (mMetrics == nullptr || !mMetrics->RackTypeIsValid(type) || type < 0 || type > 255) {
    RaiseParameter("aiType", type, "TvAutoSamplerRack.RackType");
  }
  mSamplerRack.bType = static_cast<std::uint8_t>(type);
  const int n = TubesOfType();
  auto& r = mSamplerRack;
  if (n < r.FirstDilutionPosition) r.FirstDilutionPosition = r.LastDilutionPosition = 0;
  if (n < r.LastDilutionPosition) r.LastDilutionPosition = static_cast<std::int16_t>(n);
  // Example: with n = 10, dilution 3..5 has length 3 and becomes 8..10; with n = 4, the range 3..6
  // is cut to 3..4 first and then stays 3..4.
  if (r.FirstDilutionPosition != 0 && r.LastDilutionPosition != 0) {
    const int length = r.LastDilutionPosition - r.FirstDilutionPosition + 1;
    r.LastDilutionPosition = static_cast<std::int16_t>(n);
    r.FirstDilutionPosition = static_cast<std::int16_t>(n - length + 1);
  }
  if (n < r.FirstSamplePosition) r.FirstSamplePosition = 1;
}

// On a refused use the rack falls back to sample use before throwing, so the old value does not
// survive.
void TvAutoSamplerRack::SetRackUse(int use) {
  if (mMetrics == nullptr || use < 0 || use > 255 || !mMetrics->RackUseIsValid(use)) {
    mSamplerRack.bRackUse = SEQUENCE_RACKUSE_SAMPLE;
    RaiseParameter("aiUse", use, "TvAutoSamplerRack.RackUse");
  }
  mSamplerRack.bRackUse = static_cast<std::uint8_t>(use);
}

void TvAutoSamplerRack::SetPosition(int position) {
  if (position < 1 || position > MAX_NUMBER_SAMPLERRACKS) {
    RaiseParameter("aiPosition", position, "TvAutoSamplerRack.Position");
  }
  mSamplerRack.bPosition = static_cast<std::uint8_t>(position);
}

void TvAutoSamplerRack::SetFirstSamplePosition(int position) {
  const int n = TubesOfType();
  // A rack without a known type keeps any position a rack could have; one with a type only
  // its own tubes.
  const int max = n > 0 ? n : std::numeric_limits<std::int16_t>::max();
  // So a typed rack whose tube count is unknown (n = 0) refuses every position; a refusal resets
  // the position to 1 before throwing.
  if (position < 1 || position > max || (n == 0 && RackType() != 0)) {
    mSamplerRack.FirstSamplePosition = 1;
    RaiseParameter("aiFirstPos", position, "TvAutoSamplerRack.FirstSamplePosition");
  }
  mSamplerRack.FirstSamplePosition = static_cast<std::int16_t>(position);
}

// A negative position throws, but a position past the tube count clears the whole range to 0
// instead of throwing; with no type (n = 0) that happens for any positive position.
void TvAutoSamplerRack::SetFirstDilutionPosition(int position) {
  const int n = TubesOfType();
  if (position < 0) RaiseParameter("aiFirstPos", position, "TvAutoSamplerRack.FirstDilutionPosition");
  if (position > n) {
    mSamplerRack.FirstDilutionPosition = mSamplerRack.LastDilutionPosition = 0;
  } else {
    mSamplerRack.FirstDilutionPosition = static_cast<std::int16_t>(position);
  }
}

void TvAutoSamplerRack::SetLastDilutionPosition(int position) {
  const int n = TubesOfType();
  if (position < 0) RaiseParameter("aiLastPos", position, "TvAutoSamplerRack.LastDilutionPosition");
  // The position is clipped rather than refused: with 8 tubes, 12 is stored as 8.
  mSamplerRack.LastDilutionPosition = static_cast<std::int16_t>(position > n ? n : position);
}

void TvAutoSamplerRack::FillDefaultAutosamplerRack() {
  auto& r = mSamplerRack;
  r.bType = 0;
  r.bRackUse = SEQUENCE_RACKUSE_SAMPLE;
  r.bPosition = 0;
  r.FirstSamplePosition = 1;
  r.FirstDilutionPosition = 0;
  r.LastDilutionPosition = 0;
}

bool TvAutoSamplerRack::IsFitted() const {
  return RackType() != 0 && mMetrics != nullptr && mMetrics->RackTypeIsValid(RackType());
}

bool TvAutoSamplerRack::IsNOTFitted() const { return RackType() == 0; }

void TvAutoSamplerRack::Assign(const TvAutoSamplerRack& source) { UpdateFromTvPelkRack(source.AsTvPelkRack()); }

// ---------------------------------------------------------------------------------------
// TvZonedSamplerRack

TvZonedSamplerRack::TvZonedSamplerRack(TvAutosamplerMetrics* metrics) : TvAutoSamplerRack(metrics) {
  TvZonedSamplerRack::FillDefaultAutosamplerRack();
}

// The zone is found from the rack's position converted to sampler numbering; no metrics or no zone
// there gives 0 tubes.
int TvZonedSamplerRack::ZoneTubeCount() const {
  if (mMetrics == nullptr) return 0;
  const TvZone* zone = mMetrics->Tray().GetZone(mMetrics->ConvertOneBasedRackToSamplerRack(Position()));
  return zone == nullptr ? 0 : zone->GetTubeCount();
}

// Unlike the plain rack, this makes no tube-count adjustment: the first sample position simply
// returns to 1 and dilution is left alone.
void TvZonedSamplerRack::SetRackType(int type) {
  if (mMetrics == nullptr || !mMetrics->RackTypeIsValid(type) || type < 0 || type > 255) {
    RaiseParameter("aiType", type, "TvAutoSamplerRack.RackType");
  }
  mSamplerRack.bType = static_cast<std::uint8_t>(type);
  mSamplerRack.FirstSamplePosition = 1;
}

void TvZonedSamplerRack::SetRackUse(int use) { TvAutoSamplerRack::SetRackUse(use); }
void TvZonedSamplerRack::SetPosition(int position) { TvAutoSamplerRack::SetPosition(position); }

void TvZonedSamplerRack::SetFirstSamplePosition(int position) {
  const int n = ZoneTubeCount();
  const int max = n > 0 ? n : std::numeric_limits<std::int16_t>::max();
  // A zone without a tube count accepts positions only for type 0 or the any-zone type; any other
  // type is refused outright.
  const bool uncounted = n == 0 && RackType() != 0 && RackType() != kRackTypeAnyZone;
  if (position < 1 || position > max || uncounted) {
    mSamplerRack.FirstSamplePosition = 1;
    RaiseParameter("aiFirstPos", position, "TvAutoSamplerRack.FirstSamplePosition");
  }
  mSamplerRack.FirstSamplePosition = static_cast<std::int16_t>(position);
}

// Zone racks carry no dilution range: whatever is asked, both ends stay 0.
void TvZonedSamplerRack::SetFirstDilutionPosition(int) { mSamplerRack.FirstDilutionPosition = 0; }
void TvZonedSamplerRack::SetLastDilutionPosition(int) { mSamplerRack.LastDilutionPosition = 0; }

void TvZonedSamplerRack::FillDefaultAutosamplerRack() {
  TvAutoSamplerRack::FillDefaultAutosamplerRack();
  // This has a side effect on the shared metrics: the tray's selected zone becomes this rack's
  // position.
  if (mMetrics != nullptr) mMetrics->Tray().SelectedZone = Position();
}

// Fitted depends only on the tray having at least Position() zones; the rack type plays no part.
bool TvZonedSamplerRack::IsFitted() const {
  return mMetrics != nullptr && mMetrics->Tray().GetZoneCount() >= Position();
}

bool TvZonedSamplerRack::IsNOTFitted() const { return !IsFitted(); }

void TvZonedSamplerRack::Assign(const TvAutoSamplerRack& source) {
  // Only another zone rack may be copied in; the base copy runs after this check.
  if (dynamic_cast<const TvZonedSamplerRack*>(&source) == nullptr) {
    throw EInvalidParameter("Invalid class typecast: a zone rack takes only another zone rack.");
  }
  TvAutoSamplerRack::Assign(source);
}

// ---------------------------------------------------------------------------------------
// TvSequenceData

TvSequenceData::TvSequenceData(TvAutosamplerMetrics* metrics)
    : mMetrics(metrics), mTrayRecord(std::make_unique<TvTRAYRECORD>()) {
  // The defaults are set before the racks exist; FillDefaultSequence touches only counts and
  // flags, so it needs no rack.
  FillDefaultSequence();
  // The sampler type fixes the kind of every rack object created here; with no metrics, all of
  // them are plain racks.
  const bool zoned = metrics != nullptr && metrics->AutoSamplerType() == SAMPLER_TYPE_ZONED;
  for (int i = 0; i < MAX_NUMBER_SAMPLERRACKS; ++i) {
    if (zoned) {
      mPelkRacks.push_back(std::make_unique<TvZonedSamplerRack>(metrics));
    } else {
      mPelkRacks.push_back(std::make_unique<TvAutoSamplerRack>(metrics));
    }
  }
  mStdSolPosition.assign(MAX_NUMBER_STDSOLPOSITIONS, TvSTDSOLPOSITION{3, 0, 1, 1});
  std::memset(mTrayRecord.get(), 0, sizeof(TvTRAYRECORD));
}

// Racks are numbered from 1; an index out of range gives null rather than throwing, unlike
// SetPelkRack.
TvAutoSamplerRack* TvSequenceData::GetPelkRack(int i) const {
  if (i < 1 || i > MAX_NUMBER_SAMPLERRACKS) return nullptr;
  return mPelkRacks[static_cast<std::size_t>(i - 1)].get();
}

void TvSequenceData::SetPelkRack(int i, const TvAutoSamplerRack& rack) {
  if (i < 1 || i > MAX_NUMBER_SAMPLERRACKS) {
    throw EInvalidParameter("Value(" + Dec(i) + ") supplied as index parameter for TvSequenceData.PelkRack is NOT valid.");
  }
  mPelkRacks[static_cast<std::size_t>(i - 1)]->Assign(rack);
}

void TvSequenceData::SetNumberPelkRacks(int n) {
  if (n < 1 || n > MAX_NUMBER_SAMPLERRACKS) {
    throw EInvalidPropertyValue("Value(" + Dec(n) + ") supplied for TvSeqeuceData.NumberPelkRacks must be between 1 and " +
                                Dec(MAX_NUMBER_SAMPLERRACKS) + " inclusive.");
  }
  miNumberPelkRacks = n;
}

void TvSequenceData::SetNumberStdSolPositions(int n) {
  if (n < 0 || n > MAX_NUMBER_STDSOLPOSITIONS) {
    throw EInvalidPropertyValue("Value(" + Dec(n) +
                                ") supplied for TvSequenceData.NumberStdSolPositions must be between 0 and " +
                                Dec(MAX_NUMBER_STDSOLPOSITIONS) + " inclusive.");
  }
  miNumberStdSolPositions = n;
}

// Positions are checked against the table size, not the current count miNumberStdSolPositions, so
// every allocated slot can be read or written.
void TvSequenceData::GetStdByPos(int i, TvSTDSOLPOSITION& rec) const {
  if (!SolutionPositionIsValid(i, MAX_NUMBER_STDSOLPOSITIONS)) {
    throw EInvalidParameter(CreateExceptionString(ekIndexParameter, "aiStdPos", Dec(i), erOutOfRange, "TvSequenceData.Standard"));
  }
  rec = mStdSolPosition[static_cast<std::size_t>(i - 1)];
}

void TvSequenceData::SetStdByPos(int i, const TvSTDSOLPOSITION& rec) {
  if (!SolutionPositionIsValid(i, MAX_NUMBER_STDSOLPOSITIONS)) {
    throw EInvalidParameter(CreateExceptionString(ekIndexParameter, "aiStdPos", Dec(i), erOutOfRange, "TvSequenceData.Standard"));
  }
  mStdSolPosition[static_cast<std::size_t>(i - 1)] = rec;
}

// Only position and type are cleared; the use and the sample and dilution positions stay as they
// were.
void TvSequenceData::ClearPelkRacks() {
  for (auto& rack : mPelkRacks) {
    rack->RawRack().bPosition = 0;
    rack->RawRack().bType = 0;
  }
}

void TvSequenceData::FillDefaultSequence() {
  SetNumberPelkRacks(3);
  miNumberStdSolPositions = 0;
  mbStandardAdditionsWS = mbRackExtensionFitted = mbUseCustomRacks = false;
}

// ---------------------------------------------------------------------------------------
// TvSolList

TvSolutionViewRecord* TvSolList::AddSolution() {
  auto rec = std::make_unique<TvSolutionViewRecord>();
  // The record is zeroed whole, so its label reads as empty and every number starts at 0; the list
  // owns the record.
  std::memset(rec.get(), 0, sizeof(TvSolutionViewRecord));
  mSolutionList.push_back(std::move(rec));
  return mSolutionList.back().get();
}

TvSolutionViewRecord* TvSolList::Solution(int i) const {
  if (!SolutionPositionIsValid(i, GetSolutionCount())) return nullptr;
  return mSolutionList[static_cast<std::size_t>(i - 1)].get();
}

void TvSolList::GetSolution(int i, TvSolutionViewRecord& rec) const {
  if (!SolutionPositionIsValid(i, GetSolutionCount())) {
    throw EInvalidParameter(CreateExceptionString(ekParameter, "aiSolPos", Dec(i), erOutOfRange, "TvSolList.Solution"));
  }
  rec = *mSolutionList[static_cast<std::size_t>(i - 1)];
}

// Type 0 means any type, so i counts through the whole list; otherwise i is 1-based among the
// records of that type. Example: with types 2, 3, 2, FindIthSolution(2, 2) gives the third record.
TvSolutionViewRecord* TvSolList::FindIthSolution(int type, int i) const {
  if (type == 0) return Solution(i);
  if (i < 1) return nullptr;
  int seen = 0;
  for (const auto& rec : mSolutionList) {
    if (rec->bType == type && ++seen == i) return rec.get();
  }
  return nullptr;
}

TvSolutionViewRecord* TvSolList::FindSolutionByName(const std::string& name) const {
  for (const auto& rec : mSolutionList) {
    if (SolutionText(rec->suzLabel) == name) return rec.get();
  }
  return nullptr;
}

TvSolListPtr TvSolList::GetAllSolutionsOfType(int type) const {
  auto out = std::make_unique<TvSolList>();
  for (const auto& rec : mSolutionList) {
    if (type == 0 || rec->bType == type) out->AddCopy(*rec);
  }
  return out;
}

TvSolListPtr TvSolList::GetAssignedSolutionsOfType(int type) const {
  auto out = std::make_unique<TvSolList>();
  for (const auto& rec : mSolutionList) {
    if ((type == 0 || rec->bType == type) && rec->bRack < UNASSIGNED_RACK) out->AddCopy(*rec);
  }
  return out;
}

std::vector<std::string> TvSolList::FindSolutionsOnRack(int rack) const {
  std::vector<std::string> lines;
  for (const auto& rec : mSolutionList) {
    if (rec->bRack != rack) continue;
    char tube[8];
    // For tubes up to 9999, the zero-padded tube number in front makes plain string order follow
    // tube order, and records on one tube are then ordered by label. The prefix is cut at the
    // first '|', which is always the one added here. Labels not used in the sequence are wrapped
    // in braces.
    std::snprintf(tube, sizeof tube, "%04u", static_cast<unsigned>(rec->Tube));
    const std::string label = SolutionText(rec->suzLabel);
    lines.push_back(std::string(tube) + "|" + (rec->boolUsedInSequence ? label : "{ " + label + " }"));
  }
  std::stable_sort(lines.begin(), lines.end());
  for (auto& line : lines) line.erase(0, line.find('|') + 1);
  return lines;
}

TvSolListPtr TvSolList::GetSolutionsOnRackX(int rack, const TvAutosamplerMetrics& metrics) const {
  auto out = std::make_unique<TvSolList>();
  if (rack == 0 || metrics.Tray().GotZones()) return out;
  const int n = metrics.NumberOfRacks(metrics.HasCapabilityToExtendRack());
  if (n < 1) return out;
  for (const auto& rec : mSolutionList) {
    int virtualRack = rec->bRack;
    // Assigned racks are folded onto their place on the tray, as VirtualRack does: with n = 4,
    // rack 7 becomes 3 and rack 8 becomes 4. Other rack values are kept as they are.
    if (rec->bRack < UNASSIGNED_RACK) {
      virtualRack = rec->bRack % n;
      if (virtualRack == 0) virtualRack = n;
    }
    if (virtualRack == rack) out->AddCopy(*rec);
  }
  return out;
}

void TvSolList::RemoveSolution(int i) {
  if (!SolutionPositionIsValid(i, GetSolutionCount())) {
    throw EInvalidParameter("Value(" + Dec(i) +
                            ") supplied as index parameter for TvSequenceData.RemoveSolution is NOT valid.");
  }
  mSolutionList.erase(mSolutionList.begin() + (i - 1));
}

void TvSolList::RemoveSolutionsOfType(int type) {
  std::erase_if(mSolutionList, [type](const auto& rec) { return rec->bType == type; });
}

void TvSolList::RemoveAllSolutions() {
  while (!mSolutionList.empty()) mSolutionList.pop_back();
}

// Returns true when the run fits and no record of another type sits on any of its places; it
// returns false for rack 0 or below, for a run past the last rack, or on a clash. Records of the
// type being placed, and unassigned ones, are skipped.
bool TvSolList::CheckForTubeClash(int type, int rack, const TvAutosamplerMetrics& metrics, int count, int startTube,
                                  const TvSequenceData& data) const {
  if (rack <= 0) return false;
  const auto run = LayOutRun(metrics, data, rack, startTube, count);
  if (!run) return false;
  std::set<std::pair<int, int>> taken(run->begin(), run->end());
  for (const auto& rec : mSolutionList) {
    if (rec->bType == type || rec->bRack == UNASSIGNED_RACK) continue;
    if (taken.count({rec->bRack, rec->Tube}) != 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------

TvSequence::TvSequence(TvAutosamplerMetrics* metrics) : mSeqData(metrics) {}

}  // namespace ostrel64
