// The settings file as a hostile operator may have edited it, end to end against the
// instrument emulator: every value out of range is replaced by its default with a line in the
// trace, and the instrument receives nothing it would refuse. A refused settings write during
// the online set-up reaches the error callback and the set-up runs again at the next poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "ostrel64/driver/testing/UOnlinePoller.h"
#include "ostrel64/driver/testing/CallbackRecorder.h"
#include "ostrel64/driver/testing/Recipe.h"
#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/UServerSettings.h"
#include "ostrel64/geometry/tests/GeometryTestFolder.h"
#include "platform/ini/ini_file.h"
#include "platform/testing/wait_until.h"

namespace ostrel64 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TSetting {
  const char* section;
  const char* key;
  const char* text;
};

constexpr const char* kSpeed = "SPEED SETTINGS PARAMETERS";
constexpr const char* kMedium = "MEDIUM SPEED PARAMETERS";  // chosen by the default "Speed" of 2
constexpr const char* kDiluter = "DILUTER PARAMETERS";
constexpr const char* kPremix = "PEREMIX PARAMETERS";
constexpr const char* kPort = "COM port parameters";

class HostileSettings : public ::testing::Test {
 protected:
  // Order matters here: the ports folder is set before the emulator starts, so the driver's "COM1"
  // resolves to the emulator's link. The default settings file is written before the metrics model
  // is built from ini_, and that model is published through _AutosamplerMetrics for the driver's
  // use.
  void SetUp() override {
    ::setenv("OSTREL64_PORTS_DIR", folder_.path().c_str(), 1);  // the port COM1 is the emulator's
    emulator_ = std::make_unique<emu::Emulator>(emu::Options{.link_path = fs::path(folder_.path()) / "COM1"});
    emulator_->start();
    WriteSettings({});
    model_ = std::make_unique<TvOstrel6XSamplerMetrics>(1, ini_);
    _AutosamplerMetrics = model_.get();
  }
  // The driver goes first, then the emulator it talks to, and last the global pointer, so no later
  // test sees a model that no longer exists.
  void TearDown() override {
    s_.reset();
    emulator_.reset();
    _AutosamplerMetrics = nullptr;
  }

  // The settings file with every default, then the given values.
  void WriteSettings(const std::vector<TSetting>& values) {
    // Each call rewrites the whole file from defaults, so a hostile value from an earlier row
    // never carries into the next one.
    ASSERT_TRUE(WriteDefaultServerSettings(ini_, folder_.file("libostrel64.so")).ok());
    platform::ini::IniFile file(ini_);
    ASSERT_TRUE(file.load().ok());
    // Entries are applied in order, so a later entry for the same section and key replaces an
    // earlier one.
    for (const TSetting& v : values) ASSERT_TRUE(file.document().set(v.section, v.key, v.text).ok());
    ASSERT_TRUE(file.save().ok());
  }

  // A driver on the emulator's port, its trace on, not yet online.
  void Connect() {
    // The old driver is released before the new one opens the same COM1 link.
    s_.reset();
    s_ = std::make_unique<TOstrel6xRS232Sampler>(TRS232SamplerConfig(ini_));
    s_->SetPauseScale(0.05);
    ASSERT_TRUE(s_->OpenPortOK()) << s_->LastPortError();
    // Tracing restarts after the port is open, so Trace reads the file this driver writes.
    RestartTrace();
  }
  void RestartTrace() {
    // The folder changes while tracing is off, and tracing is switched on again afterwards, so
    // SamplerDebug.txt is written in folder_.
    s_->SetDebugOn(false);
    s_->SetDebugFolder(folder_.path());
    s_->SetDebugOn(true);
  }
  std::string Trace() const { return GeometryTestFolder::ReadText(folder_.file("SamplerDebug.txt")); }

  // Counts exact matches of command among the commands the emulator recorded from index mark
  // onward. With mark 0, everything since the emulator started is counted, including the online
  // set-up. mark must not exceed the number of recorded commands.
  std::size_t CountSince(std::size_t mark, const std::string& command) const {
    const auto c = emulator_->commands();
    return static_cast<std::size_t>(std::count(c.begin() + static_cast<std::ptrdiff_t>(mark), c.end(), command));
  }

  GeometryTestFolder folder_;
  std::string ini_ = folder_.file("Ostrel64.ini");
  std::unique_ptr<emu::Emulator> emulator_;
  std::unique_ptr<TvOstrel6XSamplerMetrics> model_;
  std::unique_ptr<TOstrel6xRS232Sampler> s_;
};

TEST_F(HostileSettings, SpeedValuesOutOfRangeAreSentAsTheirDefaults) {
  struct Row {
    std::vector<TSetting> file;  // the first one is the hostile value the trace names
    const char* sent;            // what the instrument receives in its place
  };
  // Each row rewrites the file, reloads the speed settings while online and expects one write of
  // the default. For example, stpr_x_vf "0" is replaced, and the instrument receives 5.750000.
  const Row rows[] = {
      {{{kMedium, "stpr_x_vf", "0"}}, "conf_write(stpr_x_vf,5.750000)"},
      {{{kMedium, "stpr_x_vi", "-1"}}, "conf_write(stpr_x_vi,0.300000)"},
      {{{kMedium, "stpr_t_vf", "25"}}, "conf_write(stpr_t_vf,5.500000)"},
      {{{kMedium, "stpr_zd_a", "1e9"}}, "conf_write(stpr_zd_a,1.500000)"},
      {{{kMedium, "stpr_x_j", "nan"}}, "conf_write(stpr_x_j,0.000300)"},
      {{{kMedium, "stpr_zu_j", "0.0000001"}}, "conf_write(stpr_zu_j,0.000300)"},  // would be sent as 0
      {{{kMedium, "tm_time", "-5"}}, "conf_write(tm_time,0.000000)"},
      {{{kMedium, "sp_mode", "9"}}, "conf_write(sp_mode,0.000000)"},
      {{{kMedium, "move_z_min", "500"}}, "conf_write(move_z_min,0.000000)"},
      {{{kSpeed, "Tube Clearance Height", "-1000000"}}, "conf_write(move_z_max,160.000000)"},
      {{{kSpeed, "Tube Clearance Height", "163"}}, "conf_write(move_z_max,160.000000)"},
      {{{kSpeed, "Speed", "0"}}, "conf_write(stpr_x_vf,5.750000)"},  // no section: every default
      {{{kSpeed, "Probe Down", "-3"}, {kSpeed, "Custom Probe", "Y"}}, "conf_write(stpr_zd_vf,3.000000)"},
      {{{"PROBE UP SLOW PARAMETERS", "stpr_zu_vf", "0,0"}, {kSpeed, "Custom Probe", "Y"}},
       "conf_write(stpr_zu_vf,0.750000)"},
  };
  Connect();
  ASSERT_TRUE(s_->GetOnlineState());
  for (const Row& row : rows) {
    const TSetting& bad = row.file.front();
    SCOPED_TRACE(std::string(bad.section) + " / " + bad.key + " = " + bad.text);
    WriteSettings(row.file);
    RestartTrace();
    // The mark is taken just before the load, so writes from Connect and from earlier rows are not
    // counted.
    const std::size_t mark = emulator_->commands().size();
    ASSERT_EQ(s_->LoadSpeedParametersFromIniFile(), E_NO_ERROR) << s_->LastProtocolError();
    EXPECT_EQ(CountSince(mark, row.sent), 1u);
    // The trace must name the section, the key and the raw text in quotes, exactly as the file
    // held it.
    EXPECT_NE(Trace().find(std::string("*** Settings: [") + bad.section + "] " + bad.key + " = \"" + bad.text + "\""),
              std::string::npos)
        << Trace();
    // The probe rises to the top whatever the clearance read.
    ASSERT_EQ(s_->ProbeUp(), E_NO_ERROR);
    // Both hostile clearances, -1000000 and 163, are sent as 160, and the probe still ends at z 0.
    EXPECT_DOUBLE_EQ(emulator_->state().z_mm, 0);
  }
  // Checked once, after all rows: the instrument refused no command at any point.
  EXPECT_EQ(emulator_->refused(), std::vector<std::string>{});
}

TEST_F(HostileSettings, ValuesInRangeAreSentAsTheFileHoldsThem) {
  WriteSettings({{kMedium, "stpr_x_vf", "20"},
                 {kMedium, "stpr_zd_j", "0.000001"},
                 {kSpeed, "Tube Clearance Height", "0"}});
  Connect();
  ASSERT_TRUE(s_->GetOnlineState());
  // Counting from 0 covers the online set-up, so each in-range value was sent there exactly once
  // and unchanged.
  EXPECT_EQ(CountSince(0, "conf_write(stpr_x_vf,20.000000)"), 1u);
  EXPECT_EQ(CountSince(0, "conf_write(stpr_zd_j,0.000001)"), 1u);
  EXPECT_EQ(CountSince(0, "conf_write(move_z_max, 0.000000)"), 1u);
  // When nothing was replaced, no "*** Settings:" line appears.
  EXPECT_EQ(Trace().find("*** Settings:"), std::string::npos) << Trace();
  EXPECT_EQ(emulator_->refused(), std::vector<std::string>{});
}

TEST_F(HostileSettings, MixValuesOutOfRangeTakeTheirDefaultsAndTheMixStaysInRange) {
  struct Row {
    TSetting bad;
    // A pointer to member, so one loop can check whichever TDiluterSettings field a row targets.
    int TDiluterSettings::*field;
    int expected;
  };
  // Example: "Mix Cycles" 11 is out of range, so SSMixCycles takes its default of 1.
  const Row rows[] = {
      {{kDiluter, "Sample Draw Rate", "0"}, &TDiluterSettings::SampleDrawSpeed, 10},
      {{kDiluter, "Diluent Draw Rate", "100000"}, &TDiluterSettings::DiluentDrawSpeed, 120},
      {{kDiluter, "Sample Dispensing Rate", "131"}, &TDiluterSettings::SampleReleaseSpeed, 10},
      {{kDiluter, "Sampling Height", "-5"}, &TDiluterSettings::SamplePickupHeight, 5},
      {{kDiluter, "Dispensing Height", "161"}, &TDiluterSettings::SampleReleaseHeight, 10},
      {{kDiluter, "Backlash Steps", "-2147483648"}, &TDiluterSettings::BacklashSteps, 0},
      {{kDiluter, "Sampler Valve Volume", "99999"}, &TDiluterSettings::SamplerValveVolume, 25},
      {{kDiluter, "Mix Cycles", "11"}, &TDiluterSettings::SSMixCycles, 1},
      {{kDiluter, "Mix Sampling Volume", "23"}, &TDiluterSettings::SSSampleVolume, 9},
      {{kDiluter, "MixSamplingRate", "-1"}, &TDiluterSettings::SSSampleRate, 13},
      {{kDiluter, "Mix Dispensing Height", "2.5"}, &TDiluterSettings::SSDispenseHeight, 15},
      {{kPremix, "PreMix Cycles", "1000"}, &TDiluterSettings::PreMixSSMixCycles, 1},
      {{kPremix, "PreMix Sampling Height", "1e3"}, &TDiluterSettings::PreMixSSSamplingHeight, 15},
      {{kPremix, "PreMix Dispensing Rate", "0"}, &TDiluterSettings::PreMixSSDispenseRate, 13},
  };
  Connect();
  ASSERT_TRUE(s_->GetOnlineState());
  std::vector<TSetting> all;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.bad.section) + " / " + row.bad.key + " = " + row.bad.text);
    // Each row writes only its own hostile value over the defaults.
    WriteSettings({row.bad});
    RestartTrace();
    ASSERT_EQ(s_->LoadMixParametersFromIniFile(), E_NO_ERROR);
    // The field is read back from the driver after loading and must hold the row's default.
    EXPECT_EQ(s_->DiluterSettings().*row.field, row.expected);
    EXPECT_NE(Trace().find(std::string("*** Settings: [") + row.bad.section + "] " + row.bad.key + " = \"" +
                           row.bad.text + "\""),
              std::string::npos)
        << Trace();
    // Rows are gathered here so that every hostile value can be applied at once after the loop.
    all.push_back(row.bad);
  }
  // All at once, then a dilution with a custom mix and a pre-mix: the instrument and the
  // pump accept every command.
  WriteSettings(all);
  ASSERT_EQ(s_->LoadMixParametersFromIniFile(), E_NO_ERROR);
  s_->SetMixModes(2, 2);
  EXPECT_EQ(s_->Mix(Recipe(1, 2, {{1, 1, 500.0f}})), E_NO_ERROR);
  ASSERT_EQ(s_->GotoTube(1, 4), E_NO_ERROR);
  EXPECT_EQ(s_->ProbeDown(20), E_NO_ERROR);
  // Covers the mix, the tube move and the probe descent: none of their commands was refused.
  EXPECT_EQ(emulator_->refused(), std::vector<std::string>{});
}

TEST_F(HostileSettings, PortValuesOutOfRangeTakeTheirDefaultsAndTheLineStillWorks) {
  const std::vector<TSetting> file = {{kPort, "Data Bits", "99"},
                                      {kPort, "Baud Rate", "-5"},
                                      {kPort, "Parity", "even"},
                                      {kPort, "Stop Bits", "3"},
                                      {kPort, "Port", "COMx"}};
  WriteSettings(file);
  Connect();
  // The configuration is read back after construction from ini_. Each of the five fields holds its
  // default, not the file's text.
  const TRS232SamplerConfig cfg = s_->Config();
  EXPECT_EQ(cfg.DataBits, 8);
  EXPECT_EQ(cfg.BaudRate, 9600);
  EXPECT_EQ(cfg.Parity, 0);
  EXPECT_EQ(cfg.StopBits, 0);
  EXPECT_EQ(cfg.CommPort, 1);
  // Going online proves the defaults give a working line.
  EXPECT_TRUE(s_->GetOnlineState());
  const std::string trace = Trace();
  // Every one of the five entries must appear in the trace with its raw text.
  for (const TSetting& v : file)
    EXPECT_NE(trace.find(std::string("*** Settings: [") + kPort + "] " + v.key + " = \"" + v.text + "\""),
              std::string::npos)
        << v.key << "\n"
        << trace;
}

TEST_F(HostileSettings, RefusedSetUpWriteIsReportedAndTheSetUpRunsAgainAtTheNextPoll) {
  // The instrument refuses the first settings write of two set-ups in a row.
  emulator_->inject({.kind = emu::FaultKind::ErrReply, .command = "conf_write", .err = E_CONFIG_VAR_OUT_OF_RANGE,
                     .count = 2});
  Connect();
  TCallbackRecorder ev;
  ev.AttachMoves(*s_);

  // The first online check runs the set-up, which meets the first refusal.
  ASSERT_TRUE(s_->GetOnlineState());
  EXPECT_FALSE(s_->SetupComplete());
  EXPECT_EQ(ev.Errors(), std::vector<int>{E_CONFIG_VAR_OUT_OF_RANGE});
  // The set-up stops at the refusal, so the later echo-off write is never sent.
  EXPECT_EQ(CountSince(0, "conf_write(hip_a_echo, 0)"), 0u);  // stopped at the refused write
  EXPECT_NE(Trace().find("Online set-up failed with error 20"), std::string::npos) << Trace();

  // The second check runs the set-up again and is refused again. The error list is unchanged, so a
  // repeated refusal is not reported a second time.
  ASSERT_TRUE(s_->GetOnlineState());  // refused again: tried, not told twice
  EXPECT_FALSE(s_->SetupComplete());
  EXPECT_EQ(ev.Errors(), std::vector<int>{E_CONFIG_VAR_OUT_OF_RANGE});

  {
    // The poller checks every 10 ms until the set-up completes. Its scope ends before the counts,
    // so it sends nothing further.
    TOnlinePoller poller(*s_, 10ms);
    ASSERT_TRUE(platform::testing::WaitUntil([&] { return s_->SetupComplete(); }, 20s));
  }
  // Three writes of the set-up's first value: two refused and one accepted.
  EXPECT_EQ(CountSince(0, "conf_write(stpr_x_vi,0.200000)"), 3u);
  // The echo-off write and dip_read come later in the set-up, so only the completed set-up reaches
  // them.
  EXPECT_EQ(CountSince(0, "conf_write(hip_a_echo, 0)"), 1u);
  EXPECT_EQ(CountSince(0, "dip_read"), 1u);
  EXPECT_FALSE(emulator_->state().echo);
  // Across all three set-ups, the single error reported at the first refusal is still the only
  // one.
  EXPECT_EQ(ev.Errors(), std::vector<int>{E_CONFIG_VAR_OUT_OF_RANGE});
}

}  // namespace
}  // namespace ostrel64
