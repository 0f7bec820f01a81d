// Feeds arbitrary bytes to the string-table reader and the command-table text reader.
#include "mixora/grid/core/GrdCmd.h"
#include "mixora/grid/core/GrdExcept.h"
#include "mixora/grid/core/SRMgr.h"

#include <cstddef>
#include <cstdint>

// Each input goes to both readers independently. Only the readers' own format exceptions are
// caught, so any other exception, crash or sanitizer report surfaces as a finding. Returning 0
// follows the libFuzzer convention for a processed input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  try {
    mixora::grid::TpsStringResource table(std::vector<std::byte>(bytes, bytes + size));
    // The ids include 0 and the largest 32-bit id, so the lookup runs at both ends of the id range
    // on whatever table was accepted.
    for (std::uint32_t id : {0u, 1u, 2u, 100u, 34275u, 0xFFFFFFFFu}) (void)table.GetString(id);
  } catch (const mixora::grid::ETpsStringResourceError&) {
  }
  try {
    mixora::grid::TGrdCommandTable commands;
    commands.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)commands.SaveToText();
  } catch (const mixora::grid::EGrdFormatError&) {
  }
  return 0;
}
