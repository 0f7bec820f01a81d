/*
 * Runs the operator call on a thread of its own. Start launches Run and blocks until the thread is
 * running. Run signals once, waits the first pause, then loops over speech, the tone pattern or
 * the sound file, with Delay between repeats. Every pause goes through Wait on the message queue,
 * so the destructor's quit message, together with the quit_ flag that Play polls, ends the loop.
 */
#include "mixora/services/obeeper.h"

#include <future>

#include "mixora/services/osound.h"
#include "mixora/services/ospeech.h"

namespace mixora {

TBeeper::TBeeper(ISpeaker* speech, IToneOutput* tone, ISoundPlayer* sound,
                 std::shared_ptr<TBeeperClock> clock)
    : speech_(speech),
      tone_(tone ? tone : &DefaultToneOutput()),
      sound_(sound ? sound : &DefaultSoundPlayer()),
      clock_(std::move(clock)) {}

TBeeper::~TBeeper() {
  if (!thread_.joinable()) return;
  quit_ = true;  // also cuts a playing sound file short
  queue_.Post({kQuitMessage, 0, {}, 0});
  thread_.join();
}

void TBeeper::Start() {
  if (thread_.joinable()) return;
  std::promise<void> ready;
  auto running = ready.get_future();
  thread_ = std::thread([this, ready = std::move(ready)]() mutable {
    ready.set_value();
    Run();
  });
  running.wait();
}

// Any message cuts the wait short, but only the quit message returns false; a timeout returns
// true.
bool TBeeper::Wait(int ms) {
  const auto m = clock_->WaitMessage(queue_, std::chrono::milliseconds(ms < 0 ? 0 : ms));
  return !(m && m->id == kQuitMessage);
}

void TBeeper::Play() {
  sound_->PlayFile(SoundFile, [this] { return quit_.load(); });
}

void TBeeper::Run() {
  const bool file = !SoundFile.empty();
  if (file) Play();
  else sound_->SystemBeep();

  bool go = Wait(kFirstPauseMs);
  while (go) {
    if (speech_ && speech_->Active() && !SpeechText.empty()) {
      speech_->Speak(SpeechText);
      if (!(go = Wait(Delay))) break;
    }
    if (!file) {
      // Each pair takes 200 + 500 + 200 + 500 = 1400 ms, so five uninterrupted pairs last 7000 ms
      // before the Delay pause.
      for (int pair = 0; pair < 5 && go; ++pair) {
        tone_->ToneOn(2016);
        go = Wait(200);
        // The tone is switched off even when the wait was cut short, and the following wait is
        // then skipped by the short-circuit.
        tone_->ToneOff();
        go = go && Wait(500);
        if (!go) break;
        tone_->ToneOn(1600);
        go = Wait(200);
        tone_->ToneOff();
        go = go && Wait(500);
      }
      if (!go) break;
    } else {
      Play();
      if (quit_) break;
    }
    go = Wait(Delay);
  }
  if (!file) tone_->ToneOff();
  if (speech_ && !SpeechText.empty()) speech_->Stop();
}

}  // namespace mixora
