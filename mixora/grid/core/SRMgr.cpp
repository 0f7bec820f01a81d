/*
 * Reads and builds "STR0" string tables and formats the manager's own messages. CheckTable
 * validates the whole layout before anything else reads it: magic, entry count, each text's
 * bounds, and strictly ascending ids. Both constructors and the built-in message table pass
 * through that check. After it, GetString can binary-search the entries and slice texts without
 * further bounds tests. SrMgrMessage prefers the compiled-in "SRMGR_STRINGS" table and falls back
 * to built-in texts. EncodeStringResource writes the same layout, so its output can be read back
 * by the bytes constructor.
 */
#include "mixora/grid/core/SRMgr.h"

#include "platform/bytes/byte_reader.h"
#include "platform/codepage/utf8.h"

#include <QResource>
#include <QString>

#include <array>
#include <memory>

namespace mixora::grid {
namespace {

// Header is the four magic bytes plus a u32 entry count. Each entry is three u32 fields: id, byte
// offset of the text, and its length in UTF-16 units.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kEntrySize = 12;
constexpr std::size_t kMaxNameLength = 255;

// A field that the table's check has found inside the data.
std::uint32_t ReadU32(std::span<const std::byte> d, std::size_t at) {
  return platform::bytes::ByteReader(d, at).read<std::uint32_t>().value();
}

// Little-endian: the value 0x0102 is appended as 02 01 00 00, the byte order ReadU32's callers
// expect from tables built here.
void PutU32(std::vector<std::byte>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>(v >> (8 * i)));
}

// UTF-16LE to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(std::span<const std::byte> bytes) {
  // The unit count is the byte count halved, so an odd trailing byte is never read. The callback
  // fetches unit i from byte 2*i.
  return platform::codepage::utf16_units_to_utf8(bytes.size() / 2, [bytes](std::size_t i) {
    return platform::bytes::ByteReader(bytes, 2 * i).read<char16_t>().value();
  });
}

// Used when the manager's own table cannot be read: the same texts.
constexpr std::array<std::string_view, 5> kFallbackMessages = {
    "String not found: %d", "Cannot lock resource", "String resource not found: %s",
    "Unable to open string resource: %s", "Invalid TPString resource"};

// What is wrong with a table, or nothing; never reads past `data`.
struct TableCheck {
  bool ok = true;
  std::string detail;  // empty for a wrong magic
  std::uint32_t count = 0;
};

// Field 0 is the id, 1 the offset, 2 the length. For example, entry 2, field 1 lies at 8 + 12*2 +
// 4 = 36.
std::uint32_t EntryOf(std::span<const std::byte> d, std::uint32_t entry, std::uint32_t field) {
  return ReadU32(d, kHeaderSize + kEntrySize * entry + 4 * field);
}

TableCheck CheckTable(std::span<const std::byte> d) {
  TableCheck r;
  // A wrong magic or a short header returns with no detail, so Validate reports the bare
  // invalid-resource message.
  if (d.size() < kHeaderSize || d[0] != std::byte{'S'} || d[1] != std::byte{'T'} ||
      d[2] != std::byte{'R'} || d[3] != std::byte{'0'})
    return {false, {}, 0};
  r.count = ReadU32(d, 4);
  // Computed in 64 bits so a count near 2^32 cannot wrap. For example, a count of 3 needs 8 + 36 =
  // 44 bytes.
  const std::uint64_t table_end = kHeaderSize + std::uint64_t{kEntrySize} * r.count;
  if (table_end > d.size())
    return {false,
            "entry count " + std::to_string(r.count) + " needs " + std::to_string(table_end) +
                " bytes, the resource has " + std::to_string(d.size()),
            0};
  for (std::uint32_t i = 0; i < r.count; ++i) {
    const std::uint64_t offset = EntryOf(d, i, 1);
    // Offset plus twice the length, in 64 bits, so a huge offset or length cannot wrap below the
    // data size.
    const std::uint64_t end = offset + 2 * std::uint64_t{EntryOf(d, i, 2)};
    if (end > d.size())
      return {false,
              "entry " + std::to_string(i) + " (id " + std::to_string(EntryOf(d, i, 0)) +
                  ") text at offset " + std::to_string(offset) + " ends at " +
                  std::to_string(end) + ", past the resource size " + std::to_string(d.size()),
              0};
    // Ids must rise strictly, which rejects duplicates too. GetString's binary search depends on
    // this order.
    if (i > 0 && EntryOf(d, i, 0) <= EntryOf(d, i - 1, 0))
      return {false,
              "entry " + std::to_string(i) + " (id " + std::to_string(EntryOf(d, i, 0)) +
                  ") is not above the id before it",
              0};
  }
  return r;
}

// The manager's own table, or null when it is missing or damaged (then the built-in
// texts serve). Checked before it is opened, so opening it never needs a message.
const TpsStringResource* OwnTable() {
  static const std::unique_ptr<TpsStringResource> table = []() -> std::unique_ptr<TpsStringResource> {
    QResource res(QStringLiteral(":/strings/SRMGR_STRINGS"));
    if (!res.isValid() || res.data() == nullptr) return nullptr;
    // The uncompressed bytes are copied into a vector the table keeps, because the QByteArray
    // lives only inside this lambda.
    const QByteArray bytes = res.uncompressedData();
    const auto* p = reinterpret_cast<const std::byte*>(bytes.constData());
    std::vector<std::byte> copy(p, p + bytes.size());
    // Failing the check here returns null instead of letting the constructor's Validate throw.
    // That throw would itself call SrMgrMessage and come back into OwnTable.
    if (!CheckTable(copy).ok) return nullptr;
    return std::make_unique<TpsStringResource>(std::move(copy));
  }();
  return table.get();
}

}  // namespace

// Table text comes first. An empty result, whether from an absent id or an empty text, takes the
// built-in text for ids 1 to 5. Any other id yields an empty string. For example, id 1 with arg
// "42" gives "String not found: 42".
std::string SrMgrMessage(std::uint32_t id, std::string_view arg) {
  std::string text;
  if (const TpsStringResource* table = OwnTable()) text = table->GetString(id);
  if (text.empty() && id >= 1 && id <= kFallbackMessages.size())
    text = std::string(kFallbackMessages[id - 1]);
  // Only the first placeholder found is replaced, with "%d" tried before "%s". An empty arg simply
  // removes it.
  for (const char* spec : {"%d", "%s"}) {
    if (const auto at = text.find(spec); at != std::string::npos) {
      text.replace(at, 2, arg);
      break;
    }
  }
  return text;
}

TpsStringResource::TpsStringResource(std::string_view name) {
  // The cut name is also what the error messages show.
  const std::string cut(name.substr(0, kMaxNameLength));
  QResource res(QStringLiteral(":/strings/") + QString::fromStdString(cut));
  if (!res.isValid()) throw ETpsStringResourceError(SrMgrMessage(SRMGR_RESOURCE_NOT_FOUND, cut));
  const auto* raw = reinterpret_cast<const std::byte*>(res.data());
  if (raw == nullptr) throw ETpsStringResourceError(SrMgrMessage(SRMGR_CANNOT_OPEN, cut));
  if (res.compressionAlgorithm() == QResource::NoCompression) {
    // Compiled-in resources stay where the program image holds them.
    data_ = std::span<const std::byte>(raw, static_cast<std::size_t>(res.size()));
  } else {
    const QByteArray plain = res.uncompressedData();
    const auto* p = reinterpret_cast<const std::byte*>(plain.constData());
    owned_.assign(p, p + plain.size());
    // data_ views owned_, so the object must not be copied. Deleting the copy constructor also
    // suppresses the implicit move.
    data_ = owned_;
  }
  // Runs last, once data_ covers the bytes from either source.
  Validate();
}

TpsStringResource::TpsStringResource(std::vector<std::byte> bytes) : owned_(std::move(bytes)) {
  data_ = owned_;
  Validate();
}

void TpsStringResource::Validate() {
  const TableCheck check = CheckTable(data_);
  if (!check.ok) {
    std::string message = SrMgrMessage(SRMGR_INVALID_RESOURCE);
    if (!check.detail.empty()) message += ": " + check.detail;
    throw ETpsStringResourceError(message);
  }
  // The count is stored only after the check passed, so GetString never searches an unchecked
  // table.
  count_ = check.count;
}

std::uint32_t TpsStringResource::EntryField(std::uint32_t entry, std::uint32_t field) const {
  return EntryOf(data_, entry, field);
}

std::string TpsStringResource::GetString(std::uint32_t id) const {
  // Signed bounds: an empty table or an id below the first entry ends with high < low.
  std::int64_t low = 0;
  std::int64_t high = static_cast<std::int64_t>(count_) - 1;
  while (low <= high) {
    const std::int64_t mid = (low + high) / 2;
    const auto entry = static_cast<std::uint32_t>(mid);
    const std::uint32_t have = EntryField(entry, 0);
    if (have == id)
      return Utf16LeToUtf8(data_.subspan(EntryField(entry, 1), 2 * std::size_t{EntryField(entry, 2)}));
    if (have < id)
      low = mid + 1;
    else
      high = mid - 1;
  }
  // The id appears in decimal in the "String not found" message.
  if (RaiseOnMissing)
    throw ETpsStringResourceError(SrMgrMessage(SRMGR_STRING_NOT_FOUND, std::to_string(id)));
  return {};
}

std::vector<std::byte> EncodeStringResource(
    std::span<const std::pair<std::uint32_t, std::u16string>> entries) {
  std::vector<std::byte> out;
  for (char c : {'S', 'T', 'R', '0'}) out.push_back(static_cast<std::byte>(c));
  PutU32(out, static_cast<std::uint32_t>(entries.size()));
  // Texts start right after the entry table. With two entries the first offset is 8 + 24 = 32. A
  // first text "ab" then moves the next offset to 36.
  auto offset = static_cast<std::uint32_t>(kHeaderSize + kEntrySize * entries.size());
  for (const auto& [id, text] : entries) {
    PutU32(out, id);
    PutU32(out, offset);
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    offset += static_cast<std::uint32_t>(2 * text.size());
  }
  for (const auto& entry : entries) {
    for (char16_t u : entry.second) {
      // Low byte first, the UTF-16LE order Utf16LeToUtf8 reads.
      out.push_back(static_cast<std::byte>(u & 0xFF));
      out.push_back(static_cast<std::byte>(u >> 8));
    }
  }
  return out;
}

}  // namespace mixora::grid
