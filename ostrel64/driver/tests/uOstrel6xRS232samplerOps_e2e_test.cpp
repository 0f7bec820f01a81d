// The whole driver against the instrument emulator: moves and their callbacks, rinse, relays,
// the online set-up, the test script, the diluter pump and the dilution recipe, with the
// emulator's account of the syringe and of the liquid that reaches each tube.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "emulator/Emulator.h"
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/driver/testing/UOnlinePoller.h"
#include "ostrel64/driver/testing/CallbackRecorder.h"
#include "ostrel64/driver/testing/Recipe.h"
#include "ostrel64/geometry/tests/GeometryTestFolder.h"
#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "platform/testing/comma_locale.h"
#include "platform/testing/wait_until.h"

namespace ostrel64 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The driver keeps its real time-outs, which replies beat however slow the machine; its
// pauses are 20 times shorter: pump query reads 10 ms apart.
constexpr double kOpsPauseScale = 0.05;
// The one rack type this model answers for itself; every other type goes to the instrument's
// model.
constexpr int kCustomRack = 150;

// The instrument's model plus one custom rack type of 10 tubes, tube t at (100 t, 50 t)
// tenths of a millimetre from the rack's origin.
class ModelWithCustomRack : public TvOstrel6XSamplerMetrics {
 public:
  using TvOstrel6XSamplerMetrics::TvOstrel6XSamplerMetrics;
  // A custom rack gets a zeroed record with only the tube count, volume and grid style set; grid
  // style 1 marks its tubes as placed by GetCustomTubePosition.
  bool GetRackInfo(int rackType, TSamplerRackRec& record) const override {
    if (rackType != kCustomRack) return TvOstrel6XSamplerMetrics::GetRackInfo(rackType, record);
    record = TSamplerRackRec{};
    record.NumberOfTubes = 10;
    record.TubeVolume = 25;
    record.gridStyle = 1;
    return true;
  }
  int NumberOfTubes(int rackType) const override {
    return rackType == kCustomRack ? 10 : TvOstrel6XSamplerMetrics::NumberOfTubes(rackType);
  }
  // Out of range it returns false and leaves x and y as they were; tube 4 gives (400, 200) tenths,
  // that is 40 mm and 20 mm from the rack's origin.
  bool GetCustomTubePosition(int rackType, int tube, int& x, int& y) const override {
    if (rackType != kCustomRack || tube < 1 || tube > 10) return false;
    x = 100 * tube;
    y = 50 * tube;
    return true;
  }
};

// Pump steps for a volume at 4.35 microlitres a step, unrounded: 1000 gives about 229.9, which is
// why the liquid checks allow one step either way.
double Steps(double microlitres) { return microlitres / 4.35; }

// Each test gets its own emulator, a temporary settings folder, the model installed as the global
// one and a driver already online with its pump connected.
class DriverEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ports folder is named in the environment before the emulator and driver are built, so
    // that port 1 of the config resolves to the emulator's link file.
    ports_ = fs::path(folder_.path()) / "ports";
    fs::create_directories(ports_);
    ::setenv("OSTREL64_PORTS_DIR", ports_.c_str(), 1);
    emulator_ = std::make_unique<emu::Emulator>(emu::Options{.link_path = ports_ / "COM1"});
    emulator_->start();
    const std::string ini = folder_.file("Ostrel64.ini");
    TRS232SamplerConfig cfg(ini);
    cfg.CommPort = 1;
    // Installed as the global model before the driver is built; TearDown uninstalls it only after
    // the driver is gone.
    model_ = std::make_unique<ModelWithCustomRack>(1, ini);
    _AutosamplerMetrics = model_.get();
    s_ = std::make_unique<TOstrel6xRS232Sampler>(cfg);
    s_->SetPauseScale(kOpsPauseScale);
    // A failed assertion here ends SetUp, and the test's body does not run.
    ASSERT_TRUE(s_->OpenPortOK()) << s_->LastPortError();
    ASSERT_TRUE(s_->GetOnlineState());
    ASSERT_TRUE(s_->Dilutor_IsConnected());
  }
  // The driver goes first, while the emulator and model it was built against still exist; the
  // global pointer is cleared before the model is freed.
  void TearDown() override {
    s_.reset();
    emulator_.reset();
    _AutosamplerMetrics = nullptr;
    model_.reset();
  }

  // Counts whole-line matches in the emulator's log, so the same command with other arguments is
  // not counted.
  std::size_t Count(const std::string& command) const {
    const auto c = emulator_->commands();
    return static_cast<std::size_t>(std::count(c.begin(), c.end(), command));
  }

  GeometryTestFolder folder_;
  fs::path ports_;
  std::unique_ptr<emu::Emulator> emulator_;
  std::unique_ptr<ModelWithCustomRack> model_;
  std::unique_ptr<TOstrel6xRS232Sampler> s_;
};

TEST_F(DriverEndToEnd, MoveToTubeWithItsCallbacksInOrder) {
  TCallbackRecorder ev;
  ev.AttachMoves(*s_);
  // Going to a tube raises midGoToTube and then midUp as initiated, but only midGoToTube is
  // reported completed.
  ASSERT_EQ(s_->GotoTube(1, 3), E_NO_ERROR);
  EXPECT_EQ(ev.Initiated(), (std::vector<int>{midGoToTube, midUp}));
  EXPECT_EQ(ev.Completed(), (std::vector<int>{midGoToTube}));
  const emu::State st = emulator_->state();
  const auto [x, y] = emu::Instrument::tube_position(1, 3);
  EXPECT_EQ(st.rack, 1);
  EXPECT_EQ(st.tube, 3);
  EXPECT_DOUBLE_EQ(st.x_mm, x);
  EXPECT_DOUBLE_EQ(st.y_mm, y);
  EXPECT_EQ(s_->DoGetCurrentRack(), 1);
  EXPECT_EQ(s_->DoGetCurrentTube(), 3);
}

// Rack 2 is made the custom rack type, so tube 4 is reached by coordinates from
// GetCustomTubePosition rather than by rack and tube number.
TEST_F(DriverEndToEnd, CustomRackIsReachedByXY) {
  ASSERT_EQ(s_->SetRackType(2, kCustomRack), E_NO_ERROR);
  int rackX = 0, rackY = 0;
  ASSERT_TRUE(model_->GetRackPosition(0, 3, rackX, rackY));
  // Tube 4 adds (400, 200) tenths to the rack's position; dividing by ten gives millimetres, so a
  // rackY of 1234 would give round(143.4) = 143 for the first axis.
  ASSERT_EQ(s_->GotoTube(2, 4), E_NO_ERROR);
  // The instrument's first axis takes the model's Y, in whole millimetres.
  const double first = std::round((rackY + 200) / 10.0), second = std::round((rackX + 400) / 10.0);
  const std::string expected =
      "move_xy(" + std::to_string(static_cast<int>(first)) + "," + std::to_string(static_cast<int>(second)) + ")";
  // Exactly one such move is expected, and the emulator must end up at those millimetres.
  EXPECT_EQ(Count(expected), 1u) << expected;
  EXPECT_DOUBLE_EQ(emulator_->state().x_mm, first);
  EXPECT_DOUBLE_EQ(emulator_->state().y_mm, second);
}

// A depth of 0 leaves the probe at 160 mm and 100 at 60 mm, so each unit of depth is one
// millimetre up from the bottom.
TEST_F(DriverEndToEnd, ProbeDownAndUp) {
  ASSERT_EQ(s_->ProbeDown(0), E_NO_ERROR);
  EXPECT_DOUBLE_EQ(emulator_->state().z_mm, 160);
  ASSERT_EQ(s_->ProbeDown(100), E_NO_ERROR);
  EXPECT_DOUBLE_EQ(emulator_->state().z_mm, 60);
  ASSERT_EQ(s_->ProbeUp(), E_NO_ERROR);
  EXPECT_DOUBLE_EQ(emulator_->state().z_mm, 0);
}

// A rinse closes relay 0 for the rinse pump and lowers the probe at tube 0; tube (0, 0) of the
// emulator collects what leaves the probe there.
TEST_F(DriverEndToEnd, RinseRunsThePumpAndRinsesTheDiluter) {
  ASSERT_EQ(s_->GoToRinse(0), E_NO_ERROR);
  emu::State st = emulator_->state();
  EXPECT_EQ(st.relays[0], '1');
  EXPECT_EQ(st.tube, 0);
  EXPECT_DOUBLE_EQ(st.z_mm, 160);
  // 5000 microlitres of diluent: 1000 to waste through the valve, the rest out of the probe.
  EXPECT_EQ(st.syringe_steps, 0);
  EXPECT_EQ(emulator_->waste_steps(), VolumeToSteps(1000));
  EXPECT_EQ(emulator_->tube_liquid(0, 0).liquid_in, VolumeToSteps(5000) - VolumeToSteps(1000));
  ASSERT_EQ(s_->EndRinse(), E_NO_ERROR);
  EXPECT_EQ(emulator_->state().relays[0], '0');
}

// Each rinse cycle sends up to 1000 microlitres to waste through the valve and the rest out of
// the probe; a volume below that goes to waste whole.
TEST_F(DriverEndToEnd, DiluterRinseVolumes) {
  // A volume of 0 is rinsed as 5000; a 30000 row expects 5058 steps in all, not the steps of 30000
  // microlitres.
  const struct {
    int volume;
    int waste, probe;  // steps
  } rows[] = {
      {0, VolumeToSteps(1000), VolumeToSteps(5000) - VolumeToSteps(1000)},
      {500, VolumeToSteps(500), 0},
      {30000, VolumeToSteps(1000), 5058 - VolumeToSteps(1000)},
  };
  // Earlier rinses have already left liquid, so each row is checked by the change from these
  // running totals.
  int waste = emulator_->waste_steps(), probe = emulator_->tube_liquid(0, 0).liquid_in;
  for (const auto& row : rows) {
    EXPECT_EQ(s_->DilutorRinse(1, row.volume), E_NO_ERROR) << row.volume;
    EXPECT_EQ(emulator_->state().syringe_steps, 0) << row.volume;
    EXPECT_EQ(emulator_->waste_steps() - waste, row.waste) << row.volume;
    EXPECT_EQ(emulator_->tube_liquid(0, 0).liquid_in - probe, row.probe) << row.volume;
    waste = emulator_->waste_steps();
    probe = emulator_->tube_liquid(0, 0).liquid_in;
  }
}

TEST_F(DriverEndToEnd, PumpPowerUpStopsARunningRinsePump) {
  ASSERT_EQ(s_->GoToRinse(0), E_NO_ERROR);
  ASSERT_EQ(emulator_->state().relays[0], '1');
  // Initialising the pump opens relay 0 again, which the rinse left closed.
  ASSERT_EQ(s_->Dilutor_Initialise(), E_NO_ERROR);
  EXPECT_EQ(emulator_->state().relays[0], '0');
}

// Relays 0 to 3 exist; closing one makes Relay_IsOpen report false, and index 4 is refused with
// E_INVALID_RELAY_INDEX.
TEST_F(DriverEndToEnd, Relays) {
  ASSERT_EQ(s_->Relay_Close(3), E_NO_ERROR);
  EXPECT_EQ(emulator_->state().relays[3], '1');
  bool open = true;
  ASSERT_EQ(s_->Relay_IsOpen(3, open), E_NO_ERROR);
  EXPECT_FALSE(open);
  ASSERT_EQ(s_->Relay_Open(3), E_NO_ERROR);
  ASSERT_EQ(s_->Relay_IsOpen(3, open), E_NO_ERROR);
  EXPECT_TRUE(open);
  EXPECT_EQ(s_->Relay_Close(4), E_INVALID_RELAY_INDEX);
}

// Checks only the commands SetUp's online set-up left in the log; each setting is expected exactly
// once.
TEST_F(DriverEndToEnd, OnlineSetUpSendsTheSpeedSettings) {
  const auto c = emulator_->commands();
  const auto count = std::count_if(c.begin(), c.end(), [](const std::string& l) { return l.starts_with("conf_write(stpr_"); });
  EXPECT_EQ(count, 16);
  EXPECT_EQ(Count("conf_write(stpr_x_vf,5.500000)"), 1u);  // the medium speed of the settings file
  EXPECT_EQ(Count("conf_write(move_z_max,160.000000)"), 1u);
  EXPECT_EQ(Count("conf_write(hip_a_echo, 0)"), 1u);
  EXPECT_EQ(Count("dip_read"), 1u);
  EXPECT_EQ(Count(AuxWriteCommand("K0")), 1u);
  EXPECT_EQ(Count(AuxWriteCommand("W4")), 1u);
  EXPECT_FALSE(emulator_->state().echo);
}

// The test script makes 30 sample moves and ends at rack 3, tube 10, with the probe up.
TEST_F(DriverEndToEnd, TestScriptCompletes) {
  s_->DoTesting();
  const auto c = emulator_->commands();
  EXPECT_EQ(std::count_if(c.begin(), c.end(), [](const std::string& l) { return l.starts_with("move_sample("); }), 30);
  EXPECT_EQ(Count("set_rack(3,60)"), 1u);
  const emu::State st = emulator_->state();
  EXPECT_EQ(st.rack, 3);
  EXPECT_EQ(st.tube, 10);
  EXPECT_DOUBLE_EQ(st.z_mm, 0);
}

// 1000 microlitres is 230 steps and releasing 500 leaves 115; valve 2 is used for drawing a sample
// and valve 0 for drawing diluent.
TEST_F(DriverEndToEnd, PumpDrawDispenseAndPrime) {
  ASSERT_EQ(s_->Dilutor_DrawSample(1, 1, 10, 1000), E_NO_ERROR);
  EXPECT_EQ(emulator_->state().syringe_steps, 230);
  EXPECT_EQ(emulator_->state().valve, 2);
  ASSERT_EQ(s_->Dilutor_Release(10, 500), E_NO_ERROR);
  EXPECT_EQ(emulator_->state().syringe_steps, 115);
  ASSERT_EQ(s_->Dilutor_ReleaseAll(20), E_NO_ERROR);
  EXPECT_EQ(emulator_->state().syringe_steps, 0);
  ASSERT_EQ(s_->Dilutor_DrawDiluent(1000), E_NO_ERROR);
  EXPECT_EQ(emulator_->state().valve, 0);
  EXPECT_EQ(emulator_->state().syringe_steps, 230);
  ASSERT_EQ(s_->Dilutor_ReleaseAll(20), E_NO_ERROR);
  ASSERT_EQ(s_->DilutorPrime(1), E_NO_ERROR);
  const emu::State st = emulator_->state();
  EXPECT_EQ(st.syringe_steps, 0);
  EXPECT_EQ(st.valve, 0);  // instrument to rinse
  EXPECT_EQ(st.tube, 0);
  EXPECT_FALSE(st.pump_busy);
  TSamplerState state;
  s_->GetSamplerState(state);
  EXPECT_TRUE(state.fDiluterReady);
}

// Planned is Steps(5025), about 1155.2 steps; the sample tube loses its 1000 microlitres plus the
// 25 of the valve volume.
TEST_F(DriverEndToEnd, TwoSampleRecipeDeliversThePlannedLiquid) {
  s_->SetMixModes(1, 0);  // smart mix afterwards
  const TSamplerRecipeRec recipe = Recipe(1, 2, {{1, 1, 1000.0f}, {0, 0, 4000.0f}});
  ASSERT_EQ(s_->Mix(recipe), E_NO_ERROR);
  EXPECT_EQ(emulator_->state().syringe_steps, 0);
  EXPECT_TRUE(emulator_->syringe().empty());
  const double planned = Steps(1000 + 25 + 4000);  // the sample, its valve volume and the diluent
  EXPECT_NEAR(emulator_->tube_liquid(1, 2).net(), planned, 1.0);
  EXPECT_EQ(emulator_->tube_liquid(1, 1).liquid_out, VolumeToSteps(1025));
  EXPECT_GT(emulator_->tube_liquid(1, 2).air_in, 0);  // the air slugs went out too, not as liquid
  EXPECT_EQ(s_->DiluterSettings().SSMixCycles, 1);
}

// Each solution sample brings its own 25 microlitre valve volume and sends out one air slug of 500
// microlitres.
TEST_F(DriverEndToEnd, TwoSolutionSamplesEachBringTheirValveVolume) {
  s_->SetMixModes(0, 0);
  const TSamplerRecipeRec recipe = Recipe(1, 2, {{1, 1, 1000.0f}, {1, 3, 2000.0f}});
  ASSERT_EQ(s_->Mix(recipe), E_NO_ERROR);
  EXPECT_EQ(emulator_->state().syringe_steps, 0);
  EXPECT_TRUE(emulator_->syringe().empty());
  EXPECT_NEAR(emulator_->tube_liquid(1, 2).net(), Steps(1000 + 25 + 2000 + 25), 1.0);
  EXPECT_EQ(emulator_->tube_liquid(1, 1).liquid_out, VolumeToSteps(1025));
  EXPECT_EQ(emulator_->tube_liquid(1, 3).liquid_out, VolumeToSteps(2025));
  EXPECT_EQ(emulator_->tube_liquid(1, 2).air_in, 2 * VolumeToSteps(500));  // one air slug per sample
}

// Expected in two pick-ups, each adding a valve volume: Steps(25050), about 5758.6 steps, both
// into the destination and out of the sample tube.
TEST_F(DriverEndToEnd, SampleLargerThanTheSyringeGoesInTwoPickUps) {
  s_->SetMixModes(0, 0);
  TCallbackRecorder ev;
  ev.AttachMoves(*s_);
  const TSamplerRecipeRec recipe = Recipe(1, 2, {{1, 1, 25000.0f}});
  ASSERT_EQ(s_->Mix(recipe), E_NO_ERROR);
  EXPECT_TRUE(ev.Errors().empty());  // no draw past a full stroke
  EXPECT_EQ(emulator_->state().syringe_steps, 0);
  const double planned = Steps(25000 + 2 * 25);  // two pick-ups, a valve volume each
  EXPECT_NEAR(emulator_->tube_liquid(1, 2).net(), planned, 1.0);
  EXPECT_NEAR(emulator_->tube_liquid(1, 1).liquid_out, planned, 1.0);
}

TEST_F(DriverEndToEnd, StopInTheMiddleOfARecipeEmptiesTheSyringeAtTheRinseStation) {
  s_->SetMixModes(0, 0);
  std::atomic<int> tubeMoves{0};
  // The counter is atomic because the driver may raise this callback from a thread other than the
  // one running Mix.
  s_->FMoveInitiated = [this, &tubeMoves](TMoveID id) {
    if (id == midGoToTube && ++tubeMoves == 2) s_->Stop();  // on the way to the second sample
  };
  const TSamplerRecipeRec recipe = Recipe(1, 2, {{1, 1, 1000.0f}, {1, 3, 1000.0f}, {0, 0, 3000.0f}});
  // Mix still returns E_NO_ERROR after the stop; the destination stays empty, the rinse station
  // receives twice VolumeToSteps(1025), and the stop is cleared by the time Mix returns.
  ASSERT_EQ(s_->Mix(recipe), E_NO_ERROR);
  EXPECT_EQ(emulator_->state().syringe_steps, 0);
  EXPECT_EQ(emulator_->tube_liquid(1, 2).net(), 0);
  EXPECT_EQ(emulator_->tube_liquid(0, 0).liquid_in, 2 * VolumeToSteps(1025));
  EXPECT_FALSE(s_->Stopped());
}

TEST_F(DriverEndToEnd, StopWhileThePumpIsStillMovingEmptiesTheWholeSyringe) {
  // The stop arrives during the backlash draw: the pump is still moving when the recipe
  // dispenses the backlash, so that dispense is refused, and the syringe holds more than the
  // recipe has counted.
  s_->SetMixModes(0, 0);
  TDiluterSettings settings = s_->DiluterSettings();
  settings.BacklashSteps = 20;
  s_->SetDiluterSettings(settings);
  emulator_->set_motion_scale(0.5);  // the 1169-step draw takes more than a second
  // Mix runs on another thread so that this one can call Stop while the pump is busy with the
  // draw.
  auto mix = std::async(std::launch::async, [&] { return s_->Mix(Recipe(1, 2, {{0, 0, 5000.0f}})); });
  ASSERT_TRUE(platform::testing::WaitUntil([&] { return emulator_->state().pump_busy; }, 10s));
  s_->Stop();
  emulator_->set_motion_scale(0);  // the draw under way keeps its time; what follows is quick
  // Fails the test if Mix has not returned within 30 seconds of the stop.
  ASSERT_EQ(mix.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(mix.get(), E_NO_ERROR);
  EXPECT_EQ(emulator_->state().syringe_steps, 0);
  EXPECT_TRUE(emulator_->syringe().empty());
  EXPECT_EQ(emulator_->tube_liquid(1, 2).net(), 0);
  // All that was drawn (the backlash too, unless the pump took its dispense in time).
  EXPECT_GE(emulator_->tube_liquid(0, 0).liquid_in, VolumeToSteps(5000));
}

TEST_F(DriverEndToEnd, ErrReplyAndPumpErrorReachTheErrorCallback) {
  std::mutex m;
  std::vector<int> errors;
  std::atomic<bool> calledBack{false};
  // Errors arrive on driver threads, so they are recorded under a lock of the test's own.
  s_->FErrorEvent = [&](std::int32_t code) {
    {
      std::lock_guard l(m);
      errors.push_back(code);
    }
    // A client may use the pump from inside the callback: no pump lock is held here.
    if (code == E_DILUTOR_INVALID_OPERAND && !calledBack.exchange(true)) {
      std::string packet;
      s_->Dilutor_GetResponse(packet);
    }
  };
  // The emulator answers move_sample with an error reply, which GotoTube returns as
  // E_TAXIS_MOVE_ERROR and also passes to the error callback.
  emulator_->inject({.kind = emu::FaultKind::ErrReply, .command = "move_sample", .err = 12});
  EXPECT_EQ(s_->GotoTube(1, 1), E_TAXIS_MOVE_ERROR);
  // Run on another thread and waited on with a limit, so that a callback blocked on the pump lock
  // shows up as a timeout with its own message.
  auto pump = std::async(std::launch::async, [&] { return s_->SamplerDoCommandString2("P6000"); });
  ASSERT_EQ(pump.wait_for(10s), std::future_status::ready) << "the error callback ran under the pump lock";
  EXPECT_EQ(pump.get(), E_DILUTOR_INVALID_OPERAND);
  std::lock_guard l(m);
  // The error callback is expected once per error, in the order the errors happened.
  EXPECT_EQ(errors, (std::vector<int>{E_TAXIS_MOVE_ERROR, E_DILUTOR_INVALID_OPERAND}));
  EXPECT_TRUE(calledBack);
}

TEST_F(DriverEndToEnd, RecipesOutOfRangeAreRefusedBeforeAnyMove) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TSamplerRecipeRec seven = Recipe(1, 2, {{0, 0, 100.0f}});
  // Set after building, because Recipe only fills six slots; the count alone makes the recipe
  // invalid.
  seven.numSamples = 7;
  const struct {
    const char* name;
    TSamplerRecipeRec recipe;
    std::int32_t code;
  } rows[] = {
      {"more than six samples", seven, E_INVALID_RECIPE},
      {"no samples", Recipe(1, 2, {}), E_INVALID_RECIPE},
      {"zero volume", Recipe(1, 2, {{1, 1, 0.0f}}), E_INVALID_RECIPE},
      {"negative volume", Recipe(1, 2, {{0, 0, -10.0f}}), E_INVALID_RECIPE},
      {"volume not a number", Recipe(1, 2, {{0, 0, nan}}), E_INVALID_RECIPE},
      {"sample rack", Recipe(1, 2, {{7, 1, 100.0f}}), E_INVALID_RACK},
      {"sample tube past its rack", Recipe(1, 2, {{1, 61, 100.0f}}), E_INVALID_TUBE},
      {"destination rack", Recipe(5, 2, {{1, 1, 100.0f}}), E_INVALID_RACK},
      {"destination tube 0", Recipe(1, 0, {{1, 1, 100.0f}}), E_INVALID_TUBE},
      {"more than the tube holds", Recipe(1, 2, {{1, 1, 20000.0f}, {0, 0, 6000.0f}}), E_CODE_TUBE_TOO_SMALL},
  };
  // The log size taken before each row shows that a refused recipe sends nothing to the
  // instrument.
  for (const auto& row : rows) {
    const std::size_t before = emulator_->commands().size();
    EXPECT_EQ(s_->Mix(row.recipe), row.code) << row.name;
    EXPECT_EQ(emulator_->commands().size(), before) << row.name;
  }
}

TEST_F(DriverEndToEnd, PumpCommandsAndRecipesAreTraced) {
  // Volumes in the trace keep their point in a decimal-comma locale too.
  const platform::testing::CommaLocale comma;
  // Without such a locale the test still runs, but it only checks the trace under the C locale.
  if (!comma.in_c_locale()) std::cerr << "no decimal-comma locale: traced with the C locale\n";
  s_->SetDebugFolder(folder_.path());
  s_->SetDebugOn(true);
  ASSERT_EQ(s_->Dilutor_DrawSample(1, 1, 10, 1000), E_NO_ERROR);
  ASSERT_EQ(s_->Dilutor_ReleaseAll(20), E_NO_ERROR);
  s_->SetMixModes(0, 0);
  ASSERT_EQ(s_->Mix(Recipe(1, 2, {{0, 0, 100.0f}})), E_NO_ERROR);
  s_->SetDebugOn(false);
  const std::string trace = GeometryTestFolder::ReadText(folder_.file("SamplerDebug.txt"));
  // Each listed line must appear somewhere in the trace written while debugging was on.
  for (const char* line : {"# Dilutor Command: P230 #", "Dilutor Draw - Vol: 1000.000000\xB5l, Steps:230",
                           "## Clear Accessory Buffer ##", "# Not Busy #", "RECIPE --> numSamples: 1",
                           "RECIPE --> sample1_vol: 100.000000"})
    EXPECT_NE(trace.find(line), std::string::npos) << line;
}

TEST_F(DriverEndToEnd, AlignResetsAndSendsThePlatenAndRacksAgain) {
  ASSERT_EQ(s_->GotoTube(2, 5), E_NO_ERROR);
  TCallbackRecorder ev;
  // Attached after the first move, so that only the align's callbacks are recorded.
  ev.AttachMoves(*s_);
  // Declared after the recorder, so it is destroyed first and stops polling before the recorder
  // goes.
  TOnlinePoller poller(*s_, 10ms);  // polls go on during the reset
  ASSERT_EQ(s_->GoToAlign(), E_NO_ERROR);
  EXPECT_EQ(ev.Completed(), (std::vector<int>{midAlign}));
  const emu::State st = emulator_->state();
  EXPECT_EQ(st.tube, 0);
  EXPECT_DOUBLE_EQ(st.z_mm, 160);  // probe down in the rinse station
  EXPECT_EQ(Count("reset"), 1u);
  EXPECT_EQ(Count("set_mat(0)"), 1u);
  // Each of the five racks of platen 0 is expected to be sent exactly once.
  for (const char* rack : {"set_rack(0,6)", "set_rack(1,60)", "set_rack(2,60)", "set_rack(3,60)", "set_rack(4,6)"})
    EXPECT_EQ(Count(rack), 1u) << rack;
  EXPECT_TRUE(s_->GetSamplerOnlineState());
  EXPECT_EQ(s_->DoGetCurrentTube(), 0);
}

}  // namespace
}  // namespace ostrel64
