// TBaseForm: the base of every form of the server. It owns the form translator (targets:
// every Caption and Hint), so a form translates itself when first shown; it says how it sits
// in a client's window when shown embedded (EmbedInto; by default it fills the window and
// keeps its buttons); it hears the driver through listeners of its own (ListenToDriver),
// whose notices arrive as queued calls on the form's thread (OnDriverNotice and the signal
// driverNotice), and its destructor removes them. It brings itself to the front when its
// window is activated.
//
//   class TfrmPortSettings : public TBaseForm { ... };
//   form->ListenToDriver(TDriverNoticeSources::Of(driver));
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

#include "ostrel64/forms/UFormListeners.h"

namespace ostrel64 {

class TLxTranslator;

class TBaseForm : public QDialog {
  Q_OBJECT
  Q_CLASSINFO("LxClassName", "TBaseForm")

 public:
  explicit TBaseForm(QWidget* parent = nullptr);
  ~TBaseForm() override;

  TLxTranslator* LxTranslator1() const { return mTranslator; }

  // Places the form, already a borderless child of `client` at (0, 0), inside it. The
  // default fills the client's window.
  virtual void EmbedInto(QWidget& client);

  // Listens to the driver until the form goes (or StopListening).
  void ListenToDriver(TDriverNoticeSources sources);
  void StopListening();
  bool Listening() const { return mListeners != nullptr; }

 signals:
  void driverNotice(int kind, int value, const QString& text);

 protected:
  // Runs on the form's thread for each notice, before driverNotice is emitted.
  virtual void OnDriverNotice(const TDriverNotice& notice);
  void changeEvent(QEvent* event) override;
  // For forms that embed by their top panel: hides the bottom panel and gives the client
  // the top panel's size.
  void EmbedByTopPanel(QWidget& client, QWidget& topPanel, QWidget* bottomPanel);

 private:
  TLxTranslator* mTranslator;  // a child of the form
  std::unique_ptr<TFormListeners> mListeners;
};

}  // namespace ostrel64
