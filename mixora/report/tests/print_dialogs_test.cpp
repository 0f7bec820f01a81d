// The report dialog, the print dialog and printing into PDF files: pages, copies, ranges
// and a file that cannot be written.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "mixora/report/FPrint.h"
#include "mixora/report/FPreview.h"
#include "mixora/report/FReporting.h"
#include "mixora/report/FSelectReport.h"
#include "mixora/report/oprinting.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/tests/dialog_helpers.h"
#include "mixora/worksheet/oworksheet.h"
#include "mixora/report/tests/pdf_tools.h"
#include "platform/testing/temp_folder.h"

namespace mixora::report {
namespace {

using dialogtest::TModalScript;

// ---- PDF helpers

using testing::InOrder;
using testing::PdfPages;
using testing::PdfText;

// A document of `pages` pages, each saying which it is.
TDrawPage Numbered(int pages) {
  // The drawer ignores the paper size and writes one line per page, so the text extracted from the
  // PDF shows which pages were printed and in what order. The pixel size is a sixth of the
  // vertical resolution, which is a sixth of an inch. The text sits one inch right of and below
  // the origin, so the page looks the same at any printer resolution.
  return [pages](int page, QPainter& p) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(p.device()->logicalDpiY() / 6);
    p.setFont(font);
    p.drawText(QPoint(p.device()->logicalDpiX(), p.device()->logicalDpiY()),
               QStringLiteral("Page %1 of %2").arg(page).arg(pages));
  };
}

// Members are initialised in declaration order, so dir must come before file and file before
// printer, because each initialiser reads the member above it. Each instance gets an empty folder
// of its own, which lets the tests count its entries.
struct PdfPrinter {
  platform::testing::TempFolder dir;
  QString file = QString::fromStdString(dir.file("report.pdf"));
  TPrinterChoice printer{false, file};
};

// ---- Printing

TEST(Printing, RangesAndCopiesIntoAPdf) {
  struct Row {
    const char* name;
    TPrintJob job;
    int pages;           // -1: no file
    QStringList texts;   // in this order
  };
  // Each job gives from page, to page, copies and collation, then a text. pages is the page count
  // the PDF must have. A from page above the to page expects no drawing and no file at all.
  const Row rows[] = {
      {"all three", {1, 3, 1, false, "t"}, 3, {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}},
      {"two uncollated copies", {1, 3, 2, false, "t"}, 6,
       {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3", "Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}},
      {"two collated copies of 2..3", {2, 3, 2, true, "t"}, 4,
       {"Page 2 of 3", "Page 3 of 3", "Page 2 of 3", "Page 3 of 3"}},
      {"the middle page", {2, 2, 1, false, "t"}, 1, {"Page 2 of 3"}},
      {"from above to", {3, 2, 1, false, "t"}, -1, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PdfPrinter pdf;
    std::vector<int> drawn;
    const TDrawPage numbered = Numbered(3);
    // The wrapper records every page number the job asks for before drawing it, so the number of
    // callbacks can be checked against the PDF's page count.
    PrintPages(pdf.printer, r.job, [&](int page, QPainter& p) {
      drawn.push_back(page);
      numbered(page, p);
    });
    // A range from 3 to 2 must be stopped before any job starts: no callback has run and the
    // folder is still empty.
    if (r.pages < 0) {
      EXPECT_TRUE(drawn.empty());
      EXPECT_TRUE(pdf.dir.entries().empty()) << "no job begun, nothing written";
      continue;
    }
    // For two copies of pages 1 to 3 that is 3 pages times 2 copies, so 6 callbacks and 6 PDF
    // pages.
    EXPECT_EQ(static_cast<int>(drawn.size()), r.pages);
    EXPECT_EQ(PdfPages(pdf.file), r.pages);
    const QString text = PdfText(pdf.file);
    EXPECT_TRUE(InOrder(text, r.texts)) << text.toStdString();
  }
}

// This is the same refused range, this time over a file that already exists. No job is started, so
// the file is neither truncated nor replaced.
TEST(Printing, AFromAboveToLeavesAnExistingFileAlone) {
  PdfPrinter pdf;
  pdf.dir.Write("report.pdf", "old");
  PrintPages(pdf.printer, {3, 2, 1, false, "t"}, Numbered(3));
  EXPECT_EQ(pdf.dir.Read("report.pdf"), "old");
}

TEST(Printing, AFileThatCannotBeWrittenIsReportedWithItsNameAndReason) {
  platform::testing::TempFolder dir;
  // A regular file named blocker sits where the PDF's parent folder would be, so the output path
  // cannot be opened.
  dir.Write("blocker", "a file where a folder should be");
  const QString file = QString::fromStdString(dir.file("blocker/report.pdf"));
  TPrinterChoice printer(false, file);
  try {
    PrintPages(printer, {1, 1, 1, false, "t"}, Numbered(1));
    FAIL() << "printed into a file under a regular file";
  } catch (const EPrintError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(file.toStdString()), std::string::npos) << what;
    EXPECT_NE(what.find(": "), std::string::npos) << what;
  }
  // The failed print must neither remove nor overwrite the file that blocked it.
  EXPECT_EQ(dir.Read("blocker"), "a file where a folder should be");
}

// A disk that fills up in the middle of the job: a child process with a limit on file
// size prints a large document over an existing file.
TEST(Printing, APrinterFailingMidJobNamesItselfAndTheReasonAndKeepsTheOldFile) {
  PdfPrinter pdf;
  pdf.dir.Write("report.pdf", "old");
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Only the child runs this branch, so the file-size limit and the ignored signal never reach the
  // test process itself.
  if (child == 0) {
    ::close(pipefd[0]);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG, whose text is File too
    // large, instead of killing the child.
    std::signal(SIGXFSZ, SIG_IGN);
    // 20000 bytes is far below what 40 pages of 60 lines each need, so the limit is reached
    // partway through the job.
    rlimit limit{20000, 20000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The message stays printed unless an EPrintError is caught. The child ends with _exit, which
    // does not unwind the stack, so the child's copy of pdf never runs its TempFolder destructor
    // on the folder the parent still checks.
    std::string message = "printed";
    try {
      PrintPages(pdf.printer, {1, 40, 1, false, "t"}, [](int page, QPainter& p) {
        for (int i = 0; i < 60; ++i) {
          p.drawText(QPoint(100, 100 + i * 60), QStringLiteral("Page %1 line %2 with some words").arg(page).arg(i));
        }
      });
    } catch (const EPrintError& e) {
      message = e.what();
    }
    (void)!::write(pipefd[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(pipefd[1]);
  // The parent closed its own write end first, so read returns 0 once the child has exited and the
  // loop ends. The message may arrive in several chunks.
  std::string message;
  char buf[512];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  // waitpid reaps the child; its exit status is not examined.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_NE(message, "printed");
  EXPECT_NE(message.find(pdf.file.toStdString()), std::string::npos) << message;
  EXPECT_NE(message.find("File too large"), std::string::npos) << message;
  // The old content survives and the folder holds report.pdf alone, so any partial output written
  // before the failure has been removed.
  EXPECT_EQ(pdf.dir.Read("report.pdf"), "old");
  EXPECT_EQ(pdf.dir.entries().size(), 1u) << "no temporary file left";
}

TEST(Printing, WithoutASystemPrinterTheLabelSaysSoAndAPdfIsWritten) {
  PdfPrinter pdf;
  // A choice built from false and a file name reports no system printer, uses the PDF writer and
  // already points Printer() at that file.
  EXPECT_FALSE(pdf.printer.HasSystemPrinter());
  EXPECT_TRUE(pdf.printer.IsPdf());
  EXPECT_EQ(pdf.printer.Label(), "Printer folder has no default printer");
  EXPECT_EQ(pdf.printer.Printer().outputFileName(), pdf.file);
}

// ---- The print dialog

TEST(PrintDialog, EntriesOnOk) {
  // box is the refusal text expected; the want fields are checked only when the dialog accepts.
  struct Row {
    const char* name;
    bool pages;
    const char *from, *to, *copies;
    bool collate;
    QString box;  // "" when accepted
    int wantFrom, wantTo, wantCopies;
    const char* focus;  // the edit that gets the focus after a refusal
  };
  // With TotalPages 5, All ignores the range edits, so even a to of x is accepted and gives pages
  // 1 to 5. The range 4 to 2 is accepted here and only prints nothing later. For from, the values
  // 0, 6, 2a and a number past 32 bits are all refused. Copies are checked even when All is
  // chosen.
  const Row rows[] = {
      {"all", false, "7", "x", "2", true, "", 1, 5, 2, nullptr},
      {"a range", true, "2", "4", "1", false, "", 2, 4, 1, nullptr},
      {"from above to is accepted", true, "4", "2", "3", false, "", 4, 2, 3, nullptr},
      {"blanks around a number", true, " 3 ", "5", " 1", false, "", 3, 5, 1, nullptr},
      {"from 0", true, "0", "2", "1", false, "Invalid 'from' page entry", 0, 0, 0, "editFrom"},
      {"from beyond the report", true, "6", "2", "1", false, "Invalid 'from' page entry", 0, 0, 0, "editFrom"},
      {"from not a number", true, "2a", "2", "1", false, "Invalid 'from' page entry", 0, 0, 0, "editFrom"},
      {"from beyond 32 bits", true, "99999999999", "2", "1", false, "Invalid 'from' page entry", 0, 0, 0,
       "editFrom"},
      {"to blank", true, "1", "", "1", false, "Invalid 'to' page entry", 0, 0, 0, "editTo"},
      {"to beyond the report", true, "1", "6", "1", false, "Invalid 'to' page entry", 0, 0, 0, "editTo"},
      {"no copies", false, "", "", "0", false, "Invalid number of copies specified", 0, 0, 0, "editCopies"},
      {"copies not a number", true, "1", "1", "1.5", false, "Invalid number of copies specified", 0, 0, 0,
       "editCopies"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TPrintForm dlg;
    dlg.TotalPages = 5;
    dlg.show();
    // Pages enables the range edits; without it they stay disabled and their text is not used.
    if (r.pages) dlg.PagesButton()->click();
    dlg.FromEdit()->setText(QString::fromLatin1(r.from));
    dlg.ToEdit()->setText(QString::fromLatin1(r.to));
    dlg.CopiesEdit()->setText(QString::fromLatin1(r.copies));
    dlg.CollateBox()->setChecked(r.collate);
    // The script must exist before OK is clicked, because the refusal box is raised during the
    // click. Answer is queued only when a box is expected, and Boxes collects the text of each box
    // shown.
    TModalScript script;
    if (!r.box.isEmpty()) script.Answer();
    dlg.OkButton()->click();
    if (r.box.isEmpty()) {
      EXPECT_FALSE(dlg.isVisible());
      EXPECT_EQ(dlg.result(), ui::mrOk);
      EXPECT_EQ(dlg.FromPage, r.wantFrom);
      EXPECT_EQ(dlg.ToPage, r.wantTo);
      EXPECT_EQ(dlg.Copies, r.wantCopies);
      EXPECT_EQ(dlg.Collate, r.collate);
    } else {
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_EQ(script.Boxes, QStringList{r.box});
      // After a refusal the dialog stays open, with the focus moved to the edit at fault.
      EXPECT_EQ(dlg.focusWidget()->objectName(), r.focus);
    }
  }
}

TEST(PrintDialog, OpensOnAllPagesAndTheRangeEditsFollowTheRadioButtons) {
  TPrintForm dlg;
  // With 4 pages, the All button names the count, and the range edits start at 1 and 4 but
  // disabled.
  dlg.TotalPages = 4;
  dlg.SetPrinterName(QStringLiteral("Office"));
  dlg.show();
  EXPECT_EQ(dlg.PrinterLabel()->text(), "Office");
  EXPECT_TRUE(dlg.AllButton()->isChecked());
  EXPECT_EQ(dlg.AllButton()->text(), "&All 4 pages");
  EXPECT_TRUE(dlg.PagesButton()->isEnabled());
  EXPECT_EQ(dlg.FromEdit()->text(), "1");
  EXPECT_EQ(dlg.ToEdit()->text(), "4");
  EXPECT_EQ(dlg.CopiesEdit()->text(), "1");
  EXPECT_FALSE(dlg.CollateBox()->isChecked());
  EXPECT_FALSE(dlg.FromEdit()->isEnabled());
  EXPECT_FALSE(dlg.ToLabel()->isEnabled());
  // Pages enables both edits and their labels; All disables them again.
  dlg.PagesButton()->click();
  EXPECT_TRUE(dlg.FromEdit()->isEnabled());
  EXPECT_TRUE(dlg.ToEdit()->isEnabled());
  EXPECT_TRUE(dlg.FromLabel()->isEnabled());
  dlg.AllButton()->click();
  EXPECT_FALSE(dlg.ToEdit()->isEnabled());
  dialogtest::Shoot(&dlg, QStringLiteral("print-dialog"));

  // With a single page the Pages choice is disabled, and the All text keeps its plural.
  TPrintForm one;
  one.TotalPages = 1;
  one.show();
  EXPECT_EQ(one.AllButton()->text(), "&All 1 pages");
  EXPECT_FALSE(one.PagesButton()->isEnabled());
}

// ---- The report dialog

struct Sheet {
  // Member order matters: dlg is built after ws and pdf, so SetOptions receives live objects, and
  // dlg is destroyed first.
  TWorksheet ws{nullptr};
  PdfPrinter pdf;
  TSelectReportForm dlg;
  Sheet() {
    ws.SettingsText = "Weekly standards";
    // A flag of 1 is shown as the checked settings box, and the settings text fills the title
    // edit.
    ws.SettingsFlag = 1;
    dlg.SetOptions(&ws, pdf.printer);
    dlg.show();
  }
};

TEST(SelectReport, ShowsTheWorksheetsOptionsAndTheMissingPrinter) {
  Sheet s;
  EXPECT_EQ(s.dlg.windowTitle(), "Select Report");
  EXPECT_EQ(s.dlg.PrinterLabel()->text(), "Printer folder has no default printer");
  EXPECT_EQ(s.dlg.TitleEdit()->text(), "Weekly standards");
  EXPECT_EQ(s.dlg.TitleEdit()->maxLength(), 70);
  EXPECT_TRUE(s.dlg.SettingsBox()->isChecked());
  // The PDF writer stands in for the printer.
  for (const char* b : {"btnPrint", "btnPreview", "btnSetup", "btnExport", "btnClose"}) {
    EXPECT_TRUE(s.dlg.Button(QString::fromLatin1(b))->isEnabled()) << b;
  }
  EXPECT_TRUE(s.dlg.Button(QStringLiteral("btnPreview"))->isDefault());
  dialogtest::Shoot(&s.dlg, QStringLiteral("select-report"));
}

TEST(SelectReport, EachButtonClosesWithItsResultAndStoresTheOptions) {
  struct Row {
    const char* button;
    int result;
  };
  // Print, Preview and Export close with their own result codes, and Close closes with mrOk. Each
  // one stores the edited title back into the worksheet and marks the worksheet modified.
  for (const Row& r : {Row{"btnPrint", mrPrint}, Row{"btnPreview", mrPreview}, Row{"btnExport", mrExport},
                       Row{"btnClose", ui::mrOk}}) {
    SCOPED_TRACE(r.button);
    Sheet s;
    s.dlg.TitleEdit()->setText(QStringLiteral("Monthly"));
    s.dlg.Button(QString::fromLatin1(r.button))->click();
    EXPECT_FALSE(s.dlg.isVisible());
    EXPECT_EQ(s.dlg.result(), r.result);
    EXPECT_EQ(s.ws.SettingsText, "Monthly");
    EXPECT_TRUE(s.ws.Modified);
  }
}

TEST(SelectReport, CloseAfterOnlyTheCheckBoxMarksTheWorksheetModified) {
  Sheet s;
  // Only the check box changes: the flag goes from 1 to 0, the title stays as it was, and that
  // change alone marks the worksheet modified.
  s.dlg.SettingsBox()->click();
  s.dlg.Button(QStringLiteral("btnClose"))->click();
  EXPECT_EQ(s.ws.SettingsFlag, 0);
  EXPECT_EQ(s.ws.SettingsText, "Weekly standards");
  EXPECT_TRUE(s.ws.Modified);
}

TEST(SelectReport, NothingChangedLeavesTheWorksheetUnmodified) {
  Sheet s;
  // reject still leaves the result at mrOk. Nothing was changed, so Modified stays false.
  s.dlg.reject();  // Escape or the close box
  EXPECT_EQ(s.dlg.result(), ui::mrOk);
  EXPECT_FALSE(s.ws.Modified);
}

TEST(SelectReport, SetupRunsThePrinterSetUpOnTheCurrentPrinter) {
  Sheet s;
  QPrinter* seen = nullptr;
  // The hook takes the place of the setup dialog and receives the QPrinter by reference. Comparing
  // addresses shows that it gets the printer choice's own object, and the report dialog stays open
  // afterwards.
  s.dlg.SetSetupDialog([&](QWidget*, QPrinter& printer) { seen = &printer; });
  s.dlg.Button(QStringLiteral("btnSetup"))->click();
  EXPECT_EQ(seen, &s.pdf.printer.Printer());
  EXPECT_TRUE(s.dlg.isVisible());
}

TEST(Reporting, ShowsItsMessageUnderTheCallersCaption) {
  // The form is visible straight after construction, with no call to show(), and it uses the
  // caption it was given as its title.
  auto wait = std::make_unique<TReportingForm>(QStringLiteral("Mixora-Pelk3 - Demo"));
  EXPECT_TRUE(wait->isVisible());
  EXPECT_EQ(wait->windowTitle(), "Mixora-Pelk3 - Demo");
  EXPECT_EQ(wait->Message()->text(), "Generating report...");
  dialogtest::Shoot(wait.get(), QStringLiteral("generating-report"));
}

// ---- Printing the page shown

TEST(PreviewPrint, PagePrintOnPageTwoOfThreeGivesOnePage) {
  PdfPrinter pdf;
  TPreviewForm form;
  form.SetPrinter(&pdf.printer);
  // The report has three pages of the numbered drawer on a 2100 by 2970 page. The preview is moved
  // to page 2 before the page print.
  form.SetReport({3, QRect(0, 0, 2100, 2970), Numbered(3)});
  form.show();
  form.Previewer()->SetPageNum(2);
  form.Button(QStringLiteral("btnPagePrint"))->click();
  // Only the page on show is printed: one PDF page that holds page 2's text and not page 1's.
  EXPECT_EQ(PdfPages(pdf.file), 1);
  const QString text = PdfText(pdf.file);
  EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of 3"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Page 1 of 3")));
}

TEST(PreviewPrint, APagePrintThatFailsSaysWhy) {
  platform::testing::TempFolder dir;
  dir.Write("blocker", "x");
  TPrinterChoice printer(false, QString::fromStdString(dir.file("blocker/p.pdf")));
  TPreviewForm form;
  form.SetPrinter(&printer);
  form.SetReport({1, QRect(0, 0, 2100, 2970), Numbered(1)});
  form.show();
  // The failure is reported in a message box rather than thrown out of the click. The script
  // answers that box and collects its text.
  TModalScript script;
  script.Answer();
  form.Button(QStringLiteral("btnPagePrint"))->click();
  ASSERT_EQ(script.Boxes.size(), 1);
  EXPECT_TRUE(script.Boxes[0].startsWith(QStringLiteral("Unable to print on ") + QString::fromStdString(dir.file("blocker/p.pdf"))))
      << script.Boxes[0].toStdString();
}

}  // namespace
}  // namespace mixora::report
