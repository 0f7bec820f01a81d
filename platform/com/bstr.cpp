/*
 * Implements COM strings on the C heap. Each BSTR points just past a 32-bit byte count inside one
 * malloc block, so the free and length functions step back four bytes to reach the block and its
 * count. The UTF-8 entry points go through the codepage codec: text is converted to UTF-16 before
 * allocation, and a BSTR is viewed as UTF-16 before it is converted back.
 */
#include "platform/com/bstr.h"

#include "platform/codepage/utf8.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace platform::com {

// A zero-byte request still asks for one byte, so a successful call does not hand back the null
// that malloc(0) may give.
void* CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void CoTaskMemFree(void* p) { std::free(p); }

// Layout: a 32-bit byte count, the characters, a terminating zero character.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // With two-byte characters and length 3, the block is 4 + (3 + 1) * 2 = 12 bytes: the count,
  // three characters and the terminator.
  const size_t bytes = sizeof(std::uint32_t) + (size_t{length} + 1) * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(bytes));
  if (!block) return nullptr;
  // The prefix counts bytes, not characters, and excludes the terminator; SysStringLen divides it
  // back, so 3 characters store 6.
  const std::uint32_t byteLength = length * sizeof(OLECHAR);
  std::memcpy(block, &byteLength, sizeof byteLength);
  auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(std::uint32_t));
  if (text)
    std::memcpy(chars, text, size_t{length} * sizeof(OLECHAR));
  else
    std::memset(chars, 0, size_t{length} * sizeof(OLECHAR));
  chars[length] = 0;
  return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  UINT n = 0;
  while (text[n]) ++n;
  return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR s) {
  // free needs the block start, which lies one count field before the pointer that
  // SysAllocStringLen returned.
  if (s) std::free(reinterpret_cast<unsigned char*>(s) - sizeof(std::uint32_t));
}

UINT SysStringByteLen(BSTR s) {
  if (!s) return 0;
  std::uint32_t n;
  std::memcpy(&n, reinterpret_cast<unsigned char*>(s) - sizeof n, sizeof n);
  return n;
}

UINT SysStringLen(BSTR s) { return SysStringByteLen(s) / sizeof(OLECHAR); }

std::u16string Utf8ToUtf16(std::string_view in) { return codepage::utf8_to_utf16(in); }

std::string Utf16ToUtf8(std::u16string_view in) { return codepage::utf16_to_utf8(in); }

BSTR SysAllocStringUtf8(std::string_view utf8) {
  const std::u16string w = Utf8ToUtf16(utf8);
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

std::u16string_view BstrView(BSTR s) { return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view(); }

std::string BstrToUtf8(BSTR s) { return Utf16ToUtf8(BstrView(s)); }

}  // namespace platform::com
