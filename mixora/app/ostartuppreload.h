// Start-up work that needs no window, done on a thread of its own while the first instance
// makes its folders, its application object and its window: the font configuration is read
// (most of the cost of the first text drawn) and, once the application object exists, the
// toolkit's list of fonts made from it; the toolkit's painting threads are started
// (painting hands every tall fill to a pool of threads, which it would otherwise make in the
// middle of the first paint) and its image readers loaded, with a first picture read.
//
//   TStartupPreload preload;     // reading the fonts begins
//   QApplication app(argc, argv);
//   preload.ApplicationMade();   // the font list and painting threads follow once they are read
//   ... work that draws no text ...
//   preload.WaitForFonts();      // before the first widget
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

  // The application object exists: once the font configuration is read, the thread makes the
  // toolkit's font list, starts the painting threads and loads the image readers. Returns at
  // once. Once only.
  void ApplicationMade();
  // Returns once the font configuration is read (the toolkit would otherwise read it a second
  // time at the first text, so call it before the first widget is made): why it could not
  // be read, "" if read.
  const std::string& WaitForFonts();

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
