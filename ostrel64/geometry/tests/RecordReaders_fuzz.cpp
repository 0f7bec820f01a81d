// Feeds arbitrary bytes to the record readers and, for what they accept, to the tube
// arithmetic and the tray: nothing may read past the input, crash or overflow.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "ostrel64/geometry/CustomRackUnit.h"
#include "ostrel64/geometry/UTray.h"
#include "ostrel64/records/RecordReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel64;
  const auto bytes = std::as_bytes(std::span(data, size));
  if (auto rack = ReadRackRecord(bytes)) {
    try {
      FillInRackTubes(*rack.value);
    } catch (const ERackDefinitionError&) {
    }
    ReverseTubeSequenceInRack(*rack.value);
  }
  (void)ReadPlatenRecord(bytes);
  // A tray record is large: a short input is laid over a zeroed one, so that small
  // inputs reach the zone checks too.
  auto tray = std::make_unique<TvTRAYRECORD>();
  std::memset(tray.get(), 0, sizeof *tray);
  std::memcpy(tray.get(), data, size < sizeof *tray ? size : sizeof *tray);
  try {
    TvTray t;
    t.SetRecord(*tray);
    auto back = std::make_unique<TvTRAYRECORD>();
    t.GetRecord(*back);
  } catch (const ETrayError&) {
  }
  return 0;
}
