/*
 * Implements the three sound outputs over ALSA and libcanberra, whose functions are looked up in
 * lazily opened libraries on first call. AlsaTone generates a square wave on a thread of its own,
 * which ToneOn starts and ToneOff ends by a flag and a join. AlsaPcm writes a block of samples on
 * the caller's thread and waits for it to drain. CanberraPlayer keeps one context, plays files
 * through it and waits on a per-play PlayDone, which its completion callback finds by play id. A
 * library or device that fails is traced once per kind and the sound is skipped.
 */
#include "mixora/services/osound.h"

#include <alsa/asoundlib.h>
#include <canberra.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "mixora/services/odebuglog.h"
#include "mixora/services/osoundlibs.h"

namespace mixora {
namespace {

// The library functions used here, called through the library opened at their first use
// (these names hide the headers' declarations in this file).
#define MIXORA_LAZY(library, name) \
  const platform::kernel::LazyFunction<decltype(::name)> name { soundlibs::library(), #name }
// Each line defines a callable of the named function's type, looked up by name in the given
// library when first used.
MIXORA_LAZY(Alsa, snd_lib_error_set_handler);
MIXORA_LAZY(Alsa, snd_pcm_open);
MIXORA_LAZY(Alsa, snd_pcm_set_params);
MIXORA_LAZY(Alsa, snd_pcm_close);
MIXORA_LAZY(Alsa, snd_strerror);
MIXORA_LAZY(Alsa, snd_pcm_writei);
MIXORA_LAZY(Alsa, snd_pcm_wait);
MIXORA_LAZY(Alsa, snd_pcm_recover);
MIXORA_LAZY(Alsa, snd_pcm_drop);
MIXORA_LAZY(Alsa, snd_pcm_delay);
MIXORA_LAZY(Canberra, ca_context_create);
MIXORA_LAZY(Canberra, ca_context_open);
MIXORA_LAZY(Canberra, ca_context_destroy);
MIXORA_LAZY(Canberra, ca_context_play_full);
MIXORA_LAZY(Canberra, ca_context_cancel);
MIXORA_LAZY(Canberra, ca_proplist_create);
MIXORA_LAZY(Canberra, ca_proplist_sets);
MIXORA_LAZY(Canberra, ca_proplist_destroy);
MIXORA_LAZY(Canberra, ca_strerror);
// Two take a list of properties ended by a null (the headers' sentinel check is lost here).
const platform::kernel::LazyFunction<int(ca_context*, ...)> ca_context_change_props{soundlibs::Canberra(), "ca_context_change_props"};
const platform::kernel::LazyFunction<int(ca_context*, std::uint32_t, ...)> ca_context_play{soundlibs::Canberra(), "ca_context_play"};
#undef MIXORA_LAZY

// Sample rate of generated tones; a 10 ms piece is 441 frames.
constexpr int kToneRate = 44100;

// Each kind of failure is written to the trace once per process.
void LogOnce(std::atomic<bool>& logged, const std::string& text) {
  // exchange returns the old value, so only the first caller with a given flag writes.
  if (!logged.exchange(true)) DebugLog(text);
}

// Swallows the ALSA library's own error messages; failures are seen through return codes and
// traced here instead.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* OpenPcm(int rate) {
  // One flag for every failure below, so only the first failed open is traced.
  static std::atomic<bool> logged{false};
  if (!soundlibs::Alsa().Loaded()) {
    LogOnce(logged, "Sound output: " + soundlibs::Alsa().Error() + "; sounds are skipped");
    return nullptr;
  }
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
  snd_pcm_t* pcm = nullptr;
  // Non-blocking open, so a full device makes writes return -EAGAIN, which WriteFrames turns into
  // a bounded wait instead of a hang.
  int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err >= 0) {
    // 16-bit little-endian interleaved mono at `rate`, resampling allowed, 50000 microseconds (50
    // ms) latency. A device that opens but rejects these settings is closed again.
    err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                             static_cast<unsigned>(rate), 1, 50000);
    if (err < 0) {
      snd_pcm_close(pcm);
      pcm = nullptr;
    }
  }
  if (err < 0) {
    LogOnce(logged, std::string("Sound output: the sound device cannot be opened (") +
                        snd_strerror(err) + "); sounds are skipped");
    return nullptr;
  }
  return pcm;
}

// Writes all frames; false when the device fails, when `stop` turns true, or when the
// device takes nothing for two seconds (a stalled sound server never holds a thread).
bool WriteFrames(snd_pcm_t* pcm, const std::int16_t* data, std::size_t frames,
                 const std::atomic<bool>* stop = nullptr) {
  auto lastProgress = std::chrono::steady_clock::now();
  while (frames > 0) {
    if (stop && stop->load()) return false;
    snd_pcm_sframes_t n = snd_pcm_writei(pcm, data, frames);
    // Device buffer full: wait up to 20 ms for room, giving up once no frame has been taken for
    // over two seconds.
    if (n == -EAGAIN) {
      if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(2)) return false;
      snd_pcm_wait(pcm, 20);
      continue;
    }
    // Underruns and suspends are recovered without messages; a recover result of 0 retries the
    // same frames.
    if (n < 0) n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
    if (n < 0) return false;
    // Partial writes advance through the data, so a short write is followed by the rest.
    data += n;
    frames -= static_cast<std::size_t>(n);
    lastProgress = std::chrono::steady_clock::now();
  }
  return true;
}

class AlsaTone final : public IToneOutput {
 public:
  ~AlsaTone() override { ToneOff(); }

  void ToneOn(int frequencyHz) override {
    std::lock_guard g(lock_);
    // Any running tone is stopped and joined first, so at most one tone thread exists.
    StopLocked();
    // A frequency of 18 Hz or less just leaves the tone off.
    if (frequencyHz <= 18) return;
    stop_ = false;
    thread_ = std::thread([this, frequencyHz] { Run(frequencyHz); });
  }

  void ToneOff() override {
    std::lock_guard g(lock_);
    StopLocked();
  }

 private:
  void StopLocked() {
    // Run checks stop_ between pieces and WriteFrames checks it between writes. The join holds
    // lock_, which Run never takes.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // A square wave in 10 ms pieces until stopped; the device latency bounds each write.
  void Run(int frequencyHz) {
    snd_pcm_t* pcm = OpenPcm(kToneRate);
    if (!pcm) return;
    std::vector<std::int16_t> piece(kToneRate / 100);
    // Period in samples: 2016 Hz gives 44100 / 2016 = 21.875, so the first ~10.9 samples of each
    // period are high. The fractional phase carries over between pieces, so the wave continues
    // unbroken.
    const double period = static_cast<double>(kToneRate) / frequencyHz;
    double phase = 0;
    while (!stop_) {
      for (auto& s : piece) {
        s = phase < period / 2 ? 6000 : -6000;
        phase += 1;
        if (phase >= period) phase -= period;
      }
      if (!WriteFrames(pcm, piece.data(), piece.size(), &stop_)) break;
    }
    // Drop discards what is still queued, so ToneOff silences the tone at once rather than letting
    // the buffer play out.
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
  }

  std::mutex lock_;
  std::thread thread_;
  // Starts true, so a ToneOff before any ToneOn finds nothing to stop.
  std::atomic<bool> stop_{true};
};

class AlsaPcm final : public IPcmOutput {
 public:
  void Play(std::span<const std::int16_t> samples, int rateHz) override {
    // Blocks the caller until the samples are written and drained, or until the device fails.
    if (samples.empty() || rateHz <= 0) return;
    snd_pcm_t* pcm = OpenPcm(rateHz);
    if (!pcm) return;
    if (WriteFrames(pcm, samples.data(), samples.size())) {
      // Let what is queued in the device play out, for a bounded time.
      snd_pcm_sframes_t queued = 0;
      if (snd_pcm_delay(pcm, &queued) == 0 && queued > 0) {
        // Remaining play time from the queued frames: 22050 frames at 44100 Hz sleep 500 ms, and
        // the sleep is capped at 5 s.
        const long ms = std::min<long>(static_cast<long>(queued) * 1000 / rateHz, 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      }
    }
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
  }
};

// Set by the sound system's thread when a file has finished playing.
struct PlayDone {
  std::mutex lock;
  std::condition_variable cv;
  bool finished = false;
};

class CanberraPlayer final : public ISoundPlayer {
 public:
  ~CanberraPlayer() override {
    if (ctx_) ca_context_destroy(ctx_);
  }

  void PlayFile(const std::string& path, const std::function<bool()>& cancelled) override {
    // Shared with the pending_ table, so the callback can still signal it after this call has
    // returned.
    auto done = std::make_shared<PlayDone>();
    std::uint32_t id;
    {
      std::lock_guard g(lock_);
      if (!Context()) return;
      // Ids start at 1 and identify this play to Finished and to ca_context_cancel.
      id = ++nextId_;
      ca_proplist* props = nullptr;
      ca_proplist_create(&props);
      ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.c_str());
      // The callback may come after we stopped waiting: the table keeps `done` alive.
      {
        std::lock_guard d(doneLock_);
        // Registered before playing starts, so a callback that arrives at once finds its entry.
        pending_[id] = done;
      }
      const int err = ca_context_play_full(ctx_, id, props, &CanberraPlayer::Finished, this);
      ca_proplist_destroy(props);
      if (err < 0) {
        std::lock_guard d(doneLock_);
        pending_.erase(id);
        LogOnce(playLogged_, "Sound output: cannot play \"" + path + "\" (" + ca_strerror(err) + ")");
        return;
      }
    }
    std::unique_lock g(done->lock);
    // Polls `cancelled` every 20 ms; lock_ is already released here, so other plays and beeps can
    // go on meanwhile.
    while (!done->finished) {
      if (cancelled && cancelled()) {
        g.unlock();
        std::lock_guard c(lock_);
        // The entry stays in pending_; Finished removes it when the cancelled play reports its
        // end.
        ca_context_cancel(ctx_, id);
        return;
      }
      done->cv.wait_for(g, std::chrono::milliseconds(20));
    }
  }

  void SystemBeep() override {
    std::lock_guard g(lock_);
    if (!Context()) return;
    // Played with id 0 and no callback, so the beep is not waited for.
    const int err = ca_context_play(ctx_, 0, CA_PROP_EVENT_ID, "bell", nullptr);
    if (err < 0) LogOnce(beepLogged_, std::string("Sound output: no system beep (") + ca_strerror(err) + ")");
  }

 private:
  // Runs on the sound system's thread, or inside a cancel.
  static void Finished(ca_context*, std::uint32_t id, int, void* self) {
    auto* player = static_cast<CanberraPlayer*>(self);
    std::shared_ptr<PlayDone> done;
    {
      // Takes doneLock_ rather than lock_, so a callback run inside ca_context_cancel, which
      // PlayFile calls holding lock_, does not deadlock.
      std::lock_guard d(player->doneLock_);
      auto it = player->pending_.find(id);
      // An id already removed has nothing left to signal.
      if (it == player->pending_.end()) return;
      done = std::move(it->second);
      player->pending_.erase(it);
    }
    {
      std::lock_guard g(done->lock);
      done->finished = true;
    }
    done->cv.notify_all();
  }

  ca_context* Context() {
    // A failed creation sticks: later calls return null without retrying. Callers hold lock_.
    if (ctx_ || failed_) return ctx_;
    if (!soundlibs::Canberra().Loaded()) {
      failed_ = true;
      LogOnce(openLogged_, "Sound output: no event sounds (" + soundlibs::Canberra().Error() + ")");
      return nullptr;
    }
    int err = ca_context_create(&ctx_);
    if (err >= 0) {
      // The application name is set before the context is opened.
      ca_context_change_props(ctx_, CA_PROP_APPLICATION_NAME, "Mixora", nullptr);
      err = ca_context_open(ctx_);
    }
    if (err < 0) {
      if (ctx_) ca_context_destroy(ctx_);
      ctx_ = nullptr;
      failed_ = true;
      LogOnce(openLogged_, std::string("Sound output: no event sounds (") + ca_strerror(err) + ")");
    }
    return ctx_;
  }

  std::mutex lock_;
  ca_context* ctx_ = nullptr;
  bool failed_ = false;
  std::uint32_t nextId_ = 0;
  std::mutex doneLock_;
  std::map<std::uint32_t, std::shared_ptr<PlayDone>> pending_;
  // One trace flag each for context, file and beep failures, per player.
  std::atomic<bool> openLogged_{false}, playLogged_{false}, beepLogged_{false};
};

}  // namespace

std::unique_ptr<IToneOutput> MakeAlsaToneOutput() { return std::make_unique<AlsaTone>(); }
std::unique_ptr<ISoundPlayer> MakeCanberraSoundPlayer() { return std::make_unique<CanberraPlayer>(); }
std::unique_ptr<IPcmOutput> MakeAlsaPcmOutput() { return std::make_unique<AlsaPcm>(); }

// Created on first use and kept until the program ends; every later call returns the same object.
IToneOutput& DefaultToneOutput() {
  static const auto tone = MakeAlsaToneOutput();
  return *tone;
}

ISoundPlayer& DefaultSoundPlayer() {
  static const auto player = MakeCanberraSoundPlayer();
  return *player;
}

void SoundBeep(int frequencyHz, int durationMs) {
  IToneOutput& tone = DefaultToneOutput();
  tone.ToneOn(frequencyHz);
  // A positive duration blocks the caller that long and then stops the tone; otherwise the tone
  // keeps sounding until SoundOff or another ToneOn.
  if (durationMs > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
    tone.ToneOff();
  }
}

void SoundOff() { DefaultToneOutput().ToneOff(); }

}  // namespace mixora
