// Fuzz target for the worksheet file reader: any bytes either load or are refused with an
// error; a worksheet that loads is validated, saved and must load again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <span>

#include "mixora/worksheet/oworksheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mixora::TPelkLists lists;
  mixora::TWorksheet ws(&lists);
  try {
    mixora::TByteReader r(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
    ws.LoadFromStream(r);
  } catch (const mixora::EStreamError&) {
    return 0;
  } catch (const mixora::EFileFormatError&) {
    return 0;
  }
  ws.ResetRunState();
  ws.CheckRackPositions();
  for (int row = 0; row <= ws.RowCount(); ++row) {
    for (int column = 0; column < mixora::kColComponent + ws.ComponentCount(); ++column) {
      (void)ws.GetCellText(row, column);
      (void)ws.GetCellHint(row, column);
    }
  }
  mixora::TByteWriter first;
  try {
    ws.SaveToStream(first);
  } catch (const mixora::EStreamError&) {
    return 0;  // e.g. a task list longer than a file can hold
  }
  mixora::TWorksheet back(&lists);
  mixora::TByteReader r(first.Bytes());
  back.LoadFromStream(r);  // must not throw
  mixora::TByteWriter second;
  back.SaveToStream(second);
  if (first.Bytes().size() != second.Bytes().size() ||
      !std::equal(first.Bytes().begin(), first.Bytes().end(), second.Bytes().begin())) {
    std::abort();
  }
  return 0;
}
