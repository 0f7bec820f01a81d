// A decimal comma for the length of a test: in the C++ global locale, and in the C locale
// (printf, strtod) when the machine has such a locale; both are put back at the end.
//
//   platform::testing::CommaLocale comma;  EXPECT_EQ(FormatIniFloat(0.3), "0.3");
//   if (!comma.in_c_locale()) GTEST_SKIP() << "no decimal-comma locale";
#pragma once

#include <clocale>
#include <locale>

namespace platform::testing {

class CommaLocale {
 public:
  CommaLocale() : previous_(std::locale::global(std::locale(std::locale::classic(), new CommaPunct))) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
      if (std::setlocale(LC_NUMERIC, name)) {
        in_c_ = true;
        break;
      }
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(previous_);
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // True when the C locale has a decimal comma too (the machine has such a locale).
  bool in_c_locale() const { return in_c_; }

 private:
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  std::locale previous_;
  bool in_c_ = false;
};

}  // namespace platform::testing
