// A typed link to a form's variable: one of eleven numeric types, each held as a
// std::optional (empty: "no value"), read and written as an extended-precision number.
// Writing a value the type cannot hold is refused, never truncated.
//
//   std::optional<std::uint8_t> speed;  TVariantEx link(speed);
//   link.Set(300);   // false, speed unchanged;  link.Set(12.6) -> speed == 13
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace ostrel64 {

enum TVexType : std::uint8_t {
  vexByte = 1, vexWord = 2, vexCardinal = 3, vexShortInt = 4, vexSmallInt = 5, vexInteger = 6,
  vexSingle = 7, vexDouble = 8, vexExtended = 9, vexReal = 10, vexCurrency = 11,
};

// A currency amount: the value times 10000.
struct TCurrency {
  std::int64_t scaled = 0;
  friend bool operator==(TCurrency, TCurrency) = default;
};

class TVariantEx {
 public:
  explicit TVariantEx(std::optional<std::uint8_t>& v) : ref_(&v), type_(vexByte) {}
  explicit TVariantEx(std::optional<std::uint16_t>& v) : ref_(&v), type_(vexWord) {}
  explicit TVariantEx(std::optional<std::uint32_t>& v) : ref_(&v), type_(vexCardinal) {}
  explicit TVariantEx(std::optional<std::int8_t>& v) : ref_(&v), type_(vexShortInt) {}
  explicit TVariantEx(std::optional<std::int16_t>& v) : ref_(&v), type_(vexSmallInt) {}
  explicit TVariantEx(std::optional<std::int32_t>& v) : ref_(&v), type_(vexInteger) {}
  explicit TVariantEx(std::optional<float>& v) : ref_(&v), type_(vexSingle) {}
  // vexDouble, or vexReal for the older real type (also 64-bit).
  explicit TVariantEx(std::optional<double>& v, TVexType type = vexDouble)
      : ref_(&v), type_(type == vexReal ? vexReal : vexDouble) {}
  explicit TVariantEx(std::optional<long double>& v) : ref_(&v), type_(vexExtended) {}
  explicit TVariantEx(std::optional<TCurrency>& v) : ref_(&v), type_(vexCurrency) {}

  static TVariantEx CreateInteger(std::optional<std::int32_t>& v) { return TVariantEx(v); }

  TVexType Type() const { return type_; }
  std::uint8_t SizeOf() const;

  // The variable's value (a currency as its amount), or nullopt for "no value".
  std::optional<long double> Get() const;
  // What Set would store for `v` (integers round to nearest, ties to even), or nullopt when
  // the type cannot hold it.
  std::optional<long double> Converted(long double v) const;
  bool CanHold(long double v) const { return Converted(v).has_value(); }
  // The smallest and largest value the type holds.
  long double Lowest() const { return Range().first; }
  long double Highest() const { return Range().second; }
  // Writes `v` (nullopt: no value). False, and the variable unchanged, when it does not fit.
  bool Set(std::optional<long double> v);

 private:
  std::pair<long double, long double> Range() const;
  std::variant<std::optional<std::uint8_t>*, std::optional<std::uint16_t>*,
               std::optional<std::uint32_t>*, std::optional<std::int8_t>*,
               std::optional<std::int16_t>*, std::optional<std::int32_t>*,
               std::optional<float>*, std::optional<double>*, std::optional<long double>*,
               std::optional<TCurrency>*>
      ref_;
  TVexType type_;
};

// Copies the value of `source` into `dest`, converted to its type; false when it does not fit.
bool VexConvert(TVariantEx& dest, const TVariantEx& source);

}  // namespace ostrel64
