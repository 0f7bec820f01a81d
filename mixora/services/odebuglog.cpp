/*
 * Writes the program's trace to a text file shared by all threads. Each line carries the time, the
 * thread's name or id, the thread's indentation and the text. The name and indentation live in
 * thread_local variables, while the file, the last date and the last thread are guarded by lock_.
 * A date header goes out whenever the day changes, and a blank line whenever another thread
 * writes. Open moves the file to its previous name before creating a new one, and the free
 * functions route through one process-wide log.
 */
#include "mixora/services/odebuglog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/codepage/codepage.h"
#include "platform/files/file_system.h"
#include "platform/kernel/thread.h"
#include "platform/paths/paths.h"

namespace mixora {
namespace {

thread_local std::string t_name;
thread_local int t_indent = 0;
std::atomic<bool> g_traceOn{false};

TTraceTime LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Milliseconds since the epoch modulo 1000 give the fraction of the current second; 1234 ms
  // gives 234.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  return TTraceTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                    tm.tm_min,         tm.tm_sec,     static_cast<int>(ms.count())};
}

std::string MonthAbbrev(int month) {
  std::tm tm{};
  // Only tm_mon is set; a month outside 1 to 12 falls back to January. The abbreviation follows
  // the current C locale.
  tm.tm_mon = (month >= 1 && month <= 12) ? month - 1 : 0;
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%b", &tm);
  return std::string(buf, n);
}

}  // namespace

std::pair<std::string, std::string> TraceFileNames(std::string_view programPath) {
  return {platform::paths::change_extension(programPath, "debug.txt"),
          platform::paths::change_extension(programPath, "debug2.txt")};
}

TTraceLog::TTraceLog(Clock clock) : clock_(clock ? std::move(clock) : Clock(LocalNow)) {}

bool TTraceLog::IsOpen() const {
  std::lock_guard g(lock_);
  return file_.is_open();
}

void TTraceLog::Open(std::string_view programPath) {
  // The previous trace is deleted, the current one renamed to it, and a new current created, so
  // the last two runs are kept.
  const auto [current, previous] = TraceFileNames(programPath);
  {
    std::lock_guard g(lock_);
    file_.close();
    platform::files::remove_file(previous);
    platform::files::rename_file(current, previous);
    file_.create(current);
    haveThread_ = false;
    // A zero date and no last thread make the first line after opening print the date header and a
    // blank line.
    lastYear_ = lastMonth_ = lastDay_ = 0;
  }
  // Logged after the lock is released, since WriteLine takes lock_ itself.
  Log(Format("Program %s started", {std::string(programPath)}));
}

void TTraceLog::Close(int exitCode, const void* errorAddr) {
  // Logged before taking the lock for the same reason as in Open; the closing line is the last one
  // written.
  Log(Format("Program closed exitCode=%d errorAddr=$%p", {exitCode, errorAddr}));
  std::lock_guard g(lock_);
  file_.close();
}

void TTraceLog::Log(std::string_view text) { WriteLine(text); }

void TTraceLog::Enter(std::string_view text) {
  WriteLine(text);
  // Enter writes before indenting and Leave unindents before writing, so a matching pair lines up;
  // Leave never goes below 0.
  t_indent += 2;
}

void TTraceLog::Leave(std::string_view text) {
  t_indent = t_indent >= 2 ? t_indent - 2 : 0;
  WriteLine(text);
}

void TTraceLog::Put(std::string_view bytes) {
  // One write per piece and no buffering: the file is complete up to the last line even
  // when the process dies. Write errors are ignored.
  file_.write(bytes);
}

void TTraceLog::WriteLine(std::string_view text) {
  std::lock_guard g(lock_);
  if (!file_.is_open()) return;
  const TTraceTime now = clock_();
  char buf[128];
  if (now.year != lastYear_ || now.month != lastMonth_ || now.day != lastDay_) {
    std::snprintf(buf, sizeof buf, "Date %.2d%s%.4d\r\n", now.day, MonthAbbrev(now.month).c_str(),
                  now.year);
    Put(buf);
    Put("Time         Thread   Comment\r\n");
  }
  const unsigned long self = platform::kernel::current_thread_id();
  if (!haveThread_ || self != lastThread_) {
    Put("\r\n");
    lastThread_ = self;
    haveThread_ = true;
  }
  std::string name = t_name;
  if (name.empty()) {
    // A thread without a name shows its id as 8 uppercase hex digits; id 1234 becomes 000004D2.
    std::snprintf(buf, sizeof buf, "%.8lX", self);
    name = buf;
  }
  lastYear_ = now.year;
  lastMonth_ = now.month;
  lastDay_ = now.day;
  std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d.%.3d ", now.hour, now.minute, now.second, now.millisecond);
  // Neither the name nor the indentation is cut, however long.
  std::string line = buf;
  line += name;
  // Shorter names are padded to 8 characters, so "Main" takes 8 columns plus the separating space
  // before the indentation.
  if (name.size() < 8) line.append(8 - name.size(), ' ');
  line += ' ';
  line.append(static_cast<std::size_t>(t_indent), ' ');
  // The file is 8-bit Windows-1252 text like every text file of the program.
  line += platform::codepage::utf8_to_cp1252_lossy(text);
  line += "\r\n";
  Put(line);
}

void SetTraceThreadName(std::string name) { t_name = std::move(name); }
const std::string& TraceThreadName() { return t_name; }
int TraceIndent() { return t_indent; }
void SetTraceIndent(int indent) { t_indent = indent < 0 ? 0 : indent; }

// Relaxed order: the flag is read and written on its own, with no other data ordered by it.
bool TraceOn() { return g_traceOn.load(std::memory_order_relaxed); }
void SetTraceOn(bool on) { g_traceOn.store(on, std::memory_order_relaxed); }

TTraceLog& ProcessTraceLog() {
  // A function-local static is built once on first use and shared by every thread and every free
  // function below.
  static TTraceLog log;
  return log;
}

void OpenTraceLog(std::string_view programPath) {
  // The thread that opens the log is named Main before the first line is written.
  SetTraceThreadName("Main");
  ProcessTraceLog().Open(programPath);
}

void CloseTraceLog(int exitCode) { ProcessTraceLog().Close(exitCode); }

void DebugLog(std::string_view text) { ProcessTraceLog().Log(text); }
void DebugEnter(std::string_view text) { ProcessTraceLog().Enter(text); }
void DebugLeave(std::string_view text) { ProcessTraceLog().Leave(text); }
void DebugLogFmt(std::string_view fmt, std::initializer_list<TFormatArg> args) {
  DebugLog(Format(fmt, args));
}
void DebugEnterFmt(std::string_view fmt, std::initializer_list<TFormatArg> args) {
  DebugEnter(Format(fmt, args));
}
void DebugLeaveFmt(std::string_view fmt, std::initializer_list<TFormatArg> args) {
  DebugLeave(Format(fmt, args));
}

std::string MsgToStr(long msg, long wparam, long lparam) {
  return Format("%d w%d l%d", {msg, wparam, lparam});
}

const char* BoolToStr(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace mixora
