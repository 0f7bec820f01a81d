// Bounded reading of little-endian numbers and byte runs from borrowed bytes: the one byte
// reader of the file and stream parsers. Every read checks what is left first; a read that
// does not fit returns nothing and leaves the offset where it was, so each parser turns it
// into its own message with the offset it names.
//
//   platform::bytes::ByteReader r(bytes);
//   if (auto n = r.read<std::uint32_t>()) use(*n); else fail("truncated", r.offset());
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace platform::bytes {

// The numbers a reader reads: integers of 1, 2, 4 or 8 bytes and IEEE floats.
template <class T>
concept Number = ((std::integral<T> && !std::same_as<T, bool>) || std::same_as<T, float> ||
                  std::same_as<T, double>) &&
                 (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

class ByteReader {
 public:
  // Starts at `offset`; an offset past the end starts at the end.
  explicit ByteReader(std::span<const std::byte> bytes, std::size_t offset = 0)
      : bytes_(bytes), offset_(offset < bytes.size() ? offset : bytes.size()) {}

  std::size_t offset() const { return offset_; }
  std::size_t size() const { return bytes_.size(); }
  std::size_t remaining() const { return bytes_.size() - offset_; }
  bool at_end() const { return offset_ == bytes_.size(); }
  bool has(std::size_t n) const { return n <= remaining(); }

  // The number at the offset, little-endian unless `order` says otherwise.
  template <Number T>
  [[nodiscard]] std::optional<T> peek(std::endian order = std::endian::little) const {
    if (!has(sizeof(T))) return std::nullopt;
    using Bits = Unsigned<sizeof(T)>;
    const std::byte* p = bytes_.data() + offset_;
    std::uint64_t v = 0;
    if (order == std::endian::little) {
      for (std::size_t i = sizeof(T); i-- > 0;) v = (v << 8) | std::to_integer<std::uint64_t>(p[i]);
    } else {
      for (std::size_t i = 0; i < sizeof(T); ++i) v = (v << 8) | std::to_integer<std::uint64_t>(p[i]);
    }
    return std::bit_cast<T>(static_cast<Bits>(v));
  }
  template <Number T>
  [[nodiscard]] std::optional<T> read(std::endian order = std::endian::little) {
    const auto v = peek<T>(order);
    if (v) offset_ += sizeof(T);
    return v;
  }

  // The next `n` bytes, as bytes or as characters.
  [[nodiscard]] std::optional<std::span<const std::byte>> bytes(std::size_t n);
  [[nodiscard]] std::optional<std::string_view> chars(std::size_t n);
  // False, and the offset unchanged, when fewer than `n` bytes are left.
  [[nodiscard]] bool skip(std::size_t n);
  // False, and the offset unchanged, for an offset past the end.
  [[nodiscard]] bool seek(std::size_t offset) {
    if (offset > bytes_.size()) return false;
    offset_ = offset;
    return true;
  }

 private:
  template <std::size_t N>
  using Unsigned = std::conditional_t<
      N == 1, std::uint8_t,
      std::conditional_t<N == 2, std::uint16_t, std::conditional_t<N == 4, std::uint32_t, std::uint64_t>>>;

  std::span<const std::byte> bytes_;
  std::size_t offset_;
};

}  // namespace platform::bytes
