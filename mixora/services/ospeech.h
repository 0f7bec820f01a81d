// Speech for the operator. TSpeech owns a thread that creates, calls and releases the
// speech engine; callers hand it requests and wait for the thread's acknowledgement (at
// most 10 s), never for the speaking itself. Engines: speech-dispatcher first, espeak-ng
// as the fallback, none when neither starts.
//
//   mixora::TSpeech speech;  speech.Init();
//   speech.Speak("Welcome to Mix ora!");   // returns once the speech thread has the text
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "mixora/services/othreadqueue.h"

namespace mixora {

class IPcmOutput;

// One speech engine, created, called and freed on the speech thread only.
class ISpeechEngine {
 public:
  virtual ~ISpeechEngine() = default;
  virtual void Speak(const std::string& text) = 0;  // throws on failure
  virtual void StopSpeaking() = 0;
};

// Creates an engine; returns null or throws when it cannot start.
using TSpeechEngineFactory = std::function<std::unique_ptr<ISpeechEngine>()>;

struct TSpeechEngines {
  TSpeechEngineFactory primary;   // engine 1: can not be stopped while it speaks
  TSpeechEngineFactory fallback;  // engine 2: stopped by Stop
};

// speech-dispatcher, then espeak-ng speaking through the default sound device.
TSpeechEngines DefaultSpeechEngines();
// The espeak-ng engine writing its samples to `out` (borrowed; must outlive the engine).
std::unique_ptr<ISpeechEngine> MakeEspeakEngine(IPcmOutput& out);
std::unique_ptr<ISpeechEngine> MakeSpeechDispatcherEngine();

// What the beeper and the worker need of speech.
class ISpeaker {
 public:
  virtual ~ISpeaker() = default;
  virtual bool Active() const = 0;
  virtual bool Speak(const std::string& text, long param = 0) = 0;
  virtual bool Stop() = 0;
};

class TSpeech : public ISpeaker {
 public:
  // Event codes passed to OnEvent (on the speech thread).
  static constexpr int kEventSpoken = 300;
  static constexpr int kEventNoVoice = 301;
  static constexpr unsigned kMsgSpeak = 1124, kMsgStop = 1125, kMsgCreate = 1126, kMsgRelease = 1127;

  using TOnEvent = std::function<void(TSpeech& sender, int code, long param, const std::string& text)>;

  // Starts the speech thread and waits until it runs. `onEvent` may be empty.
  explicit TSpeech(TSpeechEngines engines = DefaultSpeechEngines(), TOnEvent onEvent = {},
                   std::chrono::milliseconds ackTimeout = std::chrono::milliseconds(10000));
  // Ends the thread (after the request it is working on) and frees the engine.
  ~TSpeech() override;
  TSpeech(const TSpeech&) = delete;
  TSpeech& operator=(const TSpeech&) = delete;

  // Each posts its request and waits for the acknowledgement; false when none came in time.
  bool Init();  // creates the engine, preferring the primary
  bool Done();  // releases it
  bool Stop() override;
  bool Speak(const std::string& text, long param = 0) override;

  bool Active() const override { return engine_.load() != 0; }
  // 0 none, 1 primary, 2 fallback.
  int Engine() const { return engine_.load(); }
  // The most recent text handed to Speak (for "say again").
  std::string LastText() const;

 private:
  bool Request(unsigned id, long param, std::string text);
  void Run();
  void Handle(const TThreadMessage& m);
  void Acknowledge(unsigned long long sequence);
  void Raise(int code, long param, const std::string& text);
  void Release();

  TSpeechEngines engines_;
  TOnEvent onEvent_;
  std::chrono::milliseconds ackTimeout_;
  TThreadQueue queue_;

  mutable std::mutex lock_;  // guards the fields below
  std::condition_variable acked_;
  unsigned long long posted_ = 0, done_ = 0;
  bool running_ = false;
  std::string lastText_;

  std::atomic<int> engine_{0};
  std::unique_ptr<ISpeechEngine> voice_;  // speech thread only
  std::thread thread_;
};

}  // namespace mixora
