/*
 * Runs the instrument's line protocol over the serial port and keeps its online state. CommandOut
 * writes one command plus CR under mSamplerInUse, records it as the pending exchange and waits on
 * mReceived while the read thread feeds bytes into the framer, whose lines OnReplyLine matches
 * against that command under mDoReceiveCS. A time-out, hang-up or stray line marks the link out of
 * step, and the next command first sends the identity query through BringLinkInStep, dropping
 * lines until TakeLateReply finds its answer. GetOnlineState_Hook polls "position_read", restarts
 * the port after a hang-up and drives the online and offline transitions. ERR replies raise
 * FErrorEvent after the command lock is released, or are collected by a TErrorEventDeferral living
 * on the same thread.
 */
#include "ostrel64/driver/uOstrel6xRS232sampler.h"

#include <cmath>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

#include "ostrel64/link/InstrumentNumbers.h"
#include "ostrel64/link/ReplyShape.h"
#include "ostrel64/texts/ServerStrings.h"

namespace ostrel64 {

namespace {

using Clock = std::chrono::steady_clock;

// Printable form of a line for the trace and error texts: bytes outside 32-126 as <n>.
std::string Printable(std::string_view bytes, std::size_t limit = 80) {
  // The limit counts input bytes, not output characters: "A\r" becomes "A<13>", and input longer
  // than the limit is cut and ends in "...".
  std::string s;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 32 && c < 127)
      s.push_back(static_cast<char>(c));
    else
      s += "<" + std::to_string(c) + ">";
  }
  if (bytes.size() > limit) s += "...";
  return s;
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  // On Linux /proc/self/exe links to the running executable; if it cannot be read, the current
  // working directory is used instead.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

// One entry maps an error code to a server string id; Convert_Sampler_Error_To_String scans the
// table in order and takes the first matching code.
struct TErrorText {
  std::int32_t code;
  int id;
};

constexpr TErrorText kErrorTexts[] = {
    {E_UNKNOWN_ERROR, SErrUnknown},
    {E_NO_ERROR, SErrNoError},
    {E_DALLAS_CHIP_COMMS_ERROR, SErrDallasChipComms},
    {E_PROG_CHECKSUM, SErrProgChecksum},
    {E_CONFIG_CHECKSUM, SErrConfigChecksum},
    {E_RAM_ERROR, SErrRam},
    {E_AXIS_INIT_ERROR, SErrAxisInit},
    {E_XAXIS_POS_ERROR, SErrXAxisPos},
    {E_TAXIS_POS_ERROR, SErrTAxisPos},
    {E_ZAXIS_POS_ERROR, SErrZAxisPos},
    {E_RESERVED_1, SErrReserved1},
    {E_RESERVED_2, SErrReserved2},
    {E_XAXIS_MOVE_ERROR, SErrXAxisMove},
    {E_TAXIS_MOVE_ERROR, SErrTAxisMove},
    {E_ZAXIS_MOVE_ERROR, SErrZAxisMove},
    {E_RESERVED_3, SErrReserved3},
    {E_RESERVED_4, SErrReserved4},
    {E_INVALID_COMMAND, SErrInvalidCommand},
    {E_INVALID_NUM_PARAM, SErrInvalidNumParam},
    {E_PARAM_OUT_OF_RANGE, SErrParamOutOfRange},
    {E_INVALID_CONFIG_VAR, SErrInvalidConfigVar},
    {E_CONFIG_VAR_OUT_OF_RANGE, SErrConfigVarOutOfRange},
    {E_ENVELOPE_ERROR, SErrEnvelope},
    {E_EEPROM_READ_ERROR, SErrEepromRead},
    {E_EEPROM_WRITE_ERROR, SErrEepromWrite},
    {E_TIMED_MOVE_ERROR, SErrTimedMove},
    {E_PROFILE_LENGTH_ERROR, SErrProfileLength},
    {E_CODE_TUBE_TOO_SMALL, SErrTubeTooSmall},
    {E_INVALID_RACK, SErrInvalidRack},
    {E_INVALID_TUBE, SErrInvalidTube},
    {E_INVALID_POSITION, SErrInvalidPosition},
    {E_INVALID_ARGUMENT, SErrInvalidArgument},
    {E_INVALID_RECIPE, SErrInvalidRecipe},
    {E_DILUTOR_ERROR, SErrDilutor},
    {E_CODE_ERROR, SErrCode},
    {E_DILUTOR_RINSE_ERROR, SErrDilutorRinse},
    {E_DILUTOR_DRAWSAMPLE_ERROR, SErrDilutorDrawSample},
    {E_DILUTOR_DRAWDIL_ERROR, SErrDilutorDrawDiluent},
    {E_DILUTOR_RELEASE_ERROR, SErrDilutorRelease},
    {E_DILUTOR_INIT_ERROR, SErrDilutorInit},
    {E_DILUTOR_INIT2_ERROR, SErrDilutorInit2},
    {E_DILUTOR_PRIME_ERROR, SErrDilutorPrime},
    {E_DILUTOR_PRIME_ERROR_2, SErrDilutorPrime2},
    {E_DILUTOR_PRIME_ERROR_3, SErrDilutorPrime3},
    {E_DILUTOR_BACKLASH_MIX, SErrDilutorBacklashMix},
    {E_DILUTOR_MIX_PICKUP_ERROR, SErrDilutorMixPickup},
    {E_DILUTOR_VOL_TOO_LARGE, SErrDilutorVolTooLarge},
    {E_DILUTOR_DRAW_AIR_SLUG, SErrDilutorDrawAirSlug},
    {E_DILUTOR_RELEASE_MIX, SErrDilutorReleaseMix},
    {E_DILUTOR_MIX_NOTCONNECTED, SErrDilutorMixNotConnected},
    {E_STIR_ERROR, SErrStir},
    {E_RINSE_ERROR, SErrRinse},
    {E_OPENCOMMPORT_ERROR, SErrOpenCommPort},
    {E_INVALID_RELAY_INDEX, SErrInvalidRelayIndex},
    {E_NOT_RESPONDING, SErrNotResponding},
    {E_INI_NOTFOUND, SErrIniNotFound},
    {E_CODE_PELK_OFFLINE, SErrPelkOffline},
    {E_SETTING_RACKS_WHILE_OFFLINE, SErrSettingRacksWhileOffline},
    {E_INVALID_RACK_CALIB, SErrInvalidRackCalib},
    {E_INVALID_RACK_SAMPLE, SErrInvalidRackSample},
    {E_UNKNOWN_RACK_TYPE, SErrUnknownRackType},
};

}  // namespace

namespace detail {

namespace {
// The innermost deferral alive on this thread; each constructor pushes itself and each destructor
// pops, so nested scopes form a stack.
thread_local TErrorEventDeferral* tDeferral = nullptr;
}

TErrorEventDeferral::TErrorEventDeferral() : mOuter(tDeferral) { tDeferral = this; }

// The outer one is restored first, then this one's codes are appended to it, so codes from nested
// scopes reach the outermost Take.
TErrorEventDeferral::~TErrorEventDeferral() {
  tDeferral = mOuter;
  if (mOuter) mOuter->mCodes.insert(mOuter->mCodes.end(), mCodes.begin(), mCodes.end());
}

// A nested one keeps its codes so its destructor can forward them; the outermost one hands them
// over and is left empty, so a second call returns nothing.
std::vector<std::int32_t> TErrorEventDeferral::Take() {
  if (mOuter) return {};  // the outermost one raises them
  return std::exchange(mCodes, {});
}

// Codes go to the innermost deferral, which forwards them outward when it is destroyed.
bool TErrorEventDeferral::Defer(std::int32_t code) {
  if (!tDeferral) return false;
  tDeferral->mCodes.push_back(code);
  return true;
}

}  // namespace detail

// The framer's callback runs inside Feed, which ProcessRecievedData calls with mDoReceiveCS held,
// so OnReplyLine always runs under that lock.
TOstrel6xRS232Sampler::TOstrel6xRS232Sampler(TRS232SamplerConfig config)
    : TRS232Sampler(std::move(config)),
      mFramer([this](std::string_view line, bool oversized) { OnReplyLine(line, oversized); },
              kMaxReplyLine),
      mDebugFolder(ProgramFolder()) {
  constexpr std::int32_t kInitialRackTypes[kRackPositionCount] = {6, 60, 60, 60, 6};
  for (int i = 0; i < kRackPositionCount; ++i) mRackTypes[static_cast<std::size_t>(i)] = kInitialRackTypes[i];
  // A port that fails to open does not fail construction; the online poll retries it because
  // PortIsOpen stays false.
  FOpenPortOK = OpenPort();
}

TOstrel6xRS232Sampler::~TOstrel6xRS232Sampler() {
  // Echo is turned back on only when there is a live port; the reply and its error are ignored.
  if (PortIsOpen() && !mSimulateMode) {
    TReceivedResult r;
    CommandOut("conf_write(hip_a_echo, 1)", TIMEOUT_SHORT, r);
  }
  DisableSamplerEvents();
  ClosePortEvents();  // no data or hang-up may reach this object once its members go
  StopPort();
  // Closing under the trace lock keeps a concurrent WriteDebugData from writing to a half-closed
  // file.
  std::lock_guard lock(mDebugFileCS);
  if (mDebugLogFile.is_open()) mDebugLogFile.close();
}

std::int32_t TOstrel6xRS232Sampler::OpenCOMMSPort() {
  // Going offline first means the next successful poll sees wasOnline false and runs the whole
  // coming-online sequence again.
  SetOnlineState(false);
  bool opened = false;
  {
    std::lock_guard inUse(mSamplerInUse);  // no command writes while the port restarts
    // Clearing this lets the online poll reopen the port again after a later hang-up.
    mClosedByOwner = false;
    opened = RestartPort();
  }
  if (opened) return E_NO_ERROR;
  WriteDebugData("*** " + LastPortError() + " ***");
  return E_OPENCOMMPORT_ERROR;
}

std::int32_t TOstrel6xRS232Sampler::CloseCOMMSPort() {
  {
    std::lock_guard inUse(mSamplerInUse);
    mClosedByOwner = true;  // the online poll leaves it closed
    StopPort();
  }
  ClosePort();  // the online callback runs outside the command lock
  return E_NO_ERROR;
}

std::string TOstrel6xRS232Sampler::LastProtocolError() const {
  // Read under mDoReceiveCS because the command path writes it under that lock.
  std::lock_guard lock(mDoReceiveCS);
  return mLastProtocolError;
}

std::array<float, 3> TOstrel6xRS232Sampler::CurrentXYZ() const {
  std::lock_guard lock(mDoReceiveCS);
  return mCurrXYZ;
}

std::int32_t TOstrel6xRS232Sampler::CommandOut(std::string_view command, int timeoutMs,
                                               TReceivedResult& result) {
  // No I/O in simulation: the result is left as the caller passed it, so the returned code is
  // whatever it already held.
  if (mSimulateMode) {
    SleepScaled(50);
    SetSamplerReady(true);
    return result.Error;
  }
  // Set only for ERR replies; the event is raised after mSamplerInUse is released, so the handler
  // may send commands itself.
  std::int32_t errorToReport = 0;
  {
    std::lock_guard inUse(mSamplerInUse);
    WriteDebugData("..");
    const int timeout = ScaledTimeout(timeoutMs);
    {
      // A line begun since the last reply is an answer nobody waits for.
      std::lock_guard rx(mDoReceiveCS);
      if (mFramer.HasPartialLine()) mOutOfStep = true;
    }
    std::string notInStep;
    // If the identity query goes unanswered, the command is never written and mOutOfStep stays
    // set, so the next command tries to bring the link in step again.
    if (mOutOfStep && !BringLinkInStep(timeout, notInStep)) {
      result = TReceivedResult{};
      result.Error = E_TIMED_MOVE_ERROR;
      const std::string problem = notInStep + "; \"" + Printable(command) + "\" not sent";
      WriteDebugData("*** " + problem + " ***");
      std::lock_guard rx(mDoReceiveCS);
      mLastProtocolError = problem;
      return result.Error;
    }

    std::vector<std::uint8_t> bytes(command.begin(), command.end());
    // CR (13) ends each command line.
    bytes.push_back(13);
    {
      std::lock_guard rx(mDoReceiveCS);
      // The pending exchange exists before the write so that a fast reply finds it; with no
      // pending exchange OnReplyLine treats every line as unsolicited.
      mPending.emplace();
      mPending->command = std::string(command);
    }
    WriteDebugData("> " + std::string(command));
    const bool written = WriteCommandOut(bytes);
    TExchange ex = AwaitPending(written, command, timeout);
    if (!ex.done) {
      ex.result.Error = E_TIMED_MOVE_ERROR;
      // ex.done is false only on a time-out, since write failures and hang-ups complete the
      // exchange. With a 2000 ms timeout and no line at all the text is "no reply to
      // \"relay_read\" within 2000 ms"; after a dropped line it reads "no valid reply ..."
      // followed by that line's problem.
      ex.problem = (ex.problem.empty() ? "no reply to \"" : "no valid reply to \"") + Printable(command) +
                   "\" within " + std::to_string(timeout) + " ms" + (ex.problem.empty() ? "" : ": " + ex.problem);
    }
    // A reply that failed to come may come yet.
    if (!ex.done || !written) mOutOfStep = true;
    {
      std::lock_guard rx(mDoReceiveCS);
      // Recorded so that its answer, if it comes late, can be recognised and skipped by
      // TakeLateReply.
      if (!ex.done) mUnanswered.emplace_back(command);
      // Only failures without an ERR reply leave a protocol error; success or an ERR reply clears
      // it, even if a stray line was dropped on the way.
      mLastProtocolError = ex.result.Error == 0 || ex.errReply ? std::string() : ex.problem;
    }
    if (!ex.done) WriteDebugData("*** Command timeout: " + std::string(command) + " ***");
    else if (!ex.problem.empty() && ex.result.Error != 0 && !ex.errReply)
      WriteDebugData("*** " + ex.problem + " ***");
    WriteDebugData("Packet " + std::to_string(mReceivedChunks.load()));

    result = std::move(ex.result);
    if (ex.errReply) errorToReport = result.Error;
    WriteDebugData("");
  }
  // With a deferral alive on this thread the code is collected, and no event is raised here.
  if (errorToReport != 0 && detail::TErrorEventDeferral::Defer(errorToReport)) return result.Error;
  if (errorToReport != 0 && FErrorEvent) {
    WriteDebugData("#### Call client error event for sampler error = " + std::to_string(errorToReport) + "###");
    FErrorEvent(errorToReport);
    WriteDebugData("### After call client error event ###");
  }
  return result.Error;
}

TOstrel6xRS232Sampler::TExchange TOstrel6xRS232Sampler::AwaitPending(bool written, std::string_view command,
                                                                     int timeout) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  std::unique_lock rx(mDoReceiveCS);
  // A failed write completes the exchange as a failure at once, so the wait below returns
  // immediately, unless the read thread has already completed it.
  if (!written && !mPending->done) {
    mPending->done = true;
    mPending->result.Error = E_TIMED_MOVE_ERROR;
    mPending->problem = "could not write \"" + Printable(command) + "\" to " + PortName();
  }
  // The predicate guards against spurious wake-ups; on time-out the wait returns with done still
  // false.
  mReceived.wait_until(rx, deadline, [this] { return mPending->done; });
  // Taking the exchange out leaves mPending empty, so any line that arrives later takes the
  // no-command-waiting path.
  TExchange ex = std::move(*mPending);
  mPending.reset();
  return ex;
}

bool TOstrel6xRS232Sampler::BringLinkInStep(int timeout, std::string& problem) {
  WriteDebugData("## Bringing the link back in step ##");
  DiscardInput();  // all of it stale: nothing waits for it
  {
    std::lock_guard rx(mDoReceiveCS);
    // Dropping any partial line makes the query's answer start on a fresh line.
    mFramer.Reset();
    mPending.emplace();
    mPending->command = std::string(kIdentityQuery);
    mPending->resync = true;
    // The query goes last in mUnanswered; TakeLateReply returns true only for a match on the last
    // entry, so only the query's answer ends the resync.
    mUnanswered.emplace_back(kIdentityQuery);
  }
  WriteDebugData("> " + std::string(kIdentityQuery));
  // Only the first byte of kIdentityQuery is sent, followed by CR.
  const std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(kIdentityQuery[0]), 13};
  const bool written = WriteCommandOut(bytes);
  TExchange ex = AwaitPending(written, kIdentityQuery, timeout);
  // A hang-up or write failure completes the exchange with an error, which still counts as failure
  // and returns ex.problem.
  if (ex.done && ex.result.Error == E_NO_ERROR) {
    WriteDebugData("## Link in step ##");
    return true;
  }
  if (!ex.done) {
    // Unanswered through a whole time-out: all taken for lost, so that an instrument that
    // dropped them is not waited for for ever.
    std::lock_guard rx(mDoReceiveCS);
    mUnanswered.clear();
  }
  problem = "the link to " + PortName() + " is out of step: " +
            (ex.done ? ex.problem : "no answer to \"" + std::string(kIdentityQuery) + "\" within " +
                                        std::to_string(timeout) + " ms");
  return false;
}

void TOstrel6xRS232Sampler::DoRecieveData(std::span<const std::uint8_t> chunk) {
  // Counts chunks only for the trace line "Packet n"; the counter starts at 1.
  ++mReceivedChunks;
  ProcessRecievedData(chunk);
}

void TOstrel6xRS232Sampler::ProcessRecievedData(std::span<const std::uint8_t> chunk) {
  std::lock_guard rx(mDoReceiveCS);
  // The framer calls OnReplyLine synchronously from here, which is why OnReplyLine and DropLine
  // run under mDoReceiveCS.
  mFramer.Feed(chunk);
}

void TOstrel6xRS232Sampler::DropLine(TExchange* ex, const std::string& what) {
  ++mDroppedLines;
  mOutOfStep = true;  // whatever it was, the next command starts from a known point
  WriteDebugData("*** " + what + " ***");
  // Only the problem is recorded; the exchange stays open, so the command keeps waiting for a
  // fitting reply or its time-out.
  if (ex) ex->problem = what;
}

bool TOstrel6xRS232Sampler::TakeLateReply(const TReplyLine& reply) {
  // Example: with mUnanswered ["a","b",query], a reply fitting "b" erases "a" and "b" and returns
  // false; the query's own answer then erases it and returns true.
  for (std::size_t i = 0; i < mUnanswered.size(); ++i) {
    if (!ReplyFitsCommand(mUnanswered[i], reply)) continue;
    const bool last = i + 1 == mUnanswered.size();
    WriteDebugData("## Late reply to " + Printable(mUnanswered[i]) + " ##");
    mUnanswered.erase(mUnanswered.begin(), mUnanswered.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return last;
  }
  return false;
}

void TOstrel6xRS232Sampler::OnReplyLine(std::string_view line, bool oversized) {
  // An exchange that is already done but not yet taken by AwaitPending counts as no waiter.
  TExchange* ex = mPending && !mPending->done ? &*mPending : nullptr;
  if (oversized) {
    // While bringing the link in step, the problem is not recorded on the query's exchange.
    DropLine(ex && !ex->resync ? ex : nullptr,
             "reply line longer than " + std::to_string(kMaxReplyLine) + " bytes discarded");
    return;
  }
  TReplyLine decoded = DecodeString(line);
  if (ex && ex->resync) {
    // A fitting reply to an older entry only prunes the list; mOutOfStep is cleared and the wait
    // ended only when the query itself is answered.
    if (decoded.kind != TReplyLine::Kind::Other && TakeLateReply(decoded)) {
      mOutOfStep = false;  // here, so that a line after the answer puts it out of step again
      ex->done = true;
      mReceived.notify_all();
    } else {
      WriteDebugData("## Dropped while bringing the link in step: " + Printable(line) + " ##");
    }
    return;
  }
  // A line equal to the command text is the instrument's echo; it is skipped and is neither
  // counted nor dropped.
  if (ex && line == ex->command) return;  // the echo
  // ERR lines are counted even when no command is waiting for them.
  if (decoded.kind == TReplyLine::Kind::Err || decoded.kind == TReplyLine::Kind::MalformedErr)
    IncrementErrorCount();
  if (!ex) {
    // An unsolicited reply still prunes mUnanswered, and DropLine marks the link out of step.
    if (decoded.kind != TReplyLine::Kind::Other) TakeLateReply(decoded);
    DropLine(nullptr, "Reply with no command waiting, discarded: " + Printable(line));
    return;
  }
  if (decoded.kind == TReplyLine::Kind::Other) {
    DropLine(ex, "unrecognised reply \"" + Printable(line) + "\"");
    return;
  }
  if (!ReplyFitsCommand(ex->command, decoded)) {
    DropLine(ex, "reply \"" + Printable(line) + "\" does not answer \"" + Printable(ex->command) + "\"");
    return;
  }
  switch (decoded.kind) {
    case TReplyLine::Kind::Ok:
      ex->result.Value = std::move(decoded.value);
      ex->result.Error = E_NO_ERROR;
      break;
    case TReplyLine::Kind::Err:
      ex->result.Error = decoded.error;
      ex->errReply = true;
      break;
    // Any other decoded kind reaching here, such as a malformed ERR line, fails with
    // E_UNKNOWN_ERROR and a problem text, so it becomes a protocol error and raises no error
    // event.
    default:
      ex->result.Error = E_UNKNOWN_ERROR;
      ex->problem = "malformed error reply \"" + Printable(line) + "\"";
      WriteDebugData("*** Malformed error reply: " + Printable(line) + " ***");
      break;
  }
  ex->done = true;
  mReceived.notify_all();
}

void TOstrel6xRS232Sampler::DoRequestHangup() {
  WriteDebugData("### HANGUP " + PortName() + " ###");
  // Makes the next online poll restart the port; both flags are atomics, set here before the
  // receive lock is taken.
  mReopenRequested = true;
  mOutOfStep = true;
  {
    std::lock_guard rx(mDoReceiveCS);
    // A waiting command fails at once instead of running out its time-out.
    if (mPending && !mPending->done) {
      mPending->done = true;
      mPending->result.Error = E_TIMED_MOVE_ERROR;
      mPending->problem = "the line " + PortName() + " hung up";
      mReceived.notify_all();
    }
  }
  TRS232Sampler::DoRequestHangup();
}

std::int64_t TOstrel6xRS232Sampler::NowMs() const {
  if (mClock) return mClock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

bool TOstrel6xRS232Sampler::ResetQuietPeriodOver() const {
  const std::int64_t started = mStartedResetAt.load();
  // Zero means no reset has begun, so offline may be declared. Example: a reset at 1000 ms with a
  // scale of 1 blocks going offline until NowMs reaches 81000.
  if (started == 0) return true;
  return NowMs() - started >= ScaledTimeout(TIMEOUT_RESET);
}

bool TOstrel6xRS232Sampler::GetOnlineState_Hook() {
  if (mSimulateMode) {
    SetSamplerOnline(true);
    return true;
  }
  // A port closed by its owner is not polled; the last known state is returned.
  if (mClosedByOwner) return GetSamplerOnlineState();
  // The exchange clears the request, so one hang-up causes one restart.
  if (mReopenRequested.exchange(false) || !PortIsOpen()) {
    // After a hang-up (or a port that never opened) map the name again and reopen.
    std::lock_guard inUse(mSamplerInUse);
    // A failed reopen reports the old state; going offline is decided only by a failed poll below.
    if (!RestartPort()) {
      WriteDebugData("*** " + LastPortError() + " ***");
      return GetSamplerOnlineState();
    }
    WriteDebugData("### Port " + PortName() + " opened ###");
  }

  const bool wasOnline = GetSamplerOnlineState();
  // The short time-out is used only while online with a heartbeat already received; otherwise the
  // longer one applies (both scaled in CommandOut).
  const int timeout = mReceivingHeartbeat && wasOnline ? TIMEOUT_ONLINE : TIMEOUT_OFFLINE;
  TReceivedResult r;
  // This goes through CommandOut, so it also brings the link in step first, and an ERR reply
  // raises FErrorEvent.
  const std::int32_t error = CommandOut("position_read", timeout, r);
  if (error == E_NO_ERROR) mReceivingHeartbeat = true;

  if (error == E_NO_ERROR && !wasOnline) {
    WriteDebugData("### ONLINE ###");
    FOnJustBecomeOnlineButStillBusy();
    SetSamplerOnline(true);
    // The valve position is marked unknown (-1) after coming online.
    mValvePosition = -1;
    mDilutorConnected = Dilutor_Connected();
    if (mDilutorConnected) {
      const std::int32_t pumpError = Dilutor_Initialise();
      if (pumpError != E_NO_ERROR)
        WriteDebugData("*** Dilutor initialisation error " + std::to_string(pumpError) + " ***");
    }
    SetSamplerReady(true);
    mStopped = false;
    mAtRinse = false;
    mIsRinsing = false;
    mSetupErrorReported = E_NO_ERROR;  // a failure is told again at each coming online
    DoRequiredSetups();
    bool online = true;
    FOnlineStateChange(online);
  } else if (error == E_NO_ERROR && wasOnline && !mSetupComplete) {
    WriteDebugData("### Online set-up again ###");
    DoRequiredSetups();
  } else if (error != E_NO_ERROR && ResetQuietPeriodOver() && ExchangeSamplerOnline(false)) {
    // (Unless a hang-up during this poll has already reported the change.)
    WriteDebugData("### OFFLINE ###");
    // Cleared so the set-up runs again after the next coming online; only the call that actually
    // flips the state to offline reports the change.
    mSetupComplete = false;
    SetSamplerReady(false);
    SetDilutorReady(false);
    bool online = false;
    FOnlineStateChange(online);
  }

  const bool online = GetSamplerOnlineState();
  if (error == E_NO_ERROR && online && !r.Value.empty()) {
    // The position is stored only when all three numbers parse; otherwise the previous position is
    // kept and the trace says why.
    const TParsedNumbers xyz = ParseNumberList(r.Value, 3);
    if (xyz.ok()) {
      std::lock_guard rx(mDoReceiveCS);
      for (std::size_t i = 0; i < 3; ++i) mCurrXYZ[i] = static_cast<float>(xyz.values[i]);
    } else {
      WriteDebugData("### Bad position_read value \"" + Printable(r.Value) + "\": " + xyz.error + " ###");
    }
  }
  return online;
}

void TOstrel6xRS232Sampler::Convert_Sampler_Error_To_String(std::int32_t code, std::string& text) {
  // Example: code 555, not in the table, gives the unrecognised text followed by " = 555".
  for (const TErrorText& e : kErrorTexts) {
    if (e.code == code) {
      text = LoadServerString(e.id);
      return;
    }
  }
  text = LoadServerString(SErrUnrecognised) + " = " + std::to_string(code);
}

void TOstrel6xRS232Sampler::SetDebugFolder(const std::filesystem::path& folder) {
  std::lock_guard lock(mDebugFileCS);
  // Takes effect the next time the trace is switched on, because SetDebugOn builds the path then.
  mDebugFolder = folder;
}

void TOstrel6xRS232Sampler::SetDebugOn(bool on) {
  std::unique_lock lock(mDebugFileCS);
  // The file is reopened only on an off-to-on change; passing true while already on changes
  // nothing.
  const bool switchedOn = on && !mDebugOn;
  if (switchedOn) {
    if (mDebugLogFile.is_open()) mDebugLogFile.close();
    const std::filesystem::path path = mDebugFolder / "SamplerDebug.txt";
    std::error_code ec;
    // Appends only when appending is enabled and the file exists; otherwise the file is truncated.
    const bool append = mDbgAppend && std::filesystem::exists(path, ec);
    mDebugLogFile.open(path, append ? std::ios::app : std::ios::trunc);
  }
  mDebugOn = on;
  // Unlocked before the writes below because WriteDebugData takes the same non-recursive mutex.
  lock.unlock();
  // The trace starts with what was wrong in the port settings the driver runs with.
  if (switchedOn)
    for (const std::string& problem : Config().Problems) WriteDebugData("*** Settings: " + problem + " ***");
}

void TOstrel6xRS232Sampler::WriteDebugData(std::string_view text) {
  // Unlocked fast path; the check is repeated under the lock since tracing can be switched off in
  // between.
  if (!mDebugOn) return;
  std::lock_guard lock(mDebugFileCS);
  if (!mDebugOn || !mDebugLogFile.is_open()) return;
  // An empty text writes a bare blank line with no stamp; CommandOut uses one to separate
  // commands.
  if (text.empty()) {
    mDebugLogFile << '\n';
    mDebugLogFile.flush();
    return;
  }
  std::string line(text);
  for (char& c : line)
    if (c == '\r') c = ',';
  // Padding to 60 columns lines up the stamps, and longer text is not cut: "> relay_read" (12
  // characters) gets 48 spaces, then "hh:mm:ss.mmm".
  if (line.size() < 60) line.resize(60, ' ');

  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // The milliseconds within the current second, appended to the local wall-clock time.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms));
  mDebugLogFile << line << stamp << '\n';
  mDebugLogFile.flush();
}

}  // namespace ostrel64
