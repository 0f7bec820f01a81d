/*
 * Looks up registered solution types by a linear scan in the order they were added, so when
 * duplicates exist the earliest entry answers. Colour lookups return -1 when nothing matches, and
 * GetItem throws EListIndexError with the bad index in its message.
 */
#include "ostrel64/geometry/USolutionRecList.h"

#include <algorithm>

namespace ostrel64 {

void TSolutionRecList::AddSolutionType(std::string name, std::int32_t id, TColor colour, std::int32_t solType) {
  mItems.push_back({std::move(name), id, colour, solType});
}

// True only when a single entry has both this identifier and this kind; an identifier registered
// under another kind gives false.
bool TSolutionRecList::DoesTheIdMatchTheType(std::int32_t id, std::int32_t solType) const {
  return std::any_of(mItems.begin(), mItems.end(),
                     [&](const TSolutionRec& r) { return r.Id == id && r.SolutionType == solType; });
}

TColor TSolutionRecList::GetColourFromSolId(std::int32_t id) const {
  for (const auto& r : mItems)
    if (r.Id == id) return r.Colour;
  return -1;
}

TColor TSolutionRecList::GetColourFromSolType(std::int32_t solType) const {
  for (const auto& r : mItems)
    if (r.SolutionType == solType) return r.Colour;
  return -1;
}

const TSolutionRec& TSolutionRecList::GetItem(int index) const {
  if (index < 0 || index >= Count()) {
    throw EListIndexError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return mItems[static_cast<std::size_t>(index)];
}

}  // namespace ostrel64
