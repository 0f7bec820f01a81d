// A fresh folder per test, removed afterwards.
//
//   TempDir dir;  std::string path = dir.File("mixora.ini");
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempDir {
 public:
  // The folder name joins the process id, suite name and test name, so parallel runs and separate
  // tests never share a folder. Clearing it first removes anything left by an earlier run under
  // the same name.
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("mixora-core." + std::to_string(::getpid()) + "." + info->test_suite_name() + "." +
             info->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  // Removes the folder and everything the test wrote in it.
  ~TempDir() { std::filesystem::remove_all(path_); }

  // The folder with a trailing separator.
  std::string Folder() const { return path_.string() + "/"; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

  void Write(const std::string& name, const std::string& bytes) const {
    // Binary mode writes "\r\n" exactly as given; the temporary stream is flushed and closed at
    // the end of the statement.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  // Returns the whole file as raw bytes, with no newline translation.
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::filesystem::path path_;
};
