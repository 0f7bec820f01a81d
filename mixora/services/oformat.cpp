/*
 * Expands "%" placeholders against a list of typed arguments without trusting the format text.
 * Format walks the text, copies plain characters, turns "%%" into "%", and hands each placeholder
 * to ParseSpec. ParseSpec's star fields pull integers through a callback. The matching argument is
 * then rendered by Integer, Floating or the string case and padded by Pad. Arguments are taken in
 * order through one index that moves only when a placeholder succeeds, so a rejected placeholder
 * is copied literally and leaves its argument for the next one.
 */
#include "mixora/services/oformat.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace mixora {
namespace {

// Parsed placeholder; width and precision stay -1 when absent, and type is the character after
// them.
struct Spec {
  bool left = false;
  int width = -1;
  int precision = -1;
  char type = 0;
};

// Parses one placeholder starting after "%"; returns the end index or npos when malformed.
// Star fields take integer arguments through `next_int`.
template <typename NextInt>
std::size_t ParseSpec(std::string_view fmt, std::size_t i, Spec& spec, NextInt next_int) {
  // Reads digits or a star into `out`; no digits at all is not an error and leaves `out`
  // unchanged. Digit runs that overflow int or exceed 4096 fail the placeholder.
  auto read_number = [&](int& out) -> bool {
    if (i < fmt.size() && fmt[i] == '*') {
      ++i;
      return next_int(out);
    }
    std::size_t start = i;
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') ++i;
    if (i == start) return true;
    auto [p, ec] = std::from_chars(fmt.data() + start, fmt.data() + i, out);
    return ec == std::errc() && p == fmt.data() + i && out <= 4096;
  };
  // Example: for "%-8.3f" this sets left, width 8, precision 3 and type 'f', and returns the index
  // just past 'f'.
  if (i < fmt.size() && fmt[i] == '-') {
    spec.left = true;
    ++i;
  }
  if (!read_number(spec.width)) return std::string_view::npos;
  if (i < fmt.size() && fmt[i] == '.') {
    ++i;
    // A bare "." means precision 0, as in "%.f".
    spec.precision = 0;
    if (!read_number(spec.precision)) return std::string_view::npos;
  }
  // A placeholder cut off by the end of the text, such as a trailing "%", has no type and is
  // malformed.
  if (i >= fmt.size()) return std::string_view::npos;
  spec.type = fmt[i];
  return i + 1;
}

void Pad(std::string& out, const std::string& body, const Spec& spec) {
  // An absent or negative width, or a body already as long as the width, gives fill <= 0 and no
  // padding.
  const int fill = spec.width - static_cast<int>(body.size());
  if (fill > 0 && !spec.left) out.append(static_cast<std::size_t>(fill), ' ');
  out += body;
  if (fill > 0 && spec.left) out.append(static_cast<std::size_t>(fill), ' ');
}

std::string Integer(std::int64_t v, const Spec& spec) {
  char buf[80];
  // For integers precision is a minimum digit count, capped at 60 so the result fits buf.
  const int digits = spec.precision < 0 ? 1 : std::min(spec.precision, 60);
  switch (spec.type) {
    case 'x':
      // Negative values print as their 64-bit two's complement, so -1 gives sixteen 'f' digits.
      std::snprintf(buf, sizeof buf, "%.*" PRIx64, digits, static_cast<std::uint64_t>(v));
      break;
    case 'X':
    case 'p':
      // 'p' ignores precision and always pads to at least 8 uppercase hex digits: 26 prints as
      // 0000001A.
      std::snprintf(buf, sizeof buf, "%.*" PRIX64, spec.type == 'p' ? 8 : digits,
                    static_cast<std::uint64_t>(v));
      break;
    case 'u':
      std::snprintf(buf, sizeof buf, "%.*" PRIu64, digits, static_cast<std::uint64_t>(v));
      break;
    default:
      std::snprintf(buf, sizeof buf, "%.*" PRId64, digits, v);
  }
  return buf;
}

std::string Floating(double v, const Spec& spec) {
  // std::to_chars ignores the C locale, so the separator is always ".".
  char buf[400];
  // Default precision is 15 significant digits for 'g' and 2 decimals otherwise; 'n' is formatted
  // exactly like 'f'.
  const int prec = spec.precision < 0 ? (spec.type == 'g' ? 15 : 2) : std::min(spec.precision, 60);
  std::chars_format f = std::chars_format::fixed;
  if (spec.type == 'e') f = std::chars_format::scientific;
  if (spec.type == 'g') f = std::chars_format::general;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, f, prec);
  // A result that does not fit the buffer comes back as "NAN".
  if (ec != std::errc()) return "NAN";
  return std::string(buf, end);
}

}  // namespace

std::string Format(std::string_view fmt, std::initializer_list<TFormatArg> args) {
  std::vector<const TFormatArg*> list;
  for (const auto& a : args) list.push_back(&a);
  std::size_t next = 0;
  std::string out;
  out.reserve(fmt.size() + 16);
  std::size_t i = 0;
  while (i < fmt.size()) {
    const char c = fmt[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // Star arguments are taken from this tentative index; `next` moves past them and the value
    // only once the whole placeholder succeeds.
    std::size_t consumed = next;
    auto next_int = [&](int& v) -> bool {
      if (consumed >= list.size()) return false;
      const auto* n = std::get_if<std::int64_t>(&list[consumed]->value());
      if (!n || *n < -4096 || *n > 4096) return false;
      v = static_cast<int>(*n);
      ++consumed;
      return true;
    };
    Spec spec;
    const std::size_t end = ParseSpec(fmt, i + 1, spec, next_int);
    const std::string_view placeholder =
        fmt.substr(i, end == std::string_view::npos ? fmt.size() - i : end - i);
    auto literal = [&] {
      out += placeholder;
      i += placeholder.size();
    };
    // Malformed placeholders, and those with no argument left after their star fields, are copied
    // as written, so "100%" stays "100%".
    if (end == std::string_view::npos || consumed >= list.size()) {
      literal();
      continue;
    }
    if (spec.width < 0 && spec.left) spec.width = 0;
    const auto& value = list[consumed]->value();
    std::string body;
    bool ok = true;
    switch (spec.type) {
      case 'd':
      case 'u':
      case 'x':
      case 'X':
      case 'p':
        if (const auto* n = std::get_if<std::int64_t>(&value)) body = Integer(*n, spec);
        else ok = false;
        break;
      case 'f':
      case 'e':
      case 'g':
      case 'n':
        if (const auto* d = std::get_if<double>(&value)) body = Floating(*d, spec);
        else if (const auto* n = std::get_if<std::int64_t>(&value))
          body = Floating(static_cast<double>(*n), spec);
        else ok = false;
        break;
      case 's':
        if (const auto* s = std::get_if<std::string>(&value)) {
          // Precision truncates the text to that many bytes.
          body = spec.precision >= 0 && static_cast<std::size_t>(spec.precision) < s->size()
                     ? s->substr(0, static_cast<std::size_t>(spec.precision))
                     : *s;
        } else {
          ok = false;
        }
        break;
      default:
        ok = false;
    }
    // A kind mismatch is copied literally and consumes nothing. Example: Format("%d %s", {"x"})
    // keeps "%d", then "%s" takes "x", giving "%d x".
    if (!ok) {
      literal();
      continue;
    }
    // Example: Format("%*d", {5, 42}) takes 5 as width and 42 as value, sets next to 2 and appends
    // "   42".
    next = consumed + 1;
    Pad(out, body, spec);
    i = end;
  }
  return out;
}

}  // namespace mixora
