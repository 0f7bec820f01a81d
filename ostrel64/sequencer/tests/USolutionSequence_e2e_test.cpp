// One walk of the sequencer on the real driver against the instrument emulator: find-first,
// find-next across a tray change (the loading guide parks the arm first), move-to, rinse and
// park, with the emulator's arm checked at every tube.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "emulator/Emulator.h"
#include "emulator/Instrument.h"
#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/sequencer/USolutionSequence.h"
#include "ostrel64/sequencer/tests/SequencerFixture.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64 {
namespace {

namespace fs = std::filesystem;

// Builds the real stack from the bottom: the emulator on a link file, the RS232 driver on that
// port, the sequencer driver adapter over the driver, then the sequencer over the adapter.
class SequencerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ports_ = fs::path(ports_folder_.path()) / "ports";
    fs::create_directories(ports_);
    ::setenv("OSTREL64_PORTS_DIR", ports_.c_str(), 1);
    emulator_ = std::make_unique<emu::Emulator>(emu::Options{.link_path = ports_ / "COM1"});
    emulator_->start();
    TRS232SamplerConfig cfg(ports_folder_.file("Ostrel64.ini"));
    cfg.CommPort = 1;
    // The global metrics is set before the driver is built and cleared only in TearDown, once
    // every object that may read it is gone.
    _AutosamplerMetrics = &f_.metrics();
    driver_ = std::make_unique<TOstrel6xRS232Sampler>(cfg);
    // Pauses scaled to 0.05 keep the walk short against the emulator.
    driver_->SetPauseScale(0.05);
    // Open and online are asserted here, so a broken link stops the test with the port error
    // before any move.
    ASSERT_TRUE(driver_->OpenPortOK()) << driver_->LastPortError();
    ASSERT_TRUE(driver_->GetOnlineState());
    port_ = std::make_unique<TSamplerSequencerDriver>(*driver_);
    port_->OnError = [this](std::int32_t code) { errors_.push_back(code); };
    sso_ = std::make_unique<TSolutionSequenceObject>(port_.get(), &f_.metrics());
    // Returning true accepts every tray change; guides_ counts them for the test body.
    sso_->LoadingGuide = [this](std::intptr_t, bool, int, bool) {
      // The arm is parked while the operator changes the tray.
      const emu::State st = emulator_->state();
      EXPECT_EQ(st.tube, 0);
      EXPECT_DOUBLE_EQ(st.z_mm, 0);
      ++guides_;
      return true;
    };
    ASSERT_TRUE(sso_->SSO_GetOnlineState());
  }
  // Objects are released in reverse order of construction, so each one goes before the object it
  // points at.
  void TearDown() override {
    sso_.reset();
    port_.reset();
    driver_.reset();
    emulator_.reset();
    _AutosamplerMetrics = nullptr;
  }
  // The arm over the instrument's rack and tube, probe down.
  void ExpectArmAt(int rack, int tube) {
    // Rack and tube are the instrument's numbers, not the sequence's: sequence rack 2 is
    // instrument rack 1, and rack 8, on the second tray, is instrument rack 2.
    const emu::State st = emulator_->state();
    const auto [x, y] = emu::Instrument::tube_position(rack, tube);
    EXPECT_EQ(st.rack, rack);
    EXPECT_EQ(st.tube, tube);
    EXPECT_DOUBLE_EQ(st.x_mm, x);
    EXPECT_DOUBLE_EQ(st.y_mm, y);
    EXPECT_GT(st.z_mm, 0);
  }

  platform::testing::TempFolder ports_folder_;
  SequencerFixture f_;
  fs::path ports_;
  std::unique_ptr<emu::Emulator> emulator_;
  std::unique_ptr<TOstrel6xRS232Sampler> driver_;
  std::unique_ptr<TSamplerSequencerDriver> port_;
  std::unique_ptr<TSolutionSequenceObject> sso_;
  std::vector<std::int32_t> errors_;
  int guides_ = 0;
};

TEST_F(SequencerEndToEnd, WalkAcrossTwoTraysThenMoveRinseAndPark) {
  // Gives ProbeDown a nonzero height, which ExpectArmAt checks as z above zero.
  f_.metrics().FProbeDownHeight = 100;
  TvSolList& list = sso_->Sequence().SolutionList();
  AddSolution(list, {.type = 5, .rack = 2, .tube = 3});
  AddSolution(list, {.type = 5, .rack = 5, .tube = 2});
  AddSolution(list, {.type = 5, .rack = 8, .tube = 4});  // tray 2, its third position
  AddSolution(list, {.type = 9, .rack = 3, .tube = 6, .label = "Blank"});

  ASSERT_TRUE(sso_->SSO_FindFirst(5));
  // Sequence rack 2 is the second position of tray 1, so the arm sits over instrument rack 1.
  ExpectArmAt(1, 3);
  ASSERT_TRUE(sso_->SSO_FindNext(5));
  ExpectArmAt(4, 2);
  ASSERT_TRUE(sso_->SSO_FindNext(5));
  // Rack 8 is position 3 of tray 2 (five racks per tray), so one loading guide ran, with the arm
  // parked, before this move.
  EXPECT_EQ(guides_, 1);
  ExpectArmAt(2, 4);
  // The sampling text names the sequence's rack and tube, not the instrument's.
  EXPECT_EQ(sso_->SSO_GetState(), "The Sampler is currently sampling rack 8, tube 4");

  // Type and number 0 find the solution by its label; the Blank on rack 3 is back on tray 1, so
  // another guide runs.
  ASSERT_TRUE(sso_->SSO_MoveTo(0, 0, "Blank"));
  EXPECT_EQ(guides_, 2);  // back to the first tray
  ExpectArmAt(2, 6);
  // After a move-to, the text gives the instrument's numbers: sequence rack 3 reads as rack 2.
  EXPECT_EQ(sso_->SSO_GetState(), "The Sampler is at rack 2, tube 6");

  ASSERT_TRUE(sso_->SSO_Rinse());
  EXPECT_EQ(emulator_->state().tube, 0);
  // Rinsing takes the arm off every tube and sets the emulator's first relay to '1'.
  EXPECT_EQ(emulator_->state().relays[0], '1');
  EXPECT_EQ(sso_->SSO_GetState(), "The Sampler has rinsed");

  ASSERT_TRUE(sso_->SSO_Park());
  EXPECT_EQ(emulator_->state().tube, 0);
  EXPECT_DOUBLE_EQ(emulator_->state().z_mm, 0);
  EXPECT_EQ(sso_->SSO_GetState(), "The Sampler has parked");
  // No driver error reached OnError at any step of the walk.
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
}  // namespace ostrel64
