// The instrument driver: the instrument's line protocol over the serial port. Sends one
// command at a time (CommandOut), frames and decodes the replies, keeps the online state by
// polling "position_read", and writes the trace file "SamplerDebug.txt".
//
//   TOstrel6xRS232Sampler sampler(config);            // opens "COM" + config.CommPort
//   TReceivedResult r;  sampler.CommandOut("relay_read", TIMEOUT_RELAY, r);  // r.Value "0110"
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel64/core/ReplyFramer.h"
#include "ostrel64/core/USerialPortSampler.h"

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

// The outcome of one command.
struct TReceivedResult {
  std::string ReplyText;  // the pump tunnel's packet
  std::string Value;      // the text between the brackets of an OK reply
  std::int32_t Error = 0; // 0, the number of an ERR reply, 24 for a time-out
};

void ClearCommandResult(TReceivedResult& result);

namespace detail {
// The command under way, as the read thread fills it in.
struct TCommandExchange {
  std::string command;
  bool expectEcho = false;
  bool echoSeen = false;
  bool done = false;
  bool errReply = false;  // done by an ERR(n) reply
  TReceivedResult result;
  std::string problem;
};
}  // namespace detail

class TOstrel6xRS232Sampler : public TRS232Sampler {
 public:
  explicit TOstrel6xRS232Sampler(TRS232SamplerConfig config);  // opens the port
  ~TOstrel6xRS232Sampler() override;  // echo back on, port stopped, trace closed

  // Sends `command` + CR and waits for its reply line for `timeoutMs` (times the time-out
  // scale). Returns result.Error. Never throws. An ERR reply calls FErrorEvent after the
  // command lock is released.
  std::int32_t CommandOut(std::string_view command, int timeoutMs, TReceivedResult& result);

  std::int32_t OpenCOMMSPort();   // 0, or E_OPENCOMMPORT_ERROR
  std::int32_t CloseCOMMSPort();  // stays closed, also for the online poll, until opened again

  bool DoOnlineChecking() override { return GetOnlineState(); }
  void Convert_Sampler_Error_To_String(std::int32_t code, std::string& text) override;

  // What was wrong with the last command that failed without an ERR reply (no reply, a reply
  // that could not be read, a hang-up); empty after a command that got its reply.
  std::string LastProtocolError() const;

  std::array<float, 3> CurrentXYZ() const;  // the last position_read, x, y, z
  bool ReceivingHeartbeat() const { return mReceivingHeartbeat.load(); }

  // Multiplies every reply time-out (tests use a small factor). 1 by default.
  void SetTimeoutScale(double scale);
  int ScaledTimeout(int ms) const;

  // The trace file "SamplerDebug.txt", in the program's folder unless set otherwise.
  void SetDebugFolder(const std::filesystem::path& folder);
  void SetDebugAppend(bool append) { mDbgAppend = append; }
  void SetDebugOn(bool on);
  bool GetDebugOn() const { return mDebugOn.load(); }
  void WriteDebugData(std::string_view text);

  static constexpr std::size_t kMaxReplyLine = 4096;

 protected:
  bool GetOnlineState_Hook() override;
  void DoRecieveData(std::span<const std::uint8_t> chunk) override;
  void DoRequestHangup() override;
  void ProcessRecievedData(std::span<const std::uint8_t> chunk);

  // Pump detection and online set-up, filled by the pump and settings code.
  virtual bool Dilutor_Connected() { return false; }
  virtual std::int32_t Dilutor_Initialise() { return E_NO_ERROR; }
  virtual std::int32_t DoRequiredSetups() { return E_NO_ERROR; }

  std::optional<std::chrono::steady_clock::time_point> mStartedResetAt;

 private:
  using TExchange = detail::TCommandExchange;

  void OnReplyLine(std::string_view line, bool oversized);  // under mDoReceiveCS
  bool ResetQuietPeriodOver() const;

  std::mutex mSamplerInUse;  // one command at a time
  mutable std::mutex mDoReceiveCS;
  std::condition_variable mReceived;
  TReplyFramer mFramer;
  std::optional<TExchange> mPending;
  bool mExpectEcho = false;  // the instrument echoed the last command (under mSamplerInUse)
  std::string mLastProtocolError;  // under mDoReceiveCS
  std::array<float, 3> mCurrXYZ{};  // under mDoReceiveCS

  std::atomic<std::uint32_t> mReceivedChunks{1};
  std::atomic<bool> mReceivingHeartbeat{false};
  std::atomic<bool> mReopenRequested{false};
  std::atomic<bool> mClosedByOwner{false};  // CloseCOMMSPort: not reopened by the poll
  std::atomic<double> mTimeoutScale{1.0};

  mutable std::mutex mDebugFileCS;
  std::atomic<bool> mDebugOn{false};
  bool mDbgAppend = false;
  std::filesystem::path mDebugFolder;
  std::ofstream mDebugLogFile;
};

}  // namespace ostrel64
