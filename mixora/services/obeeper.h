// Calls the operator while the worker waits for an answer to a prompt: one signal, 10 s
// of quiet, then a spoken prompt, a sound file or a two-tone pattern repeated with a
// pause until the beeper is freed. Runs on a thread of its own.
//
//   auto beeper = std::make_unique<mixora::TBeeper>(&speech);
//   beeper->SpeechText = "Mix Ora. Load rack 2 Repeat. Load rack 2 ";  beeper->Start();
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "mixora/services/othreadqueue.h"

namespace mixora {

class ISpeaker;
class IToneOutput;
class ISoundPlayer;

// How the beeper thread waits: for a message on its queue, at most a time.
class TBeeperClock {
 public:
  virtual ~TBeeperClock() = default;
  virtual std::optional<TThreadMessage> WaitMessage(TThreadQueue& queue, std::chrono::milliseconds ms) = 0;
};

// Real time.
class TSteadyBeeperClock final : public TBeeperClock {
 public:
  std::optional<TThreadMessage> WaitMessage(TThreadQueue& queue, std::chrono::milliseconds ms) override {
    return queue.WaitFor(ms);
  }
};

class TBeeper {
 public:
  static constexpr int kFirstPauseMs = 10000;

  // All borrowed; null `speech` means no speech. Null outputs use the program's own.
  explicit TBeeper(ISpeaker* speech, IToneOutput* tone = nullptr, ISoundPlayer* sound = nullptr,
                   std::shared_ptr<TBeeperClock> clock = std::make_shared<TSteadyBeeperClock>());
  // Stops the thread: at once during a pause, a tone or a sound file; after the
  // acknowledgement of a Speak request (at most its time-out) otherwise.
  ~TBeeper();
  TBeeper(const TBeeper&) = delete;
  TBeeper& operator=(const TBeeper&) = delete;

  // Filled before Start and not changed afterwards.
  std::string SpeechText;  // spoken on each repeat; empty: none
  std::string SoundFile;   // played as signal; empty: system beep and tone pattern
  int Delay = 50000;       // ms after each repeat

  // Starts the thread and returns once it runs.
  void Start();

 private:
  void Run();
  // Waits up to ms; false when told to quit.
  bool Wait(int ms);
  void Play();

  ISpeaker* speech_;
  IToneOutput* tone_;
  ISoundPlayer* sound_;
  std::shared_ptr<TBeeperClock> clock_;
  TThreadQueue queue_;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

}  // namespace mixora
