// The operator's main road through the window, on the real sampler server in demo mode with
// its delays scaled down: a new worksheet, cells typed and pasted, a run started after the
// checklist and watched, stopped after the current row and at once, saved and reloaded.
// Screenshots of the pages idle and mid-run and of the setup view go into the build tree.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app_fixture.h"
#include "mixora/app/fmain.h"
#include "mixora/app/fmaingrids.h"
#include "mixora/grid/GrdTable.h"
#include "mixora/run/oworker.h"
#include "mixora/services/odebuglog.h"
#include "mixora/ui/cdwgauge.h"
#include "mixora/ui/fchecklist.h"
#include "mixora/ui/fnewworksheet.h"
#include "mixora/ui/odrawplaten.h"

using mixora::app::DataFolders;
using mixora::app::TMainForm;
namespace ui = mixora::ui;

namespace {

bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    QTest::qWait(5);
  }
  return true;
}

void Shoot(QWidget* w, const QString& name) {
  QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
  w->grab().save(QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(name));
}

// Answers the modal windows as they open: the New dialog, the start and stop choices, the
// checklist and the message boxes (whose texts are kept). Each answer is set before the
// command that opens the window.
class TOperator : public QObject {
 public:
  std::function<void(QWidget*)> OnChecklist;  // before OK
  std::function<void(const QString&)> OnBox;   // before OK
  std::function<bool(QWidget*)> OnOther;       // any other window; true when handled
  QString StartChoice = QStringLiteral("btnMixAll");
  QString StopChoice;  // the button of the next stop dialog
  QStringList Boxes;
  QString NewName;
  int NewRows = 3;

  TOperator() {
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start(5);
  }

 private:
  void Tick() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || w == last_.data()) return;
    last_ = w;
    if (auto* box = qobject_cast<ui::TMessageForm*>(w)) {
      Boxes << box->Message()->text();
      if (OnBox) OnBox(Boxes.back());
      box->done(ui::mrOk);
    } else if (auto* list = qobject_cast<ui::TChecklistForm*>(w)) {
      if (OnChecklist) OnChecklist(list);
      list->accept();
    } else if (auto* form = qobject_cast<ui::TNewWorksheetForm*>(w)) {
      form->SetFields(NewName, QStringLiteral("Ann"), QStringLiteral("main road"), NewRows);
      form->btnOK->click();
    } else if (auto* b = w->findChild<QPushButton*>(QStringLiteral("btnNew"))) {
      b->click();
    } else if (auto* start = w->findChild<QPushButton*>(StartChoice)) {
      start->click();
    } else if (auto* stop = StopChoice.isEmpty() ? nullptr : w->findChild<QPushButton*>(StopChoice)) {
      stop->click();
    } else if (OnOther && OnOther(w)) {
    } else {
      ADD_FAILURE() << "unexpected window " << w->metaObject()->className();
      static_cast<QDialog*>(w)->reject();
    }
  }
  QTimer timer_;
  QPointer<QWidget> last_;
};

struct MainRoad : ::testing::Test {
  AppHome home;
  std::unique_ptr<TMainForm> w;
  TOperator op;

  // How fast the simulated instrument moves (0: at once). Slowly enough that the run is
  // still going when the window shows the start of its second row: at once, the worker can
  // end the run before the window (slower under X) has drawn its first events.
  virtual const char* TimeScale() const { return "0.1"; }

  void SetUp() override {
    ::setenv("OSTREL64_TIME_SCALE", TimeScale(), 1);
    mixora::SetTraceOn(true);
    mixora::OpenTraceLog(home.dir.file("Mixora"));
    mixora::app::TMainOptions options{DataFolders(), {"-demo"}};
    options.Server = BuiltServer();
    w = std::make_unique<TMainForm>(std::move(options));
    w->resize(1280, 860);
    w->show();
    w->activateWindow();
    w->StartUp();
    (void)QTest::qWaitForWindowActive(w.get());
    ASSERT_NE(w->Worker(), nullptr);
    w->Worker()->SetDelayScale(0);
    w->Worker()->SetBeeperOn(false);
    ASSERT_TRUE(WaitFor([&] { return w->Worker()->Link().Online(); }));
  }
  void TearDown() override {
    w.reset();
    mixora::SetTraceOn(false);
  }

  QPushButton* Button(const char* name) const { return w->findChild<QPushButton*>(QLatin1String(name)); }
  QString Label(const char* name) const { return w->findChild<QLabel*>(QLatin1String(name))->text(); }
  mixora::grid::TGrdTable* Grid() const { return w->GridWorksheet(); }

  // Types a text into a cell of the worksheet table as the operator does.
  void Type(int row, int col, const QString& text) {
    Grid()->SetActiveCell(row, col);
    ASSERT_TRUE(Grid()->StartEditing());
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : Grid()->findChildren<QLineEdit*>()) {
      if (e->isVisible()) editor = e;
    }
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    if (Grid()->InEditingState()) {
      EXPECT_TRUE(Grid()->StopEditing(true));
    }
  }
  // A worksheet of three rows, one typed and the others pasted as a block.
  void NewThreeRows(const QString& name) {
    op.NewName = name;
    w->LoadClick();
    ASSERT_NE(w->Worksheet(), nullptr);
    w->ShowPage(TMainForm::kPageWorksheet);
    // Row 1 typed: target rack 2 tube 1 (6 mL), from rack 1 tube 1 (2 mL).
    Type(1, 1, QStringLiteral("Sample A"));
    Type(1, 2, QStringLiteral("2"));
    Type(1, 3, QStringLiteral("1"));
    Type(1, 4, QStringLiteral("6"));
    Type(1, 5, QStringLiteral("1"));
    Type(1, 6, QStringLiteral("1"));
    Type(1, 7, QStringLiteral("2"));
    // Rows 2 and 3 pasted as one block, as another program copies it (LF line ends).
    Grid()->SetActiveCell(2, 1);
    Grid()->StartSelection(2, 1, false);
    Grid()->ExtendSelection(3, 7, false);
    QGuiApplication::clipboard()->setText(QStringLiteral("Sample B\t2\t2\t6\t1\t2\t2\nSample C\t2\t3\t6\t1\t3\t2\n"));
    const mixora::app::TPasteOutcome pasted = w->Grids().WorksheetPaste();
    EXPECT_EQ(pasted.stored, 14);
    EXPECT_EQ(pasted.refused, 0) << pasted.firstMessage;
  }
  std::vector<int> Mixed() const {
    std::vector<int> out;
    for (int r = 1; r <= w->Worksheet()->RowCount(); ++r) {
      if (w->Worksheet()->GetRow(r)->Flags & mixora::kRowMixed) out.push_back(r);
    }
    return out;
  }
  bool Idle() const { return w->Worker()->Mode() == 0 && Label("lblWorkerOp") == "Idle"; }
};

// The instrument moves slowly enough for the operator to stop it within a row.
struct MainRoadStopped : MainRoad {};

}  // namespace

TEST_F(MainRoad, NewTypedPastedRunSavedAndReloaded) {
  NewThreeRows(QStringLiteral("Road"));
  mixora::TWorksheet* ws = w->Worksheet();
  EXPECT_EQ(w->windowTitle(), "Road - Mixora-Pelk3");
  EXPECT_EQ(ws->RackCount(), 5);
  EXPECT_EQ(ws->GetCellText(1, 1), "Sample A");
  EXPECT_EQ(ws->GetCellText(3, 1), "Sample C");
  EXPECT_EQ(ws->GetCellText(3, 3), "3");
  for (int r = 1; r <= 3; ++r) EXPECT_TRUE(ws->GetRow(r)->Tips.empty()) << "row " << r << ": " << ws->GetRowTips(r, 0);

  // The platen view follows the active cell.
  Grid()->SetActiveCell(2, 6);
  EXPECT_EQ(w->Platen()->Caption(), "Sol'n 2: Source rack 1 tube 2");
  Grid()->SetActiveCell(3, 3);
  EXPECT_EQ(w->Platen()->Caption(), "Sol'n 3: Target rack 2 tube 3");
  for (int p = 0; p < 3; ++p) {
    w->ShowPage(p);
    Shoot(w.get(), QStringLiteral("mainroad-page%1-idle").arg(p + 1));
  }
  w->ShowPage(TMainForm::kPageWorksheet);

  // Mid-run, from the event of row 2's start: the buttons, the refusals, a screenshot.
  bool checked = false;
  op.OnChecklist = [&](QWidget*) {
    // The setup view's racks start off the platen and slide on: played to its last step, the
    // picture shows them where they are to be loaded.
    if (mixora::TAnimation* a = w->Animation()) {
      for (int i = 0; i < 2000 && a->StepIndex() < a->StepCount() - 1; ++i) a->Tick();
    }
    Shoot(w.get(), QStringLiteral("mainroad-setup-view"));
  };
  QObject::connect(w.get(), &TMainForm::workerEventShown, w.get(), [&](int code, int value, const QString&) {
    if (checked || code != mixora::kEvProgress || (value >> 16) != 2) return;
    checked = true;
    ASSERT_EQ(w->Worker()->Mode(), 1) << "the run ended before the window showed row 2's start";
    EXPECT_FALSE(Button("btnStart")->isEnabled());
    EXPECT_TRUE(Button("btnStop")->isEnabled());
    EXPECT_EQ(Label("lblWorkerOp"), "Pelk Mixing:");
    EXPECT_FALSE(w->Meter()->isHidden());
    const int boxes = static_cast<int>(op.Boxes.size());
    w->close();
    Button("btnClose")->click();
    EXPECT_TRUE(w->isVisible());
    QTest::keyClick(w.get(), Qt::Key_F7);  // no pad during a run
    EXPECT_TRUE(WaitFor([&] { return op.Boxes.size() >= boxes + 2u; }, 5));
    EXPECT_EQ(op.Boxes.value(boxes), "Cannot close worksheet until mixing completes");
    EXPECT_EQ(op.Boxes.value(boxes + 1), "Cannot close worksheet until mixing completes");
    for (int p = 0; p < 3; ++p) {
      w->ShowPage(p);
      Shoot(w.get(), QStringLiteral("mainroad-page%1-midrun").arg(p + 1));
    }
    w->ShowPage(TMainForm::kPageWorksheet);
  });
  // The run's last word: all three made (the worker clears its counters once it is idle).
  QString meterAtEnd;
  op.OnBox = [&](const QString& text) {
    if (text == "Sample preparation completed") meterAtEnd = w->Meter()->Caption();
  };
  ws->Modified = false;
  Button("btnStart")->click();
  ASSERT_TRUE(WaitFor([&] { return op.Boxes.contains("Sample preparation completed") && Idle(); }));
  EXPECT_TRUE(checked);
  EXPECT_EQ(Label("lblWorkerOp"), "Idle");
  EXPECT_EQ(meterAtEnd, "Mixed 3/3");
  EXPECT_TRUE(w->Meter()->isHidden());
  EXPECT_TRUE(Button("btnStart")->isEnabled());
  EXPECT_FALSE(Button("btnStop")->isEnabled());
  EXPECT_EQ(Mixed(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(ws->Modified);

  // The marks stay after Ctrl+S and a reload.
  QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(w->Worksheet()->Modified);
  const std::string file = w->Worksheet()->FileName;
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(w->LoadWorksheet(file));
  EXPECT_EQ(Mixed(), (std::vector<int>{1, 2, 3}));

  // The pad's Goto moves the probe and says where it is.
  w->ShowPage(TMainForm::kPageWorksheet);
  QString status;
  op.OnOther = [&](QWidget* pad) {
    auto* go = pad->findChild<QPushButton*>(QStringLiteral("btnGotoTube"));
    if (!go) return false;
    const QString before = Label("lblWorkerStatus");
    go->click();
    WaitFor([&] { return Label("lblWorkerStatus") != before && !Label("lblWorkerStatus").isEmpty(); }, 10);
    status = Label("lblWorkerStatus");
    Shoot(pad, QStringLiteral("mainroad-pad"));
    static_cast<QDialog*>(pad)->reject();
    return true;
  };
  QTest::keyClick(w.get(), Qt::Key_F7);
  EXPECT_FALSE(status.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return Idle(); }));

  // The trace holds the run from its start to idle.
  mixora::SetTraceOn(false);
  QFile trace(QString::fromStdString(home.dir.file("Mixoradebug.txt")));
  ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(trace.readAll());
  const auto started = text.indexOf("Mixing started");
  ASSERT_GE(started, 0) << text.toStdString();
  EXPECT_GT(text.indexOf("Idle", started), started);
}

TEST_F(MainRoadStopped, AfterTheCurrentRowAndNowFromRowOnesStart) {
  struct TCase {
    const char* button;
    std::vector<int> mixed;
  };
  for (const TCase& c : {TCase{"btnStopAfter", {1}}, TCase{"btnStopNow", {}}}) {
    SCOPED_TRACE(c.button);
    NewThreeRows(QStringLiteral("Stop"));
    ASSERT_NE(w->Worksheet(), nullptr);
    op.StopChoice = QLatin1String(c.button);
    bool stopped = false;
    mixora::TPelkState atStop;
    auto hook = QObject::connect(w.get(), &TMainForm::workerEventShown, w.get(), [&](int code, int value, const QString&) {
      if (stopped || code != mixora::kEvProgress || (value >> 16) != 1) return;
      stopped = true;
      w->StopClick();
      atStop = w->Worker()->Link().State();  // where the probe was when the stop was sent
    });
    // Where the probe is each time the instrument's state changes after the stop.
    std::vector<mixora::TPelkState> visited;
    auto watch = QObject::connect(w.get(), &TMainForm::workerEventShown, w.get(), [&](int code, int, const QString&) {
      if (stopped && code == 304) visited.push_back(w->Worker()->Link().State());
    });
    op.Boxes.clear();
    Button("btnStart")->click();
    ASSERT_TRUE(WaitFor([&] { return stopped && Idle(); }));
    QObject::disconnect(hook);
    EXPECT_EQ(Mixed(), c.mixed);
    QObject::disconnect(watch);
    if (c.mixed.empty()) {
      // No move to another tube after the stop: the probe stays where it was, or goes to the
      // rinse station for the closing rinse of a stopped run.
      visited.push_back(w->Worker()->Link().State());
      for (const mixora::TPelkState& at : visited) {
        const bool stayed = at.Rack == atStop.Rack && at.Tube == atStop.Tube;
        const bool rinse = at.Rack == 0 && at.Tube == 0;
        EXPECT_TRUE(stayed || rinse) << "rack " << at.Rack << " tube " << at.Tube;
      }
      ASSERT_FALSE(op.Boxes.isEmpty());
      EXPECT_TRUE(op.Boxes.back().contains("Sample preparation stopped")) << op.Boxes.back().toStdString();
    } else {
      EXPECT_TRUE(op.Boxes.contains("Sample preparation completed")) << op.Boxes.join('|').toStdString();
    }
    w->Worksheet()->Modified = false;
  }
}
