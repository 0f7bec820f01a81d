// The shared body of the two insert dialogs: where to insert and how many. The caller sets the
// start, the count and the highest start, and reads both back after OK; OK first checks both
// fields and names the one that is wrong.
#pragma once

#include <QString>

#include "mixora/ui/fbase.h"

class QPushButton;

namespace mixora::ui {

class TSpinEdit;

class TInsertForm : public TBaseForm {
  Q_OBJECT
 public:
  // What the dialog inserts: its caption, the fields' object names and labels, and the
  // highest count.
  struct TTexts {
    QString caption, firstName, firstLabel, countName, countLabel;
    int maxCount = 1;
  };

  TInsertForm(const TTexts& texts, QWidget* owner);

  void SetFields(int first, int count, int maxFirst);
  void GetFields(int& first, int& count) const;

  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

  void done(int result) override;
  void reject() override;

 protected:
  TSpinEdit* first_ = nullptr;
  TSpinEdit* count_ = nullptr;

 private:
  QString firstLabel_, countLabel_;
};

}  // namespace mixora::ui
