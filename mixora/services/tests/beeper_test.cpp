/*
 * Tests TBeeper's sequence of beep, pause, spoken text, sound file and tone bursts. It runs the
 * beeper against a virtual clock and fakes that log every call to a shared Timeline, stamped in
 * virtual milliseconds, then compares the log with an expected list. The last two tests use real
 * time to check that freeing the beeper cuts short a playing sound and its first pause.
 */
#include "mixora/services/obeeper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "mixora/services/osound.h"
#include "mixora/services/ospeech.h"
#include "platform/testing/wait_until.h"

namespace {

using namespace mixora;
using namespace std::chrono_literals;

// Virtual time: every wait returns at once, moving the clock on, until the operator
// "answers" at a set time, which posts the quit message as the real owner would.
class FakeClock : public TBeeperClock {
 public:
  explicit FakeClock(long answerAtMs) : answerAt_(answerAtMs) {}
  std::optional<TThreadMessage> WaitMessage(TThreadQueue& q, std::chrono::milliseconds ms) override {
    // Queued messages are handed out first, so anything actually posted wins over the virtual
    // time-out.
    if (auto m = q.TryPop()) return m;
    std::lock_guard g(lock_);
    // A wait that would reach answerAt_ lands exactly on it. With now_ at 40000 and a 5000 ms wait
    // for answerAt_ 44000, the clock reads 44000 and quit is returned.
    if (now_ + ms.count() >= answerAt_) {
      now_ = answerAt_;
      answered_ = true;
      cv_.notify_all();
      return TThreadMessage{kQuitMessage, 0, {}, 0};
    }
    now_ += ms.count();
    return std::nullopt;
  }
  long Now() {
    std::lock_guard g(lock_);
    return now_;
  }
  // Blocks until the beeper has reached the answer (the owner frees it only then).
  void WaitAnswered() {
    std::unique_lock g(lock_);
    cv_.wait(g, [this] { return answered_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool answered_ = false;
  long now_ = 0;
  long answerAt_;
};

struct Timeline {
  std::shared_ptr<FakeClock> clock;
  std::mutex lock;
  std::vector<std::string> events;
  void Add(const std::string& what) {
    std::lock_guard g(lock);
    events.push_back(std::to_string(clock->Now()) + " " + what);
  }
};

class FakeTone : public IToneOutput {
 public:
  explicit FakeTone(Timeline& t) : t_(t) {}
  void ToneOn(int hz) override { t_.Add("tone " + std::to_string(hz)); }
  void ToneOff() override { t_.Add("off"); }
  Timeline& t_;
};

class FakeSound : public ISoundPlayer {
 public:
  explicit FakeSound(Timeline& t) : t_(t) {}
  void PlayFile(const std::string& path, const std::function<bool()>&) override { t_.Add("play " + path); }
  void SystemBeep() override { t_.Add("beep"); }
  Timeline& t_;
};

class FakeSpeaker : public ISpeaker {
 public:
  FakeSpeaker(Timeline& t, bool active) : t_(t), active_(active) {}
  bool Active() const override { return active_; }
  bool Speak(const std::string& text, long) override {
    t_.Add("say " + text);
    return true;
  }
  bool Stop() override {
    t_.Add("stop speech");
    return true;
  }
  Timeline& t_;
  bool active_;
};

std::vector<std::string> Burst(long start) {
  std::vector<std::string> out;
  // Each of the five pairs takes 1400 ms: 200 ms at 2016 Hz, 500 ms quiet, 200 ms at 1600 Hz and
  // 500 ms quiet, so a burst lasts 7000 ms.
  for (int pair = 0; pair < 5; ++pair, start += 1400) {
    out.push_back(std::to_string(start) + " tone 2016");
    out.push_back(std::to_string(start + 200) + " off");
    out.push_back(std::to_string(start + 700) + " tone 1600");
    out.push_back(std::to_string(start + 900) + " off");
  }
  return out;
}

std::vector<std::string> RunBeeper(long answerAt, int delay, const std::string& file, const std::string& text,
                             bool speechActive) {
  Timeline t;
  t.clock = std::make_shared<FakeClock>(answerAt);
  FakeTone tone(t);
  FakeSound sound(t);
  FakeSpeaker speaker(t, speechActive);
  {
    // The fakes and the Timeline are declared first, so they outlive the beeper destroyed at the
    // end of this block. WaitAnswered keeps that destruction from happening before the quit
    // message has been handed out.
    TBeeper beeper(&speaker, &tone, &sound, t.clock);
    beeper.Delay = delay;
    beeper.SoundFile = file;
    beeper.SpeechText = text;
    beeper.Start();
    t.clock->WaitAnswered();
  }
  return t.events;
}

TEST(Beeper, ToneTimelineUntilAnswered) {
  // One beep, 10 s quiet, bursts of five pairs (7 s) separated by the delay.
  std::vector<std::string> expected = {"0 beep"};
  for (const auto& e : Burst(10000)) expected.push_back(e);
  for (const auto& e : Burst(27000)) expected.push_back(e);  // 10000 + 7000 + 10000
  expected.push_back("44000 off");                            // answered during the pause after
  EXPECT_EQ(RunBeeper(44000, 10000, "", "", false), expected);
}

TEST(Beeper, AnswerDuringTheFirstPauseEndsBeforeAnyRepeat) {
  // 4000 lies inside the 10 s quiet after the first beep, before the text would be spoken at
  // 10000. Only the tone stop and the speech stop follow.
  EXPECT_EQ(RunBeeper(4000, 50000, "", "Load rack", true),
            (std::vector<std::string>{"0 beep", "4000 off", "4000 stop speech"}));
}

TEST(Beeper, AnswerInsideAToneStopsIt) {
  // 10100 is 100 ms into the first 2016 Hz tone of the burst that starts at 10000.
  EXPECT_EQ(RunBeeper(10100, 50000, "", "", false),
            (std::vector<std::string>{"0 beep", "10000 tone 2016", "10100 off", "10100 off"}));
}

TEST(Beeper, SpeechThenPatternEachRepeat) {
  // With active speech, the text is spoken at 10000 and the burst starts one delay later, at
  // 20000.
  std::vector<std::string> expected = {"0 beep", "10000 say Load rack"};
  for (const auto& e : Burst(20000)) expected.push_back(e);
  expected.push_back("30000 off");  // answered in the pause after the first burst
  expected.push_back("30000 stop speech");
  EXPECT_EQ(RunBeeper(30000, 10000, "", "Load rack", true), expected);
}

TEST(Beeper, InactiveSpeechIsSkippedAndTheSoundFileRepeats) {
  // The inactive speaker never speaks, and the sound file takes the place of the beep and the
  // bursts, repeating every delay. No tone is on, so the answer at 35000 logs only the speech
  // stop.
  EXPECT_EQ(RunBeeper(35000, 10000, "wait.oga", "Load rack", false),
            (std::vector<std::string>{"0 play wait.oga", "10000 play wait.oga", "20000 play wait.oga",
                                      "30000 play wait.oga", "35000 stop speech"}));
}

// Freeing the beeper while a long sound file plays returns promptly.
TEST(Beeper, FreeingCutsAPlayingSoundShort) {
  class EndlessSound : public ISoundPlayer {
   public:
    // Signals through playing and cv once playback has begun, then blocks until the beeper's
    // cancel callback reports true.
    void PlayFile(const std::string&, const std::function<bool()>& cancelled) override {
      {
        std::lock_guard g(lock);
        playing = true;
      }
      cv.notify_all();
      while (!cancelled()) std::this_thread::sleep_for(1ms);
    }
    void SystemBeep() override {}
    std::mutex lock;
    std::condition_variable cv;
    bool playing = false;
  } sound;
  class NoTone : public IToneOutput {
    void ToneOn(int) override {}
    void ToneOff() override {}
  } tone;
  {
    // Uses no speaker and the constructor's own clock. The block is left only after PlayFile has
    // started, so the destructor runs during playback.
    TBeeper beeper(nullptr, &tone, &sound);
    beeper.SoundFile = "long.wav";
    beeper.Start();
    std::unique_lock g(sound.lock);
    sound.cv.wait(g, [&] { return sound.playing; });
  }  // joins; a blocked sound would hang the test here
  SUCCEED();
}

TEST(Beeper, RealClockAnswerEndsThePause) {
  class NoTone : public IToneOutput {
    void ToneOn(int) override {}
    void ToneOff() override {}
  } tone;
  class FirstBeep : public ISoundPlayer {  // the beeper's pause comes right after it
   public:
    void PlayFile(const std::string&, const std::function<bool()>&) override {}
    void SystemBeep() override { beeped = true; }
    std::atomic<bool> beeped{false};
  } sound;
  // A real TSpeech built with no engine factories serves as the speaker.
  TSpeech speech(TSpeechEngines{}, {});
  auto beeper = std::make_unique<TBeeper>(&speech, &tone, &sound);
  beeper->SpeechText = "x";
  beeper->Start();
  // The 20 s bound only guards against a hung thread; the timing check starts once the beep has
  // been seen.
  ASSERT_TRUE(platform::testing::WaitUntil([&] { return sound.beeped.load(); }, 20s));
  const auto start = std::chrono::steady_clock::now();
  beeper.reset();  // the destructor ends the 10 s pause at once
  // Half of kFirstPauseMs leaves room for a slow join, yet still fails if the pause ran its full
  // length.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(TBeeper::kFirstPauseMs / 2))
      << "freeing the beeper waited for its pause to run out";
}

}  // namespace
