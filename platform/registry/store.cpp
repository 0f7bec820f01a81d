/*
 * Reads, edits and writes the text file behind one registry store. The file is a header line, then
 * "[path]" key lines, each followed by value lines: a quoted name or @, "=", then an escaped
 * quoted text or dword: with eight hex digits. Serialize writes this form and Parse reads it back,
 * failing on any deviation with the line number. In memory StoreData keeps keys in a map by
 * case-folded path; DeleteKey and SubkeyNames walk the map from a key onwards for as long as the
 * entries lie under it. StoreFile::Modify serializes writers with flock on a ".lock" file beside
 * the store and replaces the whole file.
 */
#include "platform/registry/store.h"

#include "platform/fd/unique_fd.h"
#include "platform/files/whole_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform::registry {
namespace {

// The first line of every store; Parse rejects a file whose first line differs.
constexpr std::string_view kHeader = "OstrelRegistry 1";

std::string SystemError(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

using Fd = platform::UniqueFd;

// Example: "a\\b" is a parent of "a\\b\\c" but not of "a\\bc", because the byte after the prefix
// must be '\'; equal strings give false.
bool IsParent(std::string_view parent, std::string_view child) {
  return child.size() > parent.size() && child.substr(0, parent.size()) == parent &&
         child[parent.size()] == '\\';
}

// Escapes exactly what ReadQuoted decodes: backslash, quote, \n, \r and \t by name, other control
// bytes and 0x7f as \x with two lower-case hex digits. Bytes of 0x80 and above pass unchanged, so
// UTF-8 text survives.
void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // "\x", two digits and the terminating null make five bytes.
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string at line[pos]; leaves pos after the closing quote.
bool ReadQuoted(std::string_view line, size_t& pos, std::string& out, std::string& error) {
  if (pos >= line.size() || line[pos] != '"') {
    error = "expected '\"'";
    return false;
  }
  ++pos;
  out.clear();
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash that ends the line falls through to "unterminated string".
    if (pos >= line.size()) break;
    char e = line[pos++];
    switch (e) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        int hi = pos < line.size() ? HexDigit(line[pos]) : -1;
        int lo = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
        if (hi < 0 || lo < 0) {
          error = "bad \\x escape";
          return false;
        }
        // Example: "\x1b" gives hi 1 and lo 11, the byte 27.
        out += static_cast<char>(hi * 16 + lo);
        pos += 2;
        break;
      }
      default: error = std::string("unknown escape \\") + e; return false;
    }
  }
  error = "unterminated string";
  return false;
}

// Creates the missing folders of a store readable by everyone (the machine store is written by
// root and read by every operator), whatever the writer's umask.
void CreateFolders(const std::filesystem::path& folder) {
  // The error_code form makes a path that cannot be checked count as missing instead of throwing.
  std::error_code ec;
  if (folder.empty() || std::filesystem::exists(folder, ec)) return;
  // Parents are made first; the recursion stops at an empty or existing path.
  CreateFolders(folder.parent_path());
  // mkdir's mode is reduced by the umask, so chmod sets 0755 again. A failed mkdir is ignored
  // here.
  if (::mkdir(folder.c_str(), 0755) == 0) ::chmod(folder.c_str(), 0755);
}

}  // namespace

// An empty variable counts as unset; with neither XDG_CONFIG_HOME nor HOME set, the user's store
// goes under /tmp.
std::filesystem::path StorePath(Store store) {
  if (const char* dir = std::getenv("OSTREL_REGISTRY_DIR"); dir && *dir)
    return std::filesystem::path(dir) / (store == Store::Machine ? "machine.reg" : "user.reg");
  if (store == Store::Machine) return "/var/lib/ostrel/registry/machine.reg";
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".config";
  } else {
    base = "/tmp";
  }
  return base / "ostrel" / "registry" / "user.reg";
}

// Only ASCII letters change, so names that differ only in the case of non-ASCII letters stay
// distinct. The length never changes.
std::string FoldCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Example: "\\A\\B\\" becomes "A\\B"; "A\\\\B" throws for its empty segment, and "\\\\" trims to
// nothing and throws.
std::string NormalizePath(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.empty()) throw ERegistryException("empty registry key path");
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == 0x7f)
      throw ERegistryException("control character in registry key path \"" + std::string(path) + "\"");
    if (c == '\\' && i + 1 < path.size() && path[i + 1] == '\\')
      throw ERegistryException("empty segment in registry key path \"" + std::string(path) + "\"");
  }
  return std::string(path);
}

RegValue* RegKey::Find(std::string_view name) {
  const std::string folded = FoldCase(name);
  for (auto& v : values)
    if (FoldCase(v.name) == folded) return &v;
  return nullptr;
}

const RegValue* RegKey::Find(std::string_view name) const {
  // Shares the search of the non-const overload, which only reads.
  return const_cast<RegKey*>(this)->Find(name);
}

RegKey* StoreData::Key(std::string_view path, bool create) {
  const std::string norm = NormalizePath(path);
  const std::string folded = FoldCase(norm);
  // Found by folded path, so an existing key in any case comes back with its stored spelling.
  if (auto it = keys_.find(folded); it != keys_.end()) return &it->second;
  if (!create) return nullptr;
  // Parents first, so every key's path is spelled as its parent's.
  std::string prefix;
  size_t start = 0;
  RegKey* key = nullptr;
  // After the last segment start becomes size + 1, which ends the loop. Example: creating
  // "R\\software\\X" while "R\\SOFTWARE" exists finds that entry in the second step, adopts its
  // spelling, and the new key is spelled "R\\SOFTWARE\\X".
  while (start <= norm.size()) {
    size_t end = norm.find('\\', start);
    if (end == std::string::npos) end = norm.size();
    const std::string seg = norm.substr(start, end - start);
    prefix = prefix.empty() ? seg : prefix + "\\" + seg;
    auto [it, inserted] = keys_.try_emplace(FoldCase(prefix));
    if (inserted) it->second.path = prefix;
    prefix = it->second.path;
    key = &it->second;
    start = end + 1;
  }
  return key;
}

const RegKey* StoreData::Key(std::string_view path) const {
  return const_cast<StoreData*>(this)->Key(path, false);
}

bool StoreData::DeleteKey(std::string_view path) {
  const std::string folded = FoldCase(NormalizePath(path));
  auto it = keys_.find(folded);
  if (it == keys_.end()) return false;
  // erase returns the next entry, and the loop removes the following entries while they lie under
  // the deleted path.
  it = keys_.erase(it);
  while (it != keys_.end() && IsParent(folded, it->first)) it = keys_.erase(it);
  return true;
}

std::vector<std::string> StoreData::SubkeyNames(std::string_view path) const {
  const std::string folded = FoldCase(NormalizePath(path));
  std::vector<std::string> names;
  for (auto it = keys_.upper_bound(folded); it != keys_.end() && IsParent(folded, it->first); ++it) {
    // The path and its folded form have the same length, so the offset cut from the stored
    // spelling leaves the name as written.
    std::string_view rest = std::string_view(it->second.path).substr(folded.size() + 1);
    // Only direct children, with no further '\', are named.
    if (rest.find('\\') == std::string_view::npos) names.emplace_back(rest);
  }
  return names;
}

// Keys come out in folded-path order under their stored spelling, and values in the order they
// were added.
std::string StoreData::Serialize() const {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [folded, key] : keys_) {
    out += '[';
    out += key.path;
    out += "]\n";
    for (const auto& v : key.values) {
      if (v.name.empty())
        out += '@';
      else
        AppendQuoted(out, v.name);
      out += '=';
      if (v.kind == RegValue::Kind::String) {
        AppendQuoted(out, v.text);
      } else {
        char buf[24];
        // The cast keeps the two's complement bits, so -1 is written as dword:ffffffff.
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<std::uint32_t>(v.number));
        out += buf;
      }
      out += '\n';
    }
  }
  return out;
}

StoreData StoreData::Parse(std::span<const char> bytes, const std::string& source) {
  StoreData data;
  std::string_view text(bytes.data(), bytes.size());
  size_t lineNo = 0;
  RegKey* current = nullptr;
  // Every call throws, which ends the parse.
  auto fail = [&](const std::string& what) -> void {
    throw ERegistryException("damaged registry store " + source + " line " + std::to_string(lineNo) +
                             ": " + what);
  };
  while (!text.empty()) {
    ++lineNo;
    size_t nl = text.find('\n');
    // Every line, the last included, must end in '\n', as Serialize writes it.
    if (nl == std::string_view::npos) fail("missing end of line");
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    if (lineNo == 1) {
      if (line != kHeader) fail("not a registry store (header \"" + std::string(kHeader) + "\" expected)");
      continue;
    }
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']') fail("key line without closing ']'");
      try {
        // Repeated key lines land in the same key, missing parents are created, and NormalizePath
        // errors become line errors.
        current = data.Key(line.substr(1, line.size() - 2), true);
      } catch (const ERegistryException& e) {
        fail(e.what());
      }
      continue;
    }
    if (current == nullptr) fail("value outside of any key");
    RegValue value;
    size_t pos = 0;
    std::string error;
    if (line.front() == '@') {
      pos = 1;
    } else {
      if (!ReadQuoted(line, pos, value.name, error)) fail("value name: " + error);
      // Only @ writes the default value, as Serialize does.
      if (value.name.empty()) fail("empty value name (the default value is written @)");
    }
    if (pos >= line.size() || line[pos] != '=') fail("expected '=' after the value name");
    ++pos;
    std::string_view rest = line.substr(pos);
    if (!rest.empty() && rest.front() == '"') {
      size_t p = 0;
      if (!ReadQuoted(rest, p, value.text, error)) fail("value of \"" + value.name + "\": " + error);
      if (p != rest.size()) fail("text after the value of \"" + value.name + "\"");
      value.kind = RegValue::Kind::String;
    } else if (rest.substr(0, 6) == "dword:" && rest.size() == 14) {
      std::uint32_t n = 0;
      for (char c : rest.substr(6)) {
        int d = HexDigit(c);
        if (d < 0) fail("bad dword value of \"" + value.name + "\"");
        n = n * 16 + static_cast<std::uint32_t>(d);
      }
      value.kind = RegValue::Kind::Integer;
      // The cast back turns ffffffff into -1.
      value.number = static_cast<std::int32_t>(n);
    } else {
      fail("value of \"" + value.name + "\" is neither a quoted text nor dword:XXXXXXXX");
    }
    // The check ignores case, as every name lookup does.
    if (current->Find(value.name) != nullptr) fail("value \"" + value.name + "\" given twice");
    current->values.push_back(std::move(value));
  }
  // Input without a single line never enters the loop: a missing file reads as an empty store, but
  // an existing empty file is damaged.
  if (lineNo == 0) fail("empty file");
  return data;
}

StoreData StoreFile::Read() const {
  const auto in = files::read_contents(path_.string(), SIZE_MAX);
  // A missing file is an empty store, so the first Modify creates it.
  if (in.missing()) return {};
  if (!in.ok()) throw ERegistryException("cannot read registry store: " + in.error);
  return StoreData::Parse(in.bytes, path_.string());
}

void StoreFile::Modify(const std::function<bool(StoreData&)>& change) const {
  // The folders must exist before the lock file can be created beside the store.
  CreateFolders(path_.parent_path());
  const std::filesystem::path lockPath = path_.string() + ".lock";
  // The lock sits on a separate file because the store itself is replaced by a rename, and a lock
  // on the old store file would not cover the new one.
  Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (lock.get() < 0) throw ERegistryException(SystemError("cannot open registry lock", lockPath));
  // A flock interrupted by a signal is retried.
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) throw ERegistryException(SystemError("cannot lock registry store", lockPath));
  }
  // Read after taking the lock, so the change applies to the latest store.
  StoreData data = Read();
  // When change returns false the file is left as it was.
  if (!change(data)) return;
  // Still under the lock: the next writer reads what this one wrote. A store keeps its
  // permissions; a new one is readable by every operator, whatever the writer's umask.
  const auto written =
      files::replace_contents(path_.string(), data.Serialize(), 0644, files::NewFileMode::Exact);
  if (!written.ok()) throw ERegistryException("cannot replace registry store: " + written.error);
}

}  // namespace platform::registry
