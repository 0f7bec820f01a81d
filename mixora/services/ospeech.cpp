/*
 * Runs the speech engine on a thread of its own and lets other threads drive it by numbered
 * requests. Request posts a message with the next sequence number and waits on acked_ until done_
 * reaches it. Run takes messages in turn, and Handle acknowledges each one; for Speak this happens
 * before the engine is called, so callers never wait for the speaking. Engine creation tries the
 * primary factory, then the fallback, and events go to onEvent_ on the speech thread.
 */
#include "mixora/services/ospeech.h"

#include "mixora/services/odebuglog.h"

namespace mixora {

TSpeech::TSpeech(TSpeechEngines engines, TOnEvent onEvent, std::chrono::milliseconds ackTimeout)
    : engines_(std::move(engines)), onEvent_(std::move(onEvent)), ackTimeout_(ackTimeout) {
  // The thread is started only once every member is initialised, and the constructor then waits
  // until Run has set running_.
  thread_ = std::thread([this] { Run(); });
  std::unique_lock g(lock_);
  acked_.wait(g, [this] { return running_; });
}

TSpeech::~TSpeech() {
  // Run leaves its loop when it takes this message and then frees the engine, so the join returns
  // after that.
  queue_.Post({kQuitMessage, 0, {}, 0});
  if (thread_.joinable()) thread_.join();
}

bool TSpeech::Init() { return Request(kMsgCreate, 0, {}); }
bool TSpeech::Done() { return Request(kMsgRelease, 0, {}); }
bool TSpeech::Stop() { return Request(kMsgStop, 0, {}); }
bool TSpeech::Speak(const std::string& text, long param) { return Request(kMsgSpeak, param, text); }

std::string TSpeech::LastText() const {
  std::lock_guard g(lock_);
  return lastText_;
}

// On timeout only the wait gives up: the request stays queued and is still handled later.
bool TSpeech::Request(unsigned id, long param, std::string text) {
  std::unique_lock g(lock_);
  // Numbered and posted under lock_, so sequence order matches the order of posting.
  const unsigned long long sequence = ++posted_;
  queue_.Post({id, param, std::move(text), sequence});
  // Acknowledgements come in order, so ours has come once `done_` reaches it.
  return acked_.wait_for(g, ackTimeout_, [&] { return done_ >= sequence; });
}

void TSpeech::Acknowledge(unsigned long long sequence) {
  {
    std::lock_guard g(lock_);
    // done_ only grows, so a late acknowledgement cannot move it back.
    if (sequence > done_) done_ = sequence;
  }
  acked_.notify_all();
}

void TSpeech::Raise(int code, long param, const std::string& text) {
  if (onEvent_) onEvent_(*this, code, param, text);
}

void TSpeech::Run() {
  {
    std::lock_guard g(lock_);
    running_ = true;
  }
  acked_.notify_all();
  for (;;) {
    TThreadMessage m = queue_.Wait();
    if (m.id == kQuitMessage) break;
    Handle(m);
  }
  voice_.reset();
  engine_ = 0;
}

void TSpeech::Release() {
  // Only the fallback engine is stopped before being freed; errors from stopping are ignored.
  if (engine_ == 2 && voice_) {
    try {
      voice_->StopSpeaking();
    } catch (...) {
    }
  }
  voice_.reset();
  engine_ = 0;
}

void TSpeech::Handle(const TThreadMessage& m) {
  switch (m.id) {
    case kMsgSpeak: {
      {
        std::lock_guard g(lock_);
        lastText_ = m.text;
      }
      // Acknowledged before speaking, so Speak returns as soon as the thread has the text.
      Acknowledge(m.sequence);
      if (voice_) {
        try {
          voice_->Speak(m.text);
        } catch (const std::exception& e) {
          if (TraceOn()) DebugLogFmt("TSpeech: speaking failed: %s", {e.what()});
        } catch (...) {
        }
      }
      // Raised even with no engine or after a failed speak.
      Raise(kEventSpoken, 0, m.text);
      break;
    }
    case kMsgStop:
      if (engine_ == 2 && voice_) {
        try {
          voice_->StopSpeaking();
        } catch (...) {
        }
      }
      Acknowledge(m.sequence);
      break;
    case kMsgCreate: {
      auto attempt = [](const TSpeechEngineFactory& make) -> std::unique_ptr<ISpeechEngine> {
        if (!make) return nullptr;
        try {
          return make();
        } catch (const std::exception& e) {
          if (TraceOn()) DebugLogFmt("TSpeech: engine did not start: %s", {e.what()});
        } catch (...) {
        }
        return nullptr;
      };
      // An existing engine is kept, so a second Init changes nothing; engine_ records which
      // factory succeeded.
      if (!voice_ && (voice_ = attempt(engines_.primary))) engine_ = 1;
      if (!voice_ && (voice_ = attempt(engines_.fallback))) engine_ = 2;
      if (!voice_) Raise(kEventNoVoice, 0, "Could not create voice object");
      Acknowledge(m.sequence);
      break;
    }
    case kMsgRelease:
      Release();
      Acknowledge(m.sequence);
      break;
    default:
      // Unknown ids are acknowledged too, so their callers do not wait out the timeout.
      Acknowledge(m.sequence);
  }
}

}  // namespace mixora
