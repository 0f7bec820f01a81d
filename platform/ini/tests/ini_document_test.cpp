/*
 * Checks IniDocument against a hand-kept settings file: exact round trips, reads that ignore case
 * and blanks, listing in file order, edits that touch only their lines, line endings, the two
 * encodings, and refused edits that leave the document unchanged.
 */
#include "platform/ini/ini_document.h"

#include <gtest/gtest.h>

using platform::ini::Encoding;
using platform::ini::IniDocument;

namespace {

// A hand-kept settings file: comments, blank lines, odd case and spacing, CR LF endings.
const std::string kSettings =
    "; server settings\r\n"
    "stray=before any section\r\n"
    "\r\n"
    "[COM port parameters]\r\n"
    "Description=Pelk3 Autosampler\r\n"
    "  PORT = COM3  \r\n"
    "; the rate the instrument expects\r\n"
    "Baud Rate=9600\r\n"
    "\r\n"
    "[help]\r\n"
    "Path=\"C:\\Program Files\\ostrel64.chm\"\r\n"
    "no equals sign here\r\n"
    "[Speed Settings Parameters]\r\n"
    "Speed=2\r\n"
    "Custom Probe='N'\r\n"
    "Empty=\r\n"
    "[com PORT parameters]\r\n"
    "Parity=None\r\n"
    "Port=COM9\r\n";

}  // namespace

TEST(IniDocument, SerializesExactlyWhatItParsed) {
  // Each row must come back byte for byte, including mixed endings, a missing final ending, an
  // empty input and an embedded NUL.
  const std::string rows[] = {
      kSettings,
      "[a]\nx=1\n",
      "[a]\nx=1",                        // no final line ending
      "[a]\r\nx=1\nmixed=\r\n",          // mixed endings stay mixed
      "\xEF\xBB\xBF[a]\r\nk=\xC3\xA9\r\n",  // UTF-8 with byte-order mark
      "",
      "\n\n",
      std::string("[a]\nk=v\0w\n", 11),
  };
  for (const auto& text : rows) {
    EXPECT_EQ(IniDocument::parse(text).serialize(), text);
  }
}

TEST(IniDocument, ReadsAsTheProfileFunctionsDo) {
  const auto doc = IniDocument::parse(kSettings);
  // nullopt in value means the key must read as missing.
  const struct {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  } rows[] = {
      {"COM port parameters", "Description", "Pelk3 Autosampler"},
      {"com port PARAMETERS", "port", "COM3"},                 // case, blanks around
      {" COM port parameters ", " Baud Rate ", "9600"},        // names are trimmed too
      {"COM port parameters", "Parity", "None"},               // second section of that name
      {"Help", "Path", "C:\\Program Files\\ostrel64.chm"},    // quotes removed
      {"SPEED SETTINGS PARAMETERS", "custom probe", "N"},
      {"Speed Settings Parameters", "Empty", ""},
      {"Speed Settings Parameters", "Missing", std::nullopt},
      {"Help", "no equals sign here", std::nullopt},
      {"Missing", "Speed", std::nullopt},
      {"", "stray", std::nullopt},                              // lines before a section
      {"COM port parameters", "; the rate the instrument expects", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(doc.get(row.section, row.key), row.value) << row.section << " / " << row.key;
  }
  // The three-argument get falls back only when the key is missing, not when a value is found.
  EXPECT_EQ(doc.get("Help", "Missing", "fallback"), "fallback");
  EXPECT_EQ(doc.get("Help", "Path", "fallback"), "C:\\Program Files\\ostrel64.chm");
  EXPECT_TRUE(doc.has_section("HELP"));
  // Empty= is a key with an empty value, so has_key is true.
  EXPECT_TRUE(doc.has_key("speed settings parameters", "EMPTY"));
  EXPECT_FALSE(doc.has_key("help", "Speed"));
}

TEST(IniDocument, ListsSectionsKeysAndValuesInFileOrder) {
  const auto doc = IniDocument::parse(kSettings);
  // The two COM port headers list once, spelled as the first; help keeps its lower case.
  EXPECT_EQ(doc.sections(),
            (std::vector<std::string>{"COM port parameters", "help", "Speed Settings Parameters"}));
  // Keys of both COM port sections come in file order: PORT from the first section before Parity
  // from the second, with the second Port dropped as a duplicate.
  EXPECT_EQ(doc.keys("com port parameters"),
            (std::vector<std::string>{"Description", "PORT", "Baud Rate", "Parity"}));
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Custom Probe reads N because the single quotes are removed.
  EXPECT_EQ(doc.values("speed settings parameters"),
            (Pairs{{"Speed", "2"}, {"Custom Probe", "N"}, {"Empty", ""}}));
  EXPECT_TRUE(doc.keys("missing").empty());
}

TEST(IniDocument, EditsChangeOnlyTheirLines) {
  auto doc = IniDocument::parse(kSettings);
  // port matches PORT in the first section, so that line is rewritten as PORT=COM4 while Port=COM9
  // in the second section stays.
  ASSERT_TRUE(doc.set("com port parameters", "port", "COM4").ok());       // in place, file's spelling
  // Language lands after Path and before the line without =, which is not a key.
  ASSERT_TRUE(doc.set("HELP", "Language", "en").ok());                    // after the last key
  ASSERT_TRUE(doc.set("Speed Settings Parameters", "Speed", "").ok());
  // DILUTER PARAMETERS does not exist, so it is appended after a blank line.
  ASSERT_TRUE(doc.set("DILUTER PARAMETERS", "Mix Cycles", "1").ok());     // new section at the end
  // Removes Parity from the second section; the repeat finds nothing and returns false.
  EXPECT_TRUE(doc.remove_key("COM PORT PARAMETERS", "parity"));
  EXPECT_FALSE(doc.remove_key("COM PORT PARAMETERS", "parity"));
  EXPECT_EQ(doc.serialize(),
            "; server settings\r\n"
            "stray=before any section\r\n"
            "\r\n"
            "[COM port parameters]\r\n"
            "Description=Pelk3 Autosampler\r\n"
            "PORT=COM4\r\n"
            "; the rate the instrument expects\r\n"
            "Baud Rate=9600\r\n"
            "\r\n"
            "[help]\r\n"
            "Path=\"C:\\Program Files\\ostrel64.chm\"\r\n"
            "Language=en\r\n"
            "no equals sign here\r\n"
            "[Speed Settings Parameters]\r\n"
            "Speed=\r\n"
            "Custom Probe='N'\r\n"
            "Empty=\r\n"
            "[com PORT parameters]\r\n"
            "Port=COM9\r\n"
            "\r\n"
            "[DILUTER PARAMETERS]\r\n"
            "Mix Cycles=1\r\n");
  EXPECT_TRUE(doc.remove_section("Com Port Parameters"));  // both sections of that name
  EXPECT_FALSE(doc.remove_section("Com Port Parameters"));
  EXPECT_FALSE(doc.has_section("COM port parameters"));
  EXPECT_EQ(doc.sections(),
            (std::vector<std::string>{"help", "Speed Settings Parameters", "DILUTER PARAMETERS"}));
  // Removing sections leaves keys added earlier in other sections readable.
  EXPECT_EQ(doc.get("help", "Language"), "en");
}

TEST(IniDocument, NewLinesFollowTheFilesLineEndings) {
  // The first line ends in LF, so added lines end in LF, and x=1 gains an LF before y=2 follows
  // it.
  auto lf = IniDocument::parse("[a]\nx=1");  // LF, and no ending on the last line
  ASSERT_TRUE(lf.set("a", "y", "2").ok());
  ASSERT_TRUE(lf.set("b", "z", "3").ok());
  EXPECT_EQ(lf.serialize(), "[a]\nx=1\ny=2\n\n[b]\nz=3\n");

  // A default-constructed document has no lines and writes CR LF.
  IniDocument fresh;
  ASSERT_TRUE(fresh.set("GENERAL", "Just Installed", "FALSE").ok());
  EXPECT_EQ(fresh.serialize(), "[GENERAL]\r\nJust Installed=FALSE\r\n");
}

TEST(IniDocument, StoresWindows1252AndSpeaksUtf8) {
  // The file holds single Windows-1252 bytes; get returns their UTF-8 forms and matches a UTF-8
  // key against the file's bytes through the Windows-1252 case fold.
  auto doc = IniDocument::parse("[Units]\r\nconc=\xB5g/l\r\nCaf\xC9=1\r\n");
  EXPECT_EQ(doc.get("units", "conc"), "\xC2\xB5g/l");                  // µg/l
  EXPECT_EQ(doc.get("units", "caf\xC3\xA9"), "1");                     // café matches CAFÉ
  ASSERT_TRUE(doc.set("Units", "price", "5 \xE2\x82\xAC").ok());       // 5 €
  // The added value is stored as its Windows-1252 byte, and the lines before it are unchanged.
  EXPECT_EQ(doc.serialize(), "[Units]\r\nconc=\xB5g/l\r\nCaf\xC9=1\r\nprice=5 \x80\r\n");

  // With the byte-order mark, names and values stay UTF-8 in the file, so a character Windows-1252
  // lacks can be set.
  auto utf8 = IniDocument::parse("\xEF\xBB\xBF[Units]\nconc=\xC2\xB5g/l\n");
  EXPECT_EQ(utf8.encoding(), Encoding::utf8_bom);
  EXPECT_EQ(utf8.get("UNITS", "Conc"), "\xC2\xB5g/l");
  ASSERT_TRUE(utf8.set("Units", "arrow", "\xE2\x86\x92").ok());        // → fits UTF-8
  EXPECT_EQ(utf8.get("units", "arrow"), "\xE2\x86\x92");
}

TEST(IniDocument, RefusesEditsItCannotStore) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
    const char* error_part;
  } rows[] = {
      {"", "k", "v", "section name is empty"},
      {"a]b", "k", "v", "section name \"a]b\""},
      {"a", "", "v", "key name in section [a] is empty"},
      {"a", "k=1", "v", "key \"k=1\" in section [a]"},
      {"a", ";k", "v", "key \";k\""},
      {"a", "k", "line\r\nbreak", "value of key \"k\" in section [a] holds a line break"},
      {"a", "k", "\xE2\x86\x92", "U+2192"},
      {"a", "k", "\xFF", "malformed UTF-8"},
      {"\xE2\x86\x92", "k", "v", "section name"},
  };
  // Each row starts from a fresh document and must fail with a message holding error_part, leaving
  // the serialized text exactly as parsed.
  for (const auto& row : rows) {
    auto doc = IniDocument::parse("[a]\r\nk=old\r\n");
    const auto st = doc.set(row.section, row.key, row.value);
    EXPECT_FALSE(st.ok()) << row.key;
    EXPECT_NE(st.error.find(row.error_part), std::string::npos) << st.error;
    EXPECT_EQ(doc.serialize(), "[a]\r\nk=old\r\n");
  }
}
