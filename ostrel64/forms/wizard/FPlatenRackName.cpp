/*
 * Builds and runs the naming dialog for a platen or rack. The constructor lays out the label, edit
 * field, reason line and OK, Cancel and Help buttons. accept() trims the text and asks
 * CheckRecordName whether it may stand; a non-empty reason is shown and the dialog stays open. The
 * three Show functions share one runner that executes the dialog through WizardPrompts and copies
 * out the accepted name. Only the rename variant hands the record's current name to the check, and
 * the copy variant first proposes a fresh name.
 */
#include "ostrel64/forms/wizard/FPlatenRackName.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include "ostrel64/forms/UWizardEdits.h"
#include "ostrel64/forms/uInternationaliseString.h"
#include "ostrel64/forms/wizard/UWizardPrompts.h"
#include "ostrel64/server/USamplerForms.h"

namespace ostrel64 {

namespace {
constexpr int kNameHelpContext = 6;  // shcPlatenRackName
}  // namespace

namespace {
}  // namespace

TPlatenRackName::TPlatenRackName(QWidget* parent, std::vector<std::string> listOfNames, std::string name,
                                 bool editingName)
    : TBaseForm(parent), mListOfNames(std::move(listOfNames)), mCurrentName(name), mEditingName(editingName) {
  setObjectName(QStringLiteral("PlatenRackName"));
  setWindowTitle(WizardText(editingName ? SNameEditName : SNameEnterName, ""));
  PlatenRackLabel = new QLabel(WizardText(SNameName, "&Name:"), this);
  NameEdit = new QLineEdit(QString::fromStdString(name), this);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  // The buddy makes the label's "&Name:" mnemonic move focus into the edit field.
  PlatenRackLabel->setBuddy(NameEdit);
  ReasonLabel = new QLabel(this);
  ReasonLabel->setObjectName(QStringLiteral("ReasonLabel"));
  ReasonLabel->setWordWrap(true);
  OKButton = new QPushButton(WizardText(SNameOK, "OK"), this);
  // As the default button, Enter in the field also goes through accept() and its name check.
  OKButton->setDefault(true);
  CancelButton = new QPushButton(WizardText(SNameCancel, "Cancel"), this);
  HelpButton = new QPushButton(WizardText(SNameHelp, "Help"), this);
  connect(HelpButton, &QPushButton::clicked, this, [] { HelpCallbackProc(kNameHelpContext); });
  connect(OKButton, &QPushButton::clicked, this, &TPlatenRackName::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TPlatenRackName::reject);
  auto* grid = new QGridLayout(this);
  grid->addWidget(PlatenRackLabel, 0, 0);
  grid->addWidget(NameEdit, 0, 1);
  grid->addWidget(ReasonLabel, 1, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(HelpButton);
  grid->addLayout(buttons, 2, 0, 1, 2);
  setMinimumWidth(360);
}

void TPlatenRackName::accept() {
  const std::string name = TrimName(NameEdit->text().toStdString());
  // Only a rename passes the current name to the check; new and copy dialogs pass null, so every
  // listed name counts against them.
  const std::string why = CheckRecordName(name, mListOfNames, mEditingName ? &mCurrentName : nullptr);
  if (!why.empty()) {
    ReasonLabel->setText(QString::fromStdString(why));
    NameEdit->setFocus();
    return;
  }
  // mAccepted is set only here, so Name() holds a value only after the dialog was accepted.
  mAccepted = name;
  TBaseForm::accept();
}

namespace {
std::optional<std::string> Run(std::vector<std::string> names, QWidget* parent, const std::string& name, bool editing) {
  TPlatenRackName dialog(parent, std::move(names), name, editing);
  // The dialog lives on this stack frame, so its name is copied into the optional before the
  // dialog is destroyed.
  if (WizardPrompts().Exec(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.Name();
}
}  // namespace

std::optional<std::string> ShowPlatenRackNameNewDlg(std::vector<std::string> names, QWidget* parent,
                                                    const std::string& name) {
  return Run(std::move(names), parent, name, false);
}

std::optional<std::string> ShowPlatenRackNameEditDlg(std::vector<std::string> names, QWidget* parent,
                                                     const std::string& name) {
  return Run(std::move(names), parent, name, true);
}

std::optional<std::string> ShowPlatenRackNameCopyDlg(std::vector<std::string> names, QWidget* parent,
                                                     const std::string& name) {
  // A copy is a new name: the original's name is in use like any other.
  const std::string proposal = ProposeCopyName(name, names);
  // The proposal is checked as a new name (editing false), so the original's name is refused like
  // any other taken name.
  return Run(std::move(names), parent, proposal, false);
}

}  // namespace ostrel64
