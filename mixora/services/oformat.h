// Text formatting with "%" placeholders, safe for format strings that come from files:
// a placeholder whose argument is missing or of the wrong kind is copied as it stands.
//
//   std::string s = mixora::Format("Rack %d %s needs to be placed", {3, "Bulk"});
//   // "Rack 3 Bulk needs to be placed"; Format("%d", {}) gives "%d".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace mixora {

// One argument: an integer, a floating-point number or a text.
class TFormatArg {
 public:
  TFormatArg(int v) : value_(static_cast<std::int64_t>(v)) {}
  TFormatArg(unsigned v) : value_(static_cast<std::int64_t>(v)) {}
  TFormatArg(long v) : value_(static_cast<std::int64_t>(v)) {}
  TFormatArg(long long v) : value_(static_cast<std::int64_t>(v)) {}
  TFormatArg(unsigned long v) : value_(static_cast<std::int64_t>(v)) {}
  TFormatArg(double v) : value_(v) {}
  TFormatArg(float v) : value_(static_cast<double>(v)) {}
  TFormatArg(const char* v) : value_(std::string(v ? v : "")) {}
  TFormatArg(std::string_view v) : value_(std::string(v)) {}
  TFormatArg(const std::string& v) : value_(v) {}
  TFormatArg(const void* p) : value_(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(p))) {}

  const std::variant<std::int64_t, double, std::string>& value() const { return value_; }

 private:
  std::variant<std::int64_t, double, std::string> value_;
};

// Placeholders: %[-][width][.precision]type with type d u x X s f e g n p and "%%";
// width and precision may be "*" (taken from the next integer argument). Numbers always
// use "." as decimal separator. Arguments are consumed in order; surplus ones are ignored.
std::string Format(std::string_view fmt, std::initializer_list<TFormatArg> args);

}  // namespace mixora
