// The report command from the report dialog on: export, preview, printing a worksheet's
// report into a PDF file, and the errors on the way.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mixora/report/FPreview.h"
#include "mixora/report/FPrint.h"
#include "mixora/report/FSelectReport.h"
#include "mixora/report/omixorareport.h"
#include "mixora/report/oprinting.h"
#include "mixora/report/oreportcommand.h"
#include "mixora/report/tests/pdf_tools.h"
#include "mixora/report/tests/report_fixture.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/obusy.h"
#include "mixora/ui/tests/dialog_helpers.h"
#include "platform/testing/temp_folder.h"

namespace mixora::report {
namespace {

using dialogtest::TModalScript;
using testing::InOrder;
using testing::PdfPages;
using testing::PdfText;
using testing::TSheet;
using testing::TSheetSize;

// Rows of a worksheet whose report takes three A4 pages, with room for ten rows more or
// fewer.
constexpr int kThreePageRows = 110;

QStringList ThreePageHeaders() {
  return {QStringLiteral("Page 1 of 3"), QStringLiteral("Page 2 of 3"), QStringLiteral("Page 3 of 3")};
}

// Connects a real report command to a PDF printer in its own folder and to a scripted run of the
// dialogs. Member order matters here too: pdf reads dir, and printer reads pdf.
struct Command {
  platform::testing::TempFolder dir;
  QString pdf = QString::fromStdString(dir.file("report.pdf"));
  TPrinterChoice printer{false, pdf};
  TSheet sheet;
  int exported = 0;
  TReportRoute route;
  TModalScript script;

  // A4 is set so that the page count matches the 3 pages checked by the fixture test. Export only
  // counts its calls and checks that it was handed this fixture's worksheet.
  explicit Command(int rows = kThreePageRows) : sheet(Size(rows)) {
    printer.Printer().setPageSize(QPageSize(QPageSize::A4));
    route.Printer = &printer;
    route.Export = [this](QWidget*, TWorksheet& ws) {
      EXPECT_EQ(&ws, &*sheet);
      ++exported;
    };
  }
  static TSheetSize Size(int rows) {
    TSheetSize size;
    size.Rows = rows;
    return size;
  }
  // The report dialog's button to press.
  Command& Choose(const char* button) {
    // Each helper queues one script step for the next modal window and returns *this, so the steps
    // chain in the order the command opens its windows. A step fails when a window of another type
    // comes up.
    script.Then([button](QWidget* w) {
      auto* dlg = qobject_cast<TSelectReportForm*>(w);
      ASSERT_NE(dlg, nullptr) << "the report dialog, not " << w->metaObject()->className();
      dlg->Button(QString::fromLatin1(button))->click();
    });
    return *this;
  }
  // The print dialog: a range (from 0: all), copies, collation; then OK.
  Command& PrintDialog(int from = 0, int to = 0, int copies = 1, bool collate = false) {
    // A from of 0 leaves All chosen, so to is ignored; copies and collation are set every time.
    script.Then([=](QWidget* w) {
      auto* dlg = qobject_cast<TPrintForm*>(w);
      ASSERT_NE(dlg, nullptr) << "the print dialog, not " << w->metaObject()->className();
      if (from > 0) {
        dlg->PagesButton()->click();
        dlg->FromEdit()->setText(QString::number(from));
        dlg->ToEdit()->setText(QString::number(to));
      }
      dlg->CopiesEdit()->setText(QString::number(copies));
      dlg->CollateBox()->setChecked(collate);
      dlg->OkButton()->click();
    });
    return *this;
  }
  Command& Preview(const char* button) {
    script.Then([button](QWidget* w) {
      auto* form = qobject_cast<TPreviewForm*>(w);
      ASSERT_NE(form, nullptr) << "the preview, not " << w->metaObject()->className();
      // The preview must already hold the report's 3 pages before its button is pressed.
      EXPECT_EQ(form->Previewer()->TotalPages(), 3);
      form->Button(QString::fromLatin1(button))->click();
    });
    return *this;
  }
  void Run() { RunReportCommand(nullptr, *sheet, QStringLiteral("Mixora-Pelk3 - Copper series"), route); }
};

TEST(ReportCommand, TheFixtureTakesThreePagesWithRoomEitherWay) {
  platform::testing::TempFolder dir;
  TPrinterChoice printer(false, QString::fromStdString(dir.file("r.pdf")));
  printer.Printer().setPageSize(QPageSize(QPageSize::A4));
  // 100, 110 and 120 rows all give 3 pages, so a small change in row height or layout does not
  // break the tests built on kThreePageRows.
  for (int rows : {kThreePageRows - 10, kThreePageRows, kThreePageRows + 10}) {
    TSheet sheet(Command::Size(rows));
    TMixoraReport report(printer.Printer());
    report.SetWorksheet(*sheet);
    report.BuildPages();
    EXPECT_EQ(report.PageCount(), 3) << rows << " rows";
  }
}

TEST(ReportCommand, PrintsEveryPageIntoThePdf) {
  Command c;
  c.Choose("btnPrint").PrintDialog();
  c.Run();
  EXPECT_TRUE(c.script.Done());
  EXPECT_EQ(PdfPages(c.pdf), 3);
  const QString text = PdfText(c.pdf);
  EXPECT_TRUE(InOrder(text, ThreePageHeaders())) << text.toStdString();
  // Solution 110 is the last row's description, so its presence shows the whole worksheet reached
  // the PDF.
  EXPECT_TRUE(text.contains(QStringLiteral("Solution 110")));
}

TEST(ReportCommand, TwoUncollatedCopiesGiveSixPages) {
  Command c;
  c.Choose("btnPrint").PrintDialog(0, 0, 2, false);
  c.Run();
  EXPECT_EQ(PdfPages(c.pdf), 6);
  EXPECT_TRUE(InOrder(PdfText(c.pdf), ThreePageHeaders() + ThreePageHeaders()));
}

TEST(ReportCommand, FromThreeToTwoWritesNothing) {
  Command c;
  c.dir.Write("report.pdf", "old");
  // The dialog accepts the range 3 to 2, but nothing is printed. The existing file keeps its
  // content, and no error box is queued or expected.
  c.Choose("btnPrint").PrintDialog(3, 2);
  c.Run();
  EXPECT_TRUE(c.script.Done());
  EXPECT_EQ(c.dir.Read("report.pdf"), "old");
}

TEST(ReportCommand, PreviewThenPrint) {
  Command c;
  // Print in the preview opens the print dialog, and pages 2 to 3 give a 2-page PDF.
  c.Choose("btnPreview").Preview("btnPrint").PrintDialog(2, 3);
  c.Run();
  EXPECT_TRUE(c.script.Done());
  EXPECT_EQ(PdfPages(c.pdf), 2);
  EXPECT_TRUE(InOrder(PdfText(c.pdf), {QStringLiteral("Page 2 of 3"), QStringLiteral("Page 3 of 3")}));
}

TEST(ReportCommand, APreviewClosedPrintsNothing) {
  Command c;
  c.Choose("btnPreview").Preview("btnClose");
  c.Run();
  EXPECT_TRUE(c.script.Done());
  EXPECT_TRUE(c.dir.entries().empty());
}

TEST(ReportCommand, AWorksheetHandedOverDuringThePreviewOpensAfterwards) {
  // Busy is shared state, so it is reset before and after the test; a held or pending callback
  // then cannot leak into other tests.
  ui::Busy().Reset();
  Command c;
  int opened = 0;
  QObject context;
  c.Choose("btnPreview").script.Then([&](QWidget* w) {
    // A callback registered while the preview is open is held back. It runs after the command
    // returns, and qWaitFor keeps the event loop turning for up to 5 seconds so it can be
    // delivered.
    ui::Busy().WhenIdle(&context, [&] { ++opened; });
    EXPECT_EQ(opened, 0) << "held off while the preview is open";
    static_cast<TPreviewForm*>(w)->Button(QStringLiteral("btnClose"))->click();
  });
  c.Run();
  EXPECT_TRUE(c.script.Done());
  EXPECT_TRUE(QTest::qWaitFor([&] { return opened == 1; }, 5000));
  ui::Busy().Reset();
}

TEST(ReportCommand, ExportGoesToTheExportAndBuildsNoReport) {
  Command c;
  // Export goes straight to the route's Export, and neither a page store nor a PDF appears in the
  // folder.
  c.Choose("btnExport");
  c.Run();
  EXPECT_EQ(c.exported, 1);
  EXPECT_TRUE(c.dir.entries().empty());
}

TEST(ReportCommand, CloseStoresTheOptionsAndDoesNothingElse) {
  Command c;
  c.script.Then([](QWidget* w) {
    auto* dlg = qobject_cast<TSelectReportForm*>(w);
    ASSERT_NE(dlg, nullptr);
    dlg->TitleEdit()->setText(QStringLiteral("For the auditor"));
    dlg->Button(QStringLiteral("btnClose"))->click();
  });
  c.Run();
  EXPECT_EQ(c.sheet->SettingsText, "For the auditor");
  EXPECT_TRUE(c.sheet->Modified);
  EXPECT_EQ(c.exported, 0);
  EXPECT_TRUE(c.dir.entries().empty());
}

TEST(ReportCommand, APageStoreThatCannotBeMadeIsToldAndNothingPrints) {
  Command c;
  c.dir.Write("store", "a file where the folder should be");
  // The store folder path is a regular file, so making the page store fails before any print
  // dialog. Only the report dialog step and one answer are queued, and Done checks that nothing
  // more was expected.
  c.route.StoreFolder = c.dir.file("store");
  c.Choose("btnPrint").script.Answer();
  c.Run();
  EXPECT_TRUE(c.script.Done());
  ASSERT_EQ(c.script.Boxes.size(), 1);
  EXPECT_TRUE(c.script.Boxes[0].contains(QString::fromStdString(c.dir.file("store")))) << c.script.Boxes[0].toStdString();
  EXPECT_FALSE(QFile::exists(c.pdf));
}

TEST(ReportCommand, APrinterThatFailsIsToldWithItsNameAndReason) {
  Command c;
  c.dir.Write("blocker", "x");
  const QString target = QString::fromStdString(c.dir.file("blocker/report.pdf"));
  // The output name is changed on the printer itself after the choice was built, so the failure
  // comes at print time.
  c.printer.Printer().setOutputFileName(target);
  c.Choose("btnPrint").PrintDialog().script.Answer();
  c.Run();
  EXPECT_TRUE(c.script.Done());
  ASSERT_EQ(c.script.Boxes.size(), 1);
  EXPECT_TRUE(c.script.Boxes[0].startsWith(QStringLiteral("Unable to print on ") + target)) << c.script.Boxes[0].toStdString();
  EXPECT_EQ(c.dir.Read("blocker"), "x");
}

}  // namespace
}  // namespace mixora::report
