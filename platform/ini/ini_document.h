// The text of an ini file ("[Section]" lines, then "key=value" lines) held line by line,
// read and edited the way the Windows profile functions do, so that writing a value back
// changes that one line and keeps every other byte: unrelated sections, keys, comments,
// blank lines, their order and the line endings.
//
//   auto doc = platform::ini::IniDocument::parse(bytes);
//   std::string port = doc.get("COM port parameters", "Port").value_or("COM1");
//
// The file's bytes are Windows-1252 (UTF-8 when the file starts with a UTF-8 byte-order
// mark); every name and value passed in or returned is UTF-8. Section and key names match
// ignoring case; a value is read without the blanks around it and without one pair of
// enclosing quotes ('...' or "..."). Lines before the first section, lines starting with
// ";" and section lines without "=" are kept but never read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ini {

// Outcome of an edit or a file operation: empty `error` means success.
struct Status {
  std::string error;
  bool ok() const { return error.empty(); }
};

enum class Encoding { windows1252, utf8_bom };

class IniDocument {
 public:
  // An empty document; new lines end in CR LF, the profile format's own.
  IniDocument() = default;

  // Never fails: any bytes are a document.
  static IniDocument parse(std::string_view bytes);
  std::string serialize() const;

  // Value of the first `key` in the sections named `section`; nullopt when none.
  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  std::string get(std::string_view section, std::string_view key,
                  std::string_view default_value) const;

  bool has_section(std::string_view section) const;
  bool has_key(std::string_view section, std::string_view key) const;

  // Names as the file spells them, each once, in file order. Several sections of one
  // name read as one.
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;
  std::vector<std::pair<std::string, std::string>> values(std::string_view section) const;

  // Sets the value: rewrites the key's line in place, or adds the key after the last
  // key of its section, or adds the section at the end of the document. Fails, changing
  // nothing, on an empty or ill-formed name ("]" in a section, "=" in a key, a line
  // break anywhere) and on text the file's encoding cannot hold.
  Status set(std::string_view section, std::string_view key, std::string_view value);

  // Removes every line of the key / every section of that name with all its lines.
  // False when there was nothing to remove.
  bool remove_key(std::string_view section, std::string_view key);
  bool remove_section(std::string_view section);

  Encoding encoding() const { return encoding_; }
  // The line ending given to new lines: that of the document's first line.
  const std::string& line_ending() const { return eol_; }

 private:
  struct Line {
    std::string text;  // file bytes, without the line ending
    std::string eol;   // "\r\n", "\n" or "" (a last line without one)
  };
  enum class Kind { other, section, key };
  struct Parsed {
    Kind kind = Kind::other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // raw value text after "="
  };

  static Parsed classify(const std::string& line);
  bool same_name(std::string_view a, std::string_view b) const;
  std::optional<std::string> to_file(std::string_view utf8, std::string* error) const;
  std::string from_file(std::string_view bytes) const;
  // Calls f(line index, parsed key line) for each key line of the named sections.
  template <class F>
  void for_each_key(std::string_view file_section, F&& f) const;
  void insert_line(std::size_t at, std::string text);

  std::vector<Line> lines_;
  Encoding encoding_ = Encoding::windows1252;
  std::string eol_ = "\r\n";
};

}  // namespace platform::ini
