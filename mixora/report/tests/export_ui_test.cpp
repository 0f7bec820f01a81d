/*
 * Tests export through its windows: the save dialog's filters and default suffix, the progress
 * form's controls, and TExportCommand run end to end with its Chooser, Clock and MakeBuffer
 * replaced. TModalHandler answers modal windows from a 10 ms timer, because Execute and
 * ChooseExportFile run their own modal loops and do not return until those windows close. Buffer
 * subclasses either block a write until the test releases it or throw once a size is passed. Those
 * tests check that cancelling or failing leaves the old target file, and nothing else, in the
 * folder, and that the reason appears in a single message box.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "mixora/report/FExporting.h"
#include "mixora/report/export/tests/export_fixture.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/obusy.h"
#include "platform/testing/temp_folder.h"

namespace {

using namespace mixora::report;

// Handles the modal windows of one command: runs `onProgress` once the progress window is
// up (and again on every poll while it returns false), keeps the text of each message box
// and presses its default button.
class TModalHandler {
 public:
  std::function<bool(TExportingForm&)> OnProgress;
  std::function<void()> OnBox;  // before each message box is answered
  QStringList Boxes;

  TModalHandler() {
    // Timer events are still handled inside nested modal loops, so Poll keeps running while
    // Execute is blocked in one.
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
  }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<mixora::ui::TMessageForm*>(modal)) {
      // A box stays the active modal widget across several polls until the click closes it.
      // Without this check it would be recorded and answered more than once. QPointer turns null
      // when the box is deleted, so a new box at the same address is not mistaken for the old one.
      if (box == lastBox_) return;
      lastBox_ = box;
      Boxes << box->Message()->text();
      if (OnBox) OnBox();
      box->DefaultButton()->click();
    } else if (auto* form = qobject_cast<TExportingForm*>(modal)) {
      // Once OnProgress returns true it is never called again for this handler.
      if (!progressDone_ && OnProgress) progressDone_ = OnProgress(*form);
    }
  }
  QTimer timer_;
  QPointer<QWidget> lastBox_;
  bool progressDone_ = false;
};

TEST(ExportDialog, FiltersChooseTheLayoutAndTheExtension) {
  platform::testing::TempFolder dir;
  for (std::size_t i = 0; i < kExportFilters.size(); ++i) {
    const TExportFilter& f = kExportFilters[i];
    std::optional<TExportTarget> chosen;
    // A zero timer fires inside the file dialog's modal loop, once the dialog is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->windowTitle(), "Export Report");
      EXPECT_EQ(d->nameFilters(), QStringList({"Text Files (*.txt)", "Spreadsheet Files (*.prn)"}));
      // Checked on every pass of the loop: each call opens a new dialog on the first filter,
      // whatever was picked the time before.
      EXPECT_EQ(d->defaultSuffix(), "txt");  // filter 1 when the dialog opens
      EXPECT_TRUE(d->selectedFiles().value(0).endsWith("/Cu std.txt")) << d->selectedFiles().value(0).toStdString();
      d->selectNameFilter(f.Filter);
      emit d->filterSelected(f.Filter);
      EXPECT_EQ(d->defaultSuffix(), f.Extension);
      // The name has no extension, so the default suffix set by the filter supplies it, as the
      // path check below expects.
      d->selectFile(QString::fromStdString(dir.file("out")));
      QMetaObject::invokeMethod(d, "accept");
    });
    chosen = ChooseExportFile(nullptr, QStringLiteral("Cu std"));
    ASSERT_TRUE(chosen.has_value()) << f.Filter;
    EXPECT_EQ(chosen->CommaSeparated, f.CommaSeparated) << f.Filter;
    EXPECT_EQ(chosen->Path, dir.file(std::string("out.") + f.Extension));
  }
  // Cancelled: nothing chosen.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_FALSE(ChooseExportFile(nullptr, QStringLiteral("x")).has_value());
}

TEST(ExportCommand, WritesTheFileAndOffersTheWorksheetName) {
  platform::testing::TempFolder dir;
  const auto ws = exporttest::Worksheet(false);
  TExportCommand command;
  QString preset;
  // Replaces the save dialog and records the name offered, which must be the worksheet's.
  command.Chooser = [&](QWidget*, const QString& name) {
    preset = name;
    return TExportTarget{dir.file("w.prn"), true};
  };
  // A fixed clock makes the date line in the header predictable.
  command.Clock = exporttest::FixedNow;
  TModalHandler modal;
  EXPECT_TRUE(command.Execute(nullptr, *ws));
  EXPECT_EQ(preset, "Cu std");
  EXPECT_TRUE(modal.Boxes.isEmpty());
  const std::string bytes = dir.Read("w.prn");
  // rfind with position 0 is a starts-with test.
  EXPECT_EQ(bytes.rfind("\"Mixora-Pelk3 Report\"\r\n\"Report Date: 05 Mar, 2024, 02:07 pm\"\r\n", 0), 0u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

  // Cancelling the save dialog does nothing.
  command.Chooser = [](QWidget*, const QString&) { return std::optional<TExportTarget>(); };
  EXPECT_FALSE(command.Execute(nullptr, *ws));
  EXPECT_TRUE(modal.Boxes.isEmpty());
}

// Takes ten lines, then blocks in the next write until the test lets go.
class TBlockingBuffer : public TExportBuffer {
 public:
  // `lines` counts the line ends taken; it outlives the buffer, which the command frees.
  explicit TBlockingBuffer(std::atomic<int>& lines) : counted_(lines) {}
  void Write(std::string_view bytes) override {
    std::unique_lock lock(m_);
    // After ten line ends, the next write of any kind waits once until released. After the release
    // no write waits again.
    if (lines_ >= 10 && !released_) {
      blocked_ = true;
      cv_.wait(lock, [this] { return released_; });
    }
    // Only a write that is exactly CRLF is counted, so the count assumes line ends arrive as
    // writes of their own.
    if (bytes == "\r\n") {
      ++lines_;
      ++counted_;
    }
    // Unlocked before the base write, so Blocked and Release from the test's thread are not held
    // up while bytes are stored.
    lock.unlock();
    TExportBuffer::Write(bytes);
  }
  bool Blocked() {
    std::lock_guard lock(m_);
    return blocked_;
  }
  void Release() {
    std::lock_guard lock(m_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  // A reference into the test, because the command frees the buffer before the count is read.
  std::atomic<int>& counted_;
  std::mutex m_;
  std::condition_variable cv_;
  bool blocked_ = false, released_ = false;
  int lines_ = 0;
};

TEST(ExportCommand, CancelLeavesTheOldFileAndAForwardedPathOpensAfterwards) {
  platform::testing::TempFolder dir;
  dir.Write("w.txt", "old contents");
  const auto ws = exporttest::Worksheet(true);
  TExportCommand command;
  command.Chooser = [&](QWidget*, const QString&) { return TExportTarget{dir.file("w.txt"), false}; };
  TBlockingBuffer* buffer = nullptr;
  std::atomic<int> lines{0};
  command.MakeBuffer = [&] {
    auto b = std::make_unique<TBlockingBuffer>(lines);
    // A raw pointer kept for the test; ownership passes to the command with the returned
    // unique_ptr.
    buffer = b.get();
    return b;
  };
  QObject context;
  bool opened = false;
  TModalHandler modal;
  modal.OnProgress = [&](TExportingForm& form) {
    // Returns false until the writer is parked, so Poll calls again. That makes the cancel land in
    // the middle of the export.
    if (!buffer->Blocked()) return false;
    // Another start hands over a worksheet path while the export runs.
    mixora::ui::Busy().WhenIdle(&context, [&] { opened = true; });
    EXPECT_FALSE(opened);
    // Cancel is pressed before the release, so the parked write resumes with the cancel already
    // asked for.
    QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
    buffer->Release();
    return true;
  };
  modal.OnBox = [&] { EXPECT_FALSE(opened); };  // still held off while the export is told about
  EXPECT_FALSE(command.Execute(nullptr, *ws));
  // Ten lines before the block, plus the line that was in progress, gives 11.
  EXPECT_EQ(lines.load(), 11);  // stopped at the end of the line it was writing
  ASSERT_EQ(modal.Boxes.size(), 1);
  EXPECT_TRUE(modal.Boxes[0].startsWith("Export cancelled")) << modal.Boxes[0].toStdString();
  EXPECT_TRUE(modal.Boxes[0].contains(QString::fromStdString(dir.file("w.txt"))));
  EXPECT_EQ(dir.Read("w.txt"), "old contents");
  // Only the original file remains in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  QTRY_VERIFY(opened);
}

// Fails after some bytes, as a full disk would.
class TFailingBuffer : public TExportBuffer {
 public:
  void Write(std::string_view bytes) override {
    // Throws as soon as the bytes held so far plus this write would pass 500.
    if (Bytes().size() + bytes.size() > 500) throw std::runtime_error("cannot write: No space left on device");
    TExportBuffer::Write(bytes);
  }
};

TEST(ExportCommand, AFailureHalfWayLeavesTheOldFileAndSaysWhy) {
  platform::testing::TempFolder dir;
  dir.Write("w.txt", "old contents");
  const auto ws = exporttest::Worksheet(true);
  TExportCommand command;
  command.Chooser = [&](QWidget*, const QString&) { return TExportTarget{dir.file("w.txt"), false}; };
  command.MakeBuffer = [] { return std::make_unique<TFailingBuffer>(); };
  TModalHandler modal;
  EXPECT_FALSE(command.Execute(nullptr, *ws));
  ASSERT_EQ(modal.Boxes.size(), 1);
  // The message is the fixed prefix followed by the exception's own text.
  EXPECT_EQ(modal.Boxes[0], "Unable to complete export - cannot write: No space left on device");
  EXPECT_EQ(dir.Read("w.txt"), "old contents");
}

TEST(ExportCommand, AFolderThatIsAFileIsNamedAndNothingStarts) {
  platform::testing::TempFolder dir;
  dir.Write("reports", "a regular file");
  const auto ws = exporttest::Worksheet(false);
  TExportCommand command;
  // The folder part of the path names a regular file.
  const std::string path = dir.file("reports/w.txt");
  command.Chooser = [&](QWidget*, const QString&) { return TExportTarget{path, false}; };
  bool started = false;
  // started tells whether a buffer was ever asked for; the folder must be rejected before that
  // happens.
  command.MakeBuffer = [&] {
    started = true;
    return std::make_unique<TExportBuffer>();
  };
  TModalHandler modal;
  EXPECT_FALSE(command.Execute(nullptr, *ws));
  EXPECT_FALSE(started);
  ASSERT_EQ(modal.Boxes.size(), 1);
  EXPECT_EQ(modal.Boxes[0].toStdString(), "Unable to complete export - cannot write \"" + path + "\": \"" +
                                              dir.file("reports") + "\" is not a folder");
  EXPECT_EQ(dir.Read("reports"), "a regular file");
}

TEST(ExportingForm, ControlsAndCallbacks) {
  TExportingForm form;
  int cancels = 0, ticks = 0;
  form.SetFileName("out.txt");
  form.SetLineNumber(42);
  EXPECT_EQ(form.FileName()->text(), "out.txt");
  EXPECT_EQ(form.LineNumber()->text(), "42");
  // The 500 ms timer is what drives OnTick.
  EXPECT_EQ(form.Timer()->interval(), 500);
  form.SetProgress(3, 10);
  EXPECT_EQ(form.Progress()->maximum(), 10);
  EXPECT_EQ(form.Progress()->value(), 3);
  // Without OnCancel the click is ignored.
  QTest::mouseClick(form.CancelButton(), Qt::LeftButton);  // no callback set: nothing
  form.OnCancel = [&] { ++cancels; };
  form.OnTick = [&] { ++ticks; };
  QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
  // The click and the reject each count once, giving two cancels.
  form.reject();  // Escape or the close box: a cancel request, the window stays
  EXPECT_EQ(cancels, 2);
  // QTRY_VERIFY spins the event loop until the timer has ticked.
  QTRY_VERIFY(ticks > 0);
}

}  // namespace
