/*
 * Builds a TChoiceForm: one word-wrapped label per text line, then a row with one button per
 * choice, each made by AddResultButton so it closes the dialog with that choice's result, followed
 * by Cancel and Help. Button finds a button by the object name that was given in its choice.
 */
#include "mixora/ui/ochoicedialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/ohelp.h"
#include "mixora/ui/odialogs.h"

namespace mixora::ui {

TChoiceForm::TChoiceForm(QWidget* owner, const QString& caption, std::initializer_list<const char*> texts,
                         std::initializer_list<TChoice> choices)
    : TBaseForm(owner) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  for (const char* text : texts) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  auto* row = new QHBoxLayout;
  for (const TChoice& c : choices) {
    // Names and captions are read as Latin-1, so only single-byte characters come through
    // unchanged.
    AddResultButton(this, row, QString::fromLatin1(c.name), QString::fromLatin1(c.caption), c.result);
  }
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(cancel, &QPushButton::clicked, this, &TChoiceForm::reject);
  row->addWidget(cancel);
  auto* help = new QPushButton(QStringLiteral("&Help"), this);
  help->setObjectName(QStringLiteral("btnHelp"));
  connect(help, &QPushButton::clicked, this, [this] { THelp::Show(HelpContextOf(this)); });
  row->addWidget(help);
  layout->addLayout(row);
}

QPushButton* TChoiceForm::Button(const QString& name) const { return findChild<QPushButton*>(name); }

// Escape and the Cancel button both end here. They close with mrCancel by calling TBaseForm::done
// directly.
void TChoiceForm::reject() { TBaseForm::done(mrCancel); }

}  // namespace mixora::ui
