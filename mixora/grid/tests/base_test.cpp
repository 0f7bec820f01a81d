// The base control: finding the form's controller, and the after-enter and after-exit
// events that run once a focus change is complete.
#include "mixora/grid/GrdBase.h"
#include "mixora/grid/GrdTable.h"
#include "mixora/grid/core/GrdExcept.h"
#include "mixora/grid/tests/fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mixora::grid::testing {
namespace {


TEST(GridBase, AssignedControllerElseTheFirstOnTheForm) {
  QWidget form;
  QWidget other_form;
  auto* first = new TGrdController(&form);
  auto* second = new TGrdController(&form);
  auto* elsewhere = new TGrdController(&other_form);
  auto* panel = new QWidget(&form);
  auto* nested = new TGrdBase(panel);  // the form is the top-level window, not the panel
  auto* direct = new TGrdBase(&form);
  EXPECT_EQ(nested->Controller(), first);
  EXPECT_EQ(direct->Controller(), first);
  direct->SetController(second);
  EXPECT_EQ(direct->Controller(), second);
  direct->SetController(elsewhere);  // an assigned one may live on any form
  EXPECT_EQ(direct->Controller(), elsewhere);
  direct->SetController(nullptr);
  EXPECT_EQ(direct->Controller(), first);

  // Keys go through the tables of the controller found.
  first->EntryCommands().GetTable("Grid")->Clear();
  EXPECT_EQ(nested->TranslateKey(Qt::Key_F2, Qt::NoModifier, {"Grid"}), 252);
  direct->SetController(second);
  EXPECT_EQ(direct->TranslateKey(Qt::Key_F2, Qt::NoModifier, {"Grid"}), ccTableEdit);
}

TEST(GridBase, ControllerRemovedIsClearedAndOneAddedLaterIsTaken) {
  QWidget form;
  auto* first = new TGrdController(&form);
  auto* table = new TGrdTable(&form);
  form.show();
  Settle();
  ASSERT_EQ(table->Controller(), first);

  delete first;
  EXPECT_EQ(table->Controller(), nullptr);
  auto* later = new TGrdController(&form);
  EXPECT_EQ(table->Controller(), later);

  // A controller that leaves the form is no longer the form's.
  QWidget other_form;
  later->setParent(&other_form);
  EXPECT_EQ(table->Controller(), nullptr);
  auto* sub = new QObject(&form);
  later->setParent(sub);  // still on the form, one level down
  EXPECT_EQ(table->Controller(), later);

  // An assigned controller is cleared when destroyed; the control then uses the form's.
  auto* assigned = new TGrdController;
  table->SetController(assigned);
  delete assigned;
  EXPECT_EQ(table->Controller(), later);
}

// Collects Qt's warnings and errors while it lives.
class MessageLog {
 public:
  MessageLog() { previous_ = qInstallMessageHandler(&MessageLog::Handler); }
  ~MessageLog() { qInstallMessageHandler(previous_); }
  static inline std::vector<std::string> lines;

 private:
  static void Handler(QtMsgType, const QMessageLogContext&, const QString& text) {
    lines.push_back(text.toStdString());
  }
  QtMessageHandler previous_;
};

TEST(GridBase, ShowingWithoutAControllerRaises) {
  {  // a control that is a window of its own
    TGrdTable table;
    EXPECT_THROW(table.show(), ENoControllerAssigned);
    EXPECT_FALSE(table.isVisible());
    EXPECT_FALSE(table.testAttribute(Qt::WA_WState_Created));
    TGrdController controller;
    table.SetController(&controller);
    table.show();
    EXPECT_TRUE(table.isVisible());
    table.SetController(nullptr);
    EXPECT_NO_THROW(table.hide());  // hiding never asks
  }
  {  // a control of a form, shown before the form
    QWidget form;
    auto* table = new TGrdTable(&form);
    try {
      table->show();
      ADD_FAILURE() << "shown without a controller";
    } catch (const ENoControllerAssigned& e) {
      EXPECT_STREQ(e.what(), "No Controller assigned");
    }
    EXPECT_FALSE(table->testAttribute(Qt::WA_WState_ExplicitShowHide));
  }
}

TEST(GridBase, ShownWithItsFormWithoutAControllerStaysHidden) {
  QWidget form;
  auto* table = new TGrdTable(&form);
  table->setObjectName("gridRacks");
  MessageLog::lines.clear();
  {
    MessageLog log;
    form.show();  // Qt shows the table from inside: it cannot raise there
  }
  Settle();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(table->isVisible());
  EXPECT_EQ(MessageLog::lines,
            std::vector<std::string>{"mixora::grid::TGrdTable \"gridRacks\": No Controller assigned"});
  new TGrdController(&form);
  table->show();
  EXPECT_TRUE(table->isVisible());
}

TEST(GridBase, AfterEnterAndAfterExitRunOnceTheFocusHasMoved) {
  QWidget form;
  form.resize(300, 200);
  new TGrdController(&form);
  auto* a = new TGrdBase(&form);
  auto* b = new TGrdBase(&form);
  a->setObjectName("a");
  b->setObjectName("b");
  b->move(150, 0);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  a->setFocus();
  Settle();

  std::vector<std::string> log;
  const auto name = [](const QWidget* w) { return w ? w->objectName().toStdString() : std::string("-"); };
  const auto handler = [&](const char* what) {
    return [&log, name, what](TGrdBase& self) {
      log.push_back(what + name(&self) + " focus " + name(QApplication::focusWidget()));
    };
  };
  for (TGrdBase* w : {a, b}) {
    w->OnAfterEnter = handler("enter ");
    w->OnAfterExit = handler("exit ");
  }
  const auto changed = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget* from, QWidget* to) {
    log.push_back("changed " + name(from) + ">" + name(to));
  });

  b->setFocus();
  EXPECT_EQ(log, std::vector<std::string>{"changed a>b"});  // neither runs inside the change
  Settle();
  EXPECT_EQ(log, (std::vector<std::string>{"changed a>b", "exit a focus b", "enter b focus b"}));

  log.clear();
  a->setFocus();
  b->setFocus();
  Settle();
  EXPECT_EQ(log, (std::vector<std::string>{"changed b>a", "changed a>b", "exit b focus b",
                                           "enter a focus b", "exit a focus b", "enter b focus b"}));
  QObject::disconnect(changed);
}

TEST(GridController, ButtonsOfTheFormAreClearedWhenDestroyed) {
  QWidget form;
  auto* controller = new TGrdController(&form);
  auto* cancel = new QPushButton("Cancel", &form);
  auto* help = new QPushButton("Help", &form);
  auto* restore = new QPushButton("Restore", &form);
  controller->BtnCancel = cancel;
  controller->BtnHelp = help;
  controller->BtnRestore = restore;
  EXPECT_TRUE(controller->IsSpecialControl(help));
  const QObject* gone = help;
  delete help;
  EXPECT_EQ(controller->BtnHelp, nullptr);
  EXPECT_FALSE(controller->IsSpecialControl(gone));
  EXPECT_EQ(controller->BtnCancel, cancel);
  delete cancel;
  delete restore;
  EXPECT_EQ(controller->BtnCancel, nullptr);
  EXPECT_EQ(controller->BtnRestore, nullptr);
}

}  // namespace
}  // namespace mixora::grid::testing
