// Page geometry in printer pixels, the page store (recording, replay, failures) and the
// breaking of text into lines.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>

#include "mixora/report/OReport.h"
#include "mixora/report/tests/report_fixture.h"
#include "platform/testing/temp_folder.h"

namespace mixora::report {
namespace {

using testing::Paper;
using testing::Texts;

TEST(ReportGeometry, MillimetresAndPointsToPixels) {
  struct Row {
    int dpi;
    float mm;
    // Pixels are millimetres times dpi over 25.4, truncated: 1 mm at 300 dpi is 11.81, giving 11,
    // and 210 mm at 1200 dpi is 9921.26, giving 9921.
    int pixels;  // truncated, never rounded
  };
  const Row mm[] = {
      {300, 1, 11},  {300, 20, 236},  {300, 21, 248},  {300, 0.5f, 5},   {300, 210, 2480},
      {600, 1, 23},  {600, 20, 472},  {600, 21, 496},  {600, 0.5f, 11},  {600, 210, 4960},
      {1200, 1, 47}, {1200, 20, 944}, {1200, 21, 992}, {1200, 0.5f, 23}, {1200, 210, 9921},
  };
  for (const Row& r : mm) {
    TPrinterMetrics m;
    m.LogPixelsX = m.LogPixelsY = r.dpi;
    const TReport report(m);
    EXPECT_EQ(report.MMToPixelsX(r.mm), r.pixels) << r.mm << " mm at " << r.dpi;
    EXPECT_EQ(report.MMToPixelsY(r.mm), r.pixels) << r.mm << " mm at " << r.dpi;
  }
  struct PtRow {
    int dpi;
    float points;
    int pixels;
  };
  // Points are multiplied by the vertical dpi over 72 and truncated: 7 pt at 300 dpi is 29.17,
  // giving 29, and 1.5 pt at 1200 dpi is exactly 25.
  const PtRow pt[] = {
      {300, 7, 29},   {300, 8, 33},   {300, 10, 41},   {300, 15, 62},   {300, 1.5f, 6},
      {600, 7, 58},   {600, 8, 66},   {600, 10, 83},   {600, 15, 125},  {600, 1.5f, 12},
      {1200, 7, 116}, {1200, 8, 133}, {1200, 10, 166}, {1200, 15, 250}, {1200, 1.5f, 25},
  };
  for (const PtRow& r : pt) {
    TPrinterMetrics m;
    m.LogPixelsX = 72;  // points follow the vertical resolution only
    m.LogPixelsY = r.dpi;
    EXPECT_EQ(TReport(m).PointsToPixels(r.points), r.pixels) << r.points << " pt at " << r.dpi;
  }
  // Across and down each follow their own resolution.
  TPrinterMetrics m;
  m.LogPixelsX = 600;
  m.LogPixelsY = 300;
  EXPECT_EQ(TReport(m).MMToPixelsX(20), 472);
  EXPECT_EQ(TReport(m).MMToPixelsY(20), 236);
}

TEST(ReportGeometry, MarginsBecomeAPrintableAreaRectangle) {
  // A4 at 300 dpi: 2480 x 3508 with a border of 50 left, 60 top, 40 right, 70 bottom.
  TPrinterMetrics m;
  m.LogPixelsX = m.LogPixelsY = 300;
  m.PhysicalWidth = 2480;
  m.PhysicalHeight = 3508;
  m.PhysicalOffsetX = 50;
  m.PhysicalOffsetY = 60;
  m.HorzRes = 2480 - 50 - 40;
  m.VertRes = 3508 - 60 - 70;
  const TReport report(m);
  struct Row {
    const char* what;
    int l, t, r, b;
    TRect expected;
  };
  // Margins are measured from the paper's edge and clamped to the printable area, in its
  // coordinates. For 20 mm margins, the left is 236 less the 50 border, giving 186, and the right
  // edge is 2390 - (236 - 40) = 2194.
  const Row rows[] = {
      {"20 mm all round", 236, 236, 236, 236, {186, 176, 2194, 3212}},
      {"no margins: the printable area", 0, 0, 0, 0, {0, 0, 2390, 3378}},
      {"border wider than every margin", 10, 20, 30, 40, {0, 0, 2390, 3378}},
      {"border wider than the left margin only", 49, 236, 236, 236, {0, 176, 2194, 3212}},
      {"margin exactly the border", 50, 60, 40, 70, {0, 0, 2390, 3378}},
  };
  for (const Row& r : rows) EXPECT_EQ(report.SetMargins(r.l, r.t, r.r, r.b), r.expected) << r.what;
}

TEST(ReportGeometry, PrinterMetricsPortraitAndLandscape) {
  for (const bool landscape : {false, true}) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const TReport report(printer);
    EXPECT_EQ(report.Portrait(), !landscape);
    EXPECT_EQ(report.ResolutionX(), 300);
    EXPECT_EQ(report.ResolutionY(), 300);
    // 595 points at 300 dpi is 2479.17 and 842 points is 3508.33, both truncated.
    EXPECT_EQ(report.PhysicalWidth(), landscape ? 3508 : 2479);  // A4 is 595 x 842 points
    EXPECT_EQ(report.PhysicalHeight(), landscape ? 2479 : 3508);
    const QRect printable = report.PrintableArea();
    // The right offset must equal the left, while the bottom may hold more than the top offset.
    EXPECT_EQ(report.PhysicalOffsetX() * 2 + printable.width(), report.PhysicalWidth());
    EXPECT_LE(report.PhysicalOffsetY() + printable.height(), report.PhysicalHeight());
    // 20 mm margins on the landscape sheet run along its long side.
    const TRect page = report.SetMargins(236, 236, 236, 236);
    // The page is the full sheet less the margins, whichever way the sheet is turned.
    EXPECT_EQ(page.Width(), report.PhysicalWidth() - 2 * 236);
    EXPECT_EQ(page.Height(), report.PhysicalHeight() - 2 * 236);
  }
}

// ---- the page store

bool Blank(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return false;
  return true;
}

// Draws onto a white 400 by 300 image, so Blank can tell whether the page drew anything at all.
QImage Render(TReportPages& pages, int page) {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  pages.DrawPage(page, painter);
  return image;
}

TEST(ReportPages, NoPageDrawsNothing) {
  TReportPages pages(Paper(100, 100, 300));
  EXPECT_EQ(pages.PageCount(), 0);
  EXPECT_TRUE(Blank(Render(pages, 1)));
  EXPECT_EQ(pages.DumpPage(1), "");
}

TEST(ReportPages, PagesReplayInAnyOrderAndOnePageIsReadOnce) {
  TReportPages pages(Paper(100, 100, 300));
  const std::string store = pages.StoreFileName();
  // Each store gets its own file, and the file's name starts with asp.
  EXPECT_EQ(std::filesystem::path(store).filename().string().rfind("asp", 0), 0u);
  for (int p = 1; p <= 3; ++p) {
    pages.NewPage();
    pages.Canvas().SetFont(TReportFace::Serif, 40, p == 2);
    pages.Canvas().TextOut(10, 20 * p, QStringLiteral("page %1").arg(p));
    pages.Canvas().Line(0, 100, 300, 100, p);
    pages.EndPage();
  }
  EXPECT_EQ(pages.PageCount(), 3);
  // The dump opens with the page's default font entry, before the canvas's own font, and then
  // holds the text and a line of width 2.
  EXPECT_EQ(pages.DumpPage(2),
            "font serif 10\nfont serif 40 bold\ntext 10 40 \"page 2\"\nline 0 100 300 100 2\n");
  // Page 2 was just recorded and is still in memory, so drawing it reads nothing. Pages 3 and 1
  // then take one read each, and drawing page 1 twice more adds none.
  const int reads = pages.StoreReads();
  EXPECT_FALSE(Blank(Render(pages, 2)));
  EXPECT_EQ(pages.StoreReads(), reads);  // page 2 was still in memory
  EXPECT_EQ(Texts(pages.DumpPage(3)), std::vector<std::string>{"page 3"});
  EXPECT_EQ(Texts(pages.DumpPage(1)), std::vector<std::string>{"page 1"});
  EXPECT_EQ(pages.StoreReads(), reads + 2);
  EXPECT_EQ(Render(pages, 1), Render(pages, 1));
  EXPECT_EQ(pages.StoreReads(), reads + 2);
  // Pages 0 and 4 lie outside 1 to 3 and draw nothing.
  EXPECT_TRUE(Blank(Render(pages, 0)));
  EXPECT_TRUE(Blank(Render(pages, 4)));
  EXPECT_TRUE(std::filesystem::exists(store));
  {
    // Destroying the store deletes its file.
    auto p = std::make_unique<TReportPages>(Paper(100, 100, 300));
    const std::string name = p->StoreFileName();
    p.reset();
    EXPECT_FALSE(std::filesystem::exists(name));
  }
}

TEST(ReportPages, AStoreFolderThatIsAFileIsNamedWithTheReason) {
  platform::testing::TempFolder dir;
  const std::string folder = dir.path() + "/store";
  std::ofstream(folder) << "not a folder";
  try {
    TReportPages pages(Paper(100, 100, 300), folder);
    FAIL() << "a store in a regular file was made";
  } catch (const EReportError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(folder), std::string::npos) << what;
    EXPECT_NE(what.find(": "), std::string::npos) << what;
    // More than a couple of characters must follow the ': ', so the message holds a reason and not
    // just a separator.
    EXPECT_GT(what.size(), what.find(": ") + 3) << "no reason in: " << what;
  }
  std::ifstream in(folder);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "not a folder");
}

// Runs `body` with a file-size limit, SIGXFSZ ignored so that a write fails instead.
template <typename Body>
void WithFileSizeLimit(rlim_t bytes, Body body) {
  // Only the soft limit is lowered and the hard limit is kept, so the saved limit can be restored
  // without privileges. Ignoring SIGXFSZ makes a write past the limit fail instead of killing the
  // test.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = bytes;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  body();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
}

TEST(ReportPages, AFullStoreIsNamedAndKeepsNoPage) {
  platform::testing::TempFolder dir;
  TReportPages pages(Paper(100, 100, 300), dir.path());
  const std::string store = pages.StoreFileName();
  std::string message;
  WithFileSizeLimit(4096, [&] {
    try {
      // Fifty pages of 20 lines each far exceed 4096 bytes, so the store fills partway through.
      for (int p = 0; p < 50; ++p) {
        pages.NewPage();
        for (int i = 0; i < 20; ++i) pages.Canvas().TextOut(0, i, QStringLiteral("a line of text"));
        pages.EndPage();
      }
    } catch (const EReportError& e) {
      message = e.what();
    }
  });
  EXPECT_NE(message.find(store), std::string::npos) << message;
  EXPECT_NE(message.find("too large"), std::string::npos) << message;
  // After the failure the store keeps no page, its file is gone, and any further page is refused.
  EXPECT_EQ(pages.PageCount(), 0);
  EXPECT_EQ(pages.DumpPage(1), "");
  EXPECT_FALSE(std::filesystem::exists(store));
  EXPECT_THROW(pages.NewPage(), EReportError);
}

// ---- text broken into lines

TEST(ReportText, WrappingLosesNoCharacterWhateverTheLineEnds) {
  TPageCanvas canvas(nullptr);
  canvas.SetFont(TReportFace::Sans, 33, false);
  // The line width is ten m's, so mmmm mmmm at 9 characters fits on one line, and a 25-m word
  // splits into 10, 10 and 5.
  const int width = canvas.TextWidth(QStringLiteral("mmmmmmmmmm"));
  struct Row {
    const char* what;
    QString text;
    std::vector<QString> lines;
  };
  const Row rows[] = {
      {"CR LF", QStringLiteral("one\r\ntwo\r\nthree"), {"one", "two", "three"}},
      {"LF", QStringLiteral("one\ntwo\nthree"), {"one", "two", "three"}},
      {"CR", QStringLiteral("one\rtwo\rthree"), {"one", "two", "three"}},
      {"mixed, an empty line, a last line end",
       QStringLiteral("one\r\n\rtwo\n"),
       {"one", "", "two"}},
      {"blank-separated words wrap",
       QStringLiteral("mmmm mmmm mmmm mmmm"),
       {"mmmm mmmm", "mmmm mmmm"}},
      {"a word longer than a line",
       QString(25, u'm'),
       {QString(10, u'm'), QString(10, u'm'), QString(5, u'm')}},
  };
  for (const Row& r : rows) {
    const TPageCanvas::TWrapped w = canvas.Wrap(r.text, width);
    EXPECT_EQ(w.Lines, r.lines) << r.what;
    ASSERT_EQ(w.Consumed.size(), w.Lines.size()) << r.what;
    // For each line, Consumed holds the source index just past the line and its line end, so the
    // last entry equals the text length. For one, CR LF, CR, two, LF that is 5, 6 and 10.
    EXPECT_EQ(w.Consumed.back(), r.text.size()) << r.what;
    // Each line is where the consumed counts say it is: nothing skipped, nothing twice.
    qsizetype from = 0;
    for (std::size_t i = 0; i < w.Lines.size(); ++i) {
      EXPECT_TRUE(r.text.mid(from, w.Consumed[i] - from).startsWith(w.Lines[i])) << r.what << i;
      EXPECT_GT(w.Consumed[i], i == 0 ? -1 : w.Consumed[i - 1]) << r.what << i;
      from = w.Consumed[i];
    }
  }
}

TEST(ReportText, TabsExpandToStopsOfEightAndCountAsOneCharacter) {
  TPageCanvas canvas(nullptr);
  canvas.SetFont(TReportFace::Sans, 33, false);
  // The tab after ab pads to column 8 with six blanks but counts once in Consumed: a, b, the tab,
  // c, CR and LF give 6, and d then gives 7.
  const TPageCanvas::TWrapped w = canvas.Wrap(QStringLiteral("ab\tc\r\nd"), 10000);
  EXPECT_EQ(w.Lines, (std::vector<QString>{QStringLiteral("ab      c"), QStringLiteral("d")}));
  EXPECT_EQ(w.Consumed, (std::vector<qsizetype>{6, 7}));
}

}  // namespace
}  // namespace mixora::report
