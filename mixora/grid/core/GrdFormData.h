// Form-file data of the grid library: an ordered list of integers, booleans, strings and
// list markers, written and read back in a fixed order ("CommandList", "TableList",
// "CellData", "RowData", "ColData").
//
//   TGrdFormList out; out.emplace_back(std::int64_t{18});
//   TGrdFormReader in(out); auto h = in.ReadInteger();
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace mixora::grid {

enum class TGrdFormMark { ListBegin, ListEnd };
using TGrdFormValue = std::variant<std::int64_t, bool, std::string, TGrdFormMark>;
using TGrdFormList = std::vector<TGrdFormValue>;

// Reads values in order; a value of the wrong kind or a missing one raises EGrdFormatError
// naming the position and what was expected.
class TGrdFormReader {
 public:
  explicit TGrdFormReader(const TGrdFormList& list) : list_(list) {}
  std::int64_t ReadInteger();
  bool ReadBool();
  std::string ReadString();
  void ReadListBegin();
  void ReadListEnd();
  bool EndOfList() const;  // the next value is a list end (or the data ends)
  bool AtEnd() const { return pos_ >= list_.size(); }

 private:
  const TGrdFormValue& Next(const char* expected);
  const TGrdFormList& list_;
  std::size_t pos_ = 0;
};

}  // namespace mixora::grid
