// The element data of the periodic table, encoded into the program's element resource.
#include "mixora/worksheet/operiodictable.h"

namespace mixora {
namespace {

// One element row. Melting and boiling points are text so that they can carry brackets for
// estimates, "---" for none and notes like "(subl.)".
struct Row {
  const char* symbol;
  const char* name;
  // Atomic mass, 0.0f for rows without one. LoadElementData still accepts these, since it refuses
  // only non-finite masses and masses below 0 or above 1000.
  float mass;
  const char* melting;
  const char* boiling;
};

// In order of atomic number; temperatures in degrees Celsius, estimates in brackets.
constexpr Row kElements[] = {
    {"H", "Hydrogen", 1.00797f, "-259.2", "-252.7"},
    {"He", "Helium", 4.0026f, "-269.7", "-268.9"},
    {"Li", "Lithium", 6.939f, "180.5", "1342"},
    {"Be", "Beryllium", 9.0122f, "1287", "2470"},
    {"B", "Boron", 10.811f, "(2030)", "---"},
    {"C", "Carbon", 12.01115f, "3550", "4827"},
    {"N", "Nitrogen", 14.0067f, "-209.9", "-195.8"},
    {"O", "Oxygen", 15.9994f, "-218.4", "-183.0"},
    {"F", "Fluorine", 18.9984f, "-219.6", "-188.1"},
    {"Ne", "Neon", 20.183f, "-248.7", "-246.0"},
    {"Na", "Sodium", 22.9898f, "97.8", "883"},
    {"Mg", "Magnesium", 24.312f, "650", "1090"},
    {"Al", "Aluminium", 26.9815f, "660.3", "2519"},
    {"Si", "Silicon", 28.086f, "1414", "3265"},
    {"P", "Phosphorus", 30.9738f, "44.1", "280.5"},
    {"S", "Sulphur", 32.064f, "115.2", "444.6"},
    {"Cl", "Chlorine", 35.453f, "-101.5", "-34.0"},
    {"Ar", "Argon", 39.948f, "-189.3", "-185.8"},
    {"K", "Potassium", 39.102f, "63.5", "759"},
    {"Ca", "Calcium", 40.08f, "842", "1484"},
    {"Sc", "Scandium", 44.956f, "1541", "2836"},
    {"Ti", "Titanium", 47.90f, "1668", "3287"},
    {"V", "Vanadium", 50.942f, "1910", "3407"},
    {"Cr", "Chromium", 51.996f, "1907", "2671"},
    {"Mn", "Manganese", 54.938f, "1246", "2061"},
    {"Fe", "Iron", 55.847f, "1538", "2861"},
    {"Co", "Cobalt", 58.9332f, "1495", "2927"},
    {"Ni", "Nickel", 58.71f, "1455", "2913"},
    {"Cu", "Copper", 63.546f, "1084.6", "2562"},
    {"Zn", "Zinc", 65.37f, "419.5", "907"},
    {"Ga", "Gallium", 69.72f, "29.8", "2204"},
    {"Ge", "Germanium", 72.59f, "938.3", "2833"},
    {"As", "Arsenic", 74.9216f, "817", "613 (subl.)"},
    {"Se", "Selenium", 78.96f, "221", "685"},
    {"Br", "Bromine", 79.904f, "-7.2", "58.8"},
    {"Kr", "Krypton", 83.80f, "-157.4", "-153.4"},
    {"Rb", "Rubidium", 85.47f, "39.3", "688"},
    {"Sr", "Strontium", 87.62f, "777", "1382"},
    {"Y", "Yttrium", 88.905f, "1526", "3336"},
    {"Zr", "Zirconium", 91.22f, "1855", "4409"},
    {"Nb", "Niobium", 92.906f, "2477", "4744"},
    {"Mo", "Molybdenum", 95.94f, "2623", "4639"},
    {"Tc", "Technetium", 98.906f, "2157", "4265"},
    {"Ru", "Ruthenium", 101.07f, "2334", "4150"},
    {"Rh", "Rhodium", 102.905f, "1964", "3695"},
    {"Pd", "Palladium", 106.4f, "1554.9", "2963"},
    {"Ag", "Silver", 107.868f, "961.8", "2162"},
    {"Cd", "Cadmium", 112.40f, "321.1", "767"},
    {"In", "Indium", 114.82f, "156.6", "2072"},
    {"Sn", "Tin", 118.69f, "231.9", "2602"},
    {"Sb", "Antimony", 121.75f, "630.6", "1587"},
    {"Te", "Tellurium", 127.60f, "449.5", "988"},
    {"I", "Iodine", 126.9044f, "113.7", "184.3"},
    {"Xe", "Xenon", 131.30f, "-111.8", "-108.1"},
    {"Cs", "Caesium", 132.905f, "28.4", "671"},
    {"Ba", "Barium", 137.34f, "727", "1897"},
    {"La", "Lanthanum", 138.91f, "920", "3464"},
    {"Ce", "Cerium", 140.12f, "795", "3443"},
    {"Pr", "Praseodymium", 140.907f, "935", "3520"},
    {"Nd", "Neodymium", 144.24f, "1024", "3074"},
    {"Pm", "Promethium", 147.0f, "1042", "(3000)"},
    {"Sm", "Samarium", 150.35f, "1072", "1794"},
    {"Eu", "Europium", 151.96f, "822", "1529"},
    {"Gd", "Gadolinium", 157.25f, "1313", "3273"},
    {"Tb", "Terbium", 158.924f, "1356", "3230"},
    {"Dy", "Dysprosium", 162.50f, "1412", "2567"},
    {"Ho", "Holmium", 164.930f, "1474", "2700"},
    {"Er", "Erbium", 167.26f, "1529", "2868"},
    {"Tm", "Thulium", 168.934f, "1545", "1950"},
    {"Yb", "Ytterbium", 173.04f, "824", "1196"},
    {"Lu", "Lutetium", 174.97f, "1663", "3402"},
    {"Hf", "Hafnium", 178.49f, "2233", "4603"},
    {"Ta", "Tantalum", 180.948f, "3017", "5458"},
    {"W", "Tungsten", 183.85f, "3422", "5555"},
    {"Re", "Rhenium", 186.2f, "3186", "5596"},
    {"Os", "Osmium", 190.2f, "3033", "5012"},
    {"Ir", "Iridium", 192.2f, "2446", "4428"},
    {"Pt", "Platinum", 195.09f, "1768.3", "3825"},
    {"Au", "Gold", 196.967f, "1064.2", "2856"},
    {"Hg", "Mercury", 200.59f, "-38.8", "356.7"},
    {"Tl", "Thallium", 204.37f, "304", "1473"},
    {"Pb", "Lead", 207.19f, "327.5", "1749"},
    {"Bi", "Bismuth", 208.980f, "271.4", "1564"},
    {"Po", "Polonium", 210.0f, "254", "962"},
    {"At", "Astatine", 210.0f, "(302)", "(337)"},
    {"Rn", "Radon", 222.0f, "-71", "-61.7"},
    {"Fr", "Francium", 223.0f, "(27)", "(677)"},
    {"Ra", "Radium", 226.0f, "700", "1737"},
    {"Ac", "Actinium", 227.0f, "1050", "3200"},
    {"Th", "Thorium", 232.038f, "1750", "4788"},
    {"Pa", "Protactinium", 231.0f, "1572", "(4000)"},
    {"U", "Uranium", 238.03f, "1135", "4131"},
    {"Np", "Neptunium", 237.0f, "644", "3902"},
    {"Pu", "Plutonium", 242.0f, "640", "3228"},
    {"Am", "Americium", 243.0f, "1176", "2011"},
    {"Cm", "Curium", 247.0f, "1345", "3110"},
    {"Bk", "Berkelium", 247.0f, "986", "---"},
    {"Cf", "Californium", 249.0f, "900", "---"},
    {"Es", "Einsteinium", 254.0f, "860", "---"},
    {"Fm", "Fermium", 253.0f, "(1527)", "---"},
    {"Md", "Mendelevium", 0.0f, "---", "---"},
    {"No", "Nobelium", 0.0f, "---", "---"},
    {"Lr", "Lawrencium", 0.0f, "---", "---"},
    {"Up", "Unnilquadium", 0.0f, "---", "---"},
    {"Up", "Unnilpentium", 0.0f, "---", "---"},
    {"Uh", "Unnilhexium", 0.0f, "---", "---"},
};

// Pins the row count, so adding or dropping a row fails to compile until this number is changed
// too.
static_assert(sizeof(kElements) / sizeof(kElements[0]) == 106);

}  // namespace

// Builds the byte image that TPeriodicTable::LoadFromStream reads: an i32 count, then per element
// the symbol, name, single mass, melting and boiling texts. A change of order here must be made in
// the reader too.
std::vector<std::byte> ElementDataResource() {
  TByteWriter w;
  // The count is taken from the array itself, so it always matches the rows written below.
  w.WriteI32(static_cast<std::int32_t>(std::size(kElements)));
  for (const Row& e : kElements) {
    // The reader passes caps of 2, 20, 10 and 12 for the four texts. The longest built-in texts
    // have 2, 12 ("Praseodymium"), 6 and 11 ("613 (subl.)") characters.
    WriteShortStreamString(w, e.symbol);
    WriteShortStreamString(w, e.name);
    w.WriteSingle(e.mass);
    WriteShortStreamString(w, e.melting);
    WriteShortStreamString(w, e.boiling);
  }
  // Copies the writer's bytes into the returned vector.
  return {w.Bytes().begin(), w.Bytes().end()};
}

}  // namespace mixora
