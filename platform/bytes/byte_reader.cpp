/*
 * Byte-run reads for ByteReader: bytes hands out a borrowed slice of the span, and chars and skip
 * are built on it.
 */
#include "platform/bytes/byte_reader.h"

namespace platform::bytes {

// has(n) compares n with what is left, so an oversized n cannot wrap offset + n, and a refused
// read leaves offset_ as it was.
std::optional<std::span<const std::byte>> ByteReader::bytes(std::size_t n) {
  if (!has(n)) return std::nullopt;
  const auto run = bytes_.subspan(offset_, n);
  offset_ += n;
  return run;
}

std::optional<std::string_view> ByteReader::chars(std::size_t n) {
  const auto run = bytes(n);
  if (!run) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(run->data()), run->size());
}

bool ByteReader::skip(std::size_t n) { return bytes(n).has_value(); }

}  // namespace platform::bytes
