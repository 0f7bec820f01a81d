// The driver's operations on a scripted line: the command text each sends, the refusals of
// arguments out of range, the order of the callbacks, and the helpers of the pump protocol.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/driver/tests/DriverTestMetrics.h"
#include "ostrel64/driver/testing/CallbackRecorder.h"
#include "ostrel64/driver/testing/Recipe.h"
#include "ostrel64/driver/tests/FakeLineSampler.h"
#include "ostrel64/geometry/tests/GeometryTestFolder.h"
#include "platform/testing/sleeping_thread.h"
#include "platform/testing/manual_clock.h"

namespace ostrel64 {
namespace {

using testing::Chunks;
using testing::DriverTestMetrics;
using testing::FakeLineSampler;
using namespace std::chrono_literals;

// Replies come at once; a generous scale keeps slow (sanitizer) runs clear of the time-outs.
constexpr double kScale = 0.2;

// Answers every command at once; "relay_read" with relays b and c closed.
Chunks AnswerOk(const std::string& command) {
  // The relay_read reply carries one digit per relay, a to d. With '1' at b and c,
  // RelayStatesReadFromTheInstrument expects indexes 0 and 3 to read open and 1 and 2 closed.
  // Every other command, "aux_read" included, gets a bare OK.
  if (command == "relay_read") return {{"OK(0110)\r"}};
  return {{"OK\r"}};
}

// XOR of the bytes from STX to ETX, worked out here apart from the driver's own.
char PacketChecksum(const std::string& stxToEtx) {
  // The sum is kept in unsigned char so that bytes with the high bit set fold in without sign
  // extension. The result goes back to char so it can be appended to the line text.
  unsigned char sum = 0;
  for (char c : stxToEtx) sum ^= static_cast<unsigned char>(c);
  return static_cast<char>(sum);
}

// A pump command as the line carries it: FF 02 "2" "1" command 03 checksum inside
// "aux_write(--" ... "--)".
std::string Aux(const std::string& command) {
  // The body runs from STX through "2", "1" and the command to ETX. The checksum covers exactly
  // this body, while the 0xFF byte in front stays outside it. For "Q" the result must match the
  // literals in the pump-query row and in CommandPacketsAndTheirChecksums.
  const std::string body = std::string("\x02") + "21" + command + "\x03";
  return "aux_write(--\xFF" + body + PacketChecksum(body) + "--)";
}

// The pump's answer packet (address "0") with its status byte, in an "aux_read" reply.
std::string PumpAnswer(std::uint8_t status, int checksumDelta = 0) {
  // This is the same layout the driver parses, with address "0" and the status byte inside,
  // wrapped as an "aux_read" reply ended by CR. checksumDelta moves the checksum off its right
  // value; the wrong-checksum line uses a delta of 1.
  const std::string body = std::string("\x02") + "0" + static_cast<char>(status) + "\x03";
  // The sum is computed as an int and cast back to char, so it wraps to one byte. A delta of 1
  // therefore always yields a single byte that differs from the right checksum.
  return "OK(--\xFF" + body + static_cast<char>(PacketChecksum(body) + checksumDelta) + "--)\r";
}

// A line with an idle pump behind it: each pump command leaves one answer, which the next
// "aux_read" fetches; after that "aux_read" is empty.
testing::Script PumpLine() {
  // The flag is held by a shared_ptr so that every copy of the returned script shares one answer
  // state. This includes the copy that a wrapping lambda, such as the one in the stopped-recipe
  // test, captures.
  auto answerWaiting = std::make_shared<bool>(false);  // the script runs one command at a time
  return [answerWaiting](const std::string& command) -> Chunks {
    // Any "aux_write", whatever command it carries, leaves one idle answer waiting. A second write
    // before a read does not queue a second answer, so one "aux_read" drains it all.
    if (command.starts_with("aux_write(")) {
      *answerWaiting = true;
      return {{"OK\r"}};
    }
    // std::exchange both reads and clears the flag, so a waiting answer is handed out exactly
    // once. Later reads get the empty "OK()" until the next write. ReplyPackets shows that status
    // 0x60 parses as idle.
    if (command == "aux_read") return {{std::exchange(*answerWaiting, false) ? PumpAnswer(0x60) : "OK()\r"}};
    return AnswerOk(command);
  };
}

// The moves of the fixed test script: rack and tube, each followed by probe down and up.
std::vector<std::string> TestScriptLines() {
  // The twelve conf_write settings and the three set_rack lines lead the script in this order. The
  // comparison is exact text, so the order and the six decimals of each value all count.
  std::vector<std::string> lines = {
      "conf_write(stpr_x_j,0.000200)",  "conf_write(stpr_t_j,0.000200)", "conf_write(stpr_z_j,0.000200)",
      "conf_write(stpr_x_a,1.000000)",  "conf_write(stpr_t_a,1.000000)", "conf_write(stpr_z_a,1.000000)",
      "conf_write(stpr_x_vi,0.150000)", "conf_write(stpr_t_vi,0.150000)", "conf_write(stpr_z_vi,0.150000)",
      "conf_write(stpr_x_vf,6.000000)", "conf_write(stpr_t_vf,5.000000)", "conf_write(stpr_z_vf,6.000000)",
      "set_rack(1,60)",                 "set_rack(2,60)",                "set_rack(3,60)"};
  // There are thirty rack and tube pairs, each giving three lines. That adds 90 lines after the 15
  // setup lines, 105 in all.
  const std::pair<int, int> moves[] = {
      {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7},  {1, 8},  {1, 9},  {1, 10},
      {2, 4}, {3, 4}, {1, 5}, {2, 5}, {3, 5}, {1, 6}, {2, 6},  {3, 6},  {1, 7},  {2, 7},
      {3, 7}, {1, 8}, {2, 8}, {3, 8}, {1, 9}, {2, 9}, {3, 9},  {1, 10}, {2, 10}, {3, 10}};
  for (const auto& [rack, tube] : moves) {
    lines.push_back("move_sample(" + std::to_string(rack) + "," + std::to_string(tube) + ")");
    // This follows the ProbeDown mapping in the table below: move_z gets 160 minus the height, so
    // move_z(60) is a height of 100 mm and move_z(0) is the probe fully up.
    lines.push_back("move_z(60)");
    lines.push_back("move_z(0)");
  }
  return lines;
}

// Each row gets a fresh sampler, set online, so no state carries over from one row to the next.
// The commands it sends are compared twice: as parsed lines, and as the raw bytes written.
TEST(DriverCommands, EachOperationSendsItsCommandText) {
  // The test metrics are built before any sampler, and they live across the whole loop. The
  // custom-rack row reads its rack position from them.
  DriverTestMetrics model;
  using Op = std::function<std::int32_t(FakeLineSampler&)>;
  // Worked heights: ProbeDown(0) sends move_z(160) and ProbeDown(100) sends move_z(60). GotoTube,
  // GoToXYPosition and Park first lift the probe with move_z(0). Rack types 12 and 7 go out as 11
  // and 6. The custom type sends nothing.
  const struct {
    const char* name;
    Op op;
    // The expected commands are listed without their CR; the raw check below adds it back.
    std::vector<std::string> sent;
    bool pump = false;  // a pump answers behind the instrument
  } rows[] = {
      {"tube", [](auto& s) { return s.GotoTube(1, 3); }, {"move_z(0)", "move_sample(1,3)"}},
      {"rinse station", [](auto& s) { return s.GotoTube(0, 0); }, {"move_z(0)", "move_sample(0,0)"}},
      {"probe to the bottom", [](auto& s) { return s.ProbeDown(0); }, {"move_z(160)"}},
      {"probe to 100 mm", [](auto& s) { return s.ProbeDown(100); }, {"move_z(60)"}},
      {"probe up", [](auto& s) { return s.ProbeUp(); }, {"move_z(0)"}},
      {"dip", [](auto& s) { return s.Dip(0.01f, 50); }, {"move_z(110)", "move_z(160)"}},
      {"xy", [](auto& s) { return s.GoToXYPosition(1, 2, 120, 80, 0, 0); }, {"move_z(0)", "move_xy(120,80)"}},
      {"park", [](auto& s) { return s.Park(); }, {"move_z(0)", "move_z(0)", "move_sample(0,0)"}},
      {"relay c closed", [](auto& s) { return s.Relay_Close(2); }, {"relay_write(c,1)"}},
      {"relay a open", [](auto& s) { return s.Relay_Open(0); }, {"relay_write(a,0)"}},
      {"rinse", [](auto& s) { return s.GoToRinse(0); },
       {"move_z(0)", "move_sample(0,0)", "move_z(160)", "relay_write(a,1)"}},
      {"rinse while rinsing: nothing more",
       [](auto& s) {
         // The second call finds the rinse already under way and sends nothing more, yet it still
         // reports success.
         s.GoToRinse(0);
         return s.GoToRinse(0);
       },
       {"move_z(0)", "move_sample(0,0)", "move_z(160)", "relay_write(a,1)"}},
      {"travelling rinse: the pump, then the probe up",
       [](auto& s) {
         // With travelling rinse on, the relay is switched first and the probe then goes up. No
         // move_sample and no probe-down are sent.
         s.SetTravellingRinse(true);
         return s.GoToRinse(0);
       },
       {"relay_write(a,1)", "move_z(0)"}},
      {"end rinse", [](auto& s) { return s.EndRinse(); }, {"relay_write(a,0)"}},
      {"rack type 12 goes as 11", [](auto& s) { return s.SetRackType(1, 12); }, {"set_rack(1,11)"}},
      {"rack type 7 goes as 6", [](auto& s) { return s.SetRackType(0, 7); }, {"set_rack(0,6)"}},
      {"rack type 60", [](auto& s) { return s.SetRackType(2, 60); }, {"set_rack(2,60)"}},
      {"custom rack type is only kept", [](auto& s) { return s.SetRackType(2, DriverTestMetrics::kCustomRack); }, {}},
      {"platen", [](auto& s) { return s.SetPlatenType(1); }, {"set_mat(1)"}},
      {"status", [](auto& s) { return s.GetStatus(); }, {"error_read"}},
      {"command string", [](auto& s) { return s.DoCommandString("position_read"); }, {"position_read"}},
      {"identity", [](auto& s) { std::string id; return s.GetSamplerID(id); }, {"&"}},
      {"travelling rinse", [](auto& s) { return s.CheckIfTravellingRinseIsPresent(); }, {"dip_read"}},
      // Custom rack at position 2 (model position 3 at 3000,1500); tube 4 at (104, 204):
      // the first axis gets the Y sum, (1500 + 204) / 10 = 170.4 mm, then X, 310.4 mm.
      {"custom rack by xy",
       [](auto& s) {
         // On a custom rack the tube is reached through move_xy, preceded by two move_z(0), rather
         // than through move_sample.
         s.SetRackType(2, DriverTestMetrics::kCustomRack);
         return s.GotoTube(2, 4);
       },
       {"move_z(0)", "move_z(0)", "move_xy(170,310)"}},
      {"test script", [](auto& s) { s.DoTesting(); return 0; }, TestScriptLines()},
      // The pump's commands, packed with their checksums.
      {"pump query: checksum 83", [](auto& s) { return s.SamplerDoCommandString2("Q"); },
       {"aux_read", std::string("aux_write(--\xFF\x02") + "21Q\x03" + "S--)", "aux_read"}, true},
      {"speed 10", [](auto& s) { return s.Dilutor_SetSpeed(10); }, {Aux("V38")}, true},
      {"speed 150", [](auto& s) { return s.Dilutor_SetSpeed(150); }, {Aux("V575")}, true},
      {"the same valve twice: one command",
       [](auto& s) {
         // The driver remembers the last valve it set, so a repeat of the same valve returns
         // success without a second "o3" packet.
         s.Dilutor_SetValves(3);
         return s.Dilutor_SetValves(3);
       },
       {Aux("o3")}, true},
      {"draw 1000 microlitres of sample at speed 10, which is below the least",
       [](auto& s) { return s.Dilutor_DrawSample(1, 1, 10, 1000); },
       {Aux("o2"), Aux("V57"), "aux_read", "aux_read", Aux("P230"), Aux("Q"), "aux_read"}, true},
      {"dispense 500 microlitres", [](auto& s) { return s.Dilutor_Release(10, 500); },
       {Aux("o2"), Aux("V38"), "aux_read", "aux_read", Aux("D115"), Aux("Q"), "aux_read"}, true},
      {"power-up", [](auto& s) { return s.Dilutor_Initialise(); },
       {Aux("o0"), Aux("#M0"), Aux("V250"), Aux("L100"), Aux("l100"), Aux("v10"), Aux("c10"), Aux("#T50"),
        Aux("K5"), "aux_read", "aux_read", Aux("W4"), Aux("Q"), "aux_read", "relay_write(a,0)"},
       true},
  };
  // Rows that need a pump get PumpLine, so their "aux_read" finds an idle answer. The others get
  // AnswerOk, which would answer "aux_read" with a bare OK.
  for (const auto& row : rows) {
    FakeLineSampler s(row.pump ? PumpLine() : testing::Script(AnswerOk), kScale);
    // ConnectPump(false) keeps the pump absent for the plain rows, so any pump traffic there would
    // show up as a mismatch.
    s.ConnectPump(row.pump);
    s.SetSamplerOnline(true);
    EXPECT_EQ(row.op(s), E_NO_ERROR) << row.name;
    EXPECT_EQ(s.Written(), row.sent) << row.name;
    // Each command goes out as one line, ended by one CR.
    const std::vector<std::string> raw = s.RawWritten();
    ASSERT_EQ(raw.size(), row.sent.size()) << row.name;
    for (std::size_t i = 0; i < raw.size(); ++i) EXPECT_EQ(raw[i], row.sent[i] + "\r") << row.name;
  }
}

// Answers that can never end a wait of the pump protocol: every wait gives up after its bound
// and reports a code; pump faults reach the error callback.
TEST(DriverPump, AnswersThatNeverEndAWaitAreBounded) {
  // "always" builds a line that answers every "aux_read" with the same reply, whatever was
  // written. The pump's answer therefore never changes and never goes quiet unless that reply is
  // the empty one.
  const auto always = [](std::string reply) {
    return [reply](const std::string& command) -> Chunks {
      return {{command == "aux_read" ? reply : std::string("OK\r")}};
    };
  };
  // This is PumpLine with a checksum that is one off. The driver must reject that answer rather
  // than take its status.
  auto wrongChecksumLine = [answerWaiting = std::make_shared<bool>(false)](const std::string& command) -> Chunks {
    if (command.starts_with("aux_write(")) *answerWaiting = true;
    if (command != "aux_read") return {{"OK\r"}};
    return {{std::exchange(*answerWaiting, false) ? PumpAnswer(0x60, 1) : "OK()\r"}};
  };
  const struct {
    const char* name;
    testing::Script line;
    const char* command;
    std::int32_t result;
    std::vector<int> errorEvents;
    // This is an upper bound, not an exact count, so a loop may give up earlier than the bound
    // allows. The 100000 for the busy row only rules out an unbounded loop; the time-out is what
    // ends that wait.
    std::size_t maxReads;  // "aux_read" commands sent at most
  } rows[] = {
      {"answer with a wrong checksum", wrongChecksumLine, "Q", E_DILUTOR_INVALID_PACKET, {E_DILUTOR_INVALID_PACKET}, 2},
      {"a pump that always has more to say", always(PumpAnswer(0x60)), "Q", E_NO_ERROR, {}, 17},
      {"no answer to a query", always("OK()\r"), "Q", E_DILUTOR_QUERY_PACKET_LOST, {E_DILUTOR_QUERY_PACKET_LOST}, 6},
      {"a pump that stays busy", always(PumpAnswer(0x40)), "P10", E_TIMED_MOVE_ERROR, {}, 100000},
  };
  // Expected outcomes per row: a bad checksum ends with E_DILUTOR_INVALID_PACKET after at most 2
  // reads. A pump that always has an idle answer ends with no error after at most 17. Empty reads
  // end with E_DILUTOR_QUERY_PACKET_LOST after at most 6.
  for (const auto& row : rows) {
    FakeLineSampler s(row.line);  // the busy wait gives up after 1.8 s
    // With no argument the pump counts as present, so the command is not refused the way it is in
    // the out-of-range table.
    s.ConnectPump();
    TCallbackRecorder rec;
    rec.AttachMoves(s);
    EXPECT_EQ(s.SamplerDoCommandString2(row.command), row.result) << row.name;
    s.JoinFeeders();
    EXPECT_EQ(rec.Errors(), row.errorEvents) << row.name;
    const std::vector<std::string> written = s.Written();
    const auto reads = static_cast<std::size_t>(std::count(written.begin(), written.end(), "aux_read"));
    EXPECT_LE(reads, row.maxReads) << row.name;
    // Only the busy row polls. A busy status makes the driver send "Q" again, so more than one "Q"
    // packet must appear before it gives up with E_TIMED_MOVE_ERROR.
    if (row.result == E_TIMED_MOVE_ERROR) {
      EXPECT_GT(std::count(written.begin(), written.end(), Aux("Q")), 1) << row.name << ": the busy pump was polled";
    }
    // Every row, the failing ones included, must leave fDiluterReady set. A failed or timed-out
    // exchange must not leave the pump marked busy.
    TSamplerState state;
    s.GetSamplerState(state);
    EXPECT_TRUE(state.fDiluterReady) << row.name;
  }
}

// A reset: "reset" (its ERR reply does not fail it), polls until the instrument answers at
// all, the probe down in the rinse station, then the platen and rack types again. Polls that
// fail while the reset is young do not take the instrument offline; later ones do.
TEST(DriverCommands, ResetWaitsForTheInstrumentAndKeepsItOnlineMeanwhile) {
  DriverTestMetrics model;
  // These are atomics behind shared_ptrs because the script keeps its own copy of them inside the
  // sampler, and the test later switches answering off through the same objects.
  auto polls = std::make_shared<std::atomic<int>>(0);
  auto answering = std::make_shared<std::atomic<bool>>(true);
  FakeLineSampler s(
      [polls, answering](const std::string& command) -> Chunks {
        if (command == "reset") return {{"ERR(5)\r"}};
        if (command != "position_read") return AnswerOk(command);
        // The first three position_read polls get no reply at all, which is what makes each of
        // them time out. From the fourth poll on, the instrument answers until answering is
        // cleared.
        if (++*polls <= 3 || !*answering) return {};
        return {{"OK(0,0,0)\r"}};
      },
      0.01);  // the quiet period after a reset: 800 ms
  // The manual clock stands in for the driver's time source, so the quiet period is measured only
  // by Advance and not by real time.
  platform::testing::ManualClock clock;
  s.SetClock(clock.Millis());
  s.SetSamplerOnline(true);
  // GoToAlign is what runs the reset here: the expected lines open with "reset", and the ERR reply
  // to it still gives E_NO_ERROR.
  EXPECT_EQ(s.GoToAlign(), E_NO_ERROR);
  // Each unanswered poll leaves the link out of step: the next one first brings it back ("&").
  EXPECT_EQ(s.Written(), (std::vector<std::string>{"reset", "position_read", "&", "position_read", "&",
                                                   "position_read", "&", "position_read", "move_z(160)",
                                                   "set_mat(0)", "set_rack(0,6)", "set_rack(1,60)",
                                                   "set_rack(2,60)", "set_rack(3,60)", "set_rack(4,6)"}));
  EXPECT_TRUE(s.ReceivingHeartbeat());
  // The reset ends with the probe down in the rinse station, so the current tube is 0.
  EXPECT_EQ(s.DoGetCurrentTube(), 0);

  *answering = false;
  // With answering off, every check from here on gets no reply. At 0 and 799 ms after the reset
  // the instrument stays online; at 800 ms it goes offline. So the quiet period ends at exactly
  // 800 ms.
  EXPECT_TRUE(s.GetOnlineState()) << "a failed poll right after a reset";
  clock.Advance(799ms);
  EXPECT_TRUE(s.GetOnlineState()) << "a failed poll at the end of the quiet period";
  clock.Advance(1ms);
  EXPECT_FALSE(s.GetOnlineState()) << "a failed poll after the quiet period";
}

// At scale 0.001 the 500 unanswered polls run quickly. The count must be exactly 500: none fewer,
// and no poll after the limit.
TEST(DriverCommands, ResetThatIsNeverAnsweredTimesOutAfter500Polls) {
  DriverTestMetrics model;
  FakeLineSampler s([](const std::string& command) { return command == "position_read" ? Chunks{} : AnswerOk(command); },
                    0.001);
  s.SetSamplerOnline(true);
  EXPECT_EQ(s.GoToAlign(), E_TIMED_MOVE_ERROR);
  const std::vector<std::string> written = s.Written();
  EXPECT_EQ(std::count(written.begin(), written.end(), "position_read"), 500);
  EXPECT_EQ(written.back(), "position_read");  // nothing after the reset that failed
  // The heartbeat is running again even though the reset failed.
  EXPECT_TRUE(s.ReceivingHeartbeat());
}

// With pre-mix on, the probe going down into a tube first stirs it with the pre-mix settings
// (defaults: up, 15 mm, 10 mm, 9 ml once), then goes to the height asked for.
TEST(DriverCommands, ProbeDownPreMixesTheTube) {
  // Worked heights: pre-mix at 15 mm and 10 mm gives move_z(145) and move_z(150), since 160 − 15 =
  // 145. The final 50 mm gives move_z(110). The first move_z(0) is the pre-mix "up".
  DriverTestMetrics model;
  const struct {
    const char* name;
    int preMixMode, tube;
    std::vector<std::string> moves;
  } rows[] = {
      {"pre-mix", 1, 3, {"move_z(0)", "move_z(145)", "move_z(150)", "move_z(110)"}},
      {"pre-mix off", 0, 3, {"move_z(110)"}},
      {"tube 0: the rinse station", 1, 0, {"move_z(110)"}},
  };
  for (const auto& row : rows) {
    FakeLineSampler s(PumpLine(), kScale);
    s.ConnectPump();
    s.SetSamplerOnline(true);
    // The second argument is the pre-mix mode the rows set, 1 for on and 0 for off; the first
    // stays 0.
    s.SetMixModes(0, row.preMixMode);
    ASSERT_EQ(s.GotoTube(1, row.tube), E_NO_ERROR) << row.name;
    // Only lines after the tube move are counted, so the tube move's own move_z(0) is not mistaken
    // for the pre-mix "up".
    const std::size_t before = s.Written().size();
    EXPECT_EQ(s.ProbeDown(50), E_NO_ERROR) << row.name;
    const std::vector<std::string> written = s.Written();
    std::vector<std::string> moves, pump;
    for (std::size_t i = before; i < written.size(); ++i)
      (written[i].starts_with("aux_") ? pump : moves).push_back(written[i]);
    EXPECT_EQ(moves, row.moves) << row.name;
    // A row mixes exactly when it expects more than the single final move. The 9 ml draw and
    // dispense must then each appear once, and never otherwise.
    const bool mixed = row.moves.size() > 1;
    EXPECT_EQ(std::count(pump.begin(), pump.end(), Aux("P2069")), mixed ? 1 : 0) << row.name;  // 9 ml
    EXPECT_EQ(std::count(pump.begin(), pump.end(), Aux("D2069")), mixed ? 1 : 0) << row.name;
  }
}

TEST(DriverCommands, RelayStatesReadFromTheInstrument) {
  // One sampler serves every row, since reading a relay changes nothing on the line.
  FakeLineSampler s(AnswerOk, kScale);
  const struct {
    int index;
    std::int32_t result;
    bool open;
  } rows[] = {{0, E_NO_ERROR, true}, {1, E_NO_ERROR, false}, {2, E_NO_ERROR, false}, {3, E_NO_ERROR, true},
              {4, E_INVALID_RELAY_INDEX, false}, {-1, E_INVALID_RELAY_INDEX, false}};
  // Indexes 0 to 3 stand for relays a to d. Indexes 4 and -1 are refused, and for them the open
  // flag is not checked.
  for (const auto& row : rows) {
    bool open = false;
    EXPECT_EQ(s.Relay_IsOpen(row.index, open), row.result) << row.index;
    if (row.result == E_NO_ERROR) {
      EXPECT_EQ(open, row.open) << row.index;
    }
  }
}

TEST(DriverCommands, SpeedSettingsOfAnUnknownSpeedAreTheDefaults) {
  GeometryTestFolder dir;
  const std::string ini = dir.file("Ostrel64.ini");
  // The file names Speed=5 and sets stpr_x_vi=9 under the medium section. The line still carries
  // 0.3 for stpr_x_vi, so neither value is used and the defaults go out.
  std::ofstream(ini) << "[SPEED SETTINGS PARAMETERS]\r\nSpeed=5\r\n[MEDIUM SPEED PARAMETERS]\r\nstpr_x_vi=9\r\n";
  FakeLineSampler s(AnswerOk, kScale);
  // The config is copied, changed and set back, so only the settings file name differs from the
  // default.
  TRS232SamplerConfig cfg = s.Config();
  cfg.iniFileName = ini;
  s.SetConfig(cfg);
  s.SetSamplerOnline(true);
  EXPECT_EQ(s.LoadSpeedParametersFromIniFile(), E_NO_ERROR);
  EXPECT_EQ(s.Written(), (std::vector<std::string>{
                             "conf_write(stpr_x_vi,0.300000)",   "conf_write(stpr_x_vf,5.750000)",
                             "conf_write(stpr_x_a,1.500000)",    "conf_write(stpr_x_j,0.000300)",
                             "conf_write(stpr_t_vi,0.300000)",   "conf_write(stpr_t_vf,5.500000)",
                             "conf_write(stpr_t_a,1.500000)",    "conf_write(stpr_t_j,0.000300)",
                             "conf_write(stpr_zd_vi,0.300000)",  "conf_write(stpr_zd_vf,3.000000)",
                             "conf_write(stpr_zd_a,1.500000)",   "conf_write(stpr_zd_j,0.000300)",
                             "conf_write(stpr_zu_vi,0.300000)",  "conf_write(stpr_zu_vf,3.000000)",
                             "conf_write(stpr_zu_a,1.500000)",   "conf_write(stpr_zu_j,0.000300)",
                             "conf_write(tm_time,0.000000)",     "conf_write(sp_mode,0.000000)",
                             "conf_write(move_z_min,0.000000)",  "conf_write(move_z_max,160.000000)",
                             "conf_write(hip_a_echo, 0)"}));
  // With this file, the tube clearance depth stays at 0.
  EXPECT_EQ(s.TubeClearanceDepth(), 0.0f);
}

TEST(DriverCommands, MissingSettingsFileIsReportedToTheForm) {
  FakeLineSampler s(AnswerOk, kScale);
  TRS232SamplerConfig cfg = s.Config();
  // The file sits in a directory that does not exist, so the open fails whatever the temp
  // directory holds.
  cfg.iniFileName = (std::filesystem::temp_directory_path() / "no-such-dir-x" / "Ostrel64.ini").string();
  s.SetConfig(cfg);
  s.SetSamplerOnline(true);
  std::vector<std::string> posted;
  // The message meant for the form is collected here rather than shown.
  s.FormHandleToPostTo = [&](std::string text) { posted.push_back(std::move(text)); };
  // The missing file must yield E_INI_NOTFOUND, exactly one message to the form, and no command on
  // the line.
  EXPECT_EQ(s.DoRequiredSetups(), E_INI_NOTFOUND);
  EXPECT_EQ(posted, (std::vector<std::string>{"INI file not found.  Cannot set parameters to the sampler"}));
  EXPECT_TRUE(s.Written().empty());
}

// Arguments from a caller are checked before they index a table or reach the line.
TEST(DriverCommands, OutOfRangeArgumentsAreRefusedAndNothingIsSent) {
  DriverTestMetrics model;
  // NaN is tested on its own because every comparison with it is false. These rows expect the
  // driver to refuse it as well as plain out-of-range values.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  using Op = std::function<std::int32_t(FakeLineSampler&)>;
  const struct {
    const char* name;
    Op op;
    std::int32_t code;
  } rows[] = {
      {"rack position 5", [](auto& s) { return s.GotoTube(5, 1); }, E_INVALID_POSITION},
      {"rack position -1", [](auto& s) { return s.GotoTube(-1, 1); }, E_INVALID_POSITION},
      {"tube past the rack", [](auto& s) { return s.GotoTube(1, 61); }, E_INVALID_POSITION},
      {"negative tube", [](auto& s) { return s.GotoTube(1, -2); }, E_INVALID_POSITION},
      {"custom tube unknown", [](auto& s) {
         s.SetRackType(2, DriverTestMetrics::kCustomRack);
         return s.GotoTube(2, 11);
       }, E_CODE_ERROR},
      {"height below 0", [](auto& s) { return s.ProbeDown(-1); }, E_INVALID_ARGUMENT},
      {"height above 160", [](auto& s) { return s.ProbeDown(161); }, E_INVALID_ARGUMENT},
      {"dip height", [](auto& s) { return s.Dip(1, 500); }, E_INVALID_ARGUMENT},
      {"negative dip time", [](auto& s) { return s.Dip(-1, 10); }, E_INVALID_ARGUMENT},
      {"dip time not a number", [nan](auto& s) { return s.Dip(nan, 10); }, E_INVALID_ARGUMENT},
      {"rinse volume", [](auto& s) { return s.GoToRinse(-5); }, E_INVALID_ARGUMENT},
      {"prime cycles", [](auto& s) { return s.DilutorPrime(-1); }, E_INVALID_ARGUMENT},
      {"rinse cycles", [](auto& s) { return s.DilutorRinse(1000, 10); }, E_INVALID_ARGUMENT},
      {"relay index", [](auto& s) { return s.Relay_SetValue(4, 1); }, E_INVALID_RELAY_INDEX},
      {"relay value", [](auto& s) { return s.Relay_SetValue(0, 2); }, E_INVALID_ARGUMENT},
      {"rack type position", [](auto& s) { return s.SetRackType(5, 60); }, E_INVALID_POSITION},
      {"unknown rack type", [](auto& s) { return s.SetRackType(1, 999); }, E_UNKNOWN_RACK_TYPE},
      {"rack type of position 40", [](auto& s) { return s.GetRackType(40); }, E_UNKNOWN_ERROR},
      {"unknown platen", [](auto& s) { return s.SetPlatenType(7); }, E_INVALID_ARGUMENT},
      {"xy below 0", [](auto& s) { return s.GoToXYPosition(1, 1, -5, 10, 0, 0); }, E_INVALID_POSITION},
      {"two commands in one", [](auto& s) { return s.DoCommandString("reset\rmove_z(160)"); }, E_INVALID_ARGUMENT},
      {"pump command without a pump", [](auto& s) { return s.SamplerDoCommandString2("P10"); }, E_DILUTOR_ERROR},
      {"prime without a pump", [](auto& s) { return s.DilutorPrime(1); }, E_DILUTOR_PRIME_ERROR_3},
      {"draw without a pump", [](auto& s) { return s.Dilutor_DrawSample(1, 1, 10, 100); }, E_DILUTOR_DRAWSAMPLE_ERROR},
      {"stir without a pump", [](auto& s) { return s.Stir(1); }, E_STIR_ERROR},
      {"free-form pump command without a pump", [](auto& s) { return s.Dilutor_DoCommand("P10"); }, E_DILUTOR_ERROR},
      {"diluter rinse without a pump", [](auto& s) { return s.DilutorRinse(1, 1000); }, E_DILUTOR_RINSE_ERROR},
      {"diluent draw without a pump", [](auto& s) { return s.Dilutor_DrawDiluent(100); }, E_DILUTOR_DRAWDIL_ERROR},
      {"dispense without a pump", [](auto& s) { return s.Dilutor_Release(10, 100); }, E_DILUTOR_RELEASE_ERROR},
      {"pump power-up without a pump", [](auto& s) { return s.Dilutor_Initialise(); }, E_DILUTOR_INIT_ERROR},
      {"pump speed not a number", [nan](auto& s) { s.ConnectPump(); return s.Dilutor_SetSpeed(nan); },
       E_INVALID_ARGUMENT},
      {"negative dispense speed", [](auto& s) { s.ConnectPump(); return s.Dilutor_Release(-10, 100); },
       E_INVALID_ARGUMENT},
      {"dispense-all speed past any velocity", [](auto& s) { s.ConnectPump(); return s.Dilutor_ReleaseAll(1e12); },
       E_INVALID_ARGUMENT},
      {"recipe without a pump", [](auto& s) { return s.Mix(TSamplerRecipeRec{}); }, E_DILUTOR_MIX_NOTCONNECTED},
  };
  // Every row gets a fresh online sampler, and nothing may be written. This shows that each check
  // comes before any command is built.
  for (const auto& row : rows) {
    FakeLineSampler s(AnswerOk, kScale);
    s.SetSamplerOnline(true);
    EXPECT_EQ(row.op(s), row.code) << row.name;
    // On failure the message prints the first command that leaked out, so a broken row names what
    // it sent.
    EXPECT_TRUE(s.Written().empty()) << row.name << ": " << (s.Written().empty() ? "" : s.Written()[0]);
  }
}

TEST(DriverCommands, RackTypeThatDoesNotSuitItsPositionIsRefused) {
  GeometryTestFolder dir;
  TvOstrel6XSamplerMetrics model(1, dir.file("Ostrel64.ini"));
  // The global points at a model that lives on this stack frame, so it is cleared at the end of
  // the test. No later test then sees an object that is gone.
  _AutosamplerMetrics = &model;
  FakeLineSampler s(AnswerOk, kScale);
  s.SetSamplerOnline(true);
  TCallbackRecorder rec;
  rec.AttachMoves(s);
  // Position 0 refuses SAM21 with E_INVALID_RACK_CALIB, and position 1 refuses STD6 with
  // E_INVALID_RACK_SAMPLE. Each refusal also reaches the error callback, in the same order.
  EXPECT_EQ(s.SetRackType(0, OSTREL6X_RACKTYPE_SAM21), E_INVALID_RACK_CALIB);
  EXPECT_EQ(s.SetRackType(1, OSTREL6X_RACKTYPE_STD6), E_INVALID_RACK_SAMPLE);
  EXPECT_EQ(rec.Errors(), (std::vector<int>{E_INVALID_RACK_CALIB, E_INVALID_RACK_SAMPLE}));
  EXPECT_TRUE(s.Written().empty());
  // After the refusals the types are still 6 and 60, the ones the reset sequence above sends for
  // positions 0 and 1.
  EXPECT_EQ(s.GetRackType(0), 6);
  EXPECT_EQ(s.GetRackType(1), 60);
  // Offline the type is only kept.
  s.SetSamplerOnline(false);
  // Offline, the position check still lets SAM40 through to position 1, where it is only stored.
  EXPECT_EQ(s.SetRackType(1, OSTREL6X_RACKTYPE_SAM40), E_NO_ERROR);
  EXPECT_EQ(s.GetRackType(1), 40);
  EXPECT_TRUE(s.Written().empty());
  _AutosamplerMetrics = nullptr;
}

// Each list must match exactly, order included. A nested move may appear among the started moves
// without a completion of its own.
TEST(DriverCallbacks, OrderOfMoveEvents) {
  DriverTestMetrics model;
  using Op = std::function<std::int32_t(FakeLineSampler&)>;
  const struct {
    const char* name;
    Op op;
    std::vector<int> initiated, completed;
  } rows[] = {
      {"tube: the nested probe-up starts, only the outer move completes",
       [](auto& s) { return s.GotoTube(1, 1); }, {0, 2}, {0}},
      {"park", [](auto& s) { return s.Park(); }, {3, 2, 0, 2}, {3}},
      {"rack type", [](auto& s) { return s.SetRackType(1, 60); }, {-1}, {8}},
      {"stir", [](auto& s) { return s.Stir(1) == E_STIR_ERROR ? 0 : -99; }, {}, {7}},
      {"end rinse", [](auto& s) { return s.EndRinse(); }, {}, {4}},
      {"rinse", [](auto& s) { return s.GoToRinse(0); }, {0, 2, 1}, {4}},
  };
  // The stir row maps its expected refusal, E_STIR_ERROR without a pump, to 0 and anything else to
  // -99. Its completion event is still expected, so a refused stir reports completion too.
  for (const auto& row : rows) {
    FakeLineSampler s(AnswerOk, kScale);
    s.SetSamplerOnline(true);
    TCallbackRecorder rec;
    rec.AttachMoves(s);
    EXPECT_EQ(row.op(s), E_NO_ERROR) << row.name;
    EXPECT_EQ(rec.Initiated(), row.initiated) << row.name;
    EXPECT_EQ(rec.Completed(), row.completed) << row.name;
    // After every operation, fSamplerReady must be set again, or a later wait for the ready state
    // would hang.
    TSamplerState state;
    s.GetSamplerState(state);
    EXPECT_TRUE(state.fSamplerReady) << row.name;
  }
}

// An operation another thread runs while a tube move waits for its reply reports its own
// start and end, and the move its own: the event counter of the driver is shared by the
// threads, and read at an operation's end it lost the other thread's report.
TEST(DriverCallbacks, AnOperationOnAnotherThreadDuringAMoveReportsItsStartAndEnd) {
  // The script is built before the sampler exists, so it reaches the sampler through this pointer,
  // which is set once construction is done.
  std::atomic<FakeLineSampler*> self{nullptr};
  std::atomic<std::int32_t> otherResult{-99};
  FakeLineSampler s(
      [&](const std::string& command) -> Chunks {
        // rfind with position 0 is a prefix test. On move_sample, the script starts SetPlatenType
        // on a new thread and joins it, so that whole operation runs while GotoTube waits for its
        // reply.
        if (command.rfind("move_sample", 0) == 0)
          std::thread([&] { otherResult = self.load()->SetPlatenType(1); }).join();  // offline: no command
        return {{"OK\r"}};
      },
      kScale);
  self = &s;
  std::atomic<int> starts{0}, ends{0};
  s.FINTPreFunctionEvent = [&] { ++starts; };
  s.FINTCommandComplete = [&] { ++ends; };
  TCallbackRecorder rec;
  rec.AttachMoves(s);
  ASSERT_EQ(s.GotoTube(1, 1), E_NO_ERROR);
  EXPECT_EQ(otherResult.load(), E_NO_ERROR);
  // Started moves: the tube move and its nested probe-up. Completed: the platen operation's
  // midNone first, because it finished inside the tube move, then the tube move itself.
  EXPECT_EQ(rec.Initiated(), (std::vector<int>{midGoToTube, midUp}));
  EXPECT_EQ(rec.Completed(), (std::vector<int>{static_cast<int>(midNone), midGoToTube}));
  // Two starts and two ends make one pair for each operation. Neither thread's report may be lost.
  EXPECT_EQ(starts.load(), 2);
  EXPECT_EQ(ends.load(), 2);
  TSamplerState state;
  s.GetSamplerState(state);
  EXPECT_TRUE(state.fSamplerReady);
}

// Silenced from outside any operation (as a sampler object going away does), operations
// report nothing until the events are on again; nested operations still announce their moves.
TEST(DriverCallbacks, SilencedOperationsReportNothingUntilTheEventsAreOnAgain) {
  FakeLineSampler s(AnswerOk, kScale);
  s.SetSamplerOnline(true);
  std::atomic<int> starts{0}, ends{0};
  s.FINTPreFunctionEvent = [&] { ++starts; };
  s.FINTCommandComplete = [&] { ++ends; };
  TCallbackRecorder rec;
  rec.AttachMoves(s);
  // Events are silenced before any operation begins, so they stay off for ProbeUp as a whole.
  s.DisableSamplerEvents();
  ASSERT_EQ(s.ProbeUp(), E_NO_ERROR);
  // The move is still announced as started, but no completion and no start or end event is
  // reported.
  EXPECT_EQ(rec.Initiated(), (std::vector<int>{midUp}));
  EXPECT_TRUE(rec.Completed().empty());
  EXPECT_EQ(starts.load() + ends.load(), 0);
  // Once events are back on, a single ProbeUp gives one completion, one start and one end.
  s.EnableSamplerEvents();
  ASSERT_EQ(s.ProbeUp(), E_NO_ERROR);
  EXPECT_EQ(rec.Completed(), (std::vector<int>{midUp}));
  EXPECT_EQ(starts.load(), 1);
  EXPECT_EQ(ends.load(), 1);
}

TEST(DriverCallbacks, SuccessfulPrimeCallsCommandComplete) {
  FakeLineSampler s(AnswerOk, kScale);
  s.SetSimulateMode(true);  // the pump counts as present and every command only sleeps
  TCallbackRecorder rec;
  rec.AttachMoves(s);
  // In simulate mode the prime succeeds without a line. It reports one CommandComplete, with -1.
  EXPECT_EQ(s.DilutorPrime(1), E_NO_ERROR);
  EXPECT_EQ(rec.CommandComplete(), (std::vector<int>{-1}));
  EXPECT_TRUE(s.Written().empty());
}

// A recipe stopped on its way to the sample waits for the pump before it empties the syringe;
// an error during that wait reaches the client with no pump lock held.
TEST(DriverCallbacks, ErrorWhileAStoppedRecipeWaitsForThePumpMayUseThePump) {
  DriverTestMetrics model;
  // stopped is atomic because the move callback sets it on the mix thread while the script reads
  // it. refused is used only inside the script.
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  auto refused = std::make_shared<bool>(false);
  testing::Script pump = PumpLine();
  FakeLineSampler s(
      [stopped, refused, pump](const std::string& command) -> Chunks {
        // The first pump poll after the stop is refused by the instrument.
        if (*stopped && command == Aux("Q") && !std::exchange(*refused, true)) return {{"ERR(5)\r"}};
        return pump(command);
      },
      kScale);
  s.ConnectPump();
  s.SetSamplerOnline(true);
  // Pre-mix is off, so the only pump traffic is the recipe's own.
  s.SetMixModes(0, 0);
  // The stop is requested once, at the first tube move; the exchange keeps later tube moves from
  // stopping again.
  s.FMoveInitiated = [&](TMoveID id) {
    if (id != midGoToTube || stopped->exchange(true)) return;
    s.Stop();
  };
  std::vector<std::int32_t> errors, nested;
  s.FErrorEvent = [&](std::int32_t code) {
    errors.push_back(code);
    // The error callback calls the driver for a pump command. If the pump lock were still held
    // here, this nested call would block and Mix would never return.
    if (code == E_AXIS_INIT_ERROR) nested.push_back(s.SamplerDoCommandString2("o1"));
  };
  const TSamplerRecipeRec recipe = Recipe(1, 2, {{1, 1, 100.0f}});
  auto mix = std::async(std::launch::async, [&] { return s.Mix(recipe); });
  // The 10 s bound turns such a hang into a test failure instead of a stuck run.
  ASSERT_EQ(mix.wait_for(10s), std::future_status::ready) << "the error callback ran under the pump lock";
  // get() is called only to collect the thread. Mix's own result is not checked; any exception it
  // threw would be rethrown here.
  mix.get();
  EXPECT_EQ(errors, (std::vector<std::int32_t>{E_AXIS_INIT_ERROR}));
  EXPECT_EQ(nested, (std::vector<std::int32_t>{E_NO_ERROR}));
}

TEST(DriverCallbacks, CallbackMayCallTheDriver) {
  FakeLineSampler s(AnswerOk, kScale);
  std::vector<bool> relayOpen;
  // The move-complete callback reads a relay and the state from inside the driver. The 20 s bound
  // below turns a deadlock into a failure.
  s.FMoveComplete = [&](TMoveID) {
    bool open = false;
    s.Relay_IsOpen(0, open);
    relayOpen.push_back(open);
    TSamplerState state;
    s.GetSamplerState(state);
  };
  auto done = std::async(std::launch::async, [&] { return s.ProbeUp(); });
  ASSERT_EQ(done.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(done.get(), E_NO_ERROR);
  // Exactly one move completed, and relay a read open, as the digits of "OK(0110)" give.
  EXPECT_EQ(relayOpen, (std::vector<bool>{true}));
}

TEST(DriverState, WaitForReadyStateReturnsWhenReady) {
  FakeLineSampler s(AnswerOk, kScale);
  // After ProbeUp the sampler is ready, so the wait below must return at once.
  ASSERT_EQ(s.ProbeUp(), E_NO_ERROR);
  auto done = std::async(std::launch::async, [&] {
    TSamplerState state;
    return s.WaitForReadyState(state);
  });
  ASSERT_EQ(done.wait_for(20s), std::future_status::ready) << "waited for a stop request";
  EXPECT_EQ(done.get(), E_NO_ERROR);
}

TEST(DriverState, WaitForReadyStateEndsOnStop) {
  FakeLineSampler s(AnswerOk, kScale);
  s.DisableSamplerEvents();  // an operation under way: not ready
  std::atomic<pid_t> waiter{0};
  auto done = std::async(std::launch::async, [&] {
    // The waiter's kernel thread id lets sleeps_in watch which system call that thread is blocked
    // in.
    waiter = ::gettid();
    TSamplerState state;
    return s.WaitForReadyState(state);
  });
  // Stopped while it pauses between two looks at the state.
  EXPECT_TRUE(platform::testing::sleeps_in(waiter, {SYS_clock_nanosleep, SYS_nanosleep}));
  // The stop lands while the waiter is known to be between two looks, not before it has started
  // waiting.
  s.Stop();
  ASSERT_EQ(done.wait_for(20s), std::future_status::ready);
  // The stop request is cleared by the time the wait returns.
  EXPECT_FALSE(s.Stopped());
}

// An XY move clears the error counts of the state record; a flag another thread sets in the
// meantime must not be written back with its old value.
TEST(DriverState, XYMoveKeepsWhatOtherThreadsSetInTheStateRecord) {
  FakeLineSampler s(AnswerOk, kScale);
  s.SetSamplerOnline(true);
  std::atomic<bool> moving{true};
  auto mover = std::async(std::launch::async, [&] {
    // Two hundred XY moves keep the record being cleared while the loop below keeps changing the
    // flag.
    for (int i = 0; i < 200; ++i) s.GoToXYPosition(1, 1, 10, 10, 0, 0);
    moving = false;
  });
  int lost = 0;
  // Each round flips the flag and reads it 50 times. Any read that does not match the value just
  // set counts as lost, since no other code in this test sets that flag.
  for (bool ready = false; moving; ready = !ready) {
    s.SetDilutorReady(ready);
    for (int i = 0; i < 50; ++i) {
      TSamplerState state;
      s.GetSamplerState(state);
      if (state.fDiluterReady != ready) ++lost;
    }
  }
  mover.get();
  EXPECT_EQ(lost, 0);
}

TEST(DriverState, PositionPossibleOnlyWithinBothTravelLimits) {
  // The empty script shows that this check needs no line traffic.
  FakeLineSampler s({}, kScale);
  const struct {
    float x, y;
    bool possible;
  } rows[] = {{0.1f, 0.1f, true}, {0.0f, 0.0f, true},   {0.5f, 0.1f, false}, {0.1f, 0.3f, false},
              {0.5f, 0.5f, false}, {-0.01f, 0.1f, false}, {0.384f, 0.227f, true}};
  // The accepted and refused rows bound the limits: x lies between 0.384 and 0.5, y between 0.227
  // and 0.3. Zero is inside, and any negative coordinate is outside.
  for (const auto& r : rows) EXPECT_EQ(s.IsPositionPossible(r.x, r.y), r.possible) << r.x << "," << r.y;
}

TEST(DriverState, SimulationSendsNothing) {
  FakeLineSampler s(AnswerOk, kScale);
  // With simulate mode on, moves and even a diluter rinse succeed without a pump connected, and
  // nothing is written.
  s.SetSimulateMode(true);
  EXPECT_EQ(s.GotoTube(1, 1), E_NO_ERROR);
  EXPECT_EQ(s.ProbeDown(10), E_NO_ERROR);
  EXPECT_EQ(s.DilutorRinse(1, 1000), E_NO_ERROR);
  EXPECT_TRUE(s.Written().empty());
  // The simulated move still keeps the current tube up to date.
  EXPECT_EQ(s.DoGetCurrentTube(), 1);
}

TEST(DriverState, NewCodesHaveTexts) {
  FakeLineSampler s({}, kScale);
  const struct {
    std::int32_t code;
    const char* text;
  } rows[] = {{E_INVALID_POSITION, "SF  Rack position or tube number out of range"},
              {E_INVALID_ARGUMENT, "SF  Height, volume, time or cycle count out of range"},
              {E_INVALID_RECIPE, "SF  Invalid number of samples or sample volume in the dilution mix recipe"},
              {E_UNKNOWN_RACK_TYPE, "SF  Error setting racks - unknown rack type"}};
  // The texts are compared exactly, including the "SF" prefix followed by two spaces.
  for (const auto& r : rows) {
    std::string text;
    s.Convert_Sampler_Error_To_String(r.code, text);
    EXPECT_EQ(text, r.text);
  }
}

TEST(DilutorPacket, CommandPacketsAndTheirChecksums) {
  // Some literals are split after a hex escape, as in "\x03" "c--)". Otherwise the following hex
  // digit would be read as part of the escape and change the byte.
  const struct {
    const char* command;
    std::string line;
  } rows[] = {
      {"Q", std::string("aux_write(--\xFF\x02" "21Q\x03S--)")},
      {"P230", std::string("aux_write(--\xFF\x02" "21P230\x03" "c--)")},
      {"o2", std::string("aux_write(--\xFF\x02" "21o2\x03_--)")},
  };
  for (const auto& r : rows) EXPECT_EQ(AuxWriteCommand(r.command), r.line) << r.command;
  // CalculateCRC takes only the command text, and for "Q" it must match the pump-query row of the
  // first table.
  EXPECT_EQ(CalculateCRC("Q"), 83);
}

TEST(DilutorPacket, ReplyPackets) {
  // This builds the bare packet the reply parser takes, with no "OK(...)" wrapper around it. Data
  // bytes sit between the status byte and ETX, and crcDelta spoils the checksum on purpose.
  const auto packet = [](std::uint8_t status, const std::string& data, int crcDelta = 0) {
    std::string body = std::string("\x02") + "0" + static_cast<char>(status) + data + "\x03";
    std::uint8_t crc = 0;
    for (char c : body) crc ^= static_cast<std::uint8_t>(c);
    return "\xFF" + body + static_cast<char>(crc + crcDelta);
  };
  const struct {
    const char* name;
    std::string bytes;
    bool valid, idle;
    int error;
    std::string data;
  } rows[] = {
      {"empty", "", true, false, 0, ""},
      {"idle", packet(0x60, ""), true, true, 0, ""},
      {"busy", packet(0x40, ""), true, false, 0, ""},
      {"idle with data", packet(0x60, "230"), true, true, 0, "230"},
      {"pump error 3", packet(0x63, ""), true, true, 3, ""},
      {"wrong checksum", packet(0x60, "", 1), false, false, 0, ""},
      {"no sync byte", packet(0x60, "").substr(1) + "x", false, false, 0, ""},
      {"too short", "\xFF\x02\x03", false, false, 0, ""},
  };
  // Empty input counts as valid but not idle. Status 0x63 is idle with pump error 3. Dropping the
  // sync byte and appending "x" keeps the length the same, so only the missing sync byte makes
  // that packet invalid.
  for (const auto& r : rows) {
    const TDilutorReply reply = ParseDilutorReply(r.bytes);
    EXPECT_EQ(reply.valid, r.valid) << r.name;
    // An invalid reply must carry a problem text; its other fields are not checked.
    if (!r.valid) {
      EXPECT_FALSE(reply.problem.empty()) << r.name;
      continue;
    }
    EXPECT_EQ(reply.idle, r.idle) << r.name;
    EXPECT_EQ(reply.pumpError, r.error) << r.name;
    EXPECT_EQ(reply.data, r.data) << r.name;
  }
}

TEST(DilutorPacket, UnitsAndCommandClasses) {
  // Worked volumes: 1000 and 500 microlitres give 230 and 115 steps, and the draw and dispense
  // rows above send these as P230 and D115. A negative volume gives 0.
  EXPECT_EQ(VolumeToSteps(1000), 230);
  EXPECT_EQ(VolumeToSteps(500), 115);
  EXPECT_EQ(VolumeToSteps(22002.3), 5058);
  EXPECT_EQ(VolumeToSteps(-5), 0);
  // Past the range of an int: still more than a stroke, never a wrapped small count that
  // a syringe check would let through (2^32 + 100 steps once came back as 100).
  for (const double huge : {4294967396 * kMicrolitresPerStep, 1e300, std::numeric_limits<double>::infinity()})
    EXPECT_GT(VolumeToSteps(huge), _dilutor_max_stroke) << huge;
  // Dilutor_SetSpeed sends these velocities as V38 and V575.
  EXPECT_EQ(SpeedToVelocity(10), 38);
  EXPECT_EQ(SpeedToVelocity(150), 575);
  const struct {
    const char* command;
    bool busy, value, known;
  } rows[] = {{"P230", true, false, true}, {"W4", true, false, true}, {"Q", false, true, true},
              {"#I", false, true, true},   {"o2", false, false, true}, {"#M0", false, false, true},
              {"Z", false, false, false},  {"#X", false, false, false}};
  for (const auto& r : rows) {
    const TDilutorCommandClass c = ClassifyDilutorCommand(r.command);
    EXPECT_EQ(c.setsBusy, r.busy) << r.command;
    EXPECT_EQ(c.returnsValue, r.value) << r.command;
    EXPECT_EQ(c.recognised, r.known) << r.command;
  }
}

TEST(DilutionRecipe, SmartMix) {
  const struct {
    std::vector<float> volumes;
    int cycles;
    double millilitres;
  } rows[] = {{{1000, 1000, 8000}, 2, 5.0}, {{5000, 5000}, 1, 3.0}, {{1000, 2000}, 1, 0.9}, {{1000, 4000}, 1, 2.5}};
  // Each row fills a fresh, zeroed record, so any sample volume past the row's count stays 0.
  for (const auto& r : rows) {
    TSamplerRecipeRec recipe{};
    recipe.numSamples = static_cast<BYTE>(r.volumes.size());
    // The record is packed: its fields are set by name, never through a pointer.
    if (r.volumes.size() > 0) recipe.sample1_vol = r.volumes[0];
    if (r.volumes.size() > 1) recipe.sample2_vol = r.volumes[1];
    if (r.volumes.size() > 2) recipe.sample3_vol = r.volumes[2];
    int cycles = 0;
    double ml = 0;
    // Easy_Mix is called as a static member, without a sampler. Every row must succeed and give
    // the cycle count and the millilitres in its table entry.
    EXPECT_TRUE(TOstrel6xRS232Sampler::Easy_Mix(recipe, cycles, ml));
    EXPECT_EQ(cycles, r.cycles);
    EXPECT_NEAR(ml, r.millilitres, 1e-6);
  }
}

}  // namespace
}  // namespace ostrel64
