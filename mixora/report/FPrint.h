// The print dialog: which pages (all, or a range) and how many copies, collated or not. The
// caller sets TotalPages and the printer's name, shows it modally and reads the fields back
// after OK. Entries that are not whole numbers or lie outside the report keep it open.
//
//   mixora::report::TPrintForm dlg(owner);  dlg.TotalPages = 3;  dlg.SetPrinterName(name);
//   if (mixora::ui::RunModal(dlg) == mixora::ui::mrOk) print(dlg.FromPage, dlg.ToPage, ...);
#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace mixora::report {

class TPrintForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPrintForm(QWidget* owner = nullptr);

  void SetPrinterName(const QString& name);

  // Filled by the caller.
  std::int32_t TotalPages = 0;
  // Read back after OK. A From above To is accepted and prints nothing.
  std::int32_t FromPage = 1, ToPage = 1, Copies = 1;
  bool Collate = false;

  QLabel* PrinterLabel() const { return printer_; }
  QRadioButton* AllButton() const { return all_; }
  QRadioButton* PagesButton() const { return pages_; }
  QLineEdit* FromEdit() const { return from_; }
  QLineEdit* ToEdit() const { return to_; }
  QLineEdit* CopiesEdit() const { return copies_; }
  QCheckBox* CollateBox() const { return collate_; }
  QLabel* FromLabel() const { return fromLabel_; }
  QLabel* ToLabel() const { return toLabel_; }
  QPushButton* OkButton() const { return ok_; }

  // OK's checks; closes with OK when every entry is good.
  void done(int result) override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void RangeClicked();
  bool Refuse(const QString& message, QLineEdit* edit);

  QLabel* printer_ = nullptr;
  QRadioButton *all_ = nullptr, *pages_ = nullptr;
  QLineEdit *from_ = nullptr, *to_ = nullptr, *copies_ = nullptr;
  QLabel *fromLabel_ = nullptr, *toLabel_ = nullptr;
  QCheckBox* collate_ = nullptr;
  QPushButton *ok_ = nullptr, *cancel_ = nullptr, *help_ = nullptr;
};

}  // namespace mixora::report
