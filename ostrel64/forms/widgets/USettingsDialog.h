// TSettingsDialog: what the server's four settings dialogs (serial port, probe speeds, diluter
// setup, diluter and mix parameters) share. OK checks every field first (a bad one is named
// in a warning and focused, and nothing changes), then stores; a store that fails (a settings
// file that cannot be written) is shown naming the file and the dialog stays open. Cancel
// stores nothing. Shown embedded in a client's widget, OK and Cancel leave the dialog where it
// is: OK stores as a modal OK does, Cancel shows the stored values again; only the client's
// close member removes it.
//
//   class TfrmPelkSpeedSettings : public TSettingsDialog {
//     bool CheckFields() override;  QString StoreValues() override;  void LoadValues() override;
//   };
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "ostrel64/forms/widgets/UBaseForm.h"
#include "platform/ini/ini_document.h"

namespace ostrel64 {

class TTrxNumericEdit;
class TTrxCombobox;

// The text of a server string (translated while a dictionary is open).
QString SettingsText(int id);

// Reads, changes and writes the whole settings file (its folder created when missing); a
// failed write leaves the old file. "" on success, else the reason naming the file.
std::string UpdateSettingsFile(const std::string& path, const std::function<void(platform::ini::IniDocument&)>& change);

// A whole number from text as the file or an edit holds it, within min..max; false for
// anything else ("", "abc", "1.5", " 7", out of range).
bool ParseWholeNumber(const std::string& text, int min, int max, int& value);

class TSettingsDialog : public TBaseForm {
  Q_OBJECT

 public:
  explicit TSettingsDialog(QWidget* parent = nullptr);

  // True while the dialog sits inside a client's widget.
  bool Embedded() const { return !isWindow(); }
  // The number of successful stores (tests, benchmarks).
  int StoreCount() const { return mStores; }

  // OK: checks, stores; stays open when either fails. Cancel: stores nothing.
  void done(int result) override;

 signals:
  // A store went through (after the file and the driver took the values).
  void stored();
  // The help button: the dialog's help context (also raised to the sampler object's clients).
  void helpRequested(int context);

 protected:
  // Checks every field; at the first bad one warns naming it, focuses it, returns false.
  virtual bool CheckFields() = 0;
  // Stores the fields (file or record, then the driver); "" or the reason it failed.
  virtual QString StoreValues() = 0;
  // Shows the stored values again.
  virtual void LoadValues() = 0;

  // A whole number in `edit` within its range, else a warning naming `field` and the focus.
  bool CheckWholeNumber(TTrxNumericEdit* edit, const QString& field, int& value);
  // A selection in `combo`, else a warning naming `field` and the focus.
  bool CheckChosen(TTrxCombobox* combo, const QString& field);
  // Warns and puts the focus on `control`.
  void Refuse(QWidget* control, const QString& text);
  // A numeric edit for whole numbers in min..max.
  TTrxNumericEdit* WholeNumberEdit(int min, int max);
  // OK, Cancel and (helpContext >= 0) Help buttons wired to the dialog, in a row.
  QWidget* ButtonRow(int helpContext);

 private:
  int mStores = 0;
};

}  // namespace ostrel64
