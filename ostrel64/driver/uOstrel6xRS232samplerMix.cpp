// The instrument driver's dilution recipe: up to six samples and diluent drawn with the
// syringe, carried to the destination tube and mixed there. The syringe is accounted in pump
// steps, so that what is dispensed is exactly what was drawn and no draw passes a full stroke.
#include <algorithm>
#include <cmath>

#include "ostrel64/link/InstrumentNumbers.h"
#include "ostrel64/geometry/UAutosamplerMetrics.h"
#include "ostrel64/driver/uOstrel6xRS232sampler.h"

namespace ostrel64 {

namespace {

// Carries out a dilution recipe. Each of up to six entries is either a sample tube (nonzero rack
// or tube), drawn through the probe behind an air slug, or diluent (rack 0, tube 0), and
// everything is dispensed into the destination tube. Test_Dilution_Recipe checks racks, tubes and
// total volume first. Run_Recipe then packs successive pick-ups into the syringe, counting steps
// in a TMixRun and releasing whenever the next one will not fit; it splits any entry larger than a
// syringe. Mix_Hook wraps the run and restores valve and premix state, and an optional
// Smart_Mix_Recipe stir follows.
constexpr int kMaxRecipeSamples = 6;

// One recipe entry: rack 0 with tube 0 marks diluent, anything else a sample tube, and volume is
// in microlitres.
struct TRecipeSample {
  int rack = 0;
  int tube = 0;
  double volume = 0;
  bool IsSample() const { return rack != 0 || tube != 0; }
};

// Maps entry n (1 to 6) to the recipe's numbered fields; any other n, 0 included, yields entry 6.
TRecipeSample GetSample(const TSamplerRecipeRec& r, int n) {
  switch (n) {
    case 1: return {r.sample1_rack, r.sample1_tube, r.sample1_vol};
    case 2: return {r.sample2_rack, r.sample2_tube, r.sample2_vol};
    case 3: return {r.sample3_rack, r.sample3_tube, r.sample3_vol};
    case 4: return {r.sample4_rack, r.sample4_tube, r.sample4_vol};
    case 5: return {r.sample5_rack, r.sample5_tube, r.sample5_vol};
    default: return {r.sample6_rack, r.sample6_tube, r.sample6_vol};
  }
}

// numSamples capped at six so no loop reads past the sixth entry; a zero or negative count gives
// no entries.
int SampleCount(const TSamplerRecipeRec& r) { return std::min<int>(r.numSamples, kMaxRecipeSamples); }

}  // namespace

// State of one run, shared by the pick-up and release helpers. held and sample change only after a
// pump move succeeds, so they follow what the syringe is believed to contain.
struct TOstrel6xRS232Sampler::TMixRun {
  TDiluterSettings s;
  int usable = 0;  // steps the recipe may fill, the backlash kept free
  int held = 0;    // steps in the syringe
  int sample = 0;  // of which sample solution (with its air slugs)
};

// One stir cycle when the smallest entry is over a tenth of the total, otherwise two. The stir
// volume is 30% of the total when the smallest is over a third, otherwise 50%, divided by 1000.
// For entries of 100 and 900 µl, the ratio 0.1 gives 2 cycles and 0.5 × 1000 / 1000 = 0.5. A zero
// total gives one cycle, volume 0 and false.
bool TOstrel6xRS232Sampler::Easy_Mix(const TSamplerRecipeRec& recipe, int& cycles, double& volume) {
  double total = 0, smallest = 0;
  for (int i = 1; i <= SampleCount(recipe); ++i) {
    const double v = GetSample(recipe, i).volume;
    total += v;
    smallest = i == 1 ? v : std::min(smallest, v);
  }
  if (!(total > 0)) {
    cycles = 1;
    volume = 0;
    return false;
  }
  const double ratio = smallest / total;
  cycles = ratio > 0.1 ? 1 : 2;
  volume = (ratio > 0.333 ? 0.3 : 0.5) * total / 1000;
  return true;
}

// Rejects a recipe before anything moves. It needs 1 to 6 entries, each with a positive finite
// volume. Sample entries and the destination need a rack below kRackPositionCount and a tube
// within that rack type's tube count, and the summed volume divided by 1000 must fit the
// destination's TubeVolume. Entries are checked from the last down, so the error reported belongs
// to the highest-numbered bad entry. Without a metrics model every tube count is 0, so any tube
// fails.
std::int32_t TOstrel6xRS232Sampler::Test_Dilution_Recipe(const TSamplerRecipeRec& recipe) {
  TvAutosamplerMetrics* model = _AutosamplerMetrics;
  const auto tubesOf = [&](int rack) {
    const int type = GetRackType(rack);
    return model && type >= 0 ? model->NumberOfTubes(type) : 0;
  };
  if (recipe.numSamples < 1 || recipe.numSamples > kMaxRecipeSamples) return E_INVALID_RECIPE;
  for (int i = recipe.numSamples; i >= 1; --i) {
    const TRecipeSample s = GetSample(recipe, i);
    if (!(s.volume > 0) || !std::isfinite(s.volume)) return E_INVALID_RECIPE;
    if (!s.IsSample()) continue;
    if (s.rack >= kRackPositionCount) return E_INVALID_RACK;
    if (s.tube < 1 || s.tube > tubesOf(s.rack)) return E_INVALID_TUBE;
  }
  if (recipe.destRack >= kRackPositionCount) return E_INVALID_RACK;
  if (recipe.destTube < 1 || recipe.destTube > tubesOf(recipe.destRack)) return E_INVALID_TUBE;
  TSamplerRackRec record{};
  if (!model || !model->GetRackInfo(GetRackType(recipe.destRack), record)) return E_INVALID_NUM_PARAM;
  double total = 0;
  for (int i = 1; i <= recipe.numSamples; ++i) total += GetSample(recipe, i).volume;
  if (total / 1000 > record.TubeVolume) return E_CODE_TUBE_TOO_SMALL;
  return E_NO_ERROR;
}

// All six entry slots are logged whatever numSamples says, unused ones included.
void TOstrel6xRS232Sampler::WriteRecipeToDebugLog(const TSamplerRecipeRec& recipe) {
  if (!GetDebugOn()) return;
  const auto line = [this](const std::string& field, const std::string& value) {
    WriteDebugData("RECIPE --> " + field + ": " + value);
  };
  line("destRack", std::to_string(recipe.destRack));
  line("destTube", std::to_string(recipe.destTube));
  line("destHeight", std::to_string(recipe.destHeight));
  line("speed", std::to_string(recipe.speed));
  line("numSamples", std::to_string(recipe.numSamples));
  for (int i = 1; i <= kMaxRecipeSamples; ++i) {
    const TRecipeSample s = GetSample(recipe, i);
    const std::string n = "sample" + std::to_string(i);
    line(n + "_rack", std::to_string(s.rack));
    line(n + "_tube", std::to_string(s.tube));
    line(n + "_vol", FormatFixed(s.volume, 6, 7));
  }
}

// Draws one entry. A sample costs an air slug plus the steps of its volume and the sampler valve
// volume, and the total is refused before any move if it would pass the stroke. With backlash,
// BacklashSteps extra are drawn and then dispensed again without moving valves, leaving the count
// unchanged. held and sample grow only after each pump step succeeds.
std::int32_t TOstrel6xRS232Sampler::Pickup_Solution(TMixRun& run, int rack, int tube, bool backlash, double volume) {
  const bool isSample = rack != 0 || tube != 0;
  const int drawn = VolumeToSteps(isSample ? volume + run.s.SamplerValveVolume : volume);
  const int air = isSample ? kAirSlugSteps : 0;
  const int extra = backlash ? run.s.BacklashSteps : 0;
  if (run.held + air + drawn + extra > _dilutor_max_stroke) return E_DILUTOR_VOL_TOO_LARGE;
  std::int32_t r = E_NO_ERROR;
  if (isSample) {
    // The air slug is drawn at the tube before the probe is lowered to SamplePickupHeight.
    r = ProbeUp();
    mValvesToProbe = true;
    if (r == E_NO_ERROR) r = GotoTube(rack, tube);
    if (r == E_NO_ERROR) {
      r = Dilutor_Draw_Air_Slug();
      if (r == E_NO_ERROR) {
        run.held += air;
        run.sample += air;
      }
    }
    if (r == E_NO_ERROR) r = ProbeDown(run.s.SamplePickupHeight);
    if (r != E_NO_ERROR) return r;
  }
  const double speed = isSample ? run.s.SampleDrawSpeed : run.s.DiluentDrawSpeed;
  if (backlash) {
    if (DrawSteps(rack, tube, speed, drawn + extra, volume) != E_NO_ERROR) return E_DILUTOR_BACKLASH_MIX;
    if (extra > 0 && DispenseSteps(run.s.SampleReleaseSpeed, extra, false) != E_NO_ERROR) return E_DILUTOR_BACKLASH_MIX;
  } else if (DrawSteps(rack, tube, speed, drawn, volume) != E_NO_ERROR) {
    return E_DILUTOR_MIX_PICKUP_ERROR;
  }
  run.held += drawn;
  if (isSample) run.sample += drawn;
  return E_NO_ERROR;
}

// Moves to the tube, lowers to SampleReleaseHeight and dispenses through the probe; held drops
// only on success, and sample is left to the caller. A failed probe move is returned as it is. A
// failed dispense returns E_DILUTOR_RELEASE_MIX at once, with the probe still down.
std::int32_t TOstrel6xRS232Sampler::Release_Steps(TMixRun& run, int rack, int tube, int steps, double speed) {
  std::int32_t r = ProbeUp();
  if (r == E_NO_ERROR) r = GotoTube(rack, tube);
  if (r == E_NO_ERROR) r = ProbeDown(run.s.SampleReleaseHeight);
  if (r == E_NO_ERROR && steps > 0) {
    if (DispenseSteps(speed, steps, true) != E_NO_ERROR) return E_DILUTOR_RELEASE_MIX;
    run.held -= steps;
  }
  if (r == E_NO_ERROR) r = ProbeUp();
  return r;
}

// Dispenses everything counted as held. Once held reaches 0, the sample share is zeroed too; after
// a failure both are kept.
std::int32_t TOstrel6xRS232Sampler::Release_Solution(TMixRun& run, int rack, int tube, double speed) {
  const std::int32_t r = Release_Steps(run, rack, tube, run.held, speed);
  if (run.held == 0) run.sample = 0;
  return r;
}

// Unlike Release_Solution, it sends the dispense-all command, so the syringe empties regardless of
// the counts, and both counts reset only after it succeeds.
std::int32_t TOstrel6xRS232Sampler::Release_All(TMixRun& run, int rack, int tube, double speed) {
  std::int32_t r = ProbeUp();
  if (r == E_NO_ERROR) r = GotoTube(rack, tube);
  if (r == E_NO_ERROR) r = ProbeDown(run.s.SampleReleaseHeight);
  if (r == E_NO_ERROR) {
    if (Dilutor_ReleaseAll(speed) != E_NO_ERROR) return E_DILUTOR_RELEASE_MIX;
    run.held = run.sample = 0;
  }
  if (r == E_NO_ERROR) r = ProbeUp();
  return r;
}

// Dispenses what is left wherever the probe is, without moving to a tube, then raises the probe.
// The counts reset even when nothing was held.
std::int32_t TOstrel6xRS232Sampler::Release_Remaining_Solution(TMixRun& run, double speed) {
  if (run.held > 0 && DispenseSteps(speed, run.held, true) != E_NO_ERROR) return E_DILUTOR_RELEASE_MIX;
  run.held = run.sample = 0;
  return ProbeUp();
}

// Runs the recipe with doPremixOnProbeDown cleared and turns any exception into E_UNKNOWN_ERROR.
// Afterwards the valves go back to rinse, premix is re-enabled and a stop is cleared, whatever the
// outcome.
std::int32_t TOstrel6xRS232Sampler::Mix_Hook(const TSamplerRecipeRec& recipe) {
  doPremixOnProbeDown = false;
  std::int32_t r = E_NO_ERROR;
  try {
    r = Run_Recipe(recipe);
  } catch (...) {
    r = E_UNKNOWN_ERROR;
  }
  Dilutor_SetValves_Inst_Rinse();
  doPremixOnProbeDown = true;
  mStopped = false;
  return r;
}

// Without a pump it fails, except in simulation, where it only pauses. Entries are packed in order
// up to usable steps. The last entry, or one after which the next would not fit, is picked up with
// backlash. Sample steps are counted apart from diluent so the final release can split by speed.
std::int32_t TOstrel6xRS232Sampler::Run_Recipe(const TSamplerRecipeRec& recipe) {
  if (!Dilutor_IsConnected()) {
    if (!mSimulateMode) return E_DILUTOR_MIX_NOTCONNECTED;
    SleepScaled(2000);
    return E_NO_ERROR;
  }
  WriteRecipeToDebugLog(recipe);
  if (const std::int32_t bad = Test_Dilution_Recipe(recipe); bad != E_NO_ERROR) return bad;

  TMixRun run{DiluterSettings()};
  run.usable = _dilutor_max_stroke - run.s.BacklashSteps;
  const int dest = recipe.destRack, destTube = recipe.destTube;
  const int n = recipe.numSamples;
  // Steps the pick-up of a volume of sample i takes, its air slug included.
  const auto need = [&](const TRecipeSample& s, double v) {
    return s.IsSample() ? kAirSlugSteps + VolumeToSteps(v + run.s.SamplerValveVolume) : VolumeToSteps(v);
  };
  // Steps the following entry will need, 0 after the last one; it decides whether this pick-up
  // closes a syringe load.
  const auto nextNeed = [&](int i) { return i < n ? need(GetSample(recipe, i + 1), GetSample(recipe, i + 1).volume) : 0; };
  std::int32_t e = E_NO_ERROR;

  for (int i = 1; i <= n && e == E_NO_ERROR && !mStopped; ++i) {
    const TRecipeSample s = GetSample(recipe, i);
    const double releaseSpeed = s.IsSample() ? run.s.SampleReleaseSpeed : run.s.DiluentReleaseSpeed;
    double v = s.volume;
    while (e == E_NO_ERROR && !mStopped) {
      // It fits, so draw it and move on to the next entry.
      if (run.held + need(s, v) <= run.usable) {
        const bool last = run.held + need(s, v) + nextNeed(i) > run.usable || i == n;
        e = Pickup_Solution(run, s.rack, s.tube, last, v);
        break;
      }
      if (run.held > 0) {  // make room first
        Dilutor_Switch_To_Output();
        e = Release_Solution(run, dest, destTube, releaseSpeed);
        continue;
      }
      // More than a syringe: a full one of it, dispensed at once, and the rest after.
      const int chunkSteps = run.usable - (s.IsSample() ? kAirSlugSteps : 0);
      // Working back from steps makes the pick-up fill the usable steps. For a sample, the air
      // slug and valve volume that Pickup_Solution adds are taken off here. Diluent is drawn with
      // backlash, whose extra steps fit because usable already leaves them free.
      const double chunk = chunkSteps * kMicrolitresPerStep - (s.IsSample() ? run.s.SamplerValveVolume : 0);
      // "I" before this draw and "O" before each release both void the cached valve position, so
      // the valve calls that follow are sent.
      Dilutor_Switch_To_Input();
      e = Pickup_Solution(run, s.rack, s.tube, !s.IsSample(), chunk);
      // v falls by the chunk even if the pick-up failed; the loop then ends on the error.
      v -= chunk;
      if (e == E_NO_ERROR) {
        Dilutor_Switch_To_Output();
        e = Release_Solution(run, dest, destTube, releaseSpeed);
      }
      if (VolumeToSteps(v) == 0) break;  // nothing left that the pump could draw
    }
    if (mStopped || e != E_NO_ERROR) break;
    // A syringe that cannot also take the next entry is emptied now, at sample speed, before that
    // entry is picked up.
    if (run.held > 0 && run.held + nextNeed(i) > run.usable) {
      Dilutor_Switch_To_Output();
      e = Release_Solution(run, dest, destTube, run.s.SampleReleaseSpeed);
    }
  }

  if (mStopped) {
    // Empty the syringe away from the destination. The waits must run to the end now.
    // After a stop the waits for the pump ended early, so a step sent while it was still
    // moving may have been refused: the whole syringe goes, not the volume counted.
    mStopped = false;
    WaitForPumpIdle();
    Dilutor_SetValves_Syringe_Probe();
    const std::int32_t emptied = Release_All(run, 0, 0, run.s.DiluentReleaseSpeed);
    // An error from the run outranks the result of emptying the syringe.
    return e != E_NO_ERROR ? e : emptied;
  }
  if (e != E_NO_ERROR) return e;

  // A load holding sample is released in two parts: first exactly the sample steps, at sample
  // speed, into the destination, then the remainder at diluent speed. run.sample is zeroed here
  // because Release_Steps leaves it alone.
  e = Dilutor_SetValves_Syringe_Probe();
  if (e == E_NO_ERROR && run.sample > 0) {
    const int sampleSteps = run.sample;
    run.sample = 0;
    e = Release_Steps(run, dest, destTube, sampleSteps, run.s.SampleReleaseSpeed);
    if (e == E_NO_ERROR) e = Release_Remaining_Solution(run, run.s.DiluentReleaseSpeed);
  } else if (e == E_NO_ERROR) {
    e = Release_Solution(run, dest, destTube, run.s.DiluentReleaseSpeed);
  }

  // Stirring runs only when SSMode is not 0, and only after a clean, unstopped run.
  if (e == E_NO_ERROR && !mStopped && run.s.SSMode != 0) e = Smart_Mix_Recipe(recipe);
  return e;
}

// In SSMode 1, or when the stored cycle count or stir volume is 0, the stir parameters come from
// Easy_Mix. They are written back with SetDiluterSettings, so later runs reuse them unless SSMode
// is 1. mPremixAlreadyDone is set only after a successful stir of at least one cycle.
std::int32_t TOstrel6xRS232Sampler::Smart_Mix_Recipe(const TSamplerRecipeRec& recipe) {
  TDiluterSettings s = DiluterSettings();
  if (s.SSMode == 1 || s.SSMixCycles == 0 || s.SSSampleVolume == 0) {
    int cycles = 1;
    double volume = 0;
    Easy_Mix(recipe, cycles, volume);
    s.SSMixCycles = cycles;
    s.SSSampleVolume = static_cast<int>(std::lround(volume));
    SetDiluterSettings(s);
  }
  const std::int32_t e = Stir_SS(s.SSSamplingHeight, s.SSDispenseHeight, s.SSSampleVolume, s.SSMixCycles,
                                 s.SSSampleRate, s.SSDispenseRate, false);
  if (e == E_NO_ERROR && s.SSMixCycles >= 1) mPremixAlreadyDone = true;
  return e;
}

// volume is multiplied by 1000 before use, so 0.5 becomes 500 µl, and the air slug plus one draw
// must fit a stroke. Without a pump the stir is skipped as a success. After one air slug, each
// cycle draws at samplingHeight and dispenses at dispensingHeight. Everything is then released,
// and the valves turn to probe or rinse as toProbe asks, even after an error.
std::int32_t TOstrel6xRS232Sampler::Stir_SS(int samplingHeight, int dispensingHeight, double volume, int cycles,
                                            double drawSpeed, double releaseSpeed, bool toProbe) {
  if (!Dilutor_IsConnected()) return E_NO_ERROR;
  const double microlitres = volume * 1000;
  if (!(microlitres >= 0)) return E_INVALID_ARGUMENT;
  if (kAirSlugSteps + VolumeToSteps(microlitres) > _dilutor_max_stroke) return E_DILUTOR_VOL_TOO_LARGE;
  std::int32_t r = E_NO_ERROR;
  try {
    if (!mStopped) {
      r = Dilutor_SetValves_Syringe_Probe();
      if (r == E_NO_ERROR) r = Dilutor_Draw_Air_Slug();
    }
    for (int c = 0; c < cycles && r == E_NO_ERROR && !mStopped; ++c) {
      r = MoveProbeDown(samplingHeight);
      // Rack 1 and tube 1 only make DrawSteps route through the probe at the clamped sample speed;
      // the probe is not moved to them.
      if (r == E_NO_ERROR && !mStopped) r = Dilutor_DrawSample(1, 1, drawSpeed, microlitres);
      if (r == E_NO_ERROR && !mStopped) r = MoveProbeDown(dispensingHeight);
      if (r == E_NO_ERROR && !mStopped) r = Dilutor_Release(releaseSpeed, microlitres);
    }
    // The air slug goes too: left behind it would shrink every later draw.
    if (r == E_NO_ERROR) r = Dilutor_ReleaseAll(releaseSpeed);
  } catch (...) {
    r = E_UNKNOWN_ERROR;
  }
  if (toProbe) Dilutor_SetValves_Inst_Probe();
  else Dilutor_SetValves_Inst_Rinse();
  return r;
}

}  // namespace ostrel64
