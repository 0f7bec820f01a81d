// The wizard as a client meets it: the server library loaded with dlopen, its object in
// simulation mode over an empty data folder, IForms.ShowCustomPRWizardForm modal over a
// window of the client, every dialog answered through the widgets themselves.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>

#include "ostrel64/geometry/CustomRackUnit.h"
#include "ostrel64/typelib/NonOstrelSampler_TLB.h"
#include "platform/com/classfactory.h"
#include "platform/com/inproc.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64 {
namespace {

using namespace platform::com;
namespace fs = std::filesystem;

// Runs the sampler server end to end. Server points the library's folder variables into a
// temporary folder, loads the library, and creates objects through its class factory. Operator,
// ticking on a timer of the client's event loop, answers each modal widget by its object name as
// it comes up. The first test runs the modal wizard through IForms to add a platen and two racks,
// then checks the files written. It then checks the rack descriptions through a newly created
// object, and through a new process that runs this same executable with the folder in
// kFolderVariable, where only the second test runs.
const char* kFolderVariable = "WIZARD_E2E_FOLDER";

class Server {
 public:
  // Every variable is set before the library is loaded, sending its data, ports, registry and
  // windows folders into subfolders of dir. The overwrite flag 1 replaces any value the
  // environment already had.
  explicit Server(const fs::path& dir) {
    ::setenv("OSTREL64_DATA_DIR", (dir / "data").c_str(), 1);
    ::setenv("OSTREL64_PORTS_DIR", (dir / "ports").c_str(), 1);
    ::setenv("OSTREL_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    ::setenv("OSTREL_WINDOWS_DIR", (dir / "windows").c_str(), 1);
    ::setenv("OSTREL64_TIME_SCALE", "0", 1);
    std::string error;
    // On failure mServer is null and error holds the reason, which the expectation prints.
    mServer = InprocServer::Load(OSTREL64_LIBRARY, &error);
    EXPECT_TRUE(mServer) << error;
  }
  template <class I>
  ComPtr<I> Create() {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(mServer->GetClassObject(CLSID_Ostrel64, IClassFactory::iid, factory.put_void()), S_OK);
    ComPtr<I> obj;
    if (factory) {
      EXPECT_EQ(factory->CreateInstance(nullptr, I::iid, obj.put_void()), S_OK);
    }
    return obj;
  }
  // Reads through a newly created object on every call, so it still works after the test has
  // released its own object. The BSTR is freed once it has been converted.
  std::string RackDescription(int rackType) {
    ComPtr<ISampler> s = Create<ISampler>();
    BSTR text = nullptr;
    EXPECT_EQ(s->get_RackDescription(rackType, &text), S_OK);
    std::string out = BstrToUtf8(text);
    SysFreeString(text);
    return out;
  }

 private:
  std::unique_ptr<InprocServer> mServer;
};

// Runs the steps in order, each on the modal widget whose object name it names, from a timer
// of the client's event loop (the wizard's nested dialogs run their own loops).
class Operator {
 public:
  // form is the object name of the modal widget the step waits for; an empty name matches a modal
  // widget whose object name is empty.
  struct Step {
    QString form;
    std::function<void(QWidget&)> act;
  };
  explicit Operator(std::deque<Step> steps) : mSteps(std::move(steps)) {
    QObject::connect(&mTimer, &QTimer::timeout, [this] { Tick(); });
    // Polls every 25 ms. The timer keeps firing inside each nested dialog's event loop, which is
    // how one Operator answers dialogs opened from within other dialogs.
    mTimer.start(25);
  }
  bool Done() const { return mSteps.empty(); }
  QString Waiting() const { return mSteps.empty() ? QString() : mSteps.front().form; }

 private:
  void Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    // Does nothing until the front step's widget is the visible active modal one, so a step never
    // acts on a dialog that is still opening or on the wrong dialog.
    if (mSteps.empty() || modal == nullptr || modal->objectName() != mSteps.front().form || !modal->isVisible()) return;
    // The step leaves the queue before it acts, so a later Tick can never run it a second time.
    Step step = std::move(mSteps.front());
    mSteps.pop_front();
    step.act(*modal);
  }
  std::deque<Step> mSteps;
  QTimer mTimer;
};

// Finds a named descendant and records a failure naming it when it is absent, returning null in
// that case.
template <class W>
W* Child(QWidget& w, const char* name) {
  W* c = w.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}
void Press(QWidget& w, const char* name) {
  // The click is queued, so any dialog it opens runs its loop from the event loop after the
  // current Tick returns rather than inside it.
  if (auto* b = Child<QPushButton>(w, name)) QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
}
TEST(WizardServer, PlatenAndTwoRacksThroughIForms) {
  // When the variable is set, this process is the one started at the end of this test, and it runs
  // only the check in the second test.
  if (std::getenv(kFolderVariable) != nullptr) GTEST_SKIP() << "the second process only checks";
  platform::testing::TempFolder folder;
  const fs::path dir = folder.path();
  Server server(dir);
  ComPtr<ISampler> sampler = server.Create<ISampler>();
  ASSERT_EQ(sampler->put_SimulateMode(VARIANT_TRUE), S_OK);
  ComPtr<IForms> forms;
  ASSERT_EQ(sampler->QueryInterface(IForms::iid, forms.put_void()), S_OK);

  auto name = [](const char* text) {
    // Types the name, then queues a click on the first push button found in the dialog; the flow
    // relies on that button accepting.
    return Operator::Step{"PlatenRackName", [text](QWidget& d) {
                            Child<QLineEdit>(d, "NameEdit")->setText(text);
                            QMetaObject::invokeMethod(d.findChildren<QPushButton*>().front(), "click", Qt::QueuedConnection);
                          }};
  };
  auto jog = [](const char* x, const char* y) {
    return Operator::Step{"SamplerCtrlForm", [x, y](QWidget& d) {
                            Child<QLineEdit>(d, "XNumericEdit")->setText(x);
                            Child<QLineEdit>(d, "YNumericEdit")->setText(y);
                            Press(d, "OKBtn");
                          }};
  };
  auto wizard = [](const char* button) {
    return Operator::Step{"CustomPRWizard", [button](QWidget& w) { Press(w, button); }};
  };
  // Clicks Yes only when the modal widget is a QMessageBox. The three yes steps at the end answer
  // the save questions the wizard asks on Finished.
  auto yes = Operator::Step{"", [](QWidget& box) {
                              if (auto* mb = qobject_cast<QMessageBox*>(&box))
                                QMetaObject::invokeMethod(mb->button(QMessageBox::Yes), "click", Qt::QueuedConnection);
                            }};
  auto editor = [](std::function<void(QWidget&)> f) { return Operator::Step{"RackSetupForm", std::move(f)}; };
  auto firstLast = [](int row) {
    return Operator::Step{"RackSetupForm", [row](QWidget& e) {
                            auto* list = Child<QTreeWidget>(e, "FirstLastList");
                            list->setCurrentItem(list->topLevelItem(row));
                            Press(e, "EditFirstLastButton");
                          }};
  };
  // The steps follow the wizard's pages. First comes platen P1 with a second position jogged to
  // 120, 45. Next is rack R1 at 80 by 60 with 4 by 5 tubes, whose first and last tubes are taught
  // at 10, 10 and 70, 50 on the editor's third tab. Last is rack Q2 at 50 by 50.
  std::deque<Operator::Step> steps = {
      wizard("AddPlatenBtn"), name("P1"), wizard("NextBtn"), wizard("AddPadPosBtn"), jog("120", "45"),
      wizard("NextBtn"), wizard("AddRackBtn"), name("R1"),
      editor([](QWidget& e) {
        Child<QLineEdit>(e, "RackDesMemo")->setText("rack R1");
        Child<QSpinBox>(e, "WidthEdit")->setValue(80);
        Child<QSpinBox>(e, "LengthEdit")->setValue(60);
        Child<QSpinBox>(e, "ColsTrxNumericEdit")->setValue(4);
        Child<QSpinBox>(e, "RowsTrxNumericEdit")->setValue(5);
        Child<QSpinBox>(e, "DiameterEdit")->setValue(10);
        e.findChild<QTabWidget*>()->setCurrentIndex(2);
      }),
      firstLast(0), jog("10", "10"), firstLast(1), jog("70", "50"),
      editor([](QWidget& e) { Press(e, "OKBtn"); }),
      wizard("AddRackBtn"), name("Q2"),
      editor([](QWidget& e) {
        Child<QLineEdit>(e, "RackDesMemo")->setText("rack Q2");
        Child<QSpinBox>(e, "WidthEdit")->setValue(50);
        Child<QSpinBox>(e, "LengthEdit")->setValue(50);
        Press(e, "OKBtn");
      }),
      wizard("NextBtn"), yes, yes, yes};
  Operator op(std::move(steps));

  QWidget client;
  client.setWindowTitle("Mixora");
  client.resize(800, 600);
  client.show();
  LONG_PTR form = 0;
  VARIANT_BOOL result = VARIANT_TRUE;
  // VARIANT_FALSE asks for a modal wizard, so the call returns only once the wizard closes; the
  // Operator's timer does all the clicking meanwhile.
  ASSERT_EQ(forms->ShowCustomPRWizardForm(static_cast<OLE_HANDLE>(client.winId()), VARIANT_FALSE, &form, &result), S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);  // a modal wizard returns false however it ends
  // A step still waiting means a dialog the script expected never came up.
  EXPECT_TRUE(op.Done()) << "still waiting for " << op.Waiting().toStdString();

  const fs::path data = dir / "data" / "Samplers" / "Pelk3";
  // The position jogged to 120, 45 is stored as 1200, 450. Tube 20, the last of 4 by 5, sits at
  // the taught last point 70, 50, stored as 700, 500. The two new racks get type ids 150 and 151.
  EXPECT_EQ(fs::file_size(data / "P1.cbp"), 353u);
  TCustomPlatenRec p1{};
  ASSERT_TRUE(PlatenFile_Get((data / "P1.cbp").string(), p1));
  EXPECT_EQ(+(p1.Number), 1000);
  EXPECT_EQ(+(p1.positions[1].x), 1200);
  EXPECT_EQ(+(p1.positions[1].y), 450);
  EXPECT_EQ(fs::file_size(data / "R1.crk"), 5412u);
  TSamplerRackRec r1{};
  ASSERT_TRUE(RackFile_Get((data / "R1.crk").string(), r1));
  EXPECT_EQ(r1.RackTypeID, 150);
  EXPECT_EQ(+(r1.NumberOfTubes), 20);
  EXPECT_EQ(+(r1.tubes[19].fltXPos), 700);
  EXPECT_EQ(+(r1.tubes[19].fltYPos), 500);
  TSamplerRackRec q2{};
  ASSERT_TRUE(RackFile_Get((data / "Q2.crk").string(), q2));
  EXPECT_EQ(q2.RackTypeID, 151);

  // The object released and created again.
  forms.Reset();
  // Releasing both references leaves the library loaded; RackDescription then reads through a new
  // object.
  sampler.Reset();
  EXPECT_EQ(server.RackDescription(150), "rack R1");
  EXPECT_EQ(server.RackDescription(151), "rack Q2");

  // And a new process.
  const std::string command = std::string(kFolderVariable) + "='" + dir.string() + "' '" +
                              QCoreApplication::applicationFilePath().toStdString() +
                              "' --gtest_filter=WizardServer.ANewProcessKnowsTheRacks";
  // Runs this executable again with kFolderVariable set to the folder and a filter selecting only
  // the second test; an exit status of 0 means the child run did not fail.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(WizardServer, ANewProcessKnowsTheRacks) {
  const char* dir = std::getenv(kFolderVariable);
  // Without the variable this is an ordinary run, and the first test starts this one itself.
  if (dir == nullptr) GTEST_SKIP() << "run by the test above in a process of its own";
  // A new server over the same folder has only the files on disk to go by, so it must find both
  // racks from them.
  Server server{fs::path(dir)};
  EXPECT_EQ(server.RackDescription(150), "rack R1");
  EXPECT_EQ(server.RackDescription(151), "rack Q2");
}

}  // namespace
}  // namespace ostrel64
