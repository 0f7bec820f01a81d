/*
 * Checks the built-in TPeriodicTable: element rows and symbol look-up, refusal of a damaged
 * element data resource, and CalcConcentration. For the latter it covers molar masses and
 * concentrations, formula errors with their column, ignored separators, and the "Need" lines for
 * missing input. One shared table built on first use serves every test. Expected values are worked
 * out by hand from the table's atomic masses.
 */
#include "mixora/worksheet/operiodictable.h"

#include <gtest/gtest.h>

namespace {

using namespace mixora;

// Built once on first call and then shared, so the tests do not rebuild the table each time.
const TPeriodicTable& Table() {
  static const TPeriodicTable table = TPeriodicTable::BuiltIn();
  return table;
}

TEST(PeriodicTable, BuiltInRowsAndLookUp) {
  const auto& t = Table();
  // Element numbers run from 1 to 106; 0 and 107 are outside and give nullptr below.
  ASSERT_EQ(t.Count(), 106);
  struct Row {
    int number;
    const char* symbol;
    const char* name;
    float mass;
    const char* melting;
    const char* boiling;
  } rows[] = {
      {1, "H", "Hydrogen", 1.00797f, "-259.2", "-252.7"},
      {2, "He", "Helium", 4.0026f, "-269.7", "-268.9"},
      {5, "B", "Boron", 10.811f, "(2030)", "---"},
      {101, "Md", "Mendelevium", 0.0f, "---", "---"},
      {106, "Uh", "Unnilhexium", 0.0f, "---", "---"},
  };
  for (const auto& r : rows) {
    const TElement* e = t.GetElement(r.number);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->symbol, r.symbol);
    EXPECT_EQ(e->name, r.name);
    EXPECT_FLOAT_EQ(e->atomicMass, r.mass);
    EXPECT_EQ(e->meltingPoint, r.melting);
    EXPECT_EQ(e->boilingPoint, r.boiling);
  }
  EXPECT_EQ(t.GetElement(0), nullptr);
  EXPECT_EQ(t.GetElement(107), nullptr);
  // Symbol look-up ignores case, and an unknown or empty symbol gives 0.
  EXPECT_EQ(t.FindElement("cu"), 29);
  EXPECT_EQ(t.FindElement("CU"), 29);
  EXPECT_EQ(t.FindElement("Up"), 104);  // 104 and 105 share the symbol
  EXPECT_EQ(t.FindElement("Xx"), 0);
  EXPECT_EQ(t.FindElement(""), 0);
}

TEST(PeriodicTable, DamagedResourceIsRefused) {
  // Four damaged copies of the resource: the last 3 bytes cut off, one byte added, four zero
  // bytes, and no bytes at all.
  std::vector<std::byte> good = ElementDataResource();
  std::vector<std::byte> cut(good.begin(), good.end() - 3);
  std::vector<std::byte> extra = good;
  extra.push_back(std::byte{0});
  std::vector<std::byte> empty(4, std::byte{0});
  std::vector<std::byte> none;
  std::vector<std::byte> noSymbol = good;
  noSymbol[4] = std::byte{0};  // hydrogen's symbol length: its letter becomes the name length
  for (const auto* bytes : {&cut, &extra, &empty, &none, &noSymbol}) {
    EXPECT_THROW(LoadElementData(*bytes), EElementDataError) << bytes->size();
  }
  // EXPECT_THROW above already fails if nothing is thrown; this block checks only the message
  // wording and that it names an offset.
  try {
    LoadElementData(cut);
  } catch (const EElementDataError& e) {
    EXPECT_NE(std::string(e.what()).find("Element data resource is damaged"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
  }
}

struct Expect {
  const char* symbol;
  double mass;  // g/mol, hand-computed from the table's atomic masses
  double value;
  const char* units;
};

// Each result line must carry an element whose symbol, molar mass (within 1e-3), value (within
// 5e-4) and units match, and whose text equals the element's own GetText.
void CheckLines(const char* formula, double volume, double raw, std::vector<Expect> expected) {
  std::vector<TResultLine> lines;
  Table().CalcConcentration(formula, lines, volume, raw);
  ASSERT_EQ(lines.size(), expected.size()) << formula;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(lines[i].element) << formula << " line " << i << ": " << lines[i].text;
    const TCompoundEl& el = *lines[i].element;
    EXPECT_EQ(el.symbol, expected[i].symbol) << formula;
    EXPECT_NEAR(el.mass, expected[i].mass, 1e-3) << formula << " " << el.symbol;
    EXPECT_NEAR(el.value, expected[i].value, 5e-4) << formula << " " << el.symbol;
    EXPECT_EQ(el.units, expected[i].units) << formula << " " << el.symbol;
    EXPECT_EQ(lines[i].text, el.GetText());
  }
}

// Raw mass is in grams and volume in mL: 2.5 g of copper sulphate in 100 mL is 25 mg/mL, and each
// element gets the share its mass has of the molar mass, e.g. Cu 25 × 63.546 / 249.6843. Each
// element line picks its own unit, as with 0.1 g/mL giving element lines in mg/mL.
TEST(PeriodicTable, MolarMassAndConcentrations) {
  // H 1.00797, O 15.9994: water 18.01534 g/mol.
  CheckLines("H2O", 1000, 1,
             {{"H2O", 18.01534, 1.000, "mg/mL"}, {"H", 2.01594, 0.11190, "mg/mL"}, {"O", 15.9994, 0.88810, "mg/mL"}});
  // Cu 63.546, S 32.064; O 4 + 5 = 9, H 10: 63.546 + 32.064 + 143.9946 + 10.0797 = 249.6843.
  CheckLines("CuSO4(H2O)5", 100, 2.5,
             {{"CuSO4(H2O)5", 249.6843, 25.0, "mg/mL"},
              {"Cu", 63.546, 25.0 * 63.546 / 249.6843, "mg/mL"},
              {"S", 32.064, 25.0 * 32.064 / 249.6843, "mg/mL"},
              {"O", 143.9946, 25.0 * 143.9946 / 249.6843, "mg/mL"},
              {"H", 10.0797, 25.0 * 10.0797 / 249.6843, "mg/mL"}});
  // N 2, H 8, S 1, O 4 in order of first appearance; 1 g in 10 mL = 0.1 g/mL.
  CheckLines("(NH4)2SO4", 10, 1,
             {{"(NH4)2SO4", 132.1392, 0.1, "g/mL"},
              {"N", 28.0134, 0.1 * 28.0134 / 132.1392 * 1000, "mg/mL"},
              {"H", 8.06376, 0.1 * 8.06376 / 132.1392 * 1000, "mg/mL"},
              {"S", 32.064, 0.1 * 32.064 / 132.1392 * 1000, "mg/mL"},
              {"O", 63.9976, 0.1 * 63.9976 / 132.1392 * 1000, "mg/mL"}});
  // 1 mg in 100 mL = 10 ug/mL.
  CheckLines("CH3COOH", 100, 0.001,
             {{"CH3COOH", 60.05318, 10.0, "ug/mL"},
              {"C", 24.0223, 10.0 * 24.0223 / 60.05318, "ug/mL"},
              {"H", 4.03188, 10.0 * 4.03188 / 60.05318, "ug/mL"},
              {"O", 31.9988, 10.0 * 31.9988 / 60.05318, "ug/mL"}});
}

// Each bad formula yields one line with no element, reading "col N - message" with a 1-based
// column: in "NaCl+KCl" the '+' is column 5, and "(OH" is reported at column 4, just past the end.
TEST(PeriodicTable, FormulaErrorsNameTheColumn) {
  struct Row {
    const char* formula;
    const char* error;
  } rows[] = {
      {"cu", "col 1 - Invalid character"},
      {"Xx", "col 1 - Unknown element name"},
      {"H0", "col 2 - Number must be 1 or greater"},
      {"(OH", "col 4 - ) expected"},
      {"()", "col 2 - Element or ( expected"},
      {"H2)", "col 3 - Invalid compound"},
      {"NaCl+KCl", "col 5 - Invalid character"},
      {"2H", "col 1 - Element or ( expected"},
      {"H99999999999", "col 2 - Number too large"},
      {"((H1000)1000)1000000", "col 14 - Number too large"},
  };
  for (const auto& r : rows) {
    std::vector<TResultLine> lines;
    Table().CalcConcentration(r.formula, lines, 100, 1);
    // An error replaces all other lines, so exactly one line is expected.
    ASSERT_EQ(lines.size(), 1u) << r.formula;
    EXPECT_EQ(lines[0].text, r.error) << r.formula;
    EXPECT_FALSE(lines[0].element);
  }
}

// Spaces, '-', ',' and '=' must not change the result.
TEST(PeriodicTable, SeparatorsAreIgnored) {
  std::vector<TResultLine> a, b;
  Table().CalcConcentration("Ca(OH)2", a, 100, 1);
  Table().CalcConcentration(" Ca ( O-H ) ,= 2", b, 100, 1);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 1; i < a.size(); ++i) EXPECT_EQ(a[i].text, b[i].text);
  EXPECT_FLOAT_EQ(a[0].element->mass, b[0].element->mass);
}

// With nothing given, three lines come back in the order formula, raw mass, volume.
TEST(PeriodicTable, NeedLinesAndMissingValues) {
  std::vector<TResultLine> lines;
  Table().CalcConcentration("", lines, 0, 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "Need compound formula");
  EXPECT_EQ(lines[1].text, "Need raw mass");
  EXPECT_EQ(lines[2].text, "Need made up volume");

  lines.clear();
  // Without a volume the compound and its two elements still get masses, with the value shown as
  // 0.000 and no unit, and a fourth line asks for the volume.
  Table().CalcConcentration("NaCl", lines, 0, 1);  // no volume: masses only
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "NaCl 0.000 ");
  EXPECT_NEAR(lines[0].element->mass, 58.4428, 1e-3);
  EXPECT_EQ(lines[3].text, "Need made up volume");

  // Elements without a mass: no division by zero, one explanatory line.
  lines.clear();
  // Md has atomic mass 0 in the table, so only one line without an element comes back.
  Table().CalcConcentration("Md", lines, 10, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FALSE(lines[0].element);
}

}  // namespace
