// Code-page conversion at the edge of the program: 8-bit text in files and dictionaries
// comes in a Windows code page, everything inside the program is UTF-8.
//
//   std::string text = platform::codepage::cp1252_to_utf8(bytes_from_file);
//   auto back = platform::codepage::utf8_to_cp1252(text);  // back.ok(), back.text
//
// Windows-1252 is table-driven (no iconv) and lossless: the five bytes that Windows-1252
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1 control characters
// of the same number (U+0081 ...) and encode back to the same byte, so any byte string
// survives a decode/encode round trip (the scrambled password store relies on that).
// Other code pages go through iconv; bytes that do not decode become U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::codepage {

// Outcome of a conversion that can fail. On failure `text` is empty and `error` says
// which character, at which byte offset of the input, could not be converted.
struct Result {
  std::string text;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Windows-1252 bytes to UTF-8. Total: every byte has a character.
std::string cp1252_to_utf8(std::string_view bytes);

// UTF-8 to Windows-1252. Fails on malformed UTF-8 and on characters that have no
// Windows-1252 byte.
Result utf8_to_cp1252(std::string_view utf8);

// Like utf8_to_cp1252 but never fails: what cannot be converted becomes `replacement`.
std::string utf8_to_cp1252_lossy(std::string_view utf8, char replacement = '?');

// True when `utf8` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view utf8);

// The iconv name of a Windows code-page number: 1252 -> "CP1252", 65001 -> "UTF-8",
// 1200 -> "UTF-16LE", 932 -> "CP932", ...; nullopt for a number we know no name for.
std::optional<std::string> iconv_name(int windows_code_page);

// True when iconv can convert between this code page and UTF-8.
bool is_supported(int windows_code_page);
bool is_supported(std::string_view iconv_name);

// Converts bytes between two code pages, named by Windows number or iconv name.
// Input that does not decode becomes U+FFFD (or '?' when the target cannot hold U+FFFD);
// characters the target cannot hold become '?' (U+FFFD for a Unicode target).
// Fails only when a code page is not supported.
Result convert(int from_code_page, int to_code_page, std::string_view bytes);
Result convert(std::string_view from, std::string_view to, std::string_view bytes);

// Convenience: decode 8-bit text in a Windows code page to UTF-8.
Result to_utf8(int windows_code_page, std::string_view bytes);

}  // namespace platform::codepage
