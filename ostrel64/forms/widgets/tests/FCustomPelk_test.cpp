// The sampler setup form in real widgets (offscreen): a stack of the real geometry model, a
// driver on a port that is not there, the action thread and the sequencer, in a folder of
// the test's own.
#include "ostrel64/forms/widgets/FCustomPelk.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ostrel64/driver/uOstrel6xRS232sampler.h"
#include "ostrel64/driver/uRS232SamplerConfig.h"
#include "ostrel64/forms/widgets/FSampleListForm.h"
#include "ostrel64/forms/widgets/UFormRoute.h"
#include "ostrel64/forms/widgets/USettingsDialogRoute.h"
#include "ostrel64/forms/widgets/tests/SetupFormStack.h"
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/geometry/UServerSettings.h"
#include "ostrel64/racks/widgets/UCustomPlaten.h"
#include "ostrel64/racks/widgets/UGridRack.h"
#include "ostrel64/racks/widgets/uCustomRack.h"
#include "ostrel64/sequencer/USequenceLayout.h"
#include "ostrel64/sequencer/USolutionSequence.h"
#include "ostrel64/server/USamplerActionThread.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"

namespace ostrel64 {
namespace {

std::string ScreenshotPath(const std::string& name) {
#ifdef SCREENSHOT_DIR
  std::filesystem::create_directories(SCREENSHOT_DIR);
  return std::string(SCREENSHOT_DIR) + "/" + name;
#else
  return name;
#endif
}

// Shows the form embedded in the client (shown first): the form, or null if it did not show.
TfrmCustomPelk* ShowEmbedded(QWidget& client, bool setup, bool guide) {
  client.show();
  std::intptr_t id = 0;
  if (!ShowCustomPelkEditorForm(static_cast<std::intptr_t>(client.winId()), true, setup, guide, id)) return nullptr;
  return SamplerForm();
}

// The stack the sampler object hands the forms, for a client of the kind given, answering
// the form's questions as the test says.
struct Stack : testing::TSetupFormStack {
  explicit Stack(int client = 0) {
    ResetSamplerFormState();
    ChangeSamplerFormState([&](TSamplerFormState& f) { f.ClientApplication = static_cast<TClientApplication>(client); });
    SetFormMessageBox([this](QWidget*, const QString& text, TFormQuestion) {
      asked.push_back(text.toStdString());
      return answer;
    });
    FillSequence();
  }
  ~Stack() {
    CloseCustomPelkEditorForm();
    QApplication::processEvents();
    SetFormMessageBox(nullptr);
    SetSamplerForms(nullptr);
  }

  // Racks: standards at 1, samples at 2 and 3, then a second loading at 1 and 2.
  void FillSequence() {
    TvSequenceData& d = sso->Sequence().Data();
    d.ClearPelkRacks();
    const int racks[][3] = {{10, SEQUENCE_RACKUSE_CAL_STDS, 1}, {21, SEQUENCE_RACKUSE_SAMPLE, 2},
                            {21, SEQUENCE_RACKUSE_SAMPLE, 3}, {10, SEQUENCE_RACKUSE_CAL_STDS, 1},
                            {21, SEQUENCE_RACKUSE_SAMPLE, 2}};
    int r = 1;
    for (const auto& x : racks) {
      TvSAMPLERRACK& raw = d.GetPelkRack(r++)->RawRack();
      raw.bType = static_cast<std::uint8_t>(x[0]);
      raw.bRackUse = static_cast<std::uint8_t>(x[1]);
      raw.bPosition = static_cast<std::uint8_t>(x[2]);
      raw.FirstSamplePosition = 1;
    }
    TvSolutionViewRecord* s = sso->Sequence().SolutionList().AddSolution();
    s->bType = 5;
    s->bRack = 2;
    s->Tube = 3;
  }

  std::size_t Listeners() const {
    return driver->FOnlineStateChange.ListenerCount() + driver->FormHandleToPostTo.ListenerCount() +
           driver->FINTPreFunctionEvent.ListenerCount() + driver->FINTCommandComplete.ListenerCount();
  }

  std::vector<std::string> asked;
  TFormAnswer answer = TFormAnswer::Ok;
};

// Runs `inside` once the modal form is up, then shows it modally over `client` (0: none).
bool ShowModal(std::intptr_t client, bool setup, bool guide, const std::function<void(TfrmCustomPelk&)>& inside) {
  QTimer::singleShot(0, [inside] {
    TfrmCustomPelk* f = SamplerForm();
    ASSERT_NE(f, nullptr);
    inside(*f);
  });
  std::intptr_t id = 0;
  return ShowCustomPelkEditorForm(client, false, setup, guide, id);
}

struct StyleRow {
  const char* name;
  bool setup, guide;
  TvFormType style;
  const char* caption;
};
const StyleRow kStyles[] = {
    {"setup", true, false, ftSetup, "Setup page"},
    {"manual", false, false, ftGoto, "Manual Control"},
    {"guide", false, true, ftLoadingGuide, "Loading Guide"},
};

// Each style, embedded and modal, closed by the member, by the client's dismiss (the same
// member) or by deleting the parent: the driver's listeners are as before; screenshots.
TEST(TfrmCustomPelk, EachStyleEmbeddedAndModalLeavesTheListenersAsTheyWere) {
  Stack s;
  const std::size_t before = s.Listeners();
  enum Close { ByMember, ByDeletingParent };
  for (const StyleRow& r : kStyles) {
    for (const Close how : {ByMember, ByDeletingParent}) {
      auto* client = new QWidget();
      client->resize(300, 200);
      client->show();
      std::intptr_t id = 0;
      ASSERT_TRUE(ShowCustomPelkEditorForm(static_cast<std::intptr_t>(client->winId()), true, r.setup, r.guide, id))
          << r.name;
      TfrmCustomPelk* f = SamplerForm();
      ASSERT_NE(f, nullptr) << r.name;
      EXPECT_NE(id, 0) << r.name;
      EXPECT_EQ(f->Style(), r.style) << r.name;
      EXPECT_TRUE(f->windowTitle().contains(QString::fromLatin1(r.caption))) << r.name;
      EXPECT_FALSE(f->BottomPanel()->isVisible()) << r.name << ": embedded, the bottom panel is hidden";
      EXPECT_EQ(client->size(), f->TopPanel()->size()) << r.name;
      EXPECT_EQ(s.Listeners(), before + 4) << r.name;
      if (how == ByMember) {
        f->grab().save(QString::fromStdString(ScreenshotPath(std::string("setupform_") + r.name + "_embedded.png")));
        CloseCustomPelkEditorForm();
        delete client;
      } else {
        delete client;
      }
      QApplication::processEvents();
      EXPECT_EQ(SamplerForm(), nullptr) << r.name;
      EXPECT_EQ(s.Listeners(), before) << r.name;
    }
    auto* owner = new QWidget();
    owner->show();
    bool during = false;
    const bool ok = ShowModal(static_cast<std::intptr_t>(owner->winId()), r.setup, r.guide, [&](TfrmCustomPelk& f) {
      during = s.Listeners() == before + 4 && f.BottomPanel()->isVisible();
      f.grab().save(QString::fromStdString(ScreenshotPath(std::string("setupform_") + r.name + "_modal.png")));
      CloseCustomPelkEditorForm();
    });
    EXPECT_FALSE(ok) << r.name;
    EXPECT_TRUE(during) << r.name;
    EXPECT_EQ(SamplerForm(), nullptr) << r.name;
    EXPECT_EQ(s.Listeners(), before) << r.name;
    delete owner;
  }
}

// The System group and its Undo and Reset buttons belong to the setup style only, also once
// the form has filled itself again (Undo Settings).
TEST(TfrmCustomPelk, TheSystemGroupShowsInTheSetupStyleOnly) {
  Stack s;
  for (const StyleRow& r : kStyles) {
    QWidget client;
    client.resize(300, 200);
    client.show();
    std::intptr_t id = 0;
    ASSERT_TRUE(ShowCustomPelkEditorForm(static_cast<std::intptr_t>(client.winId()), true, r.setup, r.guide, id))
        << r.name;
    TfrmCustomPelk* f = SamplerForm();
    ASSERT_NE(f, nullptr) << r.name;
    auto* undo = f->findChild<QPushButton*>(QStringLiteral("undoChangesBtn"));
    ASSERT_NE(undo, nullptr) << r.name;
    QWidget* panel = undo->parentWidget();
    QWidget* group = panel->parentWidget();
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(group->isVisibleTo(group->parentWidget()), r.style == ftSetup) << r.name << " round " << round;
      EXPECT_EQ(panel->isVisibleTo(group), r.style == ftSetup) << r.name << " round " << round;
      EXPECT_TRUE(undo->isVisibleTo(panel)) << r.name << " round " << round;
      if (r.style == ftSetup) {
        EXPECT_TRUE(undo->isVisible()) << r.name << " round " << round;
      }
      undo->click();  // fills the form again
    }
    CloseCustomPelkEditorForm();
    QApplication::processEvents();
  }
}

TEST(TfrmCustomPelk, ASecondShowClosesTheFirstAndOneOnlineChangeArrivesOnce) {
  Stack s;
  QWidget client;
  client.show();
  const auto handle = static_cast<std::intptr_t>(client.winId());
  std::intptr_t id = 0;
  ASSERT_TRUE(ShowCustomPelkEditorForm(handle, true, false, false, id));
  QPointer<TfrmCustomPelk> first = SamplerForm();
  ASSERT_TRUE(ShowCustomPelkEditorForm(handle, true, false, false, id));
  QApplication::processEvents();
  EXPECT_TRUE(first.isNull());
  TfrmCustomPelk* second = SamplerForm();
  ASSERT_NE(second, nullptr);
  int clientCalls = 0;
  const auto mine = s.driver->FOnlineStateChange.Add([&](bool&) { ++clientCalls; });
  int labelChanges = 0;
  QObject::connect(second, &TBaseForm::driverNotice, second, [&](int kind, int, const QString&) {
    labelChanges += kind == static_cast<int>(TDriverNoticeKind::OnlineChange);
  });
  s.driver->SetOnlineState(true);
  QApplication::processEvents();
  EXPECT_EQ(clientCalls, 1);
  EXPECT_EQ(labelChanges, 1);
  EXPECT_EQ(second->OnlineStatus()->text(), "Sampler Online");
  s.driver->FOnlineStateChange.Remove(mine);
  CloseCustomPelkEditorForm();
}

TEST(TfrmCustomPelk, AShowWhileAModalOneRunsFailsAndTouchesNothing) {
  Stack s;
  std::string why;
  ShowModal(0, true, false, [&](TfrmCustomPelk& f) {
    QWidget other;
    std::intptr_t id = 0;
    try {
      ShowCustomPelkEditorForm(0, false, false, false, id);
    } catch (const std::exception& e) {
      why = e.what();
    }
    EXPECT_EQ(SamplerForm(), &f);
    f.BtnCancel()->click();
  });
  EXPECT_NE(why.find("modally"), std::string::npos) << why;
}

TEST(TfrmCustomPelk, CancelAndNoLeaveTheSequenceAndThePlatenTypeAsTheyWere) {
  struct Row {
    const char* name;
    bool ok;                 // OK then the answer, else Cancel
    TFormAnswer answer;
    int platen;              // the platen chosen in the form; -1 none
  };
  const Row rows[] = {
      {"cancel", false, TFormAnswer::Ok, -1},
      {"no to the warnings", true, TFormAnswer::No, -1},
      {"cancel after the microplate", false, TFormAnswer::Ok, 2},
      {"no after the microplate", true, TFormAnswer::No, 2},
  };
  for (const Row& r : rows) {
    Stack s;
    s.sso->ExternalTubeRenumber = [](int, int, int, int, std::string& message, TvAutosamplerMetrics*, TvSequence*) {
      message = "Tube 3 of rack 2 holds two solutions";
    };
    const std::string before = s.sso->SSO_GetConfiguration();
    const int platenBefore = s.driver->GetPlatenType();
    const bool rinseBefore = s.sso->SSO_RinseBetweenSolutions();
    s.answer = r.answer;
    const bool result = ShowModal(0, true, false, [&](TfrmCustomPelk& f) {
      f.SelectRackByIndex(1);
      f.ChooseRackType(24);
      if (r.platen >= 0) f.ChangePlatenType(r.platen);
      f.ChkRinseBtwnSolutions()->setChecked(!rinseBefore);
      EXPECT_EQ(f.ErrorSeverity(), 1) << r.name;
      (r.ok ? f.BtnOk() : f.BtnCancel())->click();
    });
    EXPECT_FALSE(result) << r.name;
    EXPECT_EQ(s.sso->SSO_GetConfiguration(), before) << r.name;
    EXPECT_EQ(s.driver->GetPlatenType(), platenBefore) << r.name;
    EXPECT_EQ(s.sso->SSO_RinseBetweenSolutions(), rinseBefore) << r.name << ": rinse options only on a real OK";
    EXPECT_TRUE(s.sso->SSO_GetAudit().empty()) << r.name;
  }
}

TEST(TfrmCustomPelk, OkWithWarningsAcceptedWritesTheSetupAndAuditsIt) {
  Stack s;
  s.sso->SetSSO_CFR(true);
  s.sso->ExternalTubeRenumber = [](int, int, int, int, std::string& message, TvAutosamplerMetrics*, TvSequence*) {
    message = "Tube 3 of rack 2 holds two solutions";
  };
  s.answer = TFormAnswer::Yes;
  const bool result = ShowModal(0, true, false, [&](TfrmCustomPelk& f) {
    f.SelectRackByIndex(2);
    f.ChooseRackType(24);
    f.BtnOk()->click();
  });
  EXPECT_TRUE(result);
  ASSERT_EQ(s.asked.size(), 1u);
  EXPECT_NE(s.asked[0].find("Configuration warnings still remain."), std::string::npos);
  EXPECT_EQ(s.sso->Sequence().Data().GetPelkRack(3)->RackType(), 24);
  EXPECT_NE(s.sso->SSO_GetAudit().find("The 2nd rack has changed from rack type"), std::string::npos)
      << s.sso->SSO_GetAudit();
}

TEST(TfrmCustomPelk, ErrorsKeepTheFormOpen) {
  Stack s;
  s.sso->ExternalTubeRenumber = [](int, int, int, int, std::string& message, TvAutosamplerMetrics*, TvSequence*) {
    message = "Error: no tube for sample 4";
  };
  int refused = 0;
  ShowModal(0, true, false, [&](TfrmCustomPelk& f) {
    f.BtnOk()->click();
    refused = f.isVisible() ? 1 : 0;
    f.BtnCancel()->click();
  });
  EXPECT_EQ(refused, 1);
  ASSERT_FALSE(s.asked.empty());
  EXPECT_EQ(s.asked[0], "The Autosampler setup cannot be updated whilst Configuration Errors remain.");
}

// A driver thread toggles the instrument; the manual-control buttons follow.
TEST(TfrmCustomPelk, ManualControlButtonsFollowTheInstrument) {
  Stack s;
  QWidget client;
  TfrmCustomPelk* f = ShowEmbedded(client, false, false);
  ASSERT_NE(f, nullptr);
  f->SelectRackByIndex(1);
  f->Platen()->SetSelectedTubeIndex(2);
  struct Row {
    const char* name;
    bool online, ready;
    int command;  // 0 none, 1 started, 2 completed
    bool moves, canClose;
  };
  const Row rows[] = {
      {"offline", false, true, 0, false, true},
      {"online and ready", true, true, 0, true, true},
      {"busy", true, true, 1, false, false},
      {"done", true, true, 2, true, true},
      {"online, not ready", true, false, 0, false, false},
      {"offline again", false, false, 0, false, true},
  };
  for (const Row& r : rows) {
    std::thread driverThread([&] {
      s.driver->SetSamplerReady(r.ready);
      s.driver->SetOnlineState(r.online);
      if (r.command == 1) s.driver->FINTPreFunctionEvent();
      if (r.command == 2) s.driver->FINTCommandComplete();
    });
    driverThread.join();
    QApplication::processEvents();
    EXPECT_EQ(f->OnlineStatus()->text(), r.online ? "Sampler Online" : "Sampler Offline") << r.name;
    for (QPushButton* b : {f->BtnProbeUp(), f->BtnProbeDown(), f->BtnProbePark(), f->BtnProbeRinse(), f->BtnProbeAlign()})
      EXPECT_EQ(b->isEnabled(), r.moves) << r.name << " " << b->objectName().toStdString();
    EXPECT_EQ(f->BtnProbeGotoTube()->isEnabled(), r.moves) << r.name;
    EXPECT_EQ(f->CanCloseForm(), r.canClose) << r.name;
  }
  // A goto turns the moves off until the command completes; the picture moves.
  s.driver->SetSamplerReady(true);
  s.driver->SetOnlineState(true);
  QApplication::processEvents();
  ASSERT_TRUE(f->BtnProbeGotoTube()->isEnabled());
  f->BtnProbeGotoTube()->click();
  EXPECT_FALSE(f->BtnProbeUp()->isEnabled());
  EXPECT_GT(f->Movement().Queued(), 0u);
  f->EnableDisableForm(false);
  EXPECT_FALSE(f->BtnProbeUp()->isEnabled());
  CloseCustomPelkEditorForm();
}

// A tube clicked on the drawing is the tube the arm goes to. The move is several commands on
// the action thread (end the rinse, go to the tube, probe down): the moves stay off through
// every one of them and come back when the last is done.
TEST(TfrmCustomPelk, AClickedTubeMovesTheArmThereWithTheMovesOffUntilDone) {
  Stack s;
  s.driver->SetSimulateMode(true);  // every command answers at once, without a port
  s.driver->SetPauseScale(0);
  ASSERT_TRUE(s.driver->DoOnlineChecking());
  QWidget client;
  TfrmCustomPelk* f = ShowEmbedded(client, false, false);
  ASSERT_NE(f, nullptr);
  // Tube 2 of the rack at position 2, clicked where the rack draws it.
  TvGridRack* rack = f->Platen()->GetRack(1);
  ASSERT_NE(rack, nullptr);
  std::optional<QPoint> tube2;
  for (int y = 0; y < rack->height() && !tube2; ++y)
    for (int x = 0; x < rack->width() && !tube2; ++x)
      if (rack->GetTubeAtXY(x, y) == 2 && rack->GetTubeAtXY(x + 2, y + 2) == 2) tube2 = QPoint(x + 2, y + 2);
  ASSERT_TRUE(tube2) << "tube 2 is not drawn";
  std::vector<bool> movesOnAtCompletion;
  QObject::connect(f, &TBaseForm::driverNotice, [&](int kind, int, const QString&) {
    if (kind == static_cast<int>(TDriverNoticeKind::CommandComplete))
      movesOnAtCompletion.push_back(f->BtnProbeUp()->isEnabled());
  });
  s.thread->SetSampler(s.driver.get());
  QTest::mouseClick(rack, Qt::LeftButton, Qt::NoModifier, *tube2);
  EXPECT_EQ(f->NedRack()->value(), 1);
  EXPECT_EQ(f->NedTube()->value(), 2);
  EXPECT_FALSE(f->BtnProbeUp()->isEnabled());
  ASSERT_TRUE(platform::testing::WaitUntil(
      [&] {
        QApplication::processEvents();
        return f->BtnProbeUp()->isEnabled();
      },
      std::chrono::seconds(20)));
  // Completions come from the commands and from the thread's online polls between them.
  const auto firstOn = std::find(movesOnAtCompletion.begin(), movesOnAtCompletion.end(), true);
  EXPECT_GE(firstOn - movesOnAtCompletion.begin(), 3) << "end rinse, tube and probe down complete with the moves off "
                                                      << ::testing::PrintToString(movesOnAtCompletion);
  EXPECT_EQ(std::count(firstOn, movesOnAtCompletion.end(), false), 0)
      << "the moves came on and went off again " << ::testing::PrintToString(movesOnAtCompletion);
  EXPECT_EQ(s.driver->DoGetCurrentRack(), 1);
  EXPECT_EQ(s.driver->DoGetCurrentTube(), 2);
  CloseCustomPelkEditorForm();
  s.thread->SetSampler(nullptr);
}

TEST(TfrmCustomPelk, GroupsPageAndTheEditClamps) {
  Stack s;
  ShowModal(0, true, false, [&](TfrmCustomPelk& f) {
    EXPECT_EQ(f.GroupContext().numPlatens, 2);
    struct Row {
      int typed, shown;
    };
    for (const Row r : {Row{0, 1}, Row{2, 2}, Row{9, 2}, Row{1, 1}}) {
      f.PlatenEdit()->setValue(r.typed);
      EXPECT_EQ(f.GroupContext().shownGroup, r.shown) << r.typed;
      EXPECT_EQ(f.PlatenEdit()->value(), r.shown) << r.typed;
    }
    f.BtnNextRacks()->click();
    EXPECT_EQ(f.GroupContext().shownGroup, 2);
    f.BtnNextRacks()->click();
    EXPECT_EQ(f.GroupContext().shownGroup, 2);
    f.BtnPrevRacks()->click();
    EXPECT_EQ(f.GroupContext().shownGroup, 1);
    f.BtnCancel()->click();
  });
}

TEST(TfrmCustomPelk, OneSampleListPerRackForAnyRack) {
  Stack s;
  QWidget client;
  TfrmCustomPelk* f = ShowEmbedded(client, false, true);
  ASSERT_NE(f, nullptr);
  TSampleListForm* one = f->SetSampleList(1, QPoint(10, 10));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->ZoneNumber(), 1);
  EXPECT_EQ(one->TheListBox()->count(), 1) << "the sample on sequence rack 2";
  EXPECT_EQ(f->SetSampleList(1, QPoint(20, 20)), one);
  TSampleListForm* eight = f->SetSampleList(8, QPoint(0, 0));
  ASSERT_NE(eight, nullptr);
  EXPECT_NE(eight, one);
  EXPECT_EQ(f->OpenSampleListCount(), 2);
  one->close();
  QApplication::processEvents();
  EXPECT_EQ(f->OpenSampleListCount(), 1);
  CloseCustomPelkEditorForm();
}

TEST(TfrmCustomPelk, BadCallsFailNamingTheCause) {
  Stack s;
  std::intptr_t id = 0;
  struct Row {
    const char* name;
    std::intptr_t handle;
    bool embedded;
    const char* says;
  };
  const Row rows[] = {
      {"embedded without a window", 0, true, ""},
      {"a handle of no widget", 123456789, true, ""},
  };
  for (const Row& r : rows) {
    EXPECT_THROW(ShowCustomPelkEditorForm(r.handle, r.embedded, true, false, id), std::exception) << r.name;
    EXPECT_EQ(SamplerForm(), nullptr) << r.name;
  }
  // Off the GUI thread: refused there, no form.
  std::string why;
  std::thread other([&] {
    try {
      ShowCustomPelkEditorForm(0, false, true, false, id);
    } catch (const std::exception& e) {
      why = e.what();
    }
  });
  other.join();
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(SamplerForm(), nullptr);
  // The sequencer's rack hook off the GUI thread touches no widget and, with no manual
  // control open, sends nothing.
  std::thread seq([&] { SetSamplerRacks(s.sso->Sequence()); });
  seq.join();
}

// A walk across a tray from a worker thread: the loading guide cannot be shown there, the
// walk stops with a status text and no form is made.
TEST(TfrmCustomPelk, AGuideOffTheGuiThreadStopsTheWalkWithAStatus) {
  Stack s;
  std::vector<std::string> status;
  s.sso->SSO_SetSamplerEvent([&](const std::string& t) { status.push_back(t); });
  s.sso->LoadingGuide = [&](std::intptr_t parent, bool nonModal, int configure, bool guide) {
    std::intptr_t form = 0;
    try {
      return FormRoute().ShowCustomPelkEditorForm(parent, nonModal, configure != 0, guide, form);
    } catch (const std::exception& e) {
      s.sso->SSO_TriggerStatusUpdate(std::string("The loading guide cannot be shown: ") + e.what());
      return false;
    }
  };
  bool shown = true;
  std::thread worker([&] { shown = s.sso->SSO_ShowLoadingGuide(); });
  worker.join();
  EXPECT_FALSE(shown);
  EXPECT_EQ(SamplerForm(), nullptr);
  bool said = false;
  for (const auto& t : status) said = said || t.find("The loading guide cannot be shown") != std::string::npos;
  EXPECT_TRUE(said);
}

// FindNext from a worker thread reaches a solution on the next tray: the guide cannot be shown
// there, so FindNext answers false with a status that names the cause, makes no form and asks
// for the guide once per call, not again and again.
TEST(TfrmCustomPelk, FindNextAcrossATrayFromAWorkerFailsWithAStatusAndNoForm) {
  Stack s;
  s.driver->SetSimulateMode(true);
  TvSolList& list = s.sso->Sequence().SolutionList();
  list.RemoveAllSolutions();
  const int nextTray = RacksPerTray(*s.metrics) + 1;
  for (const int rack : {2, nextTray}) {
    TvSolutionViewRecord* r = list.AddSolution();
    r->bType = 5;
    r->bRack = static_cast<std::uint8_t>(rack);
    r->Tube = 1;
    r->boolUsedInSequence = 1;
  }
  std::vector<std::string> status;
  std::mutex statusLock;
  s.sso->SSO_SetSamplerEvent([&](const std::string& t) {
    std::lock_guard lock(statusLock);
    status.push_back(t);
  });
  std::atomic<int> guides{0};
  // The sampler object's hook: the guide through the form route, a refusal as a status.
  s.sso->LoadingGuide = [&](std::intptr_t parent, bool nonModal, int configure, bool guide) {
    ++guides;
    std::intptr_t form = 0;
    try {
      return FormRoute().ShowCustomPelkEditorForm(parent, nonModal, configure != 0, guide, form);
    } catch (const std::exception& e) {
      s.sso->SSO_TriggerStatusUpdate(std::string("The loading guide cannot be shown: ") + e.what());
      return false;
    }
  };
  bool first = false;
  bool next = true;
  bool again = true;
  std::thread worker([&] {
    first = s.sso->SSO_FindFirst(5);
    next = s.sso->SSO_FindNext(5);
    again = s.sso->SSO_FindNext(5);
  });
  worker.join();
  EXPECT_TRUE(first) << "the first solution is on the tray loaded";
  EXPECT_FALSE(next);
  EXPECT_FALSE(again);
  EXPECT_EQ(guides.load(), 2) << "one request of the guide per call";
  EXPECT_EQ(SamplerForm(), nullptr);
  QApplication::processEvents();
  EXPECT_EQ(SamplerForm(), nullptr);
  std::lock_guard lock(statusLock);
  const auto said = std::find_if(status.begin(), status.end(), [](const std::string& t) {
    return t.find("The loading guide cannot be shown") != std::string::npos && t.find("thread") != std::string::npos;
  });
  EXPECT_NE(said, status.end()) << "no status names the thread";
}

// "Speed parameters" and "Mix parameters" open their settings dialogs modally over the form,
// embedded or modal itself.
TEST(TfrmCustomPelk, TheSpeedAndMixButtonsOpenTheirDialogsModally) {
  Stack s;
  PlugSettingsDialogs(FormRoute());
  struct Row {
    const char* button;
    const char* dialog;
  };
  const Row rows[] = {{"btnSpeedParams", "frmPelkSpeedSettings"}, {"btnMixParams", "frmDiluterSetup"}};
  QWidget client;
  client.show();
  for (const bool embedded : {true, false}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.button) + (embedded ? " embedded" : " modal"));
      QString seen;
      bool modal = false;
      QWidget* over = nullptr;
      const auto press = [&](TfrmCustomPelk& f) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
          QWidget* m = QApplication::activeModalWidget();
          if (m == nullptr || m == &f || !m->isVisible()) return;
          poll.stop();
          seen = m->objectName();
          modal = m->isModal();
          over = m->parentWidget() ? m->parentWidget()->window() : nullptr;
          static_cast<QDialog*>(m)->reject();
        });
        poll.start(5);
        f.findChild<QPushButton*>(QString::fromLatin1(r.button))->click();
      };
      if (embedded) {
        std::intptr_t id = 0;
        ASSERT_TRUE(ShowCustomPelkEditorForm(static_cast<std::intptr_t>(client.winId()), true, true, false, id));
        press(*SamplerForm());
        EXPECT_EQ(over, &client);
        CloseCustomPelkEditorForm();
      } else {
        QWidget* formWindow = nullptr;
        ShowModal(0, true, false, [&](TfrmCustomPelk& f) {
          formWindow = f.window();
          press(f);
          f.BtnCancel()->click();
        });
        EXPECT_EQ(over, formWindow);
      }
      EXPECT_EQ(seen, QString::fromLatin1(r.dialog));
      EXPECT_TRUE(modal);
    }
  }
  SetSetupFormDialogs({});
}

// The racks' context menu: its submenus follow the selection and the style, an entry changes
// the selected racks, and opening the type submenu marks the selected rack's type.
TEST(TfrmCustomPelk, TheRackContextMenuFollowsTheSelectionAndChangesTheRacks) {
  Stack s;
  const auto entryOf = [](QMenu* m, int data) -> QAction* {
    for (QAction* a : m->actions())
      if (!a->isSeparator() && a->data().toInt() == data) return a;
    return nullptr;
  };
  const auto lastOf = [](QMenu* m, int data) -> QAction* {
    QAction* found = nullptr;
    for (QAction* a : m->actions())
      if (!a->isSeparator() && a->data().toInt() == data) found = a;
    return found;
  };
  ShowModal(0, true, false, [&](TfrmCustomPelk& f) {
    ASSERT_NE(f.PopGridRack(), nullptr);
    for (const auto& rack : f.Platen()->RackList()) {
      if (rack) {
        EXPECT_EQ(rack->PopupMenu, f.PopGridRack());
      }
    }
    struct Row {
      const char* name;
      std::vector<int> selected;  // indexes on the drawing
      bool use;                   // "Rack &Use" enabled
      bool sampleEntries;         // sample types enabled (else standard types)
    };
    const Row rows[] = {
        {"a sample position", {1}, true, true},
        {"the standards position", {0}, true, false},
        {"two racks", {1, 2}, false, true},
    };
    for (const Row& r : rows) {
      f.Platen()->ClearRackSelection();
      for (const int i : r.selected) f.Platen()->RackList()[static_cast<std::size_t>(i)]->SetSelected(true);
      emit f.PopGridRack()->aboutToShow();
      EXPECT_TRUE(f.RackTypeMenu()->menuAction()->isEnabled()) << r.name;
      EXPECT_EQ(f.RackUseMenu()->menuAction()->isEnabled(), r.use) << r.name;
      QAction* sample = entryOf(f.RackTypeMenu(), 24);
      QAction* standard = lastOf(f.RackTypeMenu(), 11);
      std::string listed;
      for (QAction* a : f.RackTypeMenu()->actions()) listed += std::to_string(a->data().toInt()) + " ";
      if (!sample || !standard) {
        ADD_FAILURE() << r.name << ": " << listed;
        continue;
      }
      EXPECT_EQ(sample->isEnabled(), r.sampleEntries) << r.name;
      EXPECT_EQ(standard->isEnabled(), !r.sampleEntries) << r.name;
    }
    // A sample type from the menu changes the rack at position 2; the menu marks it.
    f.SelectRackByIndex(1);
    entryOf(f.RackTypeMenu(), 24)->trigger();
    EXPECT_EQ(f.Groups().At(1, 2).rackType, 24);
    for (QAction* a : f.RackTypeMenu()->actions()) a->setChecked(false);
    emit f.RackTypeMenu()->aboutToShow();
    EXPECT_TRUE(entryOf(f.RackTypeMenu(), 24)->isChecked());
    // A use from the menu.
    QAction* dilution = entryOf(f.RackUseMenu(), SEQUENCE_RACKUSE_CAL_STDS);
    ASSERT_NE(dilution, nullptr);
    dilution->trigger();
    emit f.RackUseMenu()->aboutToShow();
    EXPECT_EQ(f.Groups().At(1, 2).rackUse, SEQUENCE_RACKUSE_CAL_STDS);
    EXPECT_TRUE(dilution->isChecked());
    f.BtnCancel()->click();
  });
  // The loading guide shows the racks only: neither submenu is enabled.
  ShowModal(0, false, true, [&](TfrmCustomPelk& f) {
    f.SelectRackByIndex(1);
    emit f.PopGridRack()->aboutToShow();
    EXPECT_FALSE(f.RackTypeMenu()->menuAction()->isEnabled());
    EXPECT_FALSE(f.RackUseMenu()->menuAction()->isEnabled());
    f.reject();
  });
}

// Enter in the starting tube applies the typed value and leaves the modal form open.
TEST(TfrmCustomPelk, EnterOnTheStartingTubeAppliesItAndKeepsTheFormOpen) {
  Stack s;
  bool open = false;
  int stored = 0;
  ShowModal(0, true, false, [&](TfrmCustomPelk& f) {
    f.SelectRackByIndex(1);
    QSpinBox* e = f.NedStartingTube();
    e->setFocus();
    e->setKeyboardTracking(false);  // only Enter applies: the test sees Enter do it
    e->selectAll();
    QTest::keyClicks(e, "5");
    QTest::keyClick(e, Qt::Key_Return);
    open = f.isVisible();
    stored = f.Groups().At(1, 2).startingTube;
    f.BtnCancel()->click();
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(stored, 5);
}

// Where a rack of footprint (rackX, rackY) standing on platen position (x, y) must land, all
// in tenths of a millimetre: the drawing runs the instrument's X up from its bottom edge and
// Y leftwards from its right edge, the origin offsets (12 mm, 20 mm) added, and the rack
// reaches from its corner on the position towards larger X and Y.
QRect ExpectedRackRect(const TCustomPlatenRec& platen, QSize drawing, int x, int y, int rackX, int rackY) {
  const double X = x / 10000.0 + 0.012, Y = y / 10000.0 + 0.02;
  const double across = platen.mLength, up = platen.mWidth;
  const int px = static_cast<int>(std::lround((across - Y) / across * drawing.width()));
  const int py = static_cast<int>(std::lround((up - X) / up * drawing.height()));
  const int w = static_cast<int>(std::lround(rackY / 10000.0 / across * drawing.width()));
  const int h = static_cast<int>(std::lround(rackX / 10000.0 / up * drawing.height()));
  return QRect(px - w, py - h, w, h);
}

// Single-precision drawing against double-precision expectation: a pixel either way.
bool SameRect(const QRect& a, const QRect& b) {
  return std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 && std::abs(a.right() - b.right()) <= 1 &&
         std::abs(a.bottom() - b.bottom()) <= 1;
}

std::string Text(const QRect& r) {
  return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ") " + std::to_string(r.width()) + " x " +
         std::to_string(r.height());
}

// Each rack's control stands on its platen position, inside the drawing, clear of the other
// racks: for the built-in five-position platen and for a custom platen whose racks stand side
// by side across it.
TEST(TfrmCustomPelk, RacksStandOnTheirPlatenPositionsInsideTheDrawing) {
  Stack s;
  // One rack on every position of the built-in platen, each of another type.
  TvSequenceData& d = s.sso->Sequence().Data();
  d.ClearPelkRacks();
  const int racks[][3] = {{10, SEQUENCE_RACKUSE_CAL_STDS, 1}, {21, SEQUENCE_RACKUSE_SAMPLE, 2},
                          {40, SEQUENCE_RACKUSE_SAMPLE, 3},   {60, SEQUENCE_RACKUSE_SAMPLE, 4},
                          {11, SEQUENCE_RACKUSE_SAMPLE, 5}};
  for (int r = 1; r <= 5; ++r) {
    TvSAMPLERRACK& raw = d.GetPelkRack(r)->RawRack();
    raw.bType = static_cast<std::uint8_t>(racks[r - 1][0]);
    raw.bRackUse = static_cast<std::uint8_t>(racks[r - 1][1]);
    raw.bPosition = static_cast<std::uint8_t>(racks[r - 1][2]);
    raw.FirstSamplePosition = 1;
  }
  // X 0.2 m, Y 0.6 m: the standards rack at the bottom, two sample racks side by side above.
  TCustomPlatenRec wide = DefaultPlaten();
  SetShortString(wide.Name, "Wide");
  wide.Number = 1000;
  wide.mWidth = 0.2f;
  wide.mLength = 0.6f;
  wide.positions[0] = {-100, 0};
  wide.positions[1] = {500, 0};
  wide.positions[2] = {500, 2700};
  s.metrics->mPlatenTypeList.push_back(std::make_shared<TCustomPlatenRec>(wide));

  QWidget client;
  client.resize(900, 700);
  TfrmCustomPelk* f = ShowEmbedded(client, true, false);
  ASSERT_NE(f, nullptr);
  QApplication::processEvents();

  struct Row {
    int platen;
    int pads;
  };
  for (const Row row : {Row{OSTREL6X_PLATEN_DEFAULT, 5}, Row{1000, 3}}) {
    SCOPED_TRACE(row.platen);
    QComboBox* combo = f->CboPlatenType();
    const int index = combo->findData(row.platen);
    ASSERT_GE(index, 0);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    QApplication::processEvents();
    TCustomPlaten* drawing = f->Platen();
    TCustomPlatenRec platen{};
    ASSERT_TRUE(s.metrics->GetPlatenInfo(row.platen, platen));
    EXPECT_FLOAT_EQ(drawing->Platen_Width(), platen.mLength) << "the drawing's width runs along the instrument's Y";
    EXPECT_FLOAT_EQ(drawing->Platen_Length(), platen.mWidth);
    ASSERT_EQ(drawing->RackCount(), row.pads);
    std::vector<QRect> placed;
    for (int n = 1; n <= row.pads; ++n) {
      TvGridRack* rack = drawing->GetRack(n - 1);
      ASSERT_NE(rack, nullptr);
      const int type = racks[n - 1][0];
      EXPECT_EQ(rack->RackType(), type) << "position " << n;
      TSamplerRackRec record{};
      ASSERT_TRUE(s.metrics->GetRackInfo(type, record)) << type;
      const auto& pos = platen.positions[static_cast<std::size_t>(n - 1)];
      const QRect want = ExpectedRackRect(platen, drawing->size(), pos.x, pos.y, record.width, record.length);
      EXPECT_TRUE(SameRect(rack->geometry(), want))
          << "position " << n << ": " << Text(rack->geometry()) << ", expected " << Text(want);
      EXPECT_TRUE(drawing->rect().adjusted(-1, -1, 1, 1).contains(rack->geometry()))
          << "position " << n << " " << Text(rack->geometry()) << " leaves the drawing " << Text(drawing->rect());
      for (std::size_t k = 0; k < placed.size(); ++k)
        EXPECT_FALSE(placed[k].intersects(rack->geometry())) << "positions " << k + 1 << " and " << n << " overlap";
      placed.push_back(rack->geometry());
    }
    if (row.platen == OSTREL6X_PLATEN_DEFAULT) {
      // Positions 2, 3, 4 step up the drawing.
      EXPECT_GT(placed[1].top(), placed[2].top());
      EXPECT_GT(placed[2].top(), placed[3].top());
    } else {
      // Position 3 lies at the larger Y: to the left of position 2.
      EXPECT_LT(placed[2].right(), placed[1].left());
    }
  }
  f->grab().save(QString::fromStdString(ScreenshotPath("setupform_wide_platen.png")));
  CloseCustomPelkEditorForm();
}

// The default standards rack (type 10) shows its tubes, and a click on each finds it.
TEST(TfrmCustomPelk, TheDefaultStandardsRackShowsItsTubesAndTakesClicks) {
  Stack s;
  QWidget client;
  client.resize(900, 700);
  TfrmCustomPelk* f = ShowEmbedded(client, false, false);
  ASSERT_NE(f, nullptr);
  QApplication::processEvents();
  auto* rack = qobject_cast<TvCustomRack*>(f->Platen()->GetRackByPosition(1));
  ASSERT_NE(rack, nullptr);
  EXPECT_EQ(rack->RackType(), OSTREL6X_RACKTYPE_STD10);
  ASSERT_EQ(rack->NumTubes(), 10);
  for (int tube = 1; tube <= 10; ++tube) {
    const TPixelCircle c = rack->TubeCircle(tube);
    ASSERT_GT(c.r, 1) << tube;
    EXPECT_TRUE(rack->rect().contains(c.cx, c.cy)) << tube;
    QTest::mouseClick(rack, Qt::LeftButton, Qt::NoModifier, QPoint(c.cx, c.cy));
    EXPECT_EQ(rack->SelectedTube(), tube);
    EXPECT_EQ(f->Platen()->GetSelectedRackIndex(), 0) << tube;
  }
  CloseCustomPelkEditorForm();
}

}  // namespace
}  // namespace ostrel64
