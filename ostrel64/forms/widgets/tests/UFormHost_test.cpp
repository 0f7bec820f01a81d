/*
 * Exercises the form slot that embeds a form in a client's native window or runs it as a modal
 * dialog, together with the driver notices a form listens to. Two small forms stand in for real
 * ones: one fills the client's widget, the other gives the client its top panel's size. Notices
 * bundles the four driver callbacks and counts their listeners, so each test can check that a form
 * which goes away leaves none behind. Handle turns a widget into the native window id the slot
 * expects. Bad handles and calls from other threads must be refused before any widget is made.
 */
#include "ostrel64/forms/widgets/UFormHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <atomic>
#include <thread>

#include "ostrel64/forms/widgets/UFormRoute.h"

namespace ostrel64 {
namespace {

// A settings dialog: fills the client's widget and keeps its buttons.
class FillForm : public TBaseForm {
 public:
  // The OK button accepts the dialog, so a click ends a modal show with accepted set.
  explicit FillForm(QWidget* parent) : TBaseForm(parent) {
    ok->setObjectName("BtnOk");
    ok->setGeometry(10, 10, 60, 24);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  }
  QPushButton* ok = new QPushButton("OK", this);
};

// The setup form's way: hides its bottom panel and gives the client its top panel's size.
class TopPanelForm : public TBaseForm {
 public:
  explicit TopPanelForm(QWidget* parent) : TBaseForm(parent) {
    top->setGeometry(0, 0, 320, 210);
    bottom->setGeometry(0, 210, 320, 60);
    resize(320, 270);
  }
  // Overriding EmbedInto replaces the default fill-the-client placement with the top-panel one.
  void EmbedInto(QWidget& client) override { EmbedByTopPanel(client, *top, bottom); }
  QWidget* top = new QWidget(this);
  QWidget* bottom = new QWidget(this);
};

// One callback per driver notice kind; Sources() hands their addresses to ListenToDriver, which
// adds one listener to each.
struct Notices {
  TCallback<void(bool&)> online;
  TCallback<void(std::string)> error;
  TCallback<void()> start, complete;
  TDriverNoticeSources Sources() { return {&online, &error, &start, &complete}; }
  std::size_t Listeners() const {
    return online.ListenerCount() + error.ListenerCount() + start.ListenerCount() + complete.ListenerCount();
  }
};

// winId() creates the native window if it has none yet, so the handle is valid for a lookup.
std::intptr_t Handle(QWidget& w) { return static_cast<std::intptr_t>(w.winId()); }

TEST(FormHost, AnEmbeddedFormSitsBorderlessAtTheOriginAndPlacesItselfAsItAsks) {
  auto client = std::make_unique<QWidget>();
  client->resize(500, 400);
  client->show();
  TFormSlot<FillForm> fill;
  // Embedded show: formId is the form's own native id, and the form is reparented into the client
  // widget.
  const TShowOutcome a = fill.Show(Handle(*client), true, [](QWidget* p) { return new FillForm(p); });
  ASSERT_TRUE(fill.Exists());
  FillForm* form = fill.Get();
  EXPECT_TRUE(a.accepted);
  EXPECT_EQ(a.formId, static_cast<std::intptr_t>(form->winId()));
  EXPECT_EQ(form->parentWidget(), client.get());
  EXPECT_FALSE(form->isWindow());
  // An embedded FillForm is not a window and covers the client's whole 500 x 400 area from the
  // origin.
  EXPECT_EQ(form->geometry(), QRect(0, 0, 500, 400));
  EXPECT_TRUE(form->ok->isVisible());

  TFormSlot<TopPanelForm> setup;
  setup.Show(Handle(*client), true, [](QWidget* p) { return new TopPanelForm(p); });
  TopPanelForm* top = setup.Get();
  EXPECT_EQ(top->pos(), QPoint(0, 0));
  // The top-panel form resizes the client to its top panel (320 x 210) and hides the bottom panel.
  EXPECT_EQ(client->size(), QSize(320, 210));
  EXPECT_FALSE(top->bottom->isVisible());
  EXPECT_TRUE(top->top->isVisible());

  // One instance per form: showing again replaces the first.
  QPointer<FillForm> first = form;
  // Showing the same slot again deletes the first FillForm; the QPointer turning null proves it.
  fill.Show(Handle(*client), true, [](QWidget* p) { return new FillForm(p); });
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(fill.Exists());
  fill.Close();
  EXPECT_FALSE(fill.Exists());
}

TEST(FormHost, DeletingTheClientWidgetDestroysTheFormAndItsListeners) {
  Notices n;
  // The assignment and the Add give listeners that do not belong to any form; `before` counts
  // them.
  n.online = [](bool&) {};
  const auto theirs = n.start.Add([] {});
  const std::size_t before = n.Listeners();
  auto client = std::make_unique<QWidget>();
  client->show();
  TFormSlot<FillForm> slot;
  slot.Show(Handle(*client), true, [&](QWidget* p) {
    auto* f = new FillForm(p);
    f->ListenToDriver(n.Sources());
    return f;
  });
  // ListenToDriver adds exactly one listener to each of the four sources.
  EXPECT_EQ(n.Listeners(), before + 4);
  // Deleting the client widget deletes the embedded form with it; the slot must notice, and the
  // form's listeners must go.
  client.reset();
  EXPECT_FALSE(slot.Exists());
  EXPECT_EQ(n.Listeners(), before);
  EXPECT_TRUE(n.start.Remove(theirs));  // the others' listener stayed
}

TEST(FormHost, AModalFormRunsOverTheClientsWindowAndIsGoneAfterwards) {
  QWidget window;
  auto* inner = new QWidget(&window);
  window.resize(300, 300);
  window.show();
  Notices n;
  TFormSlot<FillForm> slot;
  QWidget* parentSeen = nullptr;
  bool modal = false;
  std::size_t listenersDuring = 0;
  // A modal Show blocks in the dialog's loop, so the checks run from a zero-delay timer that fires
  // inside that loop.
  QTimer::singleShot(0, [&] {
    FillForm* f = slot.Get();
    ASSERT_NE(f, nullptr);
    parentSeen = f->parentWidget();
    modal = f->isModal() && f->isWindow();
    listenersDuring = n.Listeners();
    QTest::mouseClick(f->ok, Qt::LeftButton);
  });
  // Given the inner widget's handle, a modal show parents the dialog to that widget's top-level
  // window.
  const TShowOutcome r = slot.Show(Handle(*inner), false, [&](QWidget* p) {
    auto* f = new FillForm(p);
    f->ListenToDriver(n.Sources());
    return f;
  });
  EXPECT_TRUE(r.accepted);
  // A modal show returns formId 0, and the form is deleted and its listeners removed before Show
  // returns.
  EXPECT_EQ(r.formId, 0);
  EXPECT_EQ(parentSeen, &window);
  EXPECT_TRUE(modal);
  EXPECT_EQ(listenersDuring, 4u);
  EXPECT_FALSE(slot.Exists());
  EXPECT_EQ(n.Listeners(), 0u);

  // Handle 0: a dialog of its own, cancelled.
  QTimer::singleShot(0, [&] { slot.Get()->reject(); });
  // Handle 0 with a modal show is allowed: the factory gets a null parent and the dialog stands on
  // its own.
  const TShowOutcome none = slot.Show(0, false, [&](QWidget* p) {
    EXPECT_EQ(p, nullptr);
    return new FillForm(p);
  });
  EXPECT_FALSE(none.accepted);
}

TEST(FormHost, RefusesBadCallsBeforeTouchingAnyWidget) {
  QWidget client;
  client.show();
  const std::intptr_t good = Handle(client);
  QWidget* gone = new QWidget;
  // The handle is taken while the widget lives, so after delete it names no window of this
  // process.
  const std::intptr_t stale = Handle(*gone);
  delete gone;
  const struct {
    const char* name;
    std::intptr_t handle;
    bool embedded;
    const char* says;
  } rows[] = {
      {"0 for an embedded show", 0, true, "0 was given"},
      {"a handle no widget has", 0x7fffff01, true, "no window of this process has the handle"},
      {"a deleted widget's handle", stale, false, "no window of this process"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TFormSlot<FillForm> slot;
    bool made = false;
    try {
      slot.Show(r.handle, r.embedded, [&](QWidget* p) {
        made = true;
        return new FillForm(p);
      });
      ADD_FAILURE() << "shown";
    } catch (const EFormHostError& e) {
      EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
    }
    // Every refusal must come before the factory runs, so no widget is left half made.
    EXPECT_FALSE(made);
  }
  // Another thread: refused, and no widget made.
  std::string problem;
  bool made = false;
  // Show on a thread other than the GUI thread must throw instead of touching widgets.
  std::thread other([&] {
    TFormSlot<FillForm> slot;
    try {
      slot.Show(good, true, [&](QWidget* p) {
        made = true;
        return new FillForm(p);
      });
    } catch (const EFormHostError& e) {
      problem = e.what();
    }
  });
  other.join();
  EXPECT_NE(problem.find("GUI thread"), std::string::npos) << problem;
  EXPECT_FALSE(made);
}

TEST(FormHost, DriverNoticesArriveAsQueuedValuesOnTheFormsThread) {
  Notices n;
  QWidget client;
  client.show();
  TFormSlot<FillForm> slot;
  slot.Show(Handle(client), true, [&](QWidget* p) {
    auto* f = new FillForm(p);
    f->ListenToDriver(n.Sources());
    return f;
  });
  // The spy records driverNotice, which the form emits on its own thread after the driver's call
  // is queued there.
  QSignalSpy spy(slot.Get(), &TBaseForm::driverNotice);
  std::thread driver([&] {
    std::string text = "SF  Sampler not responding";
    n.error(text);
    text.assign(200, 'x');  // the form got a copy, not this buffer
    bool online = false;
    n.online(online);
  });
  driver.join();
  // Both notices may already be queued by the time the spy waits, so the count is checked as well
  // as the wait.
  ASSERT_TRUE(spy.wait(2000) || spy.count() >= 2);
  while (spy.count() < 2) ASSERT_TRUE(spy.wait(2000));
  // Signal arguments: 0 is the notice kind, 1 the online flag as an int, 2 the text.
  EXPECT_EQ(spy[0][0].toInt(), static_cast<int>(TDriverNoticeKind::ErrorOccurred));
  EXPECT_EQ(spy[0][2].toString(), "SF  Sampler not responding");
  EXPECT_EQ(spy[1][0].toInt(), static_cast<int>(TDriverNoticeKind::OnlineChange));
  EXPECT_EQ(spy[1][1].toInt(), 0);
}

// The thread sanitizer build has no widgets; here the same sequence runs with real forms,
// under the address and undefined-behaviour sanitizers.
TEST(FormHost, FormsComeAndGoWhileDriverThreadsNotify) {
  Notices n;
  n.online = [](bool&) {};
  const std::size_t before = n.Listeners();
  std::atomic<bool> stop{false};
  std::vector<std::thread> driver;
  for (int t = 0; t < 3; ++t)
    driver.emplace_back([&] {
      while (!stop) {
        bool online = true;
        n.online(online);
        n.error("e");
        n.start();
        n.complete();
      }
    });
  auto client = std::make_unique<QWidget>();
  client->show();
  TFormSlot<FillForm> slot;
  for (int round = 0; round < 60; ++round) {
    slot.Show(Handle(*client), true, [&](QWidget* p) {
      auto* f = new FillForm(p);
      f->ListenToDriver(n.Sources());
      return f;
    });
    QCoreApplication::processEvents();
    // Every third round drops the client widget, which takes the form with it; the other rounds
    // close through the slot, so both paths race the notices.
    if (round % 3 == 0) {
      client = std::make_unique<QWidget>();  // the client drops its widget, form and all
      client->show();
    } else {
      slot.Close();
    }
    QCoreApplication::processEvents();
  }
  stop = true;
  for (auto& t : driver) t.join();
  slot.Close();
  QCoreApplication::processEvents();
  // However the forms went, none of their listeners may remain once the drivers stop.
  EXPECT_EQ(n.Listeners(), before);
}

TEST(FormRoute, UnpluggedFormsAreNotThereAndRefusedCallsNameTheirCause) {
  TFormRoute route;
  std::intptr_t form = 0;
  try {
    // With no setup form plugged, the route throws an error whose Missing() is true.
    route.ShowCustomPelkEditorForm(0, false, true, false, form);
    ADD_FAILURE();
  } catch (const ESamplerFormsError& e) {
    EXPECT_TRUE(e.Missing());
    EXPECT_NE(std::string(e.what()).find("the sampler setup form is not there yet"), std::string::npos);
  }
  EXPECT_FALSE(route.SetupFormExists());
  // Closing a wizard that was never plugged or shown is a no-op.
  route.CloseCustomPRWizard();  // nothing to close: no error

  int shown = 0;
  route.PlugPortSettings({[&](TOstrel6xRS232Sampler*, std::intptr_t, bool) { return ++shown; }});
  try {
    // An embedded show with handle 0 is refused before the plugged function runs, so `shown` stays
    // 0.
    route.ShowCOMMPortSetupForm(nullptr, 0, true);
    ADD_FAILURE();
  } catch (const ESamplerFormsError& e) {
    EXPECT_FALSE(e.Missing());
    EXPECT_NE(std::string(e.what()).find("serial port settings form: an embedded form needs"), std::string::npos);
  }
  EXPECT_EQ(shown, 0);
  // A non-embedded show reaches the plugged function and returns its result, here 1.
  EXPECT_EQ(route.ShowCOMMPortSetupForm(nullptr, 0, false), 1);

  TSamplerStackView seen{};
  route.PlugStackListener([&](const TSamplerStackView& s) { seen = s; });
  TSamplerStackView stack{};
  // The driver pointer is only compared, never used, so any distinct address will do.
  stack.Driver = reinterpret_cast<TOstrel6xRS232Sampler*>(&seen);
  route.SetSamplerStack(stack);
  EXPECT_EQ(seen.Driver, stack.Driver);
  EXPECT_EQ(route.Stack().Driver, stack.Driver);

  InstallFormRoute();
  EXPECT_EQ(SamplerForms(), &FormRoute());
  // The global route is cleared again so other tests do not see this one's installation.
  SetSamplerForms(nullptr);
}

}  // namespace
}  // namespace ostrel64
