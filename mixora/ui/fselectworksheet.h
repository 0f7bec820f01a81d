// Picks a stored worksheet from the worksheet folder: sorted by name or newest first, with
// the chosen file's details, and Delete (refused while settings are password protected).
// The sort choice comes from the settings and goes back to them unless cancelled.
//
//   TSelectWorksheetForm dlg(&files, &config.WorksheetsSortByDate, owner);
//   if (RunModal(dlg) == mrOk) open(dlg.GetSelectedFile()->FileName);
#pragma once

#include "mixora/ui/fbase.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace mixora {
class TWorksheetFileHdr;
class TWorksheetFiles;
}  // namespace mixora

namespace mixora::ui {

class TSelectWorksheetForm : public TBaseForm {
  Q_OBJECT
 public:
  // `files` and `sortByDate` must outlive the dialog.
  TSelectWorksheetForm(TWorksheetFiles* files, bool* sortByDate, QWidget* owner = nullptr);
  ~TSelectWorksheetForm() override;

  bool SettingsProtected = false;

  const TWorksheetFileHdr* GetSelectedFile() const;
  void Refresh();
  void Sort();
  void DeleteClick();

  QListWidget* lvWorksheets = nullptr;
  QRadioButton* rdoDate = nullptr;
  QRadioButton* rdoName = nullptr;
  QLineEdit* editOperator = nullptr;
  QLineEdit* editComment = nullptr;
  QLineEdit* editCreated = nullptr;
  QLineEdit* editSize = nullptr;
  QLineEdit* editComponents = nullptr;
  QLineEdit* editFilename = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void done(int result) override;
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowDetails();

  TWorksheetFiles* files_;
  bool* sortByDate_;
};

}  // namespace mixora::ui
