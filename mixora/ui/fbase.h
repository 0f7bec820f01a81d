// The base of the main program's dialogs: a fixed dialog frame with only the system menu,
// centred on the screen when shown, owning a theme manager so that its standard controls
// paint in the current visual style. An owner window keeps the dialog above it.
//
//   class TMyDialog : public mixora::ui::TBaseForm { ... };
//   TMyDialog dlg(mainWindow);  if (mixora::ui::RunModal(dlg) == QDialog::Accepted) ...
#pragma once

#include <QDialog>

namespace mixora::themes {
class TThemeManager;
}

namespace mixora::ui {

class TBaseForm : public QDialog {
  Q_OBJECT
 public:
  explicit TBaseForm(QWidget* owner = nullptr);
  ~TBaseForm() override;

  mixora::themes::TThemeManager* ThemeManager() const { return themeManager_; }

  // The help context that the form's Help button and F1 show.
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int context) { helpContext_ = context; }

 signals:
  // F1 or a Help button: the context to show.
  void helpRequested(int context);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Centres the form on the screen it is on (x or y kept when not below 0).
  void CentreOnScreen(int x = -1, int y = -1);

 private:
  mixora::themes::TThemeManager* themeManager_;
  int helpContext_ = 0;
  bool placed_ = false;

  friend class TMessageForm;
  int posX_ = -1, posY_ = -1;
};

// Shows a dialog modally while the program counts as busy (see obusy.h); returns its result.
int RunModal(QDialog& dialog);

}  // namespace mixora::ui
