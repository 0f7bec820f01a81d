/*
 * Checks TWexConfigFile's typed reads from one INI section. Each read checks the stored text
 * against its range and type. A missing or invalid value makes the read return the default and
 * write it back to the file. Stored re-reads the file through a separate INI parser, so each check
 * sees what ended up on disk. Further checks cover float format under a comma locale, creating a
 * missing file, and leaving an unreadable path alone.
 */
#include "mixora/services/owexconfig.h"

#include <gtest/gtest.h>

#include <clocale>

#include "platform/ini/ini_file.h"
#include "platform/testing/temp_folder.h"

namespace {

using mixora::TWexConfigFile;

// Loads the file afresh on each call; nullopt means the key is not in the [default] section.
std::optional<std::string> Stored(const std::string& path, const char* key) {
  platform::ini::IniFile f(path);
  EXPECT_TRUE(f.load().ok());
  return f.document().get("default", key);
}

// Each row: what the file holds (nullopt: no key), the value read, what the file holds after.
TEST(WexConfigFile, IntegersWithRangesAndWriteBack) {
  struct Row {
    std::optional<std::string> stored;
    int min, max, def;
    int read;
    std::string after;
  } rows[] = {
      {std::nullopt, 0, 9, 1, 1, "1"},
      {"7", 0, 9, 1, 7, "7"},
      {"-3", -5, 9, 1, -3, "-3"},
      {"", 0, 9, 1, 1, "1"},
      {"10", 0, 9, 1, 1, "1"},      // one above max
      {"12abc", 0, 99, 4, 4, "4"},  // trailing letters
      {"$1F", 0, 99, 4, 31, "$1F"},
      {"99999999999", 0, 2147483647, 4, 4, "4"},
      {"40", 1, 20, 40, 40, "40"},  // a default outside its own range is rejected when stored
      {" 5 ", 0, 9, 1, 5, "5"},     // blanks around a value are not part of it
  };
  for (const auto& r : rows) {
    // Each row gets its own folder and file, so a value written back by one row cannot reach the
    // next.
    platform::testing::TempFolder dir;
    const std::string path = dir.file("mixora.ini");
    // With no stored value the file is empty, so both the section and the key are missing.
    dir.Write("mixora.ini", r.stored ? "[default]\r\nk=" + *r.stored + "\r\n" : "");
    TWexConfigFile ini(path);
    ini.Section = "default";
    // A valid value keeps its own text, so "$1F" reads as 31 but stays "$1F". An invalid one is
    // replaced: "99999999999" does not fit an int, so 4 is returned and stored.
    EXPECT_EQ(ini.ReadInt("k", r.min, r.max, r.def), r.read) << (r.stored ? *r.stored : "(none)");
    EXPECT_EQ(Stored(path, "k"), r.after) << (r.stored ? *r.stored : "(none)");
  }
}

TEST(WexConfigFile, FloatsBooleansCharsAndStrings) {
  platform::testing::TempFolder dir;
  const std::string path = dir.file("mixora.ini");
  // The [other] section also holds a key named f, which shows that reads look only in the section
  // that was set.
  dir.Write("mixora.ini",
            "; settings\r\n[other]\r\nf=1\r\n[default]\r\nf5=5\r\nfbad=5,5\r\nfbig=20.001\r\n"
            "b1=true\r\nb2=TRUE\r\nb3=\r\nc=#x\r\ns0=\r\n");
  TWexConfigFile ini(path);
  ini.Section = "default";
  EXPECT_FLOAT_EQ(ini.ReadFloat("f5", 0, 20, 1), 5.0f);
  // "5,5" is refused under the C locale, and 20.001 just above the maximum of 20 is refused too;
  // each read returns its default.
  EXPECT_FLOAT_EQ(ini.ReadFloat("fbad", 0, 20, 1.5f), 1.5f);
  EXPECT_FLOAT_EQ(ini.ReadFloat("fbig", 0, 20, 1.5f), 1.5f);
  EXPECT_FLOAT_EQ(ini.ReadFloat("fnone", 0, 20, 5.0f), 5.0f);
  EXPECT_FALSE(ini.ReadBool("b1", true));  // lower case is false and left unchanged
  EXPECT_TRUE(ini.ReadBool("b2", false));
  // An empty value is invalid, so the default true is returned and written back as "TRUE".
  EXPECT_TRUE(ini.ReadBool("b3", true));
  // Only the first character of "#x" is returned; the stored text stays as it was.
  EXPECT_EQ(ini.ReadChar("c", "@"), "#");
  EXPECT_EQ(ini.ReadChar("cnone", "@"), "@");
  EXPECT_EQ(ini.ReadString("s0", "dflt"), "");  // exists, empty: kept
  EXPECT_EQ(ini.ReadString("snone", "dflt"), "dflt");

  // A valid float keeps its text, while a default written back gets eight decimals.
  EXPECT_EQ(Stored(path, "f5"), "5");
  EXPECT_EQ(Stored(path, "fbad"), "1.50000000");
  EXPECT_EQ(Stored(path, "fnone"), "5.00000000");
  EXPECT_EQ(Stored(path, "b1"), "true");
  EXPECT_EQ(Stored(path, "b3"), "TRUE");
  EXPECT_EQ(Stored(path, "c"), "#x");
  EXPECT_EQ(Stored(path, "cnone"), "@");
  EXPECT_EQ(Stored(path, "s0"), "");
  EXPECT_EQ(Stored(path, "snone"), "dflt");
  // The rest of the file is kept as it was.
  EXPECT_EQ(dir.Read("mixora.ini").rfind("; settings\r\n[other]\r\nf=1\r\n[default]\r\nf5=5\r\n", 0), 0u);
}

TEST(WexConfigFile, FloatsUsePointWhateverTheLocale) {
  platform::testing::TempFolder dir;
  const std::string path = dir.file("mixora.ini");
  dir.Write("mixora.ini", "[default]\r\nv=2.25\r\n");
  // Under a German locale with a decimal comma, any read or write that followed the locale would
  // show commas. The skip at the end only reports a missing locale, after the checks have already
  // run.
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  {
    // The inner scope ends the config object's life before the file is read back.
    TWexConfigFile ini(path);
    ini.Section = "default";
    EXPECT_FLOAT_EQ(ini.ReadFloat("v", 0, 20, 1), 2.25f);
    // The middle argument is the number of decimals: 2 gives "1.50", and 3 rounds -0.0626 to
    // "-0.063".
    ini.WriteFloat("w", 2, 1.5f);
    ini.WriteFloat("x", 3, -0.0626f);
  }
  // Restores the C locale for the Stored parser and for later tests.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(Stored(path, "w"), "1.50");
  EXPECT_EQ(Stored(path, "x"), "-0.063");
  if (!german) GTEST_SKIP() << "no German locale to check against";
}

TEST(WexConfigFile, MissingFileIsCreatedUnreadableFileIsLeftAlone) {
  platform::testing::TempFolder dir;
  {
    // The missing file is created so that it can hold the default that was written back.
    TWexConfigFile ini(dir.file("new.ini"));
    ini.Section = "default";
    EXPECT_EQ(ini.ReadInt("n", 0, 9, 3), 3);
  }
  EXPECT_EQ(Stored(dir.file("new.ini"), "n"), "3");

  // A folder where the file should be: defaults, no write, no crash.
  std::filesystem::create_directory(dir.file("folder.ini"));
  TWexConfigFile ini(dir.file("folder.ini"));
  ini.Section = "default";
  EXPECT_EQ(ini.ReadInt("n", 0, 9, 3), 3);
  EXPECT_FALSE(ini.LastError().empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.ini")));
}

}  // namespace
