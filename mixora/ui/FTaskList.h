// Shows and edits a working copy of a worksheet's task list; the worksheet's own list
// changes only when the caller stores the copy back after OK.
//
//   TTaskListForm dlg(owner);  dlg.DefaultRow = 50;  dlg.SetTaskList(&ws.Tasks);
//   if (RunModal(dlg) == mrOk) dlg.StoreTaskList();
#pragma once

#include "mixora/ui/fbase.h"
#include "mixora/worksheet/OTaskList.h"

class QPushButton;
class QTableWidget;

namespace mixora::ui {

class TTaskListForm : public TBaseForm {
  Q_OBJECT
 public:
  explicit TTaskListForm(QWidget* owner = nullptr);

  int DefaultRow = 50;
  void SetTaskList(TTaskList* list);
  void StoreTaskList();
  const TTaskList& Working() const { return working_; }

  void FillGrid();
  void AddClick();
  void EditClick();
  void DeleteClick();

  QTableWidget* sgTasks = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnEdit = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // The grid's columns and row heights follow its width once it is laid out.
  void showEvent(QShowEvent* event) override;

 private:
  void SetButtons();

  TTaskList* list_ = nullptr;
  TTaskList working_;
};

}  // namespace mixora::ui
