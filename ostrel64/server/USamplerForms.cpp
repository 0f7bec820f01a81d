/*
 * Holds the process-wide links between the sampler object and its forms: the installed forms
 * library behind an atomic pointer, the event receiver behind a mutex-guarded shared pointer, and
 * the client-set form state behind a second mutex. Each event raiser copies the receiver under the
 * lock and calls it after the lock is released, so a receiver cleared meanwhile lives until that
 * call returns. State is read as a copy, and changes go through the detail lock functions that the
 * header's ChangeSamplerFormState template wraps.
 */
#include "ostrel64/server/USamplerForms.h"

#include <atomic>
#include <mutex>

namespace ostrel64 {

namespace {
std::atomic<ISamplerForms*> gForms{nullptr};
std::mutex gEventsLock;
std::shared_ptr<ISamplerFormEvents> gEvents;

std::shared_ptr<ISamplerFormEvents> Events() {
  std::lock_guard lock(gEventsLock);
  return gEvents;
}
std::mutex gStateLock;
TSamplerFormState gState;
}  // namespace

const char* ServerFormName(TServerForm form) {
  switch (form) {
    case TServerForm::SetupForm: return "the sampler setup form";
    case TServerForm::CustomPRWizard: return "the custom platen and rack wizard";
    case TServerForm::PortSettings: return "the serial port settings form";
    case TServerForm::SpeedSettings: return "the speed settings form";
    case TServerForm::DiluterSetup: return "the diluter setup form";
    case TServerForm::RinseStations: return "the rinse stations form";
  }
  return "a form";
}

ISamplerForms* SamplerForms() { return gForms.load(); }
void SetSamplerForms(ISamplerForms* forms) { gForms = forms; }

void SetSamplerFormEvents(std::shared_ptr<ISamplerFormEvents> events) {
  std::lock_guard lock(gEventsLock);
  gEvents = std::move(events);
}

void ClearSamplerFormEvents(const ISamplerFormEvents* events) {
  // Declared before the lock guard, so it is destroyed after the guard unlocks: the receiver's
  // last reference drops outside gEventsLock.
  std::shared_ptr<ISamplerFormEvents> gone;
  std::lock_guard lock(gEventsLock);
  if (gEvents.get() == events) gone = std::move(gEvents);
}

void HelpCallbackProc(int context) {
  if (auto e = Events()) e->Help(context);
}

void SamperForm_SelectRackTube(int rack, int tube) {
  if (auto e = Events()) e->RackTubeClick(rack, tube);
}

void RaiseOptionsClick() {
  if (auto e = Events()) e->OptionsClick();
}

TSamplerFormState SamplerFormState() {
  std::lock_guard lock(gStateLock);
  return gState;
}

void ResetSamplerFormState() {
  std::lock_guard lock(gStateLock);
  gState = TSamplerFormState{};
}

namespace detail {
void LockFormState() { gStateLock.lock(); }
void UnlockFormState() { gStateLock.unlock(); }
TSamplerFormState& FormStateUnlocked() { return gState; }
}  // namespace detail

}  // namespace ostrel64
