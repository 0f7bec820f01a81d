// Feeds the configuration-text reader whatever the fuzzer makes: once as it comes, and once
// with the frame's CRC made right, so that the field reader behind the frame is reached. A
// text that is accepted must write a text that is accepted again and writes the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ostrel64/sequencer/USequenceTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel64;
  TvSequence sequence(nullptr);
  TSequencerSettings settings;
  TSeqTrans trans(sequence, nullptr, settings);
  const std::string input(reinterpret_cast<const char*>(data), size);
  trans.ST_SetFromString(input);

  const std::size_t mark = input.find('\x01');
  const std::string payload = mark == std::string::npos ? input : input.substr(mark + 1);
  const std::uint32_t crc = ST_CalcCRC32(payload + "\r\n");
  const std::string framed = std::to_string(static_cast<std::int32_t>(crc)) + '\x01' + payload;
  if (trans.ST_SetFromString(framed)) {
    const std::string again = trans.ST_GetAsString();
    if (!trans.ST_SetFromString(again)) std::abort();
    if (trans.ST_GetAsString() != again) std::abort();
  }
  return 0;
}
