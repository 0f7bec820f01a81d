// COM strings (length-prefixed UTF-16, char16_t), the task allocator that every module of a
// process shares, and UTF-8 <-> UTF-16 conversion at the edge.
//
//   platform::com::Bstr name("Ostrel64");            // owns a BSTR
//   std::string back = platform::com::BstrToUtf8(name.get());
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/types.h"

namespace platform::com {

// Memory that crosses a module boundary (LPSTR results, for example).
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* p);

BSTR SysAllocString(const OLECHAR* text);  // zero-terminated; nullptr gives nullptr
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);  // text may be nullptr: zero-filled
void SysFreeString(BSTR s);
UINT SysStringLen(BSTR s);  // 0 for nullptr
UINT SysStringByteLen(BSTR s);

// Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

BSTR SysAllocStringUtf8(std::string_view utf8);
std::string BstrToUtf8(BSTR s);  // nullptr counts as the empty text
std::u16string_view BstrView(BSTR s);

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::string_view utf8) : s_(SysAllocStringUtf8(utf8)) {}
  explicit Bstr(std::u16string_view text) : s_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  static Bstr Adopt(BSTR s) {
    Bstr b;
    b.s_ = s;
    return b;
  }
  Bstr(const Bstr& o) : s_(o.s_ ? SysAllocStringLen(o.s_, SysStringLen(o.s_)) : nullptr) {}
  Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  Bstr& operator=(Bstr o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Bstr() { SysFreeString(s_); }

  BSTR get() const { return s_; }
  BSTR release() { return std::exchange(s_, nullptr); }
  BSTR* put() {
    SysFreeString(std::exchange(s_, nullptr));
    return &s_;
  }
  UINT length() const { return SysStringLen(s_); }
  std::string utf8() const { return BstrToUtf8(s_); }

 private:
  BSTR s_ = nullptr;
};

}  // namespace platform::com
