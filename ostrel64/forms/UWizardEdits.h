// What the custom platen and rack wizard and the rack editor do to their records, without
// widgets: name rules, the rack positions of a platen, the tube table of a rack, rounding
// between 0.1 mm and whole mm, and new GUIDs.
//
//   std::string why = CheckRecordName(TrimName(text), names, nullptr);   // "" = acceptable
//   DeleteRackPosition(platen, 3);                                       // slots 4.. move up
//   if (std::string why = CalculateTubes(rack); !why.empty()) warn(why);  // rack unchanged
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ostrel64/records/RackRecords.h"

namespace ostrel64 {

// ---- names ----------------------------------------------------------------------------

// The text without leading and trailing blanks (spaces, tabs).
std::string TrimName(const std::string& text);

// Why `name` (already trimmed) cannot name a platen or rack; "" when it can. Refused: a blank
// name, one the file name rule refuses, and one equal, in any case, to a name of `inUse`,
// unless it is the record's own (`current`, when renaming).
std::string CheckRecordName(const std::string& name, const std::vector<std::string>& inUse,
                            const std::string* current);

// The proposal for a copy of `name`: `name` + "1", counting up while the proposal is in use
// (in any case); `name` itself when nothing is in use.
std::string ProposeCopyName(const std::string& name, const std::vector<std::string>& inUse);

// ---- rounding -------------------------------------------------------------------------

// 0.1 mm to whole mm, ties to even (1205 gives 120, 1215 gives 122).
int TenthsToMm(double tenths);
// A decimal mm text (with ".") to 0.1 mm, ties to even; nullopt when it is no number or out
// of the record's range.
std::optional<std::int32_t> MmTextToTenths(const std::string& text);

// ---- platen positions -------------------------------------------------------------------

// Positions listed: slots 1, 2, ... up to the first unused one.
int ListedRackPositions(const TCustomPlatenRec& platen);

// A new custom platen: the template with name, number, size and slot 1 at the default
// position; dirty.
TCustomPlatenRec NewCustomPlaten(const std::string& name, std::int32_t number, float width, float length,
                                 std::int32_t defaultX, std::int32_t defaultY);

// Position `pos` (1..10) is the fixed calibration position: slot 1.
inline bool IsFixedRackPosition(int pos) { return pos == 1; }

// Appends a position after the listed ones; false when 10 are listed.
bool AddRackPosition(TCustomPlatenRec& platen, std::int32_t x, std::int32_t y);
// Sets listed position `pos` (not the fixed one); false otherwise.
bool SetRackPosition(TCustomPlatenRec& platen, int pos, std::int32_t x, std::int32_t y);
// Removes listed position `pos` (not the fixed one): later slots move up one place and slot
// 10 becomes (-23, -23).
bool DeleteRackPosition(TCustomPlatenRec& platen, int pos);
// Exchanges two listed positions, neither of them the fixed one.
bool SwapRackPositions(TCustomPlatenRec& platen, int a, int b);

// ---- rack tubes -----------------------------------------------------------------------

// A new rack as the wizard starts one: zero but for the name, 1 mm square, the number, a
// new GUID, every tube unset, dirty.
TSamplerRackRec NewCustomRack(const std::string& name, int rackTypeID);

// A new random GUID in the record's layout (version 4).
TGUID NewGUID();

// Copies as the wizard makes them: dirty, the new name and number, a built-in platen
// turned custom, a native rack turned regular; a rack copy gets a GUID of its own.
TCustomPlatenRec CopyPlaten(const TCustomPlatenRec& from, const std::string& name, std::int32_t number);
TSamplerRackRec CopyRack(const TSamplerRackRec& from, const std::string& name, int rackTypeID);

// Regular grid: counts 1 and 1, no stagger. Custom: counts 1 and 1, tubes kept.
void MakeRackRegular(TSamplerRackRec& rack);
void MakeRackCustom(TSamplerRackRec& rack);

// Whether the rack's stagger (1 to 6) needs an odd count along one axis, and which: the row
// count ("Y") for an X axis stagger, the column count ("X") for a Y axis stagger.
enum class TOddAxis { None, Rows, Columns };
TOddAxis OddCountAxis(std::int32_t stagger);
// The count the odd rule leaves: an even count loses one (never below 1).
int OddCount(int count);

// Computes every tube from the first and last tube and the grid. Refused, with the reason
// and the record unchanged: a grid of more than 200 positions, a stagger the grid is too
// small for, a rack without both tubes set. Marks the rack dirty on success.
std::string CalculateTubes(TSamplerRackRec& rack);

// Appends a tube; refused at 200.
std::string AddTube(TSamplerRackRec& rack, std::int32_t x, std::int32_t y);
// Removes tube `tube` (1-based): the later entries move up whole; the last becomes unset.
bool RemoveTube(TSamplerRackRec& rack, int tube);
// Exchanges whole entries of two tubes (1-based, both listed).
bool SwapTubes(TSamplerRackRec& rack, int a, int b);

}  // namespace ostrel64
