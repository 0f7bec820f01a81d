// Registry stores come from disk: any bytes must give a store or an error, and what parses must
// write back to text that parses to the same store.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/registry/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using platform::registry::StoreData;
  try {
    const StoreData d = StoreData::Parse(std::span(reinterpret_cast<const char*>(data), size), "fuzz");
    const std::string text = d.Serialize();
    if (StoreData::Parse(text, "again").Serialize() != text) __builtin_trap();
  } catch (const platform::registry::ERegistryException&) {
  }
  return 0;
}
