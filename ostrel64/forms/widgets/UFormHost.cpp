/*
 * Decides, before any widget is touched, whether a form can be shown for a handle, checking in
 * turn for a GUI application, the GUI thread and a known handle.
 */
#include "ostrel64/forms/widgets/UFormHost.h"

#include <QApplication>
#include <QThread>

namespace ostrel64 {

std::string FormCallProblem(std::intptr_t handle, bool embedded) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return "no GUI application runs in this process, so no form can be shown";
  if (QThread::currentThread() != app->thread())
    return "forms are shown only from the GUI thread, and this call came from another thread";
  if (handle == 0) {
    if (embedded) return "an embedded form needs the handle of a client window, and 0 was given";
    // A modal show may have no owner, so 0 is accepted here.
    return {};
  }
  if (QWidget::find(static_cast<WId>(handle)) == nullptr)
    return "no window of this process has the handle " + std::to_string(handle);
  return {};
}

}  // namespace ostrel64
