/*
 * Holds the process-wide functions the wizard forms use to ask, warn, beep and run dialogs. By
 * default they are Qt message boxes and QDialog::exec; callers may replace them, and
 * ResetWizardPrompts restores the defaults.
 */
#include "ostrel64/forms/wizard/UWizardPrompts.h"

#include <QApplication>
#include <QMessageBox>

#include <string>

#include "ostrel64/forms/uInternationaliseString.h"

namespace ostrel64 {

namespace {
TWizardPrompts RealPrompts() {
  TWizardPrompts p;
  p.Ask = [](QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, QApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  p.Warn = [](QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QApplication::applicationDisplayName(), text);
  };
  p.Beep = [] { QApplication::beep(); };
  p.Exec = [](QDialog& dialog) { return dialog.exec(); };
  return p;
}
}  // namespace

TWizardPrompts& WizardPrompts() {
  // Built on first use; assignments to its members last until ResetWizardPrompts.
  static TWizardPrompts prompts = RealPrompts();
  return prompts;
}

void ResetWizardPrompts() { WizardPrompts() = RealPrompts(); }

// The fallback text is used unless GetString replaces it for that id.
QString WizardText(int id, const char* fallback) {
  std::string t = fallback;
  GetString(id, t);
  return QString::fromStdString(t);
}

}  // namespace ostrel64
