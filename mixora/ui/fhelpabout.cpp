/*
 * Shows an about box built around a painted picture: Picture draws a gradient with the program
 * name, and the constructor stacks it above the issue label and an OK button. Every closing path
 * ends with mrOk: OK, Esc without modifiers, a click on the form, or a click on the picture or
 * label caught by the event filter. The issue text is set on each show.
 */
#include "mixora/ui/fhelpabout.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "mixora/ui/fMsgBox.h"

namespace mixora::ui {

namespace {

// The gradient covers the whole pixmap before the text is drawn, so no pixel is left
// uninitialised.
QPixmap Picture() {
  QPixmap pm(320, 120);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 320, 120);
  g.setColorAt(0, QColor(20, 70, 140));
  g.setColorAt(1, QColor(120, 190, 230));
  p.fillRect(pm.rect(), g);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPointSize(24);
  f.setBold(true);
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("Mixora-Pelk"));
  return pm;
}

}  // namespace

THelpAboutForm::THelpAboutForm(QWidget* owner) : TBaseForm(owner) {
  setWindowTitle(QStringLiteral("About Mixora-Pelk"));
  auto* layout = new QVBoxLayout(this);
  imgPicture = new QLabel(this);
  imgPicture->setObjectName(QStringLiteral("imgPicture"));
  imgPicture->setPixmap(Picture());
  layout->addWidget(imgPicture);
  lblIssue = new QLabel(this);
  lblIssue->setObjectName(QStringLiteral("lblIssue"));
  layout->addWidget(lblIssue);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
  layout->addWidget(btnOK, 0, Qt::AlignRight);
  // Clicks on the picture and the label are filtered, so they close the box like a click on the
  // form.
  imgPicture->installEventFilter(this);
  lblIssue->installEventFilter(this);
}

void THelpAboutForm::showEvent(QShowEvent* event) {
  lblIssue->setText(QStringLiteral("Issue: %1").arg(QLatin1String(kIssueText)));
  TBaseForm::showEvent(event);
}

void THelpAboutForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    done(mrOk);
    return;
  }
  // Consuming it here keeps QDialog's handling, which would reject, from closing the box with a
  // result other than mrOk.
  if (event->key() == Qt::Key_Escape) return;  // with Shift, Ctrl or Alt: stays
  TBaseForm::keyPressEvent(event);
}

bool THelpAboutForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    done(mrOk);
    return true;
  }
  return TBaseForm::eventFilter(watched, event);
}

void THelpAboutForm::mousePressEvent(QMouseEvent*) { done(mrOk); }

}  // namespace mixora::ui
