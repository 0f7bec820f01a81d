// The pre-run checklist: one page lists what to check ("Item" and "Check"), the other shows
// the worksheet's preparation procedure. OK begins the run, Cancel refuses it.
//
//   mixora::ui::TChecklistForm form(window);
//   form.AddItem("Rack 1\tPlace rack 1 at position P2");  form.SetNotes(worksheet.MethodNotes);
//   bool go = mixora::ui::RunModal(form) == QDialog::Accepted;
#pragma once

#include <QString>

#include "mixora/ui/fbase.h"

class QTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace mixora::ui {

class TChecklistForm : public TBaseForm {
  Q_OBJECT
 public:
  explicit TChecklistForm(QWidget* owner = nullptr);

  // Splits the line at its first TAB: the part before is the item, the part after the
  // check; a line without TAB is all check, with an empty item.
  void AddItem(const QString& line);
  // The worksheet's procedure (rich or plain text), shown formatted.
  void SetNotes(const QString& text);

  QTreeWidget* List() const { return lvChecklist_; }
  QTextEdit* Notes() const { return editNotes_; }
  QTabWidget* Pages() const { return pages_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QTabWidget* pages_;
  QTreeWidget* lvChecklist_;
  QTextEdit* editNotes_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace mixora::ui
