// What the main window tests share: a private home for each test (HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_RUNTIME_DIR and the sampler folder all inside one temporary folder, so
// tests in parallel never share settings or an instance), worksheet files written through the
// model, and answering the next modal box.
//
//   AppHome home;  std::string ws = MakeWorksheetFile(home.dir.file("a.rps"), "Alpha");
//   AnswerNextBox(mixora::ui::mrNo, &seenText);
#pragma once

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "mixora/run/opelk.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/obusy.h"
#include "mixora/worksheet/opelklists.h"
#include "mixora/worksheet/oworksheet.h"
#include "platform/testing/temp_folder.h"

// A home inside another (a test's own for each case of a table) gives the outer one back when
// it goes, so that nothing later writes into a folder already removed.
struct AppHome {
  platform::testing::TempFolder dir;
  AppHome() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    setenv("OSTREL64_DATA_DIR", dir.file("sampler").c_str(), 1);
    mixora::ui::Busy().Reset();
  }
  ~AppHome() {
    mixora::ui::Busy().Reset();
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
      else unsetenv(kNames[i]);
    }
  }
  AppHome(const AppHome&) = delete;
  AppHome& operator=(const AppHome&) = delete;

 private:
  static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                                           "OSTREL64_DATA_DIR"};
  std::vector<std::optional<std::string>> saved_;
};

// The server library and type library of this build, for windows made inside a test.
inline mixora::TServerSource BuiltServer() {
  mixora::TServerSource s;
  s.LibraryPath = OSTREL64_LIBRARY;
  s.TypeLibraryPath = OSTREL64_TLB;
  return s;
}

// A worksheet file of `rows` rows named `name`; returns its path.
inline std::string MakeWorksheetFile(const std::string& path, const std::string& name, int rows = 3) {
  mixora::TPelkLists lists;
  mixora::TWorksheet ws(&lists);
  ws.Name = name;
  ws.Operator = "Ann";
  ws.Comment = "test";
  ws.SetRowCount(rows);
  ws.SaveToFile(path);
  return path;
}

// Presses the button with `result` in the next modal message box (looked for until one
// opens, for at most 5 s) and keeps its text.
inline void AnswerNextBox(int result, QString* text = nullptr, int* seen = nullptr, int triesLeft = 500) {
  QTimer::singleShot(10, [=] {
    auto* box = qobject_cast<mixora::ui::TMessageForm*>(QApplication::activeModalWidget());
    if (!box) {
      if (triesLeft > 0) AnswerNextBox(result, text, seen, triesLeft - 1);
      else ADD_FAILURE() << "no message box opened";
      return;
    }
    if (text) *text = box->Message()->text();
    if (seen) ++*seen;
    for (int bit = 0; bit < mixora::ui::kMsgButtonCount; ++bit) {
      auto b = static_cast<mixora::ui::TMsgDlgBtn>(bit);
      if (box->Button(b) && mixora::ui::TMessageForm::ResultOf(b) == result) {
        box->Button(b)->click();
        return;
      }
    }
    box->done(result);
  });
}
