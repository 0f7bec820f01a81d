#include "mixora/app/ostartuppreload.h"

#include <QThreadPool>
#include <gtest/gtest.h>

using mixora::app::TStartupPreload;

// The application object of the test program exists: the fonts are read, and painting uses
// at most the preload's threads from then on.
TEST(StartupPreload, FontsReadAndPaintingThreadsBounded) {
  {
    TStartupPreload preload;
    preload.ApplicationMade();
    preload.ApplicationMade();  // once only: a second call changes nothing
    EXPECT_EQ(preload.WaitForFonts(), "");
    EXPECT_EQ(preload.WaitForFonts(), "");  // asked again: the same answer at once
  }  // its thread is done
  QThreadPool* pool = QThreadPool::globalInstance();
  EXPECT_GE(pool->maxThreadCount(), 1);
  EXPECT_LE(pool->maxThreadCount(), TStartupPreload::kPaintingThreads);
}

// A start that ends before it has an application object (no display, say) ends the preload
// without waiting for anything.
TEST(StartupPreload, AStartThatEndsEarlyStopsIt) {
  { TStartupPreload preload; }
  // Or ends once the fonts are read, before it has an application object.
  {
    TStartupPreload preload;
    EXPECT_EQ(preload.WaitForFonts(), "");
  }
  SUCCEED();
}
