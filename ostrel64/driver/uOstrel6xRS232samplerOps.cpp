// The instrument driver's operations: moves, probe, reset, rinse, stir, relays, rack and platen
// set-up, the settings sent when the instrument comes online, and the fixed test script.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ostrel64/geometry/CustomRackUnit.h"
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/UServerSettings.h"
#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/link/InstrumentNumbers.h"
#include "platform/ini/ini_file.h"

namespace ostrel64 {

namespace {

// Platen ids from 0 to _PLATEN_DEFAULT_ID_LIMIT are built in; anything outside that range,
// negatives included, makes GotoTube_Hook compute tube positions from the geometry.
bool IsCustomPlaten(int type) { return type < 0 || type > _PLATEN_DEFAULT_ID_LIMIT; }

// One command line must stay one command: no line breaks may reach the instrument.
bool IsSingleLine(const std::string& text) {
  // An empty text fails as well, so both empty and multi-line commands get E_INVALID_ARGUMENT from
  // the callers.
  return !text.empty() && text.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

// Gives the tube count of the built-in rack at a position. It gives nothing when there is no
// geometry model, when the position is outside 0..kRackPositionCount-1, when the rack is custom,
// or when the model reports no tubes.
std::optional<int> TOstrel6xRS232Sampler::TubesAtPosition(int rack) const {
  if (!_AutosamplerMetrics || rack < 0 || rack >= kRackPositionCount) return std::nullopt;
  const int type = mRackTypes[static_cast<std::size_t>(rack)].load();
  if (type >= _CUSTOM_RACK_BASE_ID) return std::nullopt;  // the custom tube look-up checks it
  const int tubes = _AutosamplerMetrics->NumberOfTubes(type);
  return tubes > 0 ? std::optional<int>(tubes) : std::nullopt;
}

// Turns a height above the bottom of the probe's 160 mm travel into the instrument's downward z.
// For example, height 30 gives z 130. A negative height is cut to kMaxProbeHeight, and z never
// goes above the tube clearance: with a clearance z of 20, height 150 gives z 20 instead of 10.
std::int32_t TOstrel6xRS232Sampler::MoveProbeDown(int height) {
  double z = kMaxProbeHeight - height;
  if (z > kMaxProbeHeight) z = kMaxProbeHeight;
  const float clearance = mIniTubeClearanceHeight.load();
  // The clearance is a float, so it is rounded to keep the whole-millimetre value that is sent.
  if (z < clearance) z = std::round(clearance);
  z = std::abs(z);
  TReceivedResult r;
  return CommandOut("move_z(" + std::to_string(std::lround(z)) + ")", TIMEOUT_PROBE, r);
}

std::int32_t TOstrel6xRS232Sampler::MoveXY(int x, int y) {
  TReceivedResult r;
  return CommandOut("move_xy(" + std::to_string(x) + "," + std::to_string(y) + ")", TIMEOUT_MOVE, r);
}

// Clears the premix flag so that the next ProbeDown premixes the new tube. Tube (0,0) always goes
// through move_sample; other tubes on a custom platen or rack are placed from the geometry model
// and moved to by XY.
std::int32_t TOstrel6xRS232Sampler::GotoTube_Hook(int rack, int tube) {
  mPremixAlreadyDone = false;
  const int platen = mPlatenType.load();
  const int rackType = mRackTypes[static_cast<std::size_t>(rack)].load();
  if ((IsCustomPlaten(platen) || rackType >= _CUSTOM_RACK_BASE_ID) && (rack != 0 || tube != 0)) {
    TvAutosamplerMetrics* model = _AutosamplerMetrics;
    int rackX = 0, rackY = 0, tubeX = 0, tubeY = 0;
    // The model counts rack positions from 1, so the 0-based rack is passed with one added.
    if (!model || !model->GetRackPosition(platen, rack + 1, rackX, rackY) ||
        !model->GetCustomTubePosition(rackType, tube, tubeX, tubeY))
      return E_CODE_ERROR;
    // The instrument's first axis is the model's Y.
    float a = static_cast<float>(std::round((rackY + tubeY) / 10.0) / 1000.0);
    // Model units are rounded to tenths and then scaled down by 1000 for the conversion. For
    // example, a sum of 12345 becomes 1234.5, rounds to 1235, and becomes 1.235; after conversion
    // it is multiplied by 1000 back to 1235.
    float b = static_cast<float>(std::round((rackX + tubeX) / 10.0) / 1000.0);
    model->ConvertSysCoordsToSamplerCoords(a, b);
    // The probe is raised before any sideways move; if raising fails, the move is not tried.
    const std::int32_t up = ProbeUp();
    if (up != E_NO_ERROR) return up;
    return GoToXYPosition(rack, tube, static_cast<int>(std::lround(a * 1000)),
                          static_cast<int>(std::lround(b * 1000)), 0, 0, true);
  }
  // The dilutor valves are switched to the probe only when they are not there already.
  if (!mValvesToProbe) Dilutor_SetValves_Inst_Probe();
  const std::int32_t up = ProbeUp();
  if (up != E_NO_ERROR) return up;
  TReceivedResult r;
  return CommandOut("move_sample(" + std::to_string(rack) + "," + std::to_string(tube) + ")", TIMEOUT_MOVE, r);
}

// A premix runs before the lowering only when premixing is enabled, not yet done, and set in the
// settings, the current tube is not 0, and the dilutor is connected. The probe is first raised to
// the clearance, then Stir_SS runs the pre-mix parameters.
std::int32_t TOstrel6xRS232Sampler::ProbeDown_Hook(int height) {
  std::int32_t r = E_NO_ERROR;
  const TDiluterSettings s = DiluterSettings();
  if (doPremixOnProbeDown && !mPremixAlreadyDone && s.PreMixMode != 0 && DoGetCurrentTube() != 0 &&
      Dilutor_IsConnected()) {
    r = MoveProbeDown(kMaxProbeHeight);
    if (r == E_NO_ERROR)
      r = Stir_SS(s.PreMixSSSamplingHeight, s.PreMixSSDispenseHeight, s.PreMixSSSampleVolume, s.PreMixSSMixCycles,
                  s.PreMixSSSampleRate, s.PreMixSSDispenseRate, true);
  }
  mPremixAlreadyDone = false;
  // The probe is lowered to the asked height only if the premix succeeded or was not run.
  if (r == E_NO_ERROR) r = MoveProbeDown(height);
  return r;
}

std::int32_t TOstrel6xRS232Sampler::ProbeUp_Hook() { return MoveProbeDown(kMaxProbeHeight); }

// Premixing is switched off for the dip, so the dip only lowers, waits and returns. The height
// before the dip is recorded so that the probe goes back to it afterwards; the flag is switched on
// again even when a move fails.
std::int32_t TOstrel6xRS232Sampler::Dip_Hook(float dipTime, int height) {
  doPremixOnProbeDown = false;
  TSamplerState state;
  GetSamplerState(state);
  std::int32_t r = ProbeDown(height);
  if (r == E_NO_ERROR) {
    // The dip time is in seconds; for example, 2.5 s becomes 2500 ms.
    SleepScaled(static_cast<int>(std::lround(1000.0 * dipTime)));
    r = ProbeDown(state.bHeight);
  }
  doPremixOnProbeDown = true;
  return r;
}

std::int32_t TOstrel6xRS232Sampler::DoCommandString_Hook(const std::string& text) {
  if (!IsSingleLine(text)) return E_INVALID_ARGUMENT;
  TReceivedResult r;
  return CommandOut(text, TIMEOUT_MOVE, r);
}

std::int32_t TOstrel6xRS232Sampler::DoCommandStringWithResponse_Hook(const std::string& text,
                                                                      TReceivedResult& result) {
  // The result is cleared first, so a refused text leaves it holding only E_INVALID_ARGUMENT.
  ClearCommandResult(result);
  if (!IsSingleLine(text)) return result.Error = E_INVALID_ARGUMENT;
  return CommandOut(text, TIMEOUT_MOVE, result);
}

// The text goes to the dilutor, not the sampler; only an empty text is refused here.
std::int32_t TOstrel6xRS232Sampler::SamplerDoCommandString2_Hook(const std::string& text) {
  if (text.empty()) return E_INVALID_ARGUMENT;
  if (!Dilutor_IsConnected()) return NoPump(E_DILUTOR_ERROR);
  TReceivedResult r;
  return WriteToDilutor(text, false, r);
}

std::int32_t TOstrel6xRS232Sampler::GetStatus_Hook() {
  TReceivedResult r;
  return CommandOut("error_read", TIMEOUT_RESET, r);
}

std::int32_t TOstrel6xRS232Sampler::AlignCommandOut(std::string_view command, int timeoutMs, TReceivedResult& result) {
  detail::TErrorEventDeferral ignored;  // an ERR reply to the reset is not an error here
  CommandOut(command, timeoutMs, result);
  // Only a timeout counts as a failure of the reset; any other reply is treated as success.
  if (result.Error != E_TIMED_MOVE_ERROR) result.Error = E_NO_ERROR;
  // The error events gathered while the command ran are taken and dropped, so none of them is
  // raised.
  ignored.Take();
  return result.Error;
}

// Sets the rinse valves and sends the reset. It then polls position_read until the instrument
// answers, at most 500 times with a 500 ms pause between tries. After that it lowers the probe
// fully and sends the platen and racks again.
std::int32_t TOstrel6xRS232Sampler::GoToAlign_Hook() {
  mStartedResetAt = NowMs();
  Dilutor_SetValves_Inst_Rinse();
  TReceivedResult r;
  AlignCommandOut("reset", TIMEOUT_RELAY, r);
  // The heartbeat flag stays cleared only while polling; it is set again before either return.
  mReceivingHeartbeat = false;
  bool answered = false;
  for (int round = 0; round < 500 && !answered; ++round) {
    TReceivedResult poll;
    answered = CommandOut("position_read", TIMEOUT_SHORT, poll) != E_TIMED_MOVE_ERROR;
    if (!answered) SleepScaled(500);
  }
  mReceivingHeartbeat = true;
  if (!answered) return E_TIMED_MOVE_ERROR;

  doPremixOnProbeDown = false;
  // Premixing is off so that this full lowering does no mixing.
  const std::int32_t result = ProbeDown(0);
  doPremixOnProbeDown = true;
  // The valve position is marked unknown before the valves are set again.
  mValvePosition = -1;
  Dilutor_SetValves_Inst_Rinse();

  // The instrument forgot its platen and racks: send them again.
  SetPlatenType(mPlatenType.load());
  int racks = _AutosamplerMetrics ? _AutosamplerMetrics->GetNumberOfRacksOnPlaten(mPlatenType.load()) : 0;
  // When the model is missing or gives a count outside 1..kRackPositionCount, every rack position
  // is sent.
  if (racks <= 0 || racks > kRackPositionCount) racks = kRackPositionCount;
  for (int i = 0; i < racks; ++i) SetRackType(i, mRackTypes[static_cast<std::size_t>(i)].load());
  return result;
}

std::int32_t TOstrel6xRS232Sampler::GoToPark_Hook(bool) {
  std::int32_t r = ProbeUp();
  // Tube (0,0) is the park position; the probe is raised first, and the move is made only if
  // raising succeeded.
  if (r == E_NO_ERROR) r = GotoTube(0, 0);
  return r;
}

// The rack, tube and last two arguments are not used; only x and y decide the move.
std::int32_t TOstrel6xRS232Sampler::GoToXYPosition_Hook(int, int, int x, int y, int, int) {
  ClearErrorCounts();
  if (!mValvesToProbe) Dilutor_SetValves_Inst_Probe();
  std::int32_t r = ProbeUp();
  if (r == E_NO_ERROR) r = MoveXY(x, y);
  return r;
}

// An unknown rack type fails with no change. The type is checked and sent to the instrument only
// when the sampler is online and the rack has grid style 0; otherwise it is only stored.
std::int32_t TOstrel6xRS232Sampler::SetRackType_Hook(int position, int type) {
  TvAutosamplerMetrics* model = _AutosamplerMetrics;
  TSamplerRackRec record{};
  if (!model || !model->GetRackInfo(type, record)) return E_UNKNOWN_RACK_TYPE;
  std::int32_t r = E_NO_ERROR;
  if (GetSamplerOnlineState() && record.gridStyle == 0) {
    const auto* instrument = dynamic_cast<const TvOstrel6XSamplerMetrics*>(model);
    // 1 means the rack is not valid for a sample position, and 2 means it is not valid for a
    // calibration position. The check is skipped when the model is not an Ostrel 6X model.
    const int validity = instrument ? instrument->RackTypeIsValidForPosition(type, position) : 0;
    if (validity == 1) r = E_INVALID_RACK_SAMPLE;
    if (validity == 2) r = E_INVALID_RACK_CALIB;
    if (r != E_NO_ERROR) {
      FErrorEvent(r);
      return r;
    }
    // The two AIM36 rack types are sent as the id one below their own.
    const int sent = type == OSTREL6X_RACKTYPE_STD6_AIM36 || type == OSTREL6X_RACKTYPE_STD11_AIM36 ? type - 1 : type;
    TReceivedResult result;
    r = CommandOut("set_rack(" + std::to_string(position) + "," + std::to_string(sent) + ")", TIMEOUT_PROBE, result);
  }
  // The type is stored only when nothing failed, so a refused rack keeps the previous one.
  if (r == E_NO_ERROR) mRackTypes[static_cast<std::size_t>(position)] = type;
  return r;
}

std::int32_t TOstrel6xRS232Sampler::GetRackType_Hook(int position) {
  return mRackTypes[static_cast<std::size_t>(position)].load();
}

std::int32_t TOstrel6xRS232Sampler::SetPlatenType_Hook(int type) {
  // With no geometry model, only types 0, 1 and 2 are known.
  const bool known = _AutosamplerMetrics ? _AutosamplerMetrics->PlatenTypeIsValid(type) : type >= 0 && type < 3;
  if (!known) return E_INVALID_ARGUMENT;
  mPlatenType = type;
  // Only types 0..2 are sent to the instrument, and only while online. Other known types are
  // stored but not sent.
  if (GetSamplerOnlineState() && type >= 0 && type < 3) {
    TReceivedResult r;
    return CommandOut("set_mat(" + std::to_string(type) + ")", TIMEOUT_PROBE, r);
  }
  return E_NO_ERROR;
}

std::int32_t TOstrel6xRS232Sampler::Stir_Hook(float) {
  if (!Dilutor_IsConnected()) return NoPump(E_STIR_ERROR);
  // The mix volume of the settings, one cycle between the bottom and 90 mm.
  const TDiluterSettings s = DiluterSettings();
  try {
    // Any exception from the mixing becomes E_UNKNOWN_ERROR instead of leaving the driver.
    return Stir_SS(0, 90, s.SSSampleVolume, 1, 150, 150, true);
  } catch (...) {
    return E_UNKNOWN_ERROR;
  }
}

std::int32_t TOstrel6xRS232Sampler::StartRinsePump() {
  TReceivedResult r;
  // Relay a drives the rinse pump: 1 switches it on, and EndRinse_Hook sends 0.
  return CommandOut("relay_write(a,1)", TIMEOUT_MOVE, r);
}

std::int32_t TOstrel6xRS232Sampler::EndRinse_Hook() {
  TReceivedResult r;
  const std::int32_t e = CommandOut("relay_write(a,0)", TIMEOUT_MOVE, r);
  // With the flag cleared, the next move switches the valves back to the probe first.
  if (e == E_NO_ERROR) mValvesToProbe = false;
  return e;
}

std::int32_t TOstrel6xRS232Sampler::MoveProbeIntoRinseStation() {
  // When the probe is already in the rinse station, nothing is moved.
  if (mAtRinse) return E_NO_ERROR;
  std::int32_t r = GotoTube(0, 0);
  if (r == E_NO_ERROR) r = ProbeDown(0);
  return r;
}

std::int32_t TOstrel6xRS232Sampler::DoNormalRinse() {
  std::int32_t r = MoveProbeIntoRinseStation();
  if (r == E_NO_ERROR) r = StartRinsePump();
  return r;
}

std::int32_t TOstrel6xRS232Sampler::DoTravellingRinse() {
  // The pump's result is not checked; only raising the probe decides the outcome.
  StartRinsePump();
  return ProbeUp();
}

std::int32_t TOstrel6xRS232Sampler::GoToRinse_Hook(int) {
  // A rinse already running is left alone and reported as success.
  if (mIsRinsing) return E_NO_ERROR;
  mStopped = false;
  const std::int32_t r = mTravellingRinse ? DoTravellingRinse() : DoNormalRinse();
  // Every failure of either rinse becomes E_RINSE_ERROR, and the detailed code is lost.
  return r == E_NO_ERROR ? E_NO_ERROR : E_RINSE_ERROR;
}

std::int32_t TOstrel6xRS232Sampler::Relay_SetValue(int index, int value) {
  if (index < 0 || index > 3) return E_INVALID_RELAY_INDEX;
  if (value != 0 && value != 1) return E_INVALID_ARGUMENT;
  // Indexes 0..3 name relays a..d; for example, Relay_SetValue(2,1) sends relay_write(c,1).
  const char letter = static_cast<char>('a' + index);
  TReceivedResult r;
  return CommandOut(std::string("relay_write(") + letter + "," + std::to_string(value) + ")", TIMEOUT_RELAY, r);
}

std::int32_t TOstrel6xRS232Sampler::Relay_IsOpen(int index, bool& open) {
  TReceivedResult r;
  const std::int32_t e = CommandOut("relay_read", TIMEOUT_RELAY, r);
  if (e != E_NO_ERROR) return e;
  // The reply has one character per relay, so the index is checked against the reply's length,
  // after it has been read.
  if (index < 0 || static_cast<std::size_t>(index) >= r.Value.size()) return E_INVALID_RELAY_INDEX;
  open = r.Value[static_cast<std::size_t>(index)] == '0';
  return E_NO_ERROR;
}

std::int32_t TOstrel6xRS232Sampler::CheckIfTravellingRinseIsPresent() {
  // While offline, mTravellingRinse keeps its previous value.
  if (!GetSamplerOnlineState()) return E_NO_ERROR;
  TReceivedResult r;
  const std::int32_t e = CommandOut("dip_read", TIMEOUT_PROBE, r);
  if (e == E_NO_ERROR) mTravellingRinse = !r.Value.empty() && r.Value[0] == '1';
  return e;
}

std::int32_t TOstrel6xRS232Sampler::GetSamplerID(std::string& id) {
  TReceivedResult r;
  const std::int32_t e = CommandOut("&", TIMEOUT_PROBE, r);
  // On failure the id is emptied, so an old value never survives.
  id = e == E_NO_ERROR ? r.Value : std::string();
  return e;
}

TDiluterSettings TOstrel6xRS232Sampler::DiluterSettings() const {
  std::lock_guard lock(mSettingsLock);
  // A copy is returned under the lock, so the caller never sees a half-written update.
  return mSettings;
}

void TOstrel6xRS232Sampler::SetDiluterSettings(const TDiluterSettings& settings) {
  std::lock_guard lock(mSettingsLock);
  mSettings = settings;
}

// Only the two mode fields change; the rest of the settings stay as they are.
void TOstrel6xRS232Sampler::SetMixModes(int ssMode, int preMixMode) {
  std::lock_guard lock(mSettingsLock);
  mSettings.SSMode = ssMode;
  mSettings.PreMixMode = preMixMode;
}

// Loads the mix parameters, then the speed parameters, then checks for a travelling rinse,
// stopping at the first failure. Failures are retried at later polls. A repeated failure is
// reported to the user only once, until a success clears mSetupErrorReported.
std::int32_t TOstrel6xRS232Sampler::DoRequiredSetups() {
  std::int32_t r = E_NO_ERROR;
  std::vector<std::int32_t> others;
  {
    // The set-up's own failure is reported once, below, not once per refused command.
    detail::TErrorEventDeferral deferral;
    r = LoadMixParametersFromIniFile();
    if (r == E_NO_ERROR) r = LoadSpeedParametersFromIniFile();
    if (r == E_NO_ERROR) r = CheckIfTravellingRinseIsPresent();
    // Error events gathered during the steps are kept, except the code that decided the result,
    // which is reported separately below.
    for (std::int32_t code : deferral.Take())
      if (code != r) others.push_back(code);
  }
  for (std::int32_t code : others)
    if (FErrorEvent) FErrorEvent(code);
  // A failed set-up clears mSetupComplete even if an earlier one had succeeded.
  mSetupComplete = r == E_NO_ERROR;
  if (r == E_NO_ERROR) {
    mSetupErrorReported = E_NO_ERROR;
    return r;
  }
  WriteDebugData("*** Online set-up failed with error " + std::to_string(r) + ": tried again at the next poll ***");
  if (mSetupErrorReported.exchange(r) == r) return r;  // told already
  // A missing settings file is also shown to the user as text, besides the error event.
  if (r == E_INI_NOTFOUND) {
    std::string text;
    Convert_Sampler_Error_To_String(E_INI_NOTFOUND, text);
    HandleError(text);
  }
  if (FErrorEvent) FErrorEvent(r);
  return r;
}

namespace {

// The ranges the driver accepts for the settings file's numbers. Where the mix parameter
// dialog gives a range, it is used, cut to the probe's travel of 0..160 mm (a height beyond it
// is refused by ProbeDown). The pump turns a rate r into the speed code round(r * 1000 / 261),
// which 1..130 keeps well inside what it accepts.
struct TIntegerRange {
  // The settings key, the field of TDiluterSettings it fills, and the default used when the value
  // is missing or outside min..max.
  const char* key;
  std::int32_t TDiluterSettings::*field;
  std::int32_t def, min, max;
};

constexpr const char* kDiluterSection = "DILUTER PARAMETERS";
// The section name is matched exactly as spelled here.
constexpr const char* kPremixSection = "PEREMIX PARAMETERS";
constexpr std::int32_t kMaxRate = 130;          // mL/min
constexpr std::int32_t kMaxMixVolume = 20;      // mL, below a full syringe of 22.002 mL
constexpr std::int32_t kMaxMixCycles = 10;     // 0 leaves a dilution's mix to the smart mix
constexpr std::int32_t kMaxBacklashSteps = 500;
constexpr std::int32_t kMaxValveVolume = 1000;  // microlitres

// Keys are matched as written, so "MixSamplingRate" must appear in the file without spaces.
constexpr TIntegerRange kDiluterKeys[] = {
    {"Sampling Height", &TDiluterSettings::SamplePickupHeight, 5, 0, 150},
    {"Sample Draw Rate", &TDiluterSettings::SampleDrawSpeed, 10, 1, kMaxRate},
    {"Diluent Draw Rate", &TDiluterSettings::DiluentDrawSpeed, 120, 1, kMaxRate},
    {"Dispensing Height", &TDiluterSettings::SampleReleaseHeight, 10, 0, kMaxProbeHeight},
    {"Sample Dispensing Rate", &TDiluterSettings::SampleReleaseSpeed, 10, 1, kMaxRate},
    {"Diluent Dispensing Rate", &TDiluterSettings::DiluentReleaseSpeed, 20, 1, kMaxRate},
    {"Backlash Steps", &TDiluterSettings::BacklashSteps, 0, 0, kMaxBacklashSteps},
    {"Sampler Valve Volume", &TDiluterSettings::SamplerValveVolume, 25, 0, kMaxValveVolume},
    {"Mix Cycles", &TDiluterSettings::SSMixCycles, 1, 0, kMaxMixCycles},
    {"Mix Sampling Height", &TDiluterSettings::SSSamplingHeight, 10, 0, kMaxProbeHeight},
    {"Mix Sampling Volume", &TDiluterSettings::SSSampleVolume, 9, 0, kMaxMixVolume},
    {"MixSamplingRate", &TDiluterSettings::SSSampleRate, 13, 1, kMaxRate},
    {"Mix Dispensing Height", &TDiluterSettings::SSDispenseHeight, 15, 0, kMaxProbeHeight},
    {"Mix Dispensing Rate", &TDiluterSettings::SSDispenseRate, 13, 1, kMaxRate},
};

// A missing pre-mix key falls back to the instrument's working values, which differ from
// those a new settings file is created with (see the geometry's default settings): both
// are intended.
constexpr TIntegerRange kPremixKeys[] = {
    {"PreMix Cycles", &TDiluterSettings::PreMixSSMixCycles, 1, 0, kMaxMixCycles},
    {"PreMix Sampling Height", &TDiluterSettings::PreMixSSSamplingHeight, 15, 0, kMaxProbeHeight},
    {"PreMix Sampling Volume", &TDiluterSettings::PreMixSSSampleVolume, 9, 0, kMaxMixVolume},
    {"PreMix SamplingRate", &TDiluterSettings::PreMixSSSampleRate, 3, 1, kMaxRate},
    {"PreMix Dispensing Height", &TDiluterSettings::PreMixSSDispenseHeight, 10, 0, kMaxProbeHeight},
    {"PreMix Dispensing Rate", &TDiluterSettings::PreMixSSDispenseRate, 13, 1, kMaxRate},
};

// What the instrument accepts for each configuration variable it is sent; anything else it
// answers with error 20 (configuration value out of range). The instrument's configuration
// table: start and final speeds, accelerations and jerks of an axis must be above 0 (a value
// of 0 stops the axis), a start speed or acceleration at most 10, a final speed at most 20, a
// jerk at most 1; "tm_time" 0..60000 ms, "sp_mode" 0..3, "move_z_min" and "move_z_max" within
// the probe's 160 mm. The driver sends motion values with six decimals, so the smallest one
// that reaches the instrument as more than 0 is 0.000001.
constexpr double kSmallestSent = 0.000001;

struct TConfRange {
  const char* suffix;
  double min, max;
};

// The search goes in this order, and the first matching suffix wins: "stpr_zd_vf" ends with "_vf"
// and gets 0.000001..20.
constexpr TConfRange kMotionRanges[] = {
    {"_vi", kSmallestSent, 10}, {"_vf", kSmallestSent, 20}, {"_a", kSmallestSent, 10}, {"_j", kSmallestSent, 1}};

TConfRange MotionRange(std::string_view name) {
  for (const TConfRange& r : kMotionRanges)
    if (name.ends_with(r.suffix)) return r;
  // A name with none of the suffixes gets the narrowest range, 0.000001..1.
  return {"", kSmallestSent, 1};
}

// The operator's clearance above the tubes: the speed dialog offers 0..162 mm; above 160 it is
// cut to the probe's travel.
constexpr double kMaxTubeClearance = 162;
// The default of 162 is cut to 160, which leaves a clearance z of 0, so the probe rises to the
// top.
constexpr double kDefaultTubeClearance = 162;

}  // namespace

// Does nothing while offline; a missing or unreadable file gives E_INI_NOTFOUND with the settings
// unchanged. A bad or missing value takes its default and is logged.
std::int32_t TOstrel6xRS232Sampler::LoadMixParametersFromIniFile() {
  if (!GetSamplerOnlineState()) return E_NO_ERROR;
  platform::ini::IniFile file(Config().iniFileName);
  if (!file.load().ok() || !file.exists()) return E_INI_NOTFOUND;
  const auto& doc = file.document();
  // Values are read into a copy, outside the lock, so the file is not read while the lock is held.
  TDiluterSettings read = DiluterSettings();
  const auto load = [&](const char* section, const TIntegerRange& k) {
    auto n = CheckIniInteger(doc, section, k.key, k.def, k.min, k.max);
    if (!n.problem.empty()) WriteDebugData("*** Settings: " + n.problem + " ***");
    read.*k.field = n.value;
  };
  for (const TIntegerRange& k : kDiluterKeys) load(kDiluterSection, k);
  for (const TIntegerRange& k : kPremixKeys) load(kPremixSection, k);
  std::lock_guard lock(mSettingsLock);
  // Only the fields in the two tables are copied back, so the mode fields set by SetMixModes in
  // the meantime survive.
  for (const TIntegerRange& k : kDiluterKeys) mSettings.*k.field = read.*k.field;
  for (const TIntegerRange& k : kPremixKeys) mSettings.*k.field = read.*k.field;
  return E_NO_ERROR;
}

// Chooses which speed sections apply and sends each axis's start speed, final speed, acceleration
// and jerk, then the timing, mode and z limits. It stops at the first refused command. K0 goes to
// the connected dilutor whatever happened before, even when the file is missing.
std::int32_t TOstrel6xRS232Sampler::LoadSpeedParametersFromIniFile() {
  if (!GetSamplerOnlineState()) return E_NO_ERROR;
  std::int32_t r = E_NO_ERROR;
  platform::ini::IniFile file(Config().iniFileName);
  if (!file.load().ok() || !file.exists()) {
    r = E_INI_NOTFOUND;
  } else {
    const auto& doc = file.document();
    const auto trace = [&](std::string problem) {
      if (!problem.empty()) WriteDebugData("*** Settings: " + problem + " ***");
    };
    constexpr const char* kSpeedSections[] = {"FAST SPEED PARAMETERS", "MEDIUM SPEED PARAMETERS",
                                              "SLOW SPEED PARAMETERS", "SEPTUM SPEED PARAMETERS"};
    constexpr const char* kDownSections[] = {"PROBE DOWN FAST PARAMETERS", "PROBE DOWN MEDIUM PARAMETERS",
                                             "PROBE DOWN SLOW PARAMETERS", "PROBE DOWN SEPTUM PARAMETERS"};
    constexpr const char* kUpSections[] = {"PROBE UP FAST PARAMETERS", "PROBE UP MEDIUM PARAMETERS",
                                           "PROBE UP SLOW PARAMETERS", "PROBE UP SEPTUM PARAMETERS"};
    constexpr const char* kSettings = "SPEED SETTINGS PARAMETERS";
    // A choice other than 1..4 names no section: every value of it takes its default.
    const auto pick = [&](const char* const (&names)[4], const char* key, int def) -> std::string {
      auto n = CheckIniInteger(doc, kSettings, key, def, 1, 4);
      // Choices 1..4 name the first to fourth section; for example, Speed 2 gives "MEDIUM SPEED
      // PARAMETERS".
      if (n.problem.empty()) return names[n.value - 1];
      trace(IniValueProblem(kSettings, key, doc.get(kSettings, key, ""),
                            "not 1..4, every value it chooses takes its default"));
      return "";
    };
    const std::string speed = pick(kSpeedSections, "Speed", 2);
    std::string down = speed, up = speed;
    // Only the exact text "Y" enables the separate probe down and up sections; otherwise both use
    // the Speed section.
    const bool customProbe = doc.get(kSettings, "Custom Probe", "N") == "Y";
    if (customProbe) {
      down = pick(kDownSections, "Probe Down", 1);
      up = pick(kUpSections, "Probe Up", 3);
    }
    struct TParam {
      const char* name;
      const std::string* section;
      double def;
    };
    // The probe-up defaults differ depending on whether the custom probe sections are used.
    const double upDefaults[4] = {customProbe ? 0.15 : 0.3, customProbe ? 0.75 : 3.0, customProbe ? 1.0 : 1.5,
                                  customProbe ? 0.000125 : 0.0003};
    const TParam params[] = {
        {"stpr_x_vi", &speed, 0.3},   {"stpr_x_vf", &speed, 5.75},      {"stpr_x_a", &speed, 1.5},
        {"stpr_x_j", &speed, 0.0003}, {"stpr_t_vi", &speed, 0.3},       {"stpr_t_vf", &speed, 5.5},
        {"stpr_t_a", &speed, 1.5},    {"stpr_t_j", &speed, 0.0003},     {"stpr_zd_vi", &down, 0.3},
        {"stpr_zd_vf", &down, 3.0},   {"stpr_zd_a", &down, 1.5},        {"stpr_zd_j", &down, 0.0003},
        {"stpr_zu_vi", &up, upDefaults[0]}, {"stpr_zu_vf", &up, upDefaults[1]}, {"stpr_zu_a", &up, upDefaults[2]},
        {"stpr_zu_j", &up, upDefaults[3]},
    };
    const auto send = [&](const std::string& command) {
      TReceivedResult res;
      r = CommandOut(command, TIMEOUT_SHORT, res);
    };
    const auto value = [&](const std::string& section, const char* key, double def, double min, double max) {
      // An empty section, from an invalid choice, sends the default without reading the file.
      if (section.empty()) return def;
      auto n = CheckIniFloat(doc, section, key, def, min, max);
      trace(std::move(n.problem));
      return n.value;
    };
    for (const TParam& p : params) {
      // The loop stops at the first failed command; r keeps that command's error.
      if (r != E_NO_ERROR) break;
      const TConfRange range = MotionRange(p.name);
      send(std::string("conf_write(") + p.name + "," +
           FormatFixed(value(*p.section, p.name, p.def, range.min, range.max), 6, 7) + ")");
    }
    if (r == E_NO_ERROR) send("conf_write(tm_time," + FormatFixed(value(speed, "tm_time", 0, 0, 60000), 6, 1) + ")");
    if (r == E_NO_ERROR) send("conf_write(sp_mode," + FormatFixed(value(speed, "sp_mode", 0, 0, 3), 6, 1) + ")");
    if (r == E_NO_ERROR)
      send("conf_write(move_z_min," + FormatFixed(value(speed, "move_z_min", 0, 0, kMaxProbeHeight), 6, 7) + ")");
    if (r == E_NO_ERROR) {
      auto n = CheckIniFloat(doc, kSettings, "Tube Clearance Height", kDefaultTubeClearance, 0, kMaxTubeClearance);
      trace(std::move(n.problem));
      const double h = std::min<double>(n.value, kMaxProbeHeight);
      // The clearance is stored as a downward z before the command is sent, so it changes even if
      // the instrument refuses the command. For example, a setting of 140 gives 20, and
      // MoveProbeDown then never raises the probe above z 20.
      mIniTubeClearanceHeight = static_cast<float>(kMaxProbeHeight - h);
      send("conf_write(move_z_max," + FormatFixed(h, 6, 9) + ")");
    }
    if (r == E_NO_ERROR) send("conf_write(hip_a_echo, 0)");
  }
  if (Dilutor_IsConnected()) {
    TReceivedResult k;
    WriteToDilutor("K0", false, k);
  }
  return r;
}

// Runs a fixed script of motion settings, racks and tube visits; every failure is ignored and the
// script goes on.
void TOstrel6xRS232Sampler::DoTesting() {
  const auto send = [this](const std::string& command) {
    TReceivedResult r;
    CommandOut(command, TIMEOUT_MOVE, r);
  };
  for (const char* c :
       {"conf_write(stpr_x_j,0.000200)", "conf_write(stpr_t_j,0.000200)", "conf_write(stpr_z_j,0.000200)",
        "conf_write(stpr_x_a,1.000000)", "conf_write(stpr_t_a,1.000000)", "conf_write(stpr_z_a,1.000000)",
        "conf_write(stpr_x_vi,0.150000)", "conf_write(stpr_t_vi,0.150000)", "conf_write(stpr_z_vi,0.150000)",
        "conf_write(stpr_x_vf,6.000000)", "conf_write(stpr_t_vf,5.000000)", "conf_write(stpr_z_vf,6.000000)",
        "set_rack(1,60)", "set_rack(2,60)", "set_rack(3,60)"})
    send(c);
  const auto move = [&](int rack, int tube) {
    send("move_sample(" + std::to_string(rack) + "," + std::to_string(tube) + ")");
    // The probe is lowered to height 100, which is z 60, and raised again at every tube.
    ProbeDown(100);
    ProbeUp();
  };
  // Tubes 1..10 of rack 1 are visited first. The second loop then visits rack 1 again for tubes
  // 5..10, and racks 2 and 3 for tubes 4..10.
  for (int tube = 1; tube <= 10; ++tube) move(1, tube);
  for (int tube = 4; tube <= 10; ++tube) {
    if (tube >= 5) move(1, tube);
    move(2, tube);
    move(3, tube);
  }
}

}  // namespace ostrel64
