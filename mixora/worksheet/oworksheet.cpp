/*
 * Keeps the worksheet's racks, components and rows as owned objects in vectors and holds dependent
 * data in step when they are resized, inserted or deleted. Each row's cells follow the component
 * list, components are renumbered from 1, and rack references in components and rows move with the
 * racks. It also computes the creation time and looks up the platen and rack types through the
 * optional lists. Finally it gives the captions, groups and value texts of the 22 mix settings.
 */
#include "mixora/worksheet/oworksheet.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "mixora/services/oformat.h"

namespace mixora {

// ---- Rows and racks

TTubeUse* TRackNum::Tube(int tube) {
  // Tube numbers are 1-based, so tube 1 is slot 0.
  if (tube < 1 || tube > kMaxTubes) return nullptr;
  return &tubes_[static_cast<std::size_t>(tube - 1)];
}

// Every tube goes back to free, with no row and nothing drawn or mixed.
void TRackNum::ClearTubes() { std::fill(tubes_.begin(), tubes_.end(), TTubeUse{}); }

void TSolnRow::SetFlag(std::uint16_t mask, bool on) {
  // The cast is needed because `~mask` and the OR promote to int.
  Flags = static_cast<std::uint16_t>(on ? (Flags | mask) : (Flags & ~mask));
}

TSolnCol* TSolnRow::GetCol(int index) {
  if (index < 0 || index >= static_cast<int>(Cells.size())) return nullptr;
  return &Cells[static_cast<std::size_t>(index)];
}

// Reuses the non-const lookup, which only reads the row.
const TSolnCol* TSolnRow::GetCol(int index) const { return const_cast<TSolnRow*>(this)->GetCol(index); }

void TSolnRow::SetColCount(int count) { Cells.resize(static_cast<std::size_t>(std::max(count, 0))); }

double DateTimeNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Whole days come from the local calendar date, so the zone offset is already in them.
  const auto day = sys_days(year_month_day(year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)),
                                           std::chrono::day(static_cast<unsigned>(tm.tm_mday))));
  const auto epoch = sys_days(year_month_day(year(1899), December, std::chrono::day(30)));
  // to_time_t drops the sub-second part, so the milliseconds are taken again from the clock count.
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const double secs = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + static_cast<double>(ms) / 1000.0;
  // For example, a local time of 18:00:00.500 adds 64800.5 / 86400, about 0.75001, to the day
  // count.
  return static_cast<double>((day - epoch).count()) + secs / 86400.0;
}

// ---- TWorksheet: construction and lists

TWorksheet::TWorksheet(IPelkLists* lists) : lists_(lists) {
  Header.Created = DateTimeNow();
  // Default settings by number: 2 is the post-sampling delay (5 secs), and 18 to 21 are the probe
  // down and up speeds (200 and 140).
  MixSettings[2] = 5;
  MixSettings[18] = 200;
  MixSettings[19] = 140;
  MixSettings[20] = 200;
  MixSettings[21] = 140;
  // Creates component 0 with Number 1; the constructor makes it the diluent.
  SetComponentCount(1);
  TSolnComponent& diluent = *components_[0];
  diluent.Name = "Diluent";
  diluent.Description = "(from Diluter diluent vessel)";
  diluent.Flags = kCompDiluent;
  diluent.SourceTube = 0;
}

TWorksheet::~TWorksheet() = default;

TRackNum* TWorksheet::GetRack(int number) const {
  if (number < 1 || number > RackCount()) return nullptr;
  return racks_[static_cast<std::size_t>(number - 1)].get();
}

void TWorksheet::SetRackCount(int count) {
  count = std::clamp(count, 0, kMaxRacks);
  if (count < RackCount()) racks_.resize(static_cast<std::size_t>(count));
  // New racks take the first rack type of the lists, or a default guid when there are no lists or
  // no types.
  const TRackType* first = lists_ ? lists_->RackTypes().GetItem(0) : nullptr;
  while (RackCount() < count) {
    auto rack = std::make_unique<TRackNum>();
    if (first) rack->Guid = first->Guid();
    rack->Position = 1;
    racks_.push_back(std::move(rack));
  }
}

TSolnComponent* TWorksheet::GetComponent(int index) const {
  if (index < 0 || index >= ComponentCount()) return nullptr;
  return components_[static_cast<std::size_t>(index)].get();
}

void TWorksheet::SetComponentCount(int count) {
  count = std::clamp(count, 0, kMaxComponents);
  // The min stops resize from adding null pointers; new components come from the loop below.
  components_.resize(static_cast<std::size_t>(std::min(count, ComponentCount())));
  while (ComponentCount() < count) components_.push_back(std::make_unique<TSolnComponent>());
  // Cell i of every row stays the amount of component i.
  for (auto& row : rows_) row->SetColCount(count);
  // Renumbering after every change is what clears the 0 that SetComponents uses to mark new
  // components.
  for (int i = 0; i < count; ++i) components_[static_cast<std::size_t>(i)]->Number = i + 1;
}

TSolnRow* TWorksheet::GetRow(int number) const {
  if (number < 1 || number > RowCount()) return nullptr;
  return rows_[static_cast<std::size_t>(number - 1)].get();
}

void TWorksheet::SetRowCount(int count) {
  count = std::clamp(count, 0, kMaxRows);
  if (count < RowCount()) rows_.resize(static_cast<std::size_t>(count));
  while (RowCount() < count) {
    auto row = std::make_unique<TSolnRow>();
    row->SetColCount(ComponentCount());
    rows_.push_back(std::move(row));
  }
}

void TWorksheet::InsertRows(int at, int count) {
  // Rows go in before row `at`, so `at` must name an existing row. Count is cut to the room left:
  // with 9998 rows, asking for 5 inserts 1.
  if (at < 1 || at > RowCount()) return;
  count = std::min(count, kMaxRows - RowCount());
  if (count <= 0) return;
  // The task list is shifted before the rows move so its row numbers keep naming the same rows.
  Tasks.ShiftRowsInserted(at, count);
  std::vector<std::unique_ptr<TSolnRow>> added;
  for (int i = 0; i < count; ++i) {
    auto row = std::make_unique<TSolnRow>();
    row->SetColCount(ComponentCount());
    added.push_back(std::move(row));
  }
  rows_.insert(rows_.begin() + (at - 1), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

void TWorksheet::DeleteRows(int at, int count) {
  if (at < 1 || at > RowCount() || count < 1) return;
  count = std::min(count, RowCount() - at + 1);
  // One row always stays: deleting 3 rows from row 1 of 3 removes only 2.
  if (count == RowCount()) --count;
  if (count < 1) return;
  Tasks.ShiftRowsDeleted(at, count);
  rows_.erase(rows_.begin() + (at - 1), rows_.begin() + (at - 1 + count));
}

namespace {

// A rack reference after racks were inserted at `at`.
template <typename T>
void ShiftInserted(T& ref, int at, int count) {
  // For example, with at 3 and count 2, reference 3 becomes 5 and 2 stays. A reference of 0 is
  // below any `at`, so it stays 0.
  if (ref >= at) ref = static_cast<T>(ref + count);
}

// A rack reference after racks at..at+count-1 were deleted; 0 when it named one of them.
template <typename T>
void ShiftDeleted(T& ref, int at, int count) {
  // For example, with at 3 and count 2, references 3 and 4 become 0, 5 becomes 3, and 2 stays.
  if (ref >= at + count) {
    ref = static_cast<T>(ref - count);
  } else if (ref >= at) {
    ref = 0;
  }
}

}  // namespace

void TWorksheet::InsertRacks(int at, int count) {
  if (at < 1 || at > RackCount()) return;
  count = std::min(count, kMaxRacks - RackCount());
  if (count <= 0) return;
  std::vector<std::unique_ptr<TRackNum>> added;
  for (int i = 0; i < count; ++i) {
    auto rack = std::make_unique<TRackNum>();
    // Inserted racks get position 0 and a default guid, unlike the racks that SetRackCount adds.
    rack->Position = 0;
    added.push_back(std::move(rack));
  }
  racks_.insert(racks_.begin() + (at - 1), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  // Shifting the references of components and rows keeps them naming the same racks after the
  // insert.
  for (auto& c : components_) ShiftInserted(c->SourceRack, at, count);
  for (auto& row : rows_) {
    ShiftInserted(row->TargetRack, at, count);
    ShiftInserted(row->SourceRack, at, count);
  }
}

void TWorksheet::DeleteRacks(int at, int count) {
  if (at < 1 || at > RackCount() || count < 1) return;
  count = std::min(count, RackCount() - at + 1);
  // One rack always stays, as with rows.
  if (count == RackCount()) --count;
  if (count < 1) return;
  racks_.erase(racks_.begin() + (at - 1), racks_.begin() + (at - 1 + count));
  for (auto& c : components_) ShiftDeleted(c->SourceRack, at, count);
  for (auto& row : rows_) {
    ShiftDeleted(row->TargetRack, at, count);
    ShiftDeleted(row->SourceRack, at, count);
  }
}

// Slots before i are settled when slot i is handled. An entry numbered 0 is inserted at i, with an
// empty cell in each row. Otherwise the component with that number is searched for from i on,
// updated and swapped, with its cells, into slot i. Example: components 1, 2, 3 edited to {3, 0,
// 1} give 3,2,1, then 3,new,2,1, then 3,new,1,2. SetComponentCount(3) then drops 2 and renumbers.
void TWorksheet::SetComponents(std::span<const TSolnComponent> edited) {
  const std::size_t n = std::min<std::size_t>(edited.size(), kMaxComponents);
  for (std::size_t i = 0; i < n; ++i) {
    const TSolnComponent& e = edited[i];
    if (e.Number == 0) {
      auto c = std::make_unique<TSolnComponent>();
      c->Assign(e);
      components_.insert(components_.begin() + static_cast<std::ptrdiff_t>(std::min(i, components_.size())),
                         std::move(c));
      for (auto& row : rows_) {
        const auto at = std::min(i, row->Cells.size());
        row->Cells.insert(row->Cells.begin() + static_cast<std::ptrdiff_t>(at), TSolnCol{});
      }
      continue;
    }
    for (std::size_t j = i; j < components_.size(); ++j) {
      if (components_[j]->Number != e.Number) continue;
      components_[j]->Assign(e);
      if (j != i) {
        std::swap(components_[i], components_[j]);
        for (auto& row : rows_) {
          // Rows with too few cells to hold j are left as they are.
          if (j < row->Cells.size()) std::swap(row->Cells[i], row->Cells[j]);
        }
      }
      break;
    }
  }
  SetComponentCount(static_cast<int>(n));
}

// Includes component 0 and joins the names with bare commas.
std::string TWorksheet::GetComponentNames() const {
  std::string names;
  for (std::size_t i = 0; i < components_.size(); ++i) {
    if (i) names += ',';
    names += components_[i]->Name;
  }
  return names;
}

std::string TWorksheet::GetCreatedText() {
  // Header counts are refreshed from the live lists so the text matches the worksheet now.
  Header.NumSolutions = RowCount();
  Header.NumComponents = ComponentCount();
  Header.NumRacks = RackCount();
  return Header.GetCreatedText();
}

std::string TWorksheet::GetSizeText() {
  Header.NumSolutions = RowCount();
  Header.NumComponents = ComponentCount();
  Header.NumRacks = RackCount();
  return Header.GetSizeText();
}

// ---- Platen and rack types

std::string TWorksheet::GetPlatenName() const {
  return platen_.Name().empty() ? "<Unknown>" : platen_.Name();
}

void TWorksheet::SetPlatenType(const TPlatenType* platen) {
  // Null leaves the current platen copy unchanged.
  if (platen) platen_ = *platen;
}

std::string TWorksheet::GetEnabledPositionsText() const {
  std::string text;
  // The upper bound also keeps p within the 10 entries of EnabledPositions.
  for (int p = MinRackPos(); p <= std::min(MaxRackPos(), kRackPositions - 1); ++p) {
    if (!EnabledPositions[static_cast<std::size_t>(p)]) continue;
    if (!text.empty()) text += ',';
    text += platen_.PositionName(p);
  }
  return text.empty() ? "None" : text;
}

std::vector<std::pair<std::string, int>> TWorksheet::FillRackPositions() const {
  std::vector<std::pair<std::string, int>> list{{"Auto", kPosAuto}};
  for (int p = MinRackPos(); p <= MaxRackPos(); ++p) list.emplace_back(platen_.PositionName(p), p);
  return list;
}

const TRackType* TWorksheet::FindRackTypeByGuid(const TRackGuid& guid) const {
  return lists_ ? lists_->RackTypes().FindByGuid(guid) : nullptr;
}

const TRackType* TWorksheet::FindRackTypeByCaption(std::string_view caption) const {
  int index = -1;
  // FindByCaption's index output is not used here.
  return lists_ ? lists_->RackTypes().FindByCaption(caption, index) : nullptr;
}

bool TWorksheet::RackFitsPosition(const TRackType* rackType, int position) const {
  return platen_.AcceptsRack(rackType, position);
}

void TWorksheet::UpdateRackTypes() {
  if (lists_) {
    // Refreshes the platen copy by id; an id the lists lack keeps the copy.
    if (const TPlatenType* p = lists_->FindPlatenId(platen_.Id())) platen_ = *p;
  }
  // Rebuilt from scratch, with each type that some rack uses added once.
  rackTypes_.Clear();
  for (const auto& rack : racks_) {
    if (const TRackType* rt = FindRackTypeByGuid(rack->Guid)) rackTypes_.AddIfMissing(*rt);
  }
}

void TWorksheet::RegisterRackTypes() {
  if (!lists_) return;
  for (const auto& rack : racks_) {
    // Only types that rackTypes_ holds are offered to the shared lists, through AddIfMissing.
    if (const TRackType* rt = rackTypes_.FindByGuid(rack->Guid)) lists_->RackTypes().AddIfMissing(*rt);
  }
}

void TWorksheet::RackTypesChanged() {
  UpdateRackTypes();
  Modified = true;
}

void TWorksheet::ResetForNewFile() {
  Header.Created = DateTimeNow();
  FileName.clear();
  // No row stays marked mixed, and Modified is set so the new file needs saving.
  for (auto& row : rows_) row->SetFlag(kRowMixed, false);
  Modified = true;
}

// ---- Mix settings

namespace {

struct TSettingInfo {
  const char* caption;
  const char* format;  // nullptr: a Boolean
};

// Indexed by setting number. Captions repeat, for example "Probe height" for numbers 0 and 4, so
// only the group from GetSettingGroup tells them apart.
constexpr std::array<TSettingInfo, kMixSettingCount> kSettings{{
    {"Probe height", "%d mm"},          {"Sampling rate", "%d ml/min"},
    {"Post Sampling delay", "%d secs"}, {"Diluent rate", "%d ml/min"},
    {"Probe height", "%d mm"},          {"Sampling rate", "%d ml/min"},
    {"Diluent rate", "%d ml/min"},      {"Mix each solution", nullptr},
    {"Mixing cycles", "%d"},            {"Sampling height", "%d mm"},
    {"Sampling rate", "%d ml/min"},     {"Sampling volume", "%d ml"},
    {"Dispensing height", "%d mm"},     {"Dispensing rate", "%d ml/min"},
    {"Rinse after each solution", nullptr}, {"Rinse volume", "%d ml"},
    {"Rinse after worksheet", nullptr}, {"Rinse volume", "%d ml"},
    {"Probe Down speed", "%d mm/sec"},  {"Probe Up speed", "%d mm/sec"},
    {"Probe Down speed", "%d mm/sec"},  {"Probe Up speed", "%d mm/sec"},
}};

}  // namespace

// Members are setting numbers, and each of 0 to 21 is in exactly one group. The probe speeds 18
// and 19 belong to Sampling, and 20 and 21 to Dispensing.
TSettingGroup TWorksheet::GetSettingGroup(int group) {
  switch (group) {
    case 0: return {"Sampling", {0, 1, 2, 3, 18, 19}};
    case 1: return {"Dispensing", {4, 5, 6, 20, 21}};
    case 2: return {"Mixing", {7, 8, 9, 10, 11, 12, 13}};
    case 3: return {"Rinsing", {14, 15, 16, 17}};
    default: return {};
  }
}

std::string TWorksheet::GetSettingCaption(int number, int kind) const {
  if (number < 0 || number >= kMixSettingCount) return {};
  const TSettingInfo& s = kSettings[static_cast<std::size_t>(number)];
  const std::int32_t value = MixSettings[static_cast<std::size_t>(number)];
  if (kind == 0) return s.caption;
  if (kind != 1) return {};
  // Boolean settings show "No" for 0 and "Yes" for any other value.
  if (!s.format) return value == 0 ? "No" : "Yes";
  // For example, setting 2 holding 5 gives "5 secs".
  return Format(s.format, {value});
}

}  // namespace mixora
