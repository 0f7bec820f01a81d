/*
 * Shows the about box, which also serves as a splash screen: SetSplash swaps the window flags and
 * hides OK. While splash_ is set, Esc, clicks on the form and clicks on its labels all do nothing,
 * so it has to be closed from outside. Otherwise any of these ends it with mrOk. The issue text is
 * filled in on each show.
 */
#include "mixora/ui/fabout.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/ui/fMsgBox.h"

namespace mixora::ui {

THelpAboutForm::THelpAboutForm(QWidget* owner) : TBaseForm(owner) {
  setObjectName(QStringLiteral("HelpAboutForm"));
  setWindowTitle(QStringLiteral("About %1").arg(QLatin1String(kProgramTitle)));
  auto* title = new QLabel(QLatin1String(kProgramTitle));
  QFont big = title->font();
  big.setPointSize(big.pointSize() * 2);
  title->setFont(big);
  title->setAlignment(Qt::AlignCenter);
  auto* text = new QLabel(QStringLiteral("Sample preparation for the Pelk3 sampler"));
  text->setAlignment(Qt::AlignCenter);
  lblIssue = new QLabel(this);
  lblIssue->setObjectName(QStringLiteral("lblIssue"));
  lblIssue->setAlignment(Qt::AlignCenter);
  ok_ = new QPushButton(QStringLiteral("OK"));
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 16);
  layout->addWidget(title);
  layout->addWidget(text);
  layout->addWidget(lblIssue);
  // Clicks on the three labels are caught in eventFilter, so they close the box like a click on
  // the form itself.
  for (QLabel* label : {title, text, lblIssue}) label->installEventFilter(this);
  layout->addSpacing(12);
  layout->addWidget(ok_, 0, Qt::AlignCenter);
}

void THelpAboutForm::SetSplash(bool on) {
  splash_ = on;
  ok_->setVisible(!on);
  // Qt hides a widget whose flags change, so this should be called before show().
  setWindowFlags(on ? Qt::SplashScreen | Qt::FramelessWindowHint
                    : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void THelpAboutForm::showEvent(QShowEvent* event) {
  lblIssue->setText(QStringLiteral("Issue: %1").arg(QLatin1String(kIssueText)));
  TBaseForm::showEvent(event);
}

// Esc closes it, but not with Shift, Ctrl or Alt.
void THelpAboutForm::keyPressEvent(QKeyEvent* event) {
  // Escape is always consumed, so with modifiers or in splash mode it never reaches the base,
  // which would reject the dialog.
  if (event->key() == Qt::Key_Escape) {
    if (event->modifiers() == Qt::NoModifier && !splash_) done(mrOk);
    return;
  }
  TBaseForm::keyPressEvent(event);
}

void THelpAboutForm::mousePressEvent(QMouseEvent*) {
  if (!splash_) done(mrOk);
}

bool THelpAboutForm::eventFilter(QObject* watched, QEvent* event) {
  // Returning true swallows the press so the label does not handle it further.
  if (event->type() == QEvent::MouseButtonPress && !splash_) {
    done(mrOk);
    return true;
  }
  return TBaseForm::eventFilter(watched, event);
}

}  // namespace mixora::ui
