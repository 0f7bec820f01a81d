/*
 * Reads the sampler server's packed rack and platen records through fixed field offsets, and keeps
 * the worksheet's list of rack types and its platen. A TRackType holds one whole rack record, and
 * each accessor decodes its field from it when asked. Loading and saving both pass the record
 * through the server library's rack-record check first, so the stream never takes in or gives out
 * a record that the check refuses. TRackTypes owns its racks through unique_ptr and searches them
 * linearly by caption, GUID or id. TPlatenType decodes id, name and used-position count from a
 * platen record in its constructor, while its stream form carries only those three values.
 */
#include "mixora/worksheet/oracktypes.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "mixora/services/oformat.h"
#include "ostrel64/records/RecordReaders.h"
#include "platform/codepage/codepage.h"

namespace mixora {
namespace {

// Field offsets of the server's records (packed, little-endian).
namespace rack {
// Offsets in the rack record: the name is a 256-byte short string, so the one-byte rack type id
// follows at 256 and the 16-byte GUID runs from 258 through 273.
constexpr std::size_t kName = 0, kRackTypeId = 256, kGuid = 258, kNumberOfTubes = 278, kTubeVolume = 284;
}
namespace platen {
constexpr std::size_t kName = 0, kNumber = 256, kPositions = 268;
// An X coordinate with this value marks a platen position as absent: such a position is not
// counted and accepts no rack.
constexpr std::int32_t kUnused = -23;
}

// Reads a T at any byte offset with memcpy, so misaligned fields of the packed record read without
// alignment faults; the bytes are taken in host byte order.
template <typename T, std::size_t N>
T Field(const std::array<std::byte, N>& rec, std::size_t offset) {
  static_assert(std::is_trivially_copyable_v<T>);
  T v;
  std::memcpy(&v, rec.data() + offset, sizeof v);
  return v;
}

// A short string field: a length byte and up to 255 Windows-1252 characters.
template <std::size_t N>
std::string ShortString(const std::array<std::byte, N>& rec, std::size_t offset) {
  // The length byte is used as it stands (0..255), so a 256-byte field holds the longest name.
  const auto len = static_cast<std::size_t>(rec[offset]);
  return platform::codepage::cp1252_to_utf8(
      std::string_view(reinterpret_cast<const char*>(rec.data() + offset + 1), len));
}

// The checks of a rack file's record: a worksheet holds no rack that the server would
// refuse. `at` is the record's offset in the worksheet file.
void CheckRackRecord(const TRackRecord& record, std::size_t at) {
  static_assert(kRackRecordSize == ostrel64::kRackRecordSize);
  if (auto checked = ostrel64::ReadRackRecord(record, at); !checked) throw EStreamError(checked.error);
}

}  // namespace

// ---- TRackType

void TRackType::SetRecord(const TRackRecord& record) {
  record_ = record;
  // An all-zero GUID counts as no identifier. Writing the rack type id into byte 8 keeps racks
  // with different type ids apart for FindByGuid and AddIfMissing.
  const bool noGuid = std::all_of(record_.begin() + rack::kGuid, record_.begin() + rack::kGuid + 16,
                                  [](std::byte b) { return b == std::byte{0}; });
  if (noGuid) record_[rack::kGuid + 8] = record_[rack::kRackTypeId];
}

void TRackType::LoadFromStream(TByteReader& r) {
  const std::size_t at = r.Position();
  TRackRecord read;
  // Reads into a temporary and checks it before assigning, so a short or refused record leaves
  // record_ as it was; Flag is not touched.
  r.Read(read.data(), read.size(), "rack record");
  CheckRackRecord(read, at);
  record_ = read;
}

void TRackType::SaveToStream(TByteWriter& w) const {
  // The check runs before Write, so a refused record adds no bytes; the reported offset is where
  // the record would have started.
  CheckRackRecord(record_, w.Bytes().size());
  w.Write(record_.data(), record_.size());
}

std::string TRackType::Name() const { return ShortString(record_, rack::kName); }
std::uint8_t TRackType::RackTypeID() const { return Field<std::uint8_t>(record_, rack::kRackTypeId); }
int TRackType::NumberOfTubes() const { return Field<std::int16_t>(record_, rack::kNumberOfTubes); }
int TRackType::TubeVolume() const { return Field<std::int32_t>(record_, rack::kTubeVolume); }

TRackGuid TRackType::Guid() const {
  TRackGuid g;
  std::copy_n(record_.begin() + rack::kGuid, g.size(), g.begin());
  return g;
}

std::string TRackType::GetCaption() const {
  // For the name "Rack", 24 tubes and 15 mL this gives "Rack (24x15mL)"; FindByCaption compares
  // against this exact text.
  return Format("%s (%dx%dmL)", {Name(), NumberOfTubes(), TubeVolume()});
}

// ---- TRackTypes

void TRackTypes::Add(std::unique_ptr<TRackType> rackType) {
  if (rackType) items_.push_back(std::move(rackType));
}

const TRackType* TRackTypes::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

std::vector<std::pair<std::string, const TRackType*>> TRackTypes::FillStrings() const {
  std::vector<std::pair<std::string, const TRackType*>> out;
  for (const auto& rt : items_) out.emplace_back(rt->GetCaption(), rt.get());
  return out;
}

const TRackType* TRackTypes::FindByCaption(std::string_view caption, int& index) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->GetCaption() == caption) {
      index = static_cast<int>(i);
      return items_[i].get();
    }
  }
  index = -1;
  return nullptr;
}

const TRackType* TRackTypes::FindByGuid(const TRackGuid& guid) const {
  for (const auto& rt : items_) {
    if (rt->Guid() == guid) return rt.get();
  }
  return nullptr;
}

const TRackType* TRackTypes::FindById(std::uint8_t id) const {
  for (const auto& rt : items_) {
    if (rt->RackTypeID() == id) return rt.get();
  }
  return nullptr;
}

void TRackTypes::AddIfMissing(const TRackType& rackType) {
  if (!FindByGuid(rackType.Guid())) items_.push_back(std::make_unique<TRackType>(rackType));
}

void TRackTypes::SaveToStream(TByteWriter& w, int /*version*/) const {
  w.WriteI32(static_cast<std::int32_t>(items_.size()));
  for (const auto& rt : items_) rt->SaveToStream(w);
}

void TRackTypes::LoadFromStream(TByteReader& r, int /*version*/) {
  const std::size_t at = r.Position();
  const std::int32_t count = r.ReadI32("rack type count");
  // Bounds the count by what the remaining bytes could hold before any record is read. With 10000
  // bytes left, only one 5412-byte record fits, so a count of 2 is refused.
  if (count < 0 || static_cast<std::size_t>(count) > r.Remaining() / kRackRecordSize) {
    throw EStreamError(Format("rack type count at offset %d: %d records do not fit in the %d bytes left",
                              {static_cast<long long>(at), count, static_cast<long long>(r.Remaining())}));
  }
  // Records go into a separate list that replaces items_ only after all of them have loaded, so a
  // failure part-way keeps the old list and raises no OnChange.
  std::vector<std::unique_ptr<TRackType>> read;
  for (std::int32_t i = 0; i < count; ++i) {
    auto rt = std::make_unique<TRackType>();
    rt->LoadFromStream(r);
    read.push_back(std::move(rt));
  }
  items_ = std::move(read);
  if (OnChange) OnChange(*this);
}

// ---- TPlatenType

TPlatenType::TPlatenType(const TPlatenRecord& record) : record_(record) {
  id_ = Field<std::int32_t>(record_, platen::kNumber);
  name_ = ShortString(record_, platen::kName);
  // Positions lie 8 bytes apart from kPositions, with X in the first four bytes. Each of the ten
  // whose X isn't kUnused is counted, wherever it lies.
  for (int p = 0; p < 10; ++p) {
    if (PositionX(p) != platen::kUnused) ++count_;
  }
}

std::int32_t TPlatenType::PositionX(int position) const {
  return Field<std::int32_t>(record_, platen::kPositions + 8 * static_cast<std::size_t>(position));
}

void TPlatenType::LoadFromStream(TByteReader& r) {
  // Id and name are parsed into locals, and the members change only after the count passes its
  // check, so a refused stream leaves the platen as it was.
  const std::int32_t id = r.ReadI32("platen id");
  std::string name = ReadStreamString(r);
  const std::size_t at = r.Position();
  const std::int32_t count = r.ReadI32("platen position count");
  if (count < 0 || count > ostrel64::NUM_PLATEN_POSITIONS) {
    throw EStreamError(Format("platen position count %d at offset %d is outside 0..%d",
                              {count, static_cast<long long>(at), ostrel64::NUM_PLATEN_POSITIONS}));
  }
  id_ = id;
  name_ = std::move(name);
  count_ = count;
}

void TPlatenType::SaveToStream(TByteWriter& w) const {
  w.WriteI32(id_);
  WriteStreamString(w, name_);
  w.WriteI32(count_);
}

std::string TPlatenType::PositionName(int position) const {
  // With a count of 5 on platen 1099 the names are Std, P1, P2, P3 and Std 2; with a count of 0
  // every position is "err".
  if (position < MinPos() || position > MaxPos()) return "err";
  if (position == 0) return "Std";
  if (position == 4 && id_ == 1099) return "Std 2";
  return Format("P%d", {position});
}

bool TPlatenType::PositionFromName(std::string_view name, int& position) const {
  for (int p = MinPos(); p <= MaxPos(); ++p) {
    if (PositionName(p) == name) {
      position = p;
      return true;
    }
  }
  position = -1;
  return false;
}

bool TPlatenType::AcceptsRack(const TRackType* rackType, int position) const {
  // A position must lie in 0..9 and have an X coordinate in the record. Only platens 0, 1099 and
  // 1100 restrict racks further, by rack type id, and ids not listed may stand anywhere.
  if (!rackType || position < 0 || position > 9 || PositionX(position) == platen::kUnused) return false;
  if (id_ != 0 && id_ != 1099 && id_ != 1100) return true;
  switch (rackType->RackTypeID()) {
    case 6:
    case 11:
      return position == 0 || position == 4;
    case 21:
    case 24:
    case 40:
    case 60:
    case 90:
      return position >= 1 && position <= 3;
    default:
      return true;
  }
}

}  // namespace mixora
