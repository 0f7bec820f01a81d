// One QApplication for every widget test of this executable.
#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Creates the single QApplication before any test runs and destroys it after all tests, because
// widgets need one.
class QtApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    // These are static because QApplication requires argc and argv to stay valid for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "ostrel64_i18n_controls_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation; gtest takes ownership of the environment.
[[maybe_unused]] const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace
