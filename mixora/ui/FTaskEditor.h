// Edits one task of a run's task list: when it is due (after rows, every N rows, at the end)
// and what it does (stop, say, beep, pause, rinse, execute). A new task is appended to the
// list on OK; an edited one is replaced in place by a task of the chosen kind. Memo texts
// are kept with CR LF line breaks, as worksheets hold them.
//
//   TTaskEditorForm dlg(&workingList, owner);  dlg.SetTask(task);   // or none for a new one
//   if (RunModal(dlg) == mrOk) refill();
#pragma once

#include "mixora/ui/fbase.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace mixora {
class TTask;
class TTaskList;
}  // namespace mixora

namespace mixora::ui {

inline constexpr const char* kMessagePrompt = "<type message here>";
inline constexpr const char* kFilePrompt = "<type filename here>";

class TTaskEditorForm : public TBaseForm {
  Q_OBJECT
 public:
  explicit TTaskEditorForm(TTaskList* list, QWidget* owner = nullptr);

  void SetTask(TTask* task);
  // The task appended or put in place by OK; null before.
  TTask* Result() const { return result_; }

  QComboBox* cbRows = nullptr;
  QLineEdit* editRows = nullptr;
  QComboBox* cbAction = nullptr;
  QLabel* textThis = nullptr;
  QPlainTextEdit* memoText = nullptr;
  QLineEdit* editValue = nullptr;
  QLabel* textUnit = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void done(int result) override;
  void reject() override;

 private:
  void RowsChanged(int index);
  void ActionChanged(int index);
  bool CheckFields(int& volume);

  TTaskList* list_;
  TTask* task_ = nullptr;
  TTask* result_ = nullptr;
};

}  // namespace mixora::ui
