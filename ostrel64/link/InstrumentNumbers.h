// Numbers on the instrument's serial line: always written and read with "." as the decimal
// separator, whatever the process locale.
//
//   std::string s = FormatFixed(0.0003, 6, 7);            // "0.000300"
//   TParsedNumbers p = ParseNumberList("1.5,2,-3", 3);    // p.values == {1.5, 2, -3}
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel64 {

// printf's "%<width>.<decimals>f", but locale-independent.
std::string FormatFixed(double value, int decimals, int width = 0);

struct TParsedNumbers {
  std::vector<double> values;
  std::string error;  // empty on success, else what was wrong and where
  bool ok() const { return error.empty(); }
};

// Exactly `count` comma-separated decimal numbers, blanks around each allowed.
TParsedNumbers ParseNumberList(std::string_view text, std::size_t count);

}  // namespace ostrel64
