/*
 * Fills the blank lines after the last non-empty line by repeating the seed lines above in turn
 * and counting on their numbers. Each seed is cut into runs of letters, digits and other
 * characters. A run position is counted on only when every non-empty seed has digits there with a
 * steady gap; other positions are copied. The increments for each seed are worked out first, and
 * then each new line is built from its seed's sections, which are updated in place so the count
 * keeps growing.
 */
#include "mixora/worksheet/OAutoFill.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace mixora {
namespace {

constexpr std::size_t kSections = 10;
constexpr std::size_t kMaxDigits = 18;  // longer runs of digits are not taken as numbers

// What a seed's section is made of: a seed is cut where the class of its characters changes,
// and only digit sections can continue as a series.
enum class TSectionClass { kMissing, kLetters, kDigits, kOther };

TSectionClass ClassOf(char c) {
  if (c >= '0' && c <= '9') return TSectionClass::kDigits;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return TSectionClass::kLetters;
  return TSectionClass::kOther;
}

TSectionClass SectionClass(const std::string& s) { return s.empty() ? TSectionClass::kMissing : ClassOf(s[0]); }

// Takes only a full run of 1 to 18 digits, which always fits in an int64.
bool ToNumber(const std::string& digits, std::int64_t& out) {
  if (digits.empty() || digits.size() > kMaxDigits) return false;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return ec == std::errc() && p == digits.data() + digits.size();
}

// Splits a seed at each change of character class, so "R12a" gives "R", "12" and "a".
std::vector<std::string> Cut(const std::string& seed) {
  std::vector<std::string> sections;
  for (char c : seed) {
    if (sections.empty() || ClassOf(sections.back().back()) != ClassOf(c)) {
      if (sections.size() == kSections) break;  // the rest of the seed is dropped
      sections.emplace_back();
    }
    sections.back() += c;
  }
  return sections;
}

}  // namespace

bool TAutoFill::Fill(std::vector<std::string>& lines) const {
  if (lines.empty()) return false;
  std::size_t seedCount = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // seedCount ends one past the last non-empty line. Blank lines before that line stay seeds,
    // and only the lines after it are filled.
    if (!lines[i].empty()) seedCount = i + 1;
  }
  // With no seed at all, DefaultText becomes the first line and the only seed.
  if (seedCount == 0) {
    if (DefaultText.empty()) return false;
    lines[0] = DefaultText;
    seedCount = 1;
  }
  // If no blank line follows the seeds, there is nothing to fill.
  if (seedCount == lines.size()) return false;

  std::vector<std::vector<std::string>> sections(seedCount);
  std::vector<std::array<std::int64_t, kSections>> increments(seedCount);
  std::vector<std::size_t> nonEmpty;
  for (std::size_t i = 0; i < seedCount; ++i) {
    sections[i] = Cut(lines[i]);
    increments[i].fill(0);
    if (!lines[i].empty()) nonEmpty.push_back(i);
  }

  for (std::size_t s = 0; s < kSections && !CopyOnly; ++s) {
    int looked = 0;
    TSectionClass prevClass = TSectionClass::kMissing;
    bool stopped = false;
    std::int64_t first = 0, last = 0, step = 0;
    for (std::size_t i : nonEmpty) {
      const std::string section = s < sections[i].size() ? sections[i][s] : std::string();
      const TSectionClass cls = SectionClass(section);
      // A position counts only if every non-empty seed has a section there, all of the same class.
      if (cls == TSectionClass::kMissing || (looked > 0 && cls != prevClass)) {
        stopped = true;
        break;
      }
      if (cls == TSectionClass::kDigits) {
        std::int64_t n;
        // Numbers may not fall, and every rise must equal the first rise; equal numbers pass
        // without setting the step.
        if (!ToNumber(section, n) || (looked > 0 && n < last)) {
          stopped = true;
          break;
        }
        if (looked > 0 && n - last > 0) {
          if (step == 0) step = n - last;
          else if (n - last != step) {
            stopped = true;
            break;
          }
        }
        if (looked == 0) first = n;
        last = n;
      }
      prevClass = cls;
      ++looked;
    }
    if (looked == 0 || stopped || prevClass != TSectionClass::kDigits) continue;
    // For example, a single seed "A1B2" fills the next lines with "A1B3" and "A1B4", and the loop
    // over positions then ends.
    if (nonEmpty.size() == 1) {
      // A single seed continues its last number only.
      const std::size_t seed = nonEmpty[0];
      std::size_t target = s;
      for (std::size_t k = 0; k < sections[seed].size(); ++k) {
        if (SectionClass(sections[seed][k]) == TSectionClass::kDigits) target = k;
      }
      increments[seed][target] = 1;
      break;
    }
    // Each seed moves by the whole span of the seeds plus one step. Seeds "R1", "R2" and "R3" each
    // get 2 + 1 = 3, so the next lines read "R4", "R5" and "R6". Equal seeds get 0 and are copied.
    for (auto& inc : increments) inc[s] = (last - first) + step;
  }

  // Seeds are used in turn, each time from its last written value, so the fourth new R line reads
  // "R7".
  for (std::size_t line = seedCount, seed = 0; line < lines.size(); ++line, seed = (seed + 1) % seedCount) {
    std::string text;
    for (std::size_t s = 0; s < sections[seed].size(); ++s) {
      std::string& section = sections[seed][s];
      std::int64_t n;
      if (increments[seed][s] != 0 && SectionClass(section) == TSectionClass::kDigits && ToNumber(section, n)) {
        std::string digits = std::to_string(n + increments[seed][s]);
        // Zero padding keeps the seed's width: "007" plus 1 gives "008", while "099" grows to
        // "100".
        if (digits.size() < section.size()) digits.insert(0, section.size() - digits.size(), '0');
        section = digits;
      }
      text += section;
    }
    lines[line] = text;
  }
  return true;
}

}  // namespace mixora
