// Test main of the widget tests: one application for every test.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Off screen unless the caller names a platform (the Xvfb run of these tests names xcb).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
