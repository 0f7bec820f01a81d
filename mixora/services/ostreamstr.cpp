/*
 * Encodes and decodes the main program's binary files. TByteWriter appends raw bytes to a growing
 * buffer, and TByteReader reads a borrowed span through a bounds-checked reader, turning every
 * short read into an EStreamError that names the field and its offset. Texts are stored as
 * Windows-1252 bytes behind a u16 or u8 length and come back as UTF-8. A file starts with its
 * identifier and int32 version, which ReadFileId checks before anything else is read.
 */
#include "mixora/services/ostreamstr.h"

#include <bit>
#include <cstring>

#include "mixora/services/oformat.h"
#include "platform/codepage/codepage.h"

namespace mixora {

// The writer copies numbers as they lie in memory; the reader reads them little-endian.
static_assert(std::endian::native == std::endian::little, "file formats are little-endian");

void TByteWriter::Write(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::byte*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
}

// Copies the value's bytes as they lie in memory, which the static_assert above makes
// little-endian: WriteU16(0x0102) appends 0x02, then 0x01.
void TByteWriter::WriteU16(std::uint16_t v) { Write(&v, sizeof v); }
void TByteWriter::WriteI32(std::int32_t v) { Write(&v, sizeof v); }
void TByteWriter::WriteSingle(float v) { Write(&v, sizeof v); }

// For a 4-byte version at offset 3 with 1 byte left, this builds "file version at offset 3: needs
// 4 bytes, 1 left".
void TByteReader::ShortRead(std::size_t size, std::string_view what) const {
  throw EStreamError(Format("%s at offset %d: needs %d bytes, %d left",
                            {what, static_cast<long long>(Position()), static_cast<long long>(size),
                             static_cast<long long>(Remaining())}));
}

// When too few bytes remain, ShortRead throws and `out` is left untouched. The memcpy is skipped
// for size 0 because memcpy with a possibly null pointer is undefined even when nothing is copied.
void TByteReader::Read(void* out, std::size_t size, std::string_view what) {
  const auto run = reader_.bytes(size);
  if (!run) ShortRead(size, what);
  if (size) std::memcpy(out, run->data(), size);
}

template <typename T>
T TByteReader::ReadValue(std::string_view what) {
  // An empty result means fewer than sizeof(T) bytes were left. ShortRead never returns, so *v is
  // reached only when a value was read.
  const auto v = reader_.read<T>();
  if (!v) ShortRead(sizeof(T), what);
  return *v;
}

std::uint8_t TByteReader::ReadU8(std::string_view what) { return ReadValue<std::uint8_t>(what); }
std::uint16_t TByteReader::ReadU16(std::string_view what) { return ReadValue<std::uint16_t>(what); }
std::int16_t TByteReader::ReadI16(std::string_view what) { return ReadValue<std::int16_t>(what); }
std::int32_t TByteReader::ReadI32(std::string_view what) { return ReadValue<std::int32_t>(what); }
float TByteReader::ReadSingle(std::string_view what) { return ReadValue<float>(what); }

namespace {

// The Windows-1252 bytes of a text, or EStreamError naming the character that has none.
std::string ToFileText(std::string_view text) {
  auto bytes = platform::codepage::utf8_to_cp1252(text);
  if (!bytes.ok()) throw EStreamError("text cannot be stored: " + bytes.error);
  return std::move(bytes.text);
}

}  // namespace

void WriteStreamString(TByteWriter& w, std::string_view utf8) {
  const std::string bytes = ToFileText(utf8);
  const std::string_view text = bytes;
  // The limit applies to the Windows-1252 bytes, not the UTF-8 input: "€" is 3 UTF-8 bytes but
  // only 1 stored byte.
  if (text.size() > kMaxStreamString) {
    throw EStreamError(Format("text of %d bytes is too long for a stream string (at most %d)",
                              {static_cast<long long>(text.size()),
                               static_cast<long long>(kMaxStreamString)}));
  }
  w.WriteU16(static_cast<std::uint16_t>(text.size()));
  w.Write(text.data(), text.size());
}

std::string ReadStreamString(TByteReader& r) {
  // Takes the offset before reading the length, so a short body reports where the whole string
  // began. A length of 0 gives an empty text.
  const std::size_t at = r.Position();
  const std::uint16_t n = r.ReadU16("stream string length");
  std::string text(n, '\0');
  r.Read(text.data(), n, Format("stream string starting at offset %d", {static_cast<long long>(at)}));
  return platform::codepage::cp1252_to_utf8(text);
}

std::string ReadShortStreamString(TByteReader& r, std::size_t capacity) {
  const std::size_t at = r.Position();
  const std::uint8_t n = r.ReadU8("short string length");
  std::string text(n, '\0');
  r.Read(text.data(), n, Format("short string starting at offset %d", {static_cast<long long>(at)}));
  // The cut comes after the whole body is read, so the reader always moves past all n bytes. With
  // n = 10 and capacity 4, it consumes 11 bytes and keeps the first 4. The cut is made on
  // single-byte Windows-1252 text before conversion, so no character is split.
  if (text.size() > capacity) text.resize(capacity);
  return platform::codepage::cp1252_to_utf8(text);
}

void WriteShortStreamString(TByteWriter& w, std::string_view utf8) {
  const std::string bytes = ToFileText(utf8);
  const std::string_view text = bytes;
  if (text.size() > 255) {
    throw EStreamError(Format("text of %d bytes is too long for a short string (at most 255)",
                              {static_cast<long long>(text.size())}));
  }
  w.WriteU8(static_cast<std::uint8_t>(text.size()));
  w.Write(text.data(), text.size());
}

void WriteFileId(TByteWriter& w, std::string_view identifier, std::int32_t version) {
  // The identifier is written without a length, so ReadFileId must be given an identifier of the
  // same length.
  w.Write(identifier.data(), identifier.size());
  w.WriteI32(version);
}

std::int32_t ReadFileId(TByteReader& r, std::string_view identifier, std::int32_t highestVersion) {
  std::string found(identifier.size(), '\0');
  // Checking Remaining first turns a file too short for the header into EFileFormatError, rather
  // than the EStreamError that Read would throw.
  if (r.Remaining() < identifier.size()) throw EFileFormatError("Invalid file format");
  r.Read(found.data(), found.size(), "file identifier");
  if (found != identifier) throw EFileFormatError("Invalid file format");
  if (r.Remaining() < 4) throw EFileFormatError("Invalid file format");
  const std::int32_t version = r.ReadI32("file version");
  if (version > highestVersion) throw EFileFormatError("File was created by a later program version");
  return version;
}

}  // namespace mixora
