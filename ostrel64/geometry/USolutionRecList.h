// The solution types a client registers (name, identifier, tube colour, kind), in the order
// added; the geometry model keeps one and colours tubes from it.
//
//   TSolutionRecList list;  list.AddSolutionType("Sample", 7, 0x00FF00, SOLUTION_TYPE_SAMPLE);
//   std::int32_t colour = list.GetColourFromSolId(7);  // -1 when unknown
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrel64 {

using TColor = std::int32_t;

inline constexpr std::int32_t SOLUTION_TYPE_NOT_USED = 0;
inline constexpr std::int32_t SOLUTION_TYPE_SAMPLE = 1;
inline constexpr std::int32_t SOLUTION_TYPE_CALIBRATION = 2;
inline constexpr std::int32_t SOLUTION_TYPE_DILUTION = 3;
inline constexpr std::int32_t SOLUTION_TYPE_DONT_CARE = 4;

struct TSolutionRec {
  std::string Name;  // UTF-8
  std::int32_t Id = 0;
  TColor Colour = 0;
  std::int32_t SolutionType = 0;
};

// Raised by GetItem for an index outside the list.
class EListIndexError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

class TSolutionRecList {
 public:
  int Count() const { return static_cast<int>(mItems.size()); }

  // Appends; duplicates are kept.
  void AddSolutionType(std::string name, std::int32_t id, TColor colour, std::int32_t solType);

  bool DoesTheIdMatchTheType(std::int32_t id, std::int32_t solType) const;
  TColor GetColourFromSolId(std::int32_t id) const;        // first match; -1 when none
  TColor GetColourFromSolType(std::int32_t solType) const;  // first match; -1 when none
  const TSolutionRec& GetItem(int index) const;             // 0-based

 private:
  std::vector<TSolutionRec> mItems;
};

}  // namespace ostrel64
