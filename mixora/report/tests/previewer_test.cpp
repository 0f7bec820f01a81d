// The preview control's geometry (a pure function), its keys, clicks and dragging, and the
// preview window around it: buttons, status bar, the wheel and the key preview.
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <vector>

#include "mixora/ui/tests/dialog_helpers.h"
#include "mixora/report/CPreviewer.h"
#include "mixora/report/FPreview.h"
#include "mixora/report/FSelectReport.h"
#include "mixora/ui/CBitBtn.h"
#include "mixora/ui/CHintStatusBar.h"
#include "mixora/ui/mswheel.h"

namespace mixora::report {
namespace {

using M = TPreviewMode;

// ---- Geometry

TEST(PreviewGeometry, PageSizesAndLimitsOfTheThreeModes) {
  // One case: window size w×h, paper size pw×ph, mode, zoom and orientation, with the expected
  // page size and scroll limits.
  struct Row {
    const char* name;
    int w, h, pw, ph;
    M mode;
    int zoom;
    bool portrait;
    TPreviewGeometry want;  // Width and Height, bars not compared
  };
  // Worked rows: a 290-pixel width gives 290×2970/2100 = 410.1, kept as 410, and (900−410)/2 = 245
  // from the top. At zoom 3, 417 becomes 1251, so MinX = 800 − 100 − 1251 = −551, which keeps 100
  // pixels free beyond the right edge. In landscape, 600 high gives 848 wide and MinX = 800 − 5 −
  // 848 = −53.
  const Row rows[] = {
      // Wider than the paper: the height decides; centred across, 5 from the top.
      {"full, wide window", 800, 600, 2100, 2970, M::pm_Full, 3, true,
       {800, 600, 417, 589, 191, 191, 5, 5}},
      // Narrower: the width less 10 decides; centred down.
      {"full, tall window", 300, 900, 2100, 2970, M::pm_Full, 3, true,
       {300, 900, 290, 410, 5, 5, 245, 245}},
      // W - 10 below 200: still 200 wide, and never less than 5 from the edges.
      {"full, tiny window", 150, 150, 2100, 2970, M::pm_Full, 3, true,
       {150, 150, 200, 282, 5, 5, 5, 5}},
      // The whole page's width times the zoom, 100 pixels of room around it.
      {"zoom x3", 800, 600, 2100, 2970, M::pm_Zoom, 3, true,
       {800, 600, 1251, 1769, -551, 100, -1269, 100}},
      {"zoom x1 keeps the 200 minimum", 150, 150, 2100, 2970, M::pm_Zoom, 1, true,
       {150, 150, 200, 282, -150, 100, -232, 100}},
      // Fitted to the width: across fixed at 0, 5 pixels above and below.
      {"width, portrait", 800, 600, 2100, 2970, M::pm_Width, 3, true,
       {800, 600, 800, 1131, 0, 0, -536, 5}},
      // Landscape: fitted to the height, 5 pixels left and right.
      {"width, landscape", 800, 600, 2970, 2100, M::pm_Width, 3, false,
       {800, 600, 848, 600, -53, 5, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TPreviewLayoutInput in;
    in.PaperWidth = r.pw;
    in.PaperHeight = r.ph;
    in.Mode = r.mode;
    in.ZoomFactor = r.zoom;
    in.Portrait = r.portrait;
    // Only the window size and the paper fields are set, so the bar fields of the input keep their
    // defaults here.
    const TPreviewGeometry g = PageGeometry(r.w, r.h, in);
    EXPECT_EQ(g.PageWidth, r.want.PageWidth);
    EXPECT_EQ(g.PageHeight, r.want.PageHeight);
    EXPECT_EQ(g.MinX, r.want.MinX);
    EXPECT_EQ(g.MaxX, r.want.MaxX);
    EXPECT_EQ(g.MinY, r.want.MinY);
    EXPECT_EQ(g.MaxY, r.want.MaxY);
  }
}

TEST(PreviewGeometry, BarsAreDecidedInTwoPassesAndGiveTheScrollRanges) {
  TPreviewLayoutInput in;
  in.ClientWidth = 800;
  in.ClientHeight = 600;
  in.PaperWidth = 2100;
  in.PaperHeight = 2970;
  in.VBarWidth = in.HBarHeight = 16;
  in.TotalPages = 3;

  // Whole page: the vertical bar turns the pages, 1..3 a page at a time; none across.
  in.Mode = M::pm_Full;
  // Three pages in whole-page mode need a vertical bar. Its 16 pixels leave 784, and the 417-wide
  // page is centred in that.
  TPreviewGeometry g = PreviewGeometry(in);
  EXPECT_TRUE(g.VBar);
  EXPECT_FALSE(g.HBar);
  EXPECT_EQ(g.Width, 784);
  EXPECT_EQ(g.MinX, (784 - 417) / 2);
  const QPoint at = ClampPosition({}, g);
  // In whole-page mode the bar's value is the page number, page 2 of 3 here, and one step is one
  // page.
  TBarState v = VerticalBar(g, in.Mode, 2, 3, at);
  EXPECT_EQ((std::vector<int>{v.Minimum, v.Maximum, v.PageStep, v.Value}), (std::vector<int>{1, 3, 1, 2}));
  TBarState h = HorizontalBar(g, in.Mode, at);
  EXPECT_EQ(h.Minimum, 0);
  EXPECT_EQ(h.Maximum, 0);
  in.TotalPages = 1;
  EXPECT_FALSE(PreviewGeometry(in).VBar) << "one page needs no bar";

  // Zoomed: both bars, the page computed beside them; a bar spans -largest .. client -
  // smallest - 1 holding one client of it, at minus the position.
  in.Mode = M::pm_Zoom;
  in.ZoomFactor = 3;
  // Both bars leave a 784×584 client. The expected values follow: 574 high gives 405 wide, times 3
  // is 1215, and 1215×2970/2100 = 1718.
  g = PreviewGeometry(in);
  EXPECT_TRUE(g.VBar);
  EXPECT_TRUE(g.HBar);
  EXPECT_EQ(g.Width, 784);
  EXPECT_EQ(g.Height, 584);
  EXPECT_EQ(g.PageWidth, 405 * 3);
  EXPECT_EQ(g.PageHeight, 1718);
  // Maximum −(584 − 100 − 1718) = 1234 is minus MinY. The value 40 is minus the position's y of
  // −40.
  v = VerticalBar(g, in.Mode, 1, 1, {0, -40});
  EXPECT_EQ((std::vector<int>{v.Minimum, v.Maximum, v.PageStep, v.Value}),
            (std::vector<int>{-100, -(584 - 100 - 1718), 584, 40}));
  h = HorizontalBar(g, in.Mode, {30, 0});
  EXPECT_EQ((std::vector<int>{h.Minimum, h.Maximum, h.PageStep, h.Value}),
            (std::vector<int>{-100, -(784 - 100 - 1215), 784, -30}));

  // Fitted to the width, portrait: taller than the client, so a vertical bar only.
  in.Mode = M::pm_Width;
  // The page is 784 wide, the client after the vertical bar. Its height then exceeds 600, so that
  // bar stays and no horizontal bar is needed.
  g = PreviewGeometry(in);
  EXPECT_TRUE(g.VBar);
  EXPECT_FALSE(g.HBar);
  EXPECT_EQ(g.PageWidth, 784);
}

TEST(PreviewGeometry, APageSmallerThanTheWindowSettlesOnTheUpperLimit) {
  TPreviewLayoutInput in;
  in.Mode = M::pm_Zoom;
  in.ZoomFactor = 1;
  const TPreviewGeometry g = PageGeometry(3000, 600, in);
  // A page narrower than the window minus its room gives MinX above MaxX. Clamping then has no
  // range, and x settles on MaxX whichever side it starts from.
  ASSERT_GT(g.MinX, g.MaxX);
  EXPECT_EQ(ClampPosition({700, 50}, g), QPoint(100, 50));
  // Far above or below, y is clamped to the nearest limit as usual.
  EXPECT_EQ(ClampPosition({-5000, -99999}, g), QPoint(100, g.MinY));
}

TEST(PreviewGeometry, AHugeZoomStaysInRange) {
  TPreviewLayoutInput in;
  in.Mode = M::pm_Zoom;
  in.ZoomFactor = 2'000'000'000;
  const TPreviewGeometry g = PageGeometry(800, 600, in);
  EXPECT_GT(g.PageWidth, 0);
  EXPECT_GT(g.PageHeight, 0);
  // An extreme zoom must not wrap the sizes or limits into negative or reversed values.
  EXPECT_LT(g.MinX, g.MaxX);
}

// ---- The control

struct Preview {
  TPrintPreviewer p;
  std::vector<std::pair<int, int>> pages;
  std::vector<M> modes;
  Preview(int total = 3) {
    p.SetBorderStyle(TPrintPreviewer::TBorderStyle::None);
    p.resize(800, 600);
    p.SetPaperRect(QRect(0, 0, 2100, 2970));
    // Each page notification is recorded as (page, total) and each mode change in order, so the
    // tests can check what the owner was told.
    p.OnPageNum = [this](int page, int t) { pages.emplace_back(page, t); };
    p.OnPreviewMode = [this](M m) { modes.push_back(m); };
    p.SetTotalPages(total);
    p.show();
    // Waits until the window is shown, so layout and scroll bars are in place before any test
    // reads them.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&p));
  }
};

TEST(Previewer, PageNumberIsKeptWithinTheDocument) {
  Preview v(5);
  EXPECT_EQ(v.p.PageNum(), 1);
  // Out-of-range pages are clamped: 9 becomes 5 and −3 becomes 1.
  v.p.SetPageNum(9);
  EXPECT_EQ(v.p.PageNum(), 5);
  v.p.SetPageNum(-3);
  EXPECT_EQ(v.p.PageNum(), 1);
  v.p.SetPageNum(4);
  v.pages.clear();
  // Fewer pages than the one shown: the new last page, and the owner hears of it.
  v.p.SetTotalPages(2);
  EXPECT_EQ(v.p.PageNum(), 2);
  ASSERT_FALSE(v.pages.empty());
  EXPECT_EQ(v.pages.back(), std::make_pair(2, 2));
  // With no pages the page number is 0, not 1.
  v.p.SetTotalPages(0);
  EXPECT_EQ(v.p.PageNum(), 0);
}

TEST(Previewer, OnePageShowsNoBarInTheWholePageMode) {
  Preview one(1);
  EXPECT_EQ(one.p.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(one.p.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  Preview three(3);
  // With several pages the vertical bar is always shown and its range is the page numbers 1 to 3.
  EXPECT_EQ(three.p.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(three.p.verticalScrollBar()->maximum(), 3);
}

TEST(Previewer, KeysTurnPagesAndScroll) {
  Preview v(3);
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&v.p, k, m); };
  key(Qt::Key_PageDown);
  EXPECT_EQ(v.p.PageNum(), 2);
  key(Qt::Key_End);
  EXPECT_EQ(v.p.PageNum(), 3);
  key(Qt::Key_PageUp);
  EXPECT_EQ(v.p.PageNum(), 2);
  // Ctrl+Home and Ctrl+End scroll instead of turning pages. In whole-page mode there is nothing to
  // scroll, so the page stays 2.
  key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(v.p.PageNum(), 2) << "Ctrl+Home leaves the page";
  key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(v.p.PageNum(), 2);
  key(Qt::Key_Home);
  EXPECT_EQ(v.p.PageNum(), 1);

  v.p.SetPreviewMode(M::pm_Zoom);
  const TPreviewGeometry& g = v.p.Geometry();
  const QPoint start = v.p.PageRect().topLeft();
  key(Qt::Key_Down);
  // A plain Down moves the page up by one client height, stopping at MinY.
  EXPECT_EQ(v.p.PageRect().top(), std::max(g.MinY, start.y() - g.Height)) << "one client height down";
  key(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(v.p.PageRect().top(), g.MinY);
  key(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(v.p.PageRect().top(), g.MaxY);
  key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(v.p.PageRect().left(), g.MinX);
  key(Qt::Key_Left);
  // Left moves the page right by one client width, stopping at MaxX.
  EXPECT_EQ(v.p.PageRect().left(), std::min(g.MaxX, g.MinX + g.Width));
  key(Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(v.p.PageRect().left(), g.MaxX);
  // The bars show where the page is.
  EXPECT_EQ(v.p.verticalScrollBar()->value(), -v.p.PageRect().top());
  EXPECT_EQ(v.p.horizontalScrollBar()->value(), -v.p.PageRect().left());
}

TEST(Previewer, AClickInTheWholePageZoomsInKeepingTheClickedSpot) {
  Preview v(3);
  const QRect before = v.p.PageRect();
  // The click falls 2/5 across and 1/3 down the page. fx and fy keep those fractions to check the
  // zoom against.
  const QPoint click = before.topLeft() + QPoint(before.width() * 2 / 5, before.height() / 3);
  const double fx = double(click.x() - before.x()) / before.width();
  const double fy = double(click.y() - before.y()) / before.height();
  QTest::mouseClick(v.p.viewport(), Qt::LeftButton, {}, click);
  EXPECT_EQ(v.p.PreviewMode(), M::pm_Zoom);
  ASSERT_EQ(v.modes.size(), 1u);
  const QRect after = v.p.PageRect();
  // The expression reduces to the geometry's page width. The zoomed page is as wide as the layout
  // makes it, not exactly three times the width shown before.
  EXPECT_EQ(after.width(), before.width() * 3 - (before.width() * 3 - v.p.Geometry().PageWidth));
  // The paper spot under the click stays under it after zooming, within a pixel.
  EXPECT_NEAR(after.x() + fx * after.width(), click.x(), 1.0);
  EXPECT_NEAR(after.y() + fy * after.height(), click.y(), 1.0);
  // The right button goes back to the whole page.
  QTest::mouseClick(v.p.viewport(), Qt::RightButton, {}, click);
  EXPECT_EQ(v.p.PreviewMode(), M::pm_Full);
}

TEST(Previewer, DraggingMovesThePageWithTheMouseWithinItsLimits) {
  Preview v(3);
  v.p.SetPreviewMode(M::pm_Zoom);
  v.p.ScrollTo(-200, -300, false);
  const QPoint start = v.p.PageRect().topLeft();
  QTest::mousePress(v.p.viewport(), Qt::LeftButton, {}, QPoint(400, 300));
  QTest::mouseMove(v.p.viewport(), QPoint(370, 250));
  // The page follows the mouse one to one: moved (−30, −50), the page moves the same.
  EXPECT_EQ(v.p.PageRect().topLeft(), start + QPoint(-30, -50));
  QTest::mouseMove(v.p.viewport(), QPoint(5000, 5000));
  // A drag far past the edge stops at the upper limits of both axes.
  EXPECT_EQ(v.p.PageRect().topLeft(), QPoint(v.p.Geometry().MaxX, v.p.Geometry().MaxY));
  QTest::mouseRelease(v.p.viewport(), Qt::LeftButton, {}, QPoint(5000, 5000));
  // Releasing after a drag is not taken as a click.
  EXPECT_EQ(v.p.PreviewMode(), M::pm_Zoom) << "a drag in the zoomed page does not zoom again";
}

TEST(Previewer, ScrollBarsTurnPagesInTheWholePageModeAndScrollInTheOthers) {
  Preview v(3);
  QScrollBar* bar = v.p.verticalScrollBar();
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(v.p.PageNum(), 2);
  // In whole-page mode a line step is also one page. At the last page it stays on 3.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(v.p.PageNum(), 3);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(v.p.PageNum(), 3);
  EXPECT_EQ(bar->value(), 3);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(v.p.PageNum(), 1);

  v.p.SetPreviewMode(M::pm_Width);
  const int top = v.p.PageRect().top();
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // Outside whole-page mode a line step scrolls 10 pixels and leaves the page number alone.
  EXPECT_EQ(v.p.PageRect().top(), top - 10) << "a line is 10 pixels";
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(v.p.PageRect().top(), std::max(v.p.Geometry().MinY, top - 10 - v.p.Geometry().Height));
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(v.p.PageRect().top(), v.p.Geometry().MinY) << "no further than the bottom limit";
  EXPECT_EQ(bar->value(), -v.p.PageRect().top());
  EXPECT_EQ(v.p.PageNum(), 1);
}

TEST(Previewer, TheOwnerDrawsThePageInPaperUnitsMappedOntoThePage) {
  Preview v(2);
  // With the paper rect at (50, 80), painter coordinates start at that corner. The sheet's own
  // corner is then (−50, −80), and the checks below expect it mapped onto the page rectangle's
  // corner.
  v.p.SetPaperRect(QRect(50, 80, 2100, 2970));
  int drawn = 0;
  QPointF origin, corner;
  v.p.OnDrawPage = [&](int page, QPainter& painter) {
    drawn = page;
    origin = painter.combinedTransform().map(QPointF(-50, -80));
    corner = painter.combinedTransform().map(QPointF(2100 - 50, 2970 - 80));
    painter.fillRect(QRect(-50, -80, 2100, 2970), Qt::blue);
  };
  v.p.SetPageNum(2);
  const QImage shot = v.p.viewport()->grab().toImage();
  EXPECT_EQ(drawn, 2);
  const QRect page = v.p.PageRect();
  EXPECT_NEAR(origin.x(), page.left(), 0.5);
  EXPECT_NEAR(origin.y(), page.top(), 0.5);
  EXPECT_NEAR(corner.x(), page.left() + page.width(), 0.5);
  EXPECT_NEAR(corner.y(), page.top() + page.height(), 0.5);
  EXPECT_EQ(shot.pixelColor(page.center()), QColor(Qt::blue));
  // Just outside the top-left corner is the black frame. Two pixels beyond the bottom-right corner
  // is the shadow.
  EXPECT_EQ(shot.pixelColor(page.topLeft() - QPoint(1, 1)), QColor(Qt::black)) << "the frame";
  EXPECT_EQ(shot.pixelColor(page.bottomRight() + QPoint(2, 2)), QColor(Qt::black)) << "the shadow";
}

// ---- The window

struct Window {
  TPreviewForm form;
  std::vector<int> drawn;
  explicit Window(int pages = 3) {
    // The draw callback records every page it is asked for and writes its number on it.
    form.SetReport({pages, QRect(0, 0, 2100, 2970), [this](int page, QPainter& p) {
                      drawn.push_back(page);
                      p.drawText(QPoint(300, 300), QStringLiteral("Page %1").arg(page));
                    }});
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  void Click(const char* name) { QTest::mouseClick(form.Button(QString::fromLatin1(name)), Qt::LeftButton); }
  // Panel 0 holds the page text and panel 1 the mode text.
  QString Panel(int i) const { return form.StatusBar()->Panel(i).Text; }
  // A delta of 120 is one wheel notch; negative values move forward or down.
  void Wheel(int delta) {
    QWidget* target = form.Previewer()->viewport();
    const QPointF at(100, 100);
    QWheelEvent ev(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &ev);
  }
};

TEST(PreviewForm, ButtonsTurnPagesAndFollowThePage) {
  Window w(3);
  EXPECT_EQ(w.Panel(0), "Page 1 of 3");
  EXPECT_EQ(w.Panel(1), "Full page");
  // First and Previous are disabled on the first page, Next and Last on the last. With one page,
  // Next and Last are disabled from the start.
  EXPECT_FALSE(w.form.Button("btnFirst")->isEnabled());
  EXPECT_FALSE(w.form.Button("btnPrev")->isEnabled());
  w.Click("btnNext");
  EXPECT_EQ(w.form.Previewer()->PageNum(), 2);
  EXPECT_TRUE(w.form.Button("btnPrev")->isEnabled());
  w.Click("btnLast");
  EXPECT_EQ(w.Panel(0), "Page 3 of 3");
  EXPECT_FALSE(w.form.Button("btnNext")->isEnabled());
  EXPECT_FALSE(w.form.Button("btnLast")->isEnabled());
  w.Click("btnPrev");
  EXPECT_EQ(w.form.Previewer()->PageNum(), 2);
  w.Click("btnFirst");
  EXPECT_EQ(w.form.Previewer()->PageNum(), 1);

  Window one(1);
  EXPECT_FALSE(one.form.Button("btnNext")->isEnabled());
  EXPECT_FALSE(one.form.Button("btnLast")->isEnabled());
}

TEST(PreviewForm, ZoomButtonsToggleAndAreDrawnInvertedWhileTheirModeIsOn) {
  Window w(3);
  TBitBtn1* full = w.form.FullZoomButton();
  TBitBtn1* width = w.form.PageZoomButton();
  EXPECT_FALSE(full->Invert());
  EXPECT_FALSE(width->Invert());
  // The button switches to zoom ×3 and is drawn inverted while that mode is on. Focus goes back to
  // the preview so keys keep working.
  w.Click("btnFullZoom");
  EXPECT_EQ(w.form.Previewer()->PreviewMode(), M::pm_Zoom);
  EXPECT_TRUE(full->Invert());
  EXPECT_FALSE(width->Invert());
  EXPECT_EQ(w.Panel(1), "Zoom x 3");
  EXPECT_TRUE(w.form.Previewer()->hasFocus());
  w.Click("btnPageZoom");
  EXPECT_EQ(w.form.Previewer()->PreviewMode(), M::pm_Width);
  EXPECT_FALSE(full->Invert());
  EXPECT_TRUE(width->Invert());
  EXPECT_EQ(w.Panel(1), "Fit to width");
  // Clicking the active mode's button again returns to the whole page.
  w.Click("btnPageZoom");
  EXPECT_EQ(w.form.Previewer()->PreviewMode(), M::pm_Full);
  EXPECT_FALSE(width->Invert());
  // Drawn pressed while up: the inverted button's picture differs from the plain one's.
  const QImage plain = full->grab().toImage();
  full->SetInvert(true);
  EXPECT_NE(full->grab().toImage(), plain);
}

TEST(PreviewForm, TheWheelTurnsOnePageANotchOnTheWholePageAndScrollsByTheSettingOtherwise) {
  // The wheel setting is application-wide, so it is saved here and restored at the end.
  const int savedLines = QApplication::wheelScrollLines();
  QApplication::setWheelScrollLines(3);
  Window w(3);
  w.Wheel(-120);
  EXPECT_EQ(w.form.Previewer()->PageNum(), 2);
  w.Wheel(-120);
  EXPECT_EQ(w.form.Previewer()->PageNum(), 3);
  w.Wheel(120);
  EXPECT_EQ(w.form.Previewer()->PageNum(), 2);

  w.Click("btnPageZoom");
  // In a scrolling mode the wheel uses the system's line count. In whole-page mode it uses 1, so a
  // notch turns exactly one page.
  EXPECT_EQ(w.form.Wheel()->ScrollLines, 3);
  const int top = w.form.Previewer()->PageRect().top();
  w.Wheel(-120);
  // Three lines of 10 pixels each.
  EXPECT_EQ(w.form.Previewer()->PageRect().top(), top - 3 * 10);
  EXPECT_EQ(w.form.Previewer()->PageNum(), 2);
  w.Click("btnPageZoom");
  EXPECT_EQ(w.form.Wheel()->ScrollLines, 1);
  QApplication::setWheelScrollLines(savedLines);
}

TEST(PreviewForm, PageKeysPressedAnywhereGoToThePreview) {
  Window w(3);
  QPushButton* close = w.form.Button("btnClose");
  close->setFocus();
  // Keys sent to the Close button reach the preview through the form's key preview. The focus
  // stays on the button.
  QTest::keyClick(close, Qt::Key_End);
  EXPECT_EQ(w.form.Previewer()->PageNum(), 3);
  QTest::keyClick(close, Qt::Key_PageUp);
  EXPECT_EQ(w.form.Previewer()->PageNum(), 2);
  QTest::keyClick(close, Qt::Key_Up);  // scrolls, does not move the focus
  EXPECT_TRUE(close->hasFocus());
}

TEST(PreviewForm, PrintClosesWithThePrintResultAndCloseWithout) {
  {
    Window w(2);
    // With the form as its context, the zero timer fires inside exec's own loop, after the window
    // is up.
    QTimer::singleShot(0, &w.form, [&] { w.Click("btnPrint"); });
    EXPECT_EQ(w.form.exec(), mrPrint);
  }
  {
    Window w(2);
    QTimer::singleShot(0, &w.form, [&] { w.Click("btnClose"); });
    EXPECT_NE(w.form.exec(), mrPrint);
  }
}

TEST(PreviewForm, Screenshot) {
  Window w(3);
  w.form.resize(900, 700);
  w.Click("btnNext");
  // Saves a picture of the window. The drawn list shows the page callback really ran.
  dialogtest::Shoot(&w.form, QStringLiteral("preview-window"));
  EXPECT_FALSE(w.drawn.empty());
}

}  // namespace
}  // namespace mixora::report
