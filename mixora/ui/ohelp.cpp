/*
 * Finds help pages through one process-wide state, an optional opener and an optional folder, and
 * finds a widget's help context by walking up its parents. SetOpener, SetFolder and Reset change
 * that state. Folder and PageOf read it, and Show sends PageOf's URL to the opener if one is set,
 * else to the desktop. HelpContextOf stops at the first window it reaches.
 */
#include "mixora/ui/ohelp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QVariant>
#include <QWidget>

#include "mixora/ui/fbase.h"

namespace mixora::ui {

namespace {

struct THelpState {
  THelp::TOpener opener;
  QString folder;
};

// A function-local static is built on first use, so the setters and readers share one instance.
THelpState& State() {
  static THelpState state;
  return state;
}

}  // namespace

void THelp::SetOpener(TOpener opener) { State().opener = std::move(opener); }
void THelp::SetFolder(const QString& folder) { State().folder = folder; }

QString THelp::Folder() {
  if (!State().folder.isEmpty()) return State().folder;
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help"));
}

void THelp::Reset() { State() = THelpState{}; }

QUrl THelp::PageOf(int context) {
  const QDir dir(Folder());
  // A context of 0 or below goes straight to the contents. So does a positive one whose file is
  // missing; for example, 400 with no 400.html gives index.html.
  if (context > 0) {
    const QString page = dir.filePath(QStringLiteral("%1.html").arg(context));
    if (QFileInfo(page).isFile()) return QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath());
  }
  return QUrl::fromLocalFile(QFileInfo(dir.filePath(QStringLiteral("index.html"))).absoluteFilePath());
}

bool THelp::Show(int context) {
  const QUrl page = PageOf(context);
  if (State().opener) return State().opener(page);
  return QDesktopServices::openUrl(page);
}

void SetHelpContext(QWidget* widget, int context) {
  if (widget) widget->setProperty(kHelpContextProperty, context);
}

int HelpContextOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant own = w->property(kHelpContextProperty);
    // The widget's own property is checked before its form's HelpContext, so a property on a tab
    // page wins over the dialog around it. A property of 0 counts as none.
    if (own.isValid() && own.toInt() > 0) return own.toInt();
    if (const auto* form = qobject_cast<const TBaseForm*>(w); form && form->HelpContext() > 0) {
      return form->HelpContext();
    }
    // The walk ends at a window, so a dialog never takes its owner window's context.
    if (w->isWindow()) break;
  }
  return 0;
}

}  // namespace mixora::ui
