/*
 * Drives TCustomPRWizard and its nested dialogs in process. WizardScript answers each nested
 * dialog with its next queued step and records the questions, warnings and beeps raised. Machine
 * records each move the wizard asks for. The Wizard fixture gives each test its own data folder
 * and metrics, and RackNumber reads rack numbers from those metrics once they are reloaded. The
 * WizardOnTheRoute tests open the wizard through the form route instead, over a sampler stack
 * whose shared owner shows whether the wizard still holds it, and they use real nested event
 * loops. A step must be queued before the click that opens its dialog, and a step may queue
 * further steps for dialogs it opens itself.
 */
#include "ostrel64/forms/wizard/FCustomPRWizard.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "WizardScript.h"
#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/forms/UWizardEdits.h"
#include "ostrel64/forms/tests/WizardTestFolder.h"
#include "ostrel64/forms/wizard/FPlatenRackName.h"
#include "ostrel64/forms/wizard/FRackSetup.h"
#include "ostrel64/forms/wizard/FSamplerCtrl.h"
#include "ostrel64/forms/widgets/UFormHost.h"
#include "ostrel64/forms/widgets/UFormRoute.h"
#include "ostrel64/server/USamplerActionThread.h"
#include "ostrel64/server/USamplerForms.h"
#include "ostrel64/geometry/CustomRackUnit.h"

namespace ostrel64 {
namespace {

namespace fs = std::filesystem;

// Stands in for the sampler: each goToXY call becomes one {height, x, y} entry in queued, and the
// machine always reports itself online.
struct Machine {
  std::vector<std::array<int, 3>> queued;
  TJogMachine Get() {
    TJogMachine m;
    m.goToXY = [this](int h, int x, int y) { queued.push_back({h, x, y}); };
    m.online = [] { return true; };
    return m;
  }
};

// A name dialog step that types `name` and presses OK.
WizardScript::Step Name(std::string name) {
  // Returns the dialog's result, so whoever ran the nested dialog sees the same outcome the click
  // gave.
  return [name](QDialog& d) {
    auto& dialog = static_cast<TPlatenRackName&>(d);
    dialog.NameEdit->setText(QString::fromStdString(name));
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    return dialog.result();
  };
}

// A jog dialog step that sets the point and presses OK.
WizardScript::Step Jog(const char* x, const char* y) {
  // x and y are typed in the jog dialog's own units; the platen and rack files store them ten
  // times larger, as the first test shows.
  return [x, y](QDialog& d) {
    auto& jog = static_cast<TSamplerCtrlForm&>(d);
    jog.XNumericEdit->setText(x);
    jog.YNumericEdit->setText(y);
    QTest::mouseClick(jog.OKBtn, Qt::LeftButton);
    return jog.result();
  };
}

class Wizard : public ::testing::Test {
 protected:
  void SetUp() override { ResetSamplerCtrlMemory(); }
  // Returns the RackTypeID of the first rack in the metrics with that name, or 0 when none
  // matches. The metrics only see files written since they were last loaded after dir_.Reload().
  int RackNumber(const std::string& name) {
    for (const auto& r : dir_.Metrics().maiRackMetrics)
      if (ShortStringText(r->Name) == name) return r->RackTypeID;
    return 0;
  }
  WizardTestFolder dir_;
  WizardScript script_;
  Machine machine_;
};

TEST_F(Wizard, APlatenARackAndAnotherRackSavedOnFinishing) {
  TCustomPRWizard wizard(nullptr, dir_.Metrics(), machine_.Get());
  wizard.show();
  WizardScript::Shoot(wizard, "CustomPRWizard-1-Platens");
  script_.steps.push_back(Name("P1"));
  QTest::mouseClick(wizard.AddPlatenBtn, Qt::LeftButton);
  ASSERT_NE(wizard.CurrentPlaten(), nullptr);
  // The first platen added gets number 1000.
  EXPECT_EQ(wizard.CurrentPlaten()->Number, 1000);
  QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
  ASSERT_EQ(wizard.Page(), 1);
  // Position 1 is fixed.
  EXPECT_FALSE(wizard.EditPadBtn->isEnabled());
  EXPECT_FALSE(wizard.RemovePadBtn->isEnabled());
  EXPECT_FALSE(wizard.MoveDnPadBtn->isEnabled());
  // Queued before the click, because AddPadPosBtn runs the jog dialog inside its click.
  script_.steps.push_back(Jog("120", "45"));
  QTest::mouseClick(wizard.AddPadPosBtn, Qt::LeftButton);
  ASSERT_EQ(wizard.RackPosListView->topLevelItemCount(), 2);
  EXPECT_FALSE(wizard.MoveUpPadBtn->isEnabled());  // position 2 cannot move into slot 1
  QTest::mouseClick(wizard.GoToBtn, Qt::LeftButton);
  ASSERT_EQ(machine_.queued.size(), 1u);
  // Go to moves to the position's own 120, 45, unscaled, at the maximum down height of the current
  // sampler type.
  EXPECT_EQ(machine_.queued[0], (std::array<int, 3>{dir_.Metrics().GetMaxDownHeightForCurrentSamplerType(), 120, 45}));
  WizardScript::Shoot(wizard, "CustomPRWizard-2-Positions");
  QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
  ASSERT_EQ(wizard.Page(), 2);

  // R1: 80 x 60 mm, regular, 4 x 5 tubes, first 10, 10 and last 70, 50 taught.
  script_.steps.push_back(Name("R1"));
  // Runs inside the rack editor's own exec. It queues a jog step before each EditFirstLastButton
  // click that opens a jog dialog, and it selects the third tab before the first/last list is
  // used.
  script_.steps.push_back([this](QDialog& d) {
    auto& editor = static_cast<TRackSetupForm&>(d);
    editor.WidthEdit->setValue(80);
    editor.LengthEdit->setValue(60);
    editor.ColsTrxNumericEdit->setValue(4);
    editor.RowsTrxNumericEdit->setValue(5);
    editor.DiameterEdit->setValue(10);
    editor.Pages->setCurrentIndex(2);
    script_.steps.push_back(Jog("10", "10"));
    editor.FirstLastList->setCurrentItem(editor.FirstLastList->topLevelItem(0));
    QTest::mouseClick(editor.EditFirstLastButton, Qt::LeftButton);
    script_.steps.push_back(Jog("70", "50"));
    editor.FirstLastList->setCurrentItem(editor.FirstLastList->topLevelItem(1));
    QTest::mouseClick(editor.EditFirstLastButton, Qt::LeftButton);
    // 4 columns by 5 rows give 20 tubes.
    EXPECT_EQ(editor.TubeList->topLevelItemCount(), 20);
    QTest::mouseClick(editor.OKBtn, Qt::LeftButton);
    return editor.result();
  });
  QTest::mouseClick(wizard.AddRackBtn, Qt::LeftButton);
  script_.steps.push_back(Name("Q2"));
  script_.steps.push_back([](QDialog& d) {
    auto& editor = static_cast<TRackSetupForm&>(d);
    editor.WidthEdit->setValue(50);
    editor.LengthEdit->setValue(50);
    QTest::mouseClick(editor.OKBtn, Qt::LeftButton);
    return editor.result();
  });
  QTest::mouseClick(wizard.AddRackBtn, Qt::LeftButton);
  WizardScript::Shoot(wizard, "CustomPRWizard-3-Racks");
  // On the last page Next reads Finished, and pressing it brings up the save questions.
  EXPECT_EQ(wizard.NextBtn->text(), "&Finished");
  QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
  ASSERT_EQ(script_.questions.size(), 3u);
  EXPECT_EQ(script_.questions[0], "Rack Layout \"P1.cbp\" has been modified.  Do you want to save the changes?");
  EXPECT_EQ(script_.questions[1], "Rack \"R1.crk\" has been modified.  Do you want to save the changes?");
  EXPECT_TRUE(script_.warnings.empty()) << script_.warnings[0];

  // The files match the end-to-end run. The second position, 120, 45, is stored as 1200, 450. Tube
  // 20 sits at the taught last point 70, 50, stored as 700, 500.
  EXPECT_EQ(fs::file_size(dir_.file("P1.cbp")), 353u);
  TCustomPlatenRec p1{};
  ASSERT_TRUE(PlatenFile_Get(dir_.file("P1.cbp"), p1));
  EXPECT_EQ(+(p1.Number), 1000);
  EXPECT_EQ(+(p1.positions[1].x), 1200);
  EXPECT_EQ(+(p1.positions[1].y), 450);
  EXPECT_EQ(fs::file_size(dir_.file("R1.crk")), 5412u);
  TSamplerRackRec r1{};
  ASSERT_TRUE(RackFile_Get(dir_.file("R1.crk"), r1));
  EXPECT_EQ(r1.RackTypeID, 150);
  EXPECT_EQ(+(r1.NumberOfTubes), 20);
  EXPECT_EQ(+(r1.tubes[19].fltXPos), 700);
  EXPECT_EQ(+(r1.tubes[19].fltYPos), 500);
  // Reloading reads the folder again; the two racks added took numbers 150 and 151, in the order
  // they were added.
  dir_.Reload();
  EXPECT_EQ(RackNumber("R1"), 150);
  EXPECT_EQ(RackNumber("Q2"), 151);
}

TEST_F(Wizard, PositionsPageRemovesAndMoves) {
  TWizardStore store(dir_.Metrics());
  TCustomPlatenRec p = NewCustomPlaten("Five", 1000, 0.405f, 0.265f, 50, 60);
  // Positions 2 to 5 are added at 200 to 500 on both axes, and the list shows them as 20 to 50.
  for (int k = 2; k <= 5; ++k) AddRackPosition(p, k * 100, k * 100);
  ASSERT_TRUE(store.SavePlaten(p));
  TCustomPRWizard wizard(nullptr, dir_.Metrics(), machine_.Get());
  wizard.show();
  const auto platens = wizard.Platens();
  const auto it = std::find_if(platens.begin(), platens.end(), [](auto* q) { return ShortStringText(q->Name) == "Five"; });
  ASSERT_NE(it, platens.end());
  // Selecting by name finds the right row whatever platens the folder already lists.
  wizard.PlatenListView->setCurrentRow(static_cast<int>(it - platens.begin()));
  QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
  auto select = [&](int pos) { wizard.RackPosListView->setCurrentItem(wizard.RackPosListView->topLevelItem(pos - 1)); };
  struct Enabling {
    int pos;
    bool up, down, remove;
  };
  // Position 1 never moves and is never removed, position 2 cannot move up into slot 1, and the
  // last position cannot move down.
  for (const Enabling& e : {Enabling{1, false, false, false}, Enabling{2, false, true, true}, Enabling{3, true, true, true},
                            Enabling{5, true, false, true}}) {
    select(e.pos);
    EXPECT_EQ(wizard.MoveUpPadBtn->isEnabled(), e.up) << e.pos;
    EXPECT_EQ(wizard.MoveDnPadBtn->isEnabled(), e.down) << e.pos;
    EXPECT_EQ(wizard.RemovePadBtn->isEnabled(), e.remove) << e.pos;
  }
  select(3);
  // Removing position 3 shifts position 4, stored at 400 and shown as 40, into the third row.
  QTest::mouseClick(wizard.RemovePadBtn, Qt::LeftButton);
  ASSERT_EQ(wizard.RackPosListView->topLevelItemCount(), 4);
  EXPECT_EQ(wizard.RackPosListView->topLevelItem(2)->text(1), "40");
  EXPECT_EQ(+(wizard.CurrentPlaten()->positions[9].y), UNUSED_POSITION_X);
  select(3);
  // Moving the third row up puts 40 into the second row, and the change makes Save available.
  QTest::mouseClick(wizard.MoveUpPadBtn, Qt::LeftButton);
  EXPECT_EQ(wizard.RackPosListView->topLevelItem(1)->text(1), "40");
  EXPECT_TRUE(wizard.SaveBtn->isEnabled());
}

TEST_F(Wizard, ASaveThatFailsIsShownNamingTheFileAndTheRackStaysUnsaved) {
  TCustomPRWizard wizard(nullptr, dir_.Metrics(), machine_.Get());
  wizard.show();
  script_.steps.push_back(Name("P1"));
  QTest::mouseClick(wizard.AddPlatenBtn, Qt::LeftButton);
  // A plain file now sits where the data folder was, so writing P1.cbp must fail.
  fs::remove_all(dir_.data());
  platform::testing::WriteFile(dir_.data(), "in the way");
  QTest::mouseClick(wizard.SaveBtn, Qt::LeftButton);
  // The failure brings one warning naming the file and one beep. The platen keeps its dirty flag
  // of 1 and Save stays enabled.
  ASSERT_EQ(script_.warnings.size(), 1u);
  EXPECT_NE(script_.warnings[0].find("P1.cbp"), std::string::npos) << script_.warnings[0];
  EXPECT_EQ(wizard.CurrentPlaten()->dirty, 1);
  EXPECT_TRUE(wizard.SaveBtn->isEnabled());
  EXPECT_EQ(script_.beeps, 1);
}

TEST_F(Wizard, ARackSavedInTheEditorStaysWhenTheEditorIsCancelled) {
  TCustomPRWizard wizard(nullptr, dir_.Metrics(), machine_.Get());
  wizard.show();
  // before counts the racks already listed, so the checks hold whatever the folder starts with.
  const std::size_t before = wizard.Racks().size();
  script_.steps.push_back(Name("Kept"));
  script_.steps.push_back([](QDialog& d) {
    auto& editor = static_cast<TRackSetupForm&>(d);
    editor.WidthEdit->setValue(50);
    editor.LengthEdit->setValue(50);
    // Save writes Kept.crk while the editor is still open, and Cancel closes it afterwards; the
    // rack saved that way stays listed and on disk.
    editor.SaveRackDetailsFromForm();
    QTest::keyClicks(editor.RackDesMemo, "x");
    QTest::mouseClick(editor.SaveBtn, Qt::LeftButton);
    QTest::mouseClick(editor.CancelBtn, Qt::LeftButton);
    return editor.result();
  });
  QTest::mouseClick(wizard.AddRackBtn, Qt::LeftButton);
  EXPECT_EQ(wizard.Racks().size(), before + 1);
  EXPECT_TRUE(fs::exists(dir_.file("Kept.crk")));
  script_.steps.push_back(Name("Dropped"));
  // A rack that is named and then cancelled without any save is not added.
  script_.steps.push_back([](QDialog& d) {
    QTest::mouseClick(static_cast<TRackSetupForm&>(d).CancelBtn, Qt::LeftButton);
    return d.result();
  });
  QTest::mouseClick(wizard.AddRackBtn, Qt::LeftButton);
  EXPECT_EQ(wizard.Racks().size(), before + 1);
}

// Help in the wizard and each of its dialogs asks the client for its own help context.
TEST_F(Wizard, EveryHelpButtonAsksForItsHelpContext) {
  // Records each help context the client is asked for and ignores the other events.
  struct Recorder : ISamplerFormEvents {
    std::vector<int> contexts;
    void Help(int context) override { contexts.push_back(context); }
    void RackTubeClick(int, int) override {}
    void OptionsClick() override {}
  };
  auto recorder = std::make_shared<Recorder>();
  // Hooked before the dialogs are built and unhooked at the end by the same pointer.
  SetSamplerFormEvents(recorder);
  TCustomPRWizard wizard(nullptr, dir_.Metrics(), machine_.Get());
  TSamplerRackRec rack = NewCustomRack("R", 150);
  TRackSetupArgs args;
  args.platenMaxX = 0.385f;
  args.platenMaxY = 0.228f;
  args.maxDownHeight = 150;
  // Each dialog is built directly with only the limits it needs, and none is shown or run; a click
  // on its help button works regardless.
  TRackSetupForm editor(nullptr, "Edit", {}, rack, args, nullptr);
  TJogLimits limits;
  limits.maxX = 0.385f;
  limits.maxY = 0.228f;
  limits.maxZ = 150;
  TSamplerCtrlForm jog(nullptr, "Add", machine_.Get(), limits, nullptr);
  TPlatenRackName name(nullptr, {}, "P1", false);
  struct Row {
    const char* dialog;
    QPushButton* help;
    int context;
  };
  // Expected contexts: 7 for the wizard, 5 for the rack editor, 2 for the jog dialog and 6 for the
  // name dialog, each asked exactly once per click.
  const Row rows[] = {
      {"wizard", wizard.HelpBtn, 7},
      {"rack editor", editor.HelpBtn, 5},
      {"jog", jog.HelpButton, 2},
      {"name", name.HelpButton, 6},
  };
  for (const Row& r : rows) {
    // Cleared for each row, so each comparison sees only that row's click.
    recorder->contexts.clear();
    ASSERT_NE(r.help, nullptr) << r.dialog;
    EXPECT_TRUE(r.help->isEnabled()) << r.dialog;
    r.help->click();
    EXPECT_EQ(recorder->contexts, std::vector<int>{r.context}) << r.dialog;
  }
  ClearSamplerFormEvents(recorder.get());
}

// A double click on an empty place of a list adds, on a row renames; the platen list widens
// while its scroll bar shows.
TEST_F(Wizard, DoubleClicksAddAndRenameAndThePlatenListMakesRoomForItsScrollBar) {
  TCustomPRWizard wizard(nullptr, dir_.Metrics(), machine_.Get());
  wizard.resize(800, 500);
  wizard.show();
  QListWidget* list = wizard.PlatenListView;
  const int before = list->count();
  // A point 5 pixels in from the left and 3 above the viewport's bottom edge, checked to hold no
  // item, counts as an empty place.
  const QPoint empty(5, list->viewport()->height() - 3);
  ASSERT_EQ(list->itemAt(empty), nullptr);
  script_.steps.push_back(Name("P1"));
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
  ASSERT_EQ(list->count(), before + 1);
  QListWidgetItem* added = list->item(list->count() - 1);
  EXPECT_EQ(added->text(), "P1");
  script_.steps.push_back(Name("P2"));
  // Double-clicking the centre of the added row opens the name dialog as a rename, so the count
  // stays the same and the text changes.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(added).center());
  EXPECT_EQ(list->count(), before + 1);
  EXPECT_EQ(added->text(), "P2");
  // Both queued name steps were used, one for each double click.
  EXPECT_TRUE(script_.steps.empty());

  // Without a scroll bar the list has its base width. 100 filler rows bring up the bar and widen
  // the list by 16 pixels, and removing them narrows it back.
  EXPECT_EQ(list->width(), TCustomPRWizard::kPlatenListWidth);
  for (int i = 0; i < 100; ++i) list->addItem(QStringLiteral("filler %1").arg(i));
  // Pending events run so that the scroll bar and the width can update before they are checked.
  QApplication::processEvents();
  EXPECT_TRUE(list->verticalScrollBar()->isVisible());
  EXPECT_EQ(list->width(), TCustomPRWizard::kPlatenListWidth + 16);
  while (list->count() > before + 1) delete list->takeItem(list->count() - 1);
  QApplication::processEvents();
  EXPECT_FALSE(list->verticalScrollBar()->isVisible());
  EXPECT_EQ(list->width(), TCustomPRWizard::kPlatenListWidth);
}

// The position list widens from 140 to 156 pixels while its scroll bar shows.
TEST_F(Wizard, ThePositionListMakesRoomForItsScrollBar) {
  TWizardStore store(dir_.Metrics());
  TCustomPlatenRec ten = NewCustomPlaten("Ten", 1000, 0.405f, 0.265f, 50, 60);
  // Positions 2 to 10 are added, ten in all, more than a 120-pixel list can show.
  for (int k = 2; k <= 10; ++k) AddRackPosition(ten, k * 100, k * 100);
  ASSERT_TRUE(store.SavePlaten(ten));
  TCustomPRWizard wizard(nullptr, dir_.Metrics(), machine_.Get());
  wizard.show();
  wizard.RackPosListView->setFixedHeight(120);  // too low for ten rows
  const auto platens = wizard.Platens();
  auto row = [&](const std::string& name) {
    const auto it = std::find_if(platens.begin(), platens.end(), [&](auto* q) { return ShortStringText(q->Name) == name; });
    // Row of the named platen in the wizard's platen list, or the end index when it is absent.
    return static_cast<int>(it - platens.begin());
  };
  wizard.PlatenListView->setCurrentRow(row("Ten"));
  QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
  ASSERT_EQ(wizard.RackPosListView->topLevelItemCount(), 10);
  // qWaitFor waits for the bar, which appears only after the list has laid itself out; the width
  // then grows by 16.
  EXPECT_TRUE(QTest::qWaitFor([&] { return wizard.RackPosListView->verticalScrollBar()->isVisible(); }));
  EXPECT_EQ(wizard.RackPosListView->width(), TCustomPRWizard::kPositionListWidth + 16);
  QTest::mouseClick(wizard.BackBtn, Qt::LeftButton);
  wizard.PlatenListView->setCurrentRow(0);  // a built-in platen with few positions
  QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
  // Going back and choosing a platen with fewer positions hides the bar and restores the base
  // width.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !wizard.RackPosListView->verticalScrollBar()->isVisible(); }));
  EXPECT_EQ(wizard.RackPosListView->width(), TCustomPRWizard::kPositionListWidth);
}

// Through the form route the wizard gets the sampler object's geometry and action thread and
// keeps that stack alive; when the object tears its stack down the wizard goes, a dialog it
// runs being cancelled first.
class WizardOnTheRoute : public Wizard {
 protected:
  void SetUp() override {
    Wizard::SetUp();
    ResetWizardPrompts();  // real nested event loops
    // Each test starts with an empty route and the wizard plugged into it; TearDown closes any
    // wizard left open and empties the route again.
    FormRoute().Reset();
    PlugCustomPRWizard();
    client_.resize(700, 500);
    client_.show();
  }
  void TearDown() override {
    CloseCustomPRWizard();
    FormRoute().Reset();
  }
  // The client window's native id, handed to the route on each show.
  std::intptr_t Client() { return static_cast<std::intptr_t>(client_.winId()); }
  QWidget client_;
};

TEST_F(WizardOnTheRoute, WithoutAStackTheWizardIsRefused) {
  std::intptr_t form = 0;
  try {
    // With no stack set, the route throws an ESamplerFormsError whose text mentions geometry, and
    // no wizard is left behind.
    FormRoute().ShowCustomPRWizard(nullptr, Client(), true, form);
    ADD_FAILURE() << "shown without a stack";
  } catch (const ESamplerFormsError& e) {
    EXPECT_NE(std::string(e.what()).find("geometry"), std::string::npos) << e.what();
  }
  EXPECT_EQ(CustomPRWizard(), nullptr);
}

TEST_F(WizardOnTheRoute, TheWizardWorksOnTheRoutesStackAndGoesWithIt) {
  struct Case {
    const char* name;
    bool nestedDialog;
  };
  for (const Case& c : {Case{"idle", false}, Case{"a name dialog open", true}}) {
    SCOPED_TRACE(c.name);
    TSamplerThread thread;
    auto owner = std::make_shared<int>(0);
    // The stack carries the action thread, the metrics and the owner, with the other slots null.
    // The owner's use count stays above 1 while anything holds a copy of it.
    FormRoute().SetSamplerStack({nullptr, &thread, &dir_.Metrics(), nullptr, owner});
    std::intptr_t form = 0;
    ASSERT_TRUE(FormRoute().ShowCustomPRWizard(nullptr, Client(), true, form));
    TCustomPRWizard* wizard = CustomPRWizard();
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(static_cast<bool>(wizard->Machine().goToXY));
    // The wizard lists as many platens as a wizard built directly on the same metrics.
    EXPECT_EQ(wizard->PlatenListView->count(), static_cast<int>(TCustomPRWizard(nullptr, dir_.Metrics(), {}).Platens().size()));
    EXPECT_GT(owner.use_count(), 1);
    if (c.nestedDialog) {
      // The zero-delay timer fires inside the name dialog's nested loop, so the stack goes while
      // that dialog is open.
      QTimer::singleShot(0, [] { FormRoute().SetSamplerStack({}); });
      QTest::mouseClick(wizard->AddPlatenBtn, Qt::LeftButton);  // the name dialog runs until the stack goes
      // After the click returns, the cancelled dialog has added nothing: the platen list and the
      // wizard's platens still agree.
      EXPECT_EQ(wizard->Platens().size(), static_cast<std::size_t>(wizard->PlatenListView->count()));
      // Pending events run before the checks that the wizard is gone and has let go of owner.
      QApplication::processEvents();
    } else {
      FormRoute().SetSamplerStack({});
    }
    EXPECT_EQ(CustomPRWizard(), nullptr);
    EXPECT_EQ(owner.use_count(), 1);
  }
}

// While the wizard, the rack editor or the jog dialog is open the client's own online
// listener still hears every change and the form hears it too (the wizard's Go to follows);
// once the form is gone nothing reaches it.
TEST_F(Wizard, OnlineChangesReachTheClientAndTheOpenFormOnly) {
  ::setenv("OSTREL64_PORTS_DIR", (fs::path(dir_.path()) / "ports").c_str(), 1);
  TRS232SamplerConfig cfg;
  cfg.CommPort = 9;
  // The driver starts offline, with its ports folder inside the test folder, before any listener
  // is counted.
  TOstrel6xRS232Sampler driver(cfg);
  driver.SetOnlineState(false);
  const TJogMachine machine = JogMachineOf(&driver, nullptr, &dir_.Metrics());
  int clientCalls = 0;
  const auto client = driver.FOnlineStateChange.Add([&](bool&) { ++clientCalls; });
  // baseline counts the listeners, the client's included, before any form adds its own.
  const std::size_t baseline = driver.FOnlineStateChange.ListenerCount();
  TSamplerRackRec rack = NewCustomRack("R", 150);
  TRackSetupArgs args;
  args.platenMaxX = 0.385f;
  args.platenMaxY = 0.228f;
  TJogLimits limits;
  limits.maxX = 0.385f;
  limits.maxY = 0.228f;
  using Make = std::function<std::unique_ptr<TBaseForm>()>;
  // Every form is built on the same jog machine over the driver and lives only inside its own loop
  // scope.
  const std::pair<const char*, Make> forms[] = {
      {"wizard", [&] { return std::make_unique<TCustomPRWizard>(nullptr, dir_.Metrics(), machine); }},
      {"rack editor", [&] { return std::make_unique<TRackSetupForm>(nullptr, "Edit", machine, rack, args, nullptr); }},
      {"jog", [&] { return std::make_unique<TSamplerCtrlForm>(nullptr, "Add", machine, limits, nullptr); }},
  };
  for (const auto& [name, make] : forms) {
    SCOPED_TRACE(name);
    clientCalls = 0;
    int heard = 0;
    {
      std::unique_ptr<TBaseForm> form = make();
      // Counts only the online-change notices the form emits.
      QObject::connect(form.get(), &TBaseForm::driverNotice, form.get(), [&](int kind, int, const QString&) {
        heard += kind == static_cast<int>(TDriverNoticeKind::OnlineChange);
      });
      form->show();
      // Showing the form adds a listener of its own to the driver.
      EXPECT_GT(driver.FOnlineStateChange.ListenerCount(), baseline);
      // One change reaches the client once and the form once.
      driver.SetOnlineState(true);
      QApplication::processEvents();
      EXPECT_EQ(clientCalls, 1);
      EXPECT_EQ(heard, 1);
      if (auto* wizard = dynamic_cast<TCustomPRWizard*>(form.get())) {
        // On the positions page Go to follows the online state: it is enabled while online and
        // disabled once offline.
        QTest::mouseClick(wizard->NextBtn, Qt::LeftButton);
        EXPECT_TRUE(wizard->GoToBtn->isEnabled());
        driver.SetOnlineState(false);
        QApplication::processEvents();
        EXPECT_FALSE(wizard->GoToBtn->isEnabled());
        driver.SetOnlineState(true);
        QApplication::processEvents();
      }
    }
    // Destroying the form removed its listener, and the client still hears the next change.
    EXPECT_EQ(driver.FOnlineStateChange.ListenerCount(), baseline);
    const int before = clientCalls;
    driver.SetOnlineState(false);
    QApplication::processEvents();
    EXPECT_EQ(clientCalls, before + 1);
  }
  driver.FOnlineStateChange.Remove(client);
}

// A modal wizard whose stack goes while its name dialog runs: the dialog is cancelled, then
// the wizard, and the show returns.
TEST_F(WizardOnTheRoute, AModalWizardGoesWithItsStackAfterItsDialog) {
  TSamplerThread thread;
  auto owner = std::make_shared<int>(0);
  FormRoute().SetSamplerStack({nullptr, &thread, &dir_.Metrics(), nullptr, owner});
  QTimer guard;  // a wizard left open would hang the test
  guard.setSingleShot(true);
  // If five seconds pass, rejects each modal dialog in turn, the topmost first, so a wizard that
  // stays open cannot hang the run.
  QObject::connect(&guard, &QTimer::timeout, [] {
    while (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  guard.start(5000);
  bool nameDialogRan = false;
  // Fires inside the modal wizard's loop once the show below has started. The inner timer then
  // fires inside the loop of the name dialog that AddPlatenBtn opens: it records that the name
  // dialog is the active modal widget and drops the stack.
  QTimer::singleShot(0, [&] {
    TCustomPRWizard* wizard = CustomPRWizard();
    ASSERT_NE(wizard, nullptr);
    QTimer::singleShot(0, [&] {
      nameDialogRan = qobject_cast<TPlatenRackName*>(QApplication::activeModalWidget()) != nullptr;
      FormRoute().SetSamplerStack({});
    });
    wizard->AddPlatenBtn->click();
  });
  std::intptr_t form = 0;
  // false asks for a modal wizard; the call returns false once the name dialog and then the wizard
  // have gone.
  EXPECT_FALSE(FormRoute().ShowCustomPRWizard(nullptr, Client(), false, form));
  // The guard still running shows that losing the stack closed the wizard before the guard could.
  EXPECT_TRUE(guard.isActive()) << "the wizard stayed until the guard closed it";
  EXPECT_TRUE(nameDialogRan);
  EXPECT_EQ(CustomPRWizard(), nullptr);
  EXPECT_EQ(owner.use_count(), 1);
}

// With rack number 255 taken there is no number left: Add and Copy say so and ask nothing.
TEST_F(Wizard, AddAndCopyRefuseWhenNoRackNumberIsLeft) {
  TWizardStore store(dir_.Metrics());
  TSamplerRackRec last = NewCustomRack("Last", 255);
  last.width = last.length = 500;
  ASSERT_TRUE(store.SaveRack(last));
  dir_.Reload();
  TCustomPRWizard wizard(nullptr, dir_.Metrics(), machine_.Get());
  wizard.show();
  // Two presses of Next reach the racks page.
  QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
  QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
  ASSERT_EQ(wizard.Page(), 2);
  const std::size_t before = wizard.Racks().size();
  for (QPushButton* button : {wizard.AddRackBtn, wizard.CopyRackBtn}) {
    SCOPED_TRACE(button->objectName().toStdString());
    script_.warnings.clear();
    // This name step is queued only to show it is never used: it must still be waiting after the
    // click.
    script_.steps.push_back(Name("Never"));
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(script_.warnings.size(), 1u);
    EXPECT_NE(script_.warnings[0].find("No rack number is left"), std::string::npos) << script_.warnings[0];
    EXPECT_EQ(script_.steps.size(), 1u);  // no name dialog
    script_.steps.clear();
    // Neither button adds a rack.
    EXPECT_EQ(wizard.Racks().size(), before);
  }
}

}  // namespace
}  // namespace ostrel64
