/*
 * Tests the exporter's thread handling: a cancel that ends the run at the next line end, a start
 * refused after a cancel or a first start, and a stream failure that becomes the run's only error.
 * The streams here either block at a known line, to give the test a fixed point to act from, or
 * throw once a given number of bytes has been exceeded.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "mixora/report/export/OExport.h"
#include "mixora/report/export/omixoraexport.h"
#include "mixora/report/export/tests/export_fixture.h"

namespace {

using namespace mixora::report;

using exporttest::TScriptedExport;

// A stream that takes ten lines, then blocks in the next write until the test lets go.
class TBlockingStream : public TExportStream {
 public:
  void Write(std::string_view bytes) override {
    std::unique_lock lock(m_);
    // The check runs on the first write of the eleventh line, so exactly 10 lines are complete
    // when the stream blocks.
    if (lines_ >= 10 && !released_) {
      blocked_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return released_; });
    }
    bytes_.append(bytes);
    // A line is counted only when a write is exactly CR LF, as WriteEOL's writes are in these
    // tests.
    if (bytes == "\r\n") ++lines_;
  }
  void WaitBlocked() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return blocked_; });
  }
  void Release() {
    std::lock_guard lock(m_);
    released_ = true;
    cv_.notify_all();
  }
  int Lines() {
    std::lock_guard lock(m_);
    return lines_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool blocked_ = false, released_ = false;
  int lines_ = 0;
  std::string bytes_;
};

TEST(ExportThread, CancelStopsTheRunAtTheNextLine) {
  const auto ws = exporttest::Worksheet(true);
  TBlockingStream out;
  TMixoraExport ex(*ws, out);
  ex.SetClock(exporttest::FixedNow);
  ex.Start();
  out.WaitBlocked();
  EXPECT_TRUE(ex.Running());
  EXPECT_EQ(ex.LineCount(), 10);
  // Cancel comes before Release, so the eleventh line completes, is counted, and its WriteEOL then
  // sees the request. That gives 11 lines, with no error message.
  ex.Cancel();
  out.Release();
  ex.WaitFor();
  EXPECT_FALSE(ex.Running());
  EXPECT_TRUE(ex.Aborted());
  EXPECT_TRUE(ex.CancelRequested());
  EXPECT_FALSE(ex.Completed());
  EXPECT_EQ(ex.ErrorMessage(), "");  // a cancel is no error
  EXPECT_EQ(ex.LineCount(), 11);
  EXPECT_EQ(out.Lines(), 11);
}

TEST(ExportThread, ACancelledExporterNeverStartsAndStartsOnlyOnce) {
  TExportBuffer out;
  TScriptedExport cancelled(out);
  int runs = 0;
  cancelled.Body = [&](TScriptedExport&) { ++runs; };
  // A cancel before Start marks the exporter aborted, so Start does nothing and Body never runs.
  cancelled.Cancel();
  cancelled.Start();
  cancelled.WaitFor();
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(cancelled.Running());

  TScriptedExport twice(out);
  twice.Body = [&](TScriptedExport& ex) {
    ex.WriteField("x", 0);
    ex.WriteEOL();
    ++runs;
  };
  twice.Start();
  twice.Start();  // while running, or after: nothing
  twice.WaitFor();
  // A start after a finished run is refused as well, so the body runs once in all.
  twice.Start();
  twice.WaitFor();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(out.Bytes(), "x\r\n");
  EXPECT_TRUE(twice.Completed());
}

// A stream that fails after some bytes, as a full disk would.
class TFailingStream : public TExportStream {
 public:
  explicit TFailingStream(std::size_t room) : room_(room) {}
  void Write(std::string_view bytes) override {
    // Throws once a write exceeds the remaining room. With 300 bytes, the header lines fit before
    // the failure.
    if (bytes.size() > room_) throw std::runtime_error("cannot write \"out.txt\": No space left on device");
    room_ -= bytes.size();
  }

 private:
  std::size_t room_;
};

TEST(ExportThread, TheFirstErrorIsKeptAndEndsTheRun) {
  const auto ws = exporttest::Worksheet(true);
  TFailingStream out(300);
  TMixoraExport ex(*ws, out);
  ex.Start();
  ex.WaitFor();
  EXPECT_FALSE(ex.Running());
  EXPECT_FALSE(ex.Completed());
  EXPECT_TRUE(ex.Aborted());
  EXPECT_EQ(ex.ErrorMessage(), "cannot write \"out.txt\": No space left on device");
  // The run already aborted with its first error, so this later message is dropped.
  ex.SetError("later");
  EXPECT_EQ(ex.ErrorMessage(), "cannot write \"out.txt\": No space left on device");
  EXPECT_GT(ex.LineCount(), 0);
}

}  // namespace
