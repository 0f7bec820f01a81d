// What run control asks of the operator's window: showing the worker's events, its prompts,
// the checklist and the confirmation of a task's command line. The main window implements it;
// the tests answer it. Every member but WakeUp is called on the window's thread, from
// TWorker::CMEvents (or TWorker::CanCloseWorksheet); WakeUp comes from any thread.
//
//   class TMainWindow : public mixora::IRunOperator { ... };
//   void TMainWindow::WakeUp() { QMetaObject::invokeMethod(this, [this] { worker_->CMEvents(); }); }
#pragma once

#include <string>
#include <vector>

namespace mixora {

// Prompt modes of event 204 and of TWorker::Prompt.
enum TPromptMode : int {
  kPromptRackChange = 0,    // Information, OK and Cancel; true on OK
  kPromptChecklist = 1,     // the checklist (ShowChecklist)
  kPromptNotCompleted = 2,  // Error, OK
  kPromptCompleted = 3,     // Information, OK
  kPromptPause = 4,         // Information, Continue and Stop; true on Continue
  kPromptStop = 5,          // Information, Stop; never true
  kPromptConfirmCommand = 6 // Question, Yes and No: may this worksheet start this program?
};

class IRunOperator {
 public:
  virtual ~IRunOperator() = default;

  // Called from any thread when the event queue turns non-empty: the window must call
  // TWorker::CMEvents on its own thread soon after. Must not block or call the worker.
  virtual void WakeUp() = 0;

  // Every event but a prompt (codes in oworker.h), in the order the worker put them.
  virtual void OnEvent(int code, int data, const std::string& text) = 0;

  // A prompt of mode 0, 2..6 with its text ("\r" separates lines); true when the operator
  // gave the answer the mode names (OK, Continue, Yes). Modal.
  virtual bool ShowPrompt(int mode, const std::string& text) = 0;

  // The checklist: each item is a group and a text joined by a tab (an empty group continues
  // the item above); `notes` is the worksheet's procedure text. True on OK. Modal.
  virtual bool ShowChecklist(const std::vector<std::string>& items, const std::string& notes) = 0;

  // An information box with an OK button, no answer wanted.
  virtual void ShowInformation(const std::string& text) = 0;
};

}  // namespace mixora
