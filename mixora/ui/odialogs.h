// What the main program's dialogs share: the row of OK, Cancel and Help buttons, and the
// dialog result codes they close with.
#pragma once

#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;

namespace mixora::ui {

// OK (default; done(mrOk), which runs the dialog's checks), Cancel (reject(): mrCancel, no
// checks) and Help (the dialog's help page), right-aligned at the end of `layout`.
void AddOkCancelHelp(QDialog* dialog, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel,
                     QPushButton*& help);
// A button that closes the dialog with a fixed result.
QPushButton* AddResultButton(QDialog* dialog, QBoxLayout* row, const QString& name, const QString& caption,
                             int result);

}  // namespace mixora::ui
