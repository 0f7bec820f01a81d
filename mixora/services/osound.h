// Sound output of the main program: continuous tones (ALSA, generated on a thread of
// their own), sound files and the system beep (the desktop's event sounds), and raw speech
// samples. A device that cannot be opened is logged once in the trace and skipped.
//
//   mixora::SoundBeep(2016, 0);  ...  mixora::SoundOff();        // tone until switched off
//   mixora::DefaultSoundPlayer().PlayFile("/usr/share/sounds/x.oga", [] { return false; });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace mixora {

// A continuous tone of one frequency until switched off.
class IToneOutput {
 public:
  virtual ~IToneOutput() = default;
  virtual void ToneOn(int frequencyHz) = 0;
  virtual void ToneOff() = 0;
};

// Sound files and the system's default beep.
class ISoundPlayer {
 public:
  virtual ~ISoundPlayer() = default;
  // Plays the file to its end; returns early once `cancelled` turns true.
  virtual void PlayFile(const std::string& path, const std::function<bool()>& cancelled) = 0;
  virtual void SystemBeep() = 0;
};

// 16-bit mono samples at a rate, played to the end.
class IPcmOutput {
 public:
  virtual ~IPcmOutput() = default;
  virtual void Play(std::span<const std::int16_t> samples, int rateHz) = 0;
};

std::unique_ptr<IToneOutput> MakeAlsaToneOutput();
std::unique_ptr<ISoundPlayer> MakeCanberraSoundPlayer();
std::unique_ptr<IPcmOutput> MakeAlsaPcmOutput();

// The program's shared outputs.
IToneOutput& DefaultToneOutput();
ISoundPlayer& DefaultSoundPlayer();

// A tone on the default output; a duration of 0 or less sounds until SoundOff, a
// positive one sounds that long (blocking) and stops. Frequencies of 18 Hz or less are
// not played.
void SoundBeep(int frequencyHz, int durationMs);
void SoundOff();

}  // namespace mixora
