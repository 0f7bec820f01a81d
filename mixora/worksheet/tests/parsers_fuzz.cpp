// Fuzz target for the byte and text parsers of the main program's services: chemical
// formulas, the element data resource, stream strings, file identifiers, text formats and
// auto-fill seeds. The first byte picks the parser.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mixora/worksheet/OAutoFill.h"
#include "mixora/services/oformat.h"
#include "mixora/worksheet/operiodictable.h"
#include "mixora/services/ostreamstr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const mixora::TPeriodicTable table = mixora::TPeriodicTable::BuiltIn();
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data + 1), size - 1);
  switch (data[0] % 5) {
    case 0: {
      std::vector<mixora::TResultLine> lines;
      table.CalcConcentration(text, lines, 100, 1);
      break;
    }
    case 1:
      try {
        mixora::LoadElementData(bytes);
      } catch (const mixora::EElementDataError&) {
      }
      break;
    case 2:
      try {
        mixora::TByteReader r(bytes);
        mixora::ReadFileId(r, "RPS", 5);
        while (r.Remaining() > 0) mixora::ReadStreamString(r);
      } catch (const std::runtime_error&) {
      }
      break;
    case 3:
      mixora::Format(text, {1, 2.5, "x", -7});
      break;
    default: {
      std::vector<std::string> lines;
      std::size_t start = 0;
      while (start <= text.size() && lines.size() < 64) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
      }
      lines.resize(lines.size() + 8);
      mixora::TAutoFill().Fill(lines);
    }
  }
  return 0;
}
