// The worksheet report laid out on paper of several sizes, read back from the recorded pages.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

#include "mixora/report/omixorareport.h"
#include "mixora/report/tests/report_fixture.h"
#include "mixora/worksheet/OTaskList.h"
#include "platform/testing/temp_folder.h"

namespace mixora::report {
namespace {

using testing::A4;
using testing::A6;
using testing::CountText;
using testing::Paper;
using testing::Texts;
using testing::TSheet;
using testing::TSheetSize;

// Builds a sheet of the given size, hands it to a report on the given paper (A4 unless stated) and
// lays out its pages, so a test can go straight to reading pages, headers and counts.
struct TBuilt {
  explicit TBuilt(const TSheetSize& size, const TPrinterMetrics& paper = A4())
      : sheet(size), report(paper) {
    // A fixed report time is set before BuildPages so the header shows the known text "05 Mar,
    // 2024, 02:07 pm" that the first test looks for.
    report.SetReportTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    report.SetWorksheet(*sheet);
    report.BuildPages();
  }
  // Reads back the plain texts of one page through its recorded dump; pages are numbered from 1.
  std::vector<std::string> PageTexts(int page) { return Texts(report.DumpPage(page)); }
  // An exact match: asking for "Racks" does not match "Racks (cont.)", which is what lets the
  // continuation tests tell the two headings apart.
  bool PageHas(int page, const std::string& text) {
    const auto t = PageTexts(page);
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // The page on which `text` first appears, or 0.
  int PageOf(const std::string& text) {
    // Pages are tried from 1 upward, so the lowest page holding the text wins.
    for (int p = 1; p <= report.PageCount(); ++p)
      if (PageHas(p, text)) return p;
    return 0;
  }
  // sheet is declared before report, and the constructor body hands *sheet to report only after
  // both members exist.
  TSheet sheet;
  TMixoraReport report;
};

// Top of the first text on the page equal to `text`, or -1.
int TopOf(const std::string& dump, const std::string& text) {
  // A dump line for a text starts with "text ", then its x and y, and ends with the text in
  // quotes. The part from the first quote to the end must equal the quoted text. A line such as
  // text 40 310 "Details" therefore gives 310.
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    // Lines that are not texts, and texts that only contain the wanted one, are skipped; the first
    // matching line in dump order decides.
    if (line.rfind("text ", 0) != 0 || line.substr(line.find('"')) != "\"" + text + "\"") continue;
    std::istringstream fields(line.substr(5));
    int x = 0, y = 0;
    fields >> x >> y;
    return y;
  }
  return -1;
}

// The header of page 1 must carry the title, the worksheet name, the report date and the report
// title. The body must stack its sections from the top of the body downward, and each fixed text
// must appear exactly once in the whole report.
TEST(WorksheetReport, FirstPageHoldsHeaderAndSectionsInOrder) {
  TBuilt b(TSheetSize{});
  const int pages = b.report.PageCount();
  ASSERT_GE(pages, 1);
  const auto header = Texts(b.report.DumpHeader(1));
  for (const std::string t :
       {"Mixora-Pelk3 Report", "Worksheet: ", "Copper series",
        "Report Date: ", "05 Mar, 2024, 02:07 pm", "Report Title: ", "Morning run"})
    EXPECT_NE(std::find(header.begin(), header.end(), t), header.end()) << t;
  // Page numbering counts every page: the first header says "Page 1 of N", and the last text of
  // the last header is "Page N of N".
  EXPECT_NE(std::find(header.begin(), header.end(), "Page 1 of " + std::to_string(pages)),
            header.end());
  EXPECT_EQ(Texts(b.report.DumpHeader(pages)).back(),
            "Page " + std::to_string(pages) + " of " + std::to_string(pages));

  const std::string page1 = b.report.DumpPage(1);
  const int details = TopOf(page1, "Details"), mix = TopOf(page1, "Mix Settings"),
            rack = TopOf(page1, "Rack Settings"), racks = TopOf(page1, "Racks"),
            comps = TopOf(page1, "Solution Components");
  EXPECT_EQ(details, b.report.BodyRect().Top);
  EXPECT_LT(details, mix);
  // Equal tops are how the dump shows the two settings tables laid out beside each other rather
  // than one under the other.
  EXPECT_EQ(mix, rack);  // side by side
  EXPECT_LT(mix, racks);
  EXPECT_LT(racks, comps);
  for (const std::string& t : {std::string("TaskList"), std::string("Preparation Setup Procedure"),
                               std::string("Rinse the probe."), std::string("Place the racks."),
                               std::string("After row 2"), std::string("Solution 5"),
                               b.sheet->Tasks.GetTask(0)->Caption()})
    EXPECT_EQ(CountText(b.report, t), 1) << t;
  // Every text of the body stays inside it.
  for (int p = 1; p <= pages; ++p) {
    // Every text on every page must start inside the body: its x no further left than the body's
    // left edge, and its y from the body's top up to, but not including, its bottom.
    std::istringstream in(b.report.DumpPage(p));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("text ", 0) != 0) continue;
      std::istringstream f(line.substr(5));
      int x = 0, y = 0;
      f >> x >> y;
      EXPECT_GE(y, b.report.BodyRect().Top) << line;
      EXPECT_LT(y, b.report.BodyRect().Bottom) << line;
      EXPECT_GE(x, b.report.BodyRect().Left) << line;
    }
  }
}

// With settings left out and the name cleared, the report keeps the details and the solution rows.
// The settings tables, racks, components, task list and procedure are all dropped, and the empty
// name prints as "<Untitled>".
TEST(WorksheetReport, UntitledAndWithoutSettings) {
  TSheetSize size;
  size.IncludeSettings = false;
  TSheet sheet(size);
  sheet->Name.clear();
  TMixoraReport report(A4());
  report.SetWorksheet(*sheet);
  report.BuildPages();
  const auto header = Texts(report.DumpHeader(1));
  EXPECT_NE(std::find(header.begin(), header.end(), "<Untitled>"), header.end());
  EXPECT_EQ(CountText(report, "<Untitled>"), 1);  // the details
  EXPECT_EQ(CountText(report, "Details"), 1);
  EXPECT_EQ(CountText(report, "Solution 3"), 1);
  for (const std::string t : {"Mix Settings", "Rack Settings", "Racks", "Solution Components",
                              "TaskList", "Preparation Setup Procedure", "After row 1"})
    EXPECT_EQ(CountText(report, t), 0) << t;
}

// Ninety-nine racks overflow one page. Each page the rack table runs onto opens with "Racks
// (cont.)" at the body's top, followed by the column headings again, while the plain "Racks"
// heading appears once only.
TEST(WorksheetReport, RacksRepeatTheirHeadingsOnEveryPage) {
  TSheetSize size;
  size.Racks = 99;
  TBuilt b(size);
  int contPages = 0;
  for (int p = 1; p <= b.report.PageCount(); ++p) {
    if (!b.PageHas(p, "Racks (cont.)")) continue;
    ++contPages;
    EXPECT_FALSE(b.PageHas(p, "Racks")) << p;
    EXPECT_TRUE(b.PageHas(p, "Rack Type")) << p;
    EXPECT_TRUE(b.PageHas(p, "Description")) << p;
    EXPECT_EQ(TopOf(b.report.DumpPage(p), "Racks (cont.)"), b.report.BodyRect().Top) << p;
  }
  EXPECT_GE(contPages, 1);
  EXPECT_EQ(CountText(b.report, "Racks"), 1);
  // Each rack row is printed exactly once, none repeated at a page break and none lost.
  for (int r = 1; r <= 99; ++r) EXPECT_EQ(CountText(b.report, "Rack " + std::to_string(r)), 1) << r;
}

// A component whose rack number points past the worksheet's racks prints like a component with no
// rack at all: empty rack, tube, concentration and unit fields.
TEST(WorksheetReport, AComponentWithAStaleRackPrintsAsOneWithoutARack) {
  TSheetSize size;
  size.Racks = 3;
  size.Components = 4;
  TSheet sheet(size);
  sheet->GetComponent(1)->SourceRack = 2;
  // Component 2 names rack 4 while only racks 1 to 3 exist.
  sheet->GetComponent(2)->SourceRack = 4;  // beyond the three racks
  sheet->GetComponent(3)->SourceRack = 0;  // none
  TMixoraReport report(A4());
  report.SetWorksheet(*sheet);
  report.BuildPages();
  std::vector<std::string> all;
  for (int p = 1; p <= report.PageCount(); ++p)
    for (auto& t : Texts(report.DumpPage(p))) all.push_back(t);
  // The component block is the seven texts starting at its "Description: " line; the name must be
  // present in the report, or the iterator would be at the end.
  auto blockOf = [&](const std::string& name) {
    const auto it = std::find(all.begin(), all.end(), "Description: " + name);
    return std::vector<std::string>(it, it + 7);
  };
  // The text after the rack number comes from the rack's cell in column 1, and is compared as the
  // sheet renders it.
  const std::string rackText = sheet->GetRackCellText(2, 1);
  EXPECT_EQ(blockOf("C1"), (std::vector<std::string>{
                               "Description: C1", "Comment: bulk 1", "Rack Number: 2  " + rackText,
                               "Tube Number: 1", "Concentration: 1000.00", "Conc. Units: ug/mL",
                               "Display as Concentration"}));
  for (const std::string name : {"C2", "C3"})
    EXPECT_EQ(blockOf(name),
              (std::vector<std::string>{"Description: " + name, "Comment: bulk " + name.substr(1),
                                        "Rack Number:", "Tube Number:", "Concentration:",
                                        "Conc. Units:", "Display as Concentration"}))
        << name;
}

// Enough components and tasks to overflow a page. Both tables must continue under "(cont.)"
// headings without dropping or repeating any component or task.
TEST(WorksheetReport, ComponentsAndTasksContinueUnderContHeadings) {
  TSheetSize size;
  size.Components = 99;
  size.Tasks = 60;
  TBuilt b(size);
  EXPECT_GE(CountText(b.report, "Solution Components (cont.)"), 1);
  EXPECT_GE(CountText(b.report, "TaskList (cont.)"), 1);
  for (int i = 1; i < 99; ++i)
    EXPECT_EQ(CountText(b.report, "Description: C" + std::to_string(i)), 1);
  for (int t = 0; t < 60; ++t)
    EXPECT_EQ(CountText(b.report, b.sheet->Tasks.GetTask(t)->Caption()), 1);
  // A task-list continuation must repeat the "Do At" and "Action" column headings on its own page.
  for (int p = 1; p <= b.report.PageCount(); ++p)
    if (b.PageHas(p, "TaskList (cont.)")) {
      EXPECT_TRUE(b.PageHas(p, "Do At"));
      EXPECT_TRUE(b.PageHas(p, "Action"));
    }
}

// The details section is all or nothing. When it does not fit, it is left out entirely, and the
// solution table moves up to start 1 mm below the body's top.
TEST(WorksheetReport, DetailsThatDoNotFitAreLeftOut) {
  // A body of 25 mm: room for a line, not for the details' seven.
  TBuilt b(TSheetSize{.Rows = 3, .IncludeSettings = false}, Paper(105, 86, 300));
  EXPECT_EQ(CountText(b.report, "Details"), 0);
  EXPECT_EQ(CountText(b.report, "Operator: "), 0);
  EXPECT_EQ(TopOf(b.report.DumpPage(1), "Sol'n"),
            b.report.BodyRect().Top + b.report.MMToPixelsY(1));
  for (int r = 1; r <= 3; ++r) EXPECT_GE(CountText(b.report, "Solution " + std::to_string(r)), 1);
}

// With twenty rows, every tenth component is emptied in all of them. Such columns must get no
// block of their own. The filled columns are packed as many to a block as the body width allows,
// and each block repeats every row.
TEST(WorksheetReport, NinetyNineComponentsFillColumnBlocksWithoutEmptyOnes) {
  TSheetSize size;
  size.Components = 99;
  size.Rows = 20;
  size.IncludeSettings = false;
  TSheet sheet(size);
  // Every tenth component is empty in every row.
  for (int n = 1; n <= 20; ++n)
    for (int i = 10; i < 99; i += 10)
      sheet->GetRow(n)->Cells[static_cast<std::size_t>(i)].Value = 0;
  TMixoraReport report(A4());
  report.SetWorksheet(*sheet);
  report.BuildPages();

  // The blocks as printed: a block cut by a page break goes on under the same headings.
  struct Block {
    std::vector<std::string> headings;  // the texts before the first row
    std::vector<std::string> rows;      // "Solution n" texts
  };
  std::vector<Block> blocks;
  // Each "Sol'n" text starts a block. Headings run up to the first text that is a row value (it
  // starts with a digit or "*"), and rows run to the next "Sol'n". A block whose headings equal
  // the previous block's is that block continued past a page break, so the two are merged.
  for (int p = 1; p <= report.PageCount(); ++p) {
    const auto texts = Texts(report.DumpPage(p));
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i] != "Sol'n") continue;
      Block b;
      std::size_t j = i;
      for (; j < texts.size() && texts[j] != "1" && texts[j].rfind("*", 0) != 0 &&
             !std::isdigit(static_cast<unsigned char>(texts[j][0]));
           ++j)
        b.headings.push_back(texts[j]);
      for (; j < texts.size() && texts[j] != "Sol'n"; ++j)
        if (texts[j].rfind("Solution ", 0) == 0) b.rows.push_back(texts[j]);
      if (!blocks.empty() && blocks.back().headings == b.headings)
        blocks.back().rows.insert(blocks.back().rows.end(), b.rows.begin(), b.rows.end());
      else
        blocks.push_back(b);
    }
  }
  // Columns 2 and up are counted as filled when any row has text in them. From column 9 on, a
  // column maps to component C(c-8), and its heading must appear in exactly one block when filled
  // and in none when empty.
  const int columns = sheet->ComponentCount() + 8;
  int filled = 0;
  std::map<std::string, int> blocksOf;
  for (const Block& b : blocks)
    for (const std::string& h : b.headings) ++blocksOf[h];
  for (int c = 2; c < columns; ++c) {
    bool any = false;
    for (int r = 1; r <= 20; ++r) any = any || !sheet->GetCellText(r, c).empty();
    filled += any;
    if (c >= 9) {
      EXPECT_EQ(blocksOf["C" + std::to_string(c - 8)], any ? 1 : 0) << c;
    }
  }
  const TRect body = report.BodyRect();
  // The first two columns take 10 mm and 45 mm of the body width, and each further column takes 19
  // mm; integer division gives the columns per block. The block count is a rounded-up division:
  // with 7 per block and 80 filled columns, (80 + 6) / 7 = 12 blocks.
  const int perBlock =
      (body.Width() - report.MMToPixelsX(10) - report.MMToPixelsX(45)) / report.MMToPixelsX(19);
  EXPECT_EQ(static_cast<int>(blocks.size()), (filled + perBlock - 1) / perBlock);
  std::vector<std::string> allRows;
  for (int r = 1; r <= 20; ++r) allRows.push_back("Solution " + std::to_string(r));
  for (const Block& b : blocks) {
    // Every block, merged across page breaks, must list all twenty rows in order.
    EXPECT_EQ(b.rows, allRows);
    // Sol'n, Num., Solution, Label and at least one filled column's two heading lines.
    EXPECT_GE(b.headings.size(), 6u);
  }
  // Blocks follow one another down the page, several to a page.
  EXPECT_LT(report.PageCount(), static_cast<int>(blocks.size()));
}

// On a 150 mm tall sheet, the details fit on page 1, but the side-by-side settings tables start
// page 2 at the body's top. Mix settings are too tall even for an empty body, so they run on to
// page 3 under "(cont.)", and each group name still prints once.
TEST(WorksheetReport, MixAndRackSettingsStartANewPageWhenTheyDoNotFit) {
  // A body of 89 mm: the details fit, the settings beside them do not, nor on an empty body.
  TBuilt b(TSheetSize{}, Paper(210, 150, 300));
  EXPECT_TRUE(b.PageHas(1, "Details"));
  EXPECT_FALSE(b.PageHas(1, "Mix Settings"));
  const std::string page2 = b.report.DumpPage(2);
  EXPECT_EQ(TopOf(page2, "Mix Settings"), b.report.BodyRect().Top);
  EXPECT_EQ(TopOf(page2, "Rack Settings"), b.report.BodyRect().Top);
  EXPECT_EQ(TopOf(b.report.DumpPage(3), "Mix Settings (cont.)"), b.report.BodyRect().Top);
  for (const std::string group : {"Sampling", "Dispensing", "Mixing", "Rinsing", "Platen Type"})
    EXPECT_EQ(CountText(b.report, group), 1) << group;
  EXPECT_EQ(CountText(b.report, "Rack Settings"), 1);
}

// A6 paper with a long procedure, a task taller than the body and thirty rows. Every item must
// still print exactly once, apart from the solution rows, which repeat once per column block.
TEST(WorksheetReport, A6PaperAndATaskTallerThanTheBodyFinishWithEverythingOnce) {
  TSheetSize size;
  size.Racks = 10;
  size.Components = 5;
  size.Rows = 30;
  size.Tasks = 3;
  std::string procedure;
  for (int l = 1; l <= 60; ++l)
    procedure += "Step " + std::to_string(l) + (l % 3 ? "\r\n" : l % 2 ? "\n" : "\r");
  size.Procedure = procedure + "Done.";
  TSheet sheet(size);
  std::string tall;
  for (int l = 1; l <= 150; ++l) tall += "Say line " + std::to_string(l) + "\r\n";
  // The second task, index 1, is treated as a text task and given 150 lines, far more than an A6
  // body holds.
  static_cast<TTaskWithText*>(sheet->Tasks.GetTask(1))->Text = tall;
  TMixoraReport report(A6());
  report.SetWorksheet(*sheet);
  report.BuildPages();
  EXPECT_GT(report.PageCount(), 5);

  for (int r = 1; r <= 10; ++r) EXPECT_EQ(CountText(report, "Rack " + std::to_string(r)), 1) << r;
  for (int i = 1; i < 5; ++i)
    EXPECT_EQ(CountText(report, "Description: C" + std::to_string(i)), 1) << i;
  for (int l = 1; l <= 60; ++l) EXPECT_EQ(CountText(report, "Step " + std::to_string(l)), 1) << l;
  EXPECT_EQ(CountText(report, "Done."), 1);
  // Three tasks, the second taller than an empty body: drawn once, cut at its bottom.
  for (const std::string doAt : {"After row 1", "After row 2", "After row 3"})
    EXPECT_EQ(CountText(report, doAt), 1) << doAt;
  // The task list is continued twice: once when the tall task moves to a fresh page, and once for
  // the task after it.
  EXPECT_EQ(CountText(report, "TaskList (cont.)"), 2);
  for (const std::string group : {"Sampling", "Dispensing", "Mixing", "Rinsing", "Platen Type"})
    EXPECT_EQ(CountText(report, group), 1) << group;
  // Columns 0 and 1 leave no room for a 19 mm column: each filled column has a block of its
  // own, and every row shows once in each.
  int filled = 0;
  for (int c = 2; c < sheet->ComponentCount() + 8; ++c) {
    bool any = false;
    for (int r = 1; r <= 30; ++r) any = any || !sheet->GetCellText(r, c).empty();
    filled += any;
  }
  // On A6 each filled column is its own block, and every block repeats all thirty rows, so each
  // "Solution r" appears once per filled column.
  for (int r = 1; r <= 30; ++r)
    EXPECT_EQ(CountText(report, "Solution " + std::to_string(r)), filled) << r;
  for (int i = 1; i < 5; ++i) EXPECT_GE(CountText(report, "C" + std::to_string(i)), 1) << i;
}

// A sheet too short for the header plus one line of body must make BuildPages throw EReportError.
// The message must say the paper is too small and give its size in millimetres.
TEST(WorksheetReport, PaperTooSmallForTheHeaderAndOneLineIsRefused) {
  TSheet sheet(TSheetSize{});
  TMixoraReport report(Paper(105, 65, 300));
  report.SetWorksheet(*sheet);
  try {
    report.BuildPages();
    FAIL() << "built on a 65 mm sheet";
  } catch (const EReportError& e) {
    EXPECT_NE(std::string(e.what()).find("too small"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("105 x 65 mm"), std::string::npos) << e.what();
  }
}

// "\r\n", "\n" and "\r" each end a line. The empty line between delta and epsilon prints no text
// of its own, so the collected texts are exactly the five words. Texts are collected from the
// procedure heading up to the solution table, skipping the continuation heading.
TEST(WorksheetReport, ProcedureKeepsEveryLineWhateverItsLineEnds) {
  TBuilt b(TSheetSize{.Procedure = "alpha\r\nbeta\ngamma\rdelta\r\n\r\nepsilon"});
  std::vector<std::string> lines;
  bool in = false;
  for (int p = 1; p <= b.report.PageCount(); ++p)
    for (const auto& t : Texts(b.report.DumpPage(p))) {
      if (t == "Preparation Setup Procedure") {
        in = true;
      } else if (t == "Preparation Setup Procedure (cont.)") {
      } else if (t == "Sol'n") {
        in = false;
      } else if (in) {
        lines.push_back(t);
      }
    }
  EXPECT_EQ(lines, (std::vector<std::string>{"alpha", "beta", "gamma", "delta", "epsilon"}));
}

// A procedure stored as RTF is reduced to plain text: font tables and bold marks vanish, each \par
// between paragraphs becomes "\r\n", and the final \par leaves no trailing line end.
TEST(WorksheetReport, AStoredRichTextProcedurePrintsItsPlainText) {
  TBuilt b(TSheetSize{.Procedure =
                          "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Weigh \\b 5 g\\b0\\par "
                          "Dissolve in 50 mL\\par}"});
  EXPECT_EQ(b.report.ProcedureText(), "Weigh 5 g\r\nDissolve in 50 mL");
  EXPECT_EQ(CountText(b.report, "Weigh 5 g"), 1);
  EXPECT_EQ(CountText(b.report, "Dissolve in 50 mL"), 1);
}

// The time prints as day, short English month, year and a 12-hour clock: 00:05 becomes "12:05 am"
// and noon becomes "12:00 pm".
TEST(WorksheetReport, ReportTimeIsWrittenInEnglish) {
  struct Row {
    QDateTime time;
    const char* text;
  };
  const Row rows[] = {
      {QDateTime(QDate(2024, 3, 5), QTime(14, 7)), "05 Mar, 2024, 02:07 pm"},
      {QDateTime(QDate(2024, 12, 31), QTime(0, 5)), "31 Dec, 2024, 12:05 am"},
      {QDateTime(QDate(2025, 1, 1), QTime(12, 0)), "01 Jan, 2025, 12:00 pm"},
      {QDateTime(QDate(2025, 7, 19), QTime(11, 59)), "19 Jul, 2025, 11:59 am"},
  };
  for (const Row& r : rows) EXPECT_EQ(FormatReportTime(r.time).toStdString(), r.text);
}

// Runs a shell command and returns all it wrote to standard output; if popen fails, the result is
// empty.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The shell prints one path for each tool it finds, and wc counts the lines; a '2' in that count
// means both poppler tools are there.
TEST(WorksheetReport, PrintedIntoAPdfFile) {
  if (Shell("(command -v pdftotext && command -v pdfinfo) | wc -l").find('2') == std::string::npos)
    GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
  platform::testing::TempFolder dir;
  const std::string pdf = dir.path() + "/report.pdf";
  // The report is built from the printer itself, so its page metrics are those of 300 dpi A4
  // output.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(300);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setOutputFileName(QString::fromStdString(pdf));
  TSheet sheet(TSheetSize{.Racks = 40, .Rows = 60});
  TMixoraReport report(printer);
  report.SetWorksheet(*sheet);
  report.BuildPages();
  ASSERT_GE(report.PageCount(), 2);
  {
    QPainter painter(&printer);
    for (int p = 1; p <= report.PageCount(); ++p) {
      // Each page after the first needs a new printer page before it is drawn.
      if (p > 1) printer.newPage();
      report.DrawPage(p, painter);
    }
  }
  const std::string n = std::to_string(report.PageCount());
  const std::string info = Shell("pdfinfo '" + pdf + "'");
  const auto at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  // atoi starts right after "Pages:" and skips the spaces before the count.
  EXPECT_EQ(std::atoi(info.c_str() + at + 6), report.PageCount()) << info;
  // -layout keeps the text in its printed layout, and "-" sends it to standard output for Shell to
  // capture.
  const std::string text = Shell("pdftotext -layout '" + pdf + "' -");
  for (int p = 1; p <= report.PageCount(); ++p)
    EXPECT_NE(text.find("Page " + std::to_string(p) + " of " + n), std::string::npos) << p;
  for (const std::string t : {"Mixora-Pelk3 Report", "Copper series", "Rack 40", "Solution 60",
                              "Preparation Setup Procedure", "Place the racks."})
    EXPECT_NE(text.find(t), std::string::npos) << t;
}

}  // namespace
}  // namespace mixora::report
