/*
 * Drives the autosampler through a TSequencerDriver on behalf of a client, keeping one setup
 * sequence (racks and solution list) that is shared through gSetupSequence and read and written by
 * a TSeqTrans for the configuration text. Each action sets an "…ing" state, calls the driver, and
 * on a non-zero code sends the error text to the status callback, forwards the code to the
 * driver's ErrorEvent and ends in sError. A walk over one solution type starts with SSO_FindFirst
 * and goes on with SSO_FindNext for the same type; each step moves, waits the sample time and may
 * rinse. Type definition and renumbering edit the setup list in place and lay tubes out with
 * LayOutRun after a clash check.
 */
#include "ostrel64/sequencer/USolutionSequence.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <utility>

#include "ostrel64/sequencer/USequenceLayout.h"

namespace ostrel64 {

namespace {

// Replaces each "%s" of `format`, left to right, by the next value.
std::string Format(std::string format, std::initializer_list<std::string> values) {
  // Searching resumes after the inserted value, so a value that itself contains "%s" is never
  // expanded again; spare values are dropped once no marker is left, e.g. Format("rack %s, tube
  // %s", {"3", "7"}) gives "rack 3, tube 7".
  std::size_t from = 0;
  for (const std::string& v : values) {
    const std::size_t at = format.find("%s", from);
    if (at == std::string::npos) break;
    format.replace(at, 2, v);
    from = at + v.size();
  }
  return format;
}

// Colour handed to AddSolutionType for every type that SSO_DefineType registers.
constexpr int kDefinedTypeColour = 0xFF00FF;
// Label length limit that SSO_SetNames passes to SetSolutionText.
constexpr int kSetNamesMaxLength = 19;

}  // namespace

// mSeqTrans is built on *mSetupSequence and mSettings, so the setup sequence must already exist
// when it is made.
TSolutionSequenceObject::TSolutionSequenceObject(TSequencerDriver* driver, TvAutosamplerMetrics* metrics)
    : mSampler(driver),
      mMetrics(metrics),
      mSetupSequence(std::make_unique<TvSequence>(metrics)),
      mSeqTrans(std::make_unique<TSeqTrans>(*mSetupSequence, metrics, mSettings)) {
  // The default wait blocks the calling thread for the whole sample time; it can be replaced so
  // that no real time passes.
  SampleWait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  // A later object replaces this global; the destructor clears it only while it still points at
  // this object's sequence.
  gSetupSequence = mSetupSequence.get();
  SSO_Initialise();
}

TSolutionSequenceObject::~TSolutionSequenceObject() {
  if (gSetupSequence == mSetupSequence.get()) gSetupSequence = nullptr;
}

void TSolutionSequenceObject::SSO_Initialise() {
  // Resets the walk, restores the default settings (rinse time 3, sample time 0, no rinse between
  // solutions) and returns to virtual tray 1.
  mCFRMode = mReadOnlyMode = false;
  mSequence.reset();
  mCurrentSolution = 0;
  mCurrentSolutionType = -1;
  mSettings = TSequencerSettings{};
  mCurrentVirtualTray = 1;
  if (mSampler != nullptr) mSampler->SetRinseTime(mSettings.RinseTime);
  if (mMetrics == nullptr) return;
  const int type = mMetrics->AutoSamplerType();
  // Racks set before an EInvalidParameter keep their new type; only the remaining racks are left
  // as they were.
  if (type == 1 || type == 2 || type == 5) {
    TvSequenceData& data = mSetupSequence->Data();
    try {
      data.GetPelkRack(1)->SetRackType(10);
      for (int k = 2; k <= MAX_NUMBER_SAMPLERRACKS; ++k) data.GetPelkRack(k)->SetRackType(21);
    } catch (const EInvalidParameter&) {
      // A model without the built-in racks leaves the racks empty.
    }
  }
}

// ---------------------------------------------------------------------------------------
// State, status and audit

void TSolutionSequenceObject::SSO_SetState(TSequencerState state) { mSamplerState = state; }

void TSolutionSequenceObject::Set_Sampler(TSequencerDriver* driver) { mSampler = driver; }

void TSolutionSequenceObject::SSO_SetSamplerEvent(TSamplerEventProc callback) {
  // The callback is replaced under the lock because status updates can be raised while it changes.
  std::lock_guard lock(mCallbackLock);
  mCallback = std::move(callback);
}

void TSolutionSequenceObject::SSO_TriggerStatusUpdate(const std::string& text) {
  // The callback is copied under the lock and called outside it, so a callback may call
  // SSO_SetSamplerEvent without deadlocking.
  TSamplerEventProc callback;
  {
    std::lock_guard lock(mCallbackLock);
    callback = mCallback;
  }
  if (callback) callback(text);
}

// Order: status text first, then the driver's ErrorEvent, then sError; with no driver an empty
// status text is still sent.
void TSolutionSequenceObject::SSO_ReportSamplerErrors(std::int32_t code) {
  std::string text;
  if (mSampler != nullptr) text = mSampler->Convert_Sampler_Error_To_String(code);
  SSO_TriggerStatusUpdate(text);
  if (mSampler != nullptr) mSampler->ErrorEvent(code);
  SSO_SetState(sError);
}

bool TSolutionSequenceObject::SSO_GetOnlineState() {
  if (mSampler == nullptr) return false;
  try {
    bool online = mSampler->GetOnlineState();
    // A change is seen only when this poll differs from the stored one; either direction tells the
    // driver and sets sIdle. If the poll throws, the stored state is kept and false is returned.
    if (mSamplerOnline.exchange(online) != online) {
      mSampler->OnlineStateChange(online);
      SSO_SetState(sIdle);
    }
    return online;
  } catch (...) {
    return false;
  }
}

std::string TSolutionSequenceObject::SSO_GetState() {
  // The online poll here can itself fire OnlineStateChange and reset the state to sIdle before it
  // is read.
  if (mSampler == nullptr || !SSO_GetOnlineState()) return "The Sampler is now offline";
  // The moving and sampling texts use the rack and tube last set by MoveToSolution, while the idle
  // text asks the driver; a current rack of 0 is reported as the standards rack.
  const std::string rack = std::to_string(mStatusRack.load());
  const std::string tube = std::to_string(mStatusTube.load());
  switch (mSamplerState.load()) {
    case sIdle: {
      const int current = mSampler->DoGetCurrentRack();
      const std::string currentTube = std::to_string(mSampler->DoGetCurrentTube());
      if (current != 0) return Format("The Sampler is at rack %s, tube %s", {std::to_string(current), currentTube});
      return Format("The Sampler is at the standards rack, tube %s", {currentTube});
    }
    case sResetting: return "The Sampler is resetting ...";
    case sReset: return "The Sampler has been reset";
    case sParking: return "The Sampler is parking ...";
    case sPark: return "The Sampler has parked";
    case sRinsing: return "The Sampler is rinsing ...";
    case sRinse: return "The Sampler has rinsed";
    case sStopping: return "The Sampler is stopping ...";
    case sStop: return "The Sampler has stopped";
    case sMoving: return Format("The Sampler is moving to %s, tube %s", {rack, tube});
    case sSampling: return Format("The Sampler is currently sampling rack %s, tube %s", {rack, tube});
    case sError: return "An error has occurred";
  }
  // Reached for any state value not listed in the switch.
  return "The Sampler is in an unknown state";
}

std::string TSolutionSequenceObject::SSO_GetAudit() const {
  std::lock_guard lock(mAuditLock);
  std::string text;
  // Each line ends with CRLF; an empty log gives an empty string.
  for (const auto& line : mAuditLog) text += line + "\r\n";
  return text;
}

bool TSolutionSequenceObject::SSO_AddToAuditLog(const std::string& text) {
  std::lock_guard lock(mAuditLock);
  mAuditLog.push_back(text);
  return true;
}

bool TSolutionSequenceObject::SSO_ClearAuditLog() {
  std::lock_guard lock(mAuditLock);
  mAuditLog.clear();
  return true;
}

void TSolutionSequenceObject::SetSSO_SampleTime(int seconds) {
  // Both bounds are inclusive (0 to MAX_SAMPLE_TIME); an out-of-range value throws and leaves the
  // setting unchanged.
  if (seconds < 0 || seconds > MAX_SAMPLE_TIME) {
    throw EInvalidPropertyValue("Value(" + std::to_string(seconds) +
                                ") supplied for SSO_SampleTime must be between 0 and " +
                                std::to_string(MAX_SAMPLE_TIME) + " inclusive.");
  }
  mSettings.SampleTime = seconds;
}

void TSolutionSequenceObject::SetSSO_RinseTime(int seconds) {
  if (seconds < 0 || seconds > MAX_RINSE_TIME) {
    throw EInvalidPropertyValue("Value(" + std::to_string(seconds) + ") supplied for SSO_RinseTime must be between 0 and " +
                                std::to_string(MAX_RINSE_TIME) + " inclusive.");
  }
  // Only the stored setting changes; the driver gets the rinse time in SSO_Initialise and
  // SSO_SetConfiguration.
  mSettings.RinseTime = seconds;
}

// ---------------------------------------------------------------------------------------
// Simple actions

bool TSolutionSequenceObject::SSO_Reset() {
  // The racks are handed to SetSamplerRacks whether or not the align succeeded.
  if (mSampler == nullptr) return false;
  SSO_TriggerStatusUpdate("The Sampler is resetting ...");
  SSO_SetState(sResetting);
  bool ok = true;
  if (const std::int32_t code = mSampler->GoToAlign(); code != 0) {
    SSO_ReportSamplerErrors(code);
    ok = false;
  } else {
    SSO_SetState(sReset);
  }
  if (SetSamplerRacks) SetSamplerRacks(*mSetupSequence);
  return ok;
}

bool TSolutionSequenceObject::SSO_Park() {
  if (mSampler == nullptr) return false;
  SSO_TriggerStatusUpdate("The Sampler is parking ...");
  SSO_SetState(sParking);
  if (const std::int32_t code = mSampler->Park(); code != 0) {
    SSO_ReportSamplerErrors(code);
    return false;
  }
  SSO_SetState(sPark);
  // After a park or rinse no last tube position is kept.
  mLastRack = mLastTube = -1;
  return true;
}

bool TSolutionSequenceObject::SSO_Rinse() {
  if (mSampler == nullptr) return false;
  SSO_TriggerStatusUpdate("The Sampler is rinsing ...");
  SSO_SetState(sRinsing);
  // Rinses with a volume argument of 0.
  if (const std::int32_t code = mSampler->GoToRinse(0); code != 0) {
    SSO_ReportSamplerErrors(code);
    return false;
  }
  SSO_SetState(sRinse);
  mLastRack = mLastTube = -1;
  return true;
}

bool TSolutionSequenceObject::SSO_Stop() {
  if (mSampler == nullptr) return false;
  SSO_TriggerStatusUpdate("The Sampler is stopping ...");
  SSO_SetState(sStopping);
  if (const std::int32_t code = mSampler->Stop(); code != 0) {
    SSO_ReportSamplerErrors(code);
    return false;
  }
  // A stop keeps the last rack and tube.
  SSO_SetState(sStop);
  return true;
}

bool TSolutionSequenceObject::SSO_SampleComplete() {
  // Needs no driver: it only reports and returns to sIdle.
  SSO_TriggerStatusUpdate("The Sampler has completed analysis of this tube");
  SSO_SetState(sIdle);
  return true;
}

bool TSolutionSequenceObject::SSO_ShowLoadingGuide() {
  // The park's result is not checked; the loading guide is shown even when the park failed.
  if (mSampler == nullptr || !LoadingGuide) return false;
  SSO_Park();
  return LoadingGuide(0, false, 0, true);
}

// ---------------------------------------------------------------------------------------
// Moves

int TSolutionSequenceObject::RacksPerTray() const { return mMetrics == nullptr ? 1 : ostrel64::RacksPerTray(*mMetrics); }

// Thin wrappers over the layout's VirtualTray and VirtualRack.
int TSolutionSequenceObject::SSO_CalcCurrentVirtualTray(int rack, int n) { return VirtualTray(rack, n); }
int TSolutionSequenceObject::SSO_CalcCurrentVirtualRack(int rack, int n) { return VirtualRack(rack, n); }

bool TSolutionSequenceObject::MoveToSolution(const TvSolutionViewRecord& s, int& virtualRack, bool& refused) {
  refused = false;
  const int r = s.bRack;
  const int t = s.Tube;
  // Fails without reporting when the driver or metrics are missing or the rack is outside 1 to
  // MAX_SOLUTION_RACK.
  if (mSampler == nullptr || mMetrics == nullptr || r < 1 || r > MAX_SOLUTION_RACK) return false;
  const int n = RacksPerTray();
  const int vt = VirtualTray(r, n);
  virtualRack = VirtualRack(r, n);
  const std::string status =
      Format("The Sampler is moving to %s, tube %s", {mMetrics->ConvertRackNumberToRackLabel(r), std::to_string(t)});

  // The new tray is stored before the guide is shown and restored on refusal. With no LoadingGuide
  // set, SSO_ShowLoadingGuide returns false, so every tray change is refused.
  if (vt != mCurrentVirtualTray.load()) {
    const int trayBefore = mCurrentVirtualTray.exchange(vt);
    if (!SSO_ShowLoadingGuide()) {
      // The operator has not loaded the tray: the walk stays where it was.
      mCurrentVirtualTray = trayBefore;
      refused = true;
      return false;
    }
  }

  // The status shows the label of the one-based rack, while the driver is sent the virtual rack.
  SSO_TriggerStatusUpdate(status);
  mStatusRack = r;
  mStatusTube = t;
  SSO_SetState(sMoving);
  // Probe up, go to the tube, probe down; the first non-zero code stops the chain and is the one
  // reported.
  std::int32_t code = mSampler->ProbeUp();
  if (code == 0) code = mSampler->GotoTube(mMetrics->ConvertOneBasedRackToSamplerRack(virtualRack), t);
  if (code == 0) code = mSampler->ProbeDown(mMetrics->FProbeDownHeight);
  // On an error the status rack and tube already hold the target.
  if (code != 0) {
    SSO_ReportSamplerErrors(code);
    return false;
  }
  return true;
}

bool TSolutionSequenceObject::SSO_MoveTo(int type, int number, const std::string& name) {
  const TvSolList& list = mSetupSequence->SolutionList();
  // A non-empty name takes precedence over type and number.
  const TvSolutionViewRecord* s = name.empty() ? list.FindIthSolution(type, number) : list.FindSolutionByName(name);
  if (s == nullptr || mSampler == nullptr || s->bRack == UNASSIGNED_RACK) return false;
  const TvSolutionViewRecord target = *s;
  int vr = 0;
  bool refused = false;
  // A refused tray change just returns false here; unlike the walk, nothing is stepped back.
  if (!MoveToSolution(target, vr, refused)) return false;
  // A successful move ends idle with the probe down and records the virtual rack and tube as the
  // last position.
  SSO_SetState(sIdle);
  mLastRack = vr;
  mLastTube = target.Tube;
  return true;
}

void TSolutionSequenceObject::EndWalk() {
  mCurrentSolutionType = -1;
  mCurrentVirtualTray = 1;
  mSequence.reset();
}

// Moves to the walk's current solution, samples it and rinses when asked to. A refused
// loading guide steps the walk back so that the next find tries the same solution.
bool TSolutionSequenceObject::SampleCurrent(const TvSolutionViewRecord& s) {
  int vr = 0;
  bool refused = false;
  if (!MoveToSolution(s, vr, refused)) {
    // SSO_FindNext searches from mCurrentSolution + 1, so stepping back retries the same index:
    // after a refusal at index 1 it becomes 0 and the next search starts at 1 again.
    if (refused) --mCurrentSolution;
    return false;
  }
  SSO_SetState(sSampling);
  // The sample time is in seconds and the wait in milliseconds, e.g. 5 s waits 5000 ms.
  if (mSettings.SampleTime > 0 && SampleWait) SampleWait(mSettings.SampleTime * 1000);
  mLastRack = vr;
  mLastTube = s.Tube;
  // A failed rinse makes the step fail although the tube was sampled; a successful rinse clears
  // the last position again.
  return mSettings.RinseBetweenSolutions ? SSO_Rinse() : true;
}

bool TSolutionSequenceObject::SSO_FindFirst(int type) {
  // Needs at least one solution in the setup list and a driver.
  if (mSetupSequence->SolutionList().GetSolutionCount() < 1 || mSampler == nullptr) return false;
  if (SetSamplerRacks) SetSamplerRacks(*mSetupSequence);
  // The walk runs over its own list of the type's assigned solutions; later edits to the setup
  // list are not seen until the next SSO_FindFirst.
  mSequence = mSetupSequence->SolutionList().GetAssignedSolutionsOfType(type);
  if (mSequence->GetSolutionCount() == 0) {
    EndWalk();
    SSO_TriggerStatusUpdate("Error: No solutions of that type were found, or were assigned tubes");
    return false;
  }
  mCurrentSolutionType = type;
  mCurrentSolution = 0;
  // Indices are one-based; solutions not marked as used in the sequence are skipped.
  for (int i = 1; i <= mSequence->GetSolutionCount(); ++i) {
    if (mSequence->Solution(i)->boolUsedInSequence != 0) {
      mCurrentSolution = i;
      break;
    }
  }
  // When every solution is unused the walk ends without a status message, unlike the empty case
  // above.
  if (mCurrentSolution == 0) {
    EndWalk();
    return false;
  }
  const TvSolutionViewRecord s = *mSequence->Solution(mCurrentSolution);
  return SampleCurrent(s);
}

bool TSolutionSequenceObject::SSO_FindNext(int type) {
  if (!mSequence || type != mCurrentSolutionType || mSampler == nullptr) return false;
  // At the end of the list the sampler parks and the walk is cleared, but the virtual tray is not
  // reset to 1; if only unused solutions remain, EndWalk runs below without a park.
  if (mCurrentSolution >= mSequence->GetSolutionCount()) {
    mCurrentSolutionType = -1;
    SSO_Park();
    mSequence.reset();
    return false;
  }
  int next = 0;
  for (int i = mCurrentSolution + 1; i <= mSequence->GetSolutionCount(); ++i) {
    if (mSequence->Solution(i)->boolUsedInSequence != 0) {
      next = i;
      break;
    }
  }
  if (next == 0) {
    EndWalk();
    return false;
  }
  mCurrentSolution = next;
  const TvSolutionViewRecord s = *mSequence->Solution(mCurrentSolution);
  return SampleCurrent(s);
}

// ---------------------------------------------------------------------------------------
// Configuration

std::string TSolutionSequenceObject::SSO_GetConfiguration() { return mSeqTrans->ST_GetAsString(); }

bool TSolutionSequenceObject::SSO_SetConfiguration(std::string_view text) {
  const bool ok = mSeqTrans->ST_SetFromString(text);
  // The rinse time is pushed even when parsing failed, since the settings are then unchanged; the
  // racks are handed on only on success.
  if (mSampler != nullptr) mSampler->SetRinseTime(mSettings.RinseTime);
  if (ok && SetSamplerRacks) SetSamplerRacks(*mSetupSequence);
  return ok;
}

std::string TSolutionSequenceObject::SSO_ConfigurationError() const { return mSeqTrans->ST_LastError(); }

// ---------------------------------------------------------------------------------------
// Solution types and names

int TSolutionSequenceObject::GetStartingTube(int type) const {
  // A type with no solutions starts at tube 1 and, below, on UNASSIGNED_RACK.
  const TvSolutionViewRecord* s = mSetupSequence->SolutionList().FindIthSolution(type, 1);
  return s == nullptr ? 1 : s->Tube;
}

int TSolutionSequenceObject::GetStartingRack(int type) const {
  const TvSolutionViewRecord* s = mSetupSequence->SolutionList().FindIthSolution(type, 1);
  return s == nullptr ? UNASSIGNED_RACK : s->bRack;
}

bool TSolutionSequenceObject::SSO_DefineType(int type, int size, const std::string& caption) {
  // Type is limited to 1 to 255 because it is stored in the 8-bit bType.
  if (type < 1 || type > 255) {
    throw EInvalidParameter(CreateExceptionString(ekParameter, "aiType", std::to_string(type), erOutOfRange,
                                                  "TSolutionSequenceObject.SSO_DefineType"));
  }
  if (size < 0 || size > MAX_SOLUTIONS_OF_TYPE) {
    throw EInvalidParameter(CreateExceptionString(ekParameter, "aiSize", std::to_string(size), erOutOfRange,
                                                  "TSolutionSequenceObject.SSO_DefineType"));
  }
  CheckConfigurationText(caption, "SSO_DefineType caption");
  // The new tubes continue from the type's first existing tube; the last must fit 16 bits, e.g.
  // start 65530 with size 10 reaches 65539 and throws.
  const int startTube = std::max(1, GetStartingTube(type));
  if (startTube + size - 1 > 65535) {
    throw EInvalidParameter(CreateExceptionString(ekParameter, "aiSize", std::to_string(size), erOutOfRange,
                                                  "TSolutionSequenceObject.SSO_DefineType"));
  }
  // The type is registered before the list changes and is not withdrawn on the failure path.
  if (mMetrics != nullptr) mMetrics->AddSolutionType(caption, type, kDefinedTypeColour, SOLUTION_TYPE_SAMPLE);
  const int rack = GetStartingRack(type);

  TvSolList& list = mSetupSequence->SolutionList();
  // Kept so the failure path can rebuild the list from it.
  const TvSolListPtr before = list.GetAllSolutionsOfType(0);
  list.RemoveSolutionsOfType(type);
  // Each new solution gets id and tube k, the old starting rack, group type 1, and is marked used;
  // labels are left unset.
  for (int k = startTube; k <= startTube + size - 1; ++k) {
    TvSolutionViewRecord* s = list.AddSolution();
    s->uSolutionId = static_cast<std::uint32_t>(k);
    s->bRack = static_cast<std::uint8_t>(rack);
    s->bType = static_cast<std::uint8_t>(type);
    s->Tube = static_cast<std::uint16_t>(k);
    s->bGroupType = 1;
    s->boolUsedInSequence = 1;
  }
  // An unassigned rack or an empty type needs no layout.
  if (rack == UNASSIGNED_RACK || size == 0) return true;
  std::string message;
  // startTube - 1 is the "minus one" form SSO_RenumberTubes expects.
  if (SSO_RenumberTubes(rack, startTube - 1, type, message)) return true;
  // The new tubes do not fit where the type stood: keep the list as it was.
  list.RemoveAllSolutions();
  for (int i = 1; i <= before->GetSolutionCount(); ++i) list.AddCopy(*before->Solution(i));
  return false;
}

// Accepts any arguments and does nothing.
bool TSolutionSequenceObject::SSO_ShowType(int, bool) { return true; }

bool TSolutionSequenceObject::SSO_ClearNames(int type) {
  bool any = false;
  const TvSolList& list = mSetupSequence->SolutionList();
  for (int i = 1; i <= list.GetSolutionCount(); ++i) {
    TvSolutionViewRecord* s = list.Solution(i);
    // Labels are cleared and every solution of the type is marked used; false when the type has
    // none.
    if (s->bType != type) continue;
    SetSolutionText(s->suzLabel, "");
    s->boolUsedInSequence = 1;
    any = true;
  }
  return any;
}

bool TSolutionSequenceObject::SSO_SetNames(int type, int number, bool used, const std::string& name) {
  CheckConfigurationText(name, "SSO_SetNames name");
  TvSolutionViewRecord* s = mSetupSequence->SolutionList().FindIthSolution(type, number);
  if (s == nullptr) return false;
  SetSolutionText(s->suzLabel, name, kSetNamesMaxLength);
  s->boolUsedInSequence = used ? 1 : 0;
  return true;
}

std::string TSolutionSequenceObject::SSO_GetSolutionPosition(int type, int number, const std::string& name) {
  const TvSolList& list = mSetupSequence->SolutionList();
  const TvSolutionViewRecord* s = nullptr;
  if (!name.empty()) {
    s = list.FindSolutionByName(name);
  } else {
    s = list.FindIthSolution(type, number == -1 ? mCurrentSolution : number);
  }
  // Empty when nothing is found, no metrics exist, or the solution has no rack (unassigned or 0).
  if (s == nullptr || mMetrics == nullptr || s->bRack == UNASSIGNED_RACK || s->bRack == 0) return {};
  return Format("%s, Tube %s", {mMetrics->ConvertRackNumberToRackLabel(s->bRack), std::to_string(s->Tube)});
}

// ---------------------------------------------------------------------------------------
// Renumbering

bool TSolutionSequenceObject::SSO_RenumberTubes(int rack, int firstTubeMinusOne, int type, std::string& message) {
  message.clear();
  // Type 0 is refused with an empty message.
  if (type == 0) return false;
  TvSolList& list = mSetupSequence->SolutionList();
  if (list.FindIthSolution(type, 1) == nullptr) {
    message = "No solutions of this type exist";
    return false;
  }
  if (rack == 0) {
    message = "A valid zone has not be selected";
    return false;
  }
  // Rack must be 1 to MAX_SOLUTION_RACK and the first tube 1 to 65535.
  if (mMetrics == nullptr || rack < 0 || rack > MAX_SOLUTION_RACK || firstTubeMinusOne < 0 ||
      firstTubeMinusOne >= 65535) {
    message = "The position (rack " + std::to_string(rack) + ", tube " + std::to_string(firstTubeMinusOne + 1) +
              ") is out of range";
    return false;
  }
  const TvSolListPtr ofType = list.GetAllSolutionsOfType(type);
  const int count = ofType->GetSolutionCount();
  // LayOutRun gives one (rack, tube) pair per solution starting at the given position, or nothing
  // when they do not fit.
  const auto run = LayOutRun(*mMetrics, mSetupSequence->Data(), rack, firstTubeMinusOne + 1, count);
  if (!run) {
    message = "The tubes of this type do not fit on the racks from this position";
    return false;
  }
  // Both checks run before any solution changes, so a refusal leaves every position as it was.
  if (!list.CheckForTubeClash(type, rack, *mMetrics, count, firstTubeMinusOne + 1, mSetupSequence->Data())) {
    message = "This position causes a tube clash with tubes already positioned";
    return false;
  }
  std::size_t next = 0;
  // The run is dealt out in list order to the solutions of this type; its length matches because
  // ofType came from the same list.
  for (int i = 1; i <= list.GetSolutionCount(); ++i) {
    TvSolutionViewRecord* s = list.Solution(i);
    if (s->bType != type) continue;
    const auto [r, t] = (*run)[next++];
    s->bRack = static_cast<std::uint8_t>(r);
    s->Tube = static_cast<std::uint16_t>(t);
  }
  return true;
}

bool TSolutionSequenceObject::SolutionsRenumber(int rack, int tube, int type, int extra, std::string& message,
                                                TvAutosamplerMetrics* metrics, TvSequence* sequence) {
  try {
    // An external renumber replaces the built-in one; TubeSetupEvent fires in both cases, after
    // the external call.
    const bool external = static_cast<bool>(ExternalTubeRenumber);
    if (external) ExternalTubeRenumber(rack, tube, type, extra, message, metrics, sequence);
    if (TubeSetupEvent) TubeSetupEvent(rack, tube, type, extra);
    if (external) return true;

    // Tube -1 lays out again every type with a solution on rack + 1, each from its own first
    // position; their messages are dropped and the result is always false.
    if (tube == -1) {
      if (mMetrics == nullptr) return false;
      const TvSolListPtr onRack = mSetupSequence->SolutionList().GetSolutionsOnRackX(rack + 1, *mMetrics);
      std::set<int> types;
      for (int i = 1; i <= onRack->GetSolutionCount(); ++i) types.insert(onRack->Solution(i)->bType);
      for (const int t : types) {
        const TvSolListPtr all = mSetupSequence->SolutionList().GetAllSolutionsOfType(t);
        const TvSolutionViewRecord first = *all->Solution(1);
        std::string ignored;
        SSO_RenumberTubes(first.bRack, first.Tube - 1, t, ignored);
      }
      return false;
    }
    // Here tube is passed as the first tube minus one.
    return SSO_RenumberTubes(rack, tube, type, message);
  } catch (...) {
    message = "Error";
    return false;
  }
}

}  // namespace ostrel64
