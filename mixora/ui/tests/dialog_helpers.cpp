/*
 * Implements the helpers for driving modal dialogs. A TModalScript polls every 5 ms for a new
 * active modal window and hands it the next queued step; Answer steps record a message box's text
 * and click the named button. A global test environment sends help-page requests into OpenedPages,
 * and Shoot saves screenshots. Platen and RackType fill zeroed fixed-size records at fixed byte
 * offsets behind a length-prefixed name, and TypedTexts lists the inputs tried on each numeric
 * field.
 */
#include "dialog_helpers.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/ohelp.h"

namespace dialogtest {

TModalScript::TModalScript() {
  // A modal dialog blocks the test inside its own event loop, which still delivers this timer, so
  // that is where the steps get run.
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  timer_.start(5);
}

TModalScript::~TModalScript() {
  timer_.stop();
  // Steps left over at destruction mean an expected dialog never appeared.
  EXPECT_TRUE(steps_.empty()) << steps_.size() << " modal step(s) never ran";
}

TModalScript& TModalScript::Then(TStep step) {
  steps_.push_back(std::move(step));
  return *this;
}

TModalScript& TModalScript::Answer(const QString& button) {
  return Then([this, button](QWidget* w) {
    auto* box = qobject_cast<mixora::ui::TMessageForm*>(w);
    // On an unexpected window the step fails and closes it, so the blocked test can go on.
    if (!box) {
      ADD_FAILURE() << "expected a message box, got " << w->metaObject()->className();
      w->close();
      return;
    }
    Boxes << box->Message()->text();
    auto* b = box->findChild<QPushButton*>(button);
    if (!b) {
      ADD_FAILURE() << "no button " << button.toStdString() << " on " << box->Message()->text().toStdString();
      // If the named button is missing, ending the box with mrCancel lets the modal call return
      // instead of hanging.
      box->done(mixora::ui::mrCancel);
      return;
    }
    b->click();
  });
}

void TModalScript::Tick() {
  QWidget* w = QApplication::activeModalWidget();
  // last_ keeps one window from taking two steps, and a window that is not visible is skipped
  // until a later tick.
  if (!w || w == last_ || steps_.empty() || !w->isVisible()) return;
  last_ = w;
  // Run outside this timer's slot: a step that opens a modal window of its own must not
  // stop the timer from serving that window.
  auto step = std::make_shared<TStep>(std::move(steps_.front()));
  steps_.pop_front();
  // The QPointer keeps the step from running if the window is destroyed before the queued call
  // fires.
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

namespace dialogtest {

namespace {
template <typename T, std::size_t N>
void Put(std::array<std::byte, N>& rec, std::size_t at, T v) {
  // memcpy writes the value's native bytes at that offset, whatever the alignment.
  std::memcpy(rec.data() + at, &v, sizeof v);
}
void PutName(auto& rec, const std::string& name) {
  // The first byte holds the name's length, and the characters follow it.
  rec[0] = static_cast<std::byte>(name.size());
  std::memcpy(rec.data() + 1, name.data(), name.size());
}
}  // namespace

mixora::TPlatenType Platen(std::int32_t id, int used, const std::string& name) {
  mixora::TPlatenRecord rec{};
  PutName(rec, name);
  Put(rec, 256, id);
  for (int p = 0; p < 10; ++p) Put(rec, 268 + 8 * static_cast<std::size_t>(p), p < used ? 100 * (p + 1) : -23);
  return mixora::TPlatenType(rec);
}

mixora::TRackType RackType(const std::string& name, std::uint8_t id, std::int16_t tubes, std::int32_t volume) {
  mixora::TRackRecord rec{};
  PutName(rec, name);
  rec[256] = static_cast<std::byte>(id);
  rec[258] = static_cast<std::byte>(id);
  Put(rec, 278, tubes);
  Put(rec, 284, volume);
  mixora::TRackType rt;
  rt.SetRecord(rec);
  return rt;
}

std::vector<TTyped> TypedTexts(int min, int max) {
  // The accepted rows expect the parsed number, and the max row is padded with spaces to show that
  // surrounding blanks are accepted.
  return {
      {"", false, 0},
      {"abc", false, 0},
      {"1.5", false, 0},
      {"1,5", false, 0},
      {"2147483648", false, 0},
      {QString::number(min - 1), false, 0},
      {QString::number(min), true, min},
      {QStringLiteral(" %1 ").arg(max), true, max},
      {QString::number(max + 1), false, 0},
  };
}

}  // namespace dialogtest
