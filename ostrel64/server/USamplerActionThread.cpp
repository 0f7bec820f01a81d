/*
 * Runs sampler actions on one worker thread. Callers post packed messages to a queue, or, from the
 * worker itself, to a private deque; Execute takes at most one message per pass and runs it
 * against the driver given by SetSampler. After each pass the driver does its online checking and
 * reports any action error. Align and prime can be awaited: PostAndWait tags the message with a
 * nonzero ticket in Result, and the worker stores the outcome under that ticket and wakes the
 * waiters. The worker idles until a sampler is set; Terminate ends the loop and releases waiters
 * with E_UNKNOWN_ERROR.
 */
#include "ostrel64/server/USamplerActionThread.h"

#include <chrono>
#include <string>

namespace ostrel64 {

namespace {

// Low goes in bits 0-15 and high in 16-31: Pack16(2, 5) is 0x00050002, and Low16 and High16 give
// back 2 and 5. Pack16(-1, 3) stores 0xFFFF below, which SignedLow16 reads as -1 and Low16 as
// 65535.
std::uint32_t Pack16(int low, int high) {
  return static_cast<std::uint16_t>(low) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16;
}
int Low16(std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }
int High16(std::uint32_t v) { return static_cast<std::uint16_t>(v >> 16); }
int SignedLow16(std::uint32_t v) { return static_cast<std::int16_t>(v & 0xFFFF); }
int SignedHigh16(std::uint32_t v) { return static_cast<std::int16_t>(v >> 16); }

// Arguments a message cannot carry are not queued at all: the driver would refuse them anyway,
// and a value cut to 16 bits would move the arm somewhere else.
bool Fits16(int v) { return v >= 0 && v <= 0xFFFF; }
// Positions use the signed 16-bit range so that negative x and y survive packing.
bool FitsSigned16(int v) { return v >= -32768 && v <= 32767; }

}  // namespace

// The worker starts in the initializer; its id is recorded under the lock once it is running.
TSamplerThread::TSamplerThread() : mThread([this] { Execute(); }) {
  std::lock_guard lock(mLock);
  mThreadId = mThread.get_id();
}

TSamplerThread::~TSamplerThread() {
  // Terminate comes first: without it Execute's loop would not end and join would block.
  Terminate();
  if (mThread.joinable()) mThread.join();
}

void TSamplerThread::SetSampler(TOstrel6xRS232Sampler* sampler) {
  {
    std::lock_guard lock(mLock);
    mSampler = sampler;
  }
  // The notify wakes a worker that is waiting for a sampler to be set.
  mWake.notify_all();
}

void TSamplerThread::Terminate() {
  {
    std::lock_guard lock(mLock);
    // The exchange makes a repeated Terminate return at once.
    if (mTerminated.exchange(true)) return;
  }
  mWake.notify_all();
  // Wakes the thread out of its wait for a message; never blocks for long, since the thread
  // drains the queue while it ends.
  if (std::this_thread::get_id() != mThreadId) mMessageQueue.PutMessage({.Msg = 0});
}

void TSamplerThread::GoToXY(int height, int rack, int tube, int xPos, int yPos) {
  // x and y get the signed check; rack, tube and height must be 0 to 65535.
  if (!Fits16(rack) || !Fits16(tube) || !Fits16(height) || !FitsSigned16(xPos) || !FitsSigned16(yPos)) return;
  // Both x and y go in the Result field, since WParam and LParam are full. Result is also the
  // ticket field, but Execute reads it as a ticket only for align and prime messages.
  Post({.Msg = MSG_GOTO_XYZ, .WParam = Pack16(rack, tube), .LParam = static_cast<std::uint32_t>(height),
        .Result = Pack16(xPos, yPos)});
}

void TSamplerThread::GoToTube(int rack, int tube, int height) {
  if (!Fits16(rack) || !Fits16(tube) || !Fits16(height)) return;
  Post({.Msg = MSG_GOTO_TUBE, .WParam = Pack16(rack, tube), .LParam = static_cast<std::uint32_t>(height)});
}

void TSamplerThread::PrimeTheDilutor(int cycles) {
  if (cycles < 0) return;
  // Cycles are not limited to 16 bits; only negatives are refused.
  Post({.Msg = MSG_INIT_DILUTOR, .WParam = static_cast<std::uint32_t>(cycles)});
}

void TSamplerThread::ProbeDown(int height) {
  if (!Fits16(height)) return;
  Post({.Msg = MSG_PROBE_DOWN, .LParam = static_cast<std::uint32_t>(height)});
}

void TSamplerThread::Post(const TMessage& msg) {
  // Messages posted after Terminate are dropped without notice.
  if (mTerminated) return;
  if (std::this_thread::get_id() == mThreadId) {
    // From an action's own callback: the pipe may be full, and this thread is its reader.
    std::lock_guard lock(mLock);
    mOwnQueue.push_back(msg);
    return;
  }
  mMessageQueue.PutMessage(msg);
}

bool TSamplerThread::NextMessage(TMessage& msg) {
  {
    std::lock_guard lock(mLock);
    if (!mOwnQueue.empty()) {
      msg = mOwnQueue.front();
      mOwnQueue.pop_front();
      return true;
    }
  }
  // Returns false after a wait in which a message arrived: the next call takes it.
  return mMessageQueue.GetMessageWithTimeout(msg, 1000) || mMessageQueue.GetMessageWithTimeout(msg, 0);
}

std::int32_t TSamplerThread::AlignAndWait() { return PostAndWait({.Msg = MSG_ALIGN}); }

std::int32_t TSamplerThread::PrimeAndWait(int cycles) {
  // A negative count is refused here without anything being queued.
  if (cycles < 0) return E_INVALID_ARGUMENT;
  return PostAndWait({.Msg = MSG_INIT_DILUTOR, .WParam = static_cast<std::uint32_t>(cycles)});
}

std::int32_t TSamplerThread::PostAndWait(TMessage msg) {
  // On the worker thread, waiting would never end, since this thread is the one that answers; the
  // action runs directly instead.
  if (std::this_thread::get_id() == mThreadId) {
    TOstrel6xRS232Sampler* sampler = mSampler.load();
    return sampler ? RunAction(*sampler, msg) : E_UNKNOWN_ERROR;
  }
  std::unique_lock lock(mLock);
  if (mTerminated) return E_UNKNOWN_ERROR;
  // Zero marks a message nobody waits for, so it is skipped: if mLastTicket is 0xFFFFFFFF, the
  // first increment gives 0 and the second gives 1.
  msg.Result = ++mLastTicket;
  if (msg.Result == 0) msg.Result = ++mLastTicket;
  const std::uint32_t ticket = msg.Result;
  // The lock is released before posting, because a full queue can block the post, and the worker
  // needs this lock in NextMessage to drain it.
  lock.unlock();
  Post(msg);
  lock.lock();
  // Returns when the outcome arrives or on termination; a termination without an outcome gives
  // E_UNKNOWN_ERROR.
  mWake.wait(lock, [&] { return mTerminated || mOutcomes.contains(ticket); });
  const auto it = mOutcomes.find(ticket);
  if (it == mOutcomes.end()) return E_UNKNOWN_ERROR;
  const std::int32_t outcome = it->second;
  mOutcomes.erase(it);
  return outcome;
}

void TSamplerThread::Execute() {
  while (!mTerminated) {
    TOstrel6xRS232Sampler* sampler = nullptr;
    {
      std::unique_lock lock(mLock);
      // The sampler is read again under the lock on every pass.
      mWake.wait(lock, [&] { return mTerminated || mSampler.load() != nullptr; });
      if (mTerminated) break;
      sampler = mSampler.load();
    }
    std::int32_t error = 0;
    TMessage msg;
    // NextMessage can come back empty after about a second, so online checking still runs about
    // once a second while the queue is quiet.
    if (NextMessage(msg) && !mTerminated) {
      error = RunAction(*sampler, msg);
      // Only align and prime messages with a nonzero ticket answer a waiter; PrimeTheDilutor posts
      // Result 0, so its outcome is not stored.
      if ((msg.Msg == MSG_ALIGN || msg.Msg == MSG_INIT_DILUTOR) && msg.Result != 0) {
        {
          std::lock_guard lock(mLock);
          mOutcomes[msg.Result] = error;
        }
        mWake.notify_all();
      }
      DoMeWhenDone();
    }
    // Every pass is counted, with or without a message.
    ++mPasses;
    if (mTerminated) break;
    sampler->DoOnlineChecking();
    // An action's error is turned into text by the driver and handled only after online checking.
    if (error != 0) {
      std::string text;
      sampler->Convert_Sampler_Error_To_String(error, text);
      sampler->HandleError(text);
    }
  }
  // Producers that were blocked on a full pipe get their room; what they put is dropped.
  TMessage drop;
  while (mMessageQueue.GetMessageWithTimeout(drop, 0)) {
  }
}

std::int32_t TSamplerThread::RunAction(TOstrel6xRS232Sampler& sampler, const TMessage& msg) {
  switch (msg.Msg) {
    case MSG_GOTO_TUBE: {
      const int height = static_cast<int>(msg.LParam);
      std::int32_t r = sampler.GotoTube(Low16(msg.WParam), High16(msg.WParam), true);
      // While the probe was last raised by a PROBE_UP message, reaching the tube does not lower
      // it.
      if (r == 0 && !mProbeUp) r = sampler.ProbeDown(height);
      return r;
    }
    case MSG_PROBE_UP: {
      const std::int32_t r = sampler.ProbeUp();
      mProbeUp = true;
      return r;
    }
    case MSG_PROBE_DOWN: {
      const std::int32_t r = sampler.ProbeDown(static_cast<int>(msg.LParam));
      mProbeUp = false;
      return r;
    }
    case MSG_PARK: return sampler.GoToPark(true, true);
    case MSG_RINSE: return sampler.GoToRinse(0);
    case MSG_ALIGN: return sampler.GoToAlign();
    case MSG_GOTO_XYZ: {
      OnSamplerMoving();
      const int height = static_cast<int>(msg.LParam);
      std::int32_t r = sampler.GoToXYPosition(Low16(msg.WParam), High16(msg.WParam), SignedLow16(msg.Result),
                                              SignedHigh16(msg.Result), height, 0, true);
      // The probe is lowered only after the move succeeds, and only while it is not held up.
      if (r == 0 && !mProbeUp) r = sampler.ProbeDown(height);
      return r;
    }
    case MSG_INIT_DILUTOR: return sampler.DilutorPrime(static_cast<int>(msg.WParam));
    case MSG_ENDRINSE: return sampler.EndRinse();
    // Code 0, which Terminate posts to wake the worker, also lands here.
    default: return 0;  // MSG_SET_RINSE_STATION and unknown codes: no action
  }
}

}  // namespace ostrel64
