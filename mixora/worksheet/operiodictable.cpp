/*
 * Loads the element table from its byte resource and uses it to turn a chemical formula, a raw
 * mass and a made-up volume into result lines. A Scanner splits the formula into brackets, numbers
 * and element symbols, and a recursive Parser turns these into element counts, multiplying the
 * counts of bracketed groups. CalcConcentration merges repeated elements, sums atomic masses into
 * the molar mass and shares the concentration among the elements by mass. LoadElementData checks a
 * loaded table before handing it out, and BuiltIn builds the table from the program's own
 * resource.
 */
#include "mixora/worksheet/operiodictable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "mixora/services/oformat.h"

namespace mixora {
namespace {

constexpr std::size_t kSymbolCap = 2, kNameCap = 20, kMeltingCap = 10, kBoilingCap = 12;
// Counts are kept at or below this, so a product of two counts stays far inside int64.
constexpr std::int64_t kMaxCount = 1000000000;  // atoms of one element in one formula

// A parse error: the message and the column where the offending token starts.
struct ParseError {
  int column;
  const char* message;
};

enum class Tok { End, Open, Close, Number, Element };

struct Token {
  Tok kind = Tok::End;
  int column = 0;
  std::string text;
  std::int64_t number = 0;
};

class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  // Returns false with `error` set on an invalid character.
  bool Next(Token& t, ParseError& error) {
    // Spaces, commas, hyphens and equals signs are skipped as separators, so "Cu-SO4" reads like
    // "CuSO4".
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == ',' || s_[pos_] == '-' || s_[pos_] == '='))
      ++pos_;
    t = Token{};
    // The column is 1-based. For End it is one past the last character.
    t.column = static_cast<int>(pos_) + 1;
    if (pos_ >= s_.size()) return true;
    const char c = s_[pos_];
    if (c == '(' || c == ')') {
      t.kind = c == '(' ? Tok::Open : Tok::Close;
      ++pos_;
      return true;
    }
    if (c >= '0' && c <= '9') {
      t.kind = Tok::Number;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
        // Digits past kMaxCount stick at kMaxCount + 1, so Count reports "Number too large"
        // instead of overflowing.
        t.number = std::min<std::int64_t>(t.number * 10 + (s_[pos_] - '0'), kMaxCount + 1);
        ++pos_;
      }
      return true;
    }
    if (c >= 'A' && c <= 'Z') {
      t.kind = Tok::Element;
      std::size_t start = pos_++;
      while (pos_ < s_.size() && s_[pos_] >= 'a' && s_[pos_] <= 'z') ++pos_;
      t.text = std::string(s_.substr(start, pos_ - start));
      return true;
    }
    error = {t.column, "Invalid character"};
    return false;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

struct Entry {
  int element;
  std::int64_t count;
};

// Recursive-descent parser over the scanner; fills the entries in order of appearance.
class Parser {
 public:
  Parser(const TPeriodicTable& table, std::string_view formula) : table_(table), scan_(formula) {}

  bool Parse(std::vector<Entry>& entries, ParseError& error) {
    entries_ = &entries;
    error_ = &error;
    // The first token is read before Sequence. A stray ")" left over at the top level is reported
    // as "Invalid compound".
    if (!Advance() || !Sequence(0)) return false;
    if (tok_.kind != Tok::End) return Fail("Invalid compound");
    return true;
  }

 private:
  bool Advance() { return scan_.Next(tok_, *error_); }
  bool Fail(const char* message) {
    *error_ = {tok_.column, message};
    return false;
  }

  bool Sequence(int depth) {
    if (!Item(depth)) return false;
    // A sequence is one or more items. It stops at ")", at a misplaced number or at the end.
    while (tok_.kind == Tok::Element || tok_.kind == Tok::Open) {
      if (!Item(depth)) return false;
    }
    return true;
  }

  // A number after an element or ")": at least 1; returns the count (1 when none follows).
  bool Count(std::int64_t& count, int& column) {
    count = 1;
    column = tok_.column;
    if (tok_.kind != Tok::Number) return true;
    // Only a literal 0 can land here, since scanned numbers are never negative.
    if (tok_.number < 1) return Fail("Number must be 1 or greater");
    if (tok_.number > kMaxCount) return Fail("Number too large");
    count = tok_.number;
    return Advance();
  }

  bool Item(int depth) {
    if (tok_.kind == Tok::Element) {
      // FindElement normalises letter case, and 0 means that no row has the symbol.
      const int element = table_.FindElement(tok_.text);
      if (element == 0) return Fail("Unknown element name");
      if (!Advance()) return false;
      std::int64_t count;
      int column;
      if (!Count(count, column)) return false;
      entries_->push_back({element, count});
      return true;
    }
    if (tok_.kind != Tok::Open) return Fail("Element or ( expected");
    // Bounds the recursion, so deeply nested brackets fail with an error instead of exhausting the
    // stack.
    if (depth > 100) return Fail("Too many nested brackets");
    // The group's entries start here. "Ca(OH)2" gives Ca 1, O 1 and H 1, and then O and H are
    // multiplied to 2.
    const std::size_t first = entries_->size();
    if (!Advance() || !Sequence(depth + 1)) return false;
    if (tok_.kind != Tok::Close) return Fail(") expected");
    if (!Advance()) return false;
    std::int64_t count;
    int column;
    if (!Count(count, column)) return false;
    for (std::size_t i = first; i < entries_->size(); ++i) {
      auto& e = (*entries_)[i];
      // Comparing against kMaxCount / count tests the product without computing it. The error
      // points at the multiplier's column.
      if (e.count > kMaxCount / count) {
        *error_ = {column, "Number too large"};
        return false;
      }
      e.count *= count;
    }
    return true;
  }

  const TPeriodicTable& table_;
  Scanner scan_;
  Token tok_;
  std::vector<Entry>* entries_ = nullptr;
  ParseError* error_ = nullptr;
};

void SetConcentration(TCompoundEl& el, double gPerMl) {
  // 0.2 gives 0.200 g/mL, 0.05 gives 50.000 mg/mL, and 0.00002 gives 20.000 ug/mL.
  if (gPerMl >= 0.1) {
    el.units = "g/mL";
    el.value = static_cast<float>(gPerMl);
  } else if (gPerMl >= 0.0001) {
    el.units = "mg/mL";
    el.value = static_cast<float>(gPerMl * 1000.0);
  } else {
    el.units = "ug/mL";
    el.value = static_cast<float>(gPerMl * 1000000.0);
  }
}

}  // namespace

std::string TCompoundEl::GetText() const { return Format("%s %.3f %s", {name, value, units}); }
std::string TCompoundEl::GetMassText() const { return Format("%.3f", {value}); }

void TPeriodicTable::LoadFromStream(TByteReader& r) {
  // Cleared first, so on a throw the table is left empty rather than half-filled.
  elements_.clear();
  // A negative count reads no elements, which LoadElementData then refuses as empty.
  const std::int32_t count = r.ReadI32("element count");
  std::vector<TElement> read;
  for (std::int32_t i = 0; i < count; ++i) {
    TElement e;
    e.symbol = ReadShortStreamString(r, kSymbolCap);
    e.name = ReadShortStreamString(r, kNameCap);
    e.atomicMass = r.ReadSingle("atomic mass");
    e.meltingPoint = ReadShortStreamString(r, kMeltingCap);
    e.boilingPoint = ReadShortStreamString(r, kBoilingCap);
    read.push_back(std::move(e));
  }
  elements_ = std::move(read);
}

const TElement* TPeriodicTable::GetElement(int number) const {
  if (number < 1 || number > Count()) return nullptr;
  return &elements_[static_cast<std::size_t>(number - 1)];
}

int TPeriodicTable::FindElement(std::string_view symbol) const {
  std::string wanted(symbol);
  // "cU" becomes "Cu", and the first row with that symbol wins.
  for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!wanted.empty()) wanted[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(wanted[0])));
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    if (elements_[i].symbol == wanted) return static_cast<int>(i) + 1;
  }
  return 0;
}

void TPeriodicTable::CalcConcentration(std::string_view formula, std::vector<TResultLine>& lines,
                                       double volumeMl, double rawMassG) const {
  if (!formula.empty()) {
    std::vector<Entry> entries;
    ParseError error{};
    // A parse error gives a single line: "Cu2O0" yields "col 5 - Number must be 1 or greater".
    if (!Parser(*this, formula).Parse(entries, error)) {
      lines.push_back({Format("col %d - %s", {error.column, error.message}), std::nullopt});
    } else {
      // Merge repeated elements into their first appearance.
      std::vector<Entry> merged;
      // Merged order follows first appearance: "HOH" gives H 2, then O 1.
      for (const Entry& e : entries) {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const Entry& m) { return m.element == e.element; });
        if (it == merged.end()) merged.push_back(e);
        else it->count += e.count;
      }
      double molar = 0;
      std::vector<double> parts;
      for (const Entry& e : merged) {
        // Element numbers come from FindElement over this same table, so GetElement finds each
        // one.
        parts.push_back(static_cast<double>(GetElement(e.element)->atomicMass) * static_cast<double>(e.count));
        molar += parts.back();
      }
      // A zero molar mass, as for a formula of elements whose table mass is 0, would otherwise
      // divide by zero below.
      if (volumeMl > 0 && !(molar > 0)) {
        lines.push_back({"Molar mass of the compound is 0: no concentration can be given", std::nullopt});
      } else {
        TCompoundEl compound;
        compound.symbol = compound.name = std::string(formula);
        compound.mass = static_cast<float>(molar);
        // For H2O with 1 g in 100 mL this is 0.01 g/mL, shown as 10.000 mg/mL. The molar mass is
        // 18.01534, and hydrogen's share is 2.01594 / 18.01534 × 0.01 ≈ 0.001119 g/mL, shown as
        // 1.119 mg/mL.
        if (volumeMl > 0) SetConcentration(compound, rawMassG / volumeMl);
        lines.push_back({compound.GetText(), compound});
        for (std::size_t i = 0; i < merged.size(); ++i) {
          const TElement& el = *GetElement(merged[i].element);
          TCompoundEl line;
          line.symbol = el.symbol;
          line.name = el.name;
          line.meltingPoint = el.meltingPoint;
          line.boilingPoint = el.boilingPoint;
          line.mass = static_cast<float>(parts[i]);
          if (volumeMl > 0) SetConcentration(line, parts[i] / molar * rawMassG / volumeMl);
          lines.push_back({line.GetText(), line});
        }
      }
    }
  }
  // The "Need" lines come after any results and only for an exactly empty or zero input. A
  // negative volume gives neither a concentration nor a line.
  if (formula.empty()) lines.push_back({"Need compound formula", std::nullopt});
  if (rawMassG == 0) lines.push_back({"Need raw mass", std::nullopt});
  if (volumeMl == 0) lines.push_back({"Need made up volume", std::nullopt});
}

TPeriodicTable LoadElementData(std::span<const std::byte> resource) {
  TPeriodicTable table;
  TByteReader r(resource);
  try {
    // Stream errors are rethrown as EElementDataError that names the resource as damaged.
    table.LoadFromStream(r);
  } catch (const EStreamError& e) {
    throw EElementDataError(std::string("Element data resource is damaged: ") + e.what());
  }
  if (table.Count() < 1)
    throw EElementDataError("Element data resource is damaged: it holds no elements");
  // Leftover bytes mean the count and the contents disagree.
  if (r.Remaining() != 0) {
    throw EElementDataError(Format("Element data resource is damaged: %d unexpected bytes after element %d",
                                   {static_cast<long long>(r.Remaining()), table.Count()}));
  }
  for (int i = 1; i <= table.Count(); ++i) {
    const TElement& e = *table.GetElement(i);
    // A mass of 0 is allowed for elements without one. isfinite catches NaN, for which both range
    // comparisons would be false.
    if (e.symbol.empty() || !std::isfinite(e.atomicMass) || e.atomicMass < 0 || e.atomicMass > 1000) {
      throw EElementDataError(
          Format("Element data resource is damaged: element %d has no symbol or a bad mass", {i}));
    }
  }
  return table;
}

TPeriodicTable TPeriodicTable::BuiltIn() {
  // The built-in resource is built in memory and passes the same checks as any other.
  const std::vector<std::byte> resource = ElementDataResource();
  return LoadElementData(resource);
}

}  // namespace mixora
