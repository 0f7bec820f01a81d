/*
 * Tests for the forms' text table. It must hold exactly the 128 server strings in the id range
 * 31800 to 32053, and ids outside it or in its gaps must leave the caller's text alone. Every id
 * must resolve to its native text, and to its translation while a binary dictionary built in the
 * test is open.
 */
#include "ostrel64/forms/uInternationaliseString.h"

#include <gtest/gtest.h>

#include "ostrel64/i18n/LxBinDic.h"
#include "ostrel64/i18n/LxLang.h"
#include "ostrel64/i18n/tests/LxdWriter.h"

namespace ostrel64 {
namespace {

// Collects the server strings whose ids fall in the forms' range, the set the other tests compare
// against.
std::vector<TServerString> FormTexts() {
  std::vector<TServerString> out;
  for (const TServerString& s : ServerStringTable())
    if (s.id >= kFormTextFirstId && s.id <= kFormTextLastId) out.push_back(s);
  return out;
}

TEST(FormTexts, TheTableHoldsTheFormsTextsAndOnlyThose) {
  const auto texts = FormTexts();
  EXPECT_EQ(texts.size(), 128u);
  const struct {
    int id;
    const char* text;
  } rows[] = {
      {31800, "Custom Platen and Custom Rack Editor"},
      {SWizPlatenName, "Platen Name"},
      {31830, "< &Back"},
      {31857, "%1 \"%2\" has been modified.  Do you want to save the changes?"},
      {31975, "The Sampler cannot reach that position."},
      {31982, "&Name:"},
      {32005, " Rack Description "},
      {32053, " Tube Co-ordinates "},
  };
  // The text starts as "unchanged" so that a lookup which writes nothing shows up as a mismatch.
  for (const auto& r : rows) {
    std::string text = "unchanged";
    GetString(r.id, text);
    EXPECT_EQ(text, r.text) << r.id;
  }
  std::string a, b;
  // Two ids carry the same text. Each must resolve on its own rather than one aliasing the other.
  GetStringFromID(31852, a);
  GetStringFromID(32046, b);
  EXPECT_EQ(a, "x : %1   y : %2");
  EXPECT_EQ(a, b);
}

TEST(FormTexts, AnIdOutsideTheTableLeavesTheTextAsItWas) {
  // Both in-range gaps (31804, 31805, 31878, 31959, 32000) and ids outside the range, including 0
  // and -1, must be refused by IsFormTextId and leave the text untouched.
  for (const int id : {31799, 31804, 31805, 31878, 31959, 32000, 32054, 65200, 0, -1}) {
    std::string text = "kept";
    GetStringFromID(id, text);
    EXPECT_EQ(text, "kept") << id;
    EXPECT_FALSE(IsFormTextId(id)) << id;
  }
}

TEST(FormTexts, EveryIdResolvesInTheNativeLanguageAndUnderATranslatedDictionary) {
  const auto texts = FormTexts();
  for (const TServerString& s : texts) {
    std::string text;
    GetString(s.id, text);
    EXPECT_EQ(text, s.text) << s.id;
    EXPECT_FALSE(text.empty()) << s.id;
  }

  // Sets the user locale and builds a dictionary in memory with the native language and German.
  // Every form text is translated to "DE " followed by its id, so a lookup shows which source it
  // came from.
  TLxSystem system;
  system.userLocale = 0x0407;
  LxSetSystem(system);
  lxdw::File f;
  f.context = lxccFull;
  f.languages = {lxdw::Native(), lxdw::Lang(LANG_GERMAN, 1, 1252, "German", "Deutsch")};
  for (const TServerString& s : texts)
    f.translations.push_back({std::string(s.text), "", std::to_string(s.id), {"DE " + std::to_string(s.id)}});
  TLxBinaryDictionary d;
  d.SetStorage(lxsResource);
  d.SetResourceData(lxdw::Write(f));
  d.Open();
  ASSERT_TRUE(d.IsOpen());
  for (const TServerString& s : texts) {
    std::string text;
    GetString(s.id, text);
    EXPECT_EQ(text, "DE " + std::to_string(s.id));
  }
  // After the dictionary closes, lookups fall back to the native text.
  d.Close();
  std::string text;
  GetString(SWizRackName, text);
  EXPECT_EQ(text, "Rack Name");
  // Restores the global language and format settings so later tests start from the native
  // language.
  LxResetSystem();
  LxResetFormatSettings();
}

}  // namespace
}  // namespace ostrel64
