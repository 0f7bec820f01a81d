// Context help of the main program: each help context is a page "<context>.html" in the
// help folder beside the program, opened in the desktop's browser; a context without a page
// opens the contents, "index.html". F1 asks for the context of the focused widget, else of
// the nearest widget above it that has one (a page of a tab control), else of its dialog.
//
//   mixora::ui::THelp::Show(400);                  // opens help/400.html
//   mixora::ui::THelp::Show(HelpContextOf(focusWidget));
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace mixora::ui {

class THelp {
 public:
  // Opens a page; QDesktopServices::openUrl unless a test put another in its place.
  using TOpener = std::function<bool(const QUrl&)>;

  static void SetOpener(TOpener opener);
  // The folder of the pages; empty: "help" beside the program.
  static void SetFolder(const QString& folder);
  static QString Folder();
  // Back to the desktop's browser and the default folder.
  static void Reset();

  // The page of a context: its own when the file exists, else the contents.
  static QUrl PageOf(int context);
  static bool Show(int context);
};

// The property that gives a widget a help context of its own.
inline constexpr const char* kHelpContextProperty = "helpContext";
void SetHelpContext(QWidget* widget, int context);

// The context of a widget: its own, else the nearest parent's that has one (a dialog's
// HelpContext() counts); 0 when none has one.
int HelpContextOf(const QWidget* widget);

}  // namespace mixora::ui
