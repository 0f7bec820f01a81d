#include "mixora/ui/opassworddialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <string>

#include "mixora/services/osettingspassword.h"
#include "mixora/ui/CPassEdit.h"
#include "mixora/ui/FPassword.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/ohelp.h"
#include "platform/ini/ini_document.h"

namespace mixora::ui {

TPasswordEdit* NewPasswordField(QDialog* dialog, const QString& name) {
  auto* edit = new TPasswordEdit(dialog);
  edit->setObjectName(name);
  edit->setMaxLength(kMaxPasswordLength);
  return edit;
}

void AddDialogButtons(QDialog* dialog, QVBoxLayout* layout, QPushButton*& ok,
                      QPushButton*& cancel, QPushButton*& help) {
  ok = new QPushButton(QStringLiteral("OK"), dialog);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  help = new QPushButton(QStringLiteral("&Help"), dialog);
  help->setObjectName(QStringLiteral("btnHelp"));
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->done(mrOk); });
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
  QObject::connect(help, &QPushButton::clicked, dialog, [] { THelp::Show(kPasswordHelpContext); });
  // F1 as the Help button: these dialogs are plain dialogs, without the base form's F1.
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), dialog);
  QObject::connect(f1, &QShortcut::activated, dialog, [] { THelp::Show(kPasswordHelpContext); });
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  row->addWidget(help);
  layout->addLayout(row);
}

bool PasswordStorable(const QString& password, QString& error) {
  std::string stored, why;
  if (!mixora::ScramblePassword(password.toStdString(), stored, why)) {
    error = QString::fromStdString(why);
    return false;
  }
  // The store writes the value as it stands; whatever the file's reader would strip or
  // split (blanks or tabs at the ends, enclosing quotes) would change the password.
  platform::ini::IniDocument doc;
  const bool written = doc.set("GENERAL", "Password", stored).ok();
  const auto back = platform::ini::IniDocument::parse(doc.serialize()).get("GENERAL", "Password");
  if (written && back && *back == stored) return true;
  // Name the character at the end that the reader would lose.
  const auto lost = [](QChar c) {
    const char16_t b = static_cast<char16_t>(c.unicode() ^ 0xFF);
    return b == u' ' || b == u'\t' || b == u'"' || b == u'\'';
  };
  const QString culprit = !password.isEmpty() && lost(password.front()) ? password.left(1) : password.right(1);
  error = QStringLiteral("The password cannot begin or end with the character \"%1\"").arg(culprit);
  return false;
}

}  // namespace mixora::ui
