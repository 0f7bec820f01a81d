/*
 * Runs the worker's side of run control: window-thread commands check and claim `mode_` (0 idle, 1
 * mixing, 2 manual) atomically, then post a TCommand to `commands_`, which the worker thread takes
 * and dispatches one at a time. Events travel the other way through `queue_`, whose wake callback
 * calls IRunOperator::WakeUp; CMEvents drains them on the window's thread, turning each prompt
 * event into modal UI and posting back an answer tagged with a sequence number. Prompt blocks the
 * worker in Take until its answer comes, holding other commands in `deferred_` to run afterwards.
 * `runState_` (0 running, 2 stop asked, 3 ending) is raised by stops, mix-mode errors and the
 * destructor, and is never lowered from 3.
 */
#include "mixora/run/oworker.h"

#include <chrono>
#include <exception>

#include "mixora/services/obeeper.h"
#include "mixora/services/oconfig.h"
#include "mixora/services/odebuglog.h"
#include "mixora/services/oformat.h"
#include "mixora/services/ospeech.h"

namespace mixora {

// ---- Manual actions (the worker's thread). Every one uses flag 1 for the link; their
// results are not looked at: failures reach the operator as the link's errors.

class TUserReset : public TUserBase {
 public:
  void Execute(TWorker& w) override {
    w.Status("Resetting Pelk");
    w.Link().Align(1);
  }
};

class TUserResetZ : public TUserBase {
 public:
  void Execute(TWorker& w) override {
    w.Status("Resetting Pelk probe");
    w.Link().ResetZ(1);
  }
};

class TUserRinse : public TUserBase {
 public:
  TUserRinse(float volume, int upSpeed) : volume_(volume), upSpeed_(upSpeed) {}
  void Execute(TWorker& w) override {
    w.Link().SetProbeSpeeds(0, upSpeed_);
    // DoRinse ignores the format text and shows "Rinsing"; the rinse lasts 5 seconds, and a false
    // result from the link goes to LinkOk.
    w.DoRinse("Rinsing probe with %.2f mL %ds", 5, volume_);
  }

 private:
  float volume_;
  int upSpeed_;
};

class TUserPrime : public TUserBase {
 public:
  explicit TUserPrime(int cycles) : cycles_(cycles) {}
  void Execute(TWorker& w) override {
    w.Status(Format("Priming dilutor %d cycles", {cycles_}));
    w.Link().Prime(1, cycles_);
  }

 private:
  int cycles_;
};

class TUserPark : public TUserBase {
 public:
  TUserPark(bool left, int upSpeed) : left_(left), upSpeed_(upSpeed) {}
  void Execute(TWorker& w) override {
    w.Status("Raising probe");
    w.Link().SetProbeSpeeds(0, upSpeed_);
    w.Link().ProbeUp(1);
    // Draws 0.5 mL of air only when the link reports liquid at the tip; the park follows in either
    // case.
    w.AirSlugStep();
    w.Status("Parking probe");
    w.Link().Park(1, left_);
  }

 private:
  bool left_;
  int upSpeed_;
};

class TUserMoveTo : public TUserBase {
 public:
  TUserMoveTo(int position, int tube, int downSpeed, int upSpeed)
      : position_(position), tube_(tube), downSpeed_(downSpeed), upSpeed_(upSpeed) {}
  void Execute(TWorker& w) override {
    w.Status("Raising probe");
    w.Link().SetProbeSpeeds(downSpeed_, upSpeed_);
    w.Link().ProbeUp(1);
    w.AirSlugStep();
    const TPlatenType* platen = w.Link().CurrentPlaten();
    // Without a current platen the status shows "err", but the move is still sent.
    const std::string name = platen ? platen->PositionName(position_) : "err";
    w.Status(Format("Moving probe to rack baseplate position %s, tube %d", {name, tube_}));
    w.Link().MoveTo(1, position_, tube_);
  }

 private:
  int position_, tube_, downSpeed_, upSpeed_;
};

class TUserProbeUp : public TUserBase {
 public:
  explicit TUserProbeUp(int upSpeed) : upSpeed_(upSpeed) {}
  void Execute(TWorker& w) override {
    w.Status("Raising probe");
    w.Link().SetProbeSpeeds(0, upSpeed_);
    w.Link().ProbeUp(1);
    w.AirSlugStep();
  }

 private:
  int upSpeed_;
};

class TUserProbeDown : public TUserBase {
 public:
  TUserProbeDown(int height, int downSpeed) : height_(height), downSpeed_(downSpeed) {}
  void Execute(TWorker& w) override {
    w.Status(Format("Lowering probe to %d mm", {height_}));
    w.Link().SetProbeSpeeds(downSpeed_, 0);
    w.Link().ProbeDown(1, height_);
  }

 private:
  int height_, downSpeed_;
};

class TUserDraw : public TUserBase {
 public:
  TUserDraw(float volume, int speed, bool diluent) : volume_(volume), speed_(speed), diluent_(diluent) {}
  void Execute(TWorker& w) override {
    // The syringe holds 20 mL: a draw beyond what is left is refused before the pump runs.
    const float room = TWorker::kSyringeMl - w.Link().SyringeVol();
    // Example: with 18.5 mL in the syringe, room is 1.5; a 1.5 mL draw passes thanks to the 1e-4
    // tolerance, a 1.6 mL draw is refused.
    if (volume_ > room + 1e-4f) {
      // A syringe already over 20 mL gives a negative room, shown as 0.
      w.Error(kErrInstrument, Format("Cannot draw %.2f mL: the syringe has room for %.2f mL", {volume_, room > 0 ? room : 0.0f}));
      return;
    }
    if (diluent_) {
      w.Status(Format("Drawing %.2f mL diluent at %d ml/min", {volume_, speed_}));
      w.Link().DrawDiluent(1, speed_, volume_);
    } else {
      w.Status(Format("Drawing %.2f mL sample at %d ml/min", {volume_, speed_}));
      w.Link().DrawSoln(1, speed_, volume_);
    }
  }

 private:
  float volume_;
  int speed_;
  bool diluent_;
};

class TUserExpel : public TUserBase {
 public:
  TUserExpel(int speed, int dilspeed) : speed_(speed), dilspeed_(dilspeed) {}
  void Execute(TWorker& w) override {
    // The volume shown is the syringe's content before the expel.
    w.Status(Format("Expelling %.2f mL at %d ml/min", {w.Link().SyringeVol(), speed_}));
    w.Link().Expel(1, speed_, dilspeed_);
  }

 private:
  int speed_, dilspeed_;
};

class TUserSetPlaten : public TUserBase {
 public:
  explicit TUserSetPlaten(std::int32_t id) : id_(id) {}
  void Execute(TWorker& w) override { w.Link().SetPlatenType(id_); }

 private:
  std::int32_t id_;
};

class TUserSetRackType : public TUserBase {
 public:
  TUserSetRackType(int position, std::uint8_t id) : position_(position), id_(id) {}
  // The rack type is looked up in the link's list when the action runs, so it follows any platen
  // change queued before it.
  void Execute(TWorker& w) override { w.Link().SetRackType(position_, w.Link().RackTypes().FindById(id_)); }

 private:
  int position_;
  std::uint8_t id_;
};

// ---- Construction

TWorker::TWorker(IRunOperator* op, const TConfig* config, ISpeaker* speech, TServerSource source, bool simulate)
    : op_(op),
      config_(config),
      speech_(speech),
      queue_(kQueueCapacity, [op] {
        // A null operator leaves the queue with no wake-up, so nothing drains it.
        if (op) op->WakeUp();
      }) {
  // Start moves this to the thread that calls it.
  queue_.SetDrainThread(std::this_thread::get_id());
  pelk_.OnMsg = [this](int code, int data, const std::string& text) { OnDeviceMsg(code, data, text); };
  pelk_.SetSimulateMode(simulate);
  // The link sees `runState_`, so a stop asked here reaches calls already running on the
  // instrument.
  pelk_.SetAbortSource(&runState_);
  pelk_.SetSource(std::move(source));
  try {
    // The firmware question waits for the instrument: the thread asks it once started.
    pelk_.SetSampler(ostrel64::CLSID_Ostrel64, false);
    pelk_.SetPlatenType(1100);
  } catch (const std::exception& e) {
    PostEvent(kEvError, 0, e.what());
  }
}

TWorker::~TWorker() {
  // Set before the quit so a running run stops at its next check and ClearRunState refuses any
  // later start.
  runState_ = 3;
  if (thread_.joinable()) {
    // Enqueue, not Post, so a thread that never started is not started just to end; a Prompt
    // waiting at this point holds the quit and replays it to Thread.
    Enqueue([&] { TCommand c; c.Id = kCmdQuit; return c; }());
    thread_.join();
  }
  // Each cleanup step has its own try, so a failed bypass does not skip the unbind and nothing
  // leaves the destructor.
  try {
    pelk_.DilutorBypass(2);
  } catch (...) {
  }
  try {
    pelk_.ClearSampler();
  } catch (...) {
  }
}

void TWorker::SetDelayScale(double scale) {
  // Negative scales become 0, which turns off ScaledWait's sleeps and the prompt beeper.
  delayScale_ = scale < 0 ? 0 : scale;
  pelk_.SetDelayScale(delayScale_.load());
}

void TWorker::Start() {
  // Only the first caller's thread becomes the drain thread; later calls change nothing.
  std::call_once(startOnce_, [this] {
    queue_.SetDrainThread(std::this_thread::get_id());
    thread_ = std::thread([this] { Thread(); });
  });
}

// ---- Commands

void TWorker::Post(TCommand c) {
  Enqueue(std::move(c));
  // The first command starts the thread when Start was never called.
  Start();
}

void TWorker::Enqueue(TCommand c) {
  {
    std::lock_guard g(commandLock_);
    commands_.push_back(std::move(c));
  }
  commandReady_.notify_one();
}

TWorker::TCommand TWorker::Take() {
  // `deferred_` is only touched by the worker thread, so it needs no lock.
  if (!deferred_.empty()) {
    TCommand c = std::move(deferred_.front());
    deferred_.pop_front();
    return c;
  }
  std::unique_lock g(commandLock_);
  // The predicate covers spurious wake-ups and a notify sent before the wait began.
  commandReady_.wait(g, [this] { return !commands_.empty(); });
  TCommand c = std::move(commands_.front());
  commands_.pop_front();
  return c;
}

void TWorker::MixStart(TWorksheet* worksheet) {
  int idle = 0;
  // Claiming 0 to 1 drops a second MixStart, or one during manual mode; a null worksheet leaves
  // the mode at 0.
  if (!worksheet || !mode_.compare_exchange_strong(idle, 1)) return;
  marked_ = worksheet;
  Post([&] { TCommand c; c.Id = kCmdMixStart; c.Worksheet = worksheet; return c; }());
}

void TWorker::MixStop(bool now) {
  if (mode_.load() != 1) return;
  if (now) {
    int s = runState_.load();
    // Raises the state to 2 without lowering 3: a failed exchange reloads `s`, and the loop ends
    // once `s` is 2 or more.
    while (s < 2 && !runState_.compare_exchange_weak(s, 2)) {
    }
    try {
      // Stopped from the window's thread so the instrument halts even while the worker is busy in
      // a link call.
      pelk_.Stop(2);
    } catch (const std::exception& e) {
      PostEvent(kEvError, 0, e.what());
    }
    // Wakes a worker blocked in Prompt's Take so the stop can end the wait.
    Post([&] { TCommand c; c.Id = kCmdWake; return c; }());
  } else {
    // Only the flag is set; no command is posted and the run keeps going.
    stopAfterRow_ = true;
  }
}

void TWorker::UserStart(TWorksheet* worksheet, const std::string& caption) {
  int idle = 0;
  // Mode turns 2 here, on the window's thread, so actions given right after are accepted and queue
  // behind this start.
  if (!mode_.compare_exchange_strong(idle, 2)) return;
  Post([&] { TCommand c; c.Id = kCmdUserStart; c.Worksheet = worksheet; c.Text = caption; return c; }());
}

void TWorker::UserStop() {
  if (mode_.load() != 2) return;
  // With the state at 2, actions still queued are freed unrun by CMUserAction; the mode stays 2
  // until CMUserStop runs.
  int s = runState_.load();
  while (s < 2 && !runState_.compare_exchange_weak(s, 2)) {
  }
  try {
    pelk_.Stop(2);
  } catch (const std::exception& e) {
    PostEvent(kEvError, 0, e.what());
  }
  Post([&] { TCommand c; c.Id = kCmdUserStop; return c; }());
}

void TWorker::UserAction(std::unique_ptr<TUserBase> action) {
  if (mode_.load() != 2 || !action) return;
  // When the command is refused, `action` is freed here on return.
  Post([&] { TCommand c; c.Id = kCmdAction; c.Action = std::move(action); return c; }());
}

void TWorker::UserReset() { UserAction(std::make_unique<TUserReset>()); }
void TWorker::UserResetZ() { UserAction(std::make_unique<TUserResetZ>()); }
void TWorker::UserPark(bool left, int upSpeed) { UserAction(std::make_unique<TUserPark>(left, upSpeed)); }
// The constructor takes the volume first.
void TWorker::UserRinse(int upSpeed, float volume) { UserAction(std::make_unique<TUserRinse>(volume, upSpeed)); }
void TWorker::UserPrime(int cycles) { UserAction(std::make_unique<TUserPrime>(cycles)); }
void TWorker::UserMoveTo(int position, int tube, int upSpeed, int downSpeed) {
  // This member takes the up speed before the down speed; the action's constructor takes them the
  // other way round.
  UserAction(std::make_unique<TUserMoveTo>(position, tube, downSpeed, upSpeed));
}
void TWorker::UserProbeUp(int upSpeed) { UserAction(std::make_unique<TUserProbeUp>(upSpeed)); }
void TWorker::UserProbeDown(int height, int downSpeed) { UserAction(std::make_unique<TUserProbeDown>(height, downSpeed)); }
void TWorker::UserDraw(int speed, bool diluent, float volume) {
  UserAction(std::make_unique<TUserDraw>(volume, speed, diluent));
}
void TWorker::UserExpel(int speed, int dilspeed) { UserAction(std::make_unique<TUserExpel>(speed, dilspeed)); }
void TWorker::UserSetPlaten(std::int32_t platenId) { UserAction(std::make_unique<TUserSetPlaten>(platenId)); }
void TWorker::UserSetRackType(int position, std::uint8_t rackTypeId) {
  UserAction(std::make_unique<TUserSetRackType>(position, rackTypeId));
}

bool TWorker::CanCloseWorksheet() {
  switch (mode_.load()) {
    case 1:
      // Modes 1 and 2 show the reason and refuse; any other mode allows the close.
      if (op_) op_->ShowInformation("Cannot close worksheet until mixing completes");
      return false;
    case 2:
      if (op_) op_->ShowInformation("Cannot close worksheet until current Pelk operation is complete");
      return false;
    default:
      return true;
  }
}

// ---- Events

void TWorker::PostEvent(int code, int data, std::string text) {
  if (code == kEvStatusText) {
    std::lock_guard g(lock_);
    // Kept even when the queue is full, so Snapshot still has the last status.
    snap_.LastStatusText = text;
  }
  if (!queue_.Put(code, data, std::move(text)) && mode_.load() == 1) {
    // A lost event during a run records error 7, which also stops the run; outside a run a full
    // queue drops the event silently.
    RecordError(kErrEventsLost, TMsgQueue::OverflowText(1));
  }
}

void TWorker::OnDeviceMsg(int code, int data, const std::string& text) {
  if (code == kEvError) {
    // Device errors pass through Error so the mode's rules decide whether they stop a run.
    Error(kErrInstrument, text);
  } else {
    PostEvent(code, data, text);
  }
}

void TWorker::CMEvents() {
  while (auto e = queue_.Get()) {
    if (e->Code == kEvPrompt) {
      // Prompts are modal; events put while one shows are handled by this same loop after it
      // returns, and prompts never reach OnEvent.
      DoPromptUI(e->Data, e->Text);
    } else {
      // Marked before OnEvent, so the operator sees the worksheet already changed.
      if (e->Code == kEvRowMixed) MarkMixed(e->Data);
      if (op_) op_->OnEvent(e->Code, e->Data, e->Text);
    }
  }
}

void TWorker::MarkMixed(int row) {
  TSolnRow* made = marked_ ? marked_->GetRow(row) : nullptr;
  if (!made) return;
  made->SetFlag(kRowMixed, true);
  marked_->Modified = true;
}

void TWorker::DoPromptUI(int mode, const std::string& text) {
  // Prompts are drained in the order posted, so the nth drained matches the worker's nth posted;
  // an answer to a prompt the worker stopped waiting for carries an old number and is skipped.
  const long sequence = ++promptsDrained_;
  bool answer = false;
  if (op_) {
    if (mode == kPromptChecklist) {
      std::vector<std::string> items;
      std::string notes;
      {
        std::lock_guard g(lock_);
        items = checklist_;
        notes = checklistNotes_;
      }
      answer = op_->ShowChecklist(items, notes);
    } else if (mode >= kPromptRackChange && mode <= kPromptConfirmCommand) {
      answer = op_->ShowPrompt(mode, text);
      // The stop prompt answers false whatever button was pressed.
      if (mode == kPromptStop) answer = false;
    }
  }
  // Param 1 is yes, 2 is no.
  Post([&] { TCommand c; c.Id = kCmdAnswer; c.Param = answer ? 1 : 2; c.Sequence = sequence; return c; }());
}

// ---- Errors and status

void TWorker::RecordError(int code, const std::string& text) {
  int s = runState_.load();
  // Any recorded error stops the run, even when an earlier error keeps its code and text.
  while (s < 2 && !runState_.compare_exchange_weak(s, 2)) {
  }
  std::lock_guard g(lock_);
  if (snap_.ErrorCode == 0) {
    snap_.ErrorCode = code;
    snap_.ErrorText = text;
  }
}

void TWorker::Error(int code, const std::string& text) {
  if (TraceOn()) DebugLogFmt("TWorker.Error(code=%d,text=%s)", {code, text});
  switch (mode_.load()) {
    case 1:
      RecordError(code, text);
      break;
    case 2:
      // Every error of manual mode is shown.
      {
        std::lock_guard g(lock_);
        if (snap_.ErrorCode == 0) {
          snap_.ErrorCode = code;
          snap_.ErrorText = text;
        }
      }
      // Manual mode does not raise the run state, so manual mode goes on; an empty text is
      // recorded but not shown.
      if (!text.empty()) queue_.Put(kEvError, 0, text);
      break;
    default:
      // Outside a run and manual mode the error is shown but not kept in the snapshot.
      if (!text.empty()) queue_.Put(kEvError, 0, text);
      break;
  }
}

void TWorker::SetStatus(int a, int b, const std::string& text) {
  {
    std::lock_guard g(lock_);
    snap_.StatusA = a;
    snap_.StatusB = b;
    snap_.StatusText = text;
  }
  // The event carries no data; the window reads the values back through Snapshot.
  PostEvent(kEvStatus, 0);
}

TRunSnapshot TWorker::Snapshot() const {
  TRunSnapshot s;
  {
    std::lock_guard g(lock_);
    s = snap_;
  }
  // The atomics and link state are read after the lock is released, so they may differ slightly in
  // time from the copied fields.
  s.Mode = mode_.load();
  s.RunState = runState_.load();
  s.StopAfterRow = stopAfterRow_.load();
  s.Link = pelk_.State();
  return s;
}

void TWorker::DoRinse(const std::string& text, int seconds, float volume) {
  (void)text;
  SetStatus(0, 0, "Rinsing");
  // A false result from the link is passed to LinkOk with what was being done.
  if (!pelk_.Rinse(1, seconds, volume)) LinkOk(false, "rinsing the probe");
}

void TWorker::AirSlugStep() {
  if (pelk_.LiquidAtTip()) {
    Status(Format("Drawing %.2f mL air", {0.5}));
    pelk_.DrawAirSlug(1, 0, 0.5f);
  }
}

bool TWorker::ScaledWait(int ms) {
  const double scale = delayScale_.load();
  // Example: 2000 ms at scale 0.5 sleeps 1 s; a scale or time of 0 skips the sleep, and the result
  // still reports a stop asked meanwhile.
  if (scale > 0 && ms > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms * scale));
  return !Stopping();
}

bool TWorker::ClearRunState() {
  int s = runState_.load();
  // States 0 and 2 both become 0; only 3 makes this false.
  while (s < 3) {
    if (runState_.compare_exchange_weak(s, 0)) return true;
  }
  return false;
}

// ---- Prompts

bool TWorker::Prompt(int mode, const std::string& text, const std::string& speech) {
  if (TraceOn()) DebugEnterFmt("TWorker.Prompt(mode=%d,test=%s,speech=%s)", {mode, text, speech});
  // The counter advances only after a successful put, keeping it in step with DoPromptUI's count;
  // a failed put records error 7 and stops the run.
  if (!queue_.Put(kEvPrompt, mode, text)) {
    RecordError(kErrEventsLost, "The operator could not be asked: " + TMsgQueue::OverflowText(1));
    return false;
  }
  const long sequence = ++promptsPosted_;
  std::unique_ptr<TBeeper> beeper;
  const double scale = delayScale_.load();
  // Example: BeepDelayMs 3000 at scale 0.5 gives 1500; the beeper is freed, and so stopped, when
  // this function returns.
  if (beeperOn_ && scale > 0) {
    beeper = std::make_unique<TBeeper>(speech_);
    if (config_) {
      if (!speech.empty()) beeper->SpeechText = config_->PromptSpeech(speech);
      beeper->SoundFile = config_->GetWaitingSoundFile();
      beeper->Delay = static_cast<int>(config_->BeepDelayMs * scale);
    }
    beeper->Start();
  }
  bool answer = false;
  std::deque<TCommand> held;
  for (;;) {
    TCommand c = Take();
    if (c.Id == kCmdAnswer) {
      if (c.Sequence != sequence) continue;  // the answer to a prompt no longer waited for
      answer = c.Param == 1;
      break;
    }
    if (c.Id == kCmdQuit) {
      // The quit is held and replayed so Thread's loop ends after the prompt returns false.
      held.push_back(std::move(c));
      break;
    }
    if (c.Id == kCmdWake) {
      // A stop now ends the wait; the window's later answer is then dropped.
      if (mode_.load() == 1 && runState_.load() >= 2 && mode != kPromptCompleted && mode != kPromptNotCompleted) break;
      continue;
    }
    // Any other command, including a manual action, waits until the prompt is answered.
    held.push_back(std::move(c));
  }
  // Commands that came during the wait run afterwards, in their order.
  while (!held.empty()) {
    // Filling from the back keeps order: held A, B end up at the front of `deferred_` as A, B,
    // ahead of any older deferred ones.
    deferred_.push_front(std::move(held.back()));
    held.pop_back();
  }
  if (TraceOn()) DebugLeaveFmt("TWorker.Prompt=%s", {BoolToStr(answer)});
  return answer;
}

// ---- The thread

void TWorker::Thread() {
  SetTraceThreadName("Worker");
  if (TraceOn()) DebugLogFmt("pelk.SimulateMode=%s", {BoolToStr(pelk_.Simulate())});
  // Asked before any command runs; the window shows the version with the link's state.
  if (pelk_.Bound() && pelk_.ReadFirmwareVersion()) PostEvent(kEvLinkStatus, pelk_.State().Status);
  for (;;) {
    TCommand c = Take();
    if (c.Id == kCmdQuit) break;
    Dispatch(c);
    // A destructor that raised the state to 3 ends the loop after the current command.
    if (runState_.load() >= 3) break;
  }
}

void TWorker::Dispatch(TCommand& c) {
  if (TraceOn()) DebugEnterFmt("TWorker.BGWndProc(msg=%d)", {static_cast<int>(c.Id)});
  switch (c.Id) {
    case kCmdMixStart:
      worksheet_ = c.Worksheet;
      CMMixStart();
      break;
    case kCmdUserStart:
      worksheet_ = c.Worksheet;
      {
        std::lock_guard g(lock_);
        snap_.ManualCaption = c.Text;
      }
      CMUserStart();
      break;
    case kCmdUserStop:
      CMUserStop();
      break;
    case kCmdAction:
      CMUserAction(std::move(c.Action));
      break;
    default:
      break;  // stale answers and wake-ups
  }
  if (TraceOn()) DebugLeave("TWorker.BGWndProc msg.result=0");
}

void TWorker::CMUserStart() {
  mode_ = 2;
  // Fails only when the worker is ending, leaving the mode at 2 with no manual-mode event.
  if (!ClearRunState()) return;
  std::string caption;
  {
    std::lock_guard g(lock_);
    // The new manual session starts with no error.
    snap_.ErrorCode = 0;
    snap_.ErrorText.clear();
    caption = snap_.ManualCaption;
  }
  PostEvent(kEvManualMode, 0, caption);
}

void TWorker::CMUserAction(std::unique_ptr<TUserBase> action) {
  // After UserStop the state is 2, so actions queued before the stop are dropped.
  if (runState_.load() != 0 || mode_.load() != 2) return;  // freed unrun
  try {
    action->Execute(*this);
  } catch (const std::exception& e) {
    Error(kErrException, e.what());
  }
  // Sent even after an exception, so the window always learns the action ended.
  PostEvent(kEvActionDone, 0, "Idle");
}

void TWorker::CMUserStop() {
  if (!ClearRunState()) return;
  // Example: a setting of 3 with 1 mL rinsed since the last draw rinses 3 mL; with 4 mL already
  // rinsed the volume is 0; a null worksheet gives 0.
  const float rinseMl = worksheet_ ? static_cast<float>(worksheet_->MixSettings[17]) : 0.0f;
  try {
    DoRinse("Rinsing probe with %.2f mL %ds", 5, rinseMl > pelk_.RinseVolumeSinceDraw() ? rinseMl : 0.0f);
  } catch (const std::exception& e) {
    Error(kErrException, e.what());
  }
  // The mode returns to 0 only after the rinse, so a UserStart during it is refused.
  mode_ = 0;
  PostEvent(kEvIdle, 0);
}

}  // namespace mixora
