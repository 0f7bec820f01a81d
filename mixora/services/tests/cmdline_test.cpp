/*
 * Checks how TCmdLine finds switches and plain arguments. A table of argument lists, switch names
 * and occurrence numbers is run through FindSwitchValue. Each TCmdLine gets a predicate that says
 * whether a path exists, and that predicate decides whether an argument beginning with "/" counts
 * as a path or as a switch. The last test reads the real process arguments.
 */
#include "mixora/services/OCmdLine.h"

#include <gtest/gtest.h>

namespace {

using mixora::TCmdLine;

// Existence check that finds nothing, so no argument here is taken as a path merely because it
// exists on disk.
bool NothingExists(const std::string&) { return false; }

TEST(CmdLine, SwitchesAndValues) {
  // Names match regardless of case. A one-letter switch takes the rest of its argument as value
  // ("-Log" gives "og"), while "-dem" does not match "demo". An empty name asks for plain
  // arguments. Occurrence 2 picks the second match, while 0, 1 and the -4 row all yield the first.
  struct Row {
    std::vector<std::string> args;
    const char* name;
    int occurrence;
    bool found;
    const char* value;
  } rows[] = {
      {{"-l"}, "L", 0, true, ""},
      {{"/L"}, "L", 0, true, ""},
      {{"-L=x"}, "L", 0, true, "x"},
      {{"-Log"}, "L", 0, true, "og"},
      {{"/DEMO"}, "demo", 1, true, ""},
      {{"-demo"}, "demo", 1, true, ""},
      {{"-dem"}, "demo", 1, false, ""},
      {{"-"}, "", 0, false, ""},  // neither a switch nor a plain argument
      {{"-"}, "-", 0, false, ""},
      {{"-L", "a.rps"}, "", 0, true, "a.rps"},
      {{"a.rps", "b.rps"}, "", 2, true, "b.rps"},
      {{"a.rps", "b.rps"}, "", 3, false, ""},
      {{"-x=1", "-x=2"}, "x", 2, true, "2"},
      {{"-x=1", "-x=2"}, "x", -4, true, "1"},
      {{""}, "", 1, true, ""},  // an empty argument is plain
      {{}, "L", 0, false, ""},
      {{}, "", 0, false, ""},
      // Paths that start with "/" are plain arguments, never switches.
      {{"/home/op/Lab.rps"}, "", 1, true, "/home/op/Lab.rps"},
      {{"/home/op/Lab.rps"}, "h", 1, false, ""},
      {{"/L=/var/log"}, "L", 1, true, "/var/log"},
  };
  for (const auto& r : rows) {
    TCmdLine cmd(r.args, NothingExists);
    // Seeded with "stale" so each row also shows that the value is reset to empty when the search
    // fails or the switch carries no value.
    std::string value = "stale";
    EXPECT_EQ(cmd.FindSwitchValue(r.name, r.occurrence, value), r.found)
        << r.name << " #" << r.occurrence << " in " << (r.args.empty() ? "" : r.args[0]);
    EXPECT_EQ(value, r.value) << r.name;
  }
}

TEST(CmdLine, ExistingRootEntryIsAPathNotASwitch) {
  // Only "/Lab.rps" exists, so it is a plain argument, while "/demo", which the predicate rejects,
  // stays a switch.
  TCmdLine cmd({"/Lab.rps", "/demo"}, [](const std::string& p) { return p == "/Lab.rps"; });
  EXPECT_FALSE(cmd.FindSwitch("L"));
  EXPECT_TRUE(cmd.FindSwitch("demo"));
  std::string value;
  EXPECT_TRUE(cmd.FindSwitchValue("", 1, value));
  EXPECT_EQ(value, "/Lab.rps");
}

TEST(CmdLine, ProcessArgumentsLeaveOutTheProgram) {
  for (const std::string& arg : mixora::ProcessArguments())
    EXPECT_EQ(arg.find("mixora_core_tests"), std::string::npos) << arg;
  EXPECT_FALSE(TCmdLine().FindSwitch("no_such_switch_here"));
}

}  // namespace
