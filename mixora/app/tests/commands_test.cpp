// The main window's commands, the worker's events and the platen views: the events fed
// through a fake view of the worker (a snapshot the test sets), the commands against the
// real server in demo mode.
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app_fixture.h"
#include "mixora/app/fmain.h"
#include "mixora/app/fmaingrids.h"
#include "mixora/grid/GrdTCCBx.h"
#include "mixora/grid/GrdTable.h"
#include "mixora/run/oworker.h"
#include "mixora/services/oconfig.h"
#include "mixora/ui/CHintStatusBarIcon.h"
#include "mixora/ui/cdwgauge.h"
#include "mixora/ui/fcalcconc.h"
#include "mixora/ui/fnewworksheet.h"
#include "mixora/ui/fsolncomponents.h"
#include "mixora/ui/ochoicedialog.h"
#include "mixora/ui/odrawplaten.h"
#include "mixora/ui/ohelp.h"

using mixora::TRunSnapshot;
using mixora::app::DataFolders;
using mixora::app::TMainForm;
namespace ui = mixora::ui;

namespace {

// Runs `step` on the next modal window other than `previous` (looked for for at most 5 s).
void OnModal(std::function<void(QWidget*)> step, QPointer<QWidget> previous = {}, int triesLeft = 500) {
  // A modal window runs its own event loop and the call that opened it does not return until it
  // closes, so this timer is armed before the command and fires inside that loop. It polls every
  // 10 ms, and each retry passes one try fewer: 500 tries of 10 ms give the 5 s limit.
  QTimer::singleShot(10, [=] {
    QWidget* w = QApplication::activeModalWidget();
    // The search goes on while there is no modal window, while the active one is still `previous`
    // (the one whose button opens the next has not yet brought it up), or while the new one is not
    // yet visible.
    if (!w || w == previous.data() || !w->isVisible()) {
      // A fresh single-shot timer is armed for each try, so only one poll is ever pending for a
      // call.
      if (triesLeft > 0) OnModal(step, previous, triesLeft - 1);
      else ADD_FAILURE() << "no modal window opened";
      return;
    }
    // `step` runs inside the modal window's own loop; whatever it clicks may open a further modal
    // window, which again needs its own OnModal armed first.
    step(w);
  });
}

// Clicks the button of that object name in the next modal window.
void ClickInModal(const QString& button, QPointer<QWidget> previous = {}) {
  // The button is found by object name among all of the window's children, not only its direct
  // ones.
  OnModal([button](QWidget* w) {
    auto* b = w->findChild<QPushButton*>(button);
    // Without the button the window is rejected, so the command that opened it returns and the
    // test goes on to report the failure rather than hang.
    if (!b) {
      ADD_FAILURE() << "no button " << button.toStdString();
      static_cast<QDialog*>(w)->reject();
      return;
    }
    b->click();
  }, previous);
}

// Waits, with the event loop running, until `done` (at most 20 s).
bool WaitUntil(const std::function<bool()>& done) {
  // A steady clock keeps the 20 s limit from moving if the system time is changed during the test.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    // Waiting with QTest::qWait runs the event loop, so timers, queued signals and the worker's
    // events are handled between two checks of `done`.
    QTest::qWait(10);
  }
  return true;
}

// Each test gets its own AppHome, so settings, folders and the single-instance lock are private to
// it, and help requests are recorded in `opened` instead of being opened.
struct CommandsTest : ::testing::Test {
  AppHome home;
  std::vector<QUrl> opened;
  void SetUp() override {
    ::setenv("OSTREL64_TIME_SCALE", "0", 1);
    // The opener reports every URL as opened; the tests compare the recorded URLs with
    // THelp::PageOf of the expected context.
    ui::THelp::SetOpener([this](const QUrl& url) {
      opened.push_back(url);
      return true;
    });
  }
  // The opener captures this fixture, so it is reset once the test ends and no later test writes
  // into a vector that no longer exists.
  void TearDown() override { ui::THelp::Reset(); }

  // Every test but the guard test starts through here, with `-demo` unless other arguments are
  // given; the tests check right after it returns that the server is bound, so StartUp is where
  // the binding happens.
  std::unique_ptr<TMainForm> Start(std::vector<std::string> args = {"-demo"}) {
    mixora::app::TMainOptions options{DataFolders(), std::move(args)};
    options.Server = BuiltServer();
    auto w = std::make_unique<TMainForm>(std::move(options));
    w->show();
    w->StartUp();
    return w;
  }
  // A new worksheet through the Load button's dialog and the New dialog.
  static void New(TMainForm& w, const QString& name, int rows) {
    // Both hooks are armed before LoadClick, which blocks. The outer one acts on the Load button's
    // choice dialog: it arms the inner one with that dialog as `previous` and only then clicks
    // New, so the inner one waits for the New dialog instead of taking the choice dialog again.
    OnModal([name, rows](QWidget* choice) {
      QPointer<QWidget> first = choice;
      OnModal([name, rows](QWidget* dlg) {
        auto* form = qobject_cast<ui::TNewWorksheetForm*>(dlg);
        ASSERT_NE(form, nullptr);
        // The third field is passed as the text "three"; the tests then check only the name, the
        // operator and the row count.
        form->SetFields(name, QStringLiteral("Ann"), QStringLiteral("three"), rows);
        form->btnOK->click();
      }, first);
      // The click opens the New dialog from inside the choice dialog's loop; once OK closes it,
      // LoadClick returns with the new worksheet.
      choice->findChild<QPushButton*>(QStringLiteral("btnNew"))->click();
    });
    w.LoadClick();
  }
  // Buttons and labels are found by object name, so a renamed widget in the window makes these
  // helpers fail.
  static QPushButton* Button(TMainForm& w, const char* name) { return w.findChild<QPushButton*>(QLatin1String(name)); }
  static QString Label(TMainForm& w, const char* name) { return w.findChild<QLabel*>(QLatin1String(name))->text(); }
};

// Rack 2's first tube is the target of row 1, rack 1's second tube its source, and
// component 0 comes from rack 3's fifth tube.
void TwoTubesAndAComponent(mixora::TWorksheet& ws) {
  // The tubes set here are the ones the platen tests look for: rack 1 tube 2 as row 1's source,
  // rack 2 tube 1 as its target, rack 3 tube 5 as component 0's source.
  mixora::TSolnRow* row = ws.GetRow(1);
  row->TargetRack = 2;
  row->TargetTube = 1;
  row->SourceRack = 1;
  row->SourceTube = 2;
  row->SourceVolume = 1;
  ws.GetComponent(0)->SourceRack = 3;
  ws.GetComponent(0)->SourceTube = 5;
  // Row 1 takes a volume of 2 from component 0, so the component's tube is in use by a row.
  row->GetCol(0)->Volume = 2;
  // Row 2 gets only a target, rack 2 tube 4: the tube that is drawn as mixed once row 2 is
  // flagged, and that a click selects row 2 through.
  ws.GetRow(2)->TargetRack = 2;
  ws.GetRow(2)->TargetTube = 4;
}

}  // namespace

TEST_F(CommandsTest, NewGivesTheTitleTheSetupPageAndTheFiveDefaultRacks) {
  auto w = Start();
  ASSERT_TRUE(w->Worker()->Link().Bound());
  New(*w, QStringLiteral("Three"), 3);
  ASSERT_NE(w->Worksheet(), nullptr);
  // The title is the worksheet's name, a dash and the program's name.
  EXPECT_EQ(w->windowTitle(), "Three - Mixora-Pelk3");
  EXPECT_EQ(w->Pages()->currentIndex(), TMainForm::kPageSetup);
  mixora::TWorksheet& ws = *w->Worksheet();
  EXPECT_EQ(ws.RowCount(), 3);
  EXPECT_EQ(ws.Operator, "Ann");
  // Each default rack: the instrument's type id, its caption, and its platen position; rack 4
  // stands at position 0, ahead of the others.
  struct {
    int id;
    const char* caption;
    int position;
  } const racks[] = {{90, "Source samples", 1}, {90, "Target samples", 2}, {21, "Source bulk standards", 3},
                     {6, "Target standards and QC", 0}, {11, "Source standard spikes", 4}};
  ASSERT_EQ(ws.RackCount(), 5);
  for (int i = 0; i < 5; ++i) {
    const mixora::TRackNum* rack = ws.GetRack(i + 1);
    // Racks are numbered from 1 while the table is indexed from 0; the id is looked up in the demo
    // instrument's own list of rack types, so the rack's GUID must match that type's.
    const mixora::TRackType* type = w->Worker()->Link().RackTypes().FindById(static_cast<std::uint8_t>(racks[i].id));
    ASSERT_NE(type, nullptr) << racks[i].id;
    EXPECT_EQ(rack->Guid, type->Guid()) << i;
    EXPECT_EQ(rack->Description, racks[i].caption);
    EXPECT_EQ(rack->Position, racks[i].position);
    // The rack table's drop-down offers the instrument's types and shows this rack's.
    void* data = nullptr;
    // The cell's data comes back through a void pointer; for the type column it is combo data,
    // whose ItemIndex must point into the window's list of rack type captions, at this rack's
    // type.
    w->GridRacks()->OnGetCellData(*w->GridRacks(), i + 1, mixora::kRackColType, data,
                                  mixora::grid::TGrdCellDataPurpose::forPaint);
    const auto* combo = static_cast<const mixora::grid::TGrdComboCellData*>(data);
    ASSERT_NE(combo, nullptr);
    ASSERT_GE(combo->ItemIndex, 0) << i;
    ASSERT_LT(combo->ItemIndex, static_cast<int>(w->Grids().RackTypeItems().size()));
    EXPECT_EQ(w->Grids().RackTypeItems()[static_cast<std::size_t>(combo->ItemIndex)], type->GetCaption());
  }
  EXPECT_EQ(ws.MixSettings[3], 120);
  EXPECT_EQ(ws.MixSettings[21], 50);
  // The platen named from the instrument's own list.
  const QString platen = w->findChild<QLineEdit*>("editPlatenType")->text();
  EXPECT_FALSE(platen.isEmpty());
  EXPECT_NE(platen, "<Unknown>");
}

// What the README's first command shows a new user: the shipped worksheet on the demo
// instrument, every rack of a type the instrument has, mix settings and positions to use.
TEST_F(CommandsTest, TheDemoWorksheetOpensReadyToRun) {
  // DEMO_WORKSHEET is the shipped worksheet's path given by the build; a path among the arguments
  // is loaded at start.
  auto w = Start({"-demo", DEMO_WORKSHEET});
  ASSERT_NE(w->Worksheet(), nullptr);
  const QString platen = w->findChild<QLineEdit*>("editPlatenType")->text();
  EXPECT_FALSE(platen.isEmpty());
  EXPECT_NE(platen, "<Unknown>");
  const mixora::TWorksheet& ws = *w->Worksheet();
  ASSERT_GT(ws.RackCount(), 0);
  for (int i = 1; i <= ws.RackCount(); ++i) {
    // Every rack's GUID must resolve to a type of the demo instrument with at least one tube.
    const mixora::TRackType* type = w->Worker()->Link().RackTypes().FindByGuid(ws.GetRack(i)->Guid);
    ASSERT_NE(type, nullptr) << "rack " << i;
    EXPECT_GT(type->NumberOfTubes(), 0) << "rack " << i << " is " << type->GetCaption();
  }
  EXPECT_GT(ws.MixSettings[3], 0);  // the diluent rate
  // "None" is the text the test treats as no position enabled.
  EXPECT_NE(ws.GetEnabledPositionsText(), "None");
}

// Events 100 to 306 from one table, through a fake view of the worker.
TEST_F(CommandsTest, WorkerEventsFromOneTable) {
  auto w = Start();
  New(*w, QStringLiteral("Events"), 3);
  ASSERT_NE(w->Worksheet(), nullptr);
  TwoTubesAndAComponent(*w->Worksheet());
  TRunSnapshot snap;
  // The view returns the local snapshot by value, and since it captures by reference each event
  // sees the changes the case's `before` made.
  w->SetWorkerView([&] { return snap; });
  mixora::TDWGauge* meter = w->Meter();
  mixora::TDrawPlaten* platen = w->Platen();
  const char* const idleButtons[] = {"btnStart", "btnPelk", "btnCustomRacks", "btnCommPort"};

  // Each case sets the snapshot, sends one event with its code, value and text, and checks the
  // window.
  struct TCase {
    const char* name;
    std::function<void()> before;  // sets the snapshot
    int code, value;
    std::string text;
    std::function<void()> check;
  };
  // The cases run in this order and build on each other: the 207 case expects the caption the 202
  // case wrote, and the 300 case expects the label the 303 case set. For 200 the value packs the
  // column below 65536 and the row above it: 9 + 5 * 65536 = 327689 marks column 9 of row 5.
  const std::vector<TCase> cases = {
      {"101 run started", [&] { snap.Mode = 1; snap.StatusText = "Moving to rack 2"; snap.StatusA = 2; snap.StatusB = 1; snap.Layout = {0, 1, 2}; },
       101, 0, "",
       [&] {
         // Code 101 with Mode 1 is a run: the meter shows, the idle commands are off and only Stop
         // is on.
         EXPECT_FALSE(meter->isHidden());
         for (const char* b : idleButtons) EXPECT_FALSE(Button(*w, b)->isEnabled()) << b;
         EXPECT_TRUE(Button(*w, "btnStop")->isEnabled());
         EXPECT_EQ(Label(*w, "lblWorkerOp"), "Pelk Mixing:");
         EXPECT_EQ(platen->Caption(), "Moving to rack 2");
         ASSERT_NE(platen->FindRack(2), nullptr);
         // The tube under the probe is taken from the snapshot: StatusA 2 as the rack and StatusB
         // 1 as the tube.
         EXPECT_EQ(platen->FindRack(2)->tubes[1].color, 0x0000FFu);  // under the probe
         EXPECT_EQ(platen->FindRack(2)->color, 0xFFFFFFu);
         EXPECT_EQ(platen->Legend().size(), 3u);
       }},
      {"200 marks column 9 and row 5", [] {}, 200, 9 + 5 * 65536, "",
       [&] { EXPECT_EQ(w->ProgressColumn(), 9); EXPECT_EQ(w->ProgressRow(), 5); }},
      {"200 moves the marks", [] {}, 200, 3 + 1 * 65536, "",
       [&] { EXPECT_EQ(w->ProgressColumn(), 3); EXPECT_EQ(w->ProgressRow(), 1); }},
      {"203 total 0: empty meter, caption still written", [&] { snap.SolutionsToMix = 0; snap.SolutionsMixed = 0; snap.CurrentOrdinal = 1; },
       203, 0, "",
       [&] { EXPECT_TRUE(meter->Segments().empty()); EXPECT_EQ(meter->Caption(), "Mixed 0/0"); }},
      {"203 one of four made, the second mixing", [&] { snap.SolutionsToMix = 4; snap.SolutionsMixed = 1; snap.CurrentOrdinal = 2; },
       203, 0, "",
       [&] {
         // With 4 to mix, 1 mixed and the second mixing, the meter has two segments: 0 to 1/4 =
         // 0.25 for the mixed one, 0.25 to 2/4 = 0.5 for the one in progress. With CurrentOrdinal
         // 0 in the next case no row is mixing, so only the mixed segment is left.
         ASSERT_EQ(meter->Segments().size(), 2u);
         EXPECT_EQ(meter->Segments()[0].color, 0xFFFF00u);
         EXPECT_EQ(meter->Segments()[0].text, "1 solutions mixed");
         EXPECT_DOUBLE_EQ(meter->Segments()[0].to, 0.25);
         EXPECT_EQ(meter->Segments()[1].color, 0x808000u);
         EXPECT_EQ(meter->Segments()[1].text, "Mixing in progress");
         EXPECT_DOUBLE_EQ(meter->Segments()[1].from, 0.25);
         EXPECT_DOUBLE_EQ(meter->Segments()[1].to, 0.5);
         EXPECT_EQ(meter->Caption(), "Mixed 1/4");
       }},
      {"203 between rows: one segment", [&] { snap.CurrentOrdinal = 0; snap.SolutionsMixed = 2; }, 203, 0, "",
       [&] { EXPECT_EQ(meter->Segments().size(), 1u); EXPECT_EQ(meter->Caption(), "Mixed 2/4"); }},
      {"202 row made", [&] { w->Worksheet()->Modified = false; snap.StatusText = "Row 1 made"; }, 202, 1, "",
       [&] { EXPECT_TRUE(w->Worksheet()->Modified); EXPECT_EQ(platen->Caption(), "Row 1 made"); }},
      {"206 setup view", [&] { snap.Planned = {0, 1, 2, 3}; }, 206, 0, "",
       [&] {
         // Code 206 with four planned racks starts an animated placement view of more than three
         // steps, with a two-entry legend.
         ASSERT_NE(w->Animation(), nullptr);
         EXPECT_TRUE(w->Animation()->Running());
         EXPECT_GT(w->Animation()->StepCount(), 3);
         EXPECT_TRUE(platen->PlacementView);
         EXPECT_EQ(platen->Caption(), "Racks needed to start mixing");
         EXPECT_EQ(platen->Legend().size(), 2u);
       }},
      {"207 setup view off", [] {}, 207, 0, "",
       [&] { EXPECT_EQ(w->Animation(), nullptr); EXPECT_FALSE(platen->PlacementView); EXPECT_EQ(platen->Caption(), "Row 1 made"); }},
      {"208 rack change view", [&] { snap.RackChangePosition = 1; snap.RackChangeRemove = 1; snap.RackChangePlace = 3; }, 208, 0, "",
       [&] {
         // Code 208 starts its own animation, with a three-entry legend whose first entry names
         // the rack to take out.
         ASSERT_NE(w->Animation(), nullptr);
         EXPECT_EQ(platen->Caption(), "Rack change");
         ASSERT_EQ(platen->Legend().size(), 3u);
         EXPECT_EQ(platen->Legend()[0].text, "rack to remove from sampler");
       }},
      {"209 rack change view off", [] {}, 209, 0, "", [&] { EXPECT_EQ(w->Animation(), nullptr); }},
      {"205 layout changed", [&] { snap.StatusText = "Rinsing"; snap.StatusA = snap.StatusB = 0; }, 205, 0, "",
       [&] { EXPECT_EQ(platen->Caption(), "Rinsing"); }},
      {"303 status text", [] {}, 303, 0, "Drawing 2 mL", [&] { EXPECT_EQ(Label(*w, "lblWorkerStatus"), "Drawing 2 mL"); }},
      {"300 diagnostic: nothing shown", [] {}, 300, 0, "debug", [&] { EXPECT_EQ(Label(*w, "lblWorkerStatus"), "Drawing 2 mL"); }},
      {"305 111002", [&] { opened.clear(); }, 305, 111002, "", [&] { ASSERT_EQ(opened.size(), 1u); EXPECT_EQ(opened[0], ui::THelp::PageOf(315)); }},
      {"305 111005", [&] { opened.clear(); }, 305, 111005, "", [&] { ASSERT_EQ(opened.size(), 1u); EXPECT_EQ(opened[0], ui::THelp::PageOf(310)); }},
      {"305 111006", [&] { opened.clear(); }, 305, 111006, "", [&] { ASSERT_EQ(opened.size(), 1u); EXPECT_EQ(opened[0], ui::THelp::PageOf(340)); }},
      {"305 111007", [&] { opened.clear(); }, 305, 111007, "", [&] { ASSERT_EQ(opened.size(), 1u); EXPECT_EQ(opened[0], ui::THelp::PageOf(340)); }},
      {"305 111003 does nothing", [&] { opened.clear(); }, 305, 111003, "", [&] { EXPECT_TRUE(opened.empty()); }},
      {"306 link moving", [&] { snap.Link.Status = 3; }, 306, 3, "", [&] { EXPECT_EQ(w->LinkIcon()->ImageIndex(), 3); }},
      {"306 an unknown state leaves the icon", [&] { snap.Link.Status = 7; }, 306, 7, "", [&] { EXPECT_EQ(w->LinkIcon()->ImageIndex(), 3); }},
      {"999 unknown code ignored", [] {}, 999, 0, "x", [&] { EXPECT_EQ(Label(*w, "lblWorkerOp"), "Pelk Mixing:"); }},
      {"100 idle", [&] { snap = {}; }, 100, 0, "",
       [&] {
         // After the snapshot is emptied, code 100 hides the meter, gives the idle commands back,
         // clears the status and the progress marks, and the platen falls back to the worksheet
         // view, whose caption starts with the active solution; the rfind at 0 is a test for that
         // prefix.
         EXPECT_TRUE(meter->isHidden());
         for (const char* b : idleButtons) EXPECT_TRUE(Button(*w, b)->isEnabled()) << b;
         EXPECT_FALSE(Button(*w, "btnStop")->isEnabled());
         EXPECT_EQ(Label(*w, "lblWorkerOp"), "Idle");
         EXPECT_EQ(Label(*w, "lblWorkerStatus"), "");
         EXPECT_EQ(w->ProgressColumn(), 0);
         EXPECT_EQ(platen->Caption().rfind("Sol'n 1:", 0), 0u) << platen->Caption();
       }},
      {"102 manual mode", [&] { snap.Mode = 2; snap.ManualCaption = "Control Pad:"; }, 102, 0, "",
       [&] {
         // Unlike a run, manual mode leaves Stop off as well, and the label shows the snapshot's
         // own caption.
         EXPECT_EQ(Label(*w, "lblWorkerOp"), "Control Pad:");
         for (const char* b : idleButtons) EXPECT_FALSE(Button(*w, b)->isEnabled()) << b;
         EXPECT_FALSE(Button(*w, "btnStop")->isEnabled());
       }},
      {"103 action done", [] {}, 103, 0, "Idle", [&] { EXPECT_EQ(Label(*w, "lblWorkerStatus"), "Idle"); }},
  };
  for (const TCase& c : cases) {
    // The trace names the failing case, since all share one loop.
    SCOPED_TRACE(c.name);
    c.before();
    w->WorkerEvent(c.code, c.value, c.text);
    c.check();
  }

  // 301 shows the text in an error box.
  QString seen;
  // Code 301 opens a modal error box and WorkerEvent blocks until it closes, so the answer is
  // armed first; the box's text comes back in `seen`.
  AnswerNextBox(ui::mrOk, &seen);
  w->WorkerEvent(301, 0, "Pelk3 is offline");
  EXPECT_EQ(seen, "Pelk3 is offline");
}

TEST_F(CommandsTest, PlatenViewsFollowTheWorkerState) {
  auto w = Start();
  New(*w, QStringLiteral("Views"), 3);
  ASSERT_NE(w->Worksheet(), nullptr);
  TwoTubesAndAComponent(*w->Worksheet());
  TRunSnapshot snap;
  w->SetWorkerView([&] { return snap; });
  mixora::TDrawPlaten* platen = w->Platen();

  // Idle: every view number draws the worksheet view, with no animation.
  w->UpdatePlaten(TMainForm::kViewSetup);
  EXPECT_EQ(w->Animation(), nullptr);
  EXPECT_FALSE(platen->PlacementView);
  // Active column 6: the source tube is selected, its rack white, the caption says where.
  w->SetActiveCell(1, 6);
  ASSERT_NE(platen->FindRack(1), nullptr);
  EXPECT_EQ(platen->FindRack(1)->tubes[2].color, 0x008000u);
  EXPECT_EQ(platen->FindRack(1)->color, 0xFFFFFFu);
  EXPECT_EQ(platen->FindRack(2)->tubes[1].color, platen->BlendColor(0x008000, 0xFFFFFF, 50));
  EXPECT_EQ(platen->Caption(), "Sol'n 1: Source rack 1 tube 2");
  ASSERT_EQ(platen->Legend().size(), 4u);
  EXPECT_EQ(platen->Legend()[1].text, "selected tube");
  // Column 2: the target.
  w->SetActiveCell(1, 2);
  EXPECT_EQ(platen->Caption(), "Sol'n 1: Target rack 2 tube 1");
  // A row made shows its target tube mixed.
  w->Worksheet()->GetRow(2)->SetFlag(mixora::kRowMixed, true);
  w->UpdatePlaten(0);
  EXPECT_EQ(platen->FindRack(2)->tubes[4].color, 0xFFFF00u);
  // Clicks select the cell naming the tube.
  w->SetActiveCell(1, 1);
  w->PlatenTubeClick(2, 1);
  EXPECT_EQ(w->ActiveColumn(), 3);
  w->PlatenTubeClick(1, 2);
  EXPECT_EQ(w->ActiveColumn(), 6);
  w->PlatenTubeClick(2, 4);  // row 2's target
  EXPECT_EQ(w->ActiveRow(), 2);
  EXPECT_EQ(w->ActiveColumn(), 3);
  w->PlatenTubeClick(3, 5);  // component 0
  EXPECT_EQ(w->ActiveRow(), 2);
  EXPECT_EQ(w->ActiveColumn(), 8);
  w->PlatenTubeClick(4, 9);  // nothing there
  EXPECT_EQ(w->ActiveColumn(), 8);

  // Mixing: view 0 leaves the view; a new animated view frees the one before.
  snap.Mode = 1;
  snap.StatusText = "Run";
  w->UpdatePlaten(TMainForm::kViewProgress);
  const std::string progress = platen->Caption();
  w->UpdatePlaten(0);
  EXPECT_EQ(platen->Caption(), progress);
  snap.Planned = {0, 1, 2};
  w->UpdatePlaten(TMainForm::kViewSetup);
  // The QPointer becomes null once the animation object is deleted, which shows that the rack
  // change view frees the setup view's animation.
  QPointer<mixora::TAnimation> first = w->Animation();
  ASSERT_FALSE(first.isNull());
  snap.Layout = {0, 1, 2};
  snap.RackChangePosition = 2;
  snap.RackChangeRemove = 2;
  snap.RackChangePlace = 3;
  w->UpdatePlaten(TMainForm::kViewRackChange);
  EXPECT_TRUE(first.isNull());
  ASSERT_NE(w->Animation(), nullptr);
  // Two hundred ticks run the animation past its last step.
  for (int i = 0; i < 200; ++i) w->Animation()->Tick();  // plays through without harm
  w->UpdatePlaten(TMainForm::kViewRackChangeOff);
  EXPECT_EQ(w->Animation(), nullptr);
  // Turning the rack change view off drops the animation and brings back the snapshot's status
  // text as the caption.
  EXPECT_EQ(platen->Caption(), "Run");
}

// The five racks of a new worksheet stand at their own positions of the instrument's built-in
// platen (rack corners in 0.1 mm: X down the drawing, Y across), not in one corner.
TEST_F(CommandsTest, RacksAreDrawnAtTheirPlatenPositions) {
  auto w = Start();
  // The window is given a fixed size before the platen is laid out; the expected rectangles are
  // computed from the layout's own scale and area.
  w->resize(1280, 860);
  New(*w, QStringLiteral("Places"), 3);
  ASSERT_NE(w->Worksheet(), nullptr);
  w->ShowPage(TMainForm::kPageWorksheet);
  mixora::TDrawPlaten* platen = w->Platen();
  w->UpdatePlaten(TMainForm::kViewWorksheet);
  ASSERT_NE(platen->PlatenType(), nullptr);
  EXPECT_EQ(platen->PlatenType()->Id(), 0);
  const mixora::TPlatenLayout& layout = platen->Layout();
  ASSERT_TRUE(layout.scaled);
  struct {
    int rack, position, x, y;
  } const expected[] = {{1, 1, 257, -110}, {2, 2, 1357, -110}, {3, 3, 2457, -110}, {4, 0, -102, 295}, {5, 4, 3557, 92}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.rack);
    const mixora::TDrawPlatenRackRec* rack = platen->FindRack(e.rack);
    ASSERT_NE(rack, nullptr);
    EXPECT_TRUE(rack->visible);
    EXPECT_EQ(rack->assignedPos, e.position);
    EXPECT_EQ(platen->Occupant(e.position), e.rack);
    // Each corner is converted to mm (rack 2: y -110 gives -11.0 mm, x 1357 gives 135.7 mm) and to
    // pixels with the layout's scale from the area's left and top.
    EXPECT_EQ(rack->rect.left, mixora::MmToPixel(e.y / 10.0, layout.scale, layout.area.left));
    EXPECT_EQ(rack->rect.top, mixora::MmToPixel(e.x / 10.0, layout.scale, layout.area.top));
    EXPECT_TRUE(platen->PlatenRect().Contains(rack->rect.left, rack->rect.top));
  }
  // The three long racks stand one below the other without overlapping.
  for (int a = 1; a <= 3; ++a) {
    for (int b = a + 1; b <= 3; ++b) {
      EXPECT_FALSE(platen->FindRack(a)->rect.ToQRect().intersects(platen->FindRack(b)->rect.ToQRect())) << a << " " << b;
    }
  }
  // A click on a tube where it is drawn names that tube.
  const mixora::TPixRect tube = platen->FindRack(2)->tubes[1].rect;
  ASSERT_FALSE(tube.Empty());
  // The tube's centre, with halves rounded down, must hit that same position, rack and tube.
  const auto hit = platen->HitTest((tube.left + tube.right) / 2, (tube.top + tube.bottom) / 2);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->pos, 2);
  EXPECT_EQ(hit->racknum, 2);
  EXPECT_EQ(hit->tube, 1);
}

// The components dialog opened from the window computes with the program's element data,
// and a component added there starts from the settings' values.
TEST_F(CommandsTest, ComponentsDialogGetsTheElementDataAndTheNewComponentSettings) {
  auto w = Start();
  New(*w, QStringLiteral("Elements"), 3);
  ASSERT_NE(w->Worksheet(), nullptr);
  ASSERT_NE(w->PeriodicTable(), nullptr);
  // The settings are set before the dialog opens; Add fills a new component from them, and the
  // concentration comes back with three decimals, "12.500".
  w->Config().ComponentName = "Std";
  w->Config().ComponentConc = 12.5f;
  w->Config().ComponentUnits = "ppb";
  bool seen = false;
  QStringList lines;
  QString name, conc, units, addedName, addedConc, addedUnits;
  // The components dialog's hook arms a second hook for the calculator, with the components dialog
  // as `previous`, before clicking the calculator's button.
  OnModal([&](QWidget* dlg) {
    auto* form = qobject_cast<ui::TSolnComponentsForm*>(dlg);
    ASSERT_NE(form, nullptr) << dlg->metaObject()->className();
    seen = true;
    // The dialog must be given the window's own element table, the same object, not a copy.
    EXPECT_EQ(form->Table, w->PeriodicTable());
    form->btnAdd->click();
    addedName = form->editName->text();
    addedConc = form->editConc->text();
    addedUnits = form->editConcUnits->text();
    QPointer<QWidget> components = dlg;
    OnModal([&](QWidget* calcWindow) {
      auto* calc = qobject_cast<ui::TCalcConcForm*>(calcWindow);
      ASSERT_NE(calc, nullptr) << calcWindow->metaObject()->className();
      calc->editCompound->setText(QStringLiteral("NaCl"));
      calc->editMass->setText(QStringLiteral("1"));
      calc->editVolume->setText(QStringLiteral("1000"));
      // The list is read after compound, mass and volume are set; the checks after the dialog
      // expect one line for sodium and one for chlorine among them.
      for (int i = 0; i < calc->lbCalcConcs->count(); ++i) lines << calc->lbCalcConcs->item(i)->text();
      for (int i = 0; i < calc->lbCalcConcs->count(); ++i) {
        if (calc->lbCalcConcs->item(i)->text().startsWith(QLatin1String("Sodium"))) calc->lbCalcConcs->setCurrentRow(i);
      }
      // OK on the calculator writes the chosen line's element, concentration and units into the
      // components dialog, where they are read before Cancel closes it.
      calc->btnOK->click();
    }, components);
    form->btnConcCalc->click();
    name = form->editName->text();
    conc = form->editConc->text();
    units = form->editConcUnits->text();
    form->btnCancel->click();
  });
  w->ComponentsClick();
  ASSERT_TRUE(seen);
  EXPECT_EQ(addedName, "Std");
  EXPECT_EQ(addedConc, "12.500");
  EXPECT_EQ(addedUnits, "ppb");
  // Without the table the calculator lists nothing; with it, one line per element.
  EXPECT_TRUE(lines.filter(QStringLiteral("Sodium")).size() == 1) << lines.join('|').toStdString();
  EXPECT_TRUE(lines.filter(QStringLiteral("Chlorine")).size() == 1) << lines.join('|').toStdString();
  EXPECT_EQ(name, "Sodium");
  EXPECT_FALSE(conc.isEmpty());
  EXPECT_NE(conc, "0.000");
  EXPECT_FALSE(units.isEmpty());
}

TEST_F(CommandsTest, CommandsRefuseWithTheirGuardTexts) {
  // No server: the instrument commands say the module is not initialized.
  mixora::app::TMainOptions options{DataFolders(), {}};
  // Both paths point at files that do not exist in the test's folder, so binding the server fails
  // at StartUp.
  options.Server.LibraryPath = home.dir.file("missing.so");
  options.Server.TypeLibraryPath = home.dir.file("missing.tlb");
  auto w = std::make_unique<TMainForm>(std::move(options));
  w->show();
  // The binding's error boxes are dismissed as they come.
  QTimer dismiss;
  // Every 5 ms any open message box is closed with OK, so the binding's error boxes cannot block
  // StartUp.
  QObject::connect(&dismiss, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<ui::TMessageForm*>(QApplication::activeModalWidget())) box->done(ui::mrOk);
  });
  dismiss.start(5);
  w->StartUp();
  ASSERT_FALSE(w->Worker()->Link().Bound());
  // The extra 300 ms lets any late box be closed; the timer is then stopped, or it would also
  // close the boxes the cases below want to read.
  QTest::qWait(300);
  dismiss.stop();
  const std::string file = MakeWorksheetFile(home.dir.file("g.rps"), "Guarded");
  // The worksheet is loaded by direct call, with no dialog.
  ASSERT_TRUE(w->LoadWorksheet(file));
  struct {
    void (TMainForm::*command)();
    const char* text;
  } const cases[] = {
      {&TMainForm::StartClick, "Pelk3 communications module not initialized. Unable to start worksheet mixing"},
      {&TMainForm::PelkClick, "Pelk3 communications module not initialized. Unable to start Pelk Control Pad"},
      {&TMainForm::RackSettingsClick, "Pelk3 communications module not initialized. Unable to edit rack settings"},
      {&TMainForm::CustomRacksClick, "Pelk3 communications module not initialized. Unable to customize racks"},
      {&TMainForm::CommPortClick, "Pelk3 communications module not initialized. Unable to edit comm port settings"},
  };
  // Each command is called through a member pointer after the answer is armed, as the refusal box
  // blocks until it closes.
  for (const auto& c : cases) {
    QString seen;
    AnswerNextBox(ui::mrOk, &seen);
    (w.get()->*c.command)();
    EXPECT_EQ(seen, c.text);
  }
  // The settings lock guards the mix settings; components and tasks only when set so.
  w->Config().ProtectComponentSetup = true;
  w->Config().ProtectTaskList = false;
  // The prompt answers every request with "abc" and accepts; the padlock is clicked only while
  // settings are open, and the assertion needs them protected afterwards.
  w->SetPasswordPrompt([](bool, std::string& p) { p = "abc"; return true; });
  if (!w->SettingsProtected()) w->PadlockClick();
  ASSERT_TRUE(w->SettingsProtected());
  for (auto command : {&TMainForm::MixSettingsClick, &TMainForm::ComponentsClick}) {
    QString seen;
    AnswerNextBox(ui::mrOk, &seen);
    (w.get()->*command)();
    EXPECT_EQ(seen, "This option is password protected - click status bar padlock icon for password access");
  }
  // Tasks are not protected: the task list opens.
  ClickInModal(QStringLiteral("btnCancel"));
  w->TasksClick();
  // Report without a worksheet.
  w->CloseWorksheet();
  QString seen;
  AnswerNextBox(ui::mrOk, &seen);
  w->ReportClick();
  EXPECT_EQ(seen, "No worksheet loaded");
}

TEST_F(CommandsTest, DuringARunTheCommandsThatChangeTheWorksheetAreOffAndF7DoesNothing) {
  auto w = Start();
  New(*w, QStringLiteral("Run"), 3);
  TRunSnapshot snap;
  // The pad runner only counts, so F7 and Pelk can be checked without a real pad.
  w->SetWorkerView([&] { return snap; });
  int pads = 0;
  w->SetPadRunner([&](TMainForm&) { ++pads; });
  w->ShowPage(TMainForm::kPageWorksheet);
  snap.Mode = 1;
  // Mode 1 with code 101 puts the window into the running state that the checks below rely on.
  w->WorkerEvent(101, 0, {});
  for (const char* name : {"btnStart", "btnPelk", "btnCustomRacks", "btnCommPort", "btnLoad", "btnComponents",
                           "btnMixSettings", "btnRackSettings", "btnTasks"}) {
    EXPECT_FALSE(Button(*w, name)->isEnabled()) << name;
  }
  EXPECT_FALSE(w->findChild<QLineEdit*>("editName")->isEnabled());
  // F7 during the run must neither run the pad nor open anything.
  QTest::keyClick(w.get(), Qt::Key_F7);
  EXPECT_EQ(pads, 0);
  // Even called directly, the commands leave a running worksheet alone.
  w->PelkClick();
  w->ComponentsClick();
  EXPECT_EQ(pads, 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  snap = {};
  // Code 100 with an empty snapshot returns the window to idle, which lets F7 run the pad, but
  // only on the worksheet page.
  w->WorkerEvent(100, 0, {});
  EXPECT_TRUE(w->findChild<QLineEdit*>("editName")->isEnabled());
  QTest::keyClick(w.get(), Qt::Key_F7);
  EXPECT_EQ(pads, 1);
  // Only on the worksheet page.
  w->ShowPage(TMainForm::kPageSetup);
  QTest::keyClick(w.get(), Qt::Key_F7);
  EXPECT_EQ(pads, 1);
}

TEST_F(CommandsTest, ManualModeIsLeftWhenTheFormOrThePadFails) {
  auto w = Start();
  New(*w, QStringLiteral("Manual"), 3);
  mixora::TWorker* worker = w->Worker();
  // The demo server must be online before the manual-mode commands can enter that mode.
  ASSERT_TRUE(WaitUntil([&] { return worker->Link().Online(); }));
  struct {
    const char* name;
    std::function<void()> arm;
    void (TMainForm::*command)();
  } const cases[] = {
      {"the wizard throws", [&] { w->SetServerForm([](TMainForm&, int) { throw std::runtime_error("form failed"); }); },
       &TMainForm::CustomRacksClick},
      {"the pad throws", [&] { w->SetPadRunner([](TMainForm&) { throw std::runtime_error("form failed"); }); },
       &TMainForm::PelkClick},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case makes one of the two forms throw; the text of the exception is shown in a box.
    c.arm();
    QString seen;
    AnswerNextBox(ui::mrOk, &seen);
    (w.get()->*c.command)();
    EXPECT_EQ(seen, "form failed");
    // The return to idle is waited for, with events running, rather than checked at once.
    ASSERT_TRUE(WaitUntil([&] { return worker->Mode() == 0 && Label(*w, "lblWorkerOp") == "Idle"; }));
    EXPECT_TRUE(Button(*w, "btnPelk")->isEnabled());
  }
  // A form that works: the manual mode's caption shows while it is open.
  QString caption;
  // The form waits inside itself until the worker is in mode 2 and the label shows the custom rack
  // caption, and records that caption while the form is open.
  w->SetServerForm([&](TMainForm& win, int form) {
    EXPECT_EQ(form, TMainForm::kFormCustomRacks);
    WaitUntil([&] { return win.Worker()->Mode() == 2 && Label(win, "lblWorkerOp") == "Custom Rack:"; });
    caption = Label(win, "lblWorkerOp");
  });
  w->CustomRacksClick();
  EXPECT_EQ(caption, "Custom Rack:");
  ASSERT_TRUE(WaitUntil([&] { return worker->Mode() == 0; }));
}

namespace {
// A field that refuses to give up the focus, as one holding a value it cannot take.
class TRefusingEdit : public QLineEdit {
 protected:
  void focusOutEvent(QFocusEvent* e) override {
    QLineEdit::focusOutEvent(e);
    // The base handling runs first; taking the focus back at once leaves the field holding it
    // after any attempt to move it away.
    setFocus();
  }
};
}  // namespace

TEST_F(CommandsTest, SaveStartAndExitStopWhenAnEditRefusesItsValue) {
  auto w = Start();
  New(*w, QStringLiteral("Refused"), 3);
  ASSERT_NE(w->Worksheet(), nullptr);
  auto* field = new TRefusingEdit;
  // The field goes into the Filing page's layout, which gives it a parent, so the window owns it
  // until it is deleted.
  w->Pages()->widget(TMainForm::kPageFiling)->layout()->addWidget(field);
  w->ShowPage(TMainForm::kPageFiling);
  w->activateWindow();
  field->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == field; }));
  // The path the worksheet would be saved to in the data folders; no file may exist there while
  // the field holds the focus.
  const std::string saved = *w->Worksheet()->GetFileName(DataFolders().Worksheets);
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(std::filesystem::exists(saved));
  w->StartClick();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no start dialog
  Button(*w, "btnClose")->click();
  // Exit is refused too: the window stays visible.
  EXPECT_TRUE(w->isVisible());
  // Once the field lets go, Ctrl+S saves.
  delete field;
  QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(w->Worksheet()->Modified);
}

// A click on a page tab leaves the focus on the tab bar: it holds no value to check, so Save,
// Start and Exit go on.
TEST_F(CommandsTest, SaveStartAndExitGoOnWithTheFocusOnThePageTabs) {
  auto w = Start();
  New(*w, QStringLiteral("Tabs"), 3);
  ASSERT_NE(w->Worksheet(), nullptr);
  // The tab widget's focus proxy is its tab bar, the widget a click on a page tab focuses.
  QWidget* tabs = w->Pages()->focusProxy();
  ASSERT_NE(tabs, nullptr);
  w->activateWindow();
  tabs->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == tabs; }));
  const std::string saved = *w->Worksheet()->GetFileName(DataFolders().Worksheets);
  QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(w->Worksheet()->Modified);
  bool asked = false;
  // The start dialog is armed to be rejected, so StartClick returns after asking.
  OnModal([&](QWidget* start) {
    asked = true;
    static_cast<QDialog*>(start)->reject();
  });
  w->StartClick();
  EXPECT_TRUE(asked);
  Button(*w, "btnClose")->click();
  // With nothing to refuse, Exit closes the window.
  EXPECT_FALSE(w->isVisible());
}

TEST_F(CommandsTest, AValueTheTableRefusesStopsSaveStartAndExit) {
  auto w = Start();
  New(*w, QStringLiteral("Cell"), 3);
  ASSERT_NE(w->Worksheet(), nullptr);
  w->ShowPage(TMainForm::kPageWorksheet);
  mixora::grid::TGrdTable* grid = w->GridWorksheet();
  // Row 1's target rack column is edited; "x" is text the table refuses as a rack number.
  grid->SetActiveCell(1, mixora::kColTargetRack);
  ASSERT_TRUE(grid->StartEditing());
  QLineEdit* editor = nullptr;
  for (QLineEdit* e : grid->findChildren<QLineEdit*>()) {
    if (e->isVisible()) editor = e;
  }
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("x"));
  const std::string saved = *w->Worksheet()->GetFileName(DataFolders().Worksheets);
  struct {
    const char* name;
    std::function<void()> command;
  } const cases[] = {
      {"Ctrl+S", [&] { QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier); }},
      {"Start", [&] { w->StartClick(); }},
      {"Exit", [&] { Button(*w, "btnClose")->click(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int boxes = 0;
    // `boxes` is local to each case and the hook holds a pointer to it, so the case waits until
    // the box is answered before the count goes out of scope.
    AnswerNextBox(ui::mrOk, nullptr, &boxes);
    c.command();
    ASSERT_TRUE(WaitUntil([&] { return boxes == 1; }));  // the table says why
    EXPECT_TRUE(grid->InEditingState());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(std::filesystem::exists(saved));
    // No run may have started: the worker stays in mode 0.
    EXPECT_EQ(w->Worker()->Mode(), 0);
  }
  // A value it takes goes into the worksheet before the save.
  editor->setText(QStringLiteral("2"));
  // Save first ends the edit, writing the accepted value 2 into row 1's target rack, then saves
  // the file.
  w->SaveClick();
  EXPECT_FALSE(grid->InEditingState());
  EXPECT_EQ(w->Worksheet()->GetRow(1)->TargetRack, 2);
  EXPECT_TRUE(std::filesystem::exists(saved));
}

TEST_F(CommandsTest, AForwardedPathWaitsWhileThePadIsOpen) {
  auto w = Start();
  New(*w, QStringLiteral("Busy"), 3);
  const std::string other = MakeWorksheetFile(home.dir.file("other.rps"), "Other");
  w->Worksheet()->Modified = false;
  // Starts true, so a pad timer that never fired would fail the check.
  bool loadedWhileOpen = true;
  w->SetPadRunner([&](TMainForm& win) {
    ui::TBaseForm pad(&win);
    // The timer belongs to the pad, so it goes with it; while the pad is modal, it forwards the
    // other file's path as a later start would and waits 50 ms with events running before checking
    // whether it was loaded.
    QTimer::singleShot(20, &pad, [&] {
      win.OpenRequested(QString::fromStdString(other));
      QTest::qWait(50);
      loadedWhileOpen = win.Worksheet()->Name == "Other";
      pad.reject();
    });
    // RunModal blocks until the pad is rejected; only after that may the forwarded path be loaded.
    ui::RunModal(pad);
  });
  ASSERT_TRUE(WaitUntil([&] { return w->Worker()->Link().Online(); }));
  w->PelkClick();
  EXPECT_FALSE(loadedWhileOpen);
  // The load happens once the pad has closed, through the event loop, so it is waited for.
  ASSERT_TRUE(WaitUntil([&] { return w->Worksheet() && w->Worksheet()->Name == "Other"; }));
}

TEST_F(CommandsTest, HelpButtonAndF1) {
  auto w = Start();
  Button(*w, "btnHelp")->click();
  ASSERT_EQ(opened.size(), 1u);
  // The Help button asks for context 0.
  EXPECT_EQ(opened[0], ui::THelp::PageOf(0));
  // F1 on the Filing page asks for its context.
  opened.clear();
  // The window opens on the Filing page, so F1 asks for that page's context.
  QTest::keyClick(w.get(), Qt::Key_F1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], ui::THelp::PageOf(183));
}
