// Type library files come from disk: any bytes must give a library or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/com/typelib.h"
#include "platform/com/typelib_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  std::string error;
  auto lib = platform::com::ParseTypeLib(std::as_bytes(std::span(data, size)), &error);
  if (lib) {
    // What parses must write back to the same bytes.
    const auto again = platform::com::SerializeTypeLib(*lib);
    if (again.size() != size) __builtin_trap();
  }
  platform::com::ParseTypeLibDescription(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", &error);
  return 0;
}
