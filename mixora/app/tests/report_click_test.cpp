// "&Report..." in the main window: the report dialog on the open worksheet, whose options
// it stores back.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include "app_fixture.h"
#include "mixora/app/fmain.h"
#include "mixora/report/FSelectReport.h"
#include "mixora/report/oprinting.h"
#include "mixora/worksheet/oworksheet.h"

namespace {

using mixora::app::DataFolders;
using mixora::app::TMainForm;
using mixora::report::TSelectReportForm;

// Sends printing to a PDF file in the home folder and loads a worksheet with known report options.
// Modified is cleared so that the check at the end shows the dialog changed it.
TEST(ReportClick, OpensTheReportDialogOnTheWorksheetAndStoresItsOptions) {
  AppHome home;
  mixora::report::SetCurrentPrinter(
      std::make_unique<mixora::report::TPrinterChoice>(false, QString::fromStdString(home.dir.file("r.pdf"))));
  const std::string file = MakeWorksheetFile(home.dir.file("alpha.rps"), "Alpha");
  mixora::app::TMainOptions options{DataFolders(), {}};
  options.Server = BuiltServer();
  TMainForm w(std::move(options));
  w.show();
  w.StartUp();
  ASSERT_TRUE(w.LoadWorksheet(file));
  w.Worksheet()->SettingsText = "Alpha report";
  w.Worksheet()->SettingsFlag = 1;
  w.Worksheet()->Modified = false;

  QString title, label;
  bool seen = false;
  // The report button opens a modal dialog, so click() below does not return until it closes. This
  // timer fires inside the dialog's loop, reads its fields, toggles the settings box and closes
  // it. With no modal dialog, seen stays false.
  QTimer::singleShot(20, [&] {
    auto* dlg = qobject_cast<TSelectReportForm*>(QApplication::activeModalWidget());
    if (!dlg) return;
    seen = true;
    title = dlg->TitleEdit()->text();
    label = dlg->PrinterLabel()->text();
    dlg->SettingsBox()->click();
    dlg->Button(QStringLiteral("btnClose"))->click();
  });
  w.findChild<QPushButton*>(QStringLiteral("btnReport"))->click();
  ASSERT_TRUE(seen) << "no report dialog";
  EXPECT_EQ(title, "Alpha report");
  EXPECT_EQ(label, "Printer folder has no default printer");
  // The settings box click turned the flag from 1 to 0 and marked the worksheet changed.
  EXPECT_EQ(w.Worksheet()->SettingsFlag, 0);
  EXPECT_TRUE(w.Worksheet()->Modified);
  // The current printer is global, so it is cleared for the tests that follow.
  mixora::report::SetCurrentPrinter(nullptr);
}

}  // namespace
