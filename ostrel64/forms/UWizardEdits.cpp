/*
 * Pure edits on platen and rack records for the wizard and rack editor: name checks and copy
 * names, mm text parsing and rounding, platen position slots, new and copied records, and the tube
 * table. Position slots are 1-based and listed up to the first slot whose x is UNUSED_POSITION_X;
 * tubes are 1-based up to NumberOfTubes, clamped to MAX_NUMBER_TUBES. Every edit that changes a
 * record sets its dirty flag, which TWizardStore clears once the record is written.
 */
#include "ostrel64/forms/UWizardEdits.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "ostrel64/geometry/CustomRackUnit.h"
#include "platform/codepage/casefold.h"

namespace ostrel64 {

// ---- names ----------------------------------------------------------------------------

std::string TrimName(const std::string& text) {
  // Only space and tab count as blanks; newlines and other whitespace stay in the text.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::string CheckRecordName(const std::string& name, const std::vector<std::string>& inUse,
                            const std::string* current) {
  if (name.empty()) return "A name is needed: the name is blank.";
  // The file name rule's reason is reused as a sentence: its first letter raised to upper case and
  // a period added.
  if (std::string why = CheckRecordFileName(name); !why.empty()) {
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    return why + ".";
  }
  // Renaming a record to its own name in another case is accepted, because the comparison ignores
  // case.
  const bool own = current != nullptr && platform::codepage::iequals(name, *current);
  if (own) return {};
  for (const std::string& used : inUse) {
    // The message quotes the spelling found in the list, not the typed one.
    if (platform::codepage::iequals(name, used)) return "The name \"" + used + "\" is already in use.";
  }
  return {};
}

std::string ProposeCopyName(const std::string& name, const std::vector<std::string>& inUse) {
  if (inUse.empty()) return name;
  const auto used = [&](const std::string& n) {
    for (const std::string& u : inUse)
      if (platform::codepage::iequals(n, u)) return true;
    return false;
  };
  // Example: "Rack" with "rack1" and "RACK2" in use gives "Rack3".
  int k = 1;
  std::string proposal = name + std::to_string(k);
  while (used(proposal)) proposal = name + std::to_string(++k);
  return proposal;
}

// ---- rounding -------------------------------------------------------------------------

int TenthsToMm(double tenths) { return static_cast<int>(std::nearbyint(tenths / 10.0)); }

std::optional<std::int32_t> MmTextToTenths(const std::string& text) {
  const std::string t = TrimName(text);
  double mm = 0;
  // from_chars accepts no leading blanks or '+', hence the trim; it can parse "inf" or "nan",
  // which the isfinite check refuses.
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), mm);
  // The whole trimmed text must be consumed, so "12mm" or "1,5" is refused.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(mm)) return std::nullopt;
  // Example: "12.34" gives 123.4 tenths, rounded to 123.
  const double tenths = std::nearbyint(mm * 10.0);
  // The range is checked on the double before the cast, which would be undefined for a value
  // outside int32.
  if (tenths > std::numeric_limits<std::int32_t>::max() || tenths < std::numeric_limits<std::int32_t>::min())
    return std::nullopt;
  return static_cast<std::int32_t>(tenths);
}

// ---- platen positions -------------------------------------------------------------------

int ListedRackPositions(const TCustomPlatenRec& platen) {
  int n = 0;
  while (n < NUM_PLATEN_POSITIONS && platen.positions[n].x != UNUSED_POSITION_X) ++n;
  return n;
}

TCustomPlatenRec NewCustomPlaten(const std::string& name, std::int32_t number, float width, float length,
                                 std::int32_t defaultX, std::int32_t defaultY) {
  TCustomPlatenRec p = DefaultPlaten();
  SetShortStringLossy(p.Name, name);
  p.mWidth = width;
  p.mLength = length;
  p.Number = number;
  p.dirty = 1;
  // Every slot is cleared first so that only slot 1 is listed.
  for (auto& pos : p.positions) pos = {UNUSED_POSITION_X, 0};
  p.positions[0] = {defaultX, defaultY};
  return p;
}

bool AddRackPosition(TCustomPlatenRec& platen, std::int32_t x, std::int32_t y) {
  const int n = ListedRackPositions(platen);
  // An x of UNUSED_POSITION_X is refused because it would mark the slot unused and end the list
  // there.
  if (n >= NUM_PLATEN_POSITIONS || x == UNUSED_POSITION_X) return false;
  platen.positions[n] = {x, y};
  platen.dirty = 1;
  return true;
}

bool SetRackPosition(TCustomPlatenRec& platen, int pos, std::int32_t x, std::int32_t y) {
  // Only slots 2 up to the listed count may be set; slot 1 is kept by IsFixedRackPosition.
  if (IsFixedRackPosition(pos) || pos < 1 || pos > ListedRackPositions(platen) || x == UNUSED_POSITION_X) return false;
  platen.positions[pos - 1] = {x, y};
  platen.dirty = 1;
  return true;
}

bool DeleteRackPosition(TCustomPlatenRec& platen, int pos) {
  if (IsFixedRackPosition(pos) || pos < 1 || pos > ListedRackPositions(platen)) return false;
  // Every later slot shifts, unused ones too. Example: with 4 listed, deleting 2 moves slots 3 and
  // 4 to 2 and 3, and slot 4 takes the unused slot 5.
  for (int k = pos; k < NUM_PLATEN_POSITIONS; ++k) platen.positions[k - 1] = platen.positions[k];
  platen.positions[NUM_PLATEN_POSITIONS - 1] = {UNUSED_POSITION_X, UNUSED_POSITION_X};
  platen.dirty = 1;
  return true;
}

bool SwapRackPositions(TCustomPlatenRec& platen, int a, int b) {
  const int n = ListedRackPositions(platen);
  if (IsFixedRackPosition(a) || IsFixedRackPosition(b) || a < 1 || b < 1 || a > n || b > n) return false;
  std::swap(platen.positions[a - 1], platen.positions[b - 1]);
  platen.dirty = 1;
  return true;
}

// ---- rack tubes -----------------------------------------------------------------------

TGUID NewGUID() {
  // A fresh random_device per call supplies the 16 bytes, one draw per byte.
  std::random_device rd;
  std::uniform_int_distribution<unsigned> byte(0, 255);
  std::uint8_t b[16];
  for (auto& v : b) v = static_cast<std::uint8_t>(byte(rd));
  TGUID g{};
  // D1, D2 and D3 take their bytes least significant first.
  g.D1 = static_cast<std::uint32_t>(b[0]) | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  g.D2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
  // The top four bits of D3 become 4, the version of a random GUID.
  g.D3 = static_cast<std::uint16_t>(((b[6] | b[7] << 8) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) g.D4[i] = b[8 + i];
  // The top two bits of D4[0] become binary 10, the variant bits.
  g.D4[0] = static_cast<std::uint8_t>((g.D4[0] & 0x3F) | 0x80);
  return g;
}

TSamplerRackRec NewCustomRack(const std::string& name, int rackTypeID) {
  TSamplerRackRec r{};
  SetShortStringLossy(r.Name, name);
  r.width = 10;
  r.length = 10;
  r.RackTypeID = static_cast<std::uint8_t>(rackTypeID);
  // The GUID together with RackTypeID identifies the rack's file and index entry in TWizardStore.
  r.aGUID = NewGUID();
  // First and last tube start unset, so CalculateTubes refuses until both are placed.
  r.firstTube.fltXPos = r.firstTube.fltYPos = UNUSED_POSITION_X;
  r.lastTube.fltXPos = r.lastTube.fltYPos = UNUSED_POSITION_X;
  for (auto& t : r.tubes) t.fltXPos = t.fltYPos = UNUSED_POSITION_X;
  r.dirty = 1;
  r.inverted = 0;
  return r;
}

TCustomPlatenRec CopyPlaten(const TCustomPlatenRec& from, const std::string& name, std::int32_t number) {
  TCustomPlatenRec p = from;
  SetShortStringLossy(p.Name, name);
  p.Number = number;
  // A baseType of 1 becomes 0 in the copy; other values are kept.
  if (p.baseType == 1) p.baseType = 0;
  p.dirty = 1;
  return p;
}

TSamplerRackRec CopyRack(const TSamplerRackRec& from, const std::string& name, int rackTypeID) {
  TSamplerRackRec r = from;
  SetShortStringLossy(r.Name, name);
  r.RackTypeID = static_cast<std::uint8_t>(rackTypeID);
  // A fresh GUID keeps the copy from matching the source's file or index entry, which are matched
  // by number and GUID.
  r.aGUID = NewGUID();
  if (r.gridStyle == GRID_STYLE_NATIVE) r.gridStyle = GRID_STYLE_REGULAR;
  r.dirty = 1;
  return r;
}

void MakeRackRegular(TSamplerRackRec& rack) {
  rack.gridStyle = GRID_STYLE_REGULAR;
  rack.NumberOfColumns = 1;
  rack.NumberOfRows = 1;
  rack.staggeredTubes = STAGGERED_NONE;
}

// The stagger and the tube table are left as they are.
void MakeRackCustom(TSamplerRackRec& rack) {
  rack.gridStyle = GRID_STYLE_CUSTOM;
  rack.NumberOfColumns = 1;
  rack.NumberOfRows = 1;
}

TOddAxis OddCountAxis(std::int32_t stagger) {
  switch (stagger) {
    case STAGGERED_FIRST_ROW_X: case STAGGERED_SECOND_ROW_X: case STAGGERED_OFFSET_X: return TOddAxis::Rows;
    case STAGGERED_FIRST_COL_Y: case STAGGERED_SECOND_COL_Y: case STAGGERED_OFFSET_Y: return TOddAxis::Columns;
    default: return TOddAxis::None;
  }
}

// Example: 4 gives 3, 2 gives 1, 0 gives 1; an odd count is returned unchanged.
int OddCount(int count) { return count % 2 == 0 ? std::max(1, count - 1) : count; }

namespace {
// A tube counts as set only when both coordinates differ from UNUSED_POSITION_X.
bool TubeSet(const TvTUBERECORD& t) { return t.fltXPos != UNUSED_POSITION_X && t.fltYPos != UNUSED_POSITION_X; }
}  // namespace

std::string CalculateTubes(TSamplerRackRec& rack) {
  if (!TubeSet(rack.firstTube) || !TubeSet(rack.lastTube)) return "Set the first and the last tube first.";
  // All work is on a copy, so any refusal leaves the caller's rack untouched.
  TSamplerRackRec work = rack;
  // A custom grid is computed as regular; on success that style is kept, since the copy replaces
  // the rack.
  if (work.gridStyle != GRID_STYLE_REGULAR && work.gridStyle != GRID_STYLE_NATIVE) work.gridStyle = GRID_STYLE_REGULAR;
  if (std::string why = CheckRackGrid(work); !why.empty()) {
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    return why + ".";
  }
  work.NumberOfTubes = static_cast<std::int16_t>(
      Rack_CalcNumberTubes(work.NumberOfColumns, work.NumberOfRows, work.staggeredTubes, work.tubeIncrement));
  try {
    FillInRackTubes(work);
  } catch (const ERackDefinitionError& e) {
    // A definition error raised while filling the tubes is returned as the reason.
    return e.what();
  }
  work.dirty = 1;
  rack = work;
  return {};
}

std::string AddTube(TSamplerRackRec& rack, std::int32_t x, std::int32_t y) {
  // The clamp keeps a negative or too large stored count from indexing outside the table.
  const int n = std::clamp<int>(rack.NumberOfTubes, 0, MAX_NUMBER_TUBES);
  if (n >= MAX_NUMBER_TUBES)
    return "A rack holds at most " + std::to_string(MAX_NUMBER_TUBES) + " tubes; no tube was added.";
  TvTUBERECORD& t = rack.tubes[n];
  // The entry is zeroed first, so every field other than position, diameter and volume starts at
  // zero.
  t = {};
  t.fltXPos = x;
  t.fltYPos = y;
  t.fltXDiameter = static_cast<float>(rack.TubeDiameter);
  t.fltVolume = static_cast<float>(rack.TubeVolume);
  rack.NumberOfTubes = static_cast<std::int16_t>(n + 1);
  rack.dirty = 1;
  return {};
}

bool RemoveTube(TSamplerRackRec& rack, int tube) {
  const int n = std::clamp<int>(rack.NumberOfTubes, 0, MAX_NUMBER_TUBES);
  if (tube < 1 || tube > n) return false;
  // Example: with 5 tubes, removing 2 moves entries 3 to 5 into places 2 to 4, and place 5 is
  // reset and unset.
  for (int k = tube; k < n; ++k) rack.tubes[k - 1] = rack.tubes[k];
  rack.tubes[n - 1] = {};
  rack.tubes[n - 1].fltXPos = rack.tubes[n - 1].fltYPos = UNUSED_POSITION_X;
  rack.NumberOfTubes = static_cast<std::int16_t>(n - 1);
  rack.dirty = 1;
  return true;
}

bool SwapTubes(TSamplerRackRec& rack, int a, int b) {
  const int n = std::clamp<int>(rack.NumberOfTubes, 0, MAX_NUMBER_TUBES);
  if (a < 1 || b < 1 || a > n || b > n) return false;
  std::swap(rack.tubes[a - 1], rack.tubes[b - 1]);
  rack.dirty = 1;
  return true;
}

}  // namespace ostrel64
