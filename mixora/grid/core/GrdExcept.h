// Exceptions of the grid library and its string table: each exception takes its message
// from the "GRID_STRINGS_ENGLISH" table by id.
//
//   if (i >= kMaxIndex) throw mixora::grid::ESAEOutOfBounds();
//   std::string name = mixora::grid::GetGridString(mixora::grid::SGridCmdTableName);
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mixora::grid {

// Ids of the grid string table used by this program.
enum GridStringId : std::uint32_t {
  SCommandNameBase = 33768,  // + command code (0..74)
  SCommandNameWordRight = 32843,
  SDuplicateCommand = 34169,
  STableNotFound = 34170,
  SNoControllerAssigned = 34172,
  SNoTimersAvailable = 34189,
  SSparseArrayError = 34217,
  SSAEAtMaxSize = 34218,
  SSAEOutOfBounds = 34219,
  SMaxColumns = 34221,
  SRowOutOfBounds = 34223,
  SDefaultCmdTableName = 34275,
  SWordStarCmdTableName = 34276,
  SUnknownCmdTableName = 34277,
  SGridCmdTableName = 34284,
};

// Text of `id` in the grid table (only its low 16 bits count); empty when absent.
std::string GetGridString(std::uint32_t id);

class EGrdException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ENoTimersAvailable : public EGrdException {
 public:
  ENoTimersAvailable();
};

class EControllerError : public EGrdException {
 public:
  using EGrdException::EGrdException;
};

class ENoControllerAssigned : public EControllerError {
 public:
  ENoControllerAssigned();
};

class ECmdProcessorError : public EGrdException {
 public:
  using EGrdException::EGrdException;
};

class EDuplicateCommand : public ECmdProcessorError {
 public:
  EDuplicateCommand();
};

class ETableNotFound : public ECmdProcessorError {
 public:
  ETableNotFound();
};

class ESparseArrayError : public EGrdException {
 public:
  ESparseArrayError();

 protected:
  explicit ESparseArrayError(std::uint32_t id);
};

class ESAEAtMaxSize : public ESparseArrayError {
 public:
  ESAEAtMaxSize();
};

class ESAEOutOfBounds : public ESparseArrayError {
 public:
  ESAEOutOfBounds();
};

// Raised by rows and columns with the text of SMaxColumns or SRowOutOfBounds.
class EGridTable : public std::runtime_error {
 public:
  explicit EGridTable(std::uint32_t id);
};

// A command-table file or form-file data that is not in its format.
class EGrdFormatError : public EGrdException {
 public:
  using EGrdException::EGrdException;
};

}  // namespace mixora::grid
