// The instrument driver's diluter pump: packets tunnelled through "aux_write" / "aux_read",
// buffer clearing, busy polling, power-up, valves, draws and dispenses, prime and rinse.
#include <algorithm>
#include <string>

#include "ostrel64/link/InstrumentNumbers.h"
#include "ostrel64/driver/uOstrel6xRS232sampler.h"

namespace ostrel64 {

namespace {

// Drives the diluter pump by wrapping each pump command in an "aux_write" instrument command and
// collecting replies with "aux_read", whose value loses two characters at each end before it is
// parsed. Commands go through WriteToDilutor, which holds mAccessoryWriteCS, drains stale replies
// when a reply or busy poll will follow, sends the command, then waits for a reply or polls "Q"
// until the pump reports idle. It raises pump faults as error events only once the lock is free.
// mValvePosition caches the valve setting so repeated moves are skipped, and mDilutorBusyOverride
// keeps the ready flag down through prime and rinse sequences.
constexpr int kMaxBufferClearReads = 16;
// WaitForReturnValue makes this many reads, with a scaled 200 ms pause between reads (four pauses
// in all), before it declares the reply lost.
constexpr int kReturnValueReads = 5;
constexpr const char* kMicro = "\xB5";  // the micro sign of the trace file's code page
constexpr double kMaxSpeed = 1000;     // as the settings file allows

// A speed setting the pump's velocity can be worked out from (NaN and negatives are not).
bool SpeedInRange(double speed) { return speed > 0 && speed <= kMaxSpeed; }

// "<what> - Vol: 250.000000µl, Steps:57", with a point whatever the process locale.
std::string VolumeTrace(const char* what, double volume, int steps) {
  return std::string(what) + " - Vol: " + FormatFixed(volume, 6) + kMicro + "l, Steps:" + std::to_string(steps);
}

}  // namespace

// Outcome for a call made while no pump is connected: on hardware, the given error. In simulation
// mode, a scaled one-second pause and success, so the caller's sequence runs on without a pump.
std::int32_t TOstrel6xRS232Sampler::NoPump(std::int32_t code) const {
  if (!mSimulateMode) return code;
  SleepScaled(1000);
  return E_NO_ERROR;
}

// Sends the AuxWriteCommand form of command as one instrument command with the accessory write
// timeout. Draining old replies and waiting for the pump are left to WriteToDilutor.
std::int32_t TOstrel6xRS232Sampler::WriteDilutorCommand(std::string_view command, TReceivedResult& result) {
  return CommandOut(AuxWriteCommand(command), TIMEOUT_ACCY_WRITE, result);
}

// Fetches one pump packet and leaves its stripped text in result.ReplyText, which callers read as
// empty when nothing was waiting. In simulation mode it only pauses and returns the error already
// in result, leaving ReplyText as it was.
std::int32_t TOstrel6xRS232Sampler::ReadFromDilutor(TReceivedResult& result) {
  if (mSimulateMode) {
    SleepScaled(1000);
    return result.Error;
  }
  CommandOut("aux_read", TIMEOUT_ACCY_WRITE, result);
  const std::string& v = result.Value;
  // A value shorter than four characters gives empty text. A 9-character value keeps characters 2
  // to 6, five in all.
  result.ReplyText = v.size() >= 4 ? v.substr(2, v.size() - 4) : std::string();
  const TDilutorReply reply = ParseDilutorReply(result.ReplyText);
  // An unparseable packet replaces whatever error the read itself returned.
  if (!reply.valid) {
    WriteDebugData("*** Dilutor reply rejected: " + reply.problem + " ***");
    result.Error = E_DILUTOR_INVALID_PACKET;
  } else if (!reply.empty && reply.pumpError != 0) {
    WriteDebugData("*** Dilutor Error Detected: " + std::to_string(E_DILUTOR_ERROR_OFFSET + reply.pumpError) + " ***");
    if (result.Error == E_NO_ERROR) result.Error = E_DILUTOR_ERROR_OFFSET + reply.pumpError;
  }
  return result.Error;
}

// Drains replies left from earlier commands so the next reply wait or busy poll cannot pick up a
// stale packet. It stops at the first empty read, after kMaxBufferClearReads reads, or on a stop,
// and it ignores the reads' errors.
void TOstrel6xRS232Sampler::ClearAccessoryBuffer() {
  WriteDebugData("## Clear Accessory Buffer ##");
  for (int i = 0; i < kMaxBufferClearReads && !mStopped; ++i) {
    TReceivedResult r;
    ReadFromDilutor(r);
    if (r.ReplyText.empty()) return;
  }
}

// Returns at once on reply text, on any error (pump faults included), or on a stop; a stop with no
// reply returns the read's own error with empty text. Only kReturnValueReads empty, error-free
// reads end in E_DILUTOR_QUERY_PACKET_LOST.
std::int32_t TOstrel6xRS232Sampler::WaitForReturnValue(TReceivedResult& result) {
  for (int i = 0; i < kReturnValueReads; ++i) {
    if (i > 0) SleepScaled(200);
    ClearCommandResult(result);
    ReadFromDilutor(result);
    if (!result.ReplyText.empty() || result.Error != E_NO_ERROR || mStopped) return result.Error;
  }
  WriteDebugData("*** Wait for dilutor query timed out ***");
  return result.Error = E_DILUTOR_QUERY_PACKET_LOST;
}

// Polls "Q" until the parsed reply says idle, or returns E_TIMED_MOVE_ERROR once the scaled
// TIMEOUT_SYRINGE deadline has passed. Errors above zero but below E_DILUTOR_ERROR_OFFSET end the
// wait. Pump faults, at or above the offset, are polled through, so a refused command does not cut
// short the wait for motion to finish. A stop returns the held error without waiting for idle.
std::int32_t TOstrel6xRS232Sampler::WaitUntilNotBusy(TReceivedResult& result) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledTimeout(TIMEOUT_SYRINGE));
  while (true) {
    if (mStopped) return result.Error;
    ClearCommandResult(result);
    if (WriteDilutorCommand("Q", result); result.Error > 0 && result.Error < E_DILUTOR_ERROR_OFFSET)
      return result.Error;
    if (WaitForReturnValue(result); result.Error > 0 && result.Error < E_DILUTOR_ERROR_OFFSET)
      return result.Error;
    const TDilutorReply reply = ParseDilutorReply(result.ReplyText);
    if (reply.valid && !reply.empty && reply.idle) {
      WriteDebugData("# Not Busy #");
      return result.Error;
    }
    WriteDebugData("## Busy ##");
    // The deadline is tested only after a busy reply, so unless stopped, at least one query is
    // made even with a zero timeout.
    if (std::chrono::steady_clock::now() >= deadline) return result.Error = E_TIMED_MOVE_ERROR;
  }
}

// Runs work holding mAccessoryWriteCS while a TErrorEventDeferral collects the error events raised
// inside it; the deferral's scope ends before any event is raised. Each collected code, plus a
// pump fault in the returned error, is offered to Defer and fired through FErrorEvent only if
// Defer declines it.
std::int32_t TOstrel6xRS232Sampler::UnderPumpLock(const std::function<std::int32_t()>& work) {
  std::vector<std::int32_t> events;
  std::int32_t error = E_NO_ERROR;
  {
    detail::TErrorEventDeferral deferral;
    {
      std::lock_guard lock(mAccessoryWriteCS);
      error = work();
    }
    events = deferral.Take();
  }
  // Pump faults reach the client like the instrument's own errors, once the pump lock is free.
  if (error >= E_DILUTOR_ERROR_OFFSET && error < E_DILUTOR_ERROR_OFFSET + 100) events.push_back(error);
  // Collected events are raised first and the pump fault last. A returned code of
  // E_DILUTOR_ERROR_OFFSET + 100 or more is never added.
  for (const std::int32_t code : events)
    if (!detail::TErrorEventDeferral::Defer(code)) FErrorEvent(code);
  return error;
}

// The one path for sending a pump command. Unless force is set, nothing is sent while the pump is
// not connected, and the caller's result error is returned unchanged. The ready flag is lowered
// for the whole exchange and raised afterwards, unless a forced command failed or
// mDilutorBusyOverride holds it down for a longer sequence.
std::int32_t TOstrel6xRS232Sampler::WriteToDilutor(std::string_view command, bool force, TReceivedResult& result) {
  if (!force && !mDilutorConnected) return result.Error;
  return UnderPumpLock([&] {
    WriteDebugData("# Dilutor Command: " + std::string(command) + " #");
    SetDilutorReady(false);
    if (mSimulateMode) {
      SleepScaled(1000);
      result.Error = E_NO_ERROR;
    } else {
      const TDilutorCommandClass kind = ClassifyDilutorCommand(command);
      if (!kind.recognised) WriteDebugData("*** Unrecognised accessory command : " + std::string(command) + " ***");
      // Drained only when completion is judged from a later reply, so a leftover packet cannot
      // pass for this command's answer.
      if (kind.setsBusy || kind.returnsValue) ClearAccessoryBuffer();
      if (WriteDilutorCommand(command, result) == E_NO_ERROR) {
        if (kind.returnsValue) {
          WaitForReturnValue(result);
        } else if (kind.setsBusy) {
          TReceivedResult poll;
          result.Error = WaitUntilNotBusy(poll);
        }
      }
    }
    // A failed forced command, as sent by Dilutor_Connected, leaves the pump marked not ready.
    if (!(force && result.Error != E_NO_ERROR) && !mDilutorBusyOverride) SetDilutorReady(true);
    return result.Error;
  });
}

// Holds the pump lock for the whole poll, so no other command reaches the pump until it is idle or
// the wait ends.
void TOstrel6xRS232Sampler::WaitForPumpIdle() {
  UnderPumpLock([this] {
    TReceivedResult idle;
    WaitUntilNotBusy(idle);
    return E_NO_ERROR;  // what the pump last refused is not this wait's fault
  });
}

// Empty text is rejected before the connection check, even in simulation mode.
std::int32_t TOstrel6xRS232Sampler::Dilutor_DoCommand(const std::string& text) {
  if (text.empty()) return E_INVALID_ARGUMENT;
  if (!mDilutorConnected) return NoPump(E_DILUTOR_ERROR);
  TReceivedResult r;
  return WriteToDilutor(text, false, r);
}

// packet receives the stripped reply text, empty when nothing was read; the return value is the
// read's error.
std::int32_t TOstrel6xRS232Sampler::Dilutor_GetResponse(std::string& packet) {
  TReceivedResult r;
  const std::int32_t e = ReadFromDilutor(r);
  packet = r.ReplyText;
  return e;
}

// Probes with a forced "Q", which goes out even while mDilutorConnected is false, and counts any
// reply text as a pump being present. In simulation mode it always reports connected. A positive
// answer sets mDilutorWasDetectedAtSomeStage, which nothing here clears.
bool TOstrel6xRS232Sampler::Dilutor_Connected() {
  TReceivedResult r;
  WriteToDilutor("Q", true, r);
  const bool connected = !r.ReplyText.empty() || mSimulateMode;
  if (connected) mDilutorWasDetectedAtSomeStage = true;
  return connected;
}

// The valves are set toward rinse first, then the fixed set-up commands are sent in order until
// one fails. A failed valve move or command is reported as E_DILUTOR_INIT_ERROR whatever the pump
// said, and a failed EndRinse as E_DILUTOR_INIT2_ERROR.
std::int32_t TOstrel6xRS232Sampler::Dilutor_Initialise() {
  SetDilutorReady(false);
  if (!mDilutorConnected) return NoPump(E_DILUTOR_INIT_ERROR);
  std::int32_t r = Dilutor_SetValves_Inst_Rinse();
  for (const char* command : {"#M0", "V250", "L100", "l100", "v10", "c10", "#T50", "K5", "W4"}) {
    if (r != E_NO_ERROR) break;
    TReceivedResult result;
    r = WriteToDilutor(command, false, result);
  }
  if (r != E_NO_ERROR) return E_DILUTOR_INIT_ERROR;
  // The rinse pump is off once the diluter is set up, whatever it was doing.
  if (EndRinse() != E_NO_ERROR) return E_DILUTOR_INIT2_ERROR;
  return E_NO_ERROR;
}

// Speeds outside (0, kMaxSpeed], NaN included, are rejected before SpeedToVelocity converts them;
// the velocity is sent in decimal after "V".
std::int32_t TOstrel6xRS232Sampler::Dilutor_SetSpeed(double speed) {
  if (!SpeedInRange(speed)) return E_INVALID_ARGUMENT;
  TReceivedResult r;
  return WriteToDilutor("V" + std::to_string(SpeedToVelocity(speed)), false, r);
}

// Clamps speed into the sample velocity limits. The negated first test also catches NaN, so NaN or
// anything below the minimum becomes _dilutor_sample_min_velocity.
void TOstrel6xRS232Sampler::Dilutor_CheckSpeed(double& speed) {
  if (!(speed >= _dilutor_sample_min_velocity)) speed = _dilutor_sample_min_velocity;
  if (speed > _dilutor_sample_max_velocity) speed = _dilutor_sample_max_velocity;
}

// Accepts positions 0 to 3 and sends "o" plus the position. A match with the cached
// mValvePosition, or manual valve commands being on, sends nothing and counts as success. The
// cache changes only after a successful send with a pump connected, so a failed move is tried
// again next time.
std::int32_t TOstrel6xRS232Sampler::Dilutor_SetValves(int position) {
  if (position < 0 || position > 3) return E_INVALID_ARGUMENT;
  if (position == mValvePosition || mIsManualValveCommands) return E_NO_ERROR;
  TReceivedResult r;
  const std::int32_t e = WriteToDilutor("o" + std::to_string(position), false, r);
  if (e == E_NO_ERROR && mDilutorConnected) mValvePosition = position;
  return e;
}

// mValvesToProbe records the routing asked for, even when the valve move fails or is skipped.
std::int32_t TOstrel6xRS232Sampler::Dilutor_SetValves_Inst_Probe() {
  const std::int32_t r = Dilutor_SetValves(_dilutor_valve_10);
  mValvesToProbe = true;
  return r;
}

std::int32_t TOstrel6xRS232Sampler::Dilutor_SetValves_Inst_Rinse() {
  const std::int32_t r = Dilutor_SetValves(_dilutor_valve_00);
  mValvesToProbe = false;
  return r;
}

std::int32_t TOstrel6xRS232Sampler::Dilutor_Switch_To_Input() {
  mValvePosition = -1;  // "I" moves the valve behind the back of the position we keep
  TReceivedResult r;
  return WriteToDilutor("I", false, r);
}

// As with "I", the cached position is voided so the next Dilutor_SetValves call is always sent
// rather than skipped.
std::int32_t TOstrel6xRS232Sampler::Dilutor_Switch_To_Output() {
  mValvePosition = -1;
  TReceivedResult r;
  return WriteToDilutor("O", false, r);
}

// Draws a step count; volume is only traced. A nonzero rack or tube routes through the probe with
// the given speed clamped to the sample limits. Rack 0 with tube 0 routes to diluent, and
// DiluentDrawSpeed replaces any speed passed. Steps above _dilutor_max_stroke give
// E_DILUTOR_VOL_TOO_LARGE. "P" is sent only if the valve move and speed succeeded, though the
// trace line is written either way.
std::int32_t TOstrel6xRS232Sampler::DrawSteps(int rack, int tube, double speed, int steps, double volume) {
  if (steps < 0 || steps > _dilutor_max_stroke) return E_DILUTOR_VOL_TOO_LARGE;
  std::int32_t r;
  if (rack != 0 || tube != 0) {
    r = Dilutor_SetValves_Syringe_Probe();
    Dilutor_CheckSpeed(speed);
  } else {
    r = Dilutor_SetValves_Syringe_Diluent();
    speed = DiluterSettings().DiluentDrawSpeed;
  }
  if (r == E_NO_ERROR) r = Dilutor_SetSpeed(speed);
  WriteDebugData(VolumeTrace("Dilutor Draw", volume, steps));
  if (r == E_NO_ERROR) {
    TReceivedResult res;
    r = WriteToDilutor("P" + std::to_string(steps), false, res);
  }
  return r;
}

// The negated test also rejects NaN. The volume is checked in microlitres against a full syringe
// before VolumeToSteps converts it, and a rack and tube of 0 would route the draw to diluent.
std::int32_t TOstrel6xRS232Sampler::Dilutor_DrawSample(int rack, int tube, double speed, double volume) {
  if (!mDilutorConnected) return NoPump(E_DILUTOR_DRAWSAMPLE_ERROR);
  if (!(volume >= 0)) return E_INVALID_ARGUMENT;
  if (volume > kFullSyringeMicrolitres) return E_DILUTOR_VOL_TOO_LARGE;
  return DrawSteps(rack, tube, speed, VolumeToSteps(volume), volume);
}

// Passing rack 0 and tube 0 makes DrawSteps draw diluent at the configured draw speed, so the
// speed argument of 0 is never used. Any failure, an oversize stroke included, becomes
// E_DILUTOR_DRAWDIL_ERROR.
std::int32_t TOstrel6xRS232Sampler::Dilutor_DrawDiluent(double volume) {
  if (!mDilutorConnected) return NoPump(E_DILUTOR_DRAWDIL_ERROR);
  if (!(volume >= 0)) return E_INVALID_ARGUMENT;
  if (volume > kFullSyringeMicrolitres) return E_DILUTOR_VOL_TOO_LARGE;
  return DrawSteps(0, 0, 0, VolumeToSteps(volume), volume) == E_NO_ERROR ? E_NO_ERROR : E_DILUTOR_DRAWDIL_ERROR;
}

// Draws the fixed kAirSlugSteps through the probe at whatever speed was last set. The traced
// _dilutor_air_slug_volume plays no part in the step count.
std::int32_t TOstrel6xRS232Sampler::Dilutor_Draw_Air_Slug() {
  if (!mDilutorConnected) return NoPump(E_DILUTOR_DRAW_AIR_SLUG);
  std::int32_t r = Dilutor_SetValves_Syringe_Probe();
  WriteDebugData("Accy Draw - Vol: " + std::to_string(_dilutor_air_slug_volume) + kMicro +
                 "l, Steps:" + std::to_string(kAirSlugSteps));
  if (r == E_NO_ERROR) {
    TReceivedResult res;
    r = WriteToDilutor("P" + std::to_string(kAirSlugSteps), false, res);
  }
  return r == E_NO_ERROR ? E_NO_ERROR : E_DILUTOR_DRAW_AIR_SLUG;
}

// Dispenses a step count with "D". When moveValves is false, the valves stay where the caller left
// them. Bad steps or speed give E_INVALID_ARGUMENT, and the traced volume is worked back from
// steps through kMicrolitresPerStep.
std::int32_t TOstrel6xRS232Sampler::DispenseSteps(double speed, int steps, bool moveValves) {
  if (steps < 0 || steps > _dilutor_max_stroke || !SpeedInRange(speed)) return E_INVALID_ARGUMENT;
  std::int32_t r = moveValves ? Dilutor_SetValves_Syringe_Probe() : E_NO_ERROR;
  if (r == E_NO_ERROR) r = Dilutor_SetSpeed(speed);
  WriteDebugData(VolumeTrace("Dilutor Dispense", steps * kMicrolitresPerStep, steps));
  if (r == E_NO_ERROR) {
    TReceivedResult res;
    r = WriteToDilutor("D" + std::to_string(steps), false, res);
  }
  return r;
}

// Sends "A0", traced as dispense all, through the probe at the given speed, without reference to
// the driver's own count of what the syringe holds.
std::int32_t TOstrel6xRS232Sampler::Dilutor_ReleaseAll(double speed) {
  if (!mDilutorConnected) return NoPump(E_DILUTOR_RELEASE_ERROR);
  if (!SpeedInRange(speed)) return E_INVALID_ARGUMENT;
  std::int32_t r = Dilutor_SetValves_Syringe_Probe();
  if (r == E_NO_ERROR) r = Dilutor_SetSpeed(speed);
  WriteDebugData("Dilutor Dispense All");
  if (r == E_NO_ERROR) {
    TReceivedResult res;
    r = WriteToDilutor("A0", false, res);
  }
  return r;
}

// Validates before any valve move, and folds every dispense failure into E_DILUTOR_RELEASE_ERROR.
std::int32_t TOstrel6xRS232Sampler::Dilutor_Release(double speed, double volume) {
  if (!mDilutorConnected) return NoPump(E_DILUTOR_RELEASE_ERROR);
  if (!(volume >= 0) || volume > kFullSyringeMicrolitres || !SpeedInRange(speed)) return E_INVALID_ARGUMENT;
  return DispenseSteps(speed, VolumeToSteps(volume), true) == E_NO_ERROR ? E_NO_ERROR : E_DILUTOR_RELEASE_ERROR;
}

// Like Dilutor_Release, but the valves stay as they are, so the caller must have routed them
// first.
std::int32_t TOstrel6xRS232Sampler::Dilutor_Release_Volume_No_Valves(double speed, double volume) {
  if (!mDilutorConnected) return NoPump(E_DILUTOR_RELEASE_ERROR);
  if (!(volume >= 0) || volume > kFullSyringeMicrolitres || !SpeedInRange(speed)) return E_INVALID_ARGUMENT;
  return DispenseSteps(speed, VolumeToSteps(volume), false) == E_NO_ERROR ? E_NO_ERROR : E_DILUTOR_RELEASE_ERROR;
}

// Clears any earlier stop, then holds the ready flag down through mDilutorBusyOverride while the
// probe goes to the rinse station and DilutorRinse runs at the largest rinse volume. A failed
// probe move gives E_DILUTOR_PRIME_ERROR_2, and a failed rinse or an exception gives
// E_DILUTOR_PRIME_ERROR. The valves return to rinse and the flag is released whatever happened.
std::int32_t TOstrel6xRS232Sampler::DilutorPrime_Hook(int cycles) {
  mStopped = false;
  if (!mDilutorConnected) return NoPump(E_DILUTOR_PRIME_ERROR_3);
  std::int32_t r = E_NO_ERROR;
  mDilutorBusyOverride = true;
  SetDilutorReady(false);
  try {
    if (MoveProbeIntoRinseStation() != E_NO_ERROR) r = E_DILUTOR_PRIME_ERROR_2;
    else if (DilutorRinse(cycles, kMaxRinseVolume) != E_NO_ERROR) r = E_DILUTOR_PRIME_ERROR;
  } catch (...) {
    r = E_DILUTOR_PRIME_ERROR;
  }
  Dilutor_SetValves_Inst_Rinse();
  mDilutorBusyOverride = false;
  SetDilutorReady(true);
  return r;
}

// Each cycle draws diluent, sends up to 1000 µl of it out after Dilutor_SetValves_o3, then empties
// the rest through the probe; any failure becomes E_DILUTOR_RINSE_ERROR. The exchange on
// mDilutorBusyOverride lets this run inside DilutorPrime_Hook: only a caller that found the
// override clear releases it and raises ready.
std::int32_t TOstrel6xRS232Sampler::DilutorRinse_Hook(int cycles, int volume) {
  if (!mDilutorConnected) return NoPump(E_DILUTOR_RINSE_ERROR);
  const bool overrideWasSet = mDilutorBusyOverride.exchange(true);
  SetDilutorReady(false);
  // A volume of 0 means the default 5000; anything above kMaxRinseVolume is cut to it.
  if (volume == 0) volume = 5000;
  if (volume > kMaxRinseVolume) volume = kMaxRinseVolume;
  std::int32_t r = E_NO_ERROR;
  try {
    const TDiluterSettings s = DiluterSettings();
    // A stop turns every remaining step and cycle into a no-op, since mStopped is not cleared
    // here.
    for (int c = 0; c < cycles && r == E_NO_ERROR; ++c) {
      if (!mStopped) r = Dilutor_DrawDiluent(volume);
      if (r == E_NO_ERROR && !mStopped) r = Dilutor_SetValves_o3();
      // Up to 1000 microlitres to waste: no more than was drawn, or the pump refuses the move.
      const int toWaste = std::min(VolumeToSteps(1000), VolumeToSteps(volume));
      if (r == E_NO_ERROR && !mStopped) r = DispenseSteps(s.DiluentReleaseSpeed, toWaste, false);
      if (r == E_NO_ERROR && !mStopped) r = Dilutor_SetValves_Syringe_Probe();
      if (r == E_NO_ERROR && !mStopped) r = Dilutor_ReleaseAll(s.DiluentReleaseSpeed);
    }
    // The valves go back to rinse even after a failed or stopped cycle; their own error is
    // reported only when the cycles succeeded.
    const std::int32_t valves = Dilutor_SetValves_Inst_Rinse();
    if (r == E_NO_ERROR) r = valves;
  } catch (...) {
    r = E_UNKNOWN_ERROR;
  }
  if (!overrideWasSet) {
    mDilutorBusyOverride = false;
    SetDilutorReady(true);
  }
  return r == E_NO_ERROR ? E_NO_ERROR : E_DILUTOR_RINSE_ERROR;
}

}  // namespace ostrel64
