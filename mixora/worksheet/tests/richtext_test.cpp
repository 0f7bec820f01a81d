#include "mixora/worksheet/orichtext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"

namespace mixora {
namespace {

// A fixture as the worksheet holds it: the file's bytes read as Windows-1252.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MIXORA_RICHTEXT_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return platform::codepage::cp1252_to_utf8(bytes);
}

std::vector<std::string> Lines(const TRichDocument& doc) {
  std::vector<std::string> out;
  for (const TRichParagraph& p : doc.Paragraphs) {
    std::string line;
    for (const TRichRun& r : p.Runs) line += r.Text;
    out.push_back(line);
  }
  return out;
}

// The run that holds `text`, or none.
const TRichRun* RunWith(const TRichDocument& doc, const std::string& text) {
  for (const TRichParagraph& p : doc.Paragraphs) {
    for (const TRichRun& r : p.Runs) {
      if (r.Text.find(text) != std::string::npos) return &r;
    }
  }
  return nullptr;
}

TRichColor Rgb(int r, int g, int b) {
  return TRichColor{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), false};
}

TEST(RichText, ReadsFontsColoursAndCharacterFormatsOfAnEditorsFile) {
  const TRichDocument doc = ReadRichText(Fixture("editor_basic.rtf"));
  EXPECT_EQ(doc.Problem, "");
  EXPECT_FALSE(doc.ReadOnly);
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"Rinse the probe twice.", "Caution: café € 5\tmL",
                                                  "underlined blue"}));
  const TRichRun* probe = RunWith(doc, "probe");
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->Text, "probe");
  EXPECT_TRUE(probe->Format.Bold);
  EXPECT_EQ(probe->Format.Font, "DejaVu Sans");
  EXPECT_EQ(probe->Format.HalfPoints, 22);
  const TRichRun* caution = RunWith(doc, "Caution:");
  ASSERT_NE(caution, nullptr);
  EXPECT_TRUE(caution->Format.Italic);
  EXPECT_FALSE(caution->Format.Bold);
  EXPECT_EQ(caution->Format.Color, Rgb(255, 0, 0));
  const TRichRun* cafe = RunWith(doc, "café");
  ASSERT_NE(cafe, nullptr);
  EXPECT_EQ(cafe->Format.Font, "Arial");
  EXPECT_EQ(cafe->Format.HalfPoints, 20);
  EXPECT_TRUE(cafe->Format.Color.Auto);
  const TRichRun* underlined = RunWith(doc, "underlined");
  ASSERT_NE(underlined, nullptr);
  EXPECT_TRUE(underlined->Format.Underline);
  const TRichRun* blue = RunWith(doc, "blue");
  ASSERT_NE(blue, nullptr);
  EXPECT_FALSE(blue->Format.Underline);
  EXPECT_EQ(blue->Format.Color, Rgb(0, 0, 255));
}

TEST(RichText, ReadsAWordProcessorsFileSkippingItsTablesOfStylesInfoAndThemes) {
  const TRichDocument doc = ReadRichText(Fixture("word_processor.rtf"));
  EXPECT_EQ(doc.Problem, "");
  EXPECT_FALSE(doc.ReadOnly);
  // \uc2 drops two fallback bytes, \uc1 one; a negative \u is above 32767; a surrogate
  // pair makes one character; a field shows its result, not its instruction.
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"Step 1: weigh 2µg, then \uF0B7 stir.", "manual 😀"}));
  const TRichRun* step = RunWith(doc, "Step 1");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->Format.Font, "Arial");  // the alternative name and the panose are left out
  EXPECT_EQ(step->Format.Color, Rgb(0, 128, 0));
  const TRichRun* link = RunWith(doc, "manual");
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->Format.Underline);
}

TEST(RichText, DecodesBytesInTheCodePageOfTheFontOrTheDocument) {
  const TRichDocument doc = ReadRichText(Fixture("codepages.rtf"));
  EXPECT_EQ(doc.Problem, "");
  // Cyrillic font (a byte written as itself too), a double-byte font, a Western font in a
  // Cyrillic document.
  EXPECT_EQ(Lines(doc), (std::vector<std::string>{"Прба в", "あ", "é"}));
}

TEST(RichText, UnicodeEscapesAndTheirFallbacks) {
  struct Case {
    const char* rtf;
    const char* text;
  };
  const Case cases[] = {
      {R"({\rtf1 a\u233?b})", "aéb"},
      {R"({\rtf1 a\u233\'e9b})", "aéb"},               // fallback written as a byte escape
      {R"({\rtf1\uc2 a\u8364 EUb})", "a€b"},            // two fallback characters
      {R"({\rtf1\uc0 a\u8364 b})", "a€b"},              // no fallback
      {R"({\rtf1 {\uc3 \u8364??}?x})", "€?x"},          // fallback ends with the group ...
      {R"({\rtf1 {\uc2 a}\u8364?x})", "a€x"},           // ... and \uc is scoped to it
      {R"({\rtf1 \u-10179?\u-8704?})", "😀"},           // a pair of negative surrogates
      {R"({\rtf1 \u55357?x})", "\xEF\xBF\xBDx"},       // a lone surrogate
      {R"({\rtf1 \u99999999999?x})", "\xEF\xBF\xBDx"},  // far out of range
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RichTextToPlainText(c.rtf), c.text) << c.rtf;
  }
}

TEST(RichText, SkipsUnknownDestinationsButShowsTextOfUnknownGroups) {
  EXPECT_EQ(RichTextToPlainText(R"({\rtf1 A{\*\mynewthing secret {nested}}B{\madeup C}D})"), "ABCD");
  EXPECT_EQ(RichTextToPlainText(R"({\rtf1 A{\info{\title T}}{\stylesheet{Normal;}}B})"), "AB");
  EXPECT_EQ(RichTextToPlainText(R"({\rtf1 x\\y\{z\}\~w\emdash\ldblquote q\rdblquote})"),
            "x\\y{z}\u00A0w\u2014\u201Cq\u201D");
}

TEST(RichText, PlainTextJoinsParagraphsWithCrLfAndKeepsEmptyOnes) {
  EXPECT_EQ(RichTextToPlainText(R"({\rtf1 A\par\par B\tab C\par})"), "A\r\n\r\nB\tC");
  EXPECT_EQ(RichTextToPlainText(R"({\rtf1 A\line B\
C})"),
            "A\r\nB\r\nC");
  EXPECT_EQ(RichTextToPlainText(R"({\rtf1 })"), "");
  // A text that is not rich text is shown as it is, one paragraph per line.
  EXPECT_EQ(RichTextToPlainText(Fixture("plain.txt")), "Rinse the probe.\r\nLoad racks\tnow.");
  EXPECT_EQ(RichTextToPlainText("one\ntwo\rthree\r\n\r\nfour"), "one\r\ntwo\r\nthree\r\n\r\nfour");
  EXPECT_EQ(RichTextToPlainText(""), "");
}

TEST(RichText, WhatTheModelCannotShowMakesTheDocumentReadOnly) {
  struct Case {
    const char* file;
    const char* reason;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"picture.rtf", "a picture", {"Load the racks as shown:", "", "Then press Start."}},
      {"picture_shape.rtf", "a picture", {"Before  after"}},
      {"object.rtf", "an object", {"Chart: "}},
      {"table.rtf", "a table", {"A1B1After"}},
      {"header_footer.rtf", "a header or footer", {"Body"}},
  };
  for (const Case& c : cases) {
    const TRichDocument doc = ReadRichText(Fixture(c.file));
    EXPECT_TRUE(doc.ReadOnly) << c.file;
    EXPECT_EQ(doc.ReadOnlyReason, c.reason) << c.file;
    EXPECT_EQ(doc.Problem, "") << c.file;
    EXPECT_EQ(Lines(doc), c.lines) << c.file;
  }
  EXPECT_FALSE(ReadRichText(Fixture("editor_basic.rtf")).ReadOnly);
}

TEST(RichText, BadInputIsReadAsFarAsItGoesAndSaysWhatWasWrong) {
  struct Case {
    std::string rtf;
    std::string text;
    std::string problem;  // the start of the problem text
  };
  const std::string deep = "{\\rtf1 a" + std::string(200, '{') + "deep" + std::string(200, '}') + "b}";
  const Case cases[] = {
      {R"({\rtf1 {\b open)", "open", "unbalanced braces: 2 group(s) not closed"},
      {R"({\rtf1 a}}b)", "a", ""},  // the document ends at its closing brace
      {R"({\rtf1 a\fs999999 b})", "ab", "font size \\fs999999 out of range"},
      {R"({\rtf1 a\fs99999999999999999999 b})", "ab", "number out of range after \\fs"},
      {R"({\rtf1 a\u70000?b})", "a\U00011170b", ""},
      {R"({\rtf1 a\'e)", "a", "incomplete \\'hh escape at offset 8"},
      {R"({\rtf1 a\'zzb})", "azzb", "incomplete \\'hh escape"},
      {R"({\rtf1 a\)", "a", "text ends inside a control word"},
      {R"({\rtf1 a\bin999999999 b})", "a", "unbalanced braces"},
      {deep, "ab", "groups nested deeper than 64"},
  };
  for (const Case& c : cases) {
    const TRichDocument doc = ReadRichText(c.rtf);
    EXPECT_EQ(PlainText(doc), c.text) << c.rtf.substr(0, 40);
    EXPECT_EQ(doc.Problem.substr(0, c.problem.size()), c.problem) << c.rtf.substr(0, 40);
    if (c.problem.empty()) {
      EXPECT_EQ(doc.Problem, "") << c.rtf.substr(0, 40);
    }
  }
  // Content dropped for its depth must not be lost by rewriting the document.
  EXPECT_TRUE(ReadRichText(deep).ReadOnly);
  EXPECT_EQ(ReadRichText(R"({\rtf1 a\fs999999 b})").Paragraphs.at(0).Runs.back().Format.HalfPoints, kMaxHalfPoints);
}

TEST(RichText, ModelSurvivesWritingAndReadingBack) {
  TRichFormat bold;
  bold.Bold = true;
  bold.Font = "Courier New";
  bold.HalfPoints = 18;
  TRichFormat coloured;
  coloured.Italic = true;
  coloured.Underline = true;
  coloured.Color = Rgb(12, 34, 56);
  TRichFormat other = coloured;
  other.Color = Rgb(0, 0, 0);  // black is a colour, not the default
  other.Font = "DejaVu Sans";
  TRichDocument doc;
  doc.Paragraphs = {
      {{{"Plain {braces} \\ back\tslash; ", {}}, {"bold", bold}}},
      {},
      {{{"é € ü Ω 😀 \xC2\x81", coloured}, {" x", other}}},
      {{{" leading space", {}}}},
  };
  const std::string rtf = WriteRichText(doc);
  for (char c : rtf) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << rtf;
  const TRichDocument back = ReadRichText(rtf);
  EXPECT_EQ(back.Problem, "");
  EXPECT_FALSE(back.ReadOnly);
  EXPECT_EQ(back.Paragraphs, doc.Paragraphs) << rtf;
  // Writing what was read gives the same text again.
  EXPECT_EQ(WriteRichText(back), rtf);
  EXPECT_EQ(ReadRichText(WriteRichText(TRichDocument{})).Paragraphs.size(), 0u);
}

TEST(RichText, AnEditorsFileKeepsItsTextAndFormatThroughTheWriter) {
  const TRichDocument doc = ReadRichText(Fixture("editor_basic.rtf"));
  const TRichDocument back = ReadRichText(WriteRichText(doc));
  EXPECT_EQ(back.Paragraphs, doc.Paragraphs);
}

}  // namespace
}  // namespace mixora
