// Start-up work that needs no window, done on a thread of its own while the first instance
// makes its folders, its application object and its window: the font configuration is read
// (most of the cost of the first text drawn) and, once the application object exists, the
// toolkit's list of fonts made from it; the toolkit's painting threads are started
// (painting hands every tall fill to a pool of threads, which it would otherwise make in the
// middle of the first paint) and its image readers loaded.
//
//   TStartupPreload preload;     // reading the fonts begins
//   QApplication app(argc, argv);
//   preload.ApplicationMade();   // the fonts are read; the font list and painting threads follow
//   ... build and show the window ...
#pragma once

#include <future>
#include <string>
#include <thread>

namespace mixora::app {

class TStartupPreload {
 public:
  TStartupPreload();
  ~TStartupPreload();  // waits for the thread; a start that ends early stops it
  TStartupPreload(const TStartupPreload&) = delete;
  TStartupPreload& operator=(const TStartupPreload&) = delete;

  // The application object exists. Returns once the font configuration is read (the toolkit
  // would otherwise read it a second time at the first widget) and lets the thread start the
  // painting threads and load the image readers. Once only.
  void ApplicationMade();
  // Why the font configuration could not be read, once ApplicationMade returned; "" if read.
  const std::string& FontError() const { return fontError_; }

  // The most threads painting may use: two keep large pictures split in halves, while a
  // window of many small widgets is not slowed by handing strips to every core.
  static constexpr int kPaintingThreads = 2;

 private:
  std::promise<bool> applicationMade_;  // true: go on; false: the start ended early
  std::future<std::string> fontsRead_;  // the error, "" if read
  std::string fontError_;
  bool made_ = false;
  std::thread thread_;
};

}  // namespace mixora::app
