// The instrument driver: the instrument's line protocol over the serial port. Sends one
// command at a time (CommandOut), frames and decodes the replies, keeps the online state by
// polling "position_read" (with the pump look-up and settings sent on the way online), and
// writes the trace file "SamplerDebug.txt". Its operations (moves, rinse, relays, rack set-up)
// live in uOstrel6xRS232samplerOps.cpp, the diluter pump in uOstrel6xRS232samplerDilutor.cpp
// and the dilution recipe in uOstrel6xRS232samplerMix.cpp.
//
//   TOstrel6xRS232Sampler sampler(config);            // opens "COM" + config.CommPort
//   TReceivedResult r;  sampler.CommandOut("relay_read", TIMEOUT_RELAY, r);  // r.Value "0110"
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel64/driver/DilutorPacket.h"
#include "ostrel64/link/ReplyFramer.h"
#include "ostrel64/driver/USerialPortSampler.h"

namespace ostrel64 {

// Reply time-outs in milliseconds.
constexpr int TIMEOUT_SHORT = 1000;
constexpr int TIMEOUT_RELAY = 2000;
constexpr int TIMEOUT_ACCY_WRITE = 3000;
constexpr int TIMEOUT_ONLINE = 5000;
constexpr int TIMEOUT_MOVE = 6000;
constexpr int TIMEOUT_ECHO_SEM = 7000;
constexpr int TIMEOUT_ACC_WRITE = 5000;
constexpr int TIMEOUT_OFFLINE = 20000;
constexpr int TIMEOUT_PROBE = 30000;
constexpr int TIMEOUT_RESET = 80000;
constexpr int TIMEOUT_SYRINGE = 180000;

// The diluter's syringe pump.
constexpr int _dilutor_max_stroke = 5058;             // steps of a full syringe
constexpr double kMicrolitresPerStep = 4.35;
constexpr double kFullSyringeMicrolitres = 22002.3;   // a full stroke
constexpr int _dilutor_air_slug_volume = 500;         // microlitres
constexpr int kAirSlugSteps = 115;                    // the air slug in pump steps
constexpr int _dilutor_sample_min_velocity = 15;
constexpr int _dilutor_sample_max_velocity = 150;
constexpr int _dilutor_valve_00 = 0, _dilutor_valve_10 = 1, _dilutor_valve_01 = 2, _dilutor_valve_11 = 3;

// Settings of the diluter, the mixes and the pre-mix: read from the settings file when the
// instrument comes online; the two modes are set by the server.
struct TDiluterSettings {
  int SamplePickupHeight = 5;   // "Sampling Height"
  int SampleDrawSpeed = 10;
  int DiluentDrawSpeed = 120;
  int SampleReleaseHeight = 10;  // "Dispensing Height"
  int SampleReleaseSpeed = 10;
  int DiluentReleaseSpeed = 20;
  int BacklashSteps = 0;
  int SamplerValveVolume = 25;  // microlitres drawn beyond each sample
  int SSMixCycles = 1;
  int SSSamplingHeight = 10;
  int SSSampleVolume = 9;  // millilitres
  int SSSampleRate = 13;
  int SSDispenseHeight = 15;
  int SSDispenseRate = 13;
  int PreMixSSMixCycles = 1;
  int PreMixSSSamplingHeight = 15;
  int PreMixSSSampleVolume = 9;
  int PreMixSSSampleRate = 3;
  int PreMixSSDispenseHeight = 10;
  int PreMixSSDispenseRate = 13;
  int SSMode = 2;      // mix after a dilution: 0 none, 1 smart, 2 custom
  int PreMixMode = 0;  // pre-mix on probe down: 0 none
};

// Error codes: the instrument's own (1-26, from ERR replies) and the driver's.
constexpr std::int32_t E_DALLAS_CHIP_COMMS_ERROR = 1;
constexpr std::int32_t E_PROG_CHECKSUM = 2;
constexpr std::int32_t E_CONFIG_CHECKSUM = 3;
constexpr std::int32_t E_RAM_ERROR = 4;
constexpr std::int32_t E_AXIS_INIT_ERROR = 5;
constexpr std::int32_t E_XAXIS_POS_ERROR = 6;
constexpr std::int32_t E_TAXIS_POS_ERROR = 7;
constexpr std::int32_t E_ZAXIS_POS_ERROR = 8;
constexpr std::int32_t E_RESERVED_1 = 9;
constexpr std::int32_t E_RESERVED_2 = 10;
constexpr std::int32_t E_XAXIS_MOVE_ERROR = 11;
constexpr std::int32_t E_TAXIS_MOVE_ERROR = 12;
constexpr std::int32_t E_ZAXIS_MOVE_ERROR = 13;
constexpr std::int32_t E_RESERVED_3 = 14;
constexpr std::int32_t E_RESERVED_4 = 15;
constexpr std::int32_t E_INVALID_COMMAND = 16;
constexpr std::int32_t E_INVALID_NUM_PARAM = 17;
constexpr std::int32_t E_PARAM_OUT_OF_RANGE = 18;
constexpr std::int32_t E_INVALID_CONFIG_VAR = 19;
constexpr std::int32_t E_CONFIG_VAR_OUT_OF_RANGE = 20;
constexpr std::int32_t E_ENVELOPE_ERROR = 21;
constexpr std::int32_t E_EEPROM_READ_ERROR = 22;
constexpr std::int32_t E_EEPROM_WRITE_ERROR = 23;
constexpr std::int32_t E_TIMED_MOVE_ERROR = 24;  // also a reply time-out
constexpr std::int32_t E_PROFILE_LENGTH_ERROR = 25;
constexpr std::int32_t E_CODE_TUBE_TOO_SMALL = 26;
constexpr std::int32_t E_INVALID_RACK = 100;
constexpr std::int32_t E_INVALID_TUBE = 101;
constexpr std::int32_t E_DILUTOR_ERROR = 200;
constexpr std::int32_t E_CODE_ERROR = 201;
constexpr std::int32_t E_DILUTOR_RINSE_ERROR = 202;
constexpr std::int32_t E_DILUTOR_DRAWSAMPLE_ERROR = 203;
constexpr std::int32_t E_DILUTOR_DRAWDIL_ERROR = 204;
constexpr std::int32_t E_DILUTOR_RELEASE_ERROR = 205;
constexpr std::int32_t E_DILUTOR_INIT_ERROR = 206;
constexpr std::int32_t E_DILUTOR_INIT2_ERROR = 207;
constexpr std::int32_t E_DILUTOR_PRIME_ERROR = 208;
constexpr std::int32_t E_DILUTOR_PRIME_ERROR_2 = 209;
constexpr std::int32_t E_DILUTOR_PRIME_ERROR_3 = 210;
constexpr std::int32_t E_DILUTOR_BACKLASH_MIX = 211;
constexpr std::int32_t E_DILUTOR_MIX_PICKUP_ERROR = 212;
constexpr std::int32_t E_DILUTOR_VOL_TOO_LARGE = 213;
constexpr std::int32_t E_DILUTOR_DRAW_AIR_SLUG = 214;
constexpr std::int32_t E_DILUTOR_RELEASE_MIX = 215;
constexpr std::int32_t E_DILUTOR_MIX_NOTCONNECTED = 216;
constexpr std::int32_t E_STIR_ERROR = 217;
constexpr std::int32_t E_RINSE_ERROR = 218;
constexpr std::int32_t E_OPENCOMMPORT_ERROR = 219;
constexpr std::int32_t E_INVALID_RELAY_INDEX = 301;
constexpr std::int32_t E_NOT_RESPONDING = 302;
constexpr std::int32_t E_DILUTOR_ERROR_OFFSET = 400;
constexpr std::int32_t E_DILUTOR_SYRINGE_NOT_INITIALISED = 401;
constexpr std::int32_t E_DILUTOR_INVALID_COMMAND = 402;
constexpr std::int32_t E_DILUTOR_INVALID_OPERAND = 403;
constexpr std::int32_t E_DILUTOR_CHECKSUM_ERROR = 404;
constexpr std::int32_t E_DILUTOR_INITIALISATION_ERROR = 405;
constexpr std::int32_t E_DILUTOR_EEPROM_READ_WRITE_ERROR = 406;
constexpr std::int32_t E_DILUTOR_BUSY_ERROR = 407;
constexpr std::int32_t E_DILUTOR_LIMIT_ERROR = 408;
constexpr std::int32_t E_DILUTOR_INVALID_PACKET = 409;
constexpr std::int32_t E_DILUTOR_QUERY_PACKET_LOST = 410;
constexpr std::int32_t E_CODE_PELK_OFFLINE = 8850;
constexpr std::int32_t E_SETTING_RACKS_WHILE_OFFLINE = 9000;
constexpr std::int32_t E_INVALID_RACK_CALIB = 9001;
constexpr std::int32_t E_INVALID_RACK_SAMPLE = 9002;

namespace detail {
// The command under way, as the read thread fills it in.
struct TCommandExchange {
  std::string command;
  bool resync = false;  // the identity query that brings the link back in step
  bool done = false;
  bool errReply = false;  // done by an ERR(n) reply
  TReceivedResult result;
  std::string problem;
};

// While one lives on a thread, the error events of that thread's commands are collected
// instead of raised, so that none runs under the pump lock; the outermost one hands them over.
class TErrorEventDeferral {
 public:
  TErrorEventDeferral();
  ~TErrorEventDeferral();
  TErrorEventDeferral(const TErrorEventDeferral&) = delete;
  TErrorEventDeferral& operator=(const TErrorEventDeferral&) = delete;
  std::vector<std::int32_t> Take();  // empty for a nested one
  static bool Defer(std::int32_t code);  // false when none lives on this thread

 private:
  TErrorEventDeferral* mOuter;
  std::vector<std::int32_t> mCodes;
};
}  // namespace detail

// A monotonic time in milliseconds. Tests set one they move by hand.
using TSamplerClock = std::function<std::int64_t()>;

class TOstrel6xRS232Sampler : public TRS232Sampler {
 public:
  explicit TOstrel6xRS232Sampler(TRS232SamplerConfig config);  // opens the port
  ~TOstrel6xRS232Sampler() override;  // echo back on, port stopped, trace closed

  // Sends `command` + CR and waits for its reply line for `timeoutMs` (times the time-out
  // scale). Returns result.Error. Never throws. An ERR reply calls FErrorEvent after the
  // command lock is released.
  //
  // Only a reply whose shape fits the command is its answer (ReplyFitsCommand); an echo is
  // passed over. After a time-out, a hang-up, a line that is no reply or a reply that fits
  // no waiting command, the link is out of step: an answer may still be on its way. Before
  // the next command it is brought back in step with the identity query "&", everything up
  // to its answer dropped (the instrument answers in order, so nothing older can follow);
  // when that query goes unanswered for the command's own time-out the command is not sent
  // and fails with E_TIMED_MOVE_ERROR.
  std::int32_t CommandOut(std::string_view command, int timeoutMs, TReceivedResult& result);
  // Reply lines dropped because they were no reply at all (garbled, oversized) or fitted no
  // waiting command.
  std::uint32_t DroppedLineCount() const { return mDroppedLines.load(); }

  std::int32_t OpenCOMMSPort();   // 0, or E_OPENCOMMPORT_ERROR
  std::int32_t CloseCOMMSPort();  // stays closed, also for the online poll, until opened again

  bool DoOnlineChecking() override { return GetOnlineState(); }
  // The online set-up: mix and speed settings, then the travelling rinse. A failure goes to
  // FErrorEvent (once while it repeats) and the set-up runs again at the next online poll.
  std::int32_t DoRequiredSetups() override;
  bool SetupComplete() const { return mSetupComplete.load(); }
  std::int32_t GetSamplerID(std::string& id) override;

  // Settings sent or used while online; both read the settings file (1000 when it is missing).
  // A value outside what the instrument accepts is never used or sent: its default stands in
  // and the trace says so.
  std::int32_t LoadMixParametersFromIniFile();
  std::int32_t LoadSpeedParametersFromIniFile();
  TDiluterSettings DiluterSettings() const;
  void SetDiluterSettings(const TDiluterSettings& settings);
  void SetMixModes(int ssMode, int preMixMode);
  float TubeClearanceDepth() const { return mIniTubeClearanceHeight.load(); }
  bool TravellingRinse() const { return mTravellingRinse.load(); }
  void SetTravellingRinse(bool on) { mTravellingRinse = on; }

  // Relays "a" to "d" (index 0-3); 301 for another index.
  std::int32_t Relay_SetValue(int index, int value);
  std::int32_t Relay_Open(int index) { return Relay_SetValue(index, 0); }
  std::int32_t Relay_Close(int index) { return Relay_SetValue(index, 1); }
  int Relay_GetCount() const { return 4; }
  std::int32_t Relay_IsOpen(int index, bool& open);
  std::int32_t CheckIfTravellingRinseIsPresent();

  // The fixed test script: speed settings, rack types and 30 moves down and up.
  void DoTesting();

  // The diluter's pump, tunnelled through "aux_write" / "aux_read". One pump command at a
  // time; the pump lock is taken before the command lock.
  std::int32_t WriteToDilutor(std::string_view command, bool force, TReceivedResult& result);
  std::int32_t ReadFromDilutor(TReceivedResult& result);
  std::int32_t Dilutor_DoCommand(const std::string& text);
  std::int32_t Dilutor_GetResponse(std::string& packet);
  bool Dilutor_Connected();
  std::int32_t Dilutor_Initialise();
  std::int32_t Dilutor_SetSpeed(double speed);
  static void Dilutor_CheckSpeed(double& speed);
  std::int32_t Dilutor_DrawSample(int rack, int tube, double speed, double volume);
  std::int32_t Dilutor_DrawDiluent(double volume);
  std::int32_t Dilutor_Draw_Air_Slug();
  std::int32_t Dilutor_ReleaseAll(double speed);
  std::int32_t Dilutor_Release(double speed, double volume);
  std::int32_t Dilutor_Release_Volume_No_Valves(double speed, double volume);
  std::int32_t Dilutor_Switch_To_Input();
  std::int32_t Dilutor_Switch_To_Output();
  std::int32_t Dilutor_SetValves(int position);
  std::int32_t Dilutor_SetValves_Syringe_Probe() { return Dilutor_SetValves(_dilutor_valve_01); }
  std::int32_t Dilutor_SetValves_Syringe_Diluent() { return Dilutor_SetValves(_dilutor_valve_00); }
  std::int32_t Dilutor_SetValves_Inst_Probe();
  std::int32_t Dilutor_SetValves_Inst_Rinse();
  std::int32_t Dilutor_SetValves_o3() { return Dilutor_SetValves(_dilutor_valve_11); }
  void SetManualValveCommands(bool manual) { mIsManualValveCommands = manual; }

  // One suck-and-spit cycle set at the probe's tube (volume in millilitres).
  std::int32_t Stir_SS(int samplingHeight, int dispensingHeight, double volume, int cycles, double drawSpeed,
                       double releaseSpeed, bool toProbe);
  // Checks a recipe against the geometry model: 0, or the code of the first fault.
  std::int32_t Test_Dilution_Recipe(const TSamplerRecipeRec& recipe);
  // Smart-mix cycles and volume (millilitres) for a recipe; false when it has no volume.
  static bool Easy_Mix(const TSamplerRecipeRec& recipe, int& cycles, double& volume);
  void Convert_Sampler_Error_To_String(std::int32_t code, std::string& text) override;

  // What was wrong with the last command that failed without an ERR reply (no reply, a reply
  // that could not be read, a hang-up); empty after a command that got its reply.
  std::string LastProtocolError() const;

  std::array<float, 3> CurrentXYZ() const;  // the last position_read, x, y, z
  bool ReceivingHeartbeat() const { return mReceivingHeartbeat.load(); }

  // The trace file "SamplerDebug.txt", in the program's folder unless set otherwise.
  void SetDebugFolder(const std::filesystem::path& folder);
  void SetDebugAppend(bool append) { mDbgAppend = append; }
  void SetDebugOn(bool on);
  bool GetDebugOn() const { return mDebugOn.load(); }
  void WriteDebugData(std::string_view text);

  static constexpr std::size_t kMaxReplyLine = 4096;

  // Replaces the steady clock that times the quiet period after a reset; set it first.
  void SetClock(TSamplerClock clock) { mClock = std::move(clock); }

 protected:
  bool GetOnlineState_Hook() override;
  void DoRecieveData(std::span<const std::uint8_t> chunk) override;
  void DoRequestHangup() override;
  void ProcessRecievedData(std::span<const std::uint8_t> chunk);

  std::int32_t GotoTube_Hook(int rack, int tube) override;
  std::int32_t ProbeDown_Hook(int height) override;
  std::int32_t ProbeUp_Hook() override;
  std::int32_t Dip_Hook(float dipTime, int height) override;
  std::int32_t DoCommandString_Hook(const std::string& text) override;
  std::int32_t DoCommandStringWithResponse_Hook(const std::string& text, TReceivedResult& result) override;
  std::int32_t SamplerDoCommandString2_Hook(const std::string& text) override;
  std::int32_t FeedTray_Hook() override { return E_NO_ERROR; }
  std::int32_t GetStatus_Hook() override;
  std::int32_t GoToAlign_Hook() override;
  std::int32_t GoToPark_Hook(bool parkLeft) override;
  std::int32_t GoToXYPosition_Hook(int rack, int tube, int x, int y, int height, int statusNum) override;
  std::int32_t Mix_Hook(const TSamplerRecipeRec& recipe) override;
  std::int32_t SendTrayHome_Hook() override { return E_NO_ERROR; }
  std::int32_t SetRackType_Hook(int position, int type) override;
  std::int32_t GetPlatenType_Hook() override { return mPlatenType.load(); }
  std::int32_t SetPlatenType_Hook(int type) override;
  std::int32_t Stir_Hook(float stirTime) override;
  std::int32_t GoToRinse_Hook(int volume) override;
  std::int32_t EndRinse_Hook() override;
  std::int32_t DilutorPrime_Hook(int cycles) override;
  std::int32_t DilutorRinse_Hook(int cycles, int volume) override;
  std::int32_t GetRackType_Hook(int position) override;
  std::optional<int> TubesAtPosition(int rack) const override;

  std::int32_t MoveProbeDown(int height);
  std::int32_t MoveXY(int x, int y);
  std::int32_t StartRinsePump();
  std::int32_t MoveProbeIntoRinseStation();
  std::int32_t DoNormalRinse();
  std::int32_t DoTravellingRinse();
  // "reset" through the command lock, with only a time-out counted as its error.
  std::int32_t AlignCommandOut(std::string_view command, int timeoutMs, TReceivedResult& result);

  // When the last reset began (ms on the sampler's clock; 0: never), read by the online poll.
  std::atomic<std::int64_t> mStartedResetAt{0};
  std::int64_t NowMs() const;

 private:
  // Pump internals (under mAccessoryWriteCS).
  std::int32_t WriteDilutorCommand(std::string_view command, TReceivedResult& result);
  void ClearAccessoryBuffer();
  std::int32_t WaitForReturnValue(TReceivedResult& result);
  std::int32_t WaitUntilNotBusy(TReceivedResult& result);
  // Runs `work` under the pump lock and returns its error; the error events raised on the
  // way, and a pump fault it returns, reach the client once the lock is free.
  std::int32_t UnderPumpLock(const std::function<std::int32_t()>& work);
  void WaitForPumpIdle();  // polls until the pump is idle, however long the run was stopped
  std::int32_t DispenseSteps(double speed, int steps, bool moveValves);
  std::int32_t DrawSteps(int rack, int tube, double speed, int steps, double volume);
  std::int32_t NoPump(std::int32_t code) const;
  // Recipe steps; the syringe is accounted in pump steps.
  struct TMixRun;
  // The recipe itself, between Mix_Hook's setup and its return of the valves to rinse.
  std::int32_t Run_Recipe(const TSamplerRecipeRec& recipe);
  // The smart mix in the destination tube after the recipe, in the diluter settings' mode.
  std::int32_t Smart_Mix_Recipe(const TSamplerRecipeRec& recipe);
  std::int32_t Pickup_Solution(TMixRun& run, int rack, int tube, bool backlash, double volume);
  std::int32_t Release_Solution(TMixRun& run, int rack, int tube, double speed);
  std::int32_t Release_Steps(TMixRun& run, int rack, int tube, int steps, double speed);
  std::int32_t Release_Remaining_Solution(TMixRun& run, double speed);
  // Moves to the tube and dispenses whatever the syringe holds, counted or not.
  std::int32_t Release_All(TMixRun& run, int rack, int tube, double speed);
  void WriteRecipeToDebugLog(const TSamplerRecipeRec& recipe);

  using TExchange = detail::TCommandExchange;

  void OnReplyLine(std::string_view line, bool oversized);  // under mDoReceiveCS
  void DropLine(TExchange* ex, const std::string& what);    // under mDoReceiveCS
  // Matches a late reply against mUnanswered; true when it answers the last one, the
  // identity query of a link coming back in step. Under mDoReceiveCS.
  bool TakeLateReply(const TReplyLine& reply);
  // Sends the identity query and drops every line up to its answer (under mSamplerInUse);
  // false, with the reason in `problem`, when the answer did not come within `timeout` ms.
  bool BringLinkInStep(int timeout, std::string& problem);
  // Waits for the pending exchange until it is done or `timeout` ms have passed; takes it.
  TExchange AwaitPending(bool written, std::string_view command, int timeout);
  bool ResetQuietPeriodOver() const;
  TSamplerClock mClock;  // empty: the steady clock

  std::mutex mSamplerInUse;  // one command at a time
  mutable std::mutex mDoReceiveCS;
  std::condition_variable mReceived;
  TReplyFramer mFramer;
  std::optional<TExchange> mPending;
  // An answer to an earlier command may still be on its way: the next command first brings
  // the link back in step.
  std::atomic<bool> mOutOfStep{false};
  // Commands sent since the link was last in step whose answer has not come (under
  // mDoReceiveCS), oldest first; the identity query that brings the link back in step is
  // the last. A late line is the answer of the first of them whose shape it fits: those
  // before it are taken for lost, and the link is in step when the identity query's is in.
  std::deque<std::string> mUnanswered;
  std::atomic<std::uint32_t> mDroppedLines{0};
  std::string mLastProtocolError;  // under mDoReceiveCS
  std::array<float, 3> mCurrXYZ{};  // under mDoReceiveCS

  std::atomic<std::uint32_t> mReceivedChunks{1};
  std::atomic<bool> mReceivingHeartbeat{false};
  std::atomic<bool> mReopenRequested{false};
  std::atomic<bool> mClosedByOwner{false};  // CloseCOMMSPort: not reopened by the poll

  // Geometry and rack set-up.
  std::array<std::atomic<std::int32_t>, 32> mRackTypes{};
  std::atomic<std::int32_t> mPlatenType{0};
  std::atomic<float> mIniTubeClearanceHeight{0};
  std::atomic<bool> mTravellingRinse{false};
  std::atomic<bool> doPremixOnProbeDown{true};
  std::atomic<bool> mPremixAlreadyDone{false};
  std::atomic<bool> mSetupComplete{false};
  std::atomic<std::int32_t> mSetupErrorReported{0};  // the failure of the online set-up last reported

  // Pump.
  std::mutex mAccessoryWriteCS;
  std::atomic<int> mValvePosition{-1};
  std::atomic<bool> mIsManualValveCommands{false};
  std::atomic<bool> mDilutorBusyOverride{false};
  std::atomic<bool> mDilutorWasDetectedAtSomeStage{false};

  mutable std::mutex mSettingsLock;
  TDiluterSettings mSettings;

  mutable std::mutex mDebugFileCS;
  std::atomic<bool> mDebugOn{false};
  bool mDbgAppend = false;
  std::filesystem::path mDebugFolder;
  std::ofstream mDebugLogFile;
};

}  // namespace ostrel64
