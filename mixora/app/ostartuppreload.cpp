#include "mixora/app/ostartuppreload.h"

#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QThreadPool>

#include <algorithm>

#include "platform/fonts/font_configuration.h"

namespace mixora::app {
namespace {

// The picture the style draws group boxes from: the Setup page shows two at the start.
constexpr const char* kStylePicture = ":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png";

}  // namespace

TStartupPreload::TStartupPreload() {
  std::promise<std::string> fonts;
  fontsRead_ = fonts.get_future();
  thread_ = std::thread([fonts = std::move(fonts), made = applicationMade_.get_future()]() mutable {
    fonts.set_value(platform::fonts::LoadConfiguration().error);
    if (!made.get()) return;
    // The toolkit's list of the machine's fonts, made once for the process (and guarded by
    // the toolkit's own lock) from the configuration read above: made here while the window
    // is begun, it is ready by its first text.
    (void)QFontDatabase::families();
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = std::clamp(pool->maxThreadCount(), 1, kPaintingThreads);
    pool->setMaxThreadCount(threads);
    // Each task finds no idle thread yet, so each makes one; they stay for later paints.
    for (int i = 0; i < threads; ++i) pool->start([] {});
    // The image readers are found and loaded once per process; the style draws some frames
    // from pictures, so the first paint would otherwise load them. One of those pictures
    // read here brings in the decoder's code and tables as well (half the cost of the first
    // one read).
    (void)QImageReader::supportedImageFormats();
    (void)QImage(QString::fromLatin1(kStylePicture));
  });
}

TStartupPreload::~TStartupPreload() {
  if (!made_) applicationMade_.set_value(false);
  thread_.join();
}

void TStartupPreload::ApplicationMade() {
  if (made_) return;
  made_ = true;
  applicationMade_.set_value(true);
}

const std::string& TStartupPreload::WaitForFonts() {
  if (fontsRead_.valid()) fontError_ = fontsRead_.get();
  return fontError_;
}

}  // namespace mixora::app
