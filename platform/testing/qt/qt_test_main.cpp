// The main of a GoogleTest executable of Qt code: one application for every test, so that
// timers can be armed and (with widgets) windows shown. Off screen unless the caller names
// a platform (the Xvfb run of the widget tests names xcb).
#ifdef TEST_MAIN_WITH_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TestApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
