/*
 * Checks the base forms' default texts, where the main form looks for its dictionary file, and
 * that the sample list form reports its zone number to its close callback. The dictionary check
 * moves the current folder into a temporary one and points the host program folder at another,
 * then restores both at the end.
 */
#include "ostrel64/forms/widgets/FMainBaseForm.h"
#include "ostrel64/forms/widgets/FSampleListForm.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ostrel64/geometry/ServerFolders.h"
#include "ostrel64/i18n/LxBinDic.h"
#include "ostrel64/i18n/controls/LxALang.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64 {
namespace {

TEST(BaseForms, TranslatorTargetsCaptionsAndHintsAndTheMainFormKeepsItsTextsWithoutADictionary) {
  TBaseForm base;
  ASSERT_NE(base.LxTranslator1(), nullptr);
  // TBaseForm keeps a placeholder title, which the main form replaces with its own.
  EXPECT_EQ(base.windowTitle(), "Should never be seen");
  TMainBaseForm main;
  EXPECT_EQ(main.windowTitle(), "International Dictionary");
  EXPECT_EQ(main.BinDic().DictionaryName(), "MainDictionary");
  // The title set before show() survives showing, because no dictionary could be opened to
  // translate it again.
  main.setWindowTitle("Sampler - Setup page");
  main.show();
  EXPECT_EQ(main.windowTitle(), "Sampler - Setup page");
}

// Each row puts an empty file under a different folder and spelling; the form must report exactly
// the path it found, or none.
TEST(BaseForms, TheMainFormHandsItsDictionaryTheFileItFound) {
  platform::testing::TempFolder here, host;
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(here.path());
  // The host program folder is process-wide, so it is reset to "" before the test ends.
  SetHostProgramFolder(host.path());
  const struct {
    const char* name;
    std::string folder;  // where the file lies; "" nowhere
    std::string spelt;
  } rows[] = {
      {"nowhere", "", ""},
      {"in the current folder, any case", here.path(), "Ostrel63.LXD"},
      {"beside the host program", host.path(), "ostrel63.lxd"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::filesystem::path file;
    if (!r.folder.empty()) {
      file = std::filesystem::path(r.folder) / r.spelt;
      platform::testing::WriteFile(file, "");  // not a dictionary: the form keeps its texts
    }
    TMainBaseForm main;
    // In the "nowhere" row file stays empty, so DictionaryPath() must be empty while the
    // dictionary still carries the bare default name.
    EXPECT_EQ(main.DictionaryPath(), file.string());
    EXPECT_EQ(main.BinDic().FileName(), r.folder.empty() ? std::string("ostrel63.lxd") : file.string());
    EXPECT_FALSE(main.BinDic().IsOpen());
    // Removing the file keeps one row's file from being found by the next row.
    if (!file.empty()) std::filesystem::remove(file);
  }
  SetHostProgramFolder("");
  std::filesystem::current_path(old);
}

// The callback reads the zone number from the form passed to it, and closing leaves the list's
// items in place.
TEST(BaseForms, TheSampleListTellsItsOwnerWhenItCloses) {
  TSampleListForm list;
  EXPECT_EQ(list.windowTitle(), "Sample list for zone");
  list.SetZoneNumber(3);
  list.TheListBox()->addItems({"S1", "S2"});
  int closed = -1;
  list.OnClose = [&](TSampleListForm& f) { closed = f.ZoneNumber(); };
  list.show();
  list.close();
  EXPECT_EQ(closed, 3);
  EXPECT_EQ(list.TheListBox()->count(), 2);
}

}  // namespace
}  // namespace ostrel64
