/*
 * Builds the shared button rows. AddOkCancelHelp lays out a right-aligned OK, Cancel and Help row
 * and creates OK through AddResultButton, so OK closes with mrOk via done while Cancel goes to
 * reject. The buttons are handed back through the reference parameters and also carry object names
 * for lookup.
 */
#include "mixora/ui/odialogs.h"

#include <QBoxLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/ohelp.h"

namespace mixora::ui {

void AddOkCancelHelp(QDialog* dialog, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel,
                     QPushButton*& help) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  ok = AddResultButton(dialog, row, QStringLiteral("btnOK"), QStringLiteral("OK"), mrOk);
  ok->setDefault(true);
  cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  row->addWidget(cancel);
  help = new QPushButton(QStringLiteral("&Help"), dialog);
  help->setObjectName(QStringLiteral("btnHelp"));
  QObject::connect(help, &QPushButton::clicked, dialog, [dialog] { THelp::Show(HelpContextOf(dialog)); });
  row->addWidget(help);
  layout->addLayout(row);
}

QPushButton* AddResultButton(QDialog* dialog, QBoxLayout* row, const QString& name, const QString& caption,
                             int result) {
  auto* b = new QPushButton(caption, dialog);
  b->setObjectName(name);
  // Turning autoDefault off means a result button does not become the default when it has focus.
  // Enter therefore presses only the button marked default, which AddOkCancelHelp sets to OK.
  b->setAutoDefault(false);
  QObject::connect(b, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(result); });
  row->addWidget(b);
  return b;
}

}  // namespace mixora::ui
