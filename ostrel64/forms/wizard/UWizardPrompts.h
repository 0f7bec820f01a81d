// How the wizard and its dialogs ask, warn, beep and run a nested modal dialog. Each is a
// replaceable function so that a test can answer for the operator; ResetWizardPrompts puts
// back the real message boxes, QApplication::beep and QDialog::exec.
//
//   WizardPrompts().Ask = [](QWidget*, const QString&) { return true; };   // answers Yes
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

namespace ostrel64 {

struct TWizardPrompts {
  std::function<bool(QWidget* parent, const QString& text)> Ask;   // Yes / No
  std::function<void(QWidget* parent, const QString& text)> Warn;  // OK
  std::function<void()> Beep;                                      // the "Asterisk" sound
  std::function<int(QDialog& dialog)> Exec;                        // a nested modal dialog
};

TWizardPrompts& WizardPrompts();
void ResetWizardPrompts();

// The text of a string id in the current language, or `fallback` when the table lacks it.
QString WizardText(int id, const char* fallback);

}  // namespace ostrel64
