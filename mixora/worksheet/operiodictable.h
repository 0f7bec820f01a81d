// The periodic table of the main program and the arithmetic on chemical formulas: molar
// mass of a compound and the concentration of it and of each of its elements.
//
//   mixora::TPeriodicTable table = mixora::TPeriodicTable::BuiltIn();   // throws if damaged
//   std::vector<mixora::TResultLine> lines; table.CalcConcentration("CuSO4(H2O)5", lines, 1000, 2.5);
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mixora/services/ostreamstr.h"

namespace mixora {

struct TElement {
  std::string symbol;         // at most 2 characters
  std::string name;           // at most 20
  float atomicMass = 0;       // g/mol
  std::string meltingPoint;   // text, at most 10
  std::string boilingPoint;   // text, at most 12
};

// One result line of a concentration calculation.
struct TCompoundEl {
  std::string symbol, name;
  float value = 0;            // in display units
  std::string units;          // "g/mL", "mg/mL", "ug/mL" or empty
  std::string meltingPoint, boilingPoint;
  float mass = 0;             // g/mol

  std::string GetText() const;      // "%s %.3f %s": name, value, units
  std::string GetMassText() const;  // value as "%.3f"
};

struct TResultLine {
  std::string text;
  std::optional<TCompoundEl> element;  // none on error and "Need ..." lines
};

// The element data resource is missing, short or damaged.
class EElementDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TPeriodicTable {
 public:
  // The table from the program's own element data, checked; throws EElementDataError.
  static TPeriodicTable BuiltIn();

  // Clears, then reads the count and that many elements (a count below 1 reads none).
  // Throws EStreamError naming the offset when the data is cut short.
  void LoadFromStream(TByteReader& r);
  int Count() const { return static_cast<int>(elements_.size()); }
  // 1-based; nullptr outside 1..Count.
  const TElement* GetElement(int number) const;
  void Clear() { elements_.clear(); }

  // Element number of the symbol in any case ("cu" finds Cu), 0 when none.
  int FindElement(std::string_view symbol) const;

  // Appends the result lines for a formula, a made-up volume (mL) and a raw mass (g).
  void CalcConcentration(std::string_view formula, std::vector<TResultLine>& lines,
                         double volumeMl, double rawMassG) const;

 private:
  std::vector<TElement> elements_;
};

// The element data resource compiled into the program (count + records, little-endian).
std::vector<std::byte> ElementDataResource();
// Checks a resource and returns its table; throws EElementDataError saying what is wrong.
TPeriodicTable LoadElementData(std::span<const std::byte> resource);

}  // namespace mixora
