// The real program, started as a process: one instance per user, forwarding, recovery after
// a crash, and a clear refusal without a display. Each test has its own runtime folder.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "app_fixture.h"
#include "mixora/app/osingleinstance.h"

using mixora::app::TSingleInstance;

namespace {

// Waits for a process only to tell a hang from a return.
constexpr int kHangLimitMs = 30000;

// Registers this build's sampler server for the user of the current HOME, as the README's
// demo command does; the program finds it there.
void RegisterServerForUser() {
  QProcess reg;
  reg.start(QStringLiteral(COMCALL_EXE), {"--register", "--user", OSTREL64_LIBRARY});
  ASSERT_TRUE(reg.waitForFinished(kHangLimitMs));
  ASSERT_EQ(reg.exitCode(), 0) << reg.readAllStandardError().toStdString();
}

struct InstanceTest : ::testing::Test {
  AppHome home;
  std::vector<std::unique_ptr<QProcess>> processes;

  void SetUp() override { RegisterServerForUser(); }

  ~InstanceTest() override {
    for (auto& p : processes) {
      if (p->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(p->processId()), SIGCONT);
        p->kill();
        p->waitForFinished(5000);
      }
    }
  }

  QProcess* Launch(const QStringList& args, QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(MIXORA_EXE), args);
    EXPECT_TRUE(p->waitForStarted(kHangLimitMs));
    processes.push_back(std::move(p));
    return processes.back().get();
  }

  std::unique_ptr<TSingleInstance> Peer() { return TSingleInstance::Peer(qEnvironmentVariable("XDG_RUNTIME_DIR")); }

  // The running instance's status once it has started and shows its window ("" on time-out).
  QString WaitShown(int limitMs = kHangLimitMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < limitMs) {
      const auto r = Peer()->Send("STATUS", 2000);
      if (r.ok && r.reply.startsWith("visible=1 started=1")) return r.reply;
      QTest::qWait(20);
    }
    return {};
  }
};

}  // namespace

TEST_F(InstanceTest, StartsAndShowsItsWindowWithTheWorksheet) {
  const std::string a = MakeWorksheetFile(home.dir.file("a.rps"), "A");
  QProcess* first = Launch({"-demo", QString::fromStdString(a)});
  const QString status = WaitShown();
  EXPECT_TRUE(status.endsWith(QString::fromStdString(a))) << status.toStdString();
  EXPECT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();
  // The default platen file was written into the sampler folder.
  EXPECT_EQ(platform::testing::ReadFile(home.dir.file("sampler/Samplers/Pelk3/Mixora Pelk3 Default.cbp")).size(), 353u);
}

TEST_F(InstanceTest, DemoModeShowsTheWindowWithTheLinkOnline) {
  // The shipped demo worksheet, copied where the test may let it be saved.
  const std::string demo = home.dir.file("Demo.rps");
  ASSERT_TRUE(QFile::copy(QStringLiteral(DEMO_WORKSHEET), QString::fromStdString(demo)));
  QProcess* first = Launch({"-demo", QString::fromStdString(demo)});
  ASSERT_FALSE(WaitShown().isEmpty()) << first->readAllStandardError().toStdString();
  // Online and idle (icon frame 2) with the worksheet loaded on the Setup page.
  QElapsedTimer t;
  t.start();
  QString status;
  const QString online = QStringLiteral("page=2 link=2 worksheet=%1").arg(QString::fromStdString(demo));
  while (t.elapsed() < kHangLimitMs && !status.endsWith(online)) {
    status = Peer()->Send("STATUS").reply;
    QTest::qWait(20);
  }
  EXPECT_TRUE(status.endsWith(online)) << status.toStdString();
  EXPECT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().toStdString();
}

TEST_F(InstanceTest, ASecondStartForwardsItsPathAndEndsWithZero) {
  const std::string a = MakeWorksheetFile(home.dir.file("a.rps"), "A");
  const std::string b = MakeWorksheetFile(home.dir.file("b.rps"), "B");
  QProcess* first = Launch({QString::fromStdString(a)});
  ASSERT_FALSE(WaitShown().isEmpty());
  // A relative path is made absolute by the start that hands it over.
  QProcess* second = new QProcess;
  processes.emplace_back(second);
  second->setWorkingDirectory(QString::fromStdString(home.dir.path()));
  second->start(QStringLiteral(MIXORA_EXE), {"b.rps"});
  ASSERT_TRUE(second->waitForFinished(kHangLimitMs));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
  QElapsedTimer t;
  t.start();
  QString status;
  while (t.elapsed() < kHangLimitMs && !status.endsWith(QString::fromStdString(b))) {
    status = Peer()->Send("STATUS").reply;
    QTest::qWait(20);
  }
  EXPECT_TRUE(status.endsWith(QString::fromStdString(b))) << status.toStdString();
  EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(InstanceTest, AfterKillNineANewStartBecomesTheInstance) {
  QProcess* first = Launch({});
  ASSERT_FALSE(WaitShown().isEmpty());
  ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
  ASSERT_TRUE(first->waitForFinished(kHangLimitMs));
  QProcess* next = Launch({});
  ASSERT_FALSE(WaitShown().isEmpty());
  EXPECT_EQ(next->state(), QProcess::Running);
}

TEST_F(InstanceTest, OfTwoSimultaneousStartsExactlyOneStays) {
  QProcess* a = Launch({});
  QProcess* b = Launch({});
  // One of them hands over and ends with 0; the other keeps running.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < kHangLimitMs && a->state() == QProcess::Running && b->state() == QProcess::Running) {
    QTest::qWait(20);
  }
  ASSERT_FALSE(WaitShown().isEmpty());
  QProcess* ended = a->state() == QProcess::NotRunning ? a : b;
  QProcess* stayed = ended == a ? b : a;
  EXPECT_EQ(ended->exitCode(), 0) << ended->readAllStandardError().toStdString();
  QTest::qWait(200);
  EXPECT_EQ(stayed->state(), QProcess::Running);
}

TEST_F(InstanceTest, AHungFirstInstanceIsGivenUpAfterABoundedWait) {
  QProcess* first = Launch({});
  ASSERT_FALSE(WaitShown().isEmpty());
  ::kill(static_cast<pid_t>(first->processId()), SIGSTOP);
  QProcess* second = Launch({});
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(second->waitForFinished(kHangLimitMs));
  EXPECT_NE(second->exitCode(), 0);
  EXPECT_GE(t.elapsed(), TSingleInstance::kForwardTimeoutMs - 1000);
  const std::string err = second->readAllStandardError().toStdString();
  EXPECT_NE(err.find("did not answer"), std::string::npos) << err;
  ::kill(static_cast<pid_t>(first->processId()), SIGCONT);
}

TEST_F(InstanceTest, NoDisplayIsAClearErrorNotACrash) {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  QProcess* p = Launch({}, env);
  ASSERT_TRUE(p->waitForFinished(kHangLimitMs));
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 2);
  const std::string err = p->readAllStandardError().toStdString();
  EXPECT_NE(err.find("no display"), std::string::npos) << err;
  // Nothing left that stops the next start.
  QProcess* next = Launch({});
  ASSERT_FALSE(WaitShown().isEmpty());
  EXPECT_EQ(next->state(), QProcess::Running);
}

TEST_F(InstanceTest, ADisplayThatCannotBeOpenedIsAClearErrorToo) {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", ":97531");
  QProcess* p = Launch({}, env);
  ASSERT_TRUE(p->waitForFinished(kHangLimitMs));
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 2);
  const std::string err = p->readAllStandardError().toStdString();
  EXPECT_NE(err.find("cannot start"), std::string::npos) << err;
}
