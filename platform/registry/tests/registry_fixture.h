// A private registry folder for one test: OSTREL_REGISTRY_DIR points at a fresh temporary
// folder for the test's life.
//
//   class MyTest : public platform::registry::TempRegistry {};
//   TEST_F(MyTest, Writes) { Registry r(RootKey::CurrentUser); ... }
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace platform::registry {

class TempRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "regtest.XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ::setenv("OSTREL_REGISTRY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("OSTREL_REGISTRY_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
};

}  // namespace platform::registry
