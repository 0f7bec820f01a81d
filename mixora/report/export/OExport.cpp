/*
 * Runs one export on a background thread and writes its text through a TExportStream. Start
 * launches Run, which calls Execute and records whether it completed, was cancelled or failed.
 * Cancel, the progress values and the line count are shared with the caller through atomics. The
 * destructor waits for the thread. WriteField, WriteSeparator and WriteEOL turn fields into
 * comma-separated or fixed-width lines, and WriteEOL is also where a cancel request takes effect.
 */
#include "mixora/report/export/OExport.h"

#include <exception>
#include <utility>

#include "platform/codepage/codepage.h"
#include "platform/files/whole_file.h"

namespace mixora::report {

TExport::TExport(TExportStream& stream) : stream_(stream) {}

TExport::~TExport() { WaitFor(); }

void TExport::Start() {
  // One run per exporter: its line count and outcome describe that run.
  if (Running() || Aborted() || started_) return;
  started_ = true;
  running_.store(true, std::memory_order_release);
  lineCount_.store(0, std::memory_order_relaxed);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::exception& e) {
    // If the thread cannot be created, the run is marked failed and not running.
    SetError(std::string("cannot start the export thread: ") + e.what());
    running_.store(false, std::memory_order_release);
  }
}

void TExport::Run() {
  try {
    Execute();
    completed_.store(true, std::memory_order_release);
  } catch (const EExportCancelled&) {
    // The cancel request marked the run already.
  } catch (const std::exception& e) {
    SetError(e.what());
  } catch (...) {
    SetError("unknown failure");
  }
  running_.store(false, std::memory_order_release);
}

void TExport::Cancel() {
  cancelled_.store(true, std::memory_order_release);
  // Setting aborted_ here also keeps a later error from overwriting the cancel.
  aborted_.store(true, std::memory_order_release);
}

void TExport::SetError(std::string message) {
  bool expected = false;
  // Only the first abort records a message. Later errors, or errors after Cancel, are dropped.
  if (aborted_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
    errorMessage_ = std::move(message);
  }
}

void TExport::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void TExport::SetProgress(std::int32_t position, std::int32_t maximum) {
  progressMax_.store(maximum, std::memory_order_relaxed);
  progressPos_.store(position, std::memory_order_relaxed);
}

void TExport::WriteField(std::string_view text, int width) {
  // Text is converted to code page 1252, with '?' for characters it cannot hold.
  const std::string bytes = platform::codepage::utf8_to_cp1252_lossy(text, '?');
  std::string field;
  if (commaSeparated_) {
    if (bytes.empty()) return;
    field.reserve(bytes.size() + 2);
    field.push_back('"');
    for (const char c : bytes) {
      // A quote is doubled, so a"b is written as "a""b".
      if (c == '"') field.push_back('"');
      field.push_back(c);
    }
    field.push_back('"');
  } else {
    field = bytes;
    // Fixed-width fields are padded with blanks up to the width and never cut.
    if (width > 0 && field.size() < static_cast<std::size_t>(width)) field.resize(static_cast<std::size_t>(width), ' ');
  }
  stream_.Write(field);
}

void TExport::WriteSeparator() {
  if (commaSeparated_) stream_.Write(",");
}

void TExport::WriteEOL() {
  stream_.Write("\r\n");
  lineCount_.fetch_add(1, std::memory_order_relaxed);
  // Cancel is checked after each line. The exception unwinds Execute and is caught in Run.
  if (cancelled_.load(std::memory_order_acquire)) throw EExportCancelled();
}

std::string SaveExport(const std::string& path, std::string_view bytes) {
  return platform::files::replace_contents(path, bytes).error;
}

}  // namespace mixora::report
