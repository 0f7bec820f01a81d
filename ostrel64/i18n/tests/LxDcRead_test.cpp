/*
 * Builds stored form data byte by byte and checks how it is searched and read. Form writes the
 * tagged values and component records of the "TPF0" stream, and Bin writes the little-endian
 * records inside a dictionary's binary properties. NewGeneration stores a dictionary as two binary
 * properties and OldGeneration as nested lists, each in every context layout. The tests cover
 * property lookup, skipping of each value kind, error offsets for cut data, and loading both
 * layouts through LxReadEmbeddedContent and LxLoadEmbeddedTranslations. The last two tests check
 * TLxTargetProperties matching and its stored form.
 */
#include "ostrel64/i18n/LxDcRead.h"

#include <gtest/gtest.h>

#include <functional>

#include "ostrel64/i18n/LxBinDic.h"
#include "ostrel64/i18n/LxTargets.h"

namespace ostrel64 {
namespace {

// Test-only writer of stored form data.
class Form {
 public:
  std::vector<std::byte> b;
  Form& Raw(std::initializer_list<int> v) {
    for (int x : v) b.push_back(static_cast<std::byte>(x));
    return *this;
  }
  // The length is a single byte, so only strings of up to 255 bytes are written as given.
  Form& Short(const std::string& s) {
    Raw({static_cast<int>(s.size())});
    for (char c : s) b.push_back(static_cast<std::byte>(c));
    return *this;
  }
  // Values from -128 to 127 take one byte after vaInt8, and others take four little-endian bytes
  // after vaInt32, so 300 is written vaInt32, 0x2C, 0x01, 0, 0.
  Form& Int(int v) {
    if (v >= -128 && v < 128) return Raw({vaInt8, v & 0xFF});
    return Raw({vaInt32, v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF});
  }
  Form& Str(const std::string& s) { return Raw({vaString}).Short(s); }
  Form& Bool(bool v) { return Raw({v ? vaTrue : vaFalse}); }
  Form& List() { return Raw({vaList}); }
  // A zero byte ends a component's property list, its list of children, or a list value.
  Form& End() { return Raw({0}); }
  Form& Binary(const std::vector<std::byte>& data) {
    const auto n = static_cast<int>(data.size());
    Raw({vaBinary, n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, (n >> 24) & 0xFF});
    b.insert(b.end(), data.begin(), data.end());
    return *this;
  }
  // A component record has no tag byte: the class name comes first, then the instance name, then
  // its properties.
  Form& Component(const std::string& cls, const std::string& name) { return Short(cls).Short(name); }
  Form& Prop(const std::string& name) { return Short(name); }
};

// Little-endian binary property data.
class Bin {
 public:
  std::vector<std::byte> b;
  Bin& U8(int v) {
    b.push_back(static_cast<std::byte>(v));
    return *this;
  }
  // Low byte first, so 0x1234 is written 0x34, 0x12.
  Bin& U16(int v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
  Bin& U32(std::uint32_t v) { return U16(static_cast<int>(v & 0xFFFF)).U16(static_cast<int>(v >> 16)); }
  Bin& Str(const std::string& s) {
    U16(static_cast<int>(s.size()));
    for (char c : s) U8(static_cast<unsigned char>(c));
    return *this;
  }
};

std::vector<std::byte> NewGeneration(int contextCode) {
  Bin langs;
  langs.U16(1).U16(2);
  langs.U16(0).Str("").U16(0).U16(0).U16(1252).Str("Native").Str("Native").Str("").U16(0).U8(2);
  langs.U16(LANG_GERMAN).Str("1").U16(1).U16(0).U16(1252).Str("German").Str("Deutsch").Str("Arial")
      .U16(8).U8(0);
  Bin trans;
  // Translation data begins with version 1, the context code and a 32-bit count of three records.
  trans.U16(1).U16(contextCode).U32(3);
  // Code 1 stores a form and a component name after each native text, code 2 only the component,
  // code 3 only the form, and code 0 neither.
  auto ctx = [&](const std::string& form, const std::string& comp) {
    if (contextCode == 1 || contextCode == 3) trans.Str(form);
    if (contextCode == 1 || contextCode == 2) trans.Str(comp);
  };
  // "#C" and "##" are escapes, which the load test expects decoded to a carriage return and a
  // single "#".
  trans.Str("Two#Clines");
  ctx("TSetup", "lblTwo");
  trans.Str("Zwei#CZeilen");
  trans.Str("100##");
  ctx("TSetup", "lblPct");
  trans.Str("100## #X");
  trans.Str("\xC4nderung");
  ctx("", "");
  // This record's translation is empty, which is why only two of the three records load.
  trans.Str("");
  Form f;
  f.Raw({'T', 'P', 'F', '0'}).Component("TMainBaseForm", "MainBaseForm");
  f.Prop("Caption").Str("Main").End();
  // The button is a child of the root, written with a prefix byte and an integer before its class
  // name; FindPropertyData still finds it.
  f.Raw({0xF2}).Int(3).Component("TButton", "btnOk").Prop("Caption").Str("OK").End().End();
  f.Component("TLxBinaryDictionary", "BinDic");
  f.Prop("Storage").Raw({vaIdent}).Short("lxsEmbedded");
  f.Prop("LanguageData").Binary(langs.b);
  f.Prop("TranslationData").Binary(trans.b);
  f.Prop("Skipped").Raw({vaCollection}).Raw({vaInt8, 1}).List().Prop("X").Int(1).End().End();
  // These close the dictionary's property list and its empty child list; the next End closes the
  // root's children.
  f.End().End();
  f.End();
  return f.b;
}

std::vector<std::byte> OldGeneration(int version, int contextCode) {
  Form f;
  f.Raw({'T', 'P', 'F', '0'}).Component("TMainBaseForm", "MainBaseForm").End();
  f.Component("TPanel", "Panel1").End();
  f.Component("TLabel", "Label1").End().End();  // a child of the panel
  f.End();
  f.Component("TLxBinaryDictionary", "BinDic");
  f.Prop("Languages").List().Int(version).Int(2);
  f.List().Int(0).Str("").Int(0);
  if (version >= 2) f.Int(0);
  // The native language's only true flag, which the load test expects back as the lxloPureASCII
  // option.
  f.Int(1252).Str("Native").Str("Native").Str("").Int(0).Bool(false).Bool(true).End();
  f.List().Int(LANG_FRENCH).Str("1").Int(1);
  if (version >= 2) f.Int(0);
  f.Int(1252).Str("French").Str("Fran\xE7" "ais").Str("").Int(0).Bool(false).Bool(false).End();
  f.End();
  f.Prop("Translations").List().Int(version);
  if (version >= 2) f.Int(contextCode);
  f.Int(2);
  // Version 1 has no context code, so its records never carry context names.
  const int code = version >= 2 ? contextCode : 0;
  auto record = [&](const std::string& native, const std::string& text) {
    f.List().Str(native);
    if (code == 1 || code == 3) f.Str("TSetup");
    if (code == 1 || code == 2) f.Str("lbl");
    f.Str(text).End();
  };
  record("Yes", "Oui");
  record("Line#Cbreak", "Ligne#Ccoup\xE9" "e");
  f.End();
  f.End().End();
  f.End();
  return f.b;
}

TEST(LxFormData, FindsAChildComponentsProperty) {
  const auto form = NewGeneration(1);
  const auto caption = FindPropertyData(form, "TButton", "btnOk", "Caption", false);
  // The returned data starts at the value itself, so a reader can read the string at once.
  TLxReader r(caption);
  EXPECT_EQ(r.ReadString(), "OK");
  // Component names match case-sensitively: "btnok" does not find "btnOk".
  EXPECT_THROW(FindPropertyData(form, "TButton", "btnok", "Caption"), EResNotFound);
  EXPECT_THROW(FindPropertyData(form, "TButton", "btnOk", "Hint"), EResNotFound);
  try {
    // With true as the last argument, the same string-valued Caption is refused.
    FindPropertyData(form, "TButton", "btnOk", "Caption", true);
    ADD_FAILURE();
  } catch (const ELxLang& e) {
    EXPECT_STREQ(e.what(), "Invalid property type!");
  }
}

TEST(LxFormData, NestedComponentIsNotFound) {
  const auto old = OldGeneration(2, 1);
  try {
    // Label1 is a child of Panel1, and the search does not descend into a child's children.
    FindPropertyData(old, "TLabel", "Label1", "Caption", false);
    ADD_FAILURE();
  } catch (const EResNotFound& e) {
    EXPECT_STREQ(e.what(), "Could not find the property");
  }
}

TEST(LxFormData, SkipsEveryValueKind) {
  Form f;
  // Eleven values follow: extended, set, long string, wide string, currency, date, 64-bit integer,
  // single, nil, 16-bit integer and collection. Skipping them all must land on the trailing vaInt8
  // 7. The wide string's count is in 16-bit units, so 1 covers 'A', 0.
  f.Raw({vaExtended, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  f.Raw({vaSet}).Short("a").Short("bc").Raw({0});
  f.Raw({vaLString, 2, 0, 0, 0, 'h', 'i'});
  f.Raw({vaWString, 1, 0, 0, 0, 'A', 0});
  f.Raw({vaCurrency, 0, 0, 0, 0, 0, 0, 0, 0, vaDate, 0, 0, 0, 0, 0, 0, 0, 0});
  f.Raw({vaInt64, 0, 0, 0, 0, 0, 0, 0, 0, vaSingle, 0, 0, 0, 0, vaNil, vaInt16, 1, 0});
  // A collection holds an integer before its item list; the item ends with one End and the
  // collection with another.
  f.Raw({vaCollection, vaInt16, 1, 0, vaList}).Prop("A").Int(5).End().End();
  f.Raw({vaInt8, 7});
  TLxReader r(f.b);
  for (int i = 0; i < 11; ++i) r.SkipValue();
  EXPECT_EQ(r.ReadInteger(), 7);

  const std::vector<std::byte> unknown = {std::byte{20}};
  TLxReader u(unknown);
  try {
    u.SkipValue();
    ADD_FAILURE();
  } catch (const ELxLang& e) {
    EXPECT_NE(std::string(e.what()).find("Unknown property value: 20"), std::string::npos);
  }
  // The length claims nine bytes where only one follows, so the skip fails instead of reading past
  // the end.
  const std::vector<std::byte> cut = {std::byte{vaLString}, std::byte{9}, std::byte{0},
                                      std::byte{0}, std::byte{0}, std::byte{'x'}};
  TLxReader c(cut);
  EXPECT_THROW(c.SkipValue(), ELxLang);
}

// A value cut short names the offset of the read that failed; a number that was read a
// byte at a time (a 16-bit integer of form data, every number of binary dictionary data)
// names the end of the data.
TEST(LxFormData, CutValuesNameTheOffset) {
  const auto message = [](int at) {
    return "stored form data: unexpected end of the data (at offset " + std::to_string(at) + ")";
  };
  // Worked offsets: a 32-bit integer is read in one go after its tag, so with three bytes left it
  // fails at 1. A string's length sits at 1 and its text starts at 2. A wide string's count fills
  // offsets 1 to 4, so its text starts at 5. A set's next name length falls at 3, past the data.
  const struct {
    const char* name;
    Form data;
    std::function<void(TLxReader&)> read;
    int at;
  } rows[] = {
      {"nothing", Form(), [](TLxReader& r) { r.ReadValue(); }, 0},
      {"16-bit integer", Form().Raw({vaInt16, 1}), [](TLxReader& r) { r.ReadInteger(); }, 2},
      {"32-bit integer", Form().Raw({vaInt32, 1, 2, 3}), [](TLxReader& r) { r.ReadInteger(); }, 1},
      {"string", Form().Raw({vaString, 5, 'a', 'b'}), [](TLxReader& r) { r.ReadString(); }, 2},
      {"wide string", Form().Raw({vaWString, 2, 0, 0, 0, 'a', 0, 'b'}),
       [](TLxReader& r) { r.ReadString(); }, 5},
      {"set without its end", Form().Raw({vaSet, 1, 'a'}), [](TLxReader& r) { r.SkipValue(); }, 3},
      {"binary", Form().Raw({vaBinary, 4, 0, 0, 0, 1}), [](TLxReader& r) { r.SkipValue(); }, 5},
      {"binary length", Form().Raw({vaBinary, 4, 0}), [](TLxReader& r) { r.SkipValue(); }, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TLxReader r(row.data.b);
    try {
      row.read(r);
      ADD_FAILURE() << "no error";
    } catch (const ELxLang& e) {
      EXPECT_EQ(e.what(), message(row.at));
    }
  }

  // Wraps language data in a minimal form whose root has the dictionary as its only child.
  const auto stored = [](const Bin& languageData) {
    Form f;
    f.Raw({'T', 'P', 'F', '0'}).Component("TMainBaseForm", "MainBaseForm").End();
    f.Component("TLxBinaryDictionary", "BinDic").Prop("LanguageData").Binary(languageData.b);
    f.End().End().End();
    return f.b;
  };
  // Offsets count from the start of the binary property data. "count cut" fails at 3, the end of
  // its three bytes. In the other row, four 16-bit numbers fill bytes 0 to 7, the last giving a
  // text length of 5, and the text read that starts at 8 fails.
  const struct {
    const char* name;
    Bin data;
    int at;
  } binary[] = {
      {"count cut", Bin().U16(1).U8(2), 3},
      {"language cut in its text", Bin().U16(1).U16(1).U16(7).U16(5).U8('a').U8('b'), 8},
  };
  for (const auto& row : binary) {
    SCOPED_TRACE(row.name);
    bool old = false;
    try {
      LxReadEmbeddedContent(stored(row.data), "", "BinDic", old);
      ADD_FAILURE() << "no error";
    } catch (const ELxLang& e) {
      EXPECT_EQ(e.what(), message(row.at));
    }
  }
}

TEST(LxFormData, NewerGenerationLoadsWithEscapesDecoded) {
  for (const int code : {0, 1, 2, 3}) {
    SCOPED_TRACE(code);
    const auto form = NewGeneration(code);
    // old starts true so the test sees the call set it to false for this layout.
    bool old = true;
    const TLxDctContent c = LxReadEmbeddedContent(form, "TMainBaseForm", "BinDic", old);
    EXPECT_FALSE(old);
    ASSERT_EQ(c.languages.size(), 2u);
    EXPECT_EQ(c.languages[1].NativeName, "Deutsch");
    EXPECT_EQ(c.languages[1].FontSize, 8);
    EXPECT_EQ(c.header.contextCode, code);
    EXPECT_EQ(c.header.translationCount, 3);
    const auto t = LxLoadEmbeddedTranslations(form, "TMainBaseForm", "BinDic", c, old, 1, 0);
    ASSERT_EQ(t->Count(), 2u);  // the third has no translation
    ASSERT_NE(t->Find("Two\rlines"), nullptr);
    EXPECT_EQ(t->Find("Two\rlines")->Current, "Zwei\rZeilen");
    // "100##" decodes to "100#", and its translation "100## #X" to "100# #X".
    EXPECT_EQ(t->Find("100#")->Current, "100# #X");
  }
}

TEST(LxFormData, OlderGenerationLoadsWithAndWithoutContexts) {
  const struct {
    int version, code;
  } rows[] = {{1, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 3}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.version) + "/" + std::to_string(r.code));
    const auto form = OldGeneration(r.version, r.code);
    bool old = false;
    const TLxDctContent c = LxReadEmbeddedContent(form, "", "BinDic", old);
    EXPECT_TRUE(old);
    ASSERT_EQ(c.languages.size(), 2u);
    EXPECT_EQ(c.languages[1].NativeName, "Fran\u00e7ais");
    EXPECT_TRUE(c.languages[0].HasOption(lxloPureASCII));
    const auto t = LxLoadEmbeddedTranslations(form, "", "BinDic", c, old, 1, 0);
    ASSERT_EQ(t->Count(), 2u);
    EXPECT_EQ(t->Find("Yes")->Current, "Oui");
    EXPECT_EQ(t->Find("Line\rbreak")->Current, "Ligne\rcoup\u00e9e");
  }
}

TEST(LxFormData, EmbeddedDictionaryTranslates) {
  TLxSystem s;
  s.userLocale = 0x040C;
  LxSetSystem(s);
  TLxBinaryDictionary d;
  d.SetStorage(lxsEmbedded);
  d.SetFormData(OldGeneration(2, 0), "TMainBaseForm", "BinDic");
  ASSERT_TRUE(d.CanBeOpened());
  d.Open();
  std::string out;
  TLxDictionary::Translate(&d, "Yes", out);
  EXPECT_EQ(out, "Oui");
  EXPECT_TRUE(d.OldResources());
  d.Close();

  TLxBinaryDictionary other;  // stored under another owner class: not found
  other.SetStorage(lxsEmbedded);
  // The stored root class is TMainBaseForm, so naming another owner class fails the property
  // search, while an empty owner class, as in the load tests, is accepted.
  other.SetFormData(OldGeneration(2, 0), "TOtherForm", "BinDic");
  LxSetLogSink([](const std::string&) {});
  EXPECT_FALSE(other.CanBeOpened());
  EXPECT_EQ(other.LastError(), "Could not find the property");
  LxSetLogSink(nullptr);
  LxResetSystem();
  LxResetFormatSettings();
}

TEST(LxFormData, VersionsAboveTheKnownAreRefused) {
  auto form = NewGeneration(0);
  Bin langs;
  // Language data version 2, above the known version 1, is refused with its number in the message.
  langs.U16(2).U16(0);
  Form f;
  f.Raw({'T', 'P', 'F', '0'}).Component("TMainBaseForm", "M").End();
  f.Component("TLxBinaryDictionary", "BinDic").Prop("LanguageData").Binary(langs.b).End().End();
  f.End();
  bool old = false;
  try {
    LxReadEmbeddedContent(f.b, "", "BinDic", old);
    ADD_FAILURE();
  } catch (const ELxLang& e) {
    EXPECT_STREQ(e.what(), "Unknown language data version: 2");
  }
  EXPECT_THROW(LxReadEmbeddedContent(OldGeneration(3, 0), "", "BinDic", old), ELxLang);
  // Stored data cut short anywhere is refused.
  for (std::size_t n = 0; n + 1 < form.size(); n += 7) {
    std::vector<std::byte> cut(form.begin(), form.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_THROW(LxReadEmbeddedContent(cut, "", "BinDic", old), ELxLang) << n;
  }
}

TEST(LxTargets, MatchingRules) {
  TLxTargetProperties t;
  // An empty class matches any class, and an empty property matches any property of the named
  // class. Yet the entry with both empty matches nothing, as TButton.Hint shows.
  t.Add({"", "Caption", lxttInclude});
  t.Add({"TLabel", "", lxttInclude});
  t.Add({"", "", lxttInclude});
  t.Add({"", "Lines", lxttInclude});
  t.Add({"TMemo", "Lines", lxttExclude});
  // Property names match ignoring case, but class names must match exactly and in full, so
  // "tlabel" and "TMyLabel" miss. An exclusion wins over a wildcard inclusion: TMemo.Lines is out
  // while TListBox.Lines is in.
  const struct {
    const char* cls;
    const char* prop;
    bool in;
  } rows[] = {
      {"TButton", "Caption", true},  {"TButton", "caption", true}, {"TButton", "Hint", false},
      {"TLabel", "Hint", true},      {"TMyLabel", "Hint", false},  {"tlabel", "Hint", false},
      {"TListBox", "Lines", true},   {"TMemo", "Lines", false},    {"TMemo", "Caption", true},
  };
  for (const auto& r : rows)
    EXPECT_EQ(t.IsPropertyInTargets(r.cls, r.prop), r.in) << r.cls << "." << r.prop;
  // TLabel is included as a whole, while TButton is reached only through the Caption wildcard,
  // which does not make the object itself a target.
  EXPECT_TRUE(t.IsObjectInTargets("TLabel"));
  EXPECT_FALSE(t.IsObjectInTargets("TButton"));
  t.Add({"TLabel", "", lxttExclude});
  EXPECT_FALSE(t.IsObjectInTargets("TLabel"));
  // Two exclusions now: TMemo.Lines and the whole of TLabel.
  EXPECT_EQ(t.ExcludeCount(), 2);
}

TEST(LxTargets, StoredFormRoundTripsAndMerges) {
  const TLxTargetProperties defaults = TLxTargetProperties::ServerDefaults();
  const auto data = defaults.WriteData();
  TLxReader r(data);
  // The stored form is a list with version 1 and an entry count of 2, then a list of entries; the
  // first default entry is written with class "*" and property "Hint".
  r.ReadListBegin();
  EXPECT_EQ(r.ReadInteger(), 1);
  EXPECT_EQ(r.ReadInteger(), 2);
  r.ReadListBegin();
  EXPECT_EQ(r.ReadString(), "*");
  EXPECT_EQ(r.ReadString(), "Hint");

  TLxTargetProperties read;
  read.Add({"", "Hint", lxttInclude});
  read.Add({"TMemo", "Lines", lxttExclude});
  // ReadData adds to the entries already held rather than replacing them.
  read.ReadData(data);
  EXPECT_EQ(read.Count(), 3);  // the equal entry is not duplicated
  EXPECT_EQ(read.ExcludeCount(), 1);
  EXPECT_TRUE(read.IsPropertyInTargets("TPanel", "Caption"));

  // Given a base, WriteData writes only the entries the base lacks, and nothing at all when none
  // remain, as for an empty set.
  EXPECT_TRUE(defaults.WriteData(&defaults).empty());
  EXPECT_TRUE(TLxTargetProperties().WriteData().empty());
  TLxTargetProperties onlyNew;
  onlyNew.ReadData(read.WriteData(&defaults));
  ASSERT_EQ(onlyNew.Count(), 1);
  EXPECT_EQ(onlyNew.Items(0).TargetClassName, "TMemo");
  EXPECT_TRUE(read.IsEqual(read));
  EXPECT_FALSE(read.IsEqual(defaults));

  Form v2;
  v2.List().Int(2).Int(0).End();
  try {
    TLxTargetProperties().ReadData(v2.b);
    ADD_FAILURE();
  } catch (const ELxLang& e) {
    EXPECT_STREQ(e.what(), "Unknown target properties data version: 2");
  }
  Form legacy;
  // Legacy data is a flat list of class and property names in pairs, where class "*" matches any
  // class.
  legacy.List().Str("TButton").Str("Caption").Str("*").Str("Hint").End();
  TLxTargetProperties l;
  l.ReadLegacyData(legacy.b);
  EXPECT_TRUE(l.IsPropertyInTargets("TButton", "Caption"));
  EXPECT_TRUE(l.IsPropertyInTargets("TEdit", "Hint"));
  EXPECT_FALSE(l.IsPropertyInTargets("TEdit", "Caption"));
}

}  // namespace
}  // namespace ostrel64
