/*
 * Prints GUIDs as upper-case braced text, parses them with the constexpr parser, and hashes them
 * for unordered containers.
 */
#include "platform/com/guid.h"

#include <cstdio>

namespace platform::com {

std::optional<GUID> ParseGuid(std::string_view text) { return detail::ParseGuidText(text); }

std::string GuidToString(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

// A base-131 polynomial over Data1, Data2, Data3 and then each Data4 byte; overflow wraps because
// size_t is unsigned.
size_t GuidHash::operator()(const GUID& g) const noexcept {
  size_t h = g.Data1;
  h = h * 131 + g.Data2;
  h = h * 131 + g.Data3;
  for (auto b : g.Data4) h = h * 131 + b;
  return h;
}

}  // namespace platform::com
