/*
 * Reads and writes the store's two values in its ini file and converts passwords to and from their
 * stored form. Load and Save go through ReadIniString and WriteIniString, which use FileName and
 * handle one value per call. ScramblePassword turns UTF-8 text into Windows-1252 bytes, inverts
 * every byte and turns the result back into UTF-8. UnscramblePassword runs the same steps, and
 * these undo themselves because inverting a byte twice restores it.
 */
#include "mixora/services/osettingspassword.h"

#include "platform/codepage/codepage.h"
#include "platform/ini/ini_file.h"

namespace mixora {
namespace {

constexpr const char* kSection = "GENERAL";

// Example: 'A' (0x41) becomes 0xBE, and 0xBE becomes 0x41 again.
std::string XorBytes(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ 0xFF);
  return out;
}

// Quotes a value whose blanks at the ends or enclosing quotes a reader would strip, so
// that any scrambled byte string reads back as written.
std::string Protect(const std::string& v) {
  if (v.empty()) return v;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const bool quoted = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.front() == v.back();
  // Example: "pw " is written as "\"pw \"", and a value already enclosed in matching quotes gets a
  // further pair, so a reader strips only the added ones.
  if (blank(v.front()) || blank(v.back()) || quoted) return "\"" + v + "\"";
  return v;
}

}  // namespace

std::string TSettingsPasswordStore::ReadIniString(std::string_view section, std::string_view key,
                                                  std::string_view def) const {
  return platform::ini::read_string(FileName(), section, key, def);
}

std::string TSettingsPasswordStore::WriteIniString(std::string_view section, std::string_view key,
                                                   std::string_view value) const {
  // Only the error text of the write result is returned; empty means the value was written.
  return platform::ini::write_string(FileName(), section, key, value).error;
}

void TSettingsPasswordStore::Load() {
  // Only the exact text "TRUE" sets the flag; "true" or a missing key both read as false.
  JustInstalled = ReadIniString(kSection, "Just Installed", "FALSE") == "TRUE";
  Password = ReadIniString(kSection, "Password", "");
}

std::string TSettingsPasswordStore::Save() const {
  std::string error = WriteIniString(kSection, "Just Installed", JustInstalled ? "TRUE" : "FALSE");
  // The password is written only after the flag was, so the first failure is the one returned.
  if (error.empty()) error = WriteIniString(kSection, "Password", Protect(Password));
  return error;
}

bool ScramblePassword(std::string_view password, std::string& stored, std::string& error) {
  const auto bytes = platform::codepage::utf8_to_cp1252(password);
  if (!bytes.ok()) {
    error = "The password holds a character that cannot be stored: " + bytes.error;
    return false;
  }
  const std::string scrambled = XorBytes(bytes.text);
  // NUL, CR and LF bytes after scrambling would end or split the value's line in the file, so such
  // passwords are refused.
  if (scrambled.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) {
    error = "The password cannot hold the characters \xC3\xBF, \xC3\xB2 or \xC3\xB5";
    return false;
  }
  // The scrambled bytes are read as Windows-1252 so the stored form is UTF-8 text; `error` is
  // cleared only on success.
  stored = platform::codepage::cp1252_to_utf8(scrambled);
  error.clear();
  return true;
}

std::string UnscramblePassword(std::string_view stored) {
  // The stored text came from the file's Windows-1252 bytes; decoding is lossless both ways.
  const std::string bytes = platform::codepage::utf8_to_cp1252_lossy(stored);
  return platform::codepage::cp1252_to_utf8(XorBytes(bytes));
}

}  // namespace mixora
