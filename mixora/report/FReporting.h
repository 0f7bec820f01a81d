// "Generating report...": a small window without border icons, shown while the pages of a
// report are built.
//
//   { mixora::report::TReportingForm wait(mainWindow->windowTitle());  report.BuildPages(); }
#pragma once

#include <QWidget>

class QLabel;

namespace mixora::report {

class TReportingForm : public QWidget {
  Q_OBJECT
 public:
  // Shows itself at once, painted, with the caption given; hides when destroyed.
  explicit TReportingForm(const QString& caption, QWidget* owner = nullptr);
  ~TReportingForm() override;

  QLabel* Message() const { return message_; }

 private:
  QLabel* message_;
};

}  // namespace mixora::report
