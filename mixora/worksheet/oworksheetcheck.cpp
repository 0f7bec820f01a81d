// Validation of a worksheet's rows and racks, and the texts and hints of its two grids.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "mixora/services/oformat.h"
#include "mixora/services/outils.h"
#include "mixora/worksheet/oworksheet.h"

namespace mixora {
namespace {

// The tips of the rack-position outcome for one kind of rack reference.
struct TPositionTexts {
  const char* undefined;
  const char* noAuto;
  const char* disabled;
  const char* notDefinedAt;
};

constexpr TPositionTexts kSourceTexts{"Tip: Source rack position not defined",
                                      "Tip: Source rack number has no valid auto positions",
                                      "Tip: Source rack position %s is disabled",
                                      "Tip: Source rack position %s is not defined"};
constexpr TPositionTexts kTargetTexts{"Tip: Target rack position not defined",
                                      "Tip: Target rack number has no valid auto positions",
                                      "Tip: Target rack position %s is disabled",
                                      "Tip: Target rack position %s is not defined"};
constexpr TPositionTexts kComponentTexts{"Tip: %s rack position not defined",
                                         "Tip: %s rack number has no valid auto positions",
                                         "Tip: %s rack position %s is disabled",
                                         "Tip: %s rack position %s is not defined"};

const std::string kSourceName = "Source";
const std::string kTargetName = "Target";
const std::string kNoOne;

// Zero means no volume and is not flagged; only volumes above zero and up to and including
// kVolumeLimit count as too small.
bool BelowLimit(double v) { return v > 0 && v <= kVolumeLimit; }

// Rounded to 2 decimals, ties to even.
double Round2(double v) { return std::nearbyint(v * 100.0) / 100.0; }

// Strips only spaces and tabs from both ends, so " \t12 " gives "12", while other whitespace such
// as a newline stays and later makes a number fail to parse.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// A whole number low..high in the text (blanks around it allowed).
bool ParseWhole(std::string_view text, int low, int high, int& value) {
  // The copy is trimmed because from_chars skips no leading blanks and the end test below needs
  // the digits to fill the whole text.
  const std::string s = Trimmed(text);
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Rejects empty text, trailing characters ("12a" stops at 'a') and values out of range; with low
  // 1 and high 5, "7" fails. `value` is written only on success.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < low || v > high) return false;
  value = v;
  return true;
}

bool ParseNumber(std::string_view text, float low, float high, float& value) {
  float v = 0;
  // A nonzero code from StrToFloatCode counts as failure, and the range test is written negated so
  // a NaN result also fails.
  if (StrToFloatCode(text, v) != 0 || !(v >= low && v <= high)) return false;
  value = v;
  return true;
}

// Column 0 joins every tip; any other column keeps only that column's tips. Tips stay in the order
// they were added, separated by '\r', so two tips "A" and "B" give "A\rB".
std::string JoinTips(const std::vector<TTip>& tips, int column) {
  std::string text;
  for (const auto& tip : tips) {
    if (column != 0 && tip.Column != column) continue;
    if (!text.empty()) text += '\r';
    text += tip.Text;
  }
  return text;
}

// Zero or negative volumes show as an empty cell; 2.5 shows as "2.50".
std::string Volume2(double v) { return v > 0 ? Format("%.2f", {v}) : std::string(); }

}  // namespace

std::string TWorksheet::ComponentName(int index) const {
  const TSolnComponent* c = GetComponent(index);
  return c ? c->Name : std::string();
}

// One entry per rack in rack order, so entry n-1 is the type of rack number n (TypeOf relies on
// this). An entry is null when the rack's Guid matches no rack type, and callers then skip the
// tube checks for that rack.
std::vector<const TRackType*> TWorksheet::LinkRackTypes() const {
  std::vector<const TRackType*> types;
  types.reserve(racks_.size());
  for (const auto& rack : racks_) types.push_back(FindRackTypeByGuid(rack->Guid));
  return types;
}

// ---- Validation

// The checks of one row, in the order they claim tubes: source, components, diluent and
// target. Each adds its tips to the row; the volumes they add up make the row's total.
class TWorksheet::TRowCheck {
 public:
  // The rack count and target volume are read once here; the checks use these copies, not the
  // sheet or the row.
  TRowCheck(TWorksheet& sheet, TSolnRow& row, int rowNumber, const std::vector<const TRackType*>& types)
      : sheet_(sheet), row_(row), number_(rowNumber), types_(types), rackCount_(sheet.RackCount()),
        target_(row.TargetVolume) {}

  // Tips are cleared first so a rerun replaces them. Order matters: the source sets total_,
  // components add to it, the diluent fills target minus total_, and the target check compares
  // total_ with the target and books it into the target tube.
  void Run() {
    row_.Tips.clear();
    if (row_.Description.empty()) Tip(kColDescription, "Tip: Solution description cell is empty");
    CheckSource();
    // A diluent component only records its index here; if several are diluents, the last one is
    // the one CheckDiluent fills.
    for (int i = 0; i < sheet_.ComponentCount(); ++i) CheckComponent(i);
    CheckDiluent();
    CheckTarget();
  }

 private:
  void CheckSource();
  void CheckComponent(int index);
  void CheckDiluent();
  void CheckTarget();

  void Tip(int column, std::string text) { row_.Tips.push_back({std::move(text), column}); }
  // Rack numbers are 1-based; callers check the range 1..rackCount_ before calling.
  const TRackType* TypeOf(int rack) const { return types_[static_cast<std::size_t>(rack - 1)]; }
  // The rack-position outcome of a rack reference; `who` fills the first %s of the
  // component texts.
  void CheckPosition(TRackNum& rack, const TRackType* rt, int column, const TPositionTexts& texts,
                     const std::string& who);
  // Tube `tube` of rack `rackNumber` (of type rt) after the check of the rack's position, or
  // nullptr with a tip naming `label` when the rack type has no such tube.
  TTubeUse* LocateTube(int rackNumber, const TRackType* rt, int tube, int rackColumn, int tubeColumn,
                       const TPositionTexts& texts, const std::string& who, const std::string& label);
  // Adds the drawn volume and tells whether the tube then holds too little.
  static bool Overdrawn(TTubeUse& e, const TRackType* rt, double volume, double& limit) {
    // Drawn adds up over every row checked since the tubes were last cleared. A target tube's
    // limit is the volume planned into it so far, and any other tube's is the rack type's tube
    // volume; with a 10 mL tube, draws of 6 and 5 give 11 > 10.
    e.Drawn = static_cast<float>(e.Drawn + volume);
    limit = e.Use == kUseTarget ? e.Target : rt->TubeVolume();
    return e.Drawn > limit;
  }
  // Claims a free tube for `use` (written with `row`) or reports what it conflicts with
  // as "<name> <role> conflicts with ..." (the text is only made for a conflict: this runs
  // for every cell of every row).
  void ClaimTube(TTubeUse& e, std::uint16_t use, std::uint16_t row, int column, const std::string& name,
                 const char* role) {
    // A free tube takes the use and row. A tube already in use is checked for conflict, except
    // when the same component claims its own tube again, which is silent. A repeated source or
    // target claim can still end with no tip when ConflictWith allows sharing.
    if (e.Use == kUseFree) {
      e.Use = use;
      e.Row = row;
    } else if (e.Use != use || use < kUseComponent) {
      ReportConflict(e, use, column, name, role);
    }
  }
  void ReportConflict(const TTubeUse& e, std::uint16_t use, int column, const std::string& name, const char* role);
  // What a tube already in use means for a claim for `use`: the conflict's text, or empty
  // when the claim may share the tube.
  std::string ConflictWith(const TTubeUse& e, std::uint16_t use) const;

  // References, so the row's tips and the sheet's tubes and component totals are changed in place.
  TWorksheet& sheet_;
  TSolnRow& row_;
  const int number_;
  const std::vector<const TRackType*>& types_;
  const int rackCount_;
  const double target_;
  // The running volume this row puts into its target tube: source, then components, then diluent.
  double total_ = 0;
  // -1 means no diluent component was seen, so CheckDiluent does nothing.
  int diluent_ = -1;
};

// Tests run in order: undefined, Auto, disabled, then does not fit. So only one of these tips is
// added for a rack reference.
void TWorksheet::TRowCheck::CheckPosition(TRackNum& rack, const TRackType* rt, int column,
                                          const TPositionTexts& texts, const std::string& who) {
  auto add = [&](const char* fmt, const std::string& pos) {
    Tip(column, who.empty() ? Format(fmt, {pos}) : Format(fmt, {who, pos}));
  };
  // An out-of-range position is written back as undefined, so the rack itself changes and the rack
  // grid then shows an empty position.
  if (rack.Position > sheet_.MaxRackPos() || rack.Position < kPosUndefined) rack.Position = kPosUndefined;
  if (rack.Position == kPosUndefined) {
    add(texts.undefined, "");
  } else if (rack.Position == kPosAuto) {
    bool any = false;
    // Auto is fine when any enabled position in MinRackPos..MaxRackPos fits the rack type; the
    // loop stops at the first such position.
    for (int p = sheet_.MinRackPos(); p <= sheet_.MaxRackPos() && !any; ++p) {
      any = sheet_.EnabledPositions[static_cast<std::size_t>(p)] && sheet_.RackFitsPosition(rt, p);
    }
    if (!any) add(texts.noAuto, "");
  } else if (!sheet_.EnabledPositions[static_cast<std::size_t>(rack.Position)]) {
    add(texts.disabled, sheet_.platen_.PositionName(rack.Position));
  } else if (!sheet_.RackFitsPosition(rt, rack.Position)) {
    add(texts.notDefinedAt, sheet_.platen_.PositionName(rack.Position));
  }
}

// The position check always runs before the tube range check, so one call can add both a position
// tip and a tube tip. GetRack is dereferenced unchecked, so callers must pass a rack number
// already in range.
TTubeUse* TWorksheet::TRowCheck::LocateTube(int rackNumber, const TRackType* rt, int tube, int rackColumn,
                                            int tubeColumn, const TPositionTexts& texts, const std::string& who,
                                            const std::string& label) {
  TRackNum& rack = *sheet_.GetRack(rackNumber);
  CheckPosition(rack, rt, rackColumn, texts, who);
  if (tube >= 1 && tube <= rt->NumberOfTubes()) return rack.Tube(tube);
  Tip(tubeColumn, Format("Tip: %s tube number not within range 1 to %d", {label, rt->NumberOfTubes()}));
  return nullptr;
}

void TWorksheet::TRowCheck::ReportConflict(const TTubeUse& e, std::uint16_t use, int column, const std::string& name,
                                           const char* role) {
  const std::string conflict = ConflictWith(e, use);
  if (!conflict.empty()) Tip(column, Format("Tip: %s %s conflicts with %s", {name, role, conflict}));
}

// For example, if row 3's target tube is named as row 5's source without the re-use mark, the text
// is "row 3 target tube (add @ prefix to re-use tube)". A row's source may share its own target
// tube, and source tubes may be shared by any sources. Free tubes and a component's own tube give
// no conflict.
std::string TWorksheet::TRowCheck::ConflictWith(const TTubeUse& e, std::uint16_t use) const {
  if (e.Use == kUseTarget) {
    // A source may take its own row's target tube; another row's needs the re-use mark.
    if (use != kUseSource) return Format("row %d target tube", {e.Row});
    return e.Row == number_ ? std::string() : Format("row %d target tube (add @ prefix to re-use tube)", {e.Row});
  }
  // A source tube can serve as a source for many rows, but no other use may take it.
  if (e.Use == kUseSource) return use == kUseSource ? std::string() : Format("row %d source tube", {e.Row});
  if (e.Use >= kUseComponent && e.Use != use) {
    // A target tube may be the one a re-use component draws from.
    const TSolnComponent* owner = sheet_.GetComponent(e.Use - kUseComponent);
    if (use == kUseTarget && owner && owner->IsReuse()) return {};
    return Format("%s component", {sheet_.ComponentName(e.Use - kUseComponent)});
  }
  return {};
}

// SourceRack 0 means the row has no source. A source with the re-use flag claims nothing; it only
// requires that the tube is already a target tube claimed by an earlier row.
void TWorksheet::TRowCheck::CheckSource() {
  TTubeUse* entry = nullptr;
  const TRackType* type = nullptr;
  if (row_.SourceRack != 0) {
    if (row_.SourceRack > rackCount_) {
      Tip(kColSourceRack, Format("Tip: Source rack number not within range 1 to %d", {rackCount_}));
    } else if ((type = TypeOf(row_.SourceRack)) != nullptr) {
      entry = LocateTube(row_.SourceRack, type, row_.SourceTube, kColSourceRack, kColSourceTube, kSourceTexts, kNoOne,
                         kSourceName);
      if (entry && (row_.Flags & kRowSourceReuse)) {
        if (entry->Use != kUseTarget) Tip(kColSourceTube, "Tip: Source tube must re-use an existing target tube above");
      } else if (entry) {
        ClaimTube(*entry, kUseSource, static_cast<std::uint16_t>(number_), kColSourceTube, kSourceName, "tube");
      }
    }
  }
  // Written negated so a NaN volume is also treated as no volume.
  if (!(row_.SourceVolume > 0)) return;
  const double v = row_.SourceVolume;
  if (row_.SourceRack == 0) Tip(kColSourceVolume, "Tip: Source position cannot be empty");
  if (v <= kVolumeLimit) Tip(kColSourceVolume, Format("Tip: Source volume is below %.2f mL limit", {kVolumeLimitShown}));
  // Assigned, not added, because the source is the first contribution to this row's total.
  total_ = v;
  double limit = 0;
  // For a re-use source, entry is a target tube, so the limit is the volume earlier rows planned
  // into it.
  if (entry && Overdrawn(*entry, type, v, limit)) {
    Tip(kColSourceVolume, Format("Tip: Source volume exceeds tube %.2f mL limit", {limit}));
  }
}

// A cell is either volume-typed (Value derived as Volume / target × BulkConc) or value-typed
// (Volume derived as Value / BulkConc × target). With BulkConc 10 and target 5, a volume of 1
// gives Value 2, and a value of 2 gives Volume 1. Rows without this column are skipped entirely.
void TWorksheet::TRowCheck::CheckComponent(int index) {
  TSolnComponent& comp = *sheet_.components_[static_cast<std::size_t>(index)];
  TSolnCol* c = row_.GetCol(index);
  const int column = kColComponent + index;
  if (comp.IsDiluent()) {
    diluent_ = index;
    return;
  }
  if (!c) return;
  if (c->VolumeTyped()) {
    c->Value = 0;
    // With no positive target, a volume-typed cell gets Value 0 and stops before the tube claim. A
    // zero volume also stops there, so empty volume cells claim no component tube.
    if (!(target_ > 0)) return;
    c->Value = static_cast<float>(c->Volume / target_ * comp.BulkConc);
    if (c->Volume == 0) return;
    if (c->Volume <= kVolumeLimit) {
      Tip(column, Format("Tip: %s volume is below %.2f mL limit", {comp.Name, kVolumeLimitShown}));
    }
  }
  TTubeUse* entry = nullptr;
  const TRackType* rt = nullptr;
  // Value-typed cells reach this point even when their Value is 0, so the component's rack and
  // tube are checked and claimed on each such row.
  if (comp.SourceRack < 1 || comp.SourceRack > rackCount_) {
    Tip(column, Format("Tip: %s rack number not within range 1 to %d", {comp.Name, rackCount_}));
  } else if ((rt = TypeOf(comp.SourceRack)) == nullptr) {
    Tip(column, Format("Tip: %s rack type not found", {comp.Name}));
  } else {
    entry = LocateTube(comp.SourceRack, rt, comp.SourceTube, column, column, kComponentTexts, comp.Name, comp.Name);
    if (entry && comp.IsReuse()) {
      // The re-use rule is only enforced when the cell actually asks for some volume or value.
      if ((c->Volume > 0 || c->Value > 0) && entry->Use != kUseTarget) {
        Tip(column, Format("Tip: %s component must re-use an existing target tube above", {comp.Name}));
      }
    } else if (entry) {
      // Component claims store row 0; their conflict texts name the component, not a row.
      ClaimTube(*entry, static_cast<std::uint16_t>(kUseComponent + index), 0, column, comp.Name, "component");
    }
  }
  if (!c->VolumeTyped()) {
    // Volume is cleared first, so each early return below leaves the cell with no volume and adds
    // nothing to the totals.
    c->Volume = 0;
    if (c->Value == 0) return;
    // Guards the division below; a value above the bulk concentration is also refused and gets no
    // volume.
    if (comp.BulkConc == 0) {
      Tip(column, Format("Tip: %s bulk concentration value cannot be 0", {comp.Name}));
      return;
    }
    if (c->Value > comp.BulkConc) {
      Tip(column, Format("Tip: %s concentration exceeds bulk conc value", {comp.Name}));
      return;
    }
    c->Volume = static_cast<float>(c->Value / comp.BulkConc * target_);
    if (BelowLimit(c->Volume)) {
      Tip(column, Format("Tip: %s calculated volume is below %.2f mL limit", {comp.Name, kVolumeLimitShown}));
    }
  }
  double limit = 0;
  // Reached with a null entry when the rack or tube was invalid, in which case no overdraw check
  // is made.
  if (entry && Overdrawn(*entry, rt, c->Volume, limit)) {
    Tip(column, Format("Tip: %s component volume exceeds tube %.2f mL limit", {comp.Name, limit}));
  }
  total_ += c->Volume;
  // The column total grows over rows and is reset to 0 only by ResetRunState.
  comp.TotalVolume += c->Volume;
}

// The diluent makes up the target volume.
void TWorksheet::TRowCheck::CheckDiluent() {
  if (diluent_ < 0) return;
  // Clamped at zero when the source and components already reach the target; any excess is then
  // reported by CheckTarget. With a target of 10 and a total of 7.5, the diluent gets 2.5 and
  // Value 0.25.
  const double volume = std::max(target_ - total_, 0.0);
  if (BelowLimit(volume)) {
    Tip(kColComponent + diluent_, Format("Tip: Diluent calculated volume is below %.2f mL limit", {kVolumeLimitShown}));
  }
  total_ += volume;
  sheet_.components_[static_cast<std::size_t>(diluent_)]->TotalVolume += volume;
  // The diluent cell's stored Volume and Value are overwritten by the calculated ones.
  if (TSolnCol* c = row_.GetCol(diluent_)) {
    c->Volume = static_cast<float>(volume);
    c->Value = target_ > 0 ? static_cast<float>(volume / target_) : 0.0f;
  }
}

void TWorksheet::TRowCheck::CheckTarget() {
  TTubeUse* entry = nullptr;
  const TRackType* type = nullptr;
  // Unlike the source, a target rack of 0 is an error, since every row needs a target.
  if (row_.TargetRack == 0 || row_.TargetRack > rackCount_) {
    Tip(kColTargetRack, Format("Tip: Target rack number not within range 1 to %d", {rackCount_}));
  } else if ((type = TypeOf(row_.TargetRack)) != nullptr) {
    entry = LocateTube(row_.TargetRack, type, row_.TargetTube, kColTargetRack, kColTargetTube, kTargetTexts, kNoOne,
                       kTargetName);
    if (entry) ClaimTube(*entry, kUseTarget, static_cast<std::uint16_t>(number_), kColTargetTube, kTargetName, "tube");
  }
  if (!(target_ > 0)) {
    Tip(kColTargetVolume, "Tip: Target volume cannot be empty");
  } else if (target_ <= kVolumeLimit) {
    Tip(kColTargetVolume, Format("Tip: Target volume is below %.2f mL limit", {kVolumeLimitShown}));
  }
  if (type && target_ > type->TubeVolume()) {
    Tip(kColTargetVolume, Format("Tip: Target volume exceeds tube %.2f mL limit", {static_cast<double>(type->TubeVolume())}));
  }
  // Books this row's mixed volume into the target tube; this becomes the limit for later rows that
  // re-use the tube as a source.
  if (entry) entry->Target = static_cast<float>(entry->Target + total_);
  // Comparing at two decimals ignores float noise: totals of 10.004 and 10.0 both round to 10.00,
  // so no tip is added.
  if (Round2(total_) > Round2(target_)) {
    Tip(kColTargetVolume, Format("Tip: Total mixed volume %.2f exceeds target volume", {total_}));
  }
}

// Clears every tube use and component total, then checks rows 1..RowCount in order. Claims and
// volumes thus build up from the top, which is why a row can only re-use a target tube from a row
// above. Rack types are looked up once for all rows.
void TWorksheet::ResetRunState() {
  for (auto& rack : racks_) rack->ClearTubes();
  for (auto& c : components_) c->TotalVolume = 0;
  const auto types = LinkRackTypes();
  for (int row = 1; row <= RowCount(); ++row) ValidateRowWith(row, types);
}

// Checks one row against whatever tube uses and totals are already stored; nothing is cleared
// first.
void TWorksheet::ValidateRow(int row) { ValidateRowWith(row, LinkRackTypes()); }

void TWorksheet::ValidateRowWith(int rowNumber, const std::vector<const TRackType*>& types) {
  if (TSolnRow* row = GetRow(rowNumber)) TRowCheck(*this, *row, rowNumber, types).Run();
}

// Auto needs no check here. A position in MinRackPos..MaxRackPos must be enabled, and any other
// value gets the range tip. Unlike CheckPosition, the rack's position is left unchanged.
void TWorksheet::CheckRackPositions() {
  for (int n = 1; n <= RackCount(); ++n) {
    TRackNum& rack = *GetRack(n);
    rack.Tips.clear();
    if (rack.Position == kPosAuto) continue;
    if (rack.Position >= MinRackPos() && rack.Position <= MaxRackPos()) {
      if (!EnabledPositions[static_cast<std::size_t>(rack.Position)]) {
        rack.Tips.push_back({Format("Rack position %s not enabled", {platen_.PositionName(rack.Position)}),
                             kRackColPosition});
      }
    } else {
      rack.Tips.push_back({Format("Rack %d position outside range Auto, %s..%s",
                                  {n, platen_.PositionName(MinRackPos()), platen_.PositionName(MaxRackPos())}),
                           kRackColPosition});
    }
  }
}

// ---- Solution grid

std::string TWorksheet::GetCellText(int rowNumber, int column) const {
  // Indexed by column for the fixed columns before kColComponent; each header holds two parts
  // split by '\r'.
  static constexpr const char* kHeaders[] = {"Sol'n\rNum.",   "Solution\rLabel", "Target\rRack #", "Target\rTube",
                                             "Target\rVol mL", "Source\rRack #",  "Source\rTube",   "Source\rVol mL"};
  const TSolnComponent* comp = GetComponent(column - kColComponent);
  if (rowNumber == 0) {
    if (column >= 0 && column < kColComponent) return kHeaders[column];
    if (!comp) return {};
    switch (comp->UnitsKind()) {
      case kUnitsVolume: return Format("%s\rmL", {comp->Name});
      case kUnitsConcentration: return Format("%s\r%s", {comp->Name, comp->UnitsText});
      case kUnitsPercent: return Format("%s\r%%", {comp->Name});
      default: return Format("%s\rfraction", {comp->Name});
    }
  }
  const TSolnRow* row = GetRow(rowNumber);
  if (!row) return {};
  // A rack or tube number of 0 means unset and shows as an empty cell.
  auto number = [](int n) { return n != 0 ? std::to_string(n) : std::string(); };
  switch (column) {
    case kColNumber:
      // The "*" marks rows after which tasks are due; GetRowTips lists those tasks.
      return (Tasks.TasksDueAfterRow(rowNumber, RowCount(), nullptr) ? "*" : "") + std::to_string(rowNumber);
    case kColDescription: return row->Description;
    case kColTargetRack: return number(row->TargetRack);
    case kColTargetTube: return number(row->TargetTube);
    case kColTargetVolume: return Volume2(row->TargetVolume);
    case kColSourceRack: return number(row->SourceRack);
    case kColSourceTube:
      // The Intermediate prefix marks a re-use source tube; CheckCellText and SetCellText strip
      // the same prefix, so the text reads back the same.
      return (row->Flags & kRowSourceReuse ? Intermediate : std::string()) + number(row->SourceTube);
    case kColSourceVolume: return Volume2(row->SourceVolume);
    default: break;
  }
  const TSolnCol* c = row->GetCol(column - kColComponent);
  if (!comp || !c) return {};
  switch (comp->UnitsKind()) {
    case kUnitsVolume: return Volume2(c->Volume);
    // Percent values are stored as fractions, so 0.25 shows as "25.0%"; concentration and fraction
    // values show three decimals.
    case kUnitsPercent: return c->Value > 0 ? Format("%.1f%%", {c->Value * 100.0}) : std::string();
    default: return c->Value > 0 ? Format("%.3f", {c->Value}) : std::string();
  }
}

// Returns true when the text may be stored; for numeric columns, empty text is accepted and clears
// the cell. Cells of the diluent, and of components whose units are neither volume nor
// concentration, return false with an empty message.
bool TWorksheet::CheckCellText(int rowNumber, int column, std::string_view text, std::string& message) const {
  message.clear();
  if (!GetRow(rowNumber) || column <= kColNumber) return false;
  const bool empty = Trimmed(text).empty();
  int whole = 0;
  float number = 0;
  switch (column) {
    case kColDescription:
      return true;
    case kColTargetRack:
    case kColSourceRack:
      // Limited only by kMaxRacks here; the sheet's actual rack count is checked during row
      // validation.
      if (empty || ParseWhole(text, 1, kMaxRacks, whole)) return true;
      message = Format("Tip: Rack number not within range 1 to %d", {kMaxRacks});
      return false;
    case kColTargetTube:
    case kColSourceTube:
      // The prefix is allowed only in the source tube column.
      if (column == kColSourceTube && !Intermediate.empty() && text.starts_with(Intermediate)) {
        text.remove_prefix(Intermediate.size());
      }
      if (Trimmed(text).empty() || ParseWhole(text, 1, kMaxTubes, whole)) return true;
      message = Format("Tip: Tube number not within range 1 to %d", {kMaxTubes});
      return false;
    default:
      break;
  }
  const TSolnComponent* comp = GetComponent(column - kColComponent);
  const bool volume = column == kColTargetVolume || column == kColSourceVolume ||
                      (comp && !comp->IsDiluent() && comp->UnitsKind() == kUnitsVolume);
  if (volume) {
    if (empty || ParseNumber(text, 0, kMaxVolume, number)) return true;
    message = Format("Volume must be within range %.2f to %.2f mL", {0.0, static_cast<double>(kMaxVolume)});
    return false;
  }
  if (comp && !comp->IsDiluent() && comp->UnitsKind() == kUnitsConcentration) {
    if (empty || ParseNumber(text, 0, kMaxValue, number)) return true;
    message = Format("Concentration must be within range %.3f to %.3f", {0.0, static_cast<double>(kMaxValue)});
    return false;
  }
  return false;
}

// The text is parsed again after the check, with a wide 0..65535 range because the check already
// limited it. Empty text stores 0, and a description is stored without trimming.
bool TWorksheet::SetCellText(int rowNumber, int column, std::string_view text) {
  std::string message;
  if (!CheckCellText(rowNumber, column, text, message)) return false;
  TSolnRow& row = *GetRow(rowNumber);
  // The re-use flag follows the prefix and is cleared when the prefix is absent.
  const bool reuse = column == kColSourceTube && !Intermediate.empty() && text.starts_with(Intermediate);
  if (reuse) text.remove_prefix(Intermediate.size());
  int whole = 0;
  float number = 0;
  if (!Trimmed(text).empty()) {
    if (column >= kColTargetRack && column != kColTargetVolume && column != kColSourceVolume && column < kColComponent) {
      ParseWhole(text, 0, 65535, whole);
    } else if (column != kColDescription) {
      StrToFloatCode(text, number);
    }
  }
  switch (column) {
    case kColDescription: row.Description = std::string(text); break;
    case kColTargetRack: row.TargetRack = static_cast<std::uint16_t>(whole); break;
    case kColTargetTube: row.TargetTube = static_cast<std::uint16_t>(whole); break;
    case kColTargetVolume: row.TargetVolume = number; break;
    case kColSourceRack: row.SourceRack = static_cast<std::uint16_t>(whole); break;
    case kColSourceTube:
      row.SourceTube = static_cast<std::uint16_t>(whole);
      row.SetFlag(kRowSourceReuse, reuse);
      break;
    case kColSourceVolume: row.SourceVolume = number; break;
    default: {
      TSolnCol* c = row.GetCol(column - kColComponent);
      if (!c) return false;
      // The unit kind decides CheckComponent's mode: volume columns mark the cell volume-typed,
      // and the others clear the mark so the volume is derived from the value.
      if (GetComponent(column - kColComponent)->UnitsKind() == kUnitsVolume) {
        c->Volume = number;
        c->Flags |= kCellVolumeTyped;
      } else {
        c->Value = number;
        c->Flags = static_cast<std::uint16_t>(c->Flags & ~kCellVolumeTyped);
      }
    }
  }
  return true;
}

// Column 0 returns all of the row's tips, followed by one "Task: ..." line for each task due after
// the row; other columns return only their own tips.
std::string TWorksheet::GetRowTips(int rowNumber, int column) const {
  const TSolnRow* row = GetRow(rowNumber);
  if (!row) return {};
  std::string text = JoinTips(row->Tips, column);
  if (column == 0) {
    TDueTasks due;
    Tasks.TasksDueAfterRow(rowNumber, RowCount(), &due);
    for (const auto& [listText, task] : due) {
      if (!text.empty()) text += '\r';
      text += "Task: " + listText;
    }
  }
  return text;
}

// Row 0 is the header, whose hint shows the component's source and its column total. Other rows
// show the position text followed by that cell's tips.
std::string TWorksheet::GetCellHint(int rowNumber, int column) const {
  if (rowNumber == 0) {
    const TSolnComponent* comp = GetComponent(column - kColComponent);
    if (!comp) return {};
    return Format("Source: %s, %s at rack %d tube %d\r\nTotal column volume: %.2f mL",
                  {comp->Name, comp->Description, comp->SourceRack, comp->SourceTube, comp->TotalVolume});
  }
  std::string text = GetPositionText(rowNumber, column);
  const std::string tips = GetRowTips(rowNumber, column);
  if (!tips.empty()) text += (text.empty() ? "" : "\r") + tips;
  return text;
}

std::string TWorksheet::GetPositionText(int rowNumber, int column) const {
  const TSolnRow* row = GetRow(rowNumber);
  // Falls back to the plain column description when there is no row or GetRack finds no such rack.
  auto rackText = [&](int rack, const char* fmt, const char* fallback) -> std::string {
    if (!row || !GetRack(rack)) return fallback;
    return Format(fmt, {std::to_string(rack), GetRackCellText(rack, kRackColType), GetRackPositionText(rack)});
  };
  switch (column) {
    case kColNumber: return "The solution number in the current worksheet.  Right-click for column options.";
    case kColDescription:
      return "The solution name or identification (up to 20 characters).  Right-click for column options.";
    case kColTargetRack:
      return rackText(row ? row->TargetRack : 0, "Target rack number %s - %s in position %s", "The target rack number");
    case kColTargetTube:
      return rackText(row ? row->TargetRack : 0, "Target tube on rack number %s - %s in position %s",
                      "The target tube number");
    case kColSourceRack:
      return rackText(row ? row->SourceRack : 0, "Source rack number %s - %s in position %s", "The source rack number");
    case kColSourceTube:
      return rackText(row ? row->SourceRack : 0, "Source tube on rack number %s - %s in position %s",
                      "The source tube (use @ prefix to re-use an existing target tube e.g. @2)");
    case kColTargetVolume: return "The required target volume (range 0..500 mL)";
    case kColSourceVolume: return "The volume to be taken from the Source tube (range 0..500 mL)";
    default: break;
  }
  const TSolnComponent* comp = GetComponent(column - kColComponent);
  if (!comp) return {};
  const TSolnCol* c = row ? row->GetCol(column - kColComponent) : nullptr;
  // With a row, the hint shows this cell's volume; without one, it shows the column total.
  if (c) {
    return Format("Source: %s %.2f mL, %s at rack %d tube %d.  Right-click for column options",
                  {comp->Name, c->Volume, comp->Description, comp->SourceRack, comp->SourceTube});
  }
  return Format("Source: %s, Total Volume %.2f mL.  Right-click for column options", {comp->Name, comp->TotalVolume});
}

// ---- Rack grid

std::string TWorksheet::GetRackCellText(int rackNumber, int column) const {
  if (rackNumber == 0) {
    static constexpr const char* kHeaders[] = {"Rack\r#", "Rack Type", "Rack\rPos.", "Description"};
    return column >= 0 && column < 4 ? kHeaders[column] : std::string();
  }
  const TRackNum* rack = GetRack(rackNumber);
  if (!rack) return {};
  switch (column) {
    case kRackColNumber: return std::to_string(rackNumber);
    case kRackColType: {
      const TRackType* rt = FindRackTypeByGuid(rack->Guid);
      // A rack whose Guid matches no rack type shows "<Unknown>".
      return rt ? rt->GetCaption() : "<Unknown>";
    }
    case kRackColPosition:
      if (rack->Position == kPosUndefined) return {};
      if (rack->Position == kPosAuto) return "Auto";
      return platen_.PositionName(rack->Position);
    case kRackColDescription: return rack->Description;
    default: return {};
  }
}

// Unlike GetRackCellText, this explains Auto at length for use in the solution grid hints.
std::string TWorksheet::GetRackPositionText(int rackNumber) const {
  const TRackNum* rack = GetRack(rackNumber);
  if (!rack || rack->Position == kPosUndefined) return {};
  if (rack->Position == kPosAuto) return "Auto - (chosen when rack required during mixing)";
  return platen_.PositionName(rack->Position);
}

// The message comes before the text here, the reverse of CheckCellText. A position passes if it is
// empty, exactly "Auto", or a name PositionFromName accepts; CheckRackPositions checks range and
// enablement later.
bool TWorksheet::CheckRackCellText(int rackNumber, int column, std::string& message, std::string_view text) const {
  message.clear();
  if (!GetRack(rackNumber) || column <= kRackColNumber) return false;
  switch (column) {
    case kRackColType: {
      int index = -1;
      if (rackTypes_.FindByCaption(text, index)) return true;
      message = "Tip: Rack Type undefined for this worksheet";
      return false;
    }
    case kRackColPosition: {
      int position = 0;
      if (text.empty() || text == "Auto" || platen_.PositionFromName(text, position)) return true;
      message = Format("Tip: Rack baseplate position not within range %s to %s",
                       {platen_.PositionName(MinRackPos()), platen_.PositionName(MaxRackPos())});
      return false;
    }
    case kRackColDescription: return true;
    default: return false;
  }
}

// The text is not checked here, and a rack type caption that finds no type is refused.
bool TWorksheet::SetRackCellText(int rackNumber, int column, std::string_view text) {
  TRackNum* rack = GetRack(rackNumber);
  if (!rack) return false;
  switch (column) {
    case kRackColType: {
      const TRackType* rt = FindRackTypeByCaption(text);
      if (!rt) return false;
      rack->Guid = rt->Guid();
      return true;
    }
    case kRackColPosition: {
      int position = kPosAuto;
      // Any position text that does not parse becomes Auto, including the empty text
      // CheckRackCellText accepts.
      if (!platen_.PositionFromName(text, position)) position = kPosAuto;
      rack->Position = position;
      return true;
    }
    case kRackColDescription:
      rack->Description = std::string(text);
      return true;
    default: return false;
  }
}

std::string TWorksheet::GetRackTips(int rackNumber, int column) const {
  const TRackNum* rack = GetRack(rackNumber);
  return rack ? JoinTips(rack->Tips, column) : std::string();
}

std::string TWorksheet::GetRackColumnHint(int /*rack*/, int column) const {
  switch (column) {
    case kRackColNumber: return "Use this number in any worksheet rack number field.  Right-click for column options.";
    case kRackColType: return "Select from the available rack types.  Right-click for column options.";
    case kRackColPosition:
      return Format("Specify the Pelk baseplate position to mount this rack - range %s..%s or Auto "
                    "(prompt for position used longest ago)",
                    {platen_.PositionName(MinRackPos()), platen_.PositionName(MaxRackPos())});
    case kRackColDescription:
      return "Specify a rack description for checklist and speech prompting (up to 25 characters) e.g. Bulk "
             "standards rack";
    default: return {};
  }
}

// The header row (rack 0) gets only the column hint; rack rows also get their tips for that
// column.
std::string TWorksheet::GetRackHint(int rackNumber, int column) const {
  std::string text = GetRackColumnHint(rackNumber, column);
  if (rackNumber >= 1) {
    const std::string tips = GetRackTips(rackNumber, column);
    if (!tips.empty()) text += (text.empty() ? "" : "\r") + tips;
  }
  return text;
}

}  // namespace mixora
