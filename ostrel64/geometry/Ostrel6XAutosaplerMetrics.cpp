/*
 * Describes the built-in racks in one table, and SetupRackMetrics sorts them into the base class's
 * lists and this class's four per-platen lists. Standards and sample racks also leave a separate
 * copy in mStandardList and mSampleList. ChangeStandardsList copies either the rotated or the
 * regular records over the shared entries, and ChangeSamplesList puts either sample set at the
 * front of the sample type list. SampleExtraList picks which sample list extends the offered
 * types, by the current platen's number. The other overrides judge rack types and positions by
 * type number and convert drawing pixels to and from platen metres.
 */
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "ostrel64/geometry/CustomRackUnit.h"
#include "ostrel64/link/Strg.h"
#include "platform/paths/paths.h"

namespace ostrel64 {

namespace {

// `drawnStandards` and `drawnStandardsMicroplate` hold a standards rack that the sequence may
// name (type 10, the default standards rack of a new sequence) but the lists offered for
// choice do not: it only needs a record so that it can be drawn and its tubes found.
enum class Into { standards, samples, standardsMicroplate, samplesMicroplate, drawnStandards, drawnStandardsMicroplate };

// One row per built-in rack, passed field by field to CreateARack with a probe height of 5 and
// GRID_STYLE_NATIVE; `into` picks the lists the rack joins in SetupRackMetrics.
struct BuiltInRack {
  const char* name;
  int id, rows, columns, tubes, diameter, volume;
  std::array<int, 2> first, last;
  int tubeIncrement;
  const char* description;
  int width, length, stagger;
  Into into;
};

// The racks the instrument's firmware knows, in the order they are listed.
constexpr BuiltInRack kBuiltInRacks[] = {
    {"Type 6", 6, 6, 1, 6, 290, 10, {160, 230}, {160, 1830}, 2, "6-tube stds", 320, 2060, 0, Into::standards},
    {"Type 11", 11, 11, 1, 11, 177, 10, {214, 120}, {214, 1920}, 2, "11-tube stds", 320, 2060, 5, Into::standards},
    {"Type 21", 21, 7, 3, 21, 300, 50, {200, 2250}, {840, 220}, 2, "21 (3 * 7) tube", 1040, 2470, 0, Into::samples},
    {"Type 24", 24, 8, 3, 24, 250, 25, {190, 2250}, {850, 210}, 2, "24 (3 * 8) tube", 1040, 2470, 0, Into::samples},
    {"Type 40", 40, 10, 4, 40, 200, 16, {160, 2300}, {870, 160}, 2, "40 (4 * 10) tube", 1040, 2470, 0, Into::samples},
    {"Type 60", 60, 12, 5, 60, 160, 25, {145, 2340}, {900, 150}, 2, "60 (5 * 12) tube", 1040, 2470, 0, Into::samples},
    {"Type 90", 90, 15, 6, 90, 130, 8, {120, 2345}, {910, 130}, 2, "90 (6 * 15) tube", 1040, 2470, 0, Into::samples},
    {"Type 6", 6, 1, 6, 6, 290, 10, {1830, 160}, {230, 160}, 1, "6-tube stds", 2060, 320, 0, Into::standardsMicroplate},
    {"Type 11", 11, 1, 11, 11, 177, 10, {1920, 214}, {120, 214}, 1, "11-tube stds", 2060, 320, 5,
     Into::standardsMicroplate},
    {"Microplate", 96, 8, 12, 96, 70, 10, {120, 720}, {1110, 90}, 1, "96 Well Microplate", 1230, 810, 0,
     Into::samplesMicroplate},
    // Ten tubes in a line along the body of the 11-tube rack.
    {"Type 10", 10, 10, 1, 10, 177, 10, {214, 120}, {214, 1920}, 2, "10-tube stds", 320, 2060, 0,
     Into::drawnStandards},
    {"Type 10", 10, 1, 10, 10, 177, 10, {1920, 214}, {120, 214}, 1, "10-tube stds", 2060, 320, 0,
     Into::drawnStandardsMicroplate},
};

// Compares by RackTypeID, not by pointer, because the lists hold separate copies of the same rack
// type.
bool SameTypeAsAny(const TRackRecPtr& r, const TRackRecList& list) {
  return std::any_of(list.begin(), list.end(), [&](const TRackRecPtr& o) { return o->RackTypeID == r->RackTypeID; });
}

}  // namespace

// Starts from DefaultPlaten and overrides only the fields shown; the sizes equal GetPlatenXSize
// and GetPlatenYSize.
TCustomPlatenRec Ostrel6XDefaultPlaten() {
  TCustomPlatenRec p = DefaultPlaten();
  SetShortString(p.Name, "Pelk3 Default");
  p.Number = OSTREL6X_PLATEN_DEFAULT;
  p.mWidth = 0.405f;
  p.mLength = 0.265f;
  p.baseType = BASE_PLATE_LARGE;
  p.positions[0] = {-102, 295};
  p.positions[1] = {257, -110};
  p.positions[2] = {1357, -110};
  p.positions[3] = {2457, -110};
  p.positions[4] = {3557, 92};
  return p;
}

// The offsets come from this class's own overrides (0.012 and 0.02), because the calls run in this
// class's constructor body.
TvOstrel6XSamplerMetrics::TvOstrel6XSamplerMetrics(int aiAutosamplerType, std::string iniFilePath)
    : TvAutosamplerMetrics(aiAutosamplerType, std::move(iniFilePath)) {
  Initialize();
  FExtendableRack = false;
  mXAxisOffset = GetPlatenXOriginOffset();
  mYAxisOffset = GetPlatenYOriginOffset();
  mRotate = true;
}

// Any platen but number 2 gets the microplate sample racks; number 2 gets the copies of the
// regular sample racks.
const TRackRecList& TvOstrel6XSamplerMetrics::SampleExtraList() const {
  return mTray.Platen().Number != 2 ? mSampleMicroplateList : mSampleList;
}

// Indexes the type list followed by the extra list: with 5 types and 1 extra rack, index 5 gives
// extra[0] and index 6 gives -1.
int TvOstrel6XSamplerMetrics::GetSampleRackTypeFromAllTypes(int index) const {
  const int first = static_cast<int>(mSampleRackTypeList.size());
  const TRackRecList& extra = SampleExtraList();
  if (index < 0 || index >= first + static_cast<int>(extra.size())) return -1;
  if (index < first) return mSampleRackTypeList[static_cast<std::size_t>(index)]->RackTypeID;
  return extra[static_cast<std::size_t>(index - first)]->RackTypeID;
}

// Equals the index range that GetSampleRackTypeFromAllTypes accepts.
int TvOstrel6XSamplerMetrics::GetTOTALNumberOfSampleRackTypesAvailable() const {
  return static_cast<int>(mSampleRackTypeList.size() + SampleExtraList().size());
}

// Resolves the path and creates the folder on every call.
std::string TvOstrel6XSamplerMetrics::GetSamplerDataDir() const {
  std::string dir = platform::paths::resolve(platform::paths::join(TvAutosamplerMetrics::GetSamplerDataDir(), "Pelk3"));
  MkDir2(dir);
  return dir;
}

// Every list is emptied first, so calling setup again never lists a rack twice.
void TvOstrel6XSamplerMetrics::SetupRackMetrics() {
  for (TRackRecList* list : {&maiRackMetrics, &mStandardRackTypeList, &mSampleRackTypeList, &mStandardMicroplateList,
                             &mStandardList, &mSampleMicroplateList, &mSampleList}) {
    list->clear();
  }
  // The placeholder for an empty position is the first entry of maiRackMetrics.
  auto notFitted = std::make_shared<TSamplerRackRec>();
  SetShortString(notFitted->Name, "Not Fitted");
  SetShortString(notFitted->description, "Not Fitted");
  notFitted->width = 160;
  notFitted->length = 165;
  maiRackMetrics.push_back(notFitted);

  for (const BuiltInRack& b : kBuiltInRacks) {
    // Tubes are computed here; a table row that the tube computation refuses raises
    // ERackDefinitionError out of setup.
    TRackRecPtr rack = CreateARack(b.name, b.id, b.rows, b.columns, b.tubes, b.diameter, b.volume, 5,
                                   GRID_STYLE_NATIVE, b.first, b.last, b.tubeIncrement, b.description, b.width,
                                   b.length, b.stagger, true);
    switch (b.into) {
      // The same object is shared by maiRackMetrics and mStandardRackTypeList, while mStandardList
      // keeps a separate copy. ChangeStandardsList can therefore overwrite the shared object with
      // a rotated rack and later restore it from the copy.
      case Into::standards:
        maiRackMetrics.push_back(rack);
        mStandardRackTypeList.push_back(rack);
        mStandardList.push_back(std::make_shared<TSamplerRackRec>(*rack));
        break;
      case Into::samples:
        maiRackMetrics.push_back(rack);
        mSampleRackTypeList.push_back(rack);
        mSampleList.push_back(std::make_shared<TSamplerRackRec>(*rack));
        break;
      case Into::standardsMicroplate:
        // The table's straight line is replaced for type 11: x steps by 180 from 1920 to 120, and
        // y alternates 214 (odd tubes) and 114 (even). Tube 2, for example, is at (1740, 114).
        if (b.id == OSTREL6X_RACKTYPE_STD11) {
          // A zigzag line from (1920, 214) to (120, 214).
          for (int i = 1; i <= 11; ++i) {
            rack->tubes[i - 1].fltXPos = 1920 - 180 * (i - 1);
            rack->tubes[i - 1].fltYPos = i % 2 == 1 ? 214 : 114;
            rack->tubes[i - 1].fltXDiameter = 177;
          }
          rack->NumberOfTubes = 11;
        }
        // Rotated standards stay out of maiRackMetrics; they reach it only when
        // ChangeStandardsList(true) copies them over.
        mStandardMicroplateList.push_back(rack);
        break;
      case Into::samplesMicroplate:
        // The microplate is not put in mSampleRackTypeList. It is offered through SampleExtraList,
        // or after ChangeSamplesList(true).
        maiRackMetrics.push_back(rack);
        mSampleMicroplateList.push_back(rack);
        break;
      case Into::drawnStandards:
        // Type 10 is in maiRackMetrics and mStandardList but not in mStandardRackTypeList, so it
        // can be drawn but is not offered.
        maiRackMetrics.push_back(rack);
        mStandardList.push_back(std::make_shared<TSamplerRackRec>(*rack));
        break;
      case Into::drawnStandardsMicroplate:
        mStandardMicroplateList.push_back(rack);
        break;
    }
  }

  mRackList.clear();
  // Stacked bands: position 0 has Top 0 and Height 0.2; position i has Top i * 0.25 and Height
  // 0.255 (i = 2 gives 0.5 to 0.755).
  for (int i = 0; i < NumberOfRacks(false); ++i) {
    TvRackDetails d;
    d.Left = 0;
    d.Width = 0.98f;
    d.Top = i == 0 ? 0.0f : static_cast<float>(i) * 0.25f;
    d.Height = i == 0 ? 0.2f : 0.255f;
    AddRackDetails(d);
  }
  // The base setup runs last, with the built-in lists already filled.
  TvAutosamplerMetrics::SetupRackMetrics();
}

void TvOstrel6XSamplerMetrics::SetupPlatenMetrics() {
  mPlatenTypeList.clear();
  // The built-in platen is first in the list, ahead of whatever the base setup adds.
  mPlatenTypeList.push_back(std::make_shared<TCustomPlatenRec>(Ostrel6XDefaultPlaten()));
  TvAutosamplerMetrics::SetupPlatenMetrics();
}

std::string TvOstrel6XSamplerMetrics::DescriptionOfRackType(int rackType) const {
  // The validity check comes first, so an unknown type never reaches the base description.
  if (!RackTypeIsValid(rackType)) return "Unknown Rack Type";
  if (rackType == OSTREL6X_RACKTYPE_NONE) return "Not Fitted";
  return TvAutosamplerMetrics::DescriptionOfRackType(rackType);
}

// The rest of the text must be a whole decimal integer: "3" gives 3, "3a", "+3", "" and
// overflowing text give -1, and "-2" gives -2.
int TvOstrel6XSamplerMetrics::GetPositionFromAutosamplerRackLabel(const std::string& label) const {
  if (label == "S") return 0;
  int v = 0;
  const char* b = label.data();
  const char* e = b + label.size();
  const auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && b != e ? v : -1;
}

bool TvOstrel6XSamplerMetrics::RackTypeHasStaggeredTubes(int rackType) const {
  switch (rackType) {
    case OSTREL6X_RACKTYPE_STD10: case OSTREL6X_RACKTYPE_STD11: case OSTREL6X_RACKTYPE_STD20: return true;
    case OSTREL6X_RACKTYPE_STD6: case OSTREL6X_RACKTYPE_SAM21: case OSTREL6X_RACKTYPE_SAM24:
    case OSTREL6X_RACKTYPE_SAM40: case OSTREL6X_RACKTYPE_SAM60: case OSTREL6X_RACKTYPE_SAM90: return false;
    default: return TvAutosamplerMetrics::RackTypeHasStaggeredTubes(rackType);
  }
}

// Type 20 is not in this list, so it is valid only when IsValidCustomRackID accepts it.
bool TvOstrel6XSamplerMetrics::RackTypeIsValid(int rackType) const {
  switch (rackType) {
    case OSTREL6X_RACKTYPE_NONE: case OSTREL6X_RACKTYPE_STD6: case OSTREL6X_RACKTYPE_STD10:
    case OSTREL6X_RACKTYPE_STD11: case OSTREL6X_RACKTYPE_SAM21: case OSTREL6X_RACKTYPE_SAM24:
    case OSTREL6X_RACKTYPE_SAM40: case OSTREL6X_RACKTYPE_SAM60: case OSTREL6X_RACKTYPE_SAM90:
    case OSTREL6X_RACKTYPE_MIC96: return true;
    default: return IsValidCustomRackID(rackType);
  }
}

// A linear scan over the platen types currently available.
bool TvOstrel6XSamplerMetrics::PlatenTypeIsValid(int platenType) const {
  for (int i = 0; i < GetNumberOfPlatenTypesAvailible(); ++i)
    if (GetPlatenType(i) == platenType) return true;
  return false;
}

void TvOstrel6XSamplerMetrics::ConvertPixelsToMeters(float& x, float& y, float bitmapWidth, float bitmapHeight,
                                                     float platenWidth, float platenLength) const {
  // A zero bitmap size leaves x and y unchanged instead of dividing by zero. The inputs are saved
  // first because each output depends on the other input.
  if (bitmapWidth <= 0 || bitmapHeight <= 0) return;
  const float px = x;
  const float py = y;
  // Example: with a 265 × 405 bitmap and a 0.265 × 0.405 m platen, pixel (0, 405) gives x = 0, y =
  // 0.265, and pixel (265, 0) gives x = 0.405, y = 0.
  x = (bitmapHeight - py) / bitmapHeight * platenLength;
  y = (bitmapWidth - px) / bitmapWidth * platenWidth;
}

void TvOstrel6XSamplerMetrics::ConvertMetersToPixels(float& x, float& y, float bitmapWidth, float bitmapHeight,
                                                     float platenWidth, float platenLength) const {
  // This is the inverse of ConvertPixelsToMeters: metres (0.405, 0) map back to pixel (265, 0) in
  // the example there.
  if (platenWidth <= 0 || platenLength <= 0) return;
  const float mx = x;
  const float my = y;
  x = (platenWidth - my) / platenWidth * bitmapWidth;
  y = (platenLength - mx) / platenLength * bitmapHeight;
}

void TvOstrel6XSamplerMetrics::ChangeStandardsList(bool rotate) {
  // Copies each record by value over every same-type entry, so holders of those shared pointers
  // see the change. Entries shared by both lists are assigned twice. Example: rotate = true copies
  // the rotated Type 10 record over its entry in maiRackMetrics.
  for (const TRackRecPtr& r : rotate ? mStandardMicroplateList : mStandardList) {
    for (TRackRecList* list : {&mStandardRackTypeList, &maiRackMetrics}) {
      for (TRackRecPtr& target : *list)
        if (target->RackTypeID == r->RackTypeID && target != r) *target = *r;
    }
  }
}

void TvOstrel6XSamplerMetrics::ChangeSamplesList(bool isMicroplate) {
  // Both kinds of built-in sample rack leave the list first, so that calling this twice
  // never lists a type twice.
  auto& list = mSampleRackTypeList;
  // Removal is by type number. Racks of other types, such as custom ones, stay after the inserted
  // built-ins in their own order.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const TRackRecPtr& r) {
                              return SameTypeAsAny(r, mSampleList) || SameTypeAsAny(r, mSampleMicroplateList);
                            }),
             list.end());
  const TRackRecList& front = isMicroplate ? mSampleMicroplateList : mSampleList;
  // The inserted pointers are the list's own entries; after the call, mSampleRackTypeList holds
  // mSampleList's copies rather than the objects first pushed in SetupRackMetrics.
  list.insert(list.begin(), front.begin(), front.end());
}

int TvOstrel6XSamplerMetrics::RackTypeIsValidForPosition(int aiRackType, int aiRackPos) const {
  // Custom racks are accepted at any position.
  if (IsValidCustomRackID(aiRackType)) return 0;
  // Example: type 21 at position 0 gives 2, type 6 at position 2 gives 1, and type 10 at position
  // 0 gives 2 because it is not listed.
  if (aiRackPos == 0 || aiRackPos == 4) {
    const bool ok = aiRackType == 0 || aiRackType == 6 || aiRackType == 11 || aiRackType == 96;
    return ok ? 0 : 2;
  }
  if (aiRackPos >= 1 && aiRackPos <= 3) {
    const bool ok = aiRackType == 0 || aiRackType == 21 || aiRackType == 24 || aiRackType == 40 ||
                    aiRackType == 60 || aiRackType == 90 || aiRackType == 96;
    return ok ? 0 : 1;
  }
  // Positions outside 0 to 4 are not checked.
  return 0;
}

}  // namespace ostrel64
