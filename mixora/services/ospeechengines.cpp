// The speech engines: speech-dispatcher (the desktop's speech service) and espeak-ng
// synthesising into our own sound output.
#include <espeak-ng/speak_lib.h>
#include <libspeechd.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "mixora/services/osound.h"
#include "mixora/services/osoundlibs.h"
#include "mixora/services/ospeech.h"
#include "platform/files/file_system.h"

namespace mixora {
namespace {

// The library functions used here, called through the library opened at their first use
// (these names hide the headers' declarations in this file).
#define MIXORA_LAZY(library, name) \
  const platform::kernel::LazyFunction<decltype(::name)> name { soundlibs::library(), #name }
MIXORA_LAZY(SpeechDispatcher, spd_open2);
MIXORA_LAZY(SpeechDispatcher, spd_close);
MIXORA_LAZY(SpeechDispatcher, spd_say);
MIXORA_LAZY(SpeechDispatcher, spd_stop);
MIXORA_LAZY(Espeak, espeak_Initialize);
MIXORA_LAZY(Espeak, espeak_SetSynthCallback);
MIXORA_LAZY(Espeak, espeak_Synth);
MIXORA_LAZY(Espeak, espeak_Cancel);
#undef MIXORA_LAZY

// True when the speech service's program is installed, so that it can be started on
// demand; without it there is nothing to start.
bool SpeechServiceInstalled() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/speech-dispatcher";
    if (end > start && platform::files::is_executable(candidate)) return true;
    start = end + 1;
  }
  return false;
}

class SpeechDispatcherEngine final : public ISpeechEngine {
 public:
  SpeechDispatcherEngine() {
    if (!soundlibs::SpeechDispatcher().Loaded()) {
      throw std::runtime_error("speech-dispatcher: " + soundlibs::SpeechDispatcher().Error());
    }
    char* error = nullptr;
    conn_ = spd_open2("Mixora", "main", nullptr, SPD_MODE_SINGLE, nullptr,
                      SpeechServiceInstalled() ? 1 : 0, &error);
    if (!conn_) {
      std::string why = error ? error : "no speech service";
      std::free(error);
      throw std::runtime_error("speech-dispatcher: " + why);
    }
    std::free(error);
  }
  ~SpeechDispatcherEngine() override { spd_close(conn_); }

  void Speak(const std::string& text) override {
    if (spd_say(conn_, SPD_MESSAGE, text.c_str()) < 0) throw std::runtime_error("speech-dispatcher refused the text");
  }
  void StopSpeaking() override { spd_stop(conn_); }

 private:
  SPDConnection* conn_ = nullptr;
};

// espeak-ng keeps process-wide state: it is initialised once and used by one engine at a
// time (engines live on the single speech thread).
std::mutex g_espeakLock;
int g_espeakRate = 0;
std::vector<std::int16_t>* g_espeakSink = nullptr;

int CollectSamples(short* wav, int count, espeak_EVENT*) {
  if (wav && count > 0 && g_espeakSink) g_espeakSink->insert(g_espeakSink->end(), wav, wav + count);
  return 0;
}

class EspeakEngine final : public ISpeechEngine {
 public:
  explicit EspeakEngine(IPcmOutput& out) : out_(out) {
    std::lock_guard g(g_espeakLock);
    if (g_espeakRate <= 0) {
      if (!soundlibs::Espeak().Loaded()) throw std::runtime_error("espeak-ng: " + soundlibs::Espeak().Error());
      g_espeakRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
      if (g_espeakRate <= 0) throw std::runtime_error("espeak-ng could not start (no voice data?)");
      espeak_SetSynthCallback(CollectSamples);
    }
  }

  void Speak(const std::string& text) override {
    std::vector<std::int16_t> samples;
    int rate;
    {
      std::lock_guard g(g_espeakLock);
      g_espeakSink = &samples;
      const espeak_ERROR err = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                            espeakCHARS_UTF8, nullptr, nullptr);
      g_espeakSink = nullptr;
      rate = g_espeakRate;
      if (err != EE_OK) throw std::runtime_error("espeak-ng could not synthesise the text");
    }
    out_.Play(samples, rate);
  }

  void StopSpeaking() override {
    // Synthesis and output are synchronous on the speech thread: nothing is left to stop
    // once a request is handled.
    std::lock_guard g(g_espeakLock);
    espeak_Cancel();
  }

 private:
  IPcmOutput& out_;
};

}  // namespace

std::unique_ptr<ISpeechEngine> MakeSpeechDispatcherEngine() {
  return std::make_unique<SpeechDispatcherEngine>();
}

std::unique_ptr<ISpeechEngine> MakeEspeakEngine(IPcmOutput& out) {
  return std::make_unique<EspeakEngine>(out);
}

TSpeechEngines DefaultSpeechEngines() {
  return {[] { return MakeSpeechDispatcherEngine(); },
          [] {
            static const auto pcm = MakeAlsaPcmOutput();
            return MakeEspeakEngine(*pcm);
          }};
}

}  // namespace mixora
