/*
 * Checks the trace log: the file names derived from the program path, and the layout of each line
 * (time, thread name padded to eight columns, indentation, text, CRLF). It also covers day
 * headers, blank lines at thread changes, rotation of the previous run's file, and lines from
 * several threads staying whole. The thread name and indent are per-thread state, which the
 * fixture resets. The fixture also supplies a clock the test sets by hand, so the expected text
 * can be written out in full.
 */
#include "mixora/services/odebuglog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace mixora;

std::string Slurp(const fs::path& p) { return platform::testing::ReadFile(p); }

class TraceLogTest : public ::testing::Test {
 protected:
  // Resets the name and indent of the test thread before every test, so each expected line starts
  // from "Main" at indent zero.
  void SetUp() override {
    program_ = (dir_ / "Mixora.exe").string();
    SetTraceThreadName("Main");
    SetTraceIndent(0);
  }
  void TearDown() override {
    SetTraceThreadName("");
  }

  // A clock that the test moves by hand.
  TTraceLog::Clock ManualClock() {
    // Captures the fixture, so assigning now_ in a test changes the time of every later line.
    return [this] { return now_; };
  }

  platform::testing::TempFolder folder_;
  fs::path dir_{folder_.path()};
  std::string program_;
  TTraceTime now_{2026, 12, 9, 13, 5, 7, 42};
};

// Drops the program's extension but keeps any dot in a folder name (v1.2). Backslashes become
// slashes, and debug.txt or debug2.txt is appended.
TEST(TraceFileNames, ExtensionReplacedWithoutDot) {
  struct Row {
    const char* program;
    const char* current;
    const char* previous;
  } rows[] = {
      {"C:\\Lab\\Mixora.exe", "C:/Lab/Mixoradebug.txt", "C:/Lab/Mixoradebug2.txt"},
      {"/opt/mixora/Mixora", "/opt/mixora/Mixoradebug.txt", "/opt/mixora/Mixoradebug2.txt"},
      {"/opt/v1.2/Mixora", "/opt/v1.2/Mixoradebug.txt", "/opt/v1.2/Mixoradebug2.txt"},
  };
  for (const auto& r : rows) {
    const auto [cur, prev] = TraceFileNames(r.program);
    EXPECT_EQ(cur, r.current);
    EXPECT_EQ(prev, r.previous);
  }
}

TEST_F(TraceLogTest, FlagOffFileHoldsHeadersStartAndCloseLines) {
  {
    TTraceLog log(ManualClock());
    log.Open(program_);
    now_.millisecond = 43;
    log.Close(0);
  }
  // A new file starts with the date line, the column header and a blank line. Close writes the
  // exit code with a zero error address.
  const std::string expected =
      "Date 09Dec2026\r\n"
      "Time         Thread   Comment\r\n"
      "\r\n"
      "13:05:07.042 Main     Program " + program_ + " started\r\n"
      "13:05:07.043 Main     Program closed exitCode=0 errorAddr=$00000000\r\n";
  EXPECT_EQ(Slurp(dir_ / "Mixoradebug.txt"), expected);
}

TEST_F(TraceLogTest, IndentationDayHeaderAndLongNames) {
  TTraceLog log(ManualClock());
  log.Open(program_);
  // Enter writes at the current indent and then deepens it, and Leave first undoes that. So
  // "inside" is two columns in while both Leave lines are flush, and the extra Leave keeps the
  // indent at zero.
  log.Enter("TWorker.Run(row=1)");
  log.Log("inside");
  log.Leave("TWorker.Run=TRUE");
  log.Leave("again at zero");
  EXPECT_EQ(TraceIndent(), 0);
  // A time on another day makes the next line start with a new date line and header, without the
  // blank line written at file start.
  now_ = {2026, 12, 10, 0, 0, 0, 5};  // just after midnight
  // Names longer than eight characters are not padded; a single space follows them.
  SetTraceThreadName("LongerName");
  log.Log("next day");
  log.Close(3);
  const std::string text = Slurp(dir_ / "Mixoradebug.txt");
  const std::string tail =
      "13:05:07.042 Main     TWorker.Run(row=1)\r\n"
      "13:05:07.042 Main       inside\r\n"
      "13:05:07.042 Main     TWorker.Run=TRUE\r\n"
      "13:05:07.042 Main     again at zero\r\n"
      "Date 10Dec2026\r\n"
      "Time         Thread   Comment\r\n"
      "00:00:00.005 LongerName next day\r\n"
      "00:00:00.005 LongerName Program closed exitCode=3 errorAddr=$00000000\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(TraceLogTest, VeryLongNamesAndDeepIndentationAreWrittenWhole) {
  TTraceLog log(ManualClock());
  log.Open(program_);
  const std::string name(150, 'N');
  SetTraceThreadName(name);
  // The indent counts spaces: 200 gives 200 spaces, while Enter in the earlier test added two.
  SetTraceIndent(200);
  log.Log("deep");
  SetTraceIndent(0);
  log.Close(0);
  const std::string line = "13:05:07.042 " + name + " " + std::string(200, ' ') + "deep\r\n";
  EXPECT_NE(Slurp(dir_ / "Mixoradebug.txt").find(line), std::string::npos);
}

TEST_F(TraceLogTest, ThreadChangesAreSeparatedAndUnnamedThreadsShowTheirId) {
  TTraceLog log(ManualClock());
  log.Open(program_);
  long id = 0;
  // An unnamed thread's column is its kernel thread id in eight upper-case hex digits. A blank
  // line is written whenever the writing thread differs from that of the previous line.
  std::thread t([&] {
    id = ::syscall(SYS_gettid);
    log.Log("from other");
    log.Log("from other again");
  });
  t.join();
  log.Log("back");
  log.Log("back again");
  char hex[16];
  // Formats the id as the log does: for example, 4660 becomes 00001234.
  std::snprintf(hex, sizeof hex, "%.8lX", id);
  const std::string expected_tail = std::string("\r\n") + "13:05:07.042 " + hex +
                                    " from other\r\n" + "13:05:07.042 " + hex +
                                    " from other again\r\n" + "\r\n" +
                                    "13:05:07.042 Main     back\r\n"
                                    "13:05:07.042 Main     back again\r\n";
  const std::string text = Slurp(dir_ / "Mixoradebug.txt");
  ASSERT_GE(text.size(), expected_tail.size());
  EXPECT_EQ(text.substr(text.size() - expected_tail.size()), expected_tail);
}

TEST_F(TraceLogTest, ManyThreadsNeverInterleaveLines) {
  // Uses the real clock, so only the shape of each line is checked.
  TTraceLog log;
  log.Open(program_);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&log, t] {
      SetTraceThreadName("T" + std::to_string(t));
      for (int i = 0; i < 200; ++i) log.Log("line " + std::to_string(i));
    });
  }
  for (auto& th : threads) th.join();
  log.Close(0);
  std::istringstream in(Slurp(dir_ / "Mixoradebug.txt"));
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ASSERT_TRUE(line.empty() || line.back() == '\r') << line;
    if (line.find(" line ") != std::string::npos) {
      ++lines;
      // Column 12 is the space after the 12-character time and column 13 must start a "T" name,
      // which shows no line was split or merged.
      EXPECT_EQ(line.size() > 26 && line[12] == ' ' && line[13] == 'T', true) << line;
    }
  }
  // 4 threads times 200 lines each.
  EXPECT_EQ(lines, 800);
}

TEST_F(TraceLogTest, StartRotatesThePreviousRun) {
  {
    // Opening moves the current file over the previous-run file, dropping the older copy.
    std::ofstream(dir_ / "Mixoradebug2.txt") << "oldest";
    std::ofstream(dir_ / "Mixoradebug.txt") << "last run";
  }
  TTraceLog log(ManualClock());
  log.Open(program_);
  EXPECT_EQ(Slurp(dir_ / "Mixoradebug2.txt"), "last run");
  EXPECT_NE(Slurp(dir_ / "Mixoradebug.txt").find("started"), std::string::npos);
}

TEST_F(TraceLogTest, UncreatableFileLeavesTheLogSilentlyClosed) {
  TTraceLog log(ManualClock());
  // The folder does not exist, so the file cannot be created; Log and Close on the closed log must
  // simply return.
  log.Open((dir_ / "missing-folder" / "Mixora").string());
  EXPECT_FALSE(log.IsOpen());
  log.Log("goes nowhere");
  log.Close(0);
}

TEST(TraceHelpers, MessagesAndBooleans) {
  // The message number is followed by its two parameters, prefixed w and l and signed as given.
  EXPECT_EQ(MsgToStr(1124, -1, 42), "1124 w-1 l42");
  EXPECT_STREQ(BoolToStr(true), "TRUE");
  EXPECT_STREQ(BoolToStr(false), "FALSE");
}

}  // namespace
