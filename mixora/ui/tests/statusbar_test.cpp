/*
 * Tests the hint status bar and its icons. The bar holds panels with widths and hints and reports
 * the hint for the panel under the mouse, falling back to a default hint past the last panel.
 * Icons attach to a bar with SetStatusBar. Every attached icon shares one icon panel, and each
 * visible icon's frame width plus a grip allowance is taken from a shrunk panel, here panel 0.
 * Detaching the last icon removes the icon panel and gives that width back. An icon image is a
 * horizontal strip that the icon splits into frames by its shape.
 */
#include "mixora/ui/CHintStatusBar.h"
#include "mixora/ui/CHintStatusBarIcon.h"

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mixora::ui;

namespace {

// A window 600 wide with the bar at the bottom: panel 0 of 300 with a hint, panel 1 of 100
// without one.
struct BarFixture {
  // Zero margins let the bar span the whole 600 width, so the x positions in the tests match panel
  // offsets.
  QWidget window;
  THintStatusBar* bar;
  BarFixture() {
    window.resize(600, 200);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    bar = new THintStatusBar;
    layout->addWidget(bar);
    THintStatusPanel first;
    first.Width = 300;
    first.Hint = "first panel";
    bar->AddPanel(first);
    THintStatusPanel second;
    second.Width = 100;
    bar->AddPanel(second);
    // The added third panel is removed again at once, which leaves exactly two panels.
    bar->AddPanel();  // a last panel that reaches the end
    bar->RemovePanel(2);
    bar->SetDefaultHint("default");
    window.show();
  }
};

// A mouse move delivered straight to the bar (in real windows QTest moves the pointer,
// whose event arrives later).
void MoveTo(QWidget* w, QPoint at) {
  // sendEvent delivers the move synchronously, so the hint can be checked straight after.
  QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
}

// A solid pixmap of the given size, used as an icon's strip of frames.
QPixmap Strip(int w, int h) {
  QPixmap p(w, h);
  p.fill(Qt::magenta);
  return p;
}

}  // namespace

TEST(HintStatusBar, HintFollowsThePanelUnderTheMouse) {
  BarFixture f;
  // Only two panels: the second reaches the end of the bar, but a panel's span is its width.
  const struct { int x; const char* hint; } cases[] = {
      {10, "first panel"}, {299, "first panel"}, {300, ""}, {399, ""}, {450, "default"}, {10, "first panel"},
  };
  // Panel 0 covers x from 0 to 299 and panel 1 from 300 to 399. Its empty hint yields "", and from
  // 400 on only the default hint applies.
  for (const auto& c : cases) {
    MoveTo(f.bar, QPoint(c.x, 5));
    EXPECT_EQ(f.bar->Hint(), QString::fromLatin1(c.hint)) << "x=" << c.x;
  }
}

TEST(HintStatusBar, PanelCopyLeavesTheHint) {
  THintStatusPanel a, b;
  a.Text = "t";
  a.Width = 77;
  a.Alignment = TPanelAlignment::Right;
  a.Bevel = TPanelBevel::Raised;
  a.Style = TPanelStyle::OwnerDraw;
  a.Hint = "a's hint";
  b.Hint = "b's hint";
  // Assign copies text, width, alignment, bevel and style but keeps the target's own hint.
  b.Assign(a);
  EXPECT_EQ(b.Text, "t");
  EXPECT_EQ(b.Width, 77);
  EXPECT_EQ(b.Alignment, TPanelAlignment::Right);
  EXPECT_EQ(b.Bevel, TPanelBevel::Raised);
  EXPECT_EQ(b.Style, TPanelStyle::OwnerDraw);
  EXPECT_EQ(b.Hint, "b's hint");
  EXPECT_EQ(b.DisplayName(), "t");
}

TEST(HintStatusBar, AtMost128Panels) {
  THintStatusBar bar;
  // AddPanel returns each new index and -1 once kMaxPanels panels exist, without adding one.
  for (int i = 0; i < THintStatusBar::kMaxPanels; ++i) ASSERT_EQ(bar.AddPanel(), i);
  EXPECT_EQ(bar.AddPanel(), -1);
  EXPECT_EQ(bar.PanelCount(), THintStatusBar::kMaxPanels);
}

TEST(HintStatusBarIcon, FramesFromTheStripShape) {
  const struct { int w, h, frames; } cases[] = {{64, 16, 4}, {40, 16, 1}, {16, 16, 1}, {32, 16, 2}};
  // A strip is split into frames as wide as it is high only when its width is a whole multiple of
  // the height. So 64x16 gives 4 frames of 16, while 40x16 stays a single frame 40 wide.
  for (const auto& c : cases) {
    THintStatusBarIcon icon;
    icon.SetImage(Strip(c.w, c.h));
    EXPECT_EQ(icon.ImageCount(), c.frames) << c.w << "x" << c.h;
    EXPECT_EQ(icon.FrameWidth(), c.w / c.frames);
  }
}

TEST(HintStatusBarIcon, SecondIconWidensTheIconPanelAndNarrowsTheShrunkPanel) {
  BarFixture f;
  THintStatusBarIcon first, second;
  first.SetImage(Strip(32, 16));
  second.SetImage(Strip(40, 16));  // one frame 40 wide
  first.SetStatusBar(f.bar);
  ASSERT_TRUE(f.bar->Icons());
  // The icon panel is appended after the two fixture panels, so its index is 2.
  const int iconPanel = f.bar->Icons()->IconPanel();
  EXPECT_EQ(iconPanel, 2);
  const int allowance = f.bar->Icons()->GripAllowance();
  // One 16-wide icon makes the icon panel 16 plus the grip allowance, and panel 0 shrinks by the
  // same amount.
  EXPECT_EQ(f.bar->Panel(iconPanel).Width, 16 + allowance);
  EXPECT_EQ(f.bar->Panel(0).Width, 300 - 16 - allowance);

  second.SetStatusBar(f.bar);
  // The second icon adds its 40-pixel frame and sits 16 pixels in, after the first icon.
  EXPECT_EQ(f.bar->Panel(iconPanel).Width, 16 + 40 + allowance);
  EXPECT_EQ(f.bar->Panel(0).Width, 300 - 16 - 40 - allowance);
  EXPECT_EQ(second.Offset(), 16);

  // A hidden icon gives its width back to panel 0.
  second.SetVisible(false);
  EXPECT_EQ(f.bar->Panel(0).Width, 300 - 16 - allowance);
  second.SetVisible(true);

  // The last icon gone: the panel leaves and the shrunk panel gets its width back.
  second.SetStatusBar(nullptr);
  first.SetStatusBar(nullptr);
  EXPECT_EQ(f.bar->Icons(), nullptr);
  EXPECT_EQ(f.bar->PanelCount(), 2);
  EXPECT_EQ(f.bar->Panel(0).Width, 300);
}

TEST(HintStatusBarIcon, ClickInsideTheIconFiresItsClick) {
  BarFixture f;
  THintStatusBarIcon first, second;
  first.SetImage(Strip(16, 16));
  second.SetImage(Strip(16, 16));
  first.SetHint("padlock");
  first.SetStatusBar(f.bar);
  second.SetStatusBar(f.bar);
  QSignalSpy firstClicks(&first, &THintStatusBarIcon::clicked);
  QSignalSpy secondClicks(&second, &THintStatusBarIcon::clicked);
  // The clicks at left + 3 and left + 19 land in the first and second 16-wide icons, while left -
  // 3 lies outside the icon panel and fires neither.
  const int left = f.bar->PanelRect(f.bar->Icons()->IconPanel()).left();
  QTest::mouseClick(f.bar, Qt::LeftButton, {}, QPoint(left + 3, 8));
  QTest::mouseClick(f.bar, Qt::LeftButton, {}, QPoint(left + 19, 8));
  QTest::mouseClick(f.bar, Qt::LeftButton, {}, QPoint(left - 3, 8));
  EXPECT_EQ(firstClicks.count(), 1);
  EXPECT_EQ(secondClicks.count(), 1);
  // Over the first icon the bar's hint is that icon's hint.
  MoveTo(f.bar, QPoint(left + 3, 8));
  EXPECT_EQ(f.bar->Hint(), "padlock");
}

TEST(HintStatusBarIcon, AnimationStepsAndWraps) {
  THintStatusBarIcon icon;
  icon.SetImage(Strip(48, 16));  // 3 frames
  icon.SetImageIndex(1);
  icon.SetAnimationInterval(5);
  // Turning animation on steps at once from frame 1 to 2. With a 5 ms interval, the index then has
  // to wrap back to 0 within the two-second wait.
  icon.SetAnimate(true);
  EXPECT_EQ(icon.ImageIndex(), 2);  // the next frame at once
  QTRY_COMPARE_WITH_TIMEOUT(icon.ImageIndex(), 0, 2000);
  icon.SetAnimate(false);
  EXPECT_FALSE(icon.Animate());
}

TEST(HintStatusBarIcon, MaximisingChangesTheGripAllowance) {
  QMainWindow window;
  auto* bar = new THintStatusBar;
  window.setCentralWidget(bar);
  bar->SetPanelWidth(bar->AddPanel(), 300);
  THintStatusBarIcon icon;
  icon.SetImage(Strip(16, 16));
  icon.SetStatusBar(bar);
  window.show();
  // The grip allowance depends on the window state, so the icon panel's width differs between
  // normal and maximised.
  const int normal = bar->Panel(bar->Icons()->IconPanel()).Width;
  window.showMaximized();
  QTRY_VERIFY_WITH_TIMEOUT(window.isMaximized(), 2000);
  const int maximised = bar->Panel(bar->Icons()->IconPanel()).Width;
  EXPECT_EQ(maximised, 16 + bar->Icons()->GripAllowance());
  EXPECT_NE(normal, maximised);
  // Whatever the allowance, panel 0 and the icon panel together keep the original 300.
  EXPECT_EQ(bar->Panel(0).Width + maximised, 300 + 0);
}

TEST(HintStatusBarIcon, BarGoneFirstLeavesTheIconHarmless) {
  THintStatusBarIcon icon;
  {
    THintStatusBar bar;
    icon.SetImage(Strip(16, 16));
    // The bar is destroyed before the icon, so the icon has to forget it: StatusBar() must return
    // null, and the later calls must complete with no bar.
    icon.SetStatusBar(&bar);
  }
  EXPECT_EQ(icon.StatusBar(), nullptr);
  icon.SetImageIndex(0);
  icon.SetVisible(false);
}
