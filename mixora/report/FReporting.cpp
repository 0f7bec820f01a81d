/*
 * Shows a small centred "Generating report..." window at once and makes it paint before the
 * caller's long work blocks the event loop.
 */
#include "mixora/report/FReporting.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace mixora::report {

TReportingForm::TReportingForm(const QString& caption, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      message_(new QLabel(QStringLiteral("Generating report..."), this)) {
  setObjectName(QStringLiteral("ReportingForm"));
  setWindowTitle(caption);
  message_->setObjectName(QStringLiteral("lblGenerating"));
  message_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(30, 20, 30, 20);
  layout->addWidget(message_);
  adjustSize();
  if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  show();
  repaint();
  // Pending events are handled so the window appears, but user input is excluded so no click or
  // key acts while the report is built.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TReportingForm::~TReportingForm() { hide(); }

}  // namespace mixora::report
