/*
 * Drives TSpeech with fake engines built by two factory functions, a primary and a fallback, which
 * Init tries in that order. Each request goes to a worker thread that speaks it and then fires the
 * event callback. Journal records what the engines and the callback saw, so a test can compare the
 * exact order of speaking, events, stops and engine release. A request reports success when the
 * worker acknowledges it within a time-out, and failures to create or use an engine surface as
 * events rather than failed calls. The last tests use the espeak engine and the default engines.
 */
#include "mixora/services/ospeech.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "mixora/services/osound.h"

namespace {

using namespace mixora;
using namespace std::chrono_literals;

// What the fake engines and the event callback saw, in order.
struct Journal {
  // Guards entries because the worker thread and the test thread both add to it.
  std::mutex lock;
  std::vector<std::string> entries;
  void Add(std::string s) {
    std::lock_guard g(lock);
    entries.push_back(std::move(s));
  }
  std::vector<std::string> Get() {
    std::lock_guard g(lock);
    // Returns a copy, so the caller compares it without holding the lock.
    return entries;
  }
};

class FakeEngine : public ISpeechEngine {
 public:
  FakeEngine(Journal& j, std::string name, bool failSpeak = false)
      : j_(j), name_(std::move(name)), failSpeak_(failSpeak) {}
  // Logging release lets tests see when TSpeech drops an engine.
  ~FakeEngine() override { j_.Add(name_ + " freed"); }
  void Speak(const std::string& text) override {
    // When set, Speak throws, to show that TSpeech still reports the text.
    if (failSpeak_) throw std::runtime_error("engine broke");
    j_.Add(name_ + " says " + text);
  }
  void StopSpeaking() override { j_.Add(name_ + " stops"); }

 private:
  Journal& j_;
  std::string name_;
  bool failSpeak_;
};

TSpeech::TOnEvent Recorder(Journal& j) {
  // Code 300 follows each spoken text, and 301 reports that no engine could be made; the long
  // argument is not recorded.
  return [&j](TSpeech&, int code, long, const std::string& text) {
    j.Add("event " + std::to_string(code) + " " + text);
  };
}

TSpeechEngineFactory Fails() {
  // Factory that throws, as an engine that cannot be created does.
  return []() -> std::unique_ptr<ISpeechEngine> { throw std::runtime_error("not installed"); };
}

TEST(Speech, WithoutAnyEngineRequestsAreStillAcknowledged) {
  Journal j;
  {
    // Both factories fail, one by throwing and one by returning null, so there is no engine, yet
    // every request is still acknowledged and reported.
    TSpeech speech(TSpeechEngines{Fails(), [] { return std::unique_ptr<ISpeechEngine>(); }}, Recorder(j));
    EXPECT_TRUE(speech.Init());
    EXPECT_FALSE(speech.Active());
    EXPECT_TRUE(speech.Speak("Hello"));
    EXPECT_EQ(speech.LastText(), "Hello");
    EXPECT_TRUE(speech.Speak(""));
    EXPECT_TRUE(speech.Stop());
    EXPECT_TRUE(speech.Done());
  }  // the thread finishes its queue before it ends
  // One 301 event from Init, then a 300 event for each text, including the empty one; Stop and
  // Done add none.
  EXPECT_EQ(j.Get(), (std::vector<std::string>{"event 301 Could not create voice object",
                                               "event 300 Hello", "event 300 "}));
}

TEST(Speech, PrefersThePrimaryAndStopsOnlyTheFallback) {
  Journal j;
  bool primaryWorks = true;
  TSpeechEngines engines{[&]() -> std::unique_ptr<ISpeechEngine> {
                           if (!primaryWorks) throw std::runtime_error("no daemon");
                           return std::make_unique<FakeEngine>(j, "primary");
                         },
                         [&] { return std::make_unique<FakeEngine>(j, "fallback"); }};
  {
    TSpeech speech(engines, Recorder(j));
    speech.Init();
    // Engine() is 1 for the primary and 2 for the fallback.
    EXPECT_EQ(speech.Engine(), 1);
    speech.Speak("one");
    speech.Stop();  // the primary cannot be stopped
    // Done frees the engine ("primary freed") and leaves none active.
    speech.Done();
    EXPECT_FALSE(speech.Active());
    primaryWorks = false;
    // With the primary throwing, Init falls back to the second factory.
    speech.Init();
    EXPECT_EQ(speech.Engine(), 2);
    speech.Speak("two");
    speech.Stop();
    primaryWorks = true;
    speech.Done();
    speech.Init();  // again prefers the primary
    EXPECT_EQ(speech.Engine(), 1);
    EXPECT_EQ(speech.LastText(), "two");
  }
  // The fallback is stopped twice, once by Stop and again by Done, before it is freed; the last
  // primary is freed when speech is destroyed.
  EXPECT_EQ(j.Get(), (std::vector<std::string>{
                         "primary says one", "event 300 one", "primary freed", "fallback says two",
                         "event 300 two", "fallback stops", "fallback stops", "fallback freed",
                         "primary freed"}));
}

TEST(Speech, AFailingEngineStillReportsTheText) {
  Journal j;
  {
    TSpeech speech({[&] { return std::make_unique<FakeEngine>(j, "broken", true); }, {}}, Recorder(j));
    speech.Init();
    // Speak returns true, and the event still carries the text, although the engine threw.
    EXPECT_TRUE(speech.Speak("lost"));
  }
  EXPECT_EQ(j.Get(), (std::vector<std::string>{"event 300 lost", "broken freed"}));
}

// A request posted while a long text is spoken is not acknowledged in time; the caller
// returns after the time-out and the text is still spoken later.
TEST(Speech, CallerWaitsOnlyUntilTheTimeOut) {
  Journal j;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  class SlowEngine : public ISpeechEngine {
   public:
    SlowEngine(Journal& j, std::shared_future<void> f) : j_(j), f_(std::move(f)) {}
    void Speak(const std::string& text) override {
      f_.wait();
      j_.Add("said " + text);
    }
    void StopSpeaking() override {}
    Journal& j_;
    std::shared_future<void> f_;
  };
  {
    // The callback is empty and the acknowledgement time-out is 50 ms.
    TSpeech speech({[&] { return std::make_unique<SlowEngine>(j, released); }, {}}, {}, 50ms);
    speech.Init();
    EXPECT_TRUE(speech.Speak("long text"));
    // The worker is blocked in the first Speak, so this request is not taken within 50 ms and
    // Speak returns false, while the text stays queued.
    EXPECT_FALSE(speech.Speak("queued"));
    // Releasing the engine lets the worker speak both texts before the destructor returns.
    release.set_value();
  }
  EXPECT_EQ(j.Get(), (std::vector<std::string>{"said long text", "said queued"}));
}

class Capture : public IPcmOutput {
 public:
  // Collects every sample and the last rate, so the test can measure length in seconds.
  void Play(std::span<const std::int16_t> s, int rate) override {
    samples.insert(samples.end(), s.begin(), s.end());
    rateHz = rate;
  }
  std::vector<std::int16_t> samples;
  int rateHz = 0;
};

TEST(SpeechEngines, EspeakSynthesisesAudio) {
  Capture out;
  auto engine = MakeEspeakEngine(out);
  engine->Speak("Mixing completed.");
  EXPECT_GT(out.rateHz, 8000);
  // At rate/4 samples, for example more than 4000 at 16000 Hz, the speech lasts over a quarter
  // second.
  ASSERT_GT(out.samples.size(), static_cast<std::size_t>(out.rateHz / 4));  // over a quarter second
  const bool audible = std::any_of(out.samples.begin(), out.samples.end(),
                                   [](std::int16_t s) { return s > 1000 || s < -1000; });
  EXPECT_TRUE(audible);
}

TEST(SpeechEngines, DefaultEnginesNeverStopTheProgram) {
  // On a machine without a speech service or a sound card this falls back or ends with none.
  TSpeech speech;
  speech.Init();
  // Speak reports success even with no engine, as in the first test.
  EXPECT_TRUE(speech.Speak("test"));
  speech.Done();
}

}  // namespace
