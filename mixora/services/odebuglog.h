// Trace log of the main program: "<program>debug.txt" beside the program, the previous
// run's log kept as "<program>debug2.txt". Any thread may write; lines never interleave.
//
//   mixora::OpenTraceLog("/opt/mixora/Mixora");      // start line written at once
//   if (mixora::TraceOn()) mixora::DebugEnterFmt("TWorker.Run(row=%d)", {row});
#pragma once

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "mixora/services/oformat.h"
#include "platform/files/log_file.h"

namespace mixora {

// Local date and time of one trace line.
struct TTraceTime {
  int year = 0, month = 0, day = 0;  // month 1..12
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The current and the previous run's file names for a program file: its extension (when
// it has one) replaced by "debug.txt" and "debug2.txt", without a dot.
std::pair<std::string, std::string> TraceFileNames(std::string_view programPath);

// One trace file. The process-wide one is reached through the functions below; tests make
// their own with a clock of their choice.
class TTraceLog {
 public:
  using Clock = std::function<TTraceTime()>;

  explicit TTraceLog(Clock clock = {});
  TTraceLog(const TTraceLog&) = delete;
  TTraceLog& operator=(const TTraceLog&) = delete;

  // Moves the current file to the previous run's name, creates the current file empty and
  // writes "Program <path> started". A file that cannot be created leaves the log closed.
  void Open(std::string_view programPath);
  // Writes "Program closed exitCode=..." and closes the file.
  void Close(int exitCode, const void* errorAddr = nullptr);
  bool IsOpen() const;

  // One line at the calling thread's indentation; nothing when the file is not open.
  void Log(std::string_view text);
  void Enter(std::string_view text);  // then indents by 2
  void Leave(std::string_view text);  // unindents by 2 (never below 0) first

 private:
  void WriteLine(std::string_view text);
  void Put(std::string_view bytes);

  Clock clock_;
  mutable std::mutex lock_;
  platform::files::LogFile file_;
  int lastYear_ = 0, lastMonth_ = 0, lastDay_ = 0;
  unsigned long lastThread_ = 0;
  bool haveThread_ = false;
};

// Per-thread trace name ("Main", "Worker"; empty shows the thread id) and indentation.
void SetTraceThreadName(std::string name);
const std::string& TraceThreadName();
int TraceIndent();
void SetTraceIndent(int indent);

// The trace flag ("-L" on the command line); callers test it before formatting.
bool TraceOn();
void SetTraceOn(bool on);

// The process-wide log.
TTraceLog& ProcessTraceLog();
void OpenTraceLog(std::string_view programPath);
void CloseTraceLog(int exitCode);

void DebugLog(std::string_view text);
void DebugEnter(std::string_view text);
void DebugLeave(std::string_view text);
void DebugLogFmt(std::string_view fmt, std::initializer_list<TFormatArg> args);
void DebugEnterFmt(std::string_view fmt, std::initializer_list<TFormatArg> args);
void DebugLeaveFmt(std::string_view fmt, std::initializer_list<TFormatArg> args);

// "<msg> w<wparam> l<lparam>" of a message record, signed decimals.
std::string MsgToStr(long msg, long wparam, long lparam);
const char* BoolToStr(bool value);

}  // namespace mixora
