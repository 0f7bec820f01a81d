// Binary streams of the main program's files: bounded byte reader and writer, stream
// strings (u16 length + bytes), short strings (u8 length + bytes) and the file identifier
// header (identifier bytes + int32 version). Multi-byte numbers are little-endian.
//
//   mixora::TByteWriter w; mixora::WriteFileId(w, "RPS", 3); mixora::WriteStreamString(w, "Cu");
//   mixora::TByteReader r(w.Bytes()); int v = mixora::ReadFileId(r, "RPS", 3);
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes/byte_reader.h"

namespace mixora {

// A read past the end, a malformed field or a text too long for its form. The message
// names the field and the byte offset.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that is not of the expected kind or version; the message is the operator's text.
class EFileFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TByteWriter {
 public:
  void Write(const void* data, std::size_t size);
  void WriteU8(std::uint8_t v) { Write(&v, 1); }
  void WriteU16(std::uint16_t v);
  void WriteI32(std::int32_t v);
  void WriteSingle(float v);
  std::span<const std::byte> Bytes() const { return bytes_; }

 private:
  std::vector<std::byte> bytes_;
};

// Reads from borrowed bytes; never past their end.
class TByteReader {
 public:
  explicit TByteReader(std::span<const std::byte> bytes) : reader_(bytes) {}
  // `what` names the field for the error message.
  void Read(void* out, std::size_t size, std::string_view what);
  std::uint8_t ReadU8(std::string_view what);
  std::uint16_t ReadU16(std::string_view what);
  std::int16_t ReadI16(std::string_view what);
  std::int32_t ReadI32(std::string_view what);
  float ReadSingle(std::string_view what);
  std::size_t Position() const { return reader_.offset(); }
  std::size_t Remaining() const { return reader_.remaining(); }

 private:
  template <typename T>
  T ReadValue(std::string_view what);
  [[noreturn]] void ShortRead(std::size_t size, std::string_view what) const;

  platform::bytes::ByteReader reader_;
};

inline constexpr std::size_t kMaxStreamString = 65535;

// Texts are UTF-8 in the program and Windows-1252 in the stream. A text longer than
// 65535 bytes, or with a character Windows-1252 cannot hold, is refused (EStreamError).
void WriteStreamString(TByteWriter& w, std::string_view text);
std::string ReadStreamString(TByteReader& r);
// Reads one length byte and that many bytes; keeps at most `capacity` of them (bytes).
std::string ReadShortStreamString(TByteReader& r, std::size_t capacity);
void WriteShortStreamString(TByteWriter& w, std::string_view text);

void WriteFileId(TByteWriter& w, std::string_view identifier, std::int32_t version);
// Returns the version; throws EFileFormatError "Invalid file format" when the identifier
// differs or is cut short, "File was created by a later program version" when the version
// is above `highestVersion`.
std::int32_t ReadFileId(TByteReader& r, std::string_view identifier, std::int32_t highestVersion);

}  // namespace mixora
