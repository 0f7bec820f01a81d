/*
 * Builds the grid string lookup on one "GRID_STRINGS_ENGLISH" table and gives each library
 * exception its message from that table by id.
 */
#include "mixora/grid/core/GrdExcept.h"

#include "mixora/grid/core/SRMgr.h"

namespace mixora::grid {

std::string GetGridString(std::uint32_t id) {
  // A function-local static, so it is constructed once, on the first call.
  static const TpsStringResource table("GRID_STRINGS_ENGLISH");
  // Only the low 16 bits select the string, so id 65536 + 34169 gives the same text as 34169.
  return table.GetString(id & 0xFFFFu);
}

ENoTimersAvailable::ENoTimersAvailable() : EGrdException(GetGridString(SNoTimersAvailable)) {}
ENoControllerAssigned::ENoControllerAssigned()
    : EControllerError(GetGridString(SNoControllerAssigned)) {}
EDuplicateCommand::EDuplicateCommand() : ECmdProcessorError(GetGridString(SDuplicateCommand)) {}
ETableNotFound::ETableNotFound() : ECmdProcessorError(GetGridString(STableNotFound)) {}
ESparseArrayError::ESparseArrayError() : EGrdException(GetGridString(SSparseArrayError)) {}
ESparseArrayError::ESparseArrayError(std::uint32_t id) : EGrdException(GetGridString(id)) {}
// Goes through the protected id constructor, so this subclass carries its own text rather than
// SSparseArrayError's.
ESAEAtMaxSize::ESAEAtMaxSize() : ESparseArrayError(SSAEAtMaxSize) {}
ESAEOutOfBounds::ESAEOutOfBounds() : ESparseArrayError(SSAEOutOfBounds) {}
EGridTable::EGridTable(std::uint32_t id) : std::runtime_error(GetGridString(id)) {}

}  // namespace mixora::grid
