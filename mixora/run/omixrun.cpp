// The mix run of TWorker: checklist and rack plan, rows, syringe loads, rack changes, tasks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "mixora/run/oworker.h"
#include "mixora/services/oconfig.h"
#include "mixora/services/odebuglog.h"
#include "mixora/services/oformat.h"
#include "mixora/services/osound.h"
#include "mixora/services/ospeech.h"
#include "platform/kernel/process.h"

namespace mixora {

namespace {

// Tolerance for comparing float volumes, so rounding in the syringe arithmetic does not cost a
// chunk or a millilitre.
constexpr float kEps = 1e-5f;

// Mix settings of the worksheet.
enum : int {
  kSetSampleHeight = 0, kSetSampleRate = 1, kSetPostDelay = 2, kSetSampleDilRate = 3,
  kSetDispenseHeight = 4, kSetDispenseRate = 5, kSetDispenseDilRate = 6, kSetMixEach = 7,
  kSetMixCycles = 8, kSetMixDrawHeight = 9, kSetMixDrawRate = 10, kSetMixVolume = 11,
  kSetMixDispenseHeight = 12, kSetMixDispenseRate = 13, kSetRinseEach = 14, kSetRinseEachVol = 15,
  kSetRinseAfter = 16, kSetRinseAfterVol = 17, kSetSrcDown = 18, kSetSrcUp = 19, kSetDstDown = 20,
  kSetDstUp = 21
};

// The probe height of a rack type (mm above the lowest reference).
int RackProbeHeight(const TRackType* rt) {
  // With no rack type known, the probe height counts from 0.
  if (!rt) return 0;
  std::int16_t h = 0;
  // The height is a 16-bit value at a fixed offset in the rack type's record; memcpy reads it
  // whatever its alignment, in host byte order.
  std::memcpy(&h, rt->Record().data() + 288, sizeof h);
  return h;
}

// Replaces every occurrence of `what`, ignoring ASCII case, and returns the edited copy. The text
// is lowered again on each pass so positions match the text as already edited. The search resumes
// after the inserted text, so a replacement that contains the key is not replaced again. For
// example, "Row %ROW" with "%row" → "7" gives "Row 7".
std::string ReplaceNoCase(std::string text, std::string_view what, const std::string& by) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string key = lower(std::string(what));
  std::size_t at = 0;
  for (;;) {
    const std::string low = lower(text);
    at = low.find(key, at);
    if (at == std::string::npos) return text;
    text.replace(at, key.size(), by);
    at += by.size();
  }
}

}  // namespace

// Reads a mix setting by index; without a worksheet, every setting reads as 0.
static int TWorkerSetting(const TWorksheet* ws, int n) { return ws ? ws->MixSettings[static_cast<std::size_t>(n)] : 0; }

// Wraps each instrument call. A failure is recorded as an instrument error only while a run is in
// progress (mode_ 1). The result is false on failure or when a stop is under way, so every caller
// can simply return on false.
bool TWorker::LinkOk(bool result, const char* what) {
  if (!result && mode_.load() == 1) RecordError(kErrInstrument, Format("The instrument did not complete: %s", {what}));
  return result && !Stopping();
}

// The instrument's own rack types are searched by the rack's GUID first, then the worksheet's.
// const_cast lets this const method call the instrument's RackTypes().
const TRackType* TWorker::RackTypeOf(int rackNumber) const {
  const TRackNum* rack = worksheet_ ? worksheet_->GetRack(rackNumber) : nullptr;
  if (!rack) return nullptr;
  TPelk& link = const_cast<TPelk&>(pelk_);
  if (const TRackType* rt = link.RackTypes().FindByGuid(rack->Guid)) return rt;
  return worksheet_->RackTypes().FindByGuid(rack->Guid);
}

// ---- Run frame

void TWorker::CMMixStart() {
  // A run goes: clear state, reset the shared snapshot, checklist and pre-rinse, rows, then
  // after-run actions. The after-run actions run even when mixing threw or was stopped.
  mode_ = 1;
  // When the run state cannot be cleared, no run starts and the worker returns to idle.
  if (!ClearRunState()) {
    mode_ = 0;
    return;
  }
  stopAfterRow_ = false;
  runStarted_ = false;
  {
    std::lock_guard g(lock_);
    snap_.ErrorCode = 0;
    snap_.ErrorText.clear();
    snap_.RowsMixed.clear();
    snap_.CurrentRow = snap_.CurrentPart = 0;
    snap_.RackChangePending = false;
  }
  PostEvent(kEvRunStarted, 0);
  try {
    if (PreMixActions() && !Stopping()) MixRows();
  } catch (const std::exception& e) {
    RecordError(kErrException, Format("The run stopped on an unexpected error: %s", {e.what()}));
  } catch (...) {
    RecordError(kErrException, "The run stopped on an unexpected error");
  }
  // runState_ 2 marks an operator stop, which is recorded as an error so the end prompt reports
  // it.
  if (runState_.load() == 2) Error(kErrUserStop, "Stopped by the operator");
  try {
    PostMixActions();
  } catch (const std::exception& e) {
    RecordError(kErrException, e.what());
    PostEvent(kEvError, 0, e.what());
  }
  // Leaving run mode comes before the idle event, so instrument failures after this point are no
  // longer recorded as run errors.
  mode_ = 0;
  PostEvent(kEvIdle, 0);
}

// Resets the counters, runs the checklist, and rinses the probe before the first row. runStarted_
// is set only once the checklist passes, and it is what makes PostMixActions rinse afterwards.
// When stop-after-row was already requested, the pre-run rinse is skipped and true is returned, so
// one row is still mixed.
bool TWorker::PreMixActions() {
  {
    std::lock_guard g(lock_);
    snap_.SolutionsToMix = snap_.SolutionsMixed = snap_.CurrentOrdinal = 0;
  }
  PostEvent(kEvCounters, 0);
  SetStatus(0, 0, "Preparing to mix worksheet");
  if (!CheckList()) return false;
  runStarted_ = true;
  if (stopAfterRow_.load()) return true;
  Status("Waiting for Pelk to become idle");
  if (runState_.load() > 0) return false;
  DoRinse("Rinsing probe with %.2f mL %ds before run", 5,
          static_cast<float>(TWorkerSetting(worksheet_, kSetRinseAfterVol)));
  return true;
}

// ---- Checklist and rack plan

bool TWorker::CheckList() {
  // Works in two phases. Problems that forbid a run (flagged rows or racks, nothing selected, a
  // mix volume too large) are shown, and the run is refused. Otherwise, the operator's to-do list
  // is built: connection, platen, rack placement, empty targets and per-component volumes. It is
  // shown for confirmation, and the planned rack layout is adopted.
  std::vector<std::string> items;
  int toMix = 0;
  bool rowTips = false;
  for (int r = 1; r <= worksheet_->RowCount(); ++r) {
    const TSolnRow* row = worksheet_->GetRow(r);
    if (!(row->Flags & kRowSelected)) continue;
    ++toMix;
    // Only one "invalid settings" line is added, however many selected rows carry tips.
    if (!rowTips && !row->Tips.empty()) {
      items.push_back("Solutions\tWorksheet has invalid settings (see cells flagged in red)");
      rowTips = true;
    }
  }
  for (int n = 1; n <= worksheet_->RackCount(); ++n) {
    if (!worksheet_->GetRack(n)->Tips.empty()) {
      items.push_back("Racks\tWorksheet has invalid rack settings (see cells flagged in red)");
      break;
    }
  }
  if (toMix == 0) items.push_back("Solutions\tNo solutions selected for sample preparation");
  // The mixing step draws an air slug and then its volume into the syringe.
  if (TWorkerSetting(worksheet_, kSetMixEach) != 0 && TWorkerSetting(worksheet_, kSetMixCycles) > 0 &&
      TWorkerSetting(worksheet_, kSetMixVolume) + kSlugMl > kSyringeMl) {
    items.push_back(Format("Mixing\tMixing volume %d mL is more than the syringe holds with its air slug (%.2f mL)",
                           {TWorkerSetting(worksheet_, kSetMixVolume), kSyringeMl - kSlugMl}));
  }
  {
    std::lock_guard g(lock_);
    snap_.SolutionsToMix = toMix;
  }
  const std::string checklistSpeech = config_ ? config_->WorkerSpeechChecklist : "";
  // The list and method notes are published under the lock before the shown event, so the window
  // reads a complete copy.
  auto show = [&] {
    {
      std::lock_guard g(lock_);
      checklist_ = items;
      checklistNotes_ = worksheet_->MethodNotes;
    }
    Status("Displaying checklist");
    PostEvent(kEvChecklistShown, 0);
    const bool ok = Prompt(kPromptChecklist, "", checklistSpeech);
    PostEvent(kEvChecklistClosed, 0);
    return ok;
  };
  // The run is refused even when the operator closes this first list with OK; only the text passed
  // to Error differs.
  if (!items.empty()) {
    const bool ok = show();
    if (!Stopping()) Error(kErrChecklist, ok && config_ ? config_->WorkerSpeechChecklist2 : "");
    return false;
  }

  const TPelkState link = pelk_.State();
  if (!link.Online) {
    items.push_back("Sampler\tConnect Diluter to sampler");
    items.push_back("\tConnect sampler to PC and switch ON");
  } else if (!link.DiluterReady) {
    items.push_back("Sampler\tConnect Diluter to sampler");
    items.push_back("\tWait for sampler to finish initialization");
  }
  if (worksheet_->GetPlatenId() != pelk_.PlacedPlatenId) {
    items.push_back(Format("\tInstall platen %s", {worksheet_->GetPlatenName()}));
  }
  PlanRacks(items);
  items.push_back("Tubes\tCheck that all required target tubes are empty");
  // Each component's volume is totalled over the selected rows. Components needing nothing are
  // left off, and a diluent line gives no rack or tube.
  for (int c = 0; c < worksheet_->ComponentCount(); ++c) {
    const TSolnComponent* comp = worksheet_->GetComponent(c);
    double total = 0;
    for (int r = 1; r <= worksheet_->RowCount(); ++r) {
      const TSolnRow* row = worksheet_->GetRow(r);
      if (!(row->Flags & kRowSelected)) continue;
      if (const TSolnCol* cell = row->GetCol(c)) total += cell->Volume;
    }
    if (total <= 0) continue;
    if (comp->IsDiluent()) {
      items.push_back(Format("%s\tCheck volume - run requires %.2f mL", {comp->Name, total}));
    } else {
      items.push_back(Format("%s\tCheck volume (rack %d tube %d) - run requires %.2f mL",
                             {comp->Name, comp->SourceRack, comp->SourceTube, total}));
    }
  }
  // Refusing the second list is an error unless a stop is already under way; either way, a run
  // state of 2 or more ends the checklist.
  if (!items.empty() && !show() && !Stopping()) Error(kErrChecklist, "");
  if (runState_.load() >= 2) return false;
  {
    std::lock_guard g(lock_);
    // The plan becomes the assumed platen layout. Every position is stamped with the same use
    // count, so the first later choice among equals falls to the lowest position.
    snap_.Layout = snap_.Planned;
    ++useCounter_;
    lastUse_.fill(useCounter_);
  }
  SetStatus(0, 0, "Mixing starting");
  PostEvent(kEvCounters, 0);
  // The worksheet's platen is recorded as installed once the operator has confirmed the list.
  pelk_.PlacedPlatenId = worksheet_->GetPlatenId();
  return true;
}

// Plans rack positions (0–9, clipped to the worksheet's range) in the order the selected rows
// first use racks: source, each component, then target. A rack's preferred position is honoured
// when enabled and accepted by the platen. A rack without a preference is moved aside to make
// room. Once a rack cannot be placed, planning stops; the remaining racks are handled by rack
// changes during the run.
void TWorker::PlanRacks(std::vector<std::string>& items) {
  std::array<int, 10> planned{};
  const int lowest = std::max(0, worksheet_->MinRackPos());
  const int highest = std::min(9, worksheet_->MaxRackPos());
  int filled = 0;
  const TPlatenType& platen = worksheet_->Platen();
  auto enabled = [&](int p) { return p >= lowest && p <= highest && worksheet_->EnabledPositions[static_cast<std::size_t>(p)] != 0; };
  auto freeFor = [&](const TRackType* rt) {
    for (int p = lowest; p <= highest; ++p) {
      if (enabled(p) && planned[static_cast<std::size_t>(p)] == 0 && platen.AcceptsRack(rt, p)) return p;
    }
    return -1;
  };
  auto plan = [&](int n) {
    // Rack 0 stands for no rack; filled beyond highest means planning has stopped.
    if (n == 0 || filled > highest) return;
    const TRackNum* rack = worksheet_->GetRack(n);
    if (!rack) return;
    for (int p = lowest; p <= highest; ++p) {
      // A rack already planned somewhere is not placed twice.
      if (enabled(p) && planned[static_cast<std::size_t>(p)] == n) return;
    }
    const TRackType* rt = RackTypeOf(n);
    const int free = freeFor(rt);
    // No free position accepts this rack's type: filled is pushed past highest, so no later rack
    // is planned.
    if (free < 0) {
      filled = highest + 1;
      return;
    }
    const int pref = rack->Position;
    if (pref >= 0 && enabled(pref) && platen.AcceptsRack(rt, pref)) {
      int& there = planned[static_cast<std::size_t>(pref)];
      if (there == 0) {
        there = n;
      } else {
        const TRackNum* other = worksheet_->GetRack(there);
        // Two racks prefer the same position; the first keeps it, and planning stops.
        if (other && other->Position >= 0) {
          filled = highest + 1;
          return;
        }
        // The rack without a preference moves to a free position that takes its type.
        const int moveTo = freeFor(RackTypeOf(there));
        if (moveTo < 0) {
          filled = highest + 1;
          return;
        }
        planned[static_cast<std::size_t>(moveTo)] = there;
        there = n;
      }
    } else {
      planned[static_cast<std::size_t>(free)] = n;
    }
    // filled counts placed racks; with positions 0 to 9, the tenth placement makes filled 10,
    // which is above 9 and ends planning.
    ++filled;
  };
  for (int r = 1; r <= worksheet_->RowCount() && filled <= highest; ++r) {
    const TSolnRow* row = worksheet_->GetRow(r);
    if (!(row->Flags & kRowSelected)) continue;
    plan(row->SourceRack);
    for (int c = 0; c < worksheet_->ComponentCount(); ++c) plan(worksheet_->GetComponent(c)->SourceRack);
    plan(row->TargetRack);
  }
  // Two checklist lines per planned rack, in platen position order.
  for (int p = lowest; p <= highest; ++p) {
    const int n = planned[static_cast<std::size_t>(p)];
    if (n == 0) continue;
    const TRackType* rt = RackTypeOf(n);
    items.push_back(Format("Rack\tPlace rack number %d at platen position %s", {n, platen.PositionName(p)}));
    items.push_back(Format("\t   - %s, %s", {rt ? rt->GetCaption() : std::string(), worksheet_->GetRack(n)->Description}));
  }
  std::lock_guard g(lock_);
  // Only the plan is published here; it becomes the assumed layout after the checklist is
  // confirmed.
  snap_.Planned = planned;
}

// ---- Rows

void TWorker::MixRows() {
  // The rows are chosen once: from the first row made on, the window marks rows mixed on
  // its own thread, so the flags are not read here again.
  std::vector<int> rows;
  for (int r = 1; r <= worksheet_->RowCount(); ++r) {
    if (worksheet_->GetRow(r)->Flags & kRowSelected) rows.push_back(r);
  }
  for (const int r : rows) {
    if (!MixRow(r)) break;
    if (stopAfterRow_.load()) break;
  }
}

// Makes one solution. It moves the source, then each non-diluent component, in syringe loads into
// the target tube, with diluent last. It then expels the final load, which marks the row made.
// After that come mixing in the target, raising the probe with a fresh air slug, rinsing if due,
// and the row's tasks. Any false return ends the run's row loop.
bool TWorker::MixRow(int r) {
  TSolnRow* row = worksheet_->GetRow(r);
  {
    std::lock_guard g(lock_);
    snap_.CurrentRow = r;
    snap_.CurrentOrdinal = snap_.SolutionsMixed + 1;
  }
  PostEvent(kEvCounters, 0);
  auto set = [&](int n) { return TWorkerSetting(worksheet_, n); };

  // A target rack missing from the worksheet is an error before anything moves.
  if (!worksheet_->GetRack(row->TargetRack)) {
    RecordError(kErrNoPosition, Format("Solution %d \"%s\": its target rack %d is not in the worksheet",
                                       {r, row->Description, static_cast<int>(row->TargetRack)}));
    return false;
  }
  // target_ is the destination of every expel in this row; its volume is unused and left at 0.
  target_ = TPart{kUseTarget, row->TargetRack, row->TargetTube, Format("\"%s\" target tube", {row->Description}), 0};
  drawn_ = 0;
  // Whatever the syringe holds already counts against its 20 mL.
  air_ = pelk_.SyringeVol();

  if (!LinkOk(pelk_.DilutorOutput(1), "switching the diluter to output")) return false;
  Status("Raising probe");
  if (!LinkOk(pelk_.ProbeUp(1), "raising the probe")) return false;
  // An air slug is drawn only when none is already in the syringe.
  if (pelk_.SlugVol() <= 0) {
    Status(Format("Drawing %.2f mL air", {kSlugMl}));
    if (!LinkOk(pelk_.DrawAirSlug(1, set(kSetSampleRate), kSlugMl), "drawing an air slug")) return false;
    air_ += kSlugMl;
  }

  // There is no source to move when there is no source rack, no volume, or the source is the
  // target tube itself.
  if (row->SourceRack != 0 && row->SourceVolume > 0 &&
      !(row->SourceRack == row->TargetRack && row->SourceTube == row->TargetTube)) {
    TPart part{kUseSource, row->SourceRack, row->SourceTube, Format("\"%s\" source tube", {row->Description}),
               row->SourceVolume};
    if (!MoveSoln(part)) return false;
  }
  // The diluent is remembered and moved after all components; if several components are diluents,
  // the last one is moved.
  int diluent = -1;
  for (int c = 0; c < worksheet_->ComponentCount(); ++c) {
    const TSolnComponent* comp = worksheet_->GetComponent(c);
    const TSolnCol* cell = row->GetCol(c);
    if (comp->IsDiluent()) {
      diluent = c;
      continue;
    }
    if (!cell || cell->Volume == 0) continue;
    TPart part{kUseComponent + c, comp->SourceRack, comp->SourceTube, Format("\"%s\" component", {comp->Name}),
               cell->Volume};
    if (!MoveSoln(part)) return false;
  }
  if (diluent >= 0) {
    const TSolnCol* cell = row->GetCol(diluent);
    if (cell && cell->Volume > 0) {
      TPart part{kUseComponent + diluent, 0, 0, worksheet_->GetComponent(diluent)->Name, cell->Volume};
      if (!MoveDiluent(part)) return false;
    }
  }
  // After the last part, the syringe still holds a load, and expelling it with last=true marks the
  // row made. A row with nothing to move expels nothing and posts no row-mixed event.
  if (drawn_ > 0) {
    if (!MoveTo(target_, true, true) || !ExpelAll(true)) return false;
  }

  const TRackType* targetType = RackTypeOf(row->TargetRack);
  if (set(kSetMixEach) != 0) {
    Status(Format("Mixing %s for %d cycles", {target_.Description, set(kSetMixCycles)}));
    // The mix volume is limited to whole millilitres the syringe still has room for beside its
    // slug. With 19.3 mL of room, floor gives 19, and a mix setting of 25 is cut to 19. kEps keeps
    // 18.99999 from flooring to 18.
    const int room = static_cast<int>(std::floor(kSyringeMl - kSlugMl - pelk_.SyringeVol() + kEps));
    const int volume = std::min(set(kSetMixVolume), std::max(room, 0));
    // Mix heights are offsets from the target rack type's probe height.
    const int base = RackProbeHeight(targetType);
    if (!LinkOk(pelk_.Mix(1, set(kSetMixCycles), volume, base + set(kSetMixDrawHeight), set(kSetMixDrawRate),
                          base + set(kSetMixDispenseHeight), set(kSetMixDispenseRate)),
                "mixing")) {
      return false;
    }
  }
  Status(Format("Raising probe from %s", {target_.Description}));
  if (!LinkOk(pelk_.ProbeUp(1), "raising the probe")) return false;
  if (!LinkOk(pelk_.DrawAirSlug(1, set(kSetSampleRate), kSlugMl), "drawing an air slug")) return false;
  // A rinse after each solution is skipped when the probe has already had at least that volume
  // since its last draw.
  if (set(kSetRinseEach) != 0 && static_cast<float>(set(kSetRinseEachVol)) > pelk_.RinseVolumeSinceDraw()) {
    DoRinse("Rinsing probe with %.2f mL %ds after solution", 5, static_cast<float>(set(kSetRinseEachVol)));
    if (Stopping()) return false;
  }
  RunTasks(r);
  if (Stopping()) return false;
  {
    std::lock_guard g(lock_);
    snap_.CurrentOrdinal = 0;
    ++snap_.SolutionsMixed;
  }
  PostEvent(kEvCounters, 0);
  return true;
}

// Moves a part in as many loads as the syringe needs. Each load must leave room for what is drawn,
// the air already held and the slug drawn after it. If the syringe held 20 mL, a slug were 0.5 mL,
// air_ 1 and drawn_ 12, a 10 mL part would draw 6.5 mL. The syringe is then expelled into the
// target, which zeroes drawn_ and air_, and the remaining 3.5 mL is drawn on the next pass.
bool TWorker::MoveSoln(TPart& part) {
  float remaining = part.Volume;
  for (;;) {
    if (!LinkOk(pelk_.DilutorOutput(1), "switching the diluter to output")) return false;
    float chunk = remaining;
    if (chunk + air_ + drawn_ + kSlugMl > kSyringeMl + kEps) chunk = kSyringeMl - drawn_ - air_ - kSlugMl;
    if (chunk > kEps) {
      if (!MoveTo(part, false, true)) return false;
      if (!Draw(part, chunk)) return false;
      remaining -= chunk;
      if (remaining <= kEps) return true;
    } else if (drawn_ <= 0 && air_ <= 0) {
      RecordError(kErrInstrument, Format("The syringe has no room for %s", {part.Description}));
      return false;
    }
    // The part is not finished (or nothing fit): the current load goes into the target without
    // marking the row, and the loop tries again with an emptied syringe.
    if (!MoveTo(target_, true, true) || !ExpelAll(false)) return false;
  }
}

// Like MoveSoln, but the probe is taken up, positioned over the target without lowering, and draws
// diluent. No air slug is reserved or added, so a load may fill the syringe to its full volume.
bool TWorker::MoveDiluent(TPart& part) {
  float remaining = part.Volume;
  int row;
  {
    std::lock_guard g(lock_);
    row = snap_.CurrentRow;
  }
  for (;;) {
    float chunk = remaining;
    if (chunk + drawn_ + air_ > kSyringeMl + kEps) chunk = kSyringeMl - drawn_ - air_;
    if (chunk > kEps) {
      PostProgress(row, part.Code);
      Status("Raising probe");
      if (!LinkOk(pelk_.ProbeUp(1), "raising the probe")) return false;
      if (!MoveTo(target_, true, false)) return false;
      if (!DrawDiluent(part, chunk)) return false;
      remaining -= chunk;
      if (remaining <= kEps) return true;
    } else if (drawn_ <= 0 && air_ <= 0) {
      RecordError(kErrInstrument, Format("The syringe has no room for %s", {part.Description}));
      return false;
    }
    if (!MoveTo(target_, true, true) || !ExpelAll(false)) return false;
  }
}

// Draws one load from the part's tube, waits the post-draw delay, then raises the probe and adds
// an air slug, updating drawn_ and air_ as it goes.
bool TWorker::Draw(const TPart& part, float volume) {
  auto set = [&](int n) { return TWorkerSetting(worksheet_, n); };
  Status(Format("Drawing %.2f mL from %s", {volume, part.Description}));
  if (!LinkOk(pelk_.DrawSoln(1, set(kSetSampleRate), volume), "drawing from a tube")) return false;
  drawn_ += volume;
  const double scale = delayScale_.load();
  const int delay = set(kSetPostDelay);
  if (delay > 0 && scale > 0) {
    // The real wait is the delay times delayScale_, while the countdown shows unscaled seconds. A
    // 5 s delay at scale 0.1 waits 500 ms, and the display still counts 5 down to 1, updated only
    // when the whole second changes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(delay * 1000.0 * scale);
    int shown = -1;
    for (;;) {
      const double left =
          std::chrono::duration<double, std::milli>(end - std::chrono::steady_clock::now()).count() / scale;
      if (left <= 0) break;
      const int secs = static_cast<int>(std::ceil(left / 1000.0));
      if (secs != shown) {
        shown = secs;
        Status(Format("Waiting %d secs", {secs}));
      }
      // The wait proceeds in 100 ms slices so a stop is noticed promptly.
      if (!ScaledWait(100)) return false;
    }
  }
  if (Stopping()) return false;
  Status(Format("Raising probe from %s", {part.Description}));
  if (!LinkOk(pelk_.ProbeUp(1), "raising the probe")) return false;
  Status(Format("Drawing %.2f mL air", {kSlugMl}));
  if (!LinkOk(pelk_.DrawAirSlug(1, set(kSetSampleRate), kSlugMl), "drawing an air slug")) return false;
  air_ += kSlugMl;
  return true;
}

bool TWorker::DrawDiluent(const TPart& part, float volume) {
  Status(Format("Drawing %.2f mL from %s", {volume, part.Description}));
  if (Stopping()) return false;
  if (!LinkOk(pelk_.DrawDiluent(1, TWorkerSetting(worksheet_, kSetSampleDilRate), volume), "drawing diluent")) {
    return false;
  }
  drawn_ += volume;
  return true;
}

// Empties the syringe into the target, slugs included, which is why both drawn_ and air_ return to
// 0. With last=true the row is reported made, both in the snapshot and by event.
bool TWorker::ExpelAll(bool last) {
  int r;
  {
    std::lock_guard g(lock_);
    r = snap_.CurrentRow;
  }
  Status(Format("Expelling %.2f mL into %s", {drawn_, target_.Description}));
  if (!pelk_.Expel(1, TWorkerSetting(worksheet_, kSetDispenseRate), TWorkerSetting(worksheet_, kSetDispenseDilRate))) {
    LinkOk(false, "expelling into the target tube");
    return false;
  }
  drawn_ = 0;
  air_ = 0;
  if (last) {
    // The row's last load is in its target tube: the row is made. Its mark is set where the
    // event is drained, on the window's thread, which also reads and paints it.
    {
      std::lock_guard g(lock_);
      snap_.RowsMixed.push_back(r);
    }
    PostEvent(kEvRowMixed, r);
  }
  return !Stopping();
}

bool TWorker::AutoPark() {
  // The park call's own result is not checked; only a stop request ends the caller.
  pelk_.Park(0, true);
  return !Stopping();
}

// Finds where rack n is or should go. If the assumed layout already has it, the result is true.
// Otherwise the rack's own position is used when valid, or else the least recently used position
// that accepts its type. The result is then false with the position set, so the caller asks for a
// rack change. No usable position at all gives -1 and an error.
bool TWorker::FindRack(int n, int& position) {
  position = -1;
  const int lowest = std::max(0, worksheet_->MinRackPos());
  const int highest = std::min(9, worksheet_->MaxRackPos());
  auto enabled = [&](int p) { return p >= lowest && p <= highest && worksheet_->EnabledPositions[static_cast<std::size_t>(p)] != 0; };
  std::array<int, 10> layout;
  std::array<std::uint64_t, 10> lastUse;
  std::uint64_t now;
  {
    std::lock_guard g(lock_);
    layout = snap_.Layout;
    lastUse = lastUse_;
    // now is one more than any stamp, so every accepting position qualifies; the strict comparison
    // keeps the lowest position among equal stamps.
    now = useCounter_ + 1;
  }
  for (int p = lowest; p <= highest; ++p) {
    if (enabled(p) && layout[static_cast<std::size_t>(p)] == n) {
      position = p;
      return true;
    }
  }
  const TRackNum* rack = worksheet_->GetRack(n);
  const TRackType* rt = RackTypeOf(n);
  const TPlatenType& platen = worksheet_->Platen();
  if (rack && rack->Position >= 0 && enabled(rack->Position) && platen.AcceptsRack(rt, rack->Position)) {
    position = rack->Position;
  } else {
    std::uint64_t best = now;
    for (int p = lowest; p <= highest; ++p) {
      if (enabled(p) && platen.AcceptsRack(rt, p) && lastUse[static_cast<std::size_t>(p)] < best) {
        best = lastUse[static_cast<std::size_t>(p)];
        position = p;
      }
    }
  }
  if (position < 0) {
    Error(kErrNoPosition, Format("Could not find valid position for rack number %d - %s, %s",
                                 {n, rt ? rt->GetCaption() : std::string(), rack ? rack->Description : std::string()}));
    return false;
  }
  return layout[static_cast<std::size_t>(position)] == n;
}

// Brings the probe over a part's tube. It publishes the current part, and asks for rack changes
// until the layout shows the rack in place. It then stamps the position as used, sets the rack
// type, moves, and, when asked, lowers the probe with source or target speeds and heights.
bool TWorker::MoveTo(const TPart& part, bool target, bool down) {
  int row;
  {
    std::lock_guard g(lock_);
    row = snap_.CurrentRow;
    snap_.CurrentPart = part.Code;
  }
  PostProgress(row, part.Code);
  int pos = -1;
  const TRackType* rt = RackTypeOf(part.Rack);
  const TRackNum* rack = worksheet_->GetRack(part.Rack);
  if (!rack) {
    RecordError(kErrNoPosition, Format("Rack number %d of %s is not in the worksheet", {part.Rack, part.Description}));
    return false;
  }
  bool there = FindRack(part.Rack, pos);
  if (pos < 0) return false;
  if (!there) {
    if (Stopping()) return false;
    SetStatus(0, 0, "Waiting for rack change");
    // The probe is parked before the operator is asked to swap racks.
    if (!AutoPark()) return false;
    while (!there) {
      const std::string text = Format("Place rack number %d at platen position %s\r   - %s, %s",
                                      {part.Rack, worksheet_->Platen().PositionName(pos),
                                       rt ? rt->GetCaption() : std::string(), rack->Description});
      const std::string speech = config_ ? config_->RackChangeSpeech(part.Rack, rack->Description) : std::string();
      Status("Prompting for rack");
      {
        std::lock_guard g(lock_);
        snap_.RackChangePosition = pos;
        // The change prompt names the rack the assumed layout holds at that position as the one to
        // remove.
        snap_.RackChangeRemove = snap_.Layout[static_cast<std::size_t>(pos)];
        snap_.RackChangePlace = part.Rack;
        snap_.RackChangeText = text;
        snap_.RackChangePending = true;
      }
      PostEvent(kEvRackChangeShown, 0);
      const bool ok = Prompt(kPromptRackChange, text, speech);
      {
        std::lock_guard g(lock_);
        snap_.RackChangePending = false;
      }
      PostEvent(kEvRackChangeClosed, 0);
      if (!ok) {
        if (!Stopping()) Error(kErrRackChange, "");
        return false;
      }
      if (Stopping()) return false;
      {
        std::lock_guard g(lock_);
        // After the operator confirms, the layout records the new rack, so FindRack finds it and
        // the loop ends.
        snap_.Layout[static_cast<std::size_t>(pos)] = part.Rack;
      }
      there = FindRack(part.Rack, pos);
      if (pos < 0) return false;
    }
  }
  {
    std::lock_guard g(lock_);
    // Stamping the position as most recently used steers later rack changes toward other
    // positions.
    lastUse_[static_cast<std::size_t>(pos)] = ++useCounter_;
  }
  if (Stopping()) return false;
  SetStatus(part.Rack, part.Tube, Format("Rack %d tube %d", {part.Rack, part.Tube}));
  if (!LinkOk(pelk_.SetRackType(pos, rt), "setting the rack type")) return false;
  Status(Format("Moving probe over %s", {part.Description}));
  if (!LinkOk(pelk_.MoveTo(1, pos, part.Tube), "moving the probe")) return false;
  if (down) {
    Status(Format("Lowering probe into %s", {part.Description}));
    const auto set = [&](int n) { return TWorkerSetting(worksheet_, n); };
    if (target) {
      pelk_.SetProbeSpeeds(set(kSetDstDown), set(kSetDstUp));
    } else {
      pelk_.SetProbeSpeeds(set(kSetSrcDown), set(kSetSrcUp));
    }
    // Lowering depth is the rack type's probe height plus the dispense or sample height setting.
    const int height = RackProbeHeight(rt) + set(target ? kSetDispenseHeight : kSetSampleHeight);
    if (!LinkOk(pelk_.ProbeDown(1, height), "lowering the probe")) return false;
  }
  return true;
}

// ---- After the run

void TWorker::PostMixActions() {
  // The stop flag is read before ClearRunState resets the run state.
  const bool stopped = runState_.load() == 2;
  if (!ClearRunState()) return;  // the worker is ending: nothing more is done
  {
    std::lock_guard g(lock_);
    snap_.CurrentOrdinal = 0;
  }
  PostEvent(kEvCounters, 0);
  PostProgress(0, 0);
  Status("Waiting for Pelk to become idle");
  const float after = static_cast<float>(TWorkerSetting(worksheet_, kSetRinseAfterVol));
  float volume = 0;
  if (stopped) {
    volume = after;
  } else if (TWorkerSetting(worksheet_, kSetRinseAfter) != 0 && after > pelk_.RinseVolumeSinceDraw()) {
    volume = after;
  }
  // A run the checklist did not let start leaves the instrument alone.
  if (runStarted_) DoRinse("Rinsing probe with %.2f mL %ds after run", 5, volume);
  auto errorState = [&] {
    std::lock_guard g(lock_);
    return std::make_pair(snap_.ErrorCode, snap_.ErrorText);
  };
  // Tasks due at the end of the run (row -1) run only when no error has been recorded.
  if (errorState().first == 0) RunTasks(-1);
  // The error is read again because the end-of-run tasks may have recorded one.
  const auto [code, text] = errorState();
  if (code == 0) {
    Status("Completed successfully");
    Prompt(kPromptCompleted, "Sample preparation completed", config_ ? config_->WorkerSpeechCompleted : "");
  } else if (!text.empty()) {
    Status("Did not complete successfully");
    Prompt(kPromptNotCompleted, text + "\rSample preparation stopped", config_ ? config_->WorkerSpeechNotComplete : "");
  }
  {
    std::lock_guard g(lock_);
    snap_.SolutionsToMix = snap_.SolutionsMixed = snap_.CurrentOrdinal = 0;
  }
  PostEvent(kEvCounters, 0);
}

// ---- Tasks

void TWorker::RunTasks(int row) {
  // Runs the tasks due after the given row, in the order the task list returns them. In a text
  // task, %row and %label, in any case, are replaced by the current row's number and description.
  // For row 3 labelled "Std A", "Check %Row (%LABEL)" becomes "Check 3 (Std A)". Replacement
  // happens only when a row is current.
  TDueTasks due;
  if (!worksheet_->Tasks.TasksDueAfterRow(row, -1, &due)) return;
  std::string label;
  int current;
  {
    std::lock_guard g(lock_);
    current = snap_.CurrentRow;
  }
  if (const TSolnRow* r = worksheet_->GetRow(current)) label = r->Description;
  for (const auto& [listText, task] : due) {
    if (Stopping()) return;
    std::string text;
    if (const auto* t = dynamic_cast<const TTaskWithText*>(task)) {
      text = t->Text;
      if (current > 0) {
        text = ReplaceNoCase(text, "%row", std::to_string(current));
        text = ReplaceNoCase(text, "%label", label);
      }
    }
    const std::string prompt = Format("TaskList Action: %s\r\r%s", {task->KindName(), text});
    switch (task->Kind()) {
      case kTaskStop:
        // A stop task shows its prompt and then ends the run, whatever the answer.
        Prompt(kPromptStop, prompt, text);
        Error(kErrTask, "");
        break;
      case kTaskSpeak:
        if (speech_) speech_->Speak(text);
        break;
      case kTaskBeep: {
        // The tone lengths are scaled by delayScale_, and the tones are skipped entirely at scale
        // 0.
        static constexpr std::pair<int, int> kTones[] = {{500, 120}, {750, 120}, {1000, 120}, {750, 120}, {500, 240}};
        if (delayScale_.load() > 0) {
          for (const auto& [hz, ms] : kTones) SoundBeep(hz, static_cast<int>(ms * delayScale_.load()));
        }
        Status("Beep");
        break;
      }
      case kTaskPause:
        // A pause the operator refuses ends the run, unless a stop is already under way.
        if (!Prompt(kPromptPause, prompt, text) && !Stopping()) Error(kErrTask, "");
        break;
      case kTaskRinse:
        DoRinse("Rinsing probe with %.2f mL %ds (task action)", 5,
                static_cast<float>(static_cast<const TRinseTask*>(task)->RinseVolume));
        break;
      case kTaskExecute:
        RunExecuteTask(text);
        break;
      default:
        break;
    }
  }
}

// Splits the task's command line into arguments and runs the program. The first time a worksheet
// asks for a given command line, the operator must allow it. The approval is keyed by the
// worksheet's file name (its name when unsaved) together with the exact line, and is remembered in
// confirmedCommands_, so later tasks run it without asking. The worker then waits until the
// program exits or a stop is requested.
void TWorker::RunExecuteTask(const std::string& commandLine) {
  std::vector<std::string> argv;
  std::string why;
  if (!platform::kernel::SplitCommandLine(commandLine, argv, &why) || argv.empty()) {
    Error(kErrTask, Format("The task's command line \"%s\" cannot be run: %s",
                           {commandLine, why.empty() ? std::string("it names no program") : why}));
    return;
  }
  // A worksheet runs a program only once the operator has allowed it for that worksheet.
  const std::string key = worksheet_->FileName.empty() ? worksheet_->Name : worksheet_->FileName;
  if (!confirmedCommands_.contains({key, commandLine})) {
    // When a stop is under way, nobody is asked, and the command counts as not allowed.
    const bool ok = Stopping() ? false : Prompt(kPromptConfirmCommand,
                           Format("The worksheet \"%s\" asks to run the program\r%s\rRun it?", {worksheet_->Name, commandLine}),
                           "");
    if (!ok) {
      Error(kErrTask, Format("The task's program was not run: \"%s\" was not allowed", {commandLine}));
      return;
    }
    confirmedCommands_.insert({key, commandLine});
  }
  Status(Format("Running %s", {commandLine}));
  auto child = platform::kernel::ChildProcess::Start(argv, &why);
  if (!child) {
    Error(kErrTask, Format("Could not start \"%s\": %s", {argv[0], why}));
    return;
  }
  // The wait slice is one second scaled by delayScale_, never under 10 ms: at scale 0.001, 1 ms
  // would be raised to 10 ms.
  const auto slice = std::chrono::milliseconds(std::max(10, static_cast<int>(1000 * delayScale_.load())));
  // The loop ends when the program exits or the run state turns non-zero; after a stop, the worker
  // no longer waits on the program.
  while (!child->WaitFor(slice) && runState_.load() == 0) {
  }
}

}  // namespace mixora
