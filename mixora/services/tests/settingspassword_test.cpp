/*
 * Checks the settings password store, a GENERAL section in mixoreg.ini holding a Just Installed
 * flag and the scrambled password, together with the scramble functions. ScramblePassword turns
 * plain text into the stored form, or refuses it with an error and leaves the output unchanged;
 * UnscramblePassword reverses the stored form. Tests cover defaults for a missing file, round
 * trips through Save and a fresh Load, and refusal of characters whose stored form could not be
 * written.
 */
#include "mixora/services/osettingspassword.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_folder.h"

namespace {

using namespace mixora;

TEST(SettingsPassword, StoredFormIsEveryByteXoredWithFF) {
  std::string stored, error;
  ASSERT_TRUE(ScramblePassword("abc", stored, error)) << error;
  EXPECT_EQ(stored, "\xC5\xBE\xC2\x9D\xC5\x93");  // bytes 9E 9D 9C read as Windows-1252
  EXPECT_EQ(UnscramblePassword(stored), "abc");
  // An empty stored password unscrambles to empty.
  EXPECT_EQ(UnscramblePassword(""), "");
}

TEST(SettingsPassword, LoadDefaultsAndFlag) {
  // Just Installed is set only by the exact text TRUE; lower-case true reads as false.
  struct Row {
    std::string file;
    bool justInstalled;
    std::string password;  // plain text
  } rows[] = {
      {"", false, ""},  // no file: no password
      {"[GENERAL]\r\nJust Installed=TRUE\r\n", true, ""},
      {"[GENERAL]\r\nJust Installed=true\r\nPassword=\xCC\xCF\xCD\r\n", false, "302"},
      {"[GENERAL]\r\nPassword=\r\n", false, ""},
  };
  for (const auto& r : rows) {
    platform::testing::TempFolder dir;
    // A row with empty text writes no file at all.
    if (!r.file.empty()) dir.Write("mixoreg.ini", r.file);
    TSettingsPasswordStore store(dir.folder());
    store.Load();
    EXPECT_EQ(store.JustInstalled, r.justInstalled) << r.file;
    EXPECT_EQ(UnscramblePassword(store.Password), r.password) << r.file;
  }
}

TEST(SettingsPassword, ChangedPasswordSurvivesARestart) {
  // Passwords with spaces at both ends, quotes and non-ASCII text must come back byte for byte
  // after Save and a fresh Load.
  const char* passwords[] = {"Lab 2026", " lead and trail ", "\"quoted\"", "\xC3\x9Fx\xC3\x9F", "\xE2\x82\xACuro",
                            // Stored as '"x"', ';x', 'x=y', '[x]', "#" and "\t": quotes, comment
                            // and section marks, a blank at the end.
                            "\xC3\x9D\xE2\x80\xA1\xC3\x9D", "\xC3\x84\xE2\x80\xA1", "\xE2\x80\xA1\xC3\x82\xE2\x80\xA0",
                            "\xC2\xA4\xE2\x80\xA1\xC2\xA2", "\xC3\x9C", "a\xC3\xB6"};
  for (const char* password : passwords) {
    platform::testing::TempFolder dir;
    {
      TSettingsPasswordStore store(dir.folder());
      store.Load();
      std::string error;
      ASSERT_TRUE(ScramblePassword(password, store.Password, error)) << error;
      // Save returns an empty text on success.
      EXPECT_EQ(store.Save(), "");
    }
    TSettingsPasswordStore store(dir.folder());
    store.Load();
    EXPECT_EQ(UnscramblePassword(store.Password), password);
  }
}

TEST(SettingsPassword, CharactersThatWouldBreakTheFileAreRefused) {
  for (const char* password : {"a\xC3\xBF", "\xC3\xB2", "x\xC3\xB5y", "\xCE\xBC"}) {
    std::string stored = "old", error;
    // A refused password keeps the previous stored value and sets a message.
    EXPECT_FALSE(ScramblePassword(password, stored, error)) << password;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(stored, "old");
  }
}

}  // namespace
