/*
 * Drives the instrument's command handler directly, with lines already cut and without a line or a
 * clock that advances. Each test calls handle with bare command text at one fixed time point and
 * checks the reply, echo, motion delay or kept state. Commands for the diluter pump go in as
 * aux_write packets built by Pump::packet, and their answers come back through aux_read. The last
 * test follows liquid and air through the syringe between places, reservoir and waste.
 */
#include "emulator/Instrument.h"

#include <gtest/gtest.h>

#include <vector>

namespace emu {
namespace {

using namespace std::chrono_literals;
// Every call passes this same point, so motion delays are only reported in the Response, never
// waited out.
const Instrument::Clock::time_point t0{};

// Runs `before` on a fresh instrument, then `command`; returns the reply line without CR.
std::string reply_after(const std::vector<std::string>& before, const std::string& command) {
  Instrument inst;
  // The replies to these commands are dropped; only their effect on state counts.
  for (const auto& c : before) inst.handle(c, t0);
  std::string r = inst.handle(command, t0).reply;
  // Every reply ends in CR, which is stripped so the rows compare plain text.
  EXPECT_EQ(r.back(), '\r') << command;
  r.pop_back();
  return r;
}

TEST(Instrument, RepliesToEachCommand) {
  struct Row {
    std::vector<std::string> before;
    std::string command, reply;
  };
  const Row rows[] = {
      {{}, "position_read", "OK(0.0,0.0,0.0)"},
      {{"move_xy(120,45)", "move_z(37.5)"}, "position_read", "OK(120.0,45.0,37.5)"},
      {{"move_sample(1,8)"}, "position_read", "OK(155.0,45.0,0.0)"},
      {{"move_sample(2,3)", "move_sample(0,0)"}, "position_read", "OK(0.0,0.0,0.0)"},
      {{"move_xy(100,100)", "move_z(160)", "reset"}, "position_read", "OK(0.0,0.0,0.0)"},
      {{}, "position_read()", "OK(0.0,0.0,0.0)"},
      {{}, "&", "OK(EMU-SAMPLER 1.00)"},
      {{}, "move_sample(4,120)", "OK"},
      {{}, "set_rack(1,11)", "OK"},
      {{}, "set_mat(2)", "OK"},
      {{}, "dip_read", "OK(0)"},
      {{}, "relay_read", "OK(0000)"},
      {{"relay_write(a,1)", "relay_write(c,1)", "relay_write(a,0)"}, "relay_read", "OK(0010)"},
      {{}, "conf_write(stpr_x_vf,5.750000)", "OK"},
      {{}, "conf_write(stpr_z_j,0.000200)", "OK"},
      {{}, "conf_write(tm_time,0.000000)", "OK"},
      {{}, "conf_write(move_z_max,160.000000)", "OK"},
      {{}, "conf_write(hip_a_echo, 0)", "OK"},
      {{}, "error_read", "OK(0)"},
      {{}, "aux_read", "OK()"},
      {{}, "aux_write(--" + Pump::packet("Q") + "--)", "OK"},
      // Unknown and malformed commands.
      {{}, "fly_away", "ERR(16)"},
      {{}, "POSITION_READ", "ERR(16)"},
      {{}, "move_sample(1,2", "ERR(16)"},
      {{}, "move_sample(1,2)x", "ERR(16)"},
      {{}, "aux_write(--" + Pump::packet("Q") + "--", "ERR(16)"},
      // Parameter counts.
      {{}, "move_sample(1)", "ERR(17)"},
      {{}, "move_sample(1,2,3)", "ERR(17)"},
      {{}, "move_z", "ERR(17)"},
      {{}, "reset(1)", "ERR(17)"},
      {{}, "conf_write(stpr_x_vf)", "ERR(17)"},
      // Parameters out of range or not numbers.
      {{}, "move_sample(5,1)", "ERR(18)"},
      {{}, "move_sample(-1,1)", "ERR(18)"},
      {{}, "move_sample(1,121)", "ERR(18)"},
      {{}, "move_sample(1,2.5)", "ERR(18)"},
      {{}, "move_sample(a,b)", "ERR(18)"},
      {{}, "move_xy(601,10)", "ERR(18)"},
      {{}, "move_xy(10,-1)", "ERR(18)"},
      {{}, "move_z(160.5)", "ERR(18)"},
      {{}, "move_z(nan)", "ERR(18)"},
      {{}, "set_mat(3)", "ERR(18)"},
      {{}, "set_rack(5,60)", "ERR(18)"},
      {{}, "set_rack(1,150)", "ERR(18)"},
      {{}, "relay_write(e,1)", "ERR(18)"},
      {{}, "relay_write(a,2)", "ERR(18)"},
      {{}, "aux_write(" + Pump::packet("Q") + ")", "ERR(18)"},
      // Configuration variables and values.
      {{}, "conf_write(stpr_q_vf,1.0)", "ERR(19)"},
      {{}, "conf_write(stpr_x_speed,1.0)", "ERR(19)"},
      {{}, "conf_write(warp,1)", "ERR(19)"},
      {{}, "conf_write(stpr_x_vf,0.000000)", "ERR(20)"},
      {{}, "conf_write(stpr_x_vf,21)", "ERR(20)"},
      {{}, "conf_write(stpr_x_vf,fast)", "ERR(20)"},
      {{}, "conf_write(move_z_max,-1.000000)", "ERR(20)"},
      {{}, "conf_write(hip_a_echo,0.5)", "ERR(20)"},
      {{}, "conf_write(hip_a_echo,2)", "ERR(20)"},
      // error_read reports the last error once.
      {{"move_z(999)"}, "error_read", "ERR(18)"},
      {{"move_z(999)", "error_read"}, "error_read", "OK(0)"},
      {{"fly_away", "reset"}, "error_read", "OK(0)"},
  };
  // Each row runs on a fresh instrument, and the streamed command names the failing row.
  for (const Row& row : rows) EXPECT_EQ(reply_after(row.before, row.command), row.reply) << row.command;
}

TEST(Instrument, KeepsState) {
  Instrument inst;
  inst.handle("move_sample(3,7)", t0);
  inst.handle("move_z(150)", t0);
  inst.handle("set_rack(4,11)", t0);
  inst.handle("set_mat(1)", t0);
  inst.handle("relay_write(d,1)", t0);
  inst.handle("conf_write(stpr_t_a, 1.500000)", t0);
  EXPECT_EQ(inst.rack(), 3);
  EXPECT_EQ(inst.tube(), 7);
  EXPECT_DOUBLE_EQ(inst.z(), 150);
  EXPECT_EQ(inst.rack_type(4), 11);
  // Only rack 4 was set, so rack 0 keeps its type 6.
  EXPECT_EQ(inst.rack_type(0), 6);
  EXPECT_EQ(inst.platen_type(), 1);
  // Relays a to d are indices 0 to 3; relay_write(d,1) set the last one.
  EXPECT_EQ(inst.relays()[3], '1');
  EXPECT_DOUBLE_EQ(inst.config("stpr_t_a"), 1.5);

  // A rejected command changes nothing.
  inst.handle("move_sample(3,500)", t0);
  inst.handle("set_rack(4,999)", t0);
  EXPECT_EQ(inst.tube(), 7);
  EXPECT_EQ(inst.rack_type(4), 11);
}

TEST(Instrument, EchoesUntilSwitchedOff) {
  Instrument inst;
  Response r = inst.handle("position_read", t0);
  EXPECT_EQ(r.echo, "position_read\r");
  // The command that switches echo off is still echoed; the next is not.
  r = inst.handle("conf_write(hip_a_echo, 0)", t0);
  EXPECT_EQ(r.echo, "conf_write(hip_a_echo, 0)\r");
  EXPECT_EQ(r.reply, "OK\r");
  EXPECT_FALSE(inst.echo());
  r = inst.handle("fly_away", t0);
  EXPECT_EQ(r.echo, "");
  EXPECT_EQ(r.reply, "ERR(16)\r");
  r = inst.handle("conf_write(hip_a_echo,1)", t0);
  EXPECT_EQ(r.echo, "");
  EXPECT_EQ(inst.handle("&", t0).echo, "&\r");
}

TEST(Instrument, RejectEchoesAndAnswersTheGivenError) {
  Instrument inst;
  // Answers as a failed command would: echoed because echo is on, no motion, and the error kept
  // for error_read.
  Response r = inst.reject("move_sample(1,1)", 13);
  EXPECT_EQ(r.echo, "move_sample(1,1)\r");
  EXPECT_EQ(r.reply, "ERR(13)\r");
  EXPECT_EQ(inst.tube(), 0);
  EXPECT_EQ(inst.handle("error_read", t0).reply, "ERR(13)\r");
}

TEST(Instrument, MotionTakesTimeScaledAndOnlyForMoves) {
  Instrument inst(1.0);
  // 150 ms settle + 300 mm at 300 mm/s
  EXPECT_EQ(std::chrono::round<std::chrono::milliseconds>(inst.handle("move_xy(300,0)", t0).delay), 1150ms);
  // From z 0 to 100. move_z(0) below covers the same 100 mm back at half scale: 1100 / 2 = 550 ms.
  EXPECT_EQ(std::chrono::round<std::chrono::milliseconds>(inst.handle("move_z(100)", t0).delay), 1100ms);
  EXPECT_EQ(inst.handle("position_read", t0).delay, Instrument::Clock::duration::zero());
  // A rejected move takes no time.
  EXPECT_EQ(inst.handle("move_z(999)", t0).delay, Instrument::Clock::duration::zero());
  inst.set_motion_scale(0.5);
  EXPECT_EQ(std::chrono::round<std::chrono::milliseconds>(inst.handle("move_z(0)", t0).delay), 550ms);
  inst.set_motion_scale(0);
  // Scale 0 removes even the time of reset.
  EXPECT_EQ(inst.handle("reset", t0).delay, Instrument::Clock::duration::zero());
}

TEST(Instrument, TunnelsPumpPacketsAndFetchesTheAnswer) {
  Instrument inst;
  EXPECT_EQ(inst.handle("aux_write(--" + Pump::packet("W4") + "--)", t0).reply, "OK\r");
  // Answer to W4: status 0x60 is idle with no error. Its checksum is 0x02 ^ 0x30 ^ 0x60 ^ 0x03 =
  // 0x51.
  const std::string answer = "OK(--\xFF\x02" "0\x60\x03\x51--)\r";
  EXPECT_EQ(inst.handle("aux_read", t0).reply, answer);
  EXPECT_TRUE(inst.pump().initialised());
  // The answer is consumed by its read.
  EXPECT_EQ(inst.handle("aux_read", t0).reply, "OK()\r");
}

TEST(Instrument, WithoutPumpReadsAreEmpty) {
  Instrument inst;
  inst.set_pump_present(false);
  // The tunnelled write is still accepted with OK.
  EXPECT_EQ(inst.handle("aux_write(--" + Pump::packet("Q") + "--)", t0).reply, "OK\r");
  EXPECT_EQ(inst.handle("aux_read", t0).reply, "OK()\r");
}

TEST(Instrument, ReportsTravellingRinse) {
  Instrument inst;
  inst.set_travelling_rinse(true);
  // The travelling rinse shows as 1 in dip_read.
  EXPECT_EQ(inst.handle("dip_read", t0).reply, "OK(1)\r");
}

// The syringe as a column: a draw through the probe enters at the probe end (air above the
// liquid, liquid of the tube under the probe when it is down), diluent at the reservoir end;
// a dispense through the probe pushes the probe end out first.
TEST(Instrument, AccountsLiquidAndAirPerPlace) {
  Instrument inst;
  // Wraps each pump command as the driver does; the replies are not checked.
  const auto pump = [&](const std::string& command) {
    inst.handle("aux_write(--" + Pump::packet(command) + "--)", t0);
  };
  // Initialises the pump, then turns the valve to the probe side (o2). o0 and o3 later lead to the
  // reservoir and to waste.
  pump("W4");
  pump("o2");
  inst.handle("move_sample(1,1)", t0);
  // z 0 leaves the probe in air, while z 155 puts it in the tube's liquid.
  inst.handle("move_z(0)", t0);
  pump("P100");  // air
  inst.handle("move_z(155)", t0);
  pump("P200");  // liquid of tube (1,1)
  pump("o0");
  pump("P300");  // diluent, at the other end
  // The probe end holds the 200 liquid drawn last, behind it the 100 air, and at the reservoir end
  // the 300 diluent.
  ASSERT_EQ(inst.syringe().size(), 3u);
  EXPECT_FALSE(inst.syringe().front().air);
  inst.handle("move_sample(1,2)", t0);
  inst.handle("move_z(150)", t0);
  pump("o2");
  // Pushes the probe end first into tube (1,2): 200 liquid, 100 air, then 100 of the diluent. That
  // gives liquid_in 300, air_in 100 and a net of 300 there.
  pump("D400");  // 200 liquid, 100 air, 100 diluent
  pump("o3");
  // The diluent left, 300 - 100 = 200, goes to waste and empties the syringe.
  pump("D200");  // the rest of the diluent to waste
  const auto [x1, y1] = Instrument::tube_position(1, 1);
  const auto [x2, y2] = Instrument::tube_position(1, 2);
  EXPECT_EQ(inst.place(x1, y1).liquid_out, 200);
  EXPECT_EQ(inst.place(x2, y2).liquid_in, 300);
  EXPECT_EQ(inst.place(x2, y2).air_in, 100);
  EXPECT_EQ(inst.place(x2, y2).net(), 300);
  EXPECT_EQ(inst.waste_steps(), 200);
  EXPECT_TRUE(inst.syringe().empty());
  EXPECT_EQ(inst.pump().plunger(), 0);
}

}  // namespace
}  // namespace emu
