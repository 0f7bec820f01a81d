/*
 * Writes and reads decimal numbers through std::to_chars and std::from_chars, which ignore the
 * process locale, so "." is the separator whatever the locale is. FormatFixed left-pads its text
 * with blanks to the wanted width. ParseNumberList walks the comma-separated fields in order and
 * returns either every value or an error naming the first bad field and its offset, never a
 * partial list.
 */
#include "ostrel64/link/InstrumentNumbers.h"

#include <charconv>
#include <cmath>

namespace ostrel64 {

std::string FormatFixed(double value, int decimals, int width) {
  char buf[128];
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string s = ec == std::errc() ? std::string(buf, end) : std::string(std::isnan(value) ? "nan" : "inf");
  // Padding only widens: FormatFixed(0.0003, 6, 7) gives "0.000300", already 8 characters, so
  // nothing is added, while a width of 10 puts two blanks in front.
  if (width > 0 && s.size() < static_cast<std::size_t>(width))
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

TParsedNumbers ParseNumberList(std::string_view text, std::size_t count) {
  TParsedNumbers r;
  std::size_t pos = 0;
  // With count 0 the loop never runs, so any text, even non-empty text, gives an empty success.
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t comma = text.find(',', pos);
    const std::size_t stop = comma == std::string_view::npos ? text.size() : comma;
    std::string_view field = text.substr(pos, stop - pos);
    std::size_t lead = 0;
    while (lead < field.size() && field[lead] == ' ') ++lead;
    // The offset points at the number itself, after blanks and a '+': in "1, x" the second field
    // starts at 2, so the error names offset 3.
    std::size_t offset = pos + lead;
    field.remove_prefix(lead);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    // std::from_chars takes no leading '+', so it is stripped here and "+2" reads as 2.
    if (!field.empty() && field.front() == '+') {
      field.remove_prefix(1);
      ++offset;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    // The end check refuses trailing text such as "1.5x"; isfinite refuses "inf" and "nan", which
    // from_chars would accept.
    if (field.empty() || ec != std::errc() || end != field.data() + field.size() ||
        !std::isfinite(v)) {
      r.error = "number " + std::to_string(i + 1) + " at offset " + std::to_string(offset) +
                " (\"" + std::string(field) + "\") is not a decimal number";
      r.values.clear();
      return r;
    }
    r.values.push_back(v);
    // Every number but the last must be followed by a comma and the last must not be: "1,2" with
    // count 3 fails with "expected 3 numbers, found 2".
    if (i + 1 < count) {
      if (comma == std::string_view::npos) {
        r.error = "expected " + std::to_string(count) + " numbers, found " + std::to_string(i + 1);
        r.values.clear();
        return r;
      }
      pos = comma + 1;
    } else if (comma != std::string_view::npos) {
      r.error = "more than " + std::to_string(count) + " numbers (extra text at offset " +
                std::to_string(comma) + ")";
      r.values.clear();
      return r;
    }
  }
  return r;
}

}  // namespace ostrel64
