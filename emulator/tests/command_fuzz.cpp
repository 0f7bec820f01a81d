// Fuzz target: arbitrary bytes from the host through the line framer, the instrument and
// the diluter pump. Every line gets exactly one reply line: "OK..." or "ERR(n)", ending in CR.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "emulator/CommandFramer.h"
#include "emulator/Instrument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  emu::CommandFramer framer;
  emu::Instrument instrument;
  const auto now = emu::Instrument::Clock::time_point{};
  for (std::size_t i = 0; i < size; ++i) {
    auto line = framer.push(static_cast<char>(data[i]));
    if (!line) continue;
    if (line->empty() || line->size() > emu::CommandFramer::kMaxLine) std::abort();
    const emu::Response r = instrument.handle(*line, now);
    const std::string_view reply = r.reply;
    if (reply.empty() || reply.back() != '\r') std::abort();
    if (!reply.starts_with("OK") && !reply.starts_with("ERR(")) std::abort();
    if (!r.echo.empty() && r.echo != *line + '\r') std::abort();
  }
  return 0;
}
