/*
 * Converts between rich-text (RTF) strings and the TRichDocument model of paragraphs made of
 * formatted runs, and gives their plain-text form. ReadRichText sends text that lacks the "{\rtf"
 * start to a line splitter and everything else to Reader. Reader is a single pass that keeps a
 * stack of group states, copying the parent's state at each '{'. Bytes from \'hh escapes and from
 * characters written as themselves are gathered and decoded only when something else arrives, in
 * the current font's or the document's code page. Every code point then passes through
 * EmitCodePoint and Append into the open paragraph or into the font or colour table being read.
 * WriteRichText emits a form that Reader reads back.
 */
#include "mixora/worksheet/orichtext.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>

#include "platform/codepage/codepage.h"
#include "platform/codepage/utf8.h"

namespace mixora {
namespace {

namespace cp = platform::codepage;

constexpr int kDefaultCodePage = 1252;
// Letters past 32 are still consumed but cut from the word, so an overlong word cannot equal any
// word this reader handles.
constexpr std::size_t kMaxWordLength = 32;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The Windows code page of a font character set (\fcharsetN); nullopt: the document's.
std::optional<int> CharsetCodePage(int charset) {
  // Searched linearly. A charset missing from the table gives nullopt, which leaves the font on
  // the document's code page unless \cpg sets one.
  static constexpr std::array<std::pair<int, int>, 17> kTable{{
      {0, 1252}, {2, 1252}, {77, 10000}, {128, 932}, {129, 949}, {130, 1361}, {134, 936},
      {136, 950}, {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
      {186, 1257}, {204, 1251}, {222, 874}, {238, 1250},
  }};
  for (const auto& [set, page] : kTable) {
    if (set == charset) return page;
  }
  return std::nullopt;
}

// Destinations whose content the model leaves out; those with a reason hold something the
// editor cannot show, which makes the document read-only.
struct Destination {
  std::string_view word;
  std::string_view readOnlyReason;
};
constexpr std::array<Destination, 42> kSkippedDestinations{{
    {"pict", "a picture"},        {"shppict", "a picture"},     {"nonshppict", "a picture"},
    {"shp", "a drawing"},         {"shpgrp", "a drawing"},      {"do", "a drawing"},
    {"object", "an object"},      {"objdata", "an object"},     {"header", "a header or footer"},
    {"headerl", "a header or footer"}, {"headerr", "a header or footer"},
    {"headerf", "a header or footer"}, {"footer", "a header or footer"},
    {"footerl", "a header or footer"}, {"footerr", "a header or footer"},
    {"footerf", "a header or footer"}, {"footnote", "a footnote"},
    {"stylesheet", ""},           {"info", ""},                 {"fldinst", ""},
    {"listtable", ""},            {"listoverridetable", ""},    {"revtbl", ""},
    {"rsidtbl", ""},              {"generator", ""},            {"xmlnstbl", ""},
    {"latentstyles", ""},         {"themedata", ""},            {"colorschememapping", ""},
    {"datastore", ""},            {"pgdsctbl", ""},             {"bkmkstart", ""},
    {"bkmkend", ""},              {"filetbl", ""},              {"mmathPr", ""},
    {"userprops", ""},            {"xe", ""},                   {"tc", ""},
    {"txe", ""},                  {"private", ""},              {"fchars", ""},
    {"lchars", ""},
}};

const Destination* FindSkippedDestination(std::string_view word) {
  for (const Destination& d : kSkippedDestinations) {
    if (d.word == word) return &d;
  }
  return nullptr;
}

// Control words of tables: the cells' text would read as paragraphs, but the table is lost.
bool IsTableWord(std::string_view word) { return word == "trowd" || word == "cell" || word == "row"; }

bool IsUnderlineOn(std::string_view word) {
  static constexpr std::array<std::string_view, 17> kWords{
      "ul",     "uld",    "uldash", "uldashd",   "uldashdd",   "uldb",      "ulhwave",   "ulldash", "ulth",
      "ulthd",  "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"};
  return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

enum class Dest { Text, FontTable, ColorTable, Skip };

// One entry per open group, copied from the parent when the group opens, so formatting set inside
// braces ends with them. The size of 24 half-points is also the size the writer leaves unwritten.
struct GroupState {
  Dest dest = Dest::Text;
  int font = -1;  // -1: the default font
  int color = 0;
  int halfPoints = 24;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int uc = 1;
  bool starred = false;  // \* seen: the group is an optional destination
  bool first = true;     // no control word yet in this group
};

struct FontEntry {
  std::string name;
  std::optional<int> codePage;
};

struct ColorEntry {
  int red = -1, green = -1, blue = -1;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  TRichDocument Read() {
    // "{\rtf" was checked by the caller.
    while (pos_ < text_.size()) {
      // Outside control sequences, source line breaks are not text; printable ASCII and tab are,
      // and other control bytes are dropped. Each plain character first flushes pending bytes so
      // the two stay in order.
      const char c = text_[pos_];
      if (c == '{') {
        ++pos_;
        OpenGroup();
      } else if (c == '}') {
        ++pos_;
        if (!CloseGroup()) break;
      } else if (c == '\\') {
        ControlSequence();
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else if (static_cast<unsigned char>(c) < 0x80) {
        ++pos_;
        FlushBytes();
        if (SkipFallback()) continue;
        if (c == '\t') {
          EmitCodePoint('\t');
        } else if (static_cast<unsigned char>(c) >= 0x20) {
          EmitAscii(c);
        }
      } else {
        HighCharacter();
      }
    }
    FlushBytes();
    FlushHigh();
    // Text after the document's closing brace is not part of it.
    if (!stack_.empty()) {
      // Groups still open at the end are reported, but the text read so far is returned.
      Report("unbalanced braces: " + std::to_string(stack_.size()) + " group(s) not closed");
    }
    // Keeps the last paragraph only if it has runs, so a document ending in \par gains no empty
    // paragraph.
    EndParagraph(false);
    return std::move(doc_);
  }

 private:
  GroupState& State() { return stack_.back(); }

  void Report(std::string problem) {
    if (doc_.Problem.empty()) doc_.Problem = std::move(problem);
  }

  void MarkReadOnly(std::string_view reason) {
    if (doc_.ReadOnly) return;
    doc_.ReadOnly = true;
    doc_.ReadOnlyReason = std::string(reason);
  }

  void OpenGroup() {
    FlushBytes();
    skip_ = 0;
    // At kMaxRichTextDepth open groups the new group is skipped whole, which bounds the stack; its
    // text is lost, so the document becomes read-only.
    if (static_cast<int>(stack_.size()) >= kMaxRichTextDepth) {
      Report("groups nested deeper than " + std::to_string(kMaxRichTextDepth) + " at offset " +
             std::to_string(pos_ - 1));
      MarkReadOnly("groups nested too deep");
      SkipRawGroup();
      return;
    }
    // The new group inherits its parent's formatting and destination; only the \* mark and the
    // first-word flag start fresh.
    GroupState next = stack_.empty() ? GroupState{} : stack_.back();
    next.starred = false;
    next.first = true;
    stack_.push_back(next);
  }

  // Skips the rest of a group whose '{' was just read, counting braces only.
  void SkipRawGroup() {
    // Escaped characters are stepped over so "\{" and "\}" do not change depth; stops at the end
    // of text if braces never balance.
    int depth = 1;
    while (pos_ < text_.size() && depth > 0) {
      const char c = text_[pos_++];
      if (c == '\\') {
        if (pos_ < text_.size()) ++pos_;
      } else if (c == '{') {
        ++depth;
      } else if (c == '}') {
        --depth;
      }
    }
  }

  // False when the outermost group has closed: the document ends there.
  bool CloseGroup() {
    FlushBytes();
    skip_ = 0;
    if (stack_.empty()) {
      Report("unmatched '}' at offset " + std::to_string(pos_ - 1));
      return true;
    }
    const GroupState closing = stack_.back();
    stack_.pop_back();
    // With "{\fonttbl{\f0 Arial}}" the inner group closes without ';' and still records font 0 as
    // Arial. After a ';' the entry is already finished and the call does nothing.
    if (closing.dest == Dest::FontTable && stack_.size() >= 1 && stack_.back().dest == Dest::FontTable) {
      // A font entry in braces ends with its group even without ';'.
      FinishFontEntry();
    }
    return !stack_.empty();
  }

  // Counts one fallback character of a \uN; true when the character is to be dropped.
  bool SkipFallback() {
    if (skip_ <= 0) return false;
    --skip_;
    return true;
  }

  void ControlSequence() {
    const std::size_t start = pos_;
    ++pos_;  // the backslash
    if (pos_ >= text_.size()) {
      Report("text ends inside a control word at offset " + std::to_string(start));
      return;
    }
    const char c = text_[pos_];
    if (IsLetter(c)) {
      ControlWord(start);
      return;
    }
    ++pos_;
    if (c == '\'') {
      HexEscape(start);
      return;
    }
    // A backslash before a line break is a paragraph mark, like \par.
    if (c == '\r' || c == '\n') {
      FlushBytes();
      if (SkipFallback()) return;
      EndParagraph(true);
      return;
    }
    if (c == '*') {
      FlushBytes();
      // \* only flags the group; ControlWord decides on the group's first word whether to skip it.
      if (!stack_.empty()) State().starred = true;
      return;
    }
    FlushBytes();
    if (SkipFallback()) return;
    switch (c) {
      case '\\':
      case '{':
      case '}':
        EmitAscii(c);
        break;
      case '~':
        EmitCodePoint(0x00A0);
        break;
      case '_':
        EmitCodePoint(0x2011);
        break;
      case '\t':
        EmitCodePoint('\t');
        break;
      default:  // \- optional hyphen, \: index entry, \| formula: nothing to show
        break;
    }
  }

  void HexEscape(std::size_t start) {
    const int hi = pos_ < text_.size() ? HexValue(text_[pos_]) : -1;
    const int lo = pos_ + 1 < text_.size() ? HexValue(text_[pos_ + 1]) : -1;
    // With only the first hex digit valid, that digit is consumed, and the character after it is
    // left to be read as text.
    if (hi < 0 || lo < 0) {
      Report("incomplete \\'hh escape at offset " + std::to_string(start));
      if (hi >= 0) ++pos_;
      FlushBytes();
      return;
    }
    pos_ += 2;
    if (skip_ > 0) {
      FlushBytes();
      --skip_;
      return;
    }
    // Gathered, not decoded yet, so that two consecutive escapes forming one double-byte character
    // reach the code page together.
    bytes_ += static_cast<char>(hi * 16 + lo);
  }

  // A character of 8 bits or more written as itself: a byte of the file (Windows-1252 in
  // the worksheet string), in the document's code page; a character no byte stands for is
  // taken as it is.
  void HighCharacter() {
    const auto d = cp::detail::decode_utf8(text_, pos_);
    const std::size_t at = pos_;
    pos_ += d.length;
    if (skip_ > 0) {
      FlushBytes();
      --skip_;
      return;
    }
    // A byte that is not valid UTF-8 is gathered unchanged. A character without a Windows-1252
    // byte is emitted directly, after the pending bytes so the order is kept.
    if (d.code_point < 0) {
      bytes_ += text_[at];
      return;
    }
    const cp::Result byte = cp::utf8_to_cp1252(text_.substr(at, d.length));
    if (byte.ok()) {
      bytes_ += byte.text;
    } else {
      FlushBytes();
      EmitCodePoint(d.code_point);
    }
  }

  void ControlWord(std::size_t start) {
    const std::size_t wordStart = pos_;
    while (pos_ < text_.size() && IsLetter(text_[pos_])) ++pos_;
    std::string_view word = text_.substr(wordStart, pos_ - wordStart);
    if (word.size() > kMaxWordLength) word = word.substr(0, kMaxWordLength);
    std::optional<int> param;
    bool negative = false;
    // A '-' belongs to the parameter only if a digit follows; otherwise it stays to be read as
    // text.
    if (pos_ < text_.size() && text_[pos_] == '-' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    if (pos_ < text_.size() && IsDigit(text_[pos_])) {
      long long value = 0;
      bool huge = false;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) {
        // Digits past the limit are consumed but not added, so the value cannot overflow.
        // "\fs99999999999999" is reported and clamped to INT_MAX, then \fs clamps it again to
        // kMaxHalfPoints.
        if (value < 100000000000LL) {
          value = value * 10 + (text_[pos_] - '0');
        } else {
          huge = true;
        }
        ++pos_;
      }
      if (negative) value = -value;
      if (huge || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        Report("number out of range after \\" + std::string(word) + " at offset " + std::to_string(start));
        value = std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
      }
      param = static_cast<int>(value);
    }
    // One space ends the control word and belongs to it; a second space is text.
    if (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    FlushBytes();

    if (word == "bin") {
      // Binary data: that many bytes follow, whatever they are.
      std::size_t n = static_cast<std::size_t>(std::max(param.value_or(0), 0));
      while (n > 0 && pos_ < text_.size()) {
        pos_ += cp::detail::decode_utf8(text_, pos_).length;
        --n;
      }
      return;
    }
    if (stack_.empty()) return;  // cannot happen after "{\rtf", kept for safety
    if (SkipFallback()) return;

    GroupState& st = State();
    const bool first = st.first;
    st.first = false;

    // Checked before the Skip test, so a picture or header nested inside an already skipped group
    // still makes the document read-only.
    if (const Destination* d = FindSkippedDestination(word)) {
      if (!d->readOnlyReason.empty()) MarkReadOnly(d->readOnlyReason);
      st.dest = Dest::Skip;
      return;
    }
    // Tables mark the document read-only even inside skipped groups; in text, their cell contents
    // are still read below.
    if (IsTableWord(word)) MarkReadOnly("a table");
    if (st.dest == Dest::Skip) return;

    if (word == "fonttbl") {
      st.dest = Dest::FontTable;
      return;
    }
    if (word == "colortbl") {
      st.dest = Dest::ColorTable;
      return;
    }
    // These return a group to text before the \* rule applies, so a field result or list number
    // shows as ordinary text.
    if (word == "fldrslt" || word == "pntext" || word == "listtext") {
      st.dest = Dest::Text;  // shown text of a field or a list number
      return;
    }
    // Only a starred group's first control word decides: an unknown one such as "{\*\foo ...}" is
    // skipped, while known words were handled above.
    if (st.starred && first) {
      st.dest = Dest::Skip;  // an optional destination this reader does not know
      return;
    }

    if (st.dest == Dest::FontTable) {
      FontTableWord(word, param);
      return;
    }
    if (st.dest == Dest::ColorTable) {
      ColorTableWord(word, param);
      return;
    }
    TextWord(word, param);
  }

  void FontTableWord(std::string_view word, std::optional<int> param) {
    if (word == "f") {
      // \fN starts a new entry and drops any half-read name of the previous one.
      fontEntry_ = param.value_or(0);
      fontName_.clear();
      fontCodePage_.reset();
    } else if (word == "fcharset" && param) {
      // \cpgN overrides \fcharset in either order, since \fcharset only fills an empty code page.
      if (!fontCodePage_) fontCodePage_ = CharsetCodePage(*param);
    } else if (word == "cpg" && param) {
      fontCodePage_ = *param;
    }
  }

  void ColorTableWord(std::string_view word, std::optional<int> param) {
    const int v = std::clamp(param.value_or(0), 0, 255);
    if (word == "red") color_.red = v;
    if (word == "green") color_.green = v;
    if (word == "blue") color_.blue = v;
  }

  void TextWord(std::string_view word, std::optional<int> param) {
    GroupState& st = State();
    // A bare toggle such as \b means on; \b0 means off.
    const bool on = param.value_or(1) != 0;
    if (word == "par" || word == "sect" || word == "page" || word == "line") {
      EndParagraph(true);
    } else if (word == "tab") {
      EmitCodePoint('\t');
    } else if (word == "u") {
      int v = param.value_or(0);
      if (v < 0) v += 65536;
      if (v < 0 || v > 0x10FFFF) {
        Report("character \\u" + std::to_string(param.value_or(0)) + " out of range");
        v = 0xFFFD;
      }
      EmitCodePoint(v);
      skip_ = st.uc;
    } else if (word == "uc") {
      st.uc = std::clamp(param.value_or(1), 0, 255);
    } else if (word == "plain") {
      const GroupState keep = st;
      st = GroupState{};
      st.dest = keep.dest;
      st.uc = keep.uc;
      st.starred = keep.starred;
      st.first = keep.first;
    } else if (word == "f") {
      st.font = param.value_or(0);
    } else if (word == "fs") {
      const int v = param.value_or(24);
      if (v < kMinHalfPoints || v > kMaxHalfPoints) {
        Report("font size \\fs" + std::to_string(v) + " out of range");
      }
      st.halfPoints = std::clamp(v, kMinHalfPoints, kMaxHalfPoints);
    } else if (word == "b") {
      st.bold = on;
    } else if (word == "i") {
      st.italic = on;
    } else if (word == "ulnone") {
      st.underline = false;
    } else if (IsUnderlineOn(word)) {
      st.underline = on;
    } else if (word == "cf") {
      st.color = param.value_or(0);
    } else if (word == "deff") {
      defaultFont_ = param.value_or(0);
    } else if (word == "ansicpg" && param) {
      // An unsupported \ansicpg is ignored and the earlier page stays.
      if (cp::is_supported(*param)) codePage_ = *param;
    } else if (word == "mac") {
      codePage_ = 10000;
    } else if (word == "pc") {
      codePage_ = 437;
    } else if (word == "pca") {
      codePage_ = 850;
    } else if (word == "emdash") {
      EmitCodePoint(0x2014);
    } else if (word == "endash") {
      EmitCodePoint(0x2013);
    } else if (word == "lquote") {
      EmitCodePoint(0x2018);
    } else if (word == "rquote") {
      EmitCodePoint(0x2019);
    } else if (word == "ldblquote") {
      EmitCodePoint(0x201C);
    } else if (word == "rdblquote") {
      EmitCodePoint(0x201D);
    } else if (word == "bullet") {
      EmitCodePoint(0x2022);
    } else if (word == "emspace") {
      EmitCodePoint(0x2003);
    } else if (word == "enspace") {
      EmitCodePoint(0x2002);
    }
    // Anything else (paragraph layout, languages, view settings) has no place in the model.
  }

  void FinishFontEntry() {
    if (fontEntry_) {
      // Spaces around the name are trimmed; a later entry with the same number replaces the
      // earlier one.
      std::string name = fontName_;
      while (!name.empty() && name.back() == ' ') name.pop_back();
      while (!name.empty() && name.front() == ' ') name.erase(name.begin());
      fonts_[*fontEntry_] = FontEntry{name, fontCodePage_};
    }
    fontEntry_.reset();
    fontName_.clear();
    fontCodePage_.reset();
  }

  int CodePageNow() const {
    // The group's \fN if set, else \deffN; that font's own code page wins over the document's.
    const int font = stack_.empty() || stack_.back().font < 0 ? defaultFont_.value_or(-1) : stack_.back().font;
    const auto it = fonts_.find(font);
    if (it != fonts_.end() && it->second.codePage) return *it->second.codePage;
    return codePage_;
  }

  // Caches the library's answer per page, since every flush asks.
  bool Supported(int page) {
    const auto it = supported_.find(page);
    if (it != supported_.end()) return it->second;
    const bool ok = page == kDefaultCodePage || cp::is_supported(page);
    supported_[page] = ok;
    return ok;
  }

  void FlushBytes() {
    if (bytes_.empty()) return;
    std::string bytes;
    bytes.swap(bytes_);
    const int page = CodePageNow();
    std::string utf8;
    // 1252 and unsupported pages go through the Windows-1252 table, and a failed conversion falls
    // back to it, so no gathered byte is lost.
    if (page == kDefaultCodePage || !Supported(page)) {
      utf8 = cp::cp1252_to_utf8(bytes);
    } else {
      cp::Result r = cp::to_utf8(page, bytes);
      utf8 = r.ok() ? std::move(r.text) : cp::cp1252_to_utf8(bytes);
    }
    for (std::size_t i = 0; i < utf8.size();) {
      const auto d = cp::detail::decode_utf8(utf8, i);
      i += d.length;
      // Each code point passes through EmitCodePoint, so font and colour tables receive these
      // characters too.
      EmitCodePoint(d.code_point < 0 ? 0xFFFD : d.code_point);
    }
  }

  void FlushHigh() {
    if (highSurrogate_ == 0) return;
    highSurrogate_ = 0;
    Append(0xFFFD);
  }

  void EmitAscii(char c) { EmitCodePoint(static_cast<unsigned char>(c)); }

  void EmitCodePoint(int cp) {
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      FlushHigh();
      highSurrogate_ = cp;
      return;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
      if (highSurrogate_ != 0) {
        const int full = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (cp - 0xDC00);
        highSurrogate_ = 0;
        Append(full);
      } else {
        Append(0xFFFD);
      }
      return;
    }
    FlushHigh();
    Append(cp);
  }

  void Append(int cp) {
    if (stack_.empty()) return;
    const GroupState& st = State();
    switch (st.dest) {
      case Dest::Skip:
        return;
      case Dest::ColorTable:
        // Each ';' closes a colour entry. An entry with no component keeps TRichColor's defaults,
        // as the leading empty entry does; components left out of a set entry become 0.
        // "{\colortbl ;\red255\green0\blue0;}" gives index 0 the default and index 1 red.
        if (cp == ';') {
          TRichColor c;
          if (color_.red >= 0 || color_.green >= 0 || color_.blue >= 0) {
            c.Auto = false;
            c.Red = static_cast<std::uint8_t>(std::max(color_.red, 0));
            c.Green = static_cast<std::uint8_t>(std::max(color_.green, 0));
            c.Blue = static_cast<std::uint8_t>(std::max(color_.blue, 0));
          }
          colors_.push_back(c);
          color_ = ColorEntry{};
        }
        return;
      case Dest::FontTable:
        if (cp == ';') {
          FinishFontEntry();
        } else if (cp >= 0x20 && fontName_.size() < 256) {
          cp::detail::append_utf8(fontName_, cp);
        }
        return;
      case Dest::Text:
        break;
    }
    if ((cp < 0x20 && cp != '\t') || cp == 0x7F) return;  // control characters have no place in the text
    // Unicode line and paragraph separators split paragraphs as \par does.
    if (cp == 0x2028 || cp == 0x2029) {
      EndParagraph(true);
      return;
    }
    TRichFormat format = FormatNow();
    std::vector<TRichRun>& runs = paragraph_.Runs;
    // A new run starts only when the format changes, so consecutive characters of one format share
    // a run.
    if (runs.empty() || !(runs.back().Format == format)) runs.push_back(TRichRun{{}, std::move(format)});
    cp::detail::append_utf8(runs.back().Text, cp);
  }

  TRichFormat FormatNow() const {
    const GroupState& st = stack_.back();
    TRichFormat f;
    const int font = st.font < 0 ? defaultFont_.value_or(-1) : st.font;
    if (const auto it = fonts_.find(font); it != fonts_.end()) f.Font = it->second.name;
    f.HalfPoints = st.halfPoints;
    f.Bold = st.bold;
    f.Italic = st.italic;
    f.Underline = st.underline;
    // \cf0 and indexes past the table leave the run's colour at its default.
    if (st.color > 0 && static_cast<std::size_t>(st.color) < colors_.size()) {
      f.Color = colors_[static_cast<std::size_t>(st.color)];
    }
    return f;
  }

  // Ends the paragraph being read. At the end of the text (`hard` false) an empty
  // paragraph after the last paragraph mark is no paragraph.
  void EndParagraph(bool hard) {
    if (hard) {
      // Paragraph marks count only in text, so one inside a table or skipped group adds no
      // paragraph; an empty paragraph is still kept here.
      if (stack_.empty() || State().dest != Dest::Text) return;
      FlushHigh();
      doc_.Paragraphs.push_back(std::move(paragraph_));
      paragraph_ = {};
      return;
    }
    if (!paragraph_.Runs.empty()) doc_.Paragraphs.push_back(std::move(paragraph_));
    paragraph_ = {};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<GroupState> stack_;
  TRichDocument doc_;
  TRichParagraph paragraph_;
  std::string bytes_;  // \'hh bytes not yet decoded (a character may take two)
  int highSurrogate_ = 0;
  int skip_ = 0;  // fallback characters of the last \uN still to drop
  int codePage_ = kDefaultCodePage;
  std::optional<int> defaultFont_;
  std::map<int, FontEntry> fonts_;
  std::optional<int> fontEntry_;
  std::string fontName_;
  std::optional<int> fontCodePage_;
  std::vector<TRichColor> colors_;
  ColorEntry color_;
  std::map<int, bool> supported_;
};

TRichDocument ReadPlainText(std::string_view text) {
  TRichDocument doc;
  TRichParagraph paragraph;
  auto flush = [&] {
    doc.Paragraphs.push_back(std::move(paragraph));
    paragraph = {};
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto d = cp::detail::decode_utf8(text, i);
    const int c = d.code_point;
    if (c == '\r' || c == '\n' || c == 0x2028 || c == 0x2029) {
      flush();
      // CRLF counts as one break: "a\r\n" gives one paragraph, and "a\r\n\r\nb" gives three with
      // an empty middle one.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : d.length;
      continue;
    }
    // The run is created before the character is checked, so a line of only control characters
    // leaves an empty run, which is cleared below.
    if (paragraph.Runs.empty()) paragraph.Runs.push_back({});
    std::string& out = paragraph.Runs.back().Text;
    if (c < 0) {
      out += cp::cp1252_to_utf8(text.substr(i, 1));  // a byte that is no UTF-8: Windows-1252
    } else if ((c >= 0x20 || c == '\t') && c != 0x7F) {
      out += text.substr(i, d.length);
    }
    i += d.length;
  }
  if (!paragraph.Runs.empty()) flush();
  for (TRichParagraph& p : doc.Paragraphs) {
    if (!p.Runs.empty() && p.Runs.front().Text.empty()) p.Runs.clear();
  }
  return doc;
}

// Writing -----------------------------------------------------------------------------

void WriteEscaped(std::string& out, std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto d = cp::detail::decode_utf8(utf8, i);
    const std::string_view piece = utf8.substr(i, d.length);
    i += d.length;
    const int c = d.code_point < 0 ? 0xFFFD : d.code_point;
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      // control characters are left out
    } else if (const cp::Result b = cp::utf8_to_cp1252(piece); d.code_point >= 0 && b.ok() && c >= 0xA0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned char>(b.text[0]));
      out += hex;
    } else {
      auto unit = [&out](int u) {
        out += "\\u";
        out += std::to_string(u > 32767 ? u - 65536 : u);
        out += '?';
      };
      // Characters above U+FFFF go out as a surrogate pair, which Reader's EmitCodePoint joins
      // again.
      if (c >= 0x10000) {
        const int v = c - 0x10000;
        unit(0xD800 + (v >> 10));
        unit(0xDC00 + (v & 0x3FF));
      } else {
        unit(c);
      }
    }
  }
}

}  // namespace

TRichDocument ReadRichText(std::string_view text) {
  if (text.substr(0, 5) != "{\\rtf") return ReadPlainText(text);
  return Reader(text).Read();
}

std::string PlainText(const TRichDocument& document) {
  std::string out;
  bool first = true;
  for (const TRichParagraph& p : document.Paragraphs) {
    // Paragraphs are joined by CRLF with none after the last, the inverse of ReadPlainText's
    // splitting.
    if (!first) out += "\r\n";
    first = false;
    for (const TRichRun& r : p.Runs) out += r.Text;
  }
  return out;
}

std::string RichTextToPlainText(std::string_view text) { return PlainText(ReadRichText(text)); }

std::string WriteRichText(const TRichDocument& document) {
  std::vector<std::string> fonts;
  std::vector<TRichColor> colors;
  for (const TRichParagraph& p : document.Paragraphs) {
    for (const TRichRun& r : p.Runs) {
      // Fonts and colours are listed in order of first use; a run refers to them by position in
      // these lists.
      if (!r.Format.Font.empty() && std::find(fonts.begin(), fonts.end(), r.Format.Font) == fonts.end()) {
        fonts.push_back(r.Format.Font);
      }
      if (!r.Format.Color.Auto && std::find(colors.begin(), colors.end(), r.Format.Color) == colors.end()) {
        colors.push_back(r.Format.Color);
      }
    }
  }
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1";
  if (!fonts.empty()) {
    out += "{\\fonttbl";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      // Each font is declared as \fcharset0, so Reader decodes its \'hh bytes as Windows-1252, the
      // page WriteEscaped writes.
      out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
      std::string name;
      for (char c : fonts[i]) {
        // ';' is removed from names because it ends a font table entry.
        if (c != ';') name += c;
      }
      WriteEscaped(out, name);
      out += ";}";
    }
    out += "}";
  }
  if (!colors.empty()) {
    // The empty first entry keeps index 0 as the default colour, so the colour at list position i
    // is written as \cf(i+1).
    out += "\n{\\colortbl ;";
    for (const TRichColor& c : colors) {
      out += "\\red" + std::to_string(c.Red) + "\\green" + std::to_string(c.Green) + "\\blue" +
             std::to_string(c.Blue) + ";";
    }
    out += "}";
  }
  out += "\n\\pard";
  for (const TRichParagraph& p : document.Paragraphs) {
    std::optional<TRichFormat> current;
    for (const TRichRun& r : p.Runs) {
      if (r.Text.empty()) continue;
      if (!current || !(*current == r.Format)) {
        const TRichFormat& f = r.Format;
        // \plain resets all formatting, so each change restates the whole format; \fs24 is left
        // out because 24 is the reader's default.
        out += "\\plain";
        if (!f.Font.empty()) {
          out += "\\f" + std::to_string(std::find(fonts.begin(), fonts.end(), f.Font) - fonts.begin());
        }
        const int size = std::clamp(f.HalfPoints, kMinHalfPoints, kMaxHalfPoints);
        if (size != 24) out += "\\fs" + std::to_string(size);
        if (f.Bold) out += "\\b";
        if (f.Italic) out += "\\i";
        if (f.Underline) out += "\\ul";
        if (!f.Color.Auto) {
          out += "\\cf" + std::to_string(std::find(colors.begin(), colors.end(), f.Color) - colors.begin() + 1);
        }
        // The space ends the last control word, so a letter that follows is not read as part of
        // it.
        out += ' ';
        current = f;
      }
      WriteEscaped(out, r.Text);
    }
    // Every paragraph ends with \par, empty ones too; the reader's end-of-text rule then adds
    // nothing, so the paragraph count survives a round trip.
    out += "\\par\n";
  }
  out += "}";
  return out;
}

}  // namespace mixora
