#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "platform/com/inproc.h"
#include "platform/registry/tests/registry_fixture.h"

namespace platform::com {
namespace {

// The command-line dispatch client against the registered test server: names, argument types
// and results come from the test library's type library file.
class ComCallTest : public platform::registry::TempRegistry {
 protected:
  void SetUp() override {
    TempRegistry::SetUp();
    std::string error;
    server_ = InprocServer::Load(COM_TEST_SERVER, &error);
    ASSERT_NE(server_, nullptr) << error;
    ASSERT_EQ(server_->RegisterServer(), S_OK);
  }

  // Output (stdout then stderr) and exit status of one run with the test's type library.
  std::pair<std::string, int> Run(const std::string& args) {
    return Exec(std::string("--tlb ") + COM_TEST_TLB + " " + args + " 2>&1");
  }

  // Standard output (and whatever `args` redirects into it) and exit status of one run.
  static std::pair<std::string, int> Exec(const std::string& args) {
    const std::string cmd = std::string(COMCALL) + " " + args;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = p ? ::pclose(p) : -1;
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

  std::unique_ptr<InprocServer> server_;
};

TEST_F(ComCallTest, CallsMembersByNameWithTypesFromTheLibrary) {
  const auto [out, status] = Run(
      "ComTest.Counter 'Value=40' 'increment(2)' 'Split(47)' 'Name=\"two words\"' Name 'Colour(clBlue)' "
      "'Mirror({x=1, y=-2})' 'Item(2)=5' List 'Handle(12, 7)' 'Echo(hi)'");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "Value done\n"
            "increment = 42\n"
            "Split done\n  tens = 4\n  units = 7\n"
            "Name done\n"
            "Name = two words\n"
            "Colour = clRed\n"
            "Mirror = {x=-1, y=2}\n"
            "Item done\n"
            "List = [1..3: 10, 5, 30]\n"
            "Handle = True\n  address = 13\n"
            "Echo = echo:hi\n");
  // A non-default interface of the class, by its own names.
  const auto [status2, code2] = Run("--interface IStatus {6A0E2C56-3F7B-4C1D-9E2A-5B8C7D6E4F30} Increment Text");
  EXPECT_EQ(code2, 0) << status2;
  EXPECT_EQ(status2, "Increment = True\nText = value 1\n");
}

// --events connects a sink to the class's event interface and prints each event, in the
// order raised, among the results of the calls that raised them.
TEST_F(ComCallTest, EventsArePrintedWithTheirArguments) {
  const auto [out, status] = Run("--events ComTest.Counter 'Fire(2)' 'Name=\"n1\"'");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "event Changed(value=0, big=False)\n"
            "event Changed(value=1, big=False)\n"
            "Fire done\n"
            "event Renamed(name=n1)\n"
            "Name done\n");
}

TEST_F(ComCallTest, ReportsWhatWentWrong) {
  struct Row {
    std::string args;
    const char* expected;
  };
  const Row rows[] = {
      {"Counter Nope", "comcall: no member Nope in interface ICounter"},
      {"Counter 'Increment(x)'", "\"x\" is not a VT_I4"},
      {"Counter 'Increment(1, 2)'", "Increment: too many arguments"},
      {"Counter Increment", "Increment: missing argument by"},
      {"Counter Fail", "Fail: 0x80020009 DISP_E_EXCEPTION 0x8000FFFF E_UNEXPECTED the counter refuses"},
      {"Nobody Value", "no class Nobody in " COM_TEST_TLB " and no ProgID Nobody in the registry; register its "
                       "server library first: comcall --register LIBRARY"},
      {"Counter 'Mirror({z=1})'", "record TPoint has no field z"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args);
    const auto [out, status] = Run(r.args);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find(r.expected), std::string::npos) << out;
  }
  ASSERT_EQ(server_->UnregisterServer(), S_OK);
  const auto [out, status] = Run("Counter Value");
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("cannot create Counter: 0x80040154 REGDB_E_CLASSNOTREG"), std::string::npos) << out;
}

TEST_F(ComCallTest, HelpGoesToStandardOutput) {
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    const auto [out, status] = Exec(std::string(flag) + " 2>/dev/null");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.rfind("usage: comcall [--tlb FILE]", 0), 0u) << out;
    EXPECT_NE(out.find("--register LIBRARY"), std::string::npos) << out;
  }
  // Without a class to call, the usage is an error on standard error.
  const auto [out, status] = Exec("--tlb " COM_TEST_TLB " 2>&1 >/dev/null");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out.rfind("usage: comcall", 0), 0u) << out;
}

TEST_F(ComCallTest, AnUnregisteredClassSaysHowToRegisterAndThatStepWorks) {
  ASSERT_EQ(server_->UnregisterServer(), S_OK);
  const auto [refused, refusedStatus] = Run("ComTest.Counter Value");
  EXPECT_EQ(refusedStatus, 1);
  EXPECT_NE(refused.find("register its server library first: comcall --register LIBRARY"), std::string::npos) << refused;
  EXPECT_EQ(Run("Counter Value"),
            std::make_pair(std::string("comcall: cannot create Counter: 0x80040154 REGDB_E_CLASSNOTREG (class "
                                       "{6A0E2C56-3F7B-4C1D-9E2A-5B8C7D6E4F30} is not registered); register its "
                                       "server library first: comcall --register LIBRARY\n"),
                           1));

  // The step the message names, as it names it.
  EXPECT_EQ(Exec(std::string("--register ") + COM_TEST_SERVER + " 2>&1"),
            std::make_pair(std::string("registered ") + COM_TEST_SERVER + "\n", 0));
  EXPECT_EQ(Run("ComTest.Counter 'Value=7' Value"), std::make_pair(std::string("Value done\nValue = 7\n"), 0));
  EXPECT_EQ(Exec(std::string("--unregister ") + COM_TEST_SERVER + " 2>&1"),
            std::make_pair(std::string("unregistered ") + COM_TEST_SERVER + "\n", 0));
  EXPECT_EQ(Run("Counter Value").second, 1);

  const auto [notLoaded, notLoadedStatus] = Exec("--register /nonexistent/libNone.so 2>&1");
  EXPECT_EQ(notLoadedStatus, 1);
  EXPECT_EQ(notLoaded.rfind("comcall: cannot load /nonexistent/libNone.so: ", 0), 0u) << notLoaded;
}

}  // namespace
}  // namespace platform::com
