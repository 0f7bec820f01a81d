#include "mixora/app/fmain.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "app_fixture.h"
#include "mixora/run/oworker.h"
#include "mixora/services/oconfig.h"
#include "mixora/services/osettingspassword.h"
#include "mixora/ui/CHintStatusBarIcon.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/fchecklist.h"

using mixora::app::DataFolders;
using mixora::app::TMainForm;
namespace ui = mixora::ui;

namespace {

struct MainWindowTest : ::testing::Test {
  AppHome home;

  // A started window with these arguments.
  std::unique_ptr<TMainForm> Start(std::vector<std::string> args = {}) {
    mixora::app::TMainOptions options{DataFolders(), std::move(args)};
    options.Server = BuiltServer();
    auto w = std::make_unique<TMainForm>(std::move(options));
    w->show();
    w->StartUp();
    return w;
  }
  std::string Worksheets() const { return DataFolders().Worksheets; }
  static QString Title(const TMainForm& w) { return w.windowTitle(); }
};

}  // namespace

TEST_F(MainWindowTest, TitleAndPagesWithoutWorksheet) {
  auto w = Start();
  EXPECT_EQ(Title(*w), "<No worksheet> - Mixora-Pelk3");
  QTabWidget* pages = w->Pages();
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0), "&1. Filing");
  EXPECT_EQ(pages->tabText(1), "&2. Setup");
  EXPECT_EQ(pages->tabText(2), "&3. Worksheet");
  EXPECT_TRUE(pages->isTabVisible(0));
  EXPECT_FALSE(pages->isTabVisible(1));
  EXPECT_FALSE(pages->isTabVisible(2));
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_EQ(w->HelpContext(), 183);
  EXPECT_FALSE(w->findChild<QPushButton*>("btnSave")->isEnabled());
  // Alt+2 and Alt+3 do nothing while their tabs are hidden.
  QTest::keyClick(w.get(), Qt::Key_2, Qt::AltModifier);
  QTest::keyClick(w.get(), Qt::Key_3, Qt::AltModifier);
  EXPECT_EQ(pages->currentIndex(), 0);
}

// The start's hook runs once, before the window has made a widget of its own.
TEST_F(MainWindowTest, BeforeWidgetsRunsOnceBeforeTheFirstWidget) {
  const auto before = QApplication::allWidgets().size();
  int calls = 0;
  qsizetype widgetsThen = -1;
  mixora::app::TMainOptions options{DataFolders(), {}};
  options.Server = BuiltServer();
  options.BeforeWidgets = [&] {
    ++calls;
    widgetsThen = QApplication::allWidgets().size();
  };
  TMainForm w(std::move(options));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(widgetsThen, before + 1);  // the window itself
  EXPECT_GT(QApplication::allWidgets().size(), before + 10);
}

TEST_F(MainWindowTest, LoadShowsTheSetupPageAndRemembersTheFile) {
  const std::string file = MakeWorksheetFile(home.dir.file("alpha.rps"), "Alpha");
  auto w = Start();
  ASSERT_TRUE(w->LoadWorksheet(file));
  EXPECT_EQ(Title(*w), "Alpha - Mixora-Pelk3");
  EXPECT_EQ(w->Pages()->currentIndex(), 1);
  EXPECT_EQ(w->HelpContext(), 184);
  EXPECT_EQ(w->findChild<QLineEdit*>("editName")->text(), "Alpha");
  EXPECT_EQ(w->findChild<QLineEdit*>("editFilename")->text().toStdString(), file);
  EXPECT_EQ(w->Config().LastFileName, file);
  EXPECT_TRUE(w->findChild<QPushButton*>("btnSave")->isEnabled());

  const struct { Qt::Key key; int page; int help; } keys[] = {
      {Qt::Key_3, 2, 185}, {Qt::Key_1, 0, 183}, {Qt::Key_2, 1, 184}};
  for (const auto& k : keys) {
    QTest::keyClick(w.get(), k.key, Qt::AltModifier);
    EXPECT_EQ(w->Pages()->currentIndex(), k.page);
    EXPECT_EQ(w->HelpContext(), k.help);
  }
  // The last worksheet is in the settings file for the next start.
  mixora::TConfig saved(DataFolders().Config, nullptr);
  saved.Load();
  EXPECT_EQ(saved.LastFileName, file);
}

// The window shows before its worksheet is loaded. What the load changes in the tables of the
// page it shows (scroll bars that come or go, the layouts after them) is settled before the
// first frame: the first frame is the one that stays, painted once.
// The program starts its window before showing it (the page its worksheet opens on is the
// one laid out and shown); a window shown first and started then ends the same.
TEST_F(MainWindowTest, TheFirstFrameAfterTheStartIsTheFinalOne) {
  const std::string file = MakeWorksheetFile(home.dir.file("alpha.rps"), "Alpha");
  for (const bool startFirst : {true, false}) {
    mixora::app::TMainOptions options{DataFolders(), {file}};
    options.Server = BuiltServer();
    auto w = std::make_unique<TMainForm>(std::move(options));
    if (startFirst) {
      w->StartUp();
      w->show();
    } else {
      w->show();
      w->StartUp();
    }
    ASSERT_EQ(w->Pages()->currentIndex(), TMainForm::kPageSetup) << startFirst;
    const auto tables = w->Pages()->currentWidget()->findChildren<QAbstractScrollArea*>();
    ASSERT_GE(tables.size(), 2);  // the rack table and the mix settings
    auto viewports = [&] {
      std::vector<std::string> out;  // "name: width x height"
      for (const QAbstractScrollArea* t : tables)
        out.push_back(t->objectName().toStdString() + ": " + std::to_string(t->viewport()->width()) + " x " +
                      std::to_string(t->viewport()->height()));
      return out;
    };
    const std::vector<std::string> first = viewports();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(viewports(), first) << startFirst;
  }
}

// As the program starts its window: the Filing page's controls are made only when that page
// shows, or a moment after the first frame, and then hold what the window holds by then.
TEST_F(MainWindowTest, TheFilingPageMadeLaterHoldsTheWindowsState) {
  const std::string file = MakeWorksheetFile(home.dir.file("alpha.rps"), "Alpha");
  struct Case {
    std::vector<std::string> args;
    bool byKey;  // Alt+1 before the moment comes; otherwise the wait for it
  };
  const Case cases[] = {{{file}, false}, {{file}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byKey);
    mixora::TRunSnapshot snap;
    mixora::app::TMainOptions options{DataFolders(), c.args};
    options.Server = BuiltServer();
    options.FilingPageLater = true;
    auto w = std::make_unique<TMainForm>(std::move(options));
    w->StartUp();
    EXPECT_EQ(w->findChild<QPushButton*>("btnLoad"), nullptr);
    // What the page's controls show changes meanwhile: a run starts and locks the window.
    w->SetWorkerView([&] { return snap; });
    snap.Mode = 1;
    w->WorkerEvent(101, 0, {});
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(w->Pages()->currentIndex(), TMainForm::kPageSetup);
    if (c.byKey) {
      QTest::keyClick(w.get(), Qt::Key_1, Qt::AltModifier);
      EXPECT_EQ(w->Pages()->currentIndex(), TMainForm::kPageFiling);
      EXPECT_NE(w->findChild<QPushButton*>("btnLoad"), nullptr);
    }
    QTRY_VERIFY(w->findChild<QPushButton*>("btnLoad") != nullptr);
    EXPECT_EQ(w->findChild<QLineEdit*>("editName")->text(), "Alpha");
    EXPECT_EQ(w->findChild<QLineEdit*>("editFilename")->text().toStdString(), file);
    EXPECT_TRUE(w->findChild<QPushButton*>("btnSave")->isEnabled());
    EXPECT_FALSE(w->findChild<QPushButton*>("btnLoad")->isEnabled());
    EXPECT_FALSE(w->findChild<QLineEdit*>("editName")->isEnabled());
    snap = {};
    w->WorkerEvent(100, 0, {});
    EXPECT_TRUE(w->findChild<QPushButton*>("btnLoad")->isEnabled());
    EXPECT_TRUE(w->findChild<QLineEdit*>("editName")->isEnabled());
    // Its commands are those of a page made with the window.
    QTest::keyClick(w->findChild<QLineEdit*>("editOperator"), Qt::Key_X);
    EXPECT_TRUE(w->Worksheet()->Modified);
    EXPECT_EQ(w->Worksheet()->Operator.back(), 'x');
  }
}

// With no worksheet the window opens on the Filing page: its controls are there when it shows.
TEST_F(MainWindowTest, TheFilingPageShownFirstIsMadeBeforeTheWindowShows) {
  mixora::app::TMainOptions options{DataFolders(), {}};
  options.Server = BuiltServer();
  options.FilingPageLater = true;
  auto w = std::make_unique<TMainForm>(std::move(options));
  w->StartUp();
  ASSERT_EQ(w->Pages()->currentIndex(), TMainForm::kPageFiling);
  w->show();
  ASSERT_NE(w->findChild<QPushButton*>("btnLoad"), nullptr);
  EXPECT_TRUE(w->findChild<QPushButton*>("btnLoad")->isEnabled());
  EXPECT_FALSE(w->findChild<QPushButton*>("btnSave")->isEnabled());
  EXPECT_TRUE(w->findChild<QLineEdit*>("editName")->text().isEmpty());
}

// The settings are read at start-up: a window that goes before it (a worksheet loaded
// meanwhile) leaves the operator's settings file as it was.
TEST_F(MainWindowTest, AWindowGoneBeforeItsStartUpKeepsTheSettingsFile) {
  const std::string last = MakeWorksheetFile(home.dir.file("last.rps"), "Last");
  const std::string other = MakeWorksheetFile(home.dir.file("other.rps"), "Other");
  mixora::app::MakeDataFolders(DataFolders());
  {
    mixora::TConfig config(DataFolders().Config, nullptr);
    config.LastFileName = last;
    config.Save();
  }
  {
    mixora::app::TMainOptions options{DataFolders(), {}};
    options.Server = BuiltServer();
    TMainForm w(std::move(options));
    ASSERT_TRUE(w.LoadWorksheet(other));
  }
  mixora::TConfig saved(DataFolders().Config, nullptr);
  saved.Load();
  EXPECT_EQ(saved.LastFileName, last);
}

TEST_F(MainWindowTest, StartOpensTheCommandLineWorksheetElseTheLastOne) {
  const std::string a = MakeWorksheetFile(home.dir.file("a.rps"), "A");
  const std::string b = MakeWorksheetFile(home.dir.file("b.rps"), "B");
  {
    auto w = Start({"-demo", a});  // an absolute path starting with "/" is a path
    ASSERT_TRUE(w->Worksheet());
    EXPECT_EQ(w->Worksheet()->Name, "A");
  }
  {
    auto w = Start({});
    ASSERT_TRUE(w->Worksheet());  // the last one
    EXPECT_EQ(w->Worksheet()->Name, "A");
    ASSERT_TRUE(w->LoadWorksheet(b));
  }
  auto w = Start({});
  ASSERT_TRUE(w->Worksheet());
  EXPECT_EQ(w->Worksheet()->Name, "B");
}

TEST_F(MainWindowTest, AGoneLastWorksheetIsToldAndKeptInTheSettings) {
  const std::string a = MakeWorksheetFile(home.dir.file("a.rps"), "A");
  { Start({a}); }
  std::filesystem::remove(a);
  QString text;
  AnswerNextBox(ui::mrOk, &text);
  auto w = Start({});
  EXPECT_EQ(w->Worksheet(), nullptr);
  EXPECT_TRUE(text.contains(QString::fromStdString(a))) << text.toStdString();
  EXPECT_EQ(w->Pages()->currentIndex(), 0);
  EXPECT_EQ(w->Config().LastFileName, a);
}

TEST_F(MainWindowTest, AFileThatFailsToLoadLeavesTheOpenWorksheet) {
  const std::string a = MakeWorksheetFile(home.dir.file("a.rps"), "A");
  const std::string notWorksheet = home.dir.Write("notes.rps", "just some text\n");
  std::string cut = platform::testing::ReadFile(a);
  cut.resize(cut.size() / 2);
  const std::string damaged = home.dir.Write("damaged.rps", cut);
  auto w = Start({a});
  w->Worksheet()->Modified = true;
  for (const std::string& bad : {notWorksheet, damaged, home.dir.file("missing.rps")}) {
    QString text;
    AnswerNextBox(ui::mrOk, &text);
    EXPECT_FALSE(w->LoadWorksheet(bad));
    EXPECT_TRUE(text.contains(QString::fromStdString(bad))) << text.toStdString();
    ASSERT_TRUE(w->Worksheet());
    EXPECT_EQ(w->Worksheet()->Name, "A");
    EXPECT_TRUE(w->Worksheet()->Modified);  // nothing of the edit lost
    EXPECT_EQ(w->Config().LastFileName, a);
  }
}

TEST_F(MainWindowTest, CtrlSSavesIntoTheWorksheetFolder) {
  auto w = Start({MakeWorksheetFile(home.dir.file("a.rps"), "Alpha")});
  auto* name = w->findChild<QLineEdit*>("editName");
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, "Beta");
  EXPECT_TRUE(w->Worksheet()->Modified);
  EXPECT_EQ(Title(*w), "Beta - Mixora-Pelk3");
  QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
  const std::string saved = Worksheets() + "Beta.rps";
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(w->Worksheet()->Modified);
  EXPECT_EQ(w->Config().LastFileName, saved);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Worksheets()), {}), 1);
}

TEST_F(MainWindowTest, AFailedSaveKeepsTheLastFileSetting) {
  const std::string a = MakeWorksheetFile(home.dir.file("a.rps"), "A");
  auto w = Start({a});
  // A file where the worksheet folder should be: the save cannot write.
  std::filesystem::remove_all(Worksheets());
  home.dir.Write("data/Mixora/Worksheets", "in the way");
  QString text;
  AnswerNextBox(ui::mrOk, &text);
  w->Worksheet()->Modified = true;
  EXPECT_FALSE(w->SaveWorksheet());
  EXPECT_TRUE(text.startsWith("Unable to save worksheet")) << text.toStdString();
  EXPECT_EQ(w->Config().LastFileName, a);
  EXPECT_TRUE(w->Worksheet()->Modified);
}

TEST_F(MainWindowTest, ANameWithInvalidCharactersIsRefused) {
  auto w = Start({MakeWorksheetFile(home.dir.file("a.rps"), "A")});
  for (const char* name : {"a?b", "x/y", "   ", "c:d"}) {
    w->Worksheet()->Name = name;
    QString text;
    AnswerNextBox(ui::mrOk, &text);
    EXPECT_FALSE(w->SaveWorksheet()) << name;
    EXPECT_EQ(text, "Worksheet name needs valid filename characters (invalid characters are <;>\"?:\\'*/,|)");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Worksheets()), {}), 0);
}

TEST_F(MainWindowTest, SavingOverAnotherFileAsksFirst) {
  auto w = Start({MakeWorksheetFile(home.dir.file("a.rps"), "Alpha")});
  ASSERT_TRUE(w->SaveWorksheet());  // a new file: no question
  const std::string other = MakeWorksheetFile(Worksheets() + "Other.rps", "Other", 1);
  const std::string before = platform::testing::ReadFile(other);
  w->Worksheet()->Name = "Other";
  QString text;
  int asked = 0;
  AnswerNextBox(ui::mrNo, &text, &asked);
  EXPECT_FALSE(w->SaveWorksheet());
  EXPECT_EQ(text.toStdString(), "File \"" + other + "\" already exists - overwrite?");
  EXPECT_EQ(platform::testing::ReadFile(other), before);
  EXPECT_EQ(w->Config().LastFileName, Worksheets() + "Alpha.rps");

  AnswerNextBox(ui::mrYes, nullptr, &asked);
  EXPECT_TRUE(w->SaveWorksheet());
  EXPECT_NE(platform::testing::ReadFile(other), before);
  // Saving again under the name it was saved as asks nothing.
  EXPECT_TRUE(w->SaveWorksheet());
  EXPECT_EQ(asked, 2);
}

TEST_F(MainWindowTest, QuerySaveFollowsTheAnswer) {
  const struct { int answer; bool result; bool saved; } cases[] = {
      {ui::mrYes, true, true}, {ui::mrNo, true, false}, {ui::mrCancel, false, false}};
  for (const auto& c : cases) {
    AppHome fresh;
    auto w = Start({MakeWorksheetFile(fresh.dir.file("a.rps"), "Q")});
    w->Worksheet()->Modified = true;
    int asked = 0;
    AnswerNextBox(c.answer, nullptr, &asked);
    EXPECT_EQ(w->QuerySave(), c.result) << c.answer;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(std::filesystem::exists(DataFolders().Worksheets + "Q.rps"), c.saved) << c.answer;
  }
  // Not modified: no question.
  auto w = Start({MakeWorksheetFile(home.dir.file("b.rps"), "B")});
  EXPECT_TRUE(w->QuerySave());
}

// The Exit button asks the same questions as the close box.
TEST_F(MainWindowTest, ExitButtonAsksTheCloseQuestions) {
  auto w = Start({MakeWorksheetFile(home.dir.file("a.rps"), "A")});
  w->Worksheet()->Modified = true;
  auto* exit = w->findChild<QPushButton*>("btnClose");
  int asked = 0;
  AnswerNextBox(ui::mrCancel, nullptr, &asked);
  exit->click();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(w->isVisible());

  AnswerNextBox(ui::mrCancel, nullptr, &asked);
  w->close();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(w->isVisible());

  AnswerNextBox(ui::mrNo, nullptr, &asked);
  exit->click();
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(w->isVisible());
}

// A worksheet handed over while a dialog is open waits until it closes, then gets the save
// question like any other load.
TEST_F(MainWindowTest, AForwardedPathWaitsForTheOpenDialog) {
  auto w = Start({MakeWorksheetFile(home.dir.file("a.rps"), "A")});
  const std::string b = MakeWorksheetFile(home.dir.file("b.rps"), "B");
  std::string duringDialog;
  QTimer::singleShot(0, [&] {
    w->OpenRequested(QString::fromStdString(b));
    QCoreApplication::processEvents();
    duringDialog = w->Worksheet()->Name;
    QApplication::activeModalWidget()->close();
  });
  ui::ShowMsgBox(w.get(), "Busy", ui::mtInformation, 0, ui::mbOKOnly);
  EXPECT_EQ(duringDialog, "A");
  QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(w->Worksheet()->Name), QString("B"), 3000);

  // Handed over while modified: the save question decides.
  const std::string c = MakeWorksheetFile(home.dir.file("c.rps"), "C");
  w->Worksheet()->Modified = true;
  AnswerNextBox(ui::mrCancel);
  w->OpenRequested(QString::fromStdString(c));
  QTest::qWait(50);
  EXPECT_EQ(w->Worksheet()->Name, "B");
}

TEST_F(MainWindowTest, AForwardedFileThatIsNoWorksheetIsToldAndIgnored) {
  auto w = Start({MakeWorksheetFile(home.dir.file("a.rps"), "A")});
  const std::string junk = home.dir.Write("junk.rps", std::string(100, 'x'));
  QString text;
  AnswerNextBox(ui::mrOk, &text);
  w->OpenRequested(QString::fromStdString(junk));
  QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 3000);
  EXPECT_TRUE(text.contains("junk.rps"));
  EXPECT_EQ(w->Worksheet()->Name, "A");
}

TEST_F(MainWindowTest, PadlockFollowsTheSettingsLock) {
  // (stored password, clicks, typed password, protected after, image after)
  const struct { const char* stored; int clicks; const char* typed; bool locked; int image; } cases[] = {
      {"", 0, "", false, 1},          // no password: open
      {"abc", 0, "", true, 0},        // a password: locked at start
      {"abc", 1, "abc", false, 1},    // the right password unlocks
      {"abc", 1, "xyz", true, 0},     // a wrong one does not
      {"abc", 2, "abc", true, 0},     // unlocked, one click locks without asking
      {"", 1, "new", true, 0},        // a first password locks
  };
  for (const auto& c : cases) {
    AppHome fresh;
    if (*c.stored) {
      std::string stored, error;
      ASSERT_TRUE(mixora::ScramblePassword(c.stored, stored, error));
      mixora::TSettingsPasswordStore store(DataFolders().Config);
      std::filesystem::create_directories(DataFolders().Config);
      store.Password = stored;
      ASSERT_EQ(store.Save(), "");
    }
    auto w = Start();
    int prompts = 0;
    w->SetPasswordPrompt([&](bool, std::string& password) {
      ++prompts;
      password = c.typed;
      return true;
    });
    for (int i = 0; i < c.clicks; ++i) {
      if (std::string(c.typed) == "xyz") AnswerNextBox(ui::mrOk);
      if (i == 0) {
        QTest::keyClick(w.get(), Qt::Key_L, Qt::ControlModifier);
      } else {
        emit w->Padlock()->clicked();
      }
    }
    EXPECT_EQ(w->SettingsProtected(), c.locked) << c.stored << " " << c.clicks << " " << c.typed;
    EXPECT_EQ(w->Padlock()->ImageIndex(), c.image) << c.stored << " " << c.clicks << " " << c.typed;
    EXPECT_LE(prompts, 1);
  }
  // A first password is stored scrambled and found at the next start.
  AppHome fresh;
  {
    auto w = Start();
    w->SetPasswordPrompt([](bool isNew, std::string& password) {
      EXPECT_TRUE(isNew);
      password = "pw1";
      return true;
    });
    w->PadlockClick();
  }
  auto w = Start();
  EXPECT_TRUE(w->SettingsProtected());
  EXPECT_EQ(w->Password(), "pw1");
}

TEST_F(MainWindowTest, LinkIconFollowsTheLinkState) {
  auto w = Start();
  EXPECT_EQ(w->LinkIcon()->ImageIndex(), 0);
  EXPECT_EQ(w->LinkIcon()->ImageCount(), 4);
  const struct { int state; int image; } cases[] = {{2, 2}, {3, 3}, {1, 1}, {0, 0}, {7, 0}, {-1, 0}};
  for (const auto& c : cases) {
    w->SetLinkState(c.state);
    EXPECT_EQ(w->LinkIcon()->ImageIndex(), c.image) << c.state;
  }
  // A link event shows the state the worker holds now, whatever the event carried.
  ASSERT_NE(w->Worker(), nullptr);
  w->OnEvent(306, 3, {});
  EXPECT_EQ(w->LinkIcon()->ImageIndex(), w->Worker()->Snapshot().Link.Status);
}

TEST_F(MainWindowTest, DemoModeBringsTheLinkOnline) {
  auto w = Start({"-demo"});
  ASSERT_NE(w->Worker(), nullptr);
  EXPECT_TRUE(w->Worker()->Link().Online());
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->LinkIcon()->ImageIndex() == 2; }, 5000))
      << w->LinkIcon()->ImageIndex();
}

namespace {
// Asks the operator from the worker's thread, as a run does, and keeps the answer.
struct TAskAction : mixora::TUserBase {
  std::atomic<int>* answer;
  explicit TAskAction(std::atomic<int>* a) : answer(a) {}
  void Execute(mixora::TWorker& w) override {
    *answer = w.Prompt(mixora::kPromptPause, "Paused\rContinue?", "") ? 1 : 0;
  }
};
}  // namespace

TEST_F(MainWindowTest, AWorkerPromptReachesTheMessageBoxAndItsAnswerGoesBack) {
  auto w = Start({"-demo"});
  mixora::TWorker* worker = w->Worker();
  ASSERT_NE(worker, nullptr);
  worker->SetBeeperOn(false);
  worker->SetDelayScale(0);
  // (the button pressed, the answer the worker receives)
  const struct { int press; int answer; } cases[] = {{ui::mrOk, 1}, {ui::mrCancel, 0}};
  worker->UserStart(nullptr, "pad");
  for (const auto& c : cases) {
    std::atomic<int> answer{-1};
    QString text;
    AnswerNextBox(c.press, &text);
    worker->UserAction(std::make_unique<TAskAction>(&answer));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.load() != -1; }, 10000)) << c.press;
    EXPECT_EQ(answer.load(), c.answer) << c.press;
    EXPECT_EQ(text, "Paused\nContinue?");
  }
  worker->UserStop();
  // A busy worker keeps the window open and says why.
  QString why;
  worker->UserStart(nullptr, "pad");
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker->Mode() == 2; }, 5000));
  AnswerNextBox(ui::mrOk, &why);
  EXPECT_FALSE(w->CanClose());
  EXPECT_EQ(why, "Cannot close worksheet until current Pelk operation is complete");
  worker->UserStop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker->Mode() == 0; }, 5000));
  EXPECT_TRUE(w->CanClose());
}

TEST_F(MainWindowTest, PromptsUseTheMessageBox) {
  auto w = Start();
  // (mode, the button pressed, the answer, the box's type caption)
  const struct { int mode; int press; bool answer; const char* caption; } cases[] = {
      {0, ui::mrOk, true, "Information"},    {0, ui::mrCancel, false, "Information"},
      {2, ui::mrOk, true, "Error"},          {3, ui::mrOk, true, "Information"},
      {4, ui::mrOk, true, "Information"},    {4, ui::mrCancel, false, "Information"},
      {5, ui::mrCancel, false, "Information"}, {6, ui::mrYes, true, "Confirm"},
      {6, ui::mrNo, false, "Confirm"},
  };
  for (const auto& c : cases) {
    QString text, caption;
    QTimer::singleShot(0, [&] { caption = QApplication::activeModalWidget()->windowTitle(); });
    AnswerNextBox(c.press, &text);
    EXPECT_EQ(w->ShowPrompt(c.mode, "Line one\rLine two"), c.answer) << c.mode;
    EXPECT_EQ(text, "Line one\nLine two");
    EXPECT_EQ(caption, QString("Mixora-Pelk3 - ") + c.caption) << c.mode;
  }
}

TEST_F(MainWindowTest, ChecklistShowsTheItemsAndNotes) {
  auto w = Start();
  for (bool ok : {true, false}) {
    int items = -1;
    QString notes;
    QTimer::singleShot(0, [&] {
      auto* form = qobject_cast<ui::TChecklistForm*>(QApplication::activeModalWidget());
      ASSERT_TRUE(form);
      items = form->List()->topLevelItemCount();
      notes = form->Notes()->toPlainText();
      (ok ? form->OkButton() : form->CancelButton())->click();
    });
    EXPECT_EQ(w->ShowChecklist({"Rack 1\tPlace at P2", "\tand check the caps"}, "Rinse first"), ok);
    EXPECT_EQ(items, 2);
    EXPECT_EQ(notes, "Rinse first");
  }
}

TEST_F(MainWindowTest, ADamagedSettingsFileGivesTheDefaults) {
  std::filesystem::create_directories(DataFolders().Config);
  const char raw[] = "\x00\xff[default\nlastfilename=\x01\x02";
  home.dir.Write("config/Mixora/mixora.ini", std::string(raw, sizeof raw - 1) + std::string(3000, '\xfe'));
  auto w = Start();
  EXPECT_EQ(w->Worksheet(), nullptr);
  EXPECT_TRUE(w->Config().SpeechOn);
}
