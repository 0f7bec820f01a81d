// Globally unique identifiers: the 16-byte value, parsing from and printing to the usual
// "{8060E068-5093-465E-8A38-920B7F39349D}" text, usable at compile time.
//
//   constexpr platform::com::GUID CLSID_Ostrel64 = platform::com::MakeGuid("{8060E068-...}");
//   std::string text = platform::com::GuidToString(CLSID_Ostrel64);
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::com {

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
};
using IID = GUID;
using CLSID = GUID;

constexpr GUID GUID_NULL{};

namespace detail {
constexpr int HexValue(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
// Parses 36 characters (no braces) or 38 (with braces); nullopt when anything is off.
constexpr std::optional<GUID> ParseGuidText(std::string_view s) {
  if (s.size() == 38) {
    if (s.front() != '{' || s.back() != '}') return std::nullopt;
    s = s.substr(1, 36);
  }
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return std::nullopt;
  std::uint8_t bytes[16] = {};
  int n = 0;
  for (size_t i = 0; i < 36;) {
    if (s[i] == '-') {
      ++i;
      continue;
    }
    const int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  GUID g;
  g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
  g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return g;
}
}  // namespace detail

// For constants: a malformed literal fails to compile.
consteval GUID MakeGuid(std::string_view text) {
  auto g = detail::ParseGuidText(text);
  if (!g) throw "malformed GUID literal";
  return *g;
}

// Accepts the text with or without braces, in either case.
std::optional<GUID> ParseGuid(std::string_view text);
// Upper-case, in braces.
std::string GuidToString(const GUID& g);

struct GuidHash {
  size_t operator()(const GUID& g) const noexcept;
};

}  // namespace platform::com
