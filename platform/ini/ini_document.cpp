/*
 * Holds an ini file as a vector of lines, each line's bytes kept apart from its own ending, so
 * serialize rebuilds the input byte for byte. Every query re-reads the lines through classify, and
 * for_each_key walks the key lines of all sections matching a name. Names and values pass between
 * the caller's UTF-8 and the file's bytes through to_file and from_file, and names compare through
 * same_name; parse picks the encoding both use. Edits replace, insert or erase whole lines.
 */
#include "platform/ini/ini_document.h"

#include "platform/codepage/casefold.h"
#include "platform/codepage/codepage.h"

#include <algorithm>
#include <array>

namespace platform::ini {
namespace {

// The UTF-8 byte-order mark; parse strips it and records utf8_bom, and serialize writes it back.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The value as the profile functions return it: trimmed, one pair of quotes removed.
std::string_view unquote(std::string_view raw) {
  std::string_view v = trim(raw);
  // Both ends must hold the same quote character, and only one pair goes: 'N' gives N, while a
  // value opening with ' and closing with a double quote, or a lone quote character, stays whole.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return v;
}

// Windows-1252 lower case of each byte, for matching names in the file's own bytes.
constexpr std::array<unsigned char, 256> make_fold_1252() {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>(b);
  for (int b = 'A'; b <= 'Z'; ++b) t[b] = static_cast<unsigned char>(b + 32);
  for (int b = 0xC0; b <= 0xDE; ++b) {
    if (b != 0xD7) t[b] = static_cast<unsigned char>(b + 32);
  }
  t[0x8A] = 0x9A;  // Š
  t[0x8C] = 0x9C;  // Œ
  t[0x8E] = 0x9E;  // Ž
  t[0x9F] = 0xFF;  // Ÿ
  return t;
}
constexpr auto kFold1252 = make_fold_1252();

bool has_line_break_or_nul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

IniDocument IniDocument::parse(std::string_view bytes) {
  IniDocument doc;
  if (bytes.substr(0, kBom.size()) == kBom) {
    doc.encoding_ = Encoding::utf8_bom;
    bytes.remove_prefix(kBom.size());
  }
  std::size_t pos = 0;
  // A CR just before the LF moves into the ending. A final LF adds no empty line, so "a\n" is one
  // line; text after the last LF becomes a line with an empty ending.
  while (pos < bytes.size()) {
    const std::size_t nl = bytes.find('\n', pos);
    if (nl == std::string_view::npos) {
      doc.lines_.push_back({std::string(bytes.substr(pos)), ""});
      break;
    }
    std::string_view text = bytes.substr(pos, nl - pos);
    std::string eol = "\n";
    if (!text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
      eol = "\r\n";
    }
    doc.lines_.push_back({std::string(text), std::move(eol)});
    pos = nl + 1;
  }
  // With no lines, or with one line that has no ending, eol_ keeps its CR LF default.
  if (!doc.lines_.empty() && !doc.lines_.front().eol.empty()) doc.eol_ = doc.lines_.front().eol;
  return doc;
}

std::string IniDocument::serialize() const {
  std::string out;
  if (encoding_ == Encoding::utf8_bom) out += kBom;
  for (const auto& line : lines_) {
    out += line.text;
    out += line.eol;
  }
  return out;
}

IniDocument::Parsed IniDocument::classify(const std::string& line) {
  const std::string_view t = trim(line);
  Parsed p;
  // Leading blanks are trimmed first, so "  ; x" is a comment too.
  if (t.empty() || t.front() == ';') return p;
  if (t.front() == '[') {
    const std::size_t close = t.find(']');
    p.kind = Kind::section;
    // With no closing ] the name runs to the end of the line; text after ] is ignored, so "[a] ;
    // c" names a.
    p.name = trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return p;
  }
  const std::size_t eq = t.find('=');
  // A line with no = or with nothing before it, such as "=x", is other and never read.
  if (eq == std::string_view::npos) return p;
  p.name = trim(t.substr(0, eq));
  if (p.name.empty()) return p;
  p.kind = Kind::key;
  p.value = t.substr(eq + 1);
  return p;
}

bool IniDocument::same_name(std::string_view a, std::string_view b) const {
  // In the UTF-8 case folding is left to codepage::iequals; in Windows-1252 each byte is one
  // character, so names of different lengths never match and the rest compare byte by byte through
  // kFold1252.
  if (encoding_ == Encoding::utf8_bom) return codepage::iequals(a, b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (kFold1252[static_cast<unsigned char>(a[i])] != kFold1252[static_cast<unsigned char>(b[i])]) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> IniDocument::to_file(std::string_view utf8, std::string* error) const {
  if (encoding_ == Encoding::utf8_bom) {
    if (codepage::is_valid_utf8(utf8)) return std::string(utf8);
    if (error) *error = "malformed UTF-8";
    return std::nullopt;
  }
  // Text with a character Windows-1252 has no byte for fails here with the converter's error.
  auto r = codepage::utf8_to_cp1252(utf8);
  if (!r.ok()) {
    if (error) *error = r.error;
    return std::nullopt;
  }
  return std::move(r.text);
}

std::string IniDocument::from_file(std::string_view bytes) const {
  if (encoding_ == Encoding::utf8_bom) return std::string(bytes);
  return codepage::cp1252_to_utf8(bytes);
}

// f returns true to stop the walk; key lines before the first section are never passed, since
// inside starts false.
template <class F>
void IniDocument::for_each_key(std::string_view file_section, F&& f) const {
  bool inside = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Parsed p = classify(lines_[i].text);
    if (p.kind == Kind::section) {
      inside = same_name(p.name, file_section);
    } else if (inside && p.kind == Kind::key) {
      if (f(i, p)) return;
    }
  }
}

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
  // A section or key the file's encoding cannot hold cannot appear in the file, so it reads as
  // missing.
  const auto s = to_file(trim(section), nullptr);
  const auto k = to_file(trim(key), nullptr);
  if (!s || !k) return std::nullopt;
  std::optional<std::string> found;
  for_each_key(*s, [&](std::size_t, const Parsed& p) {
    // The first matching key wins; later duplicates in this or another section of that name are
    // ignored.
    if (!same_name(p.name, *k)) return false;
    found = from_file(unquote(p.value));
    return true;
  });
  return found;
}

std::string IniDocument::get(std::string_view section, std::string_view key,
                             std::string_view default_value) const {
  auto v = get(section, key);
  return v ? std::move(*v) : std::string(default_value);
}

bool IniDocument::has_section(std::string_view section) const {
  const auto s = to_file(trim(section), nullptr);
  if (!s) return false;
  return std::any_of(lines_.begin(), lines_.end(), [&](const Line& line) {
    const Parsed p = classify(line.text);
    return p.kind == Kind::section && same_name(p.name, *s);
  });
}

bool IniDocument::has_key(std::string_view section, std::string_view key) const {
  return get(section, key).has_value();
}

std::vector<std::string> IniDocument::sections() const {
  std::vector<std::string> file_names;
  for (const auto& line : lines_) {
    const Parsed p = classify(line.text);
    if (p.kind != Kind::section) continue;
    // Duplicates are found by same_name on file bytes before conversion, so the spelling kept is
    // that of the first header.
    const bool seen = std::any_of(file_names.begin(), file_names.end(),
                                  [&](const std::string& n) { return same_name(n, p.name); });
    if (!seen) file_names.emplace_back(p.name);
  }
  std::vector<std::string> out;
  out.reserve(file_names.size());
  for (const auto& n : file_names) out.push_back(from_file(n));
  return out;
}

std::vector<std::pair<std::string, std::string>> IniDocument::values(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> file_pairs;
  const auto s = to_file(trim(section), nullptr);
  if (!s) return {};
  for_each_key(*s, [&](std::size_t, const Parsed& p) {
    const bool seen = std::any_of(file_pairs.begin(), file_pairs.end(),
                                  [&](const auto& kv) { return same_name(kv.first, p.name); });
    if (!seen) file_pairs.emplace_back(std::string(p.name), std::string(unquote(p.value)));
    return false;
  });
  for (auto& [k, v] : file_pairs) {
    k = from_file(k);
    v = from_file(v);
  }
  return file_pairs;
}

std::vector<std::string> IniDocument::keys(std::string_view section) const {
  std::vector<std::string> out;
  for (auto& kv : values(section)) out.push_back(std::move(kv.first));
  return out;
}

void IniDocument::insert_line(std::size_t at, std::string text) {
  // A last line without an ending gets eol_ first so the two lines don't join: "[a]\nx=1" with y=2
  // added gives "x=1\n" then "y=2\n".
  if (at > 0 && lines_[at - 1].eol.empty()) lines_[at - 1].eol = eol_;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), eol_});
}

Status IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
  section = trim(section);
  key = trim(key);
  const std::string where = "key " + quoted(key) + " in section [" + std::string(section) + "]";
  if (section.empty()) return {"section name is empty"};
  if (section.find(']') != std::string_view::npos || has_line_break_or_nul(section)) {
    return {"section name " + quoted(section) + " holds \"]\", a line break or a NUL"};
  }
  if (key.empty()) return {"key name in section [" + std::string(section) + "] is empty"};
  // A key starting with [ or ; would read back as a section or a comment, and an = would split it.
  if (key.find('=') != std::string_view::npos || has_line_break_or_nul(key) || key.front() == '[' ||
      key.front() == ';') {
    return {where + ": the name holds \"=\", a line break or a NUL, or starts with \"[\" or \";\""};
  }
  if (has_line_break_or_nul(value)) return {"value of " + where + " holds a line break or a NUL"};

  std::string error;
  // All three conversions succeed before any line is touched, so a failed set leaves the document
  // as it was.
  const auto s = to_file(section, &error);
  if (!s) return {"section name " + quoted(section) + ": " + error};
  const auto k = to_file(key, &error);
  if (!k) return {where + ": name: " + error};
  const auto v = to_file(value, &error);
  if (!v) return {"value of " + where + ": " + error};

  // The key exists: rewrite its line, keeping the name as the file spells it.
  std::optional<std::size_t> at;
  for_each_key(*s, [&](std::size_t i, const Parsed& p) {
    if (!same_name(p.name, *k)) return false;
    at = i;
    return true;
  });
  if (at) {
    // The name is taken trimmed from the file, so "  PORT = COM3  " becomes "PORT=COM4"; old
    // blanks and quotes go.
    const std::string name(classify(lines_[*at].text).name);
    lines_[*at].text = name + "=" + *v;
    return {};
  }

  // The section exists: add the key after its last key (or its header).
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Parsed p = classify(lines_[i].text);
    if (p.kind != Kind::section || !same_name(p.name, *s)) continue;
    std::size_t last = i;
    for (std::size_t j = i + 1; j < lines_.size(); ++j) {
      const Kind kind = classify(lines_[j].text).kind;
      if (kind == Kind::section) break;
      if (kind == Kind::key) last = j;
    }
    insert_line(last + 1, *k + "=" + *v);
    return {};
  }

  // A new section at the end, set off by a blank line.
  if (!lines_.empty() && !trim(lines_.back().text).empty()) insert_line(lines_.size(), "");
  insert_line(lines_.size(), "[" + *s + "]");
  insert_line(lines_.size(), *k + "=" + *v);
  return {};
}

bool IniDocument::remove_key(std::string_view section, std::string_view key) {
  const auto s = to_file(trim(section), nullptr);
  const auto k = to_file(trim(key), nullptr);
  if (!s || !k) return false;
  // Indices are collected first and erased from the back, so earlier indices stay valid while
  // lines shift.
  std::vector<std::size_t> doomed;
  for_each_key(*s, [&](std::size_t i, const Parsed& p) {
    if (same_name(p.name, *k)) doomed.push_back(i);
    return false;
  });
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*it));
  }
  return !doomed.empty();
}

bool IniDocument::remove_section(std::string_view section) {
  const auto s = to_file(trim(section), nullptr);
  if (!s) return false;
  bool removed = false;
  bool inside = false;
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  for (auto& line : lines_) {
    const Parsed p = classify(line.text);
    // A header sets inside before its own line is judged, so each matching header goes with its
    // lines up to the next other header; lines before the first section are always kept.
    if (p.kind == Kind::section) inside = same_name(p.name, *s);
    if (inside) {
      removed = true;
    } else {
      kept.push_back(std::move(line));
    }
  }
  lines_ = std::move(kept);
  return removed;
}

}  // namespace platform::ini
