/*
 * Builds the server's geometry model from the files of the sampler data folder. Initialize reads
 * the help path from the settings file and numbers new custom rack files (.crk) through the binary
 * index "Custom Rack.bin". It then loads the rack files whose identifier matches the index,
 * followed by platen files (.cbp) numbered at or above the custom platen base. The per-type
 * queries scan the loaded shared-pointer lists in file-name order and give -1, 0 or empty text for
 * an unknown type. Many answers, such as type validity, rack counts and platen sizes, are neutral
 * virtual defaults. Loading problems are collected as load errors rather than thrown.
 */
#include "ostrel64/geometry/UAutosamplerMetrics.h"


#include <algorithm>
#include <cctype>
#include <optional>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ostrel64/geometry/CustomRackUnit.h"
#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/link/Strg.h"
#include "ostrel64/geometry/UServerSettings.h"
#include "ostrel64/security/UFixFileSecurity.h"
#include "platform/ini/ini_file.h"
#include "platform/paths/paths.h"

namespace ostrel64 {

std::vector<TRackUse> gRackUses;
TvAutosamplerMetrics* _AutosamplerMetrics = nullptr;

namespace {

// Compares the last ext.size() characters of name with ext one by one, ignoring case, so "A.CRK"
// ends with ".crk". The cast to unsigned char keeps std::tolower defined for bytes above 0x7F, and
// an empty ext matches every name.
bool EndsWithNoCase(const std::string& name, const std::string& ext) {
  if (name.size() < ext.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const auto a = static_cast<unsigned char>(name[name.size() - ext.size() + i]);
    const auto b = static_cast<unsigned char>(ext[i]);
    if (std::tolower(a) != std::tolower(b)) return false;
  }
  return true;
}

}  // namespace

TvAutosamplerMetrics::TvAutosamplerMetrics(int aiAutosamplerType, std::string iniFilePath)
    : miAutoSamplerType(aiAutosamplerType), mIniFileName(std::move(iniFilePath)) {}

// The steps are virtual calls, so a subclass's overrides only take effect when this runs after the
// most derived constructor. The data folder is numbered before racks are loaded, and platens are
// loaded after racks.
void TvAutosamplerMetrics::Initialize() {
  ReadFromIniFile();
  SetupRackMetrics();
  SetupPlatenMetrics();
  mXAxisOffset = 0;
  mYAxisOffset = 0;
  // Rack uses registered for an earlier model are dropped, so the client registers its uses again
  // for this one.
  gRackUses.clear();
  mSolutionTypeList = TSolutionRecList();
  mRotate = false;
}

// The global pointer is cleared only when it names this object, so freeing a model that was never
// installed leaves the installed one in place.
TvAutosamplerMetrics::~TvAutosamplerMetrics() {
  gRackUses.clear();
  if (_AutosamplerMetrics == this) _AutosamplerMetrics = nullptr;
}

// Linear scan in load order, so with duplicate identifiers the first record wins. The returned
// pointer lives as long as maiRackMetrics holds the record.
const TSamplerRackRec* TvAutosamplerMetrics::FindRack(int rackType) const {
  for (const auto& r : maiRackMetrics)
    if (r->RackTypeID == rackType) return r.get();
  return nullptr;
}

const TCustomPlatenRec* TvAutosamplerMetrics::FindPlaten(int platenType) const {
  for (const auto& p : mPlatenTypeList)
    if (p->Number == platenType) return p.get();
  return nullptr;
}

// The index is zero-based; with three loaded types, index 3 or -1 gives -1.
int TvAutosamplerMetrics::GetStandardRackType(int index) const {
  if (index < 0 || index >= static_cast<int>(mStandardRackTypeList.size())) return -1;
  return mStandardRackTypeList[static_cast<std::size_t>(index)]->RackTypeID;
}

int TvAutosamplerMetrics::GetSampleRackType(int index) const {
  if (index < 0 || index >= static_cast<int>(mSampleRackTypeList.size())) return -1;
  return mSampleRackTypeList[static_cast<std::size_t>(index)]->RackTypeID;
}

// Every loaded rack is pushed to the sample list, so here the list of all types and the sample
// list are the same.
int TvAutosamplerMetrics::GetSampleRackTypeFromAllTypes(int index) const { return GetSampleRackType(index); }

int TvAutosamplerMetrics::GetPlatenType(int index) const {
  if (index < 0 || index >= static_cast<int>(mPlatenTypeList.size())) return -1;
  return mPlatenTypeList[static_cast<std::size_t>(index)]->Number;
}

int TvAutosamplerMetrics::GetNumberOfStandardRacksTypesAvailible() const {
  return static_cast<int>(mStandardRackTypeList.size());
}
int TvAutosamplerMetrics::GetNumberOfSampleRacksTypesAvailible() const {
  return static_cast<int>(mSampleRackTypeList.size());
}
int TvAutosamplerMetrics::GetTOTALNumberOfSampleRackTypesAvailable() const {
  return static_cast<int>(mSampleRackTypeList.size());
}
int TvAutosamplerMetrics::GetNumberOfPlatenTypesAvailible() const { return static_cast<int>(mPlatenTypeList.size()); }

// The folder is created on every call, so listing and index writes can assume it exists; the path
// is returned whether or not MkDir2 succeeds.
std::string TvAutosamplerMetrics::GetSamplerDataDir() const {
  std::string dir = platform::paths::resolve(platform::paths::join(HostProgramFolder(), "Samplers"));
  MkDir2(dir);
  return dir;
}

// Iteration stops at the first directory error and keeps the names gathered so far; a missing or
// unreadable folder gives an empty list. Sorting makes both the load order and the order in which
// new rack identifiers are given follow the file names.
std::vector<std::string> TvAutosamplerMetrics::ListDataFiles(const std::string& extension) const {
  const std::string dir = GetSamplerDataDir();
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!EndsWithNoCase(name, extension)) continue;
    // A link counts as the file it points to.
    std::error_code notRegular;
    // The error_code overload means a file whose status cannot be read is skipped instead of
    // throwing.
    if (it->is_regular_file(notRegular)) names.push_back(platform::paths::join(dir, name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each record is held by one shared pointer in all three lists, so a change made through one list
// is seen in the others.
void TvAutosamplerMetrics::SetupRackMetrics() {
  // Racks first get their identifiers, so that each record carries the one it keeps.
  SetupCustomRackIDs();
  // The folder is listed after SetupCustomRackIDs, so files that were just given an identifier are
  // read back carrying it.
  for (const std::string& path : ListDataFiles(".crk")) {
    auto rec = std::make_shared<TSamplerRackRec>();
    std::string error;
    if (!RackFile_Get(path, *rec, &error)) {
      NoteLoadError(error);
      continue;
    }
    // Any operator may edit the file: a rack is taken only under the identifier that the
    // index gives its GUID, so that it can never pose as a built-in type or another rack.
    const bool listed = std::any_of(mCustomRackIDGUIDTable.begin(), mCustomRackIDGUIDTable.end(),
                                    [&](const TCustomRackIDGUID& e) {
                                      return e.ID == rec->RackTypeID && e.GUID == rec->aGUID;
                                    });
    if (!listed) {
      NoteLoadError("\"" + path + "\": rack identifier " + std::to_string(rec->RackTypeID) +
                    " is not the one the custom rack index gives this rack; skipped");
      continue;
    }
    maiRackMetrics.push_back(rec);
    mSampleRackTypeList.push_back(rec);
    mStandardRackTypeList.push_back(rec);
  }
}

// The index is a flat array of fixed-size TCustomRackIDGUID records copied byte for byte. Each
// rack file whose GUID is not yet listed gets the next free identifier, which is written into the
// rack file and appended to the table. The index file is rewritten only when something was added.
void TvAutosamplerMetrics::SetupCustomRackIDs() {
  const std::string dir = GetSamplerDataDir();
  const std::string indexPath = platform::paths::resolve(platform::paths::join(dir, "Custom Rack.bin"));
  mCustomRackIDGUIDTable.clear();

  std::string bytes;
  if (!platform::paths::exists(indexPath)) {
    std::string error;
    // A missing index is created empty; bytes then stays empty, so no entries are read and
    // numbering starts at the base.
    if (!ReplaceFileContent(indexPath, {}, &error, true)) NoteLoadError(error);
  } else {
    FILE* f = std::fopen(indexPath.c_str(), "rb");
    if (f == nullptr) {
      NoteLoadError("cannot read \"" + indexPath + "\"");
      return;  // numbering without the index would hand out identifiers twice
    }
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  // Only whole records are read: from a file two and a half records long, two entries are taken
  // and the trailing half is ignored.
  for (std::size_t off = 0; off + sizeof(TCustomRackIDGUID) <= bytes.size(); off += sizeof(TCustomRackIDGUID)) {
    TCustomRackIDGUID entry{};
    std::memcpy(&entry, bytes.data() + off, sizeof entry);
    // An out-of-range entry is dropped from the table, so a rack carrying that identifier is later
    // refused as unlisted.
    if (entry.ID < _CUSTOM_RACK_BASE_ID || entry.ID > _CUSTOM_RACK_MAX_ID) {
      NoteLoadError("\"" + indexPath + "\": entry at offset " + std::to_string(off) + " has identifier " +
                    std::to_string(entry.ID) + ", outside " + std::to_string(_CUSTOM_RACK_BASE_ID) + ".." +
                    std::to_string(_CUSTOM_RACK_MAX_ID) + "; ignored");
      continue;
    }
    mCustomRackIDGUIDTable.push_back(entry);
  }

  // One past the highest listed identifier, and never below the base: with entries B and B+4 the
  // next is B+5, so gaps are not reused.
  int nextRackID = _CUSTOM_RACK_BASE_ID;
  for (const auto& e : mCustomRackIDGUIDTable) nextRackID = std::max(nextRackID, e.ID + 1);
  bool newCustomRacksFound = false;

  for (const std::string& path : ListDataFiles(".crk")) {
    TSamplerRackRec rack{};
    std::string error;
    // An unreadable file is skipped silently here because SetupRackMetrics reports it, which keeps
    // it from being reported twice.
    if (!RackFile_Get(path, rack, &error)) continue;  // reported when the racks are loaded
    // Matching is by GUID alone. A file with a known GUID keeps whatever identifier it carries,
    // and SetupRackMetrics refuses it if that identifier is not the listed one.
    const bool known = std::any_of(mCustomRackIDGUIDTable.begin(), mCustomRackIDGUIDTable.end(),
                                   [&](const TCustomRackIDGUID& e) { return e.GUID == rack.aGUID; });
    if (known) continue;
    // Once the range is used up, later new racks stay unlisted and are therefore skipped when the
    // racks are loaded.
    if (nextRackID > _CUSTOM_RACK_MAX_ID) {
      NoteLoadError("\"" + path + "\": no rack identifier is left (all of " + std::to_string(_CUSTOM_RACK_BASE_ID) +
                    ".." + std::to_string(_CUSTOM_RACK_MAX_ID) + " are given)");
      continue;
    }
    // The identifier goes into the record before the whole record is written back as raw bytes, so
    // the file and the index agree.
    rack.RackTypeID = static_cast<std::uint8_t>(nextRackID);
    // On a failed write the entry is not added and nextRackID does not advance, so the next new
    // file is offered the same identifier.
    if (!ReplaceFileContent(path, std::string_view(reinterpret_cast<const char*>(&rack), sizeof rack), &error)) {
      NoteLoadError(error);
      continue;
    }
    TCustomRackIDGUID entry{};
    entry.ID = rack.RackTypeID;
    entry.GUID = rack.aGUID;
    std::memcpy(entry.name, rack.Name, sizeof(TShortString));
    mCustomRackIDGUIDTable.push_back(entry);
    ++nextRackID;
    newCustomRacksFound = true;
  }

  // A rewrite stores only the accepted entries, so out-of-range entries read earlier leave the
  // file at that point.
  if (newCustomRacksFound) {
    std::string out(reinterpret_cast<const char*>(mCustomRackIDGUIDTable.data()),
                    mCustomRackIDGUIDTable.size() * sizeof(TCustomRackIDGUID));
    std::string error;
    if (!ReplaceFileContent(indexPath, out, &error)) NoteLoadError(error);
  }
}

// Platens are not renumbered: each file's own number is taken, and only numbers below the custom
// base are refused. With duplicate numbers both records are kept, and FindPlaten returns the first
// in name order.
void TvAutosamplerMetrics::SetupPlatenMetrics() {
  for (const std::string& path : ListDataFiles(".cbp")) {
    auto rec = std::make_shared<TCustomPlatenRec>();
    std::string error;
    if (!PlatenFile_Get(path, *rec, &error)) {
      NoteLoadError(error);
      continue;
    }
    // Numbers below that of the first custom platen belong to the built-in ones.
    if (rec->Number < _CUSTOM_PLATEN_BASE_ID) {
      NoteLoadError("\"" + path + "\": platen number " + std::to_string(rec->Number) + " is below " +
                    std::to_string(_CUSTOM_PLATEN_BASE_ID) + ", the first of the custom platens; skipped");
      continue;
    }
    mPlatenTypeList.push_back(rec);
  }
}

// std::lround rounds halves away from zero, so a maximum Z of 12.5 gives 13; the base maximum of 0
// gives 0.
int TvAutosamplerMetrics::GetMaxDownHeightForCurrentSamplerType() const {
  return static_cast<int>(std::lround(GetPlatenMaxZ()));
}

int TvAutosamplerMetrics::NumberOfRacks(bool withExtension) const {
  return withExtension ? GetNumRacks_WITHExt() : GetNumRacks_NOExt();
}

// A rack with the custom grid style reports 0 rows (and 0 columns below), while an unknown type
// gives -1.
int TvAutosamplerMetrics::NumberOfRows(int rackType) const {
  const auto* r = FindRack(rackType);
  if (r == nullptr) return -1;
  return r->gridStyle == GRID_STYLE_CUSTOM ? 0 : r->NumberOfRows;
}

int TvAutosamplerMetrics::NumberOfColumns(int rackType) const {
  const auto* r = FindRack(rackType);
  if (r == nullptr) return -1;
  return r->gridStyle == GRID_STYLE_CUSTOM ? 0 : r->NumberOfColumns;
}

int TvAutosamplerMetrics::NumberOfTubes(int rackType) const {
  const auto* r = FindRack(rackType);
  return r == nullptr ? 0 : r->NumberOfTubes;
}

int TvAutosamplerMetrics::TubeDiameter(int rackType) const {
  const auto* r = FindRack(rackType);
  return r == nullptr ? -1 : r->TubeDiameter;
}

std::string TvAutosamplerMetrics::DescriptionOfRackType(int rackType) const {
  if (const auto* r = FindRack(rackType)) return ShortStringText(r->description);
  return std::to_string(NumberOfTubes(rackType)) + "x" + std::to_string(TubeDiameter(rackType)) + " mm tubes (" +
         std::to_string(NumberOfRows(rackType)) + "x" + std::to_string(NumberOfColumns(rackType)) + ")";
}

// Validity is asked first through the virtual PlatenTypeIsValid. A number judged valid that has no
// loaded record gives empty text.
std::string TvAutosamplerMetrics::DescriptionOfPlatenType(int platenType) const {
  if (!PlatenTypeIsValid(platenType)) return "Unknown Platen Type";
  const auto* p = FindPlaten(platenType);
  return p == nullptr ? std::string() : ShortStringText(p->Name);
}

// Only uses the client registered in gRackUses count, and Initialize empties that list.
bool TvAutosamplerMetrics::RackUseIsValid(int use) const {
  return std::any_of(gRackUses.begin(), gRackUses.end(), [&](const TRackUse& u) { return u.Use == use; });
}

std::string TvAutosamplerMetrics::DescriptionOfRackUse(int use) const {
  for (const auto& u : gRackUses)
    if (u.Use == use) return u.Description;
  return "Unknown Rack Use";
}

// For the instrument's own sampler the label is the plain number. Otherwise position 1 is "S" and
// later positions shift down by one (2 gives "1", 3 gives "2"), and 0 or less gives "?".
std::string TvAutosamplerMetrics::GetAutosamplerRackLabelFromPosition(int position) const {
  if (IsOstrelAutosampler()) return std::to_string(position);
  if (position <= 0) return "?";
  if (position == 1) return "S";
  return std::to_string(position - 1);
}

namespace {

// The whole label as a decimal integer; nullopt otherwise.
std::optional<int> LabelNumber(const std::string& label) {
  int v = 0;
  const char* b = label.data();
  const char* e = b + label.size();
  const auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e || b == e) return std::nullopt;
  return v;
}

}  // namespace

// Inverse of the labels above. For other samplers "S" gives 1 and "1" gives 2, while "?" gives -1.
// For the instrument's own sampler "S" gives -1.
int TvAutosamplerMetrics::GetPositionFromAutosamplerRackLabel(const std::string& label) const {
  const auto n = LabelNumber(label);
  if (IsOstrelAutosampler()) return n.value_or(-1);
  if (label == "S") return 1;
  return n ? *n + 1 : -1;
}

bool TvAutosamplerMetrics::RackTypeHasStaggeredTubes(int rackType) const {
  const auto* r = FindRack(rackType);
  return r != nullptr && r->staggeredTubes != 0;
}

bool TvAutosamplerMetrics::RackTypeCountsTubesInRowsFirst(int rackType) const {
  const auto* r = FindRack(rackType);
  return r != nullptr && r->tubeIncrement == TUBE_INCREMENT_X;
}

std::string TvAutosamplerMetrics::ReportsDescriptionOfRackType(int rackType, int /*rackNo*/) const {
  return DescriptionOfRackType(rackType);
}

bool TvAutosamplerMetrics::GetRackInfo(int rackType, TSamplerRackRec& record) const {
  const auto* r = FindRack(rackType);
  if (r == nullptr) return false;
  record = *r;
  return true;
}

// rackNo is one-based, so rack 1 reads positions[0]. The range check keeps the index within the
// NUM_PLATEN_POSITIONS entries.
bool TvAutosamplerMetrics::GetRackPosition(int platenType, int rackNo, int& x_pos, int& y_pos) const {
  const auto* p = FindPlaten(platenType);
  if (p == nullptr || rackNo < 1 || rackNo > NUM_PLATEN_POSITIONS) return false;
  x_pos = p->positions[rackNo - 1].x;
  y_pos = p->positions[rackNo - 1].y;
  return true;
}

// Counts used positions only up to the first unused marker. Used, used, used, unused, used gives
// 3.
int TvAutosamplerMetrics::GetNumberOfRacksOnPlaten(int platenType) const {
  const auto* p = FindPlaten(platenType);
  if (p == nullptr) return 0;
  int n = 0;
  while (n < NUM_PLATEN_POSITIONS && p->positions[n].x != UNUSED_POSITION_X) ++n;
  return n;
}

float TvAutosamplerMetrics::GetPlatenWidth(int platenType) const {
  const auto* p = FindPlaten(platenType);
  return p == nullptr ? 0.0f : p->mWidth;
}

float TvAutosamplerMetrics::GetPlatenLength(int platenType) const {
  const auto* p = FindPlaten(platenType);
  return p == nullptr ? 0.0f : p->mLength;
}

// Goes through the virtual rack conversion, which is the identity in this base, so 2 gives "Rack
// 2" and 0 or less gives "Standards rack".
std::string TvAutosamplerMetrics::ConvertRackNumberToRackLabel(int rackNumber) const {
  const int sampler = ConvertOneBasedRackToSamplerRack(rackNumber);
  return sampler > 0 ? "Rack " + std::to_string(sampler) : "Standards rack";
}

// With no file name there are no settings. Only [Help] Path is read, with the current mHelpPath as
// its default.
void TvAutosamplerMetrics::ReadFromIniFile() {
  if (mIniFileName.empty()) return;
  // A missing settings file is created whole, with the defaults of every section.
  if (!platform::paths::exists(mIniFileName)) {
    if (auto st = EnsureServerSettingsFile(mIniFileName); !st.ok()) NoteLoadError(st.error);
  }
  platform::ini::IniFile file(mIniFileName);
  if (auto st = file.load(); !st.ok()) {
    NoteLoadError(st.error);
    return;
  }
  mHelpPath = file.document().get("Help", "Path", mHelpPath);
  // If the file is still absent after the creation attempt, the help path is written on its own.
  if (!file.exists()) WriteToIniFile();
}

// The parent folder is made first when the file is missing. Only [Help] Path is written, and a
// failure is noted rather than thrown.
void TvAutosamplerMetrics::WriteToIniFile() {
  if (mIniFileName.empty()) return;
  if (!platform::paths::exists(mIniFileName)) MkDir2(ExtractFilePath(platform::paths::to_native(mIniFileName)));
  if (auto st = platform::ini::write_string(mIniFileName, "Help", "Path", mHelpPath); !st.ok()) {
    NoteLoadError(st.error);
  }
}

// tubeNo is one-based and checked against both the rack's own count and the array capacity
// MAX_NUMBER_TUBES.
bool TvAutosamplerMetrics::GetCustomTubePosition(int rackType, int tubeNo, int& x_pos, int& y_pos) const {
  const auto* r = FindRack(rackType);
  if (r == nullptr || tubeNo < 1 || tubeNo > r->NumberOfTubes || tubeNo > MAX_NUMBER_TUBES) return false;
  x_pos = r->tubes[tubeNo - 1].fltXPos;
  y_pos = r->tubes[tubeNo - 1].fltYPos;
  return true;
}

bool TvAutosamplerMetrics::GetCustomRackPosition(int, int, int& x_pos, int& y_pos) const {
  x_pos = 0;
  y_pos = 0;
  return false;
}

// True for any identifier in the index, including one whose rack file failed to load.
bool TvAutosamplerMetrics::IsValidCustomRackID(int id) const {
  return std::any_of(mCustomRackIDGUIDTable.begin(), mCustomRackIDGUIDTable.end(),
                     [&](const TCustomRackIDGUID& e) { return e.ID == id; });
}

// y is flipped because bitmap rows grow downward while platen y grows upward. With a 200x100
// bitmap and a 0.4x0.2 platen, pixel (50,25) becomes (0.1,0.15).
void TvAutosamplerMetrics::ConvertPixelsToMeters(float& x, float& y, float bitmapWidth, float bitmapHeight,
                                                 float platenWidth, float platenLength) const {
  if (bitmapWidth <= 0 || bitmapHeight <= 0) return;
  x = x / bitmapWidth * platenWidth;
  y = (bitmapHeight - y) / bitmapHeight * platenLength;
}

// The inverse of ConvertPixelsToMeters: with the same sizes, (0.1,0.15) becomes pixel (50,25).
void TvAutosamplerMetrics::ConvertMetersToPixels(float& x, float& y, float bitmapWidth, float bitmapHeight,
                                                 float platenWidth, float platenLength) const {
  if (platenWidth <= 0 || platenLength <= 0) return;
  x = x / platenWidth * bitmapWidth;
  y = (platenLength - y) / platenLength * bitmapHeight;
}

bool TvAutosamplerMetrics::GetRackRecord(int rackType, TSamplerRackRec& record) const {
  return GetRackInfo(rackType, record);
}

bool TvAutosamplerMetrics::GetPlatenRecord(int platenType, TCustomPlatenRec& record) const {
  const auto* p = FindPlaten(platenType);
  if (p == nullptr) return false;
  record = *p;
  return true;
}

std::string TvAutosamplerMetrics::NameOfRack(int rackType) const {
  const auto* r = FindRack(rackType);
  return r == nullptr ? std::string() : ShortStringText(r->Name);
}

bool TvAutosamplerMetrics::GetRackFromFile(const std::string& fileName, TSamplerRackRec& record, std::string* error) {
  return RackFile_Get(fileName, record, error);
}

// A type with no colour (-1) falls back to the colour of SOLUTION_TYPE_NOT_USED.
TColor TvAutosamplerMetrics::TubeColourFromSolType(int solType) const {
  const TColor c = mSolutionTypeList.GetColourFromSolType(solType);
  return c != -1 ? c : mSolutionTypeList.GetColourFromSolType(SOLUTION_TYPE_NOT_USED);
}

TColor TvAutosamplerMetrics::TubeColourFromSolId(int solId) const {
  const TColor c = mSolutionTypeList.GetColourFromSolId(solId);
  return c != -1 ? c : mSolutionTypeList.GetColourFromSolType(SOLUTION_TYPE_NOT_USED);
}

// A path that is not an existing directory is ignored. The new value reaches the file only through
// WriteToIniFile.
void TvAutosamplerMetrics::Set_HelpPath(const std::string& aPath) {
  if (DirExists(aPath)) mHelpPath = aPath;
}

// A null sender leaves accepted unchanged. A refused type changes nothing on the control.
void TvAutosamplerMetrics::RackTypeChanged(IGridRackView* sender, int rackType, bool& accepted) const {
  if (sender == nullptr) return;
  if (!RackTypeIsValid(rackType)) {
    accepted = false;
    return;
  }
  accepted = true;
  sender->SetRowCount(NumberOfRows(rackType));
  sender->SetColCount(NumberOfColumns(rackType));
  sender->SetTubeCount(NumberOfTubes(rackType));
  sender->SetTubesAreStaggered(RackTypeHasStaggeredTubes(rackType));
  sender->SetCountTubesInRowsFirst(RackTypeCountsTubesInRowsFirst(rackType));
  sender->FillColorMap(TubeColourFromSolType(SOLUTION_TYPE_NOT_USED));
  sender->SetHint("Rack Type : " + DescriptionOfRackType(rackType) + "\rRack Use   : " +
                  DescriptionOfRackUse(sender->RackUse()));
}

// accepted is set to false before the throw, so a caller that catches EInvalidPropertyValue still
// sees the refusal.
void TvAutosamplerMetrics::RackUseChanged(IGridRackView* sender, int rackUse, bool& accepted) const {
  if (sender == nullptr) return;
  if (!RackUseIsValid(rackUse)) {
    accepted = false;
    throw EInvalidPropertyValue(
        "Value supplied for TvGridRack.RackUse property is invalid. Use family of constants "
        "SEQUENCE_PELKRACKUSE_...");
  }
  accepted = true;
  sender->SetHint("Rack Type : " + DescriptionOfRackType(sender->RackType()) + "\rRack Use   : " +
                  DescriptionOfRackUse(rackUse));
}

}  // namespace ostrel64
