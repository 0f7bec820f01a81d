// A private registry folder for one test: OSTREL_REGISTRY_DIR points at a fresh temporary
// folder for the test's life.
//
//   class MyTest : public platform::registry::TempRegistry {};
//   TEST_F(MyTest, Writes) { Registry r(RootKey::CurrentUser); ... }
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "platform/testing/temp_folder.h"

namespace platform::registry {

class TempRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace();
    ASSERT_FALSE(folder_->path().empty());
    dir_ = folder_->path();
    ::setenv("OSTREL_REGISTRY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("OSTREL_REGISTRY_DIR");
    folder_.reset();
  }
  std::optional<platform::testing::TempFolder> folder_;
  std::filesystem::path dir_;
};

}  // namespace platform::registry
