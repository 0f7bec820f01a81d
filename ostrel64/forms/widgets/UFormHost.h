// The one form host of the server: shows a form embedded in a client's widget or modal over
// it, keeps one instance per form, and refuses, before touching any widget, a call it cannot
// serve. A client names its widget by the WId of a widget of this process (QWidget::find);
// 0 means no window (a modal form without owner; an embedded show needs a widget).
//
// Embedded, the form is a borderless child at (0, 0) of that widget and places itself
// (TBaseForm::EmbedInto); it lives until it is closed or the widget is deleted, which deletes
// the form with it. Modal, it is a dialog over the widget's window, run by exec() and deleted
// when it closes.
//
//   TFormSlot<TfrmPortSettings> gPortForm;
//   TShowOutcome r = gPortForm.Show(handle, embedded, [](QWidget* p) { return new TfrmPortSettings(p); });
//   gPortForm.Close();
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "ostrel64/forms/widgets/UBaseForm.h"

namespace ostrel64 {

// Why a form cannot be shown for this call, or "" when it can: no GUI application, a thread
// other than the GUI thread, 0 for an embedded show, or a handle no widget of this process has.
std::string FormCallProblem(std::intptr_t handle, bool embedded);

// A show the host refused; the text names the cause.
class EFormHostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TShowOutcome {
  bool accepted = false;      // a modal form closed with OK; true for an embedded show
  std::intptr_t formId = 0;   // the embedded form's WId; 0 after a modal show
};

// One form's single instance.
template <class Form>
class TFormSlot {
 public:
  using Factory = std::function<Form*(QWidget* parent)>;

  Form* Get() const { return mForm.data(); }
  bool Exists() const { return !mForm.isNull(); }

  // Shows a new instance (closing the embedded one there is). Throws EFormHostError.
  TShowOutcome Show(std::intptr_t handle, bool embedded, const Factory& make) {
    if (const std::string problem = FormCallProblem(handle, embedded); !problem.empty()) throw EFormHostError(problem);
    QWidget* client = handle != 0 ? QWidget::find(static_cast<WId>(handle)) : nullptr;
    Close();
    TShowOutcome outcome;
    if (embedded) {
      Form* form = make(client);
      mForm = form;
      form->setParent(client, Qt::Widget);
      form->move(0, 0);
      form->EmbedInto(*client);
      form->show();
      outcome.accepted = true;
      outcome.formId = static_cast<std::intptr_t>(form->winId());
      return outcome;
    }
    QWidget* owner = client != nullptr ? client->window() : nullptr;
    Form* form = make(owner);
    mForm = form;
    form->setParent(owner, Qt::Dialog);
    form->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    const int result = form->exec();
    outcome.accepted = result == QDialog::Accepted;
    delete mForm.data();  // gone already when the client deleted its window meanwhile
    return outcome;
  }

  // Deletes the form when it exists.
  void Close() { delete mForm.data(); }

 private:
  QPointer<Form> mForm;
};

}  // namespace ostrel64
