// What the settings dialogs' tests share: a folder with a small settings file, the warnings
// the dialogs show, and the file read back section by section.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

#include "ostrel64/i18n/controls/UTrxData.h"
#include "ostrel64/i18n/controls/UTrxEdit.h"
#include "platform/ini/ini_file.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64::settingstest {

using Values = std::vector<std::pair<std::string, std::string>>;

// The section's keys and values, in file order; empty when the file or section is missing.
inline Values SectionOf(const std::string& path, const std::string& section) {
  platform::ini::IniFile f(path);
  if (!f.load().ok()) return {};
  return f.document().values(section);
}

inline std::string ScreenshotPath(const std::string& name) {
#ifdef SCREENSHOT_DIR
  return std::string(SCREENSHOT_DIR) + "/" + name;
#else
  return name;
#endif
}

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTrxMessageHandler([this](QWidget*, const QString& text) { warnings_.push_back(text.toStdString()); });
  }
  void TearDown() override { SetTrxMessageHandler(nullptr); }

  // Writes the settings file and returns its path.
  std::string Fixture(const std::string& text) { return dir_.Write("Ostrel64.ini", text); }
  std::string Ini() const { return dir_.file("Ostrel64.ini"); }
  std::string Bytes() const { return dir_.Read("Ostrel64.ini"); }

  static void Click(QWidget* dialog, const char* button) {
    auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Replaces an edit's text as typed.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  // Replaces an edit's text through the clipboard, as pasted.
  static void Paste(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);
  }
  std::string Warnings() const {
    std::string all;
    for (const auto& w : warnings_) all += w + "\n";
    return all;
  }

  platform::testing::TempFolder dir_;
  std::vector<std::string> warnings_;
};

}  // namespace ostrel64::settingstest
