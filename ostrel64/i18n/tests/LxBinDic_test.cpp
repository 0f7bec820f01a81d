/*
 * Checks how TLxBinaryDictionary finds, opens and reads dictionary files written by lxdw::Write.
 * The fixture moves the current folder into a temporary folder so that relative names resolve
 * there. It also sets a fixed user locale and collects log lines in log_, and TearDown undoes each
 * of these global changes. The tests cover case-insensitive file lookup, reading all data at open,
 * silent handling of a missing file and logging of a truncated one. They also cover the order in
 * which file names are searched and a context kind read from resource data.
 */
#include "ostrel64/i18n/LxBinDic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ostrel64/i18n/LxResStr.h"
#include "ostrel64/i18n/tests/LxdWriter.h"
#include "platform/paths/paths.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64 {
namespace {

namespace fs = std::filesystem;

// A native and a German language with two entries whose native texts differ only in case, neither
// with a form or component context.
lxdw::File German() {
  lxdw::File f;
  f.languages = {lxdw::Native(), lxdw::Lang(LANG_GERMAN, 1, 1252, "German", "Deutsch")};
  f.translations = {{"Close", "", "", {"Schlie\u00dfen"}}, {"close", "", "", {"schlie\u00dfen"}}};
  return f;
}

void WriteFile(const fs::path& p, const std::vector<std::byte>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class LxBinaryDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(dir_);
    TLxSystem s;
    s.userLocale = 0x0407;
    LxSetSystem(s);
    LxSetLogSink([this](const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    fs::current_path(old_);
    LxResetSystem();
    LxResetFormatSettings();
    LxSetLogSink(nullptr);
    LxRemoveResourceHooks();
  }
  platform::testing::TempFolder folder_;
  // Declared after folder_ because members are initialized in declaration order, and dir_ reads
  // the folder's path.
  fs::path dir_{folder_.path()};
  fs::path old_;
  std::vector<std::string> log_;
};

TEST_F(LxBinaryDictionaryTest, OpensTheFileOfTheCurrentFolderAnyCase) {
  WriteFile(dir_ / "Ostrel63.LXD", lxdw::Write(German()));
  TLxBinaryDictionary d;
  d.SetDictionaryName("MainDictionary");
  d.SetFileName("ostrel63.lxd");
  ASSERT_TRUE(d.CanBeOpened());
  // The file exists as "Ostrel63.LXD" but was named in lower case: lookup ignores case, and
  // FileName reports the name found on disk.
  EXPECT_EQ(d.FileName(), (dir_ / "Ostrel63.LXD").string());
  d.Open();
  ASSERT_TRUE(d.IsOpen());
  EXPECT_EQ(d.GetLanguageCount(), 2);
  EXPECT_EQ(d.GetTranslationCount(), 2);
  std::string s;
  TLxDictionary::Translate(&d, "Close", s);
  EXPECT_EQ(s, "Schlie\u00dfen");
  TLxDictionary::Translate(&d, "close", s);  // texts differing in case are distinct
  EXPECT_EQ(s, "schlie\u00dfen");
  // The data was read when the dictionary opened: the file may go.
  fs::remove(dir_ / "Ostrel63.LXD");
  d.SetLanguage(0);
  d.SetLanguage(1);
  TLxDictionary::Translate(&d, "Close", s);
  EXPECT_EQ(s, "Schlie\u00dfen");
}

TEST_F(LxBinaryDictionaryTest, MissingFileLeavesTheDictionaryClosedWithoutError) {
  TLxBinaryDictionary d;
  d.SetFileName("ostrel63.lxd");
  EXPECT_FALSE(d.CanBeOpened());
  d.Open();
  EXPECT_FALSE(d.IsOpen());
  EXPECT_TRUE(log_.empty());

  // With no file name at all, queries throw ELxLang instead of behaving as for a missing file.
  TLxBinaryDictionary empty;
  EXPECT_FALSE(empty.CanBeOpened());
  EXPECT_THROW(empty.GetLanguageCount(), ELxLang);
  try {
    empty.GetLanguageCount();
  } catch (const ELxLang& e) {
    EXPECT_STREQ(e.what(), "No FileName property set");
  }
}

TEST_F(LxBinaryDictionaryTest, MalformedFileIsLoggedAndTreatedAsMissing) {
  auto bytes = lxdw::Write(German());
  // Cutting the last three bytes makes the reader run out of data. The failure is logged in two
  // lines, the first naming the dictionary, and is kept in LastError.
  bytes.resize(bytes.size() - 3);
  WriteFile(dir_ / "ostrel63.lxd", bytes);
  TLxBinaryDictionary d;
  d.SetDictionaryName("MainDictionary");
  d.SetFileName("ostrel63.lxd");
  EXPECT_FALSE(d.CanBeOpened());
  d.Open();
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(d.Translations().Count(), 0u);
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_NE(log_[0].find("MainDictionary"), std::string::npos);
  EXPECT_NE(log_[0].find("unexpected end"), std::string::npos);
  EXPECT_NE(d.LastError().find("unexpected end"), std::string::npos);
}

TEST_F(LxBinaryDictionaryTest, FileNameResolution) {
  const std::string program = platform::paths::program_folder();
  ASSERT_FALSE(program.empty());
  // Named after this process: two runs of the same build must not share it.
  const std::string name = "lxbin-beside-test-" + std::to_string(::getpid()) + ".lxd";
  const fs::path beside = fs::path(program) / name;
  WriteFile(beside, lxdw::Write(German()));
  fs::create_directories(dir_ / "sub");
  WriteFile(dir_ / "sub" / "here.lxd", lxdw::Write(German()));

  // With no copy in the current folder, a bare name resolves to the program folder.
  EXPECT_EQ(TLxCustomFileDictionary::ExpandFileName(name), beside.string());
  // A name with a folder part is never looked for beside the program.
  EXPECT_EQ(TLxCustomFileDictionary::ExpandFileName("x/" + name), "x/" + name);
  // A backslash is taken as a folder separator and case is ignored, so sub\HERE.lxd resolves to
  // sub/here.lxd.
  EXPECT_EQ(TLxCustomFileDictionary::ExpandFileName("sub\\HERE.lxd"),
            (dir_ / "sub" / "here.lxd").string());
  // A name found nowhere is returned unchanged.
  EXPECT_EQ(TLxCustomFileDictionary::ExpandFileName("absent.lxd"), "absent.lxd");
  // In the current folder first.
  WriteFile(dir_ / name, lxdw::Write(German()));
  EXPECT_EQ(TLxCustomFileDictionary::ExpandFileName(name),
            (dir_ / name).string());
  // A name the caller resolved is kept as given; a name set plainly is searched for.
  TLxBinaryDictionary d;
  d.SetResolvedFileName(name);
  EXPECT_EQ(d.FileName(), name);
  d.SetFileName(name);
  EXPECT_EQ(d.FileName(), (dir_ / name).string());
  // The program folder is not cleaned up with the temporary folder, so the file written there is
  // removed here.
  fs::remove(beside);
}

TEST_F(LxBinaryDictionaryTest, ContextKindComesFromTheFile) {
  lxdw::File f = German();
  // The component context kind stored in the file makes the dictionary context-sensitive, and the
  // two "OK" entries differ only by component name.
  f.context = lxccComponent;
  f.translations = {{"OK", "", "btnOk", {"Gut"}}, {"OK", "", "btnYes", {"Ja"}}};
  TLxBinaryDictionary d;
  // Resource storage takes the dictionary bytes directly, with no file involved.
  d.SetStorage(lxsResource);
  d.SetResourceData(lxdw::Write(f));
  d.Open();
  EXPECT_TRUE(d.ContextSensitive());
  std::string s;
  EXPECT_TRUE(d.TranslateContextString("OK", "", s, "btnYes"));
  EXPECT_EQ(s, "Ja");
  // A component-only file stores no form context: a lookup that names a form misses.
  EXPECT_FALSE(d.TranslateContextString("OK", "TForm1", s, "btnYes"));
  EXPECT_TRUE(d.TranslateString("OK", s));  // one of the entries of that text
  EXPECT_TRUE(s == "Gut" || s == "Ja");
}

}  // namespace
}  // namespace ostrel64
