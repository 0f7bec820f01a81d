// The run engine: a thread of its own that runs mix runs, enters and leaves manual mode and
// executes single manual actions, owning the instrument link and the event queue to the
// window. The window gives commands (any member below, on its thread); the worker answers
// only through events, drained by CMEvents on the window's thread, and through Snapshot.
//
//   mixora::TWorker worker(&window, &config, &speech);
//   worker.MixStart(&worksheet);   ...   worker.MixStop(true);
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mixora/run/omsgqueue.h"
#include "mixora/run/opelk.h"
#include "mixora/run/orunoperator.h"
#include "mixora/worksheet/oworksheet.h"

namespace mixora {

class TConfig;
class ISpeaker;
class TWorker;

// Event codes (data and text as listed).
enum TWorkerEvent : int {
  kEvIdle = 100,           // a run ended or manual mode was left
  kEvRunStarted = 101,
  kEvManualMode = 102,     // text: the caption given to UserStart
  kEvActionDone = 103,     // text: "Idle"
  kEvProgress = 200,       // data: row * 65536 + part (3 target, 6 source, 8 + n component n)
  kEvRowMixed = 202,       // data: the row
  kEvCounters = 203,
  kEvPrompt = 204,         // drained by CMEvents, never handed on
  kEvStatus = 205,
  kEvChecklistShown = 206,
  kEvChecklistClosed = 207,
  kEvRackChangeShown = 208,
  kEvRackChangeClosed = 209,
  kEvError = 301,          // text: the error
  kEvStatusText = 303,     // text: the status
  kEvPosition = 304,
  kEvHelp = 305,           // data: the server's help context
  kEvLinkStatus = 306      // data: 0 offline, 1 initialising, 2 idle, 3 moving
};

// Error codes of a run.
enum TRunError : int {
  kErrUserStop = 1, kErrInstrument = 2, kErrChecklist = 3, kErrRackChange = 4, kErrTask = 5,
  kErrNoPosition = 6, kErrEventsLost = 7, kErrException = 8
};

// One manual action: built on the window's thread, executed and freed on the worker's.
class TUserBase {
 public:
  virtual ~TUserBase() = default;
  virtual void Execute(TWorker& worker) = 0;
};

// What the windows show of the worker, copied under its lock.
struct TRunSnapshot {
  int Mode = 0;      // 0 idle, 1 mixing, 2 manual mode
  int RunState = 0;  // 0 running, 2 stop asked, 3 ending
  bool StopAfterRow = false;
  int SolutionsToMix = 0, SolutionsMixed = 0, CurrentOrdinal = 0;
  int StatusA = 0, StatusB = 0;  // rack and tube of a move, else 0
  std::string StatusText;        // the worker status ("Rinsing", "Rack 2 tube 5", ...)
  std::string LastStatusText;    // the last event 303 text
  int CurrentRow = 0, CurrentPart = 0;
  std::array<int, 10> Layout{};   // rack believed on each platen position
  std::array<int, 10> Planned{};  // the run's initial rack plan
  int RackChangePosition = -1, RackChangeRemove = 0, RackChangePlace = 0;
  std::string RackChangeText;
  bool RackChangePending = false;
  std::vector<int> RowsMixed;  // rows made in this run, in order
  std::string ManualCaption;
  int ErrorCode = 0;
  std::string ErrorText;
  TPelkState Link;
};

class TWorker {
 public:
  static constexpr int kQueueCapacity = 2000;
  static constexpr float kSyringeMl = 20.0f;
  static constexpr float kSlugMl = 0.5f;

  // `op`, `config` and `speech` are borrowed and outlive the worker; `speech` may be null.
  // Binds the server (failures reach `op` as event 301): its lists are known on return. The
  // thread starts with Start or with the first command, whichever comes first.
  TWorker(IRunOperator* op, const TConfig* config, ISpeaker* speech, TServerSource source = {},
          bool simulate = false);
  // Ends the thread (a run stops at its next check), bypasses the diluter and unbinds.
  ~TWorker();
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;

  // Starts the thread (once; later calls do nothing) from the window's thread, which drains
  // the events (the worker may have been made on another). The thread's first act is the
  // firmware question, whose reply the instrument takes a while to send: the caller never
  // waits for it, and event 306 tells the window once the version is known.
  void Start();

  // Scales every wait of run control (post-sampling delay, rinse countdown, task slices,
  // beeper delay); 1 by default, tests set 0.
  void SetDelayScale(double scale);
  double DelayScale() const { return delayScale_.load(); }
  // The beeper that calls the operator while a prompt waits (on by default).
  void SetBeeperOn(bool on) { beeperOn_ = on; }

  // ---- Commands (the window's thread); each is ignored unless the mode allows it
  void MixStart(TWorksheet* worksheet);  // mode 0; the rows flagged selected are mixed
  void MixStop(bool now);                // mode 1
  void UserStart(TWorksheet* worksheet, const std::string& caption);  // mode 0
  void UserStop();                       // mode 2
  void UserReset();
  void UserResetZ();
  void UserPark(bool left, int upSpeed);
  void UserRinse(int upSpeed, float volume);
  void UserPrime(int cycles);
  void UserMoveTo(int position, int tube, int upSpeed, int downSpeed);
  void UserProbeUp(int upSpeed);
  void UserProbeDown(int height, int downSpeed);
  void UserDraw(int speed, bool diluent, float volume);
  void UserExpel(int speed, int dilspeed);
  // The control pad's platen and rack-type choices, queued in order with its moves.
  void UserSetPlaten(std::int32_t platenId);
  void UserSetRackType(int position, std::uint8_t rackTypeId);
  // Any action (mode 2); freed without running when manual mode ends first.
  void UserAction(std::unique_ptr<TUserBase> action);
  // Shows why a worksheet cannot close now (ShowInformation); true when idle.
  bool CanCloseWorksheet();

  // ---- The window's thread: drains the event queue (call after IRunOperator::WakeUp).
  // A row made by a run is marked mixed here (and the worksheet modified), before its event
  // reaches the operator, so the worksheet changes only on the window's thread.
  void CMEvents();

  // ---- Any thread
  TRunSnapshot Snapshot() const;
  int Mode() const { return mode_.load(); }
  TPelk& Link() { return pelk_; }
  TMsgQueue& Queue() { return queue_; }
  void PostEvent(int code, int data, std::string text = {});

  // ---- Used by manual actions and the run (the worker's thread)
  void Status(const std::string& text) { PostEvent(kEvStatusText, 0, text); }
  void SetStatus(int a, int b, const std::string& text);
  void DoRinse(const std::string& text, int seconds, float volume);
  void Error(int code, const std::string& text);
  // Shows a prompt and waits for its answer; false on refusal, on a stop or at the end.
  bool Prompt(int mode, const std::string& text, const std::string& speech);
  void AirSlugStep();
  int RunState() const { return runState_.load(); }

 private:
  enum TCommandId : unsigned { kCmdMixStart = 1125, kCmdAnswer = 1127, kCmdUserStart = 1128,
                               kCmdUserStop = 1129, kCmdAction = 1130, kCmdQuit = 0x12,
                               kCmdWake = 1131 };
  struct TCommand {
    unsigned Id = 0;
    long Param = 0;
    long Sequence = 0;  // of a prompt answer
    TWorksheet* Worksheet = nullptr;
    std::string Text;
    std::unique_ptr<TUserBase> Action;
  };
  struct TPart {
    int Code = 0, Rack = 0, Tube = 0;
    std::string Description;
    float Volume = 0;
  };

  // Queues a command and starts the thread if it has not started yet.
  void Post(TCommand c);
  void Enqueue(TCommand c);
  // The next command of the thread (waits); deferred ones come first.
  TCommand Take();
  void Thread();
  void Dispatch(TCommand& c);
  void OnDeviceMsg(int code, int data, const std::string& text);
  void DoPromptUI(int mode, const std::string& text);
  void MarkMixed(int row);
  void RecordError(int code, const std::string& text);
  bool ScaledWait(int ms);
  // Run state 0 for a new run or stay; false when the worker is ending (3).
  bool ClearRunState();  // false when the run state turned 2 or more

  // Manual mode
  void CMUserStart();
  void CMUserStop();
  void CMUserAction(std::unique_ptr<TUserBase> action);

  // The mix run (omixrun.cpp)
  void CMMixStart();
  bool PreMixActions();  // false: nothing is to be mixed
  bool CheckList();
  void PlanRacks(std::vector<std::string>& items);
  void MixRows();
  bool MixRow(int row);
  bool MoveSoln(TPart& part);
  bool MoveDiluent(TPart& part);
  bool Draw(const TPart& part, float volume);
  bool DrawDiluent(const TPart& part, float volume);
  bool ExpelAll(bool last);
  bool MoveTo(const TPart& part, bool target, bool down);
  bool AutoPark();
  bool FindRack(int rack, int& position);
  void PostMixActions();
  void RunTasks(int row);
  void RunExecuteTask(const std::string& commandLine);
  void PostProgress(int row, int part) { PostEvent(kEvProgress, row * 65536 + part); }
  bool Stopping() const { return runState_.load() >= 2; }
  bool LinkOk(bool result, const char* what);
  const TRackType* RackTypeOf(int rackNumber) const;

  IRunOperator* op_;
  const TConfig* config_;
  ISpeaker* speech_;
  TMsgQueue queue_;
  TPelk pelk_;
  std::atomic<double> delayScale_{1.0};

  std::atomic<int> runState_{0};
  std::atomic<int> mode_{0};
  std::atomic<bool> stopAfterRow_{false};
  long promptsPosted_ = 0;   // the worker's
  long promptsDrained_ = 0;  // the window's
  TWorksheet* marked_ = nullptr;  // the window's: the worksheet of the last run started
  bool beeperOn_ = true;

  std::mutex commandLock_;
  std::condition_variable commandReady_;
  std::deque<TCommand> commands_;
  std::deque<TCommand> deferred_;  // taken while a prompt waited; the worker's
  std::once_flag startOnce_;  // Start and the commands run on the window's thread
  std::thread thread_;

  // The run's state: written by the worker thread under lock_, read by Snapshot.
  mutable std::mutex lock_;
  TRunSnapshot snap_;
  std::vector<std::string> checklist_;
  std::string checklistNotes_;
  std::array<std::uint64_t, 10> lastUse_{};
  std::uint64_t useCounter_ = 0;

  // The worker thread's own.
  TWorksheet* worksheet_ = nullptr;
  TPart target_;
  float drawn_ = 0, air_ = 0;
  bool runStarted_ = false;  // the checklist let the run start
  std::set<std::pair<std::string, std::string>> confirmedCommands_;  // (worksheet, command)
};

}  // namespace mixora
