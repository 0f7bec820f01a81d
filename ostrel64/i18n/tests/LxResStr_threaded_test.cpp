/*
 * Builds a three-column dictionary in memory with the test writer and opens it as resource
 * storage. Four threads then translate two resource strings and a shortcut while the main thread
 * switches the dictionary between German and French 200 times. Every result must be one of the two
 * translations, never the native text. After the dictionary closes, the native string must come
 * back. The test has no fixture, so it resets the global system and format settings itself.
 */
#include "ostrel64/i18n/LxResStr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "ostrel64/i18n/LxBinDic.h"
#include "ostrel64/i18n/tests/LxdWriter.h"

namespace ostrel64 {
namespace {

TEST(LxResourceStrings, TranslateOnManyThreadsWhileTheLanguageSwitches) {
  TLxSystem system;
  system.userLocale = 0x0407;
  LxSetSystem(system);
  lxdw::File f;
  f.context = lxccFull;
  f.languages = {lxdw::Native(), lxdw::Lang(LANG_GERMAN, 1, 1252, "German", "Deutsch"),
                 lxdw::Lang(LANG_FRENCH, 1, 1252, "French", "Fran\u00e7ais")};
  f.translations = {{"COM", "", "65282", {"KOM", "PORT"}},
                    {"Unknown error", "", "65200", {"Unbekannter Fehler", "Erreur inconnue"}},
                    {"Ctrl+", "", "", {"Strg+", "Ctrl+"}}};
  TLxBinaryDictionary d;
  d.SetStorage(lxsResource);
  d.SetResourceData(lxdw::Write(f));
  d.Open();
  ASSERT_TRUE(d.IsOpen());

  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      const std::set<std::string> com = {"KOM", "PORT"};
      const std::set<std::string> error = {"Unbekannter Fehler", "Erreur inconnue"};
      const std::set<std::string> keys = {"Strg+S", "Ctrl+S"};
      while (!stop.load()) {
        if (!com.count(LoadResString(65282))) ++wrong;
        if (!error.count(LoadResString(65200))) ++wrong;
        if (!keys.count(ShortCutToText(0x4000 | 'S'))) ++wrong;
      }
    });
  }
  // Column 0 is native, so 1 + i % 2 alternates between German and French.
  for (int i = 0; i < 200; ++i) d.SetLanguage(1 + i % 2);
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong.load(), 0);

  d.Close();
  EXPECT_EQ(LoadResString(65282), "COM");
  LxResetSystem();
  LxResetFormatSettings();
}

}  // namespace
}  // namespace ostrel64
