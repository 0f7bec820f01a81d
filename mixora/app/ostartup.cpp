#include "mixora/app/ostartup.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string_view>
#include <thread>

#include "mixora/app/fmain.h"
#include "mixora/app/odatafolders.h"
#include "mixora/app/osingleinstance.h"
#include "mixora/app/ostartuppreload.h"
#include "mixora/services/OCmdLine.h"
#include "mixora/services/odebuglog.h"
#include "mixora/ui/oframestyle.h"
#include "ostrel64/geometry/Ostrel6XAutosaplerMetrics.h"
#include "ostrel64/records/RackRecords.h"
#include "platform/files/whole_file.h"
#include "platform/memory/code_ahead.h"
#include "platform/memory/startup_heap.h"

namespace mixora::app {

namespace {

// Room on the heap for the start: the window, its widgets and fonts, and the picture of its
// first frame fit in it. Given back a while after the window shows.
constexpr std::size_t kStartupHeap = std::size_t{24} << 20;
constexpr int kStartupHeapMs = 3000;
// The libraries whose code the start runs most of, in the order it needs them.
constexpr std::string_view kStartupLibraries[] = {"libQt6Core", "libQt6Gui", "libQt6Widgets", "libharfbuzz",
                                                  "libfreetype"};

void Fail(const std::string& text) { std::fprintf(stderr, "Mixora: %s\n", text.c_str()); }

// Qt ends the process on a fatal error (such as a display it cannot open): say so plainly
// and end with an exit code instead of a crash.
void MessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  std::fprintf(stderr, "%s%s\n", type == QtFatalMsg ? "Mixora: cannot start: " : "",
               message.toLocal8Bit().constData());
  if (type == QtFatalMsg) std::_Exit(2);
}

}  // namespace

std::string NoDisplayReason() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) return {};
  if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return {};
  return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (Mixora needs a graphical session)";
}

std::string WriteDefaultPlatenFile(const std::string& samplerFolder) {
  const QString folder = QString::fromStdString(samplerFolder) + QStringLiteral("Samplers/Pelk3");
  if (!QDir().mkpath(folder)) return "Unable to create the folder \"" + folder.toStdString() + "\"";
  ostrel64::TCustomPlatenRec rec = ostrel64::Ostrel6XDefaultPlaten();
  rec.Number = 1099;
  std::memset(&rec.Name, 0, sizeof rec.Name);
  ostrel64::SetShortString(rec.Name, "Mixora Pelk3 Default");
  rec.positions[4] = {3600, 100};
  const std::string path = folder.toStdString() + "/Mixora Pelk3 Default.cbp";
  const std::string_view bytes(reinterpret_cast<const char*>(&rec), sizeof rec);
  // A file that already holds exactly this record is left alone (no write at every start).
  if (const auto old = platform::files::read_contents(path, sizeof rec + 1); old.ok() && old.bytes == bytes) return {};
  const auto result = platform::files::replace_contents(path, bytes);
  return result.ok() ? std::string() : result.error;
}

namespace {

// What the start writes before the window: the user's folders, the trace and the default
// platen file; the first failure ends the start.
struct TStartFiles {
  TDataFolders Folders;
  std::string Error;
  bool TraceOpen = false;
};

TStartFiles MakeStartFiles() {
  TStartFiles made;
  made.Folders = DataFolders();
  if (made.Error = MakeDataFolders(made.Folders); !made.Error.empty()) return made;
  OpenTraceLog(made.Folders.Traces + "Mixora");
  made.TraceOpen = true;
  if (const std::string error = WriteDefaultPlatenFile(SamplerDataFolder()); !error.empty())
    made.Error = "the default platen file could not be written: " + error;
  return made;
}

void MakeStartFilesInto(std::promise<TStartFiles>& made) {
  try {
    made.set_value(MakeStartFiles());
  } catch (...) {
    made.set_exception(std::current_exception());
  }
}

}  // namespace

int RunMixora(int argc, char** argv) {
  qInstallMessageHandler(MessageHandler);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

  // One instance per user: a later start hands over its worksheet and ends.
  auto instance = TSingleInstance::Claim(RuntimeFolder());
  if (!instance->IsPrimary()) {
    QCoreApplication app(argc, argv);
    std::string path;
    TCmdLine(args).FindSwitchValue("", 1, path);
    const auto result = instance->Forward(QString::fromStdString(path));
    if (!result.ok) {
      Fail(result.message.toStdString());
      return 1;
    }
    return 0;
  }

  // Checked before anything is written.
  if (const std::string reason = NoDisplayReason(); !reason.empty()) {
    Fail(reason);
    return 2;
  }
  platform::memory::StartupHeap heap(kStartupHeap);  // first: the threads below allocate from it
  // The fonts are read and the painting threads made meanwhile (the longest of these, so
  // begun first).
  TStartupPreload preload;
  // The toolkit's code is mapped meanwhile, instead of a page fault at each piece first run.
  // The folders, the trace and the default platen file are made meanwhile too, on a thread
  // that this one starts (each thread started costs its starter a fraction of a millisecond);
  // the window (whose worker reads that file) waits for them.
  std::promise<TStartFiles> filesMade;
  std::future<TStartFiles> files = filesMade.get_future();
  std::jthread codeAhead([made = std::move(filesMade)]() mutable {
    std::jthread making([made = std::move(made)]() mutable { MakeStartFilesInto(made); });
    platform::memory::MapCodeAhead(kStartupLibraries);
  });

  QApplication app(argc, argv);
  preload.ApplicationMade();
  // The toolkit's style, with the frames of pages and group boxes drawn faster.
  QApplication::setStyle(new ui::TFrameStyle(QApplication::style()->name()));
  const TStartFiles made = files.get();
  if (!made.Error.empty()) {
    Fail(made.Error);
    if (made.TraceOpen) CloseTraceLog(1);
    return 1;
  }
  const TDataFolders& folders = made.Folders;
  if (!instance->Listen()) Fail(instance->Error().toStdString() + " (a later start will not find this one)");
  int rc = 0;
  {
    TMainOptions options{folders, args};
    options.FilingPageLater = true;  // the start mostly opens a worksheet on the Setup page
    options.BeforeWidgets = [&preload] {
      if (const std::string& error = preload.WaitForFonts(); !error.empty()) Fail(error + " (text may look different)");
    };
    TMainForm window(std::move(options));
    instance->SetStatusFunction([&window] { return window.StatusText(); });
    QObject::connect(instance.get(), &TSingleInstance::openRequested, &window, &TMainForm::OpenRequested);
    // Started before it shows: the splash is the first thing on the screen, and the window
    // shows on the page its worksheet opens on, laid out once, instead of on the first page
    // and then turning to that one.
    window.StartUp();
    window.show();
    QTimer::singleShot(kStartupHeapMs, &window, [&heap] { heap.End(); });
    rc = app.exec();
    instance.reset();  // later starts become the instance from here on
  }
  CloseTraceLog(rc);
  return rc;
}

}  // namespace mixora::app
