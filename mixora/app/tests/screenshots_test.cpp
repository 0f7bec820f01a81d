// Pictures of the main window's pages, the message box and the checklist, written into the
// build tree for a person to look at (not compared with anything).
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "mixora/app/fmain.h"
#include "mixora/ui/fchecklist.h"
#include "mixora/grid/GrdTable.h"
#include "mixora/worksheet/oworksheet.h"

namespace {

// Creates SCREENSHOT_DIR if needed and writes the widget's grab as name.png. The failures are
// EXPECTs, so one missing picture still lets the rest be written.
void Save(QWidget& w, const QString& name) {
  QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
  const QString path = QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
  const QPixmap shot = w.grab();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(path)) << path.toStdString();
}

}  // namespace

TEST(Screenshots, PagesMessageBoxAndChecklist) {
  AppHome home;
  // The worksheet file is passed in the options' file list, so StartUp opens it.
  mixora::app::TMainForm w({mixora::app::DataFolders(), {MakeWorksheetFile(home.dir.file("demo.rps"), "Demo")}});
  w.resize(1000, 700);
  w.show();
  w.StartUp();
  // Pages 0 to 2 are saved as main-page1 to main-page3.
  for (int page = 0; page < 3; ++page) {
    w.ShowPage(page);
    Save(w, QStringLiteral("main-page%1").arg(page + 1));
  }
  auto box = mixora::ui::CreateMsgForm(&w, "Worksheet has been modified - save changes?",
                                       mixora::ui::mtConfirmation, mixora::ui::mbYesNoCancel);
  box->show();
  Save(*box, "message-box");
  mixora::ui::TChecklistForm checklist(&w);
  // A tab separates the rack column from the instruction. The third item has an empty rack part.
  checklist.AddItem("Rack 1\tPlace \"Source samples\" at position P2");
  checklist.AddItem("Rack 2\tPlace \"Target samples\" at position P3");
  checklist.AddItem("\tCheck the diluent bottle is full");
  checklist.SetNotes("Rinse the probe before the run.");
  checklist.show();
  Save(checklist, "checklist");
}

// The Setup and Worksheet pages with a worksheet of racks, components and rows: the tables,
// their colours (a mixed row, a row in error) and the mix-settings display.
TEST(Screenshots, RackAndSolutionTables) {
  AppHome home;
  const std::string path = home.dir.file("tables.rps");
  {
    // The worksheet and its lists live only in this block, so they are gone before the window
    // reads the file.
    mixora::TPelkLists lists;
    mixora::TWorksheet ws(&lists);
    ws.Name = "Tables";
    ws.SetRackCount(5);
    for (int r = 1; r <= 5; ++r) ws.SetRackCellText(r, mixora::kRackColDescription, "Rack " + std::to_string(r));
    ws.SetComponentCount(3);
    ws.GetComponent(1)->Name = "Cu";
    ws.GetComponent(2)->Name = "Zn";
    ws.SetRowCount(12);
    for (int r = 1; r <= 12; ++r) {
      ws.SetCellText(r, mixora::kColDescription, "Std " + std::to_string(r));
      ws.SetCellText(r, mixora::kColTargetRack, "2");
      ws.SetCellText(r, mixora::kColTargetTube, std::to_string(r));
      ws.SetCellText(r, mixora::kColTargetVolume, "10");
      // The first component column gets r % 4 + 1, so rows 1 to 4 hold 2, 3, 4, 1 and the pattern
      // repeats.
      ws.SetCellText(r, mixora::kColComponent + 1, std::to_string(r % 4 + 1));
      ws.SetCellText(r, mixora::kColComponent + 2, "0.5");
    }
    // Row 2 is flagged as mixed so that its colour shows in the picture.
    ws.GetRow(2)->SetFlag(mixora::kRowMixed, true);
    ws.SaveToFile(path);
  }
  mixora::app::TMainForm w({mixora::app::DataFolders(), {path}});
  w.resize(1000, 700);
  w.show();
  w.StartUp();
  ASSERT_NE(w.Worksheet(), nullptr);
  w.ShowPage(mixora::app::TMainForm::kPageSetup);
  Save(w, QStringLiteral("grids-page2"));
  w.ShowPage(mixora::app::TMainForm::kPageWorksheet);
  // An active cell at (4, 3) makes the selection visible in the Worksheet page picture.
  w.GridWorksheet()->SetActiveCell(4, 3);
  Save(w, QStringLiteral("grids-page3"));
}
