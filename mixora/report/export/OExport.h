// The threaded text export: an exporter writes one document, fixed-width text or
// comma-separated fields, on a thread of its own, while the user-interface thread polls its
// counters and flags for the progress window and may ask it to stop.
//
//   TExportBuffer out;  TMixoraExport ex(worksheet, out);
//   ex.SetCommaSeparated(true);  ex.Start();
//   ... poll ex.Running(), ex.LineCount() ...;  ex.WaitFor();
//   if (ex.Completed()) commit(out.Bytes());  else if (!ex.ErrorMessage().empty()) report(...)
//
// Everything the two threads share is atomic; the error message is written by the export
// thread before it clears the running flag and read only after the flag was seen cleared.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace mixora::report {

// Where an export's bytes go. `Write` throws (a std::exception whose message names the file
// and the reason) when the bytes cannot be taken.
class TExportStream {
 public:
  virtual ~TExportStream() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// Keeps the bytes in memory: the file is written in one step once the run has succeeded,
// so a cancelled or failed export never leaves part of a file.
class TExportBuffer : public TExportStream {
 public:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Thrown inside the export thread when a cancel request is seen at the end of a line.
class EExportCancelled : public std::runtime_error {
 public:
  EExportCancelled() : std::runtime_error("Export cancelled") {}
};

class TExport {
 public:
  // The stream is not owned and must outlive the exporter.
  explicit TExport(TExportStream& stream);
  // Waits for the thread first: an exporter is never freed under a running thread.
  virtual ~TExport();
  TExport(const TExport&) = delete;
  TExport& operator=(const TExport&) = delete;

  // Starts the thread once, when not aborted; otherwise does nothing.
  void Start();
  // Asks the run to stop: a run not started never starts, a running one ends at its next
  // line end. Safe from any thread.
  void Cancel();
  // Keeps the first error of a run and marks it aborted; dropped once aborted.
  void SetError(std::string message);
  // Waits for the thread without a time limit; nothing when none was started.
  void WaitFor();

  // Fixed-width text (false) or comma-separated fields (true); set before Start.
  void SetCommaSeparated(bool on) { commaSeparated_ = on; }
  bool CommaSeparated() const { return commaSeparated_; }

  bool Running() const { return running_.load(std::memory_order_acquire); }
  bool Aborted() const { return aborted_.load(std::memory_order_acquire); }
  // True when Cancel was called (whether or not the run had ended by then).
  bool CancelRequested() const { return cancelled_.load(std::memory_order_acquire); }
  // True once Execute has returned normally: the whole document was written.
  bool Completed() const { return completed_.load(std::memory_order_acquire); }
  std::int32_t LineCount() const { return lineCount_.load(std::memory_order_relaxed); }
  std::int32_t ProgressMax() const { return progressMax_.load(std::memory_order_relaxed); }
  std::int32_t ProgressPos() const { return progressPos_.load(std::memory_order_relaxed); }
  // The first error of the run; read it only once Running() is false.
  const std::string& ErrorMessage() const { return errorMessage_; }

  // The output primitives. Text is UTF-8 and is written in Windows-1252 ("?" for a
  // character without a byte). Comma-separated: a non-empty text in double quotes with
  // inner quotes doubled, an empty one as nothing. Fixed-width: the text, then blanks up to
  // `width` characters; a longer text is written whole.
  void WriteField(std::string_view text, int width);
  // A comma when comma-separated; nothing in fixed width.
  void WriteSeparator();
  // CR LF; counts the line, then ends the run with EExportCancelled when it was cancelled.
  void WriteEOL();

 protected:
  // Writes the whole document through the primitives; runs on the export thread.
  virtual void Execute() = 0;
  void SetProgress(std::int32_t position, std::int32_t maximum);

 private:
  void Run();

  std::atomic<std::int32_t> lineCount_{0};
  std::string errorMessage_;
  std::atomic<bool> aborted_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> completed_{false};
  std::atomic<std::int32_t> progressMax_{0};
  std::atomic<std::int32_t> progressPos_{0};
  bool commaSeparated_ = false;
  bool started_ = false;  // user-interface thread only
  TExportStream& stream_;
  std::thread thread_;
};

}  // namespace mixora::report

namespace mixora::report {

// Writes an export's bytes over `path` in one step (through a temporary file beside it and
// a rename): "" on success, else a message naming the file and the reason; the old file is
// then untouched and no temporary file stays.
std::string SaveExport(const std::string& path, std::string_view bytes);

}  // namespace mixora::report
