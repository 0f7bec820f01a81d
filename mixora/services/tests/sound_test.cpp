#include "mixora/services/osound.h"

#include <gtest/gtest.h>

namespace {

using namespace mixora;

// Without a sound card (as on the build machines) every output logs once and goes on;
// with one, these sounds are above hearing or too short to notice.
TEST(Sound, OutputsNeverFailTheCaller) {
  auto tone = MakeAlsaToneOutput();
  tone->ToneOn(19000);
  tone->ToneOn(18);  // not played, stops the previous tone
  tone->ToneOff();
  tone->ToneOff();
  SoundBeep(19000, 5);
  SoundOff();
  auto player = MakeCanberraSoundPlayer();
  player->PlayFile("/nonexistent/wait.oga", [] { return false; });
  auto pcm = MakeAlsaPcmOutput();
  const std::int16_t silence[64] = {};
  pcm->Play(silence, 8000);
  SUCCEED();
}

}  // namespace
