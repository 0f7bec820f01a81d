/*
 * Holds the flow the settings dialogs share: done() runs the subclass's CheckFields and then
 * StoreValues, counting and signalling each store that succeeds, while the check helpers warn
 * through Refuse and focus the bad control. UpdateSettingsFile loads the whole file, applies the
 * caller's change and saves it, and ButtonRow builds the buttons wired to accept, reject and the
 * help signal.
 */
#include "ostrel64/forms/widgets/USettingsDialog.h"

#include <charconv>

#include <QHBoxLayout>

#include "ostrel64/i18n/controls/UTrxButton.h"
#include "ostrel64/i18n/controls/UTrxCombobox.h"
#include "ostrel64/i18n/controls/UTrxEdit.h"
#include "ostrel64/link/Strg.h"
#include "ostrel64/server/USamplerForms.h"
#include "ostrel64/texts/ServerStrings.h"
#include "platform/ini/ini_file.h"
#include "platform/paths/paths.h"

namespace ostrel64 {

QString SettingsText(int id) { return QString::fromStdString(LoadServerString(id)); }

std::string UpdateSettingsFile(const std::string& path,
                               const std::function<void(platform::ini::IniDocument&)>& change) {
  if (path.empty()) return "no settings file is named";
  // A file that does not exist yet gets its folder made first, so the save below has a folder to
  // write into.
  if (!platform::paths::exists(path)) MkDir2(ExtractFilePath(platform::paths::to_native(path)));
  platform::ini::IniFile file(path);
  // A load error returns before change runs, so nothing is written.
  if (auto st = file.load(); !st.ok()) return st.error;
  change(file.document());
  return file.save().error;
}

bool ParseWholeNumber(const std::string& text, int min, int max, int& value) {
  int v = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, v);
  // from_chars takes no leading space or '+', and p != end rejects trailing text: with a range of
  // 0..10, "7" gives 7, while "1.5" stops at '.' and " 7" fails at once.
  if (text.empty() || ec != std::errc() || p != end || v < min || v > max) return false;
  value = v;
  return true;
}

TSettingsDialog::TSettingsDialog(QWidget* parent) : TBaseForm(parent) {}

void TSettingsDialog::done(int result) {
  if (result == QDialog::Accepted) {
    // A bad field keeps the dialog open with nothing stored; CheckFields has already warned.
    if (!CheckFields()) return;
    if (const QString problem = StoreValues(); !problem.isEmpty()) {
      TrxShowWarning(this, FormatStrPos(SettingsText(SSetCannotWrite), {problem}));
      return;
    }
    ++mStores;
    emit stored();
  }
  // QDialog::done would hide the form and end any exec(); embedded, only the result is set so the
  // form stays in the client's widget, and Cancel reloads the stored values to drop unsaved edits.
  if (Embedded()) {
    if (result != QDialog::Accepted) LoadValues();
    setResult(result);
    return;
  }
  QDialog::done(result);
}

void TSettingsDialog::Refuse(QWidget* control, const QString& text) {
  TrxShowWarning(this, text);
  if (control != nullptr) control->setFocus(Qt::OtherFocusReason);
}

bool TSettingsDialog::CheckWholeNumber(TTrxNumericEdit* edit, const QString& field, int& value) {
  const int min = static_cast<int>(edit->Min()), max = static_cast<int>(edit->Max());
  // The text is trimmed here, so spaces around a number typed into the edit pass, although
  // ParseWholeNumber itself rejects them.
  if (ParseWholeNumber(edit->text().trimmed().toStdString(), min, max, value)) return true;
  Refuse(edit, FormatStrPos(SettingsText(SSetBadWholeNumber),
                            {field, edit->text(), QString::number(min), QString::number(max)}));
  return false;
}

bool TSettingsDialog::CheckChosen(TTrxCombobox* combo, const QString& field) {
  // currentIndex() is -1 when nothing is chosen, as in an empty combo.
  if (combo->currentIndex() >= 0) return true;
  Refuse(combo, FormatStrPos(SettingsText(SSetNoChoice), {field}));
  return false;
}

TTrxNumericEdit* TSettingsDialog::WholeNumberEdit(int min, int max) {
  auto* e = new TTrxNumericEdit(this);
  e->SetParams(0, 0, min, max, 1);
  return e;
}

QWidget* TSettingsDialog::ButtonRow(int helpContext) {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch();
  auto* ok = new TTrxButton(SettingsText(SSetOK), row);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  // OK checks every field itself and names the bad one; an edit's own check on losing the
  // focus to it would first put the old text back without a word.
  ok->setProperty("Cancel", true);
  auto* cancel = new TTrxButton(SettingsText(SSetCancel), row);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  cancel->setProperty("Cancel", true);
  layout->addWidget(ok);
  layout->addWidget(cancel);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // A negative help context leaves the row with OK and Cancel only.
  if (helpContext >= 0) {
    auto* help = new TTrxButton(SettingsText(SSetHelp), row);
    help->setObjectName(QStringLiteral("btnHelp"));
    layout->addWidget(help);
    connect(help, &QPushButton::clicked, this, [this, helpContext] {
      emit helpRequested(helpContext);
      HelpCallbackProc(helpContext);  // to the sampler object's clients
    });
  }
  return row;
}

}  // namespace ostrel64
