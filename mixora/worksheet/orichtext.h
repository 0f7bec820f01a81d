// The worksheet's preparation procedure is rich text (RTF). This unit reads it into a small
// document model (paragraphs of runs with their character format), gives its plain text and
// writes a model back as RTF.
//
//   mixora::TRichDocument doc = mixora::ReadRichText(worksheet.MethodNotes);
//   if (doc.ReadOnly) { /* show it, keep worksheet.MethodNotes as it is */ }
//   std::string plain = mixora::RichTextToPlainText(worksheet.MethodNotes);  // "A\r\nB"
//   worksheet.MethodNotes = mixora::WriteRichText(doc);
//
// Text here is the worksheet's string: UTF-8 in which each character of the file stands for
// one byte (Windows-1252). A text that does not start with "{\rtf" is plain text, one
// paragraph per line. The reader never throws: bad input is read as far as it makes sense
// and `Problem` says what was wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mixora {

struct TRichColor {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
  bool Auto = true;  // the text's default colour; Red, Green and Blue are then 0
  bool operator==(const TRichColor&) const = default;
};

struct TRichFormat {
  std::string Font;         // family name; empty: the default font
  int HalfPoints = 24;      // size in half points (24 = 12 pt), kept within kMinHalfPoints..kMaxHalfPoints
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  TRichColor Color;
  bool operator==(const TRichFormat&) const = default;
};

inline constexpr int kMinHalfPoints = 2;
inline constexpr int kMaxHalfPoints = 3276;

// A piece of one paragraph in one format. The text is UTF-8 and may hold TAB characters;
// never a line end.
struct TRichRun {
  std::string Text;
  TRichFormat Format;
  bool operator==(const TRichRun&) const = default;
};

struct TRichParagraph {
  std::vector<TRichRun> Runs;
  bool operator==(const TRichParagraph&) const = default;
};

struct TRichDocument {
  std::vector<TRichParagraph> Paragraphs;
  // The text holds what this model cannot show (a picture, an object, a table, a header or
  // footer, a footnote): show it read-only and keep the stored text byte for byte.
  bool ReadOnly = false;
  // What made it read-only, for the hint ("a picture", "an object", ...); empty otherwise.
  std::string ReadOnlyReason;
  // Empty when the text was well-formed; else what was wrong (the rest was still read).
  std::string Problem;
};

// Groups nest at most this deep; deeper groups are skipped whole.
inline constexpr int kMaxRichTextDepth = 64;

TRichDocument ReadRichText(std::string_view text);

// The paragraphs' text joined by CR LF (no line end after the last one).
std::string PlainText(const TRichDocument& document);

// ReadRichText then PlainText: the plain text of a stored procedure.
std::string RichTextToPlainText(std::string_view text);

// The document as RTF in 7-bit characters (other characters as \'hh in Windows-1252 or
// \uN with a "?" fallback). Runs of equal format next to each other are merged. Reading
// the result gives the same paragraphs, with empty runs left out.
std::string WriteRichText(const TRichDocument& document);

}  // namespace mixora
