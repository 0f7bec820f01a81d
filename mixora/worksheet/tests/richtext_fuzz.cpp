// Fuzz target for the procedure's rich-text reader and writer: any text reads without a
// crash, and what the writer makes of it reads back to the same plain text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "mixora/worksheet/orichtext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const mixora::TRichDocument doc = mixora::ReadRichText(text);
  const std::string plain = mixora::PlainText(doc);
  const std::string written = mixora::WriteRichText(doc);
  const mixora::TRichDocument back = mixora::ReadRichText(written);
  if (mixora::PlainText(back) != plain || !back.Problem.empty() || back.ReadOnly) {
    std::fprintf(stderr, "rich text changed by writing it back:\n%s\n", written.c_str());
    __builtin_trap();
  }
  return 0;
}
