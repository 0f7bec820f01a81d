// Pictures of the main window's pages, the message box and the checklist, written into the
// build tree for a person to look at (not compared with anything).
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "mixora/app/fmain.h"
#include "mixora/ui/fchecklist.h"

namespace {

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
  mixora::app::TMainForm w({mixora::app::DataFolders(), {MakeWorksheetFile(home.dir.file("demo.rps"), "Demo")}});
  w.resize(1000, 700);
  w.show();
  w.StartUp();
  for (int page = 0; page < 3; ++page) {
    w.ShowPage(page);
    Save(w, QStringLiteral("main-page%1").arg(page + 1));
  }
  auto box = mixora::ui::CreateMsgForm(&w, "Worksheet has been modified - save changes?",
                                       mixora::ui::mtConfirmation, mixora::ui::mbYesNoCancel);
  box->show();
  Save(*box, "message-box");
  mixora::ui::TChecklistForm checklist(&w);
  checklist.AddItem("Rack 1\tPlace \"Source samples\" at position P2");
  checklist.AddItem("Rack 2\tPlace \"Target samples\" at position P3");
  checklist.AddItem("\tCheck the diluent bottle is full");
  checklist.SetNotes("Rinse the probe before the run.");
  checklist.show();
  Save(checklist, "checklist");
}
