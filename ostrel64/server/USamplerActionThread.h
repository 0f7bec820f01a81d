// The sampler's action thread: runs queued instrument actions (moves of the manual-control
// form, align, diluter prime) one after another on the driver, so that whoever asks does not
// wait, and between them asks the driver about once a second whether the instrument is online.
//
//   TSamplerThread thread;  thread.SetSampler(&driver);
//   thread.GoToXY(100, 1, 1, 250, 120);  thread.Align();   // return at once
//
// Every message carries its own arguments: two quick calls run two different moves. A put
// never waits on this thread from this thread (a callback of an action that queues another
// one), and the thread sleeps while it has nothing to do.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "ostrel64/driver/DriverCallback.h"
#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/link/UMsgQueue.h"

namespace ostrel64 {

// Message codes of the action thread.
constexpr std::uint32_t MSG_GOTO_TUBE = 1;  // WParam rack | tube << 16, LParam height
constexpr std::uint32_t MSG_PROBE_UP = 2;
constexpr std::uint32_t MSG_PROBE_DOWN = 3;  // LParam height
constexpr std::uint32_t MSG_PARK = 4;
constexpr std::uint32_t MSG_RINSE = 5;
constexpr std::uint32_t MSG_ALIGN = 6;  // Result: a waiter's ticket, or 0
constexpr std::uint32_t MSG_GOTO_XYZ = 7;  // WParam rack | tube << 16, LParam height, Result x | y << 16
constexpr std::uint32_t MSG_INIT_DILUTOR = 8;  // WParam cycles, Result: a waiter's ticket, or 0
constexpr std::uint32_t MSG_ENDRINSE = 9;
constexpr std::uint32_t MSG_SET_RINSE_STATION = 10;

// Window message the thread's client receives before an XY move.
constexpr std::uint32_t AM_SAMPLER_MOVING = 1025;

class TSamplerThread {
 public:
  TSamplerThread();  // starts the thread; it waits, without polling, until a driver is set
  ~TSamplerThread();  // Terminate, then joins
  TSamplerThread(const TSamplerThread&) = delete;
  TSamplerThread& operator=(const TSamplerThread&) = delete;

  // The driver the actions run on; nullptr stops the online checks until one is set again.
  void SetSampler(TOstrel6xRS232Sampler* sampler);
  TOstrel6xRS232Sampler* Sampler() const { return mSampler.load(); }

  // Ends the thread after the action under way; queued actions are dropped. Also unblocks
  // producers waiting for room.
  void Terminate();

  // Queueing; none waits for the action.
  void GoToXY(int height, int rack, int tube, int xPos, int yPos);
  void GoToTube(int rack, int tube, int height);
  void PrimeTheDilutor(int cycles);
  void Rinse() { Post({.Msg = MSG_RINSE}); }
  void EndRinse() { Post({.Msg = MSG_ENDRINSE}); }
  void ProbeUp() { Post({.Msg = MSG_PROBE_UP}); }
  void ProbeDown(int height);
  void Park() { Post({.Msg = MSG_PARK}); }
  void Align() { Post({.Msg = MSG_ALIGN}); }
  // Queue an align or a prime and wait for its outcome: the driver's result, or
  // E_UNKNOWN_ERROR when the thread ends first. Called on the thread itself (from a callback
  // of an action) the action runs there at once.
  std::int32_t AlignAndWait();
  std::int32_t PrimeAndWait(int cycles);
  // Any message, as the forms put them.
  void PutMessage(const TMessage& msg) { Post(msg); }

  // Called on this thread after each message (also one without an action).
  TCallback<void()> DoMeWhenDone;
  // Called on this thread before an XY move (the client window's AM_SAMPLER_MOVING).
  TCallback<void()> OnSamplerMoving;

  // Passes of the loop so far: messages taken plus empty waits.
  std::uint64_t Passes() const { return mPasses.load(); }
  bool ProbeKeptUp() const { return mProbeUp.load(); }

 private:
  void Post(const TMessage& msg);
  void Execute();
  bool NextMessage(TMessage& msg);
  std::int32_t RunAction(TOstrel6xRS232Sampler& sampler, const TMessage& msg);
  std::int32_t PostAndWait(TMessage msg);

  TMsgQueue mMessageQueue;
  std::atomic<TOstrel6xRS232Sampler*> mSampler{nullptr};
  std::atomic<bool> mProbeUp{false};
  std::atomic<bool> mTerminated{false};
  std::atomic<std::uint64_t> mPasses{0};
  std::mutex mLock;                 // guards mOwnQueue and the wait for a driver
  std::condition_variable mWake;
  std::deque<TMessage> mOwnQueue;   // messages this thread queued itself
  std::uint32_t mLastTicket = 0;    // align and prime waited for carry a ticket in Result
  std::map<std::uint32_t, std::int32_t> mOutcomes;  // by ticket, until the waiter takes it
  std::thread::id mThreadId;
  std::thread mThread;              // last: started once the rest is built
};

}  // namespace ostrel64
