// Fuzz target: any bytes given to the dictionary file reader give a value or ELxLang, never
// a crash or a read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ostrel64/i18n/LxDctFil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  try {
    const auto content = ostrel64::LxReadDctContent(bytes);
    const int n = static_cast<int>(content.languages.size());
    for (int column = 0; column < n && column < 3; ++column) {
      const auto table = ostrel64::LxLoadDctTranslations(bytes, content, column, n > 1 ? 1 : 0);
      for (std::size_t i = 0; i < table->Count(); ++i) table->Find(table->At(i).Str);
    }
  } catch (const ostrel64::ELxLang&) {
  }
  return 0;
}
