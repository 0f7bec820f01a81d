#include "dialog_helpers.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/ohelp.h"

namespace dialogtest {

TModalScript::TModalScript() {
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  timer_.start(5);
}

TModalScript::~TModalScript() {
  timer_.stop();
  EXPECT_TRUE(steps_.empty()) << steps_.size() << " modal step(s) never ran";
}

TModalScript& TModalScript::Then(TStep step) {
  steps_.push_back(std::move(step));
  return *this;
}

TModalScript& TModalScript::Answer(const QString& button) {
  return Then([this, button](QWidget* w) {
    auto* box = qobject_cast<mixora::ui::TMessageForm*>(w);
    if (!box) {
      ADD_FAILURE() << "expected a message box, got " << w->metaObject()->className();
      w->close();
      return;
    }
    Boxes << box->Message()->text();
    auto* b = box->findChild<QPushButton*>(button);
    if (!b) {
      ADD_FAILURE() << "no button " << button.toStdString() << " on " << box->Message()->text().toStdString();
      box->done(mixora::ui::mrCancel);
      return;
    }
    b->click();
  });
}

void TModalScript::Tick() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w || w == last_ || steps_.empty() || !w->isVisible()) return;
  last_ = w;
  // Run outside this timer's slot: a step that opens a modal window of its own must not
  // stop the timer from serving that window.
  auto step = std::make_shared<TStep>(std::move(steps_.front()));
  steps_.pop_front();
  QPointer<QWidget> target = w;
  QTimer::singleShot(0, [step, target] {
    if (target) (*step)(target);
  });
}

std::vector<QUrl>& OpenedPages() {
  static std::vector<QUrl> pages;
  return pages;
}

void Shoot(QWidget* widget, const QString& name) {
  QDir().mkpath(QStringLiteral(DIALOG_SHOTS_DIR));
  widget->show();
  QApplication::processEvents();
  widget->grab().save(QDir(QStringLiteral(DIALOG_SHOTS_DIR)).filePath(name + QStringLiteral(".png")));
}

namespace {

// No test opens a browser: pages asked for are kept for the test to look at.
class THelpCatcher : public ::testing::Environment {
 public:
  void SetUp() override {
    mixora::ui::THelp::SetFolder(QStringLiteral(MIXORA_HELP_DIR));
    mixora::ui::THelp::SetOpener([](const QUrl& page) {
      OpenedPages().push_back(page);
      return true;
    });
  }
};

[[maybe_unused]] const auto* const kHelpCatcher = ::testing::AddGlobalTestEnvironment(new THelpCatcher);

}  // namespace

}  // namespace dialogtest
