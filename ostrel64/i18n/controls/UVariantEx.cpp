/*
 * TVariantEx holds a pointer to one optional numeric variable and reads and writes it as a long
 * double. Set first asks Converted, which rounds integers and currency and checks the type's
 * range, so a refused value leaves the variable untouched. Get and Range translate a currency
 * between its scaled integer and its amount. VexConvert feeds one link's Get into another link's
 * Set.
 */
#include "ostrel64/i18n/controls/UVariantEx.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace ostrel64 {

namespace {

template <class T>
struct Bounds {
  static long double Lowest() { return static_cast<long double>(std::numeric_limits<T>::lowest()); }
  static long double Highest() { return static_cast<long double>(std::numeric_limits<T>::max()); }
};

// Currency keeps four decimals: a scaled value of 12345 is the amount 1.2345.
constexpr long double kCurrencyScale = 10000.0L;

// Nearest integer, ties to even, whatever rounding mode the process runs in.
long double RoundEven(long double v) {
  const long double f = std::floor(v);
  const long double diff = v - f;
  if (diff > 0.5L) return f + 1;
  if (diff < 0.5L) return f;
  // Ties: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, fmod -1) gives -2.
  return std::fmod(f, 2.0L) == 0 ? f : f + 1;
}

}  // namespace

std::uint8_t TVariantEx::SizeOf() const {
  switch (type_) {
    case vexByte: case vexShortInt: return 1;
    case vexWord: case vexSmallInt: return 2;
    case vexCardinal: case vexInteger: case vexSingle: return 4;
    case vexDouble: case vexReal: case vexCurrency: return 8;
    case vexExtended: return 10;
  }
  return 0;
}

std::optional<long double> TVariantEx::Get() const {
  return std::visit(
      [](auto* p) -> std::optional<long double> {
        if (!p->has_value()) return std::nullopt;
        using T = typename std::remove_reference_t<decltype(*p)>::value_type;
        if constexpr (std::is_same_v<T, TCurrency>)
          return static_cast<long double>((*p)->scaled) / kCurrencyScale;
        else
          return static_cast<long double>(**p);
      },
      ref_);
}

// The type's smallest and largest value (a currency's as amounts).
std::pair<long double, long double> TVariantEx::Range() const {
  return std::visit(
      [](auto* p) -> std::pair<long double, long double> {
        using T = typename std::remove_reference_t<decltype(*p)>::value_type;
        if constexpr (std::is_same_v<T, TCurrency>)
          return {static_cast<long double>(std::numeric_limits<std::int64_t>::lowest()) /
                      kCurrencyScale,
                  static_cast<long double>(std::numeric_limits<std::int64_t>::max()) /
                      kCurrencyScale};
        else
          return {Bounds<T>::Lowest(), Bounds<T>::Highest()};
      },
      ref_);
}

std::optional<long double> TVariantEx::Converted(long double v) const {
  // NaN compares false with every bound, so without this check it would pass the range tests
  // below.
  if (!std::isfinite(v)) return std::nullopt;
  return std::visit(
      [v](auto* p) -> std::optional<long double> {
        using T = typename std::remove_reference_t<decltype(*p)>::value_type;
        if constexpr (std::is_same_v<T, TCurrency>) {
          // For 1.23456, s is 12345.6, which rounds to 12346, giving 1.2346.
          const long double s = RoundEven(v * kCurrencyScale);
          // 2^63 is exact in long double; the largest int64 is one below it.
          if (s < -9223372036854775808.0L || s >= 9223372036854775808.0L) return std::nullopt;
          return s / kCurrencyScale;
        } else if constexpr (std::is_integral_v<T>) {
          const long double r = RoundEven(v);
          // Rounding happens before the check: for an 8-bit unsigned type 254.5 gives 254, while
          // 255.5 gives 256 and is refused.
          if (r < Bounds<T>::Lowest() || r > Bounds<T>::Highest()) return std::nullopt;
          return r;
        } else {
          if (v < Bounds<T>::Lowest() || v > Bounds<T>::Highest()) return std::nullopt;
          // The round trip through T returns what the variable would actually store, for example
          // with float's coarser precision.
          return static_cast<long double>(static_cast<T>(v));
        }
      },
      ref_);
}

bool TVariantEx::Set(std::optional<long double> v) {
  std::optional<long double> c;
  if (v) {
    c = Converted(*v);
    // Converting before writing is what leaves the variable unchanged on refusal.
    if (!c) return false;
  }
  std::visit(
      [&c](auto* p) {
        using T = typename std::remove_reference_t<decltype(*p)>::value_type;
        // A nullopt clears the variable. Otherwise *c is already rounded and in range, and a
        // currency is rounded again from its amount to recover its exact scaled integer.
        if (!c) {
          p->reset();
        } else if constexpr (std::is_same_v<T, TCurrency>) {
          *p = TCurrency{static_cast<std::int64_t>(RoundEven(*c * kCurrencyScale))};
        } else {
          *p = static_cast<T>(*c);
        }
      },
      ref_);
  return true;
}

// An empty source clears dest and returns true.
bool VexConvert(TVariantEx& dest, const TVariantEx& source) { return dest.Set(source.Get()); }

}  // namespace ostrel64
