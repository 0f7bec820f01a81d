// The main program's rack and platen types: wrappers of the sampler server's rack record
// (5412 bytes) and platen record (353 bytes), the list of rack types with its look-ups, and
// the names of a platen's rack positions.
//
//   mixora::TRackTypes types;  types.LoadFromStream(reader, version);
//   if (const auto* rt = types.FindById(90)) caption = rt->GetCaption();   // "Std 50 (50x50mL)"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mixora/services/ostreamstr.h"

namespace mixora {

inline constexpr std::size_t kRackRecordSize = 5412;
inline constexpr std::size_t kPlatenRecordSize = 353;

using TRackRecord = std::array<std::byte, kRackRecordSize>;
using TPlatenRecord = std::array<std::byte, kPlatenRecordSize>;
using TRackGuid = std::array<std::byte, 16>;

class TRackType {
 public:
  TRackType() { record_.fill(std::byte{0}); }

  // Copies the record; a rack without identifier (all-zero aGUID) gets one whose ninth
  // byte is its rack type id.
  void SetRecord(const TRackRecord& record);
  const TRackRecord& Record() const { return record_; }

  // The 5412 record bytes as they stand (the flag is not stored). A record that a rack file
  // could not hold (a field out of the instrument's range) is refused with EStreamError
  // naming the field and its offset in the stream, on loading and on saving alike.
  void LoadFromStream(TByteReader& r);
  void SaveToStream(TByteWriter& w) const;

  std::string Name() const;  // UTF-8
  std::uint8_t RackTypeID() const;
  TRackGuid Guid() const;
  int NumberOfTubes() const;
  int TubeVolume() const;  // mL
  // "<name> (<tubes>x<volume>mL)".
  std::string GetCaption() const;

  // Set by the instrument link when it builds its list; copied with the record.
  std::uint8_t Flag = 0;

 private:
  TRackRecord record_;
};

class TRackTypes {
 public:
  using TChangeEvent = std::function<void(TRackTypes&)>;

  void Add(std::unique_ptr<TRackType> rackType);
  // nullptr outside 0..Count-1.
  const TRackType* GetItem(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }

  // Captions with their rack types, in list order.
  std::vector<std::pair<std::string, const TRackType*>> FillStrings() const;
  // The first whose caption equals the text exactly; index -1 and nullptr when none.
  const TRackType* FindByCaption(std::string_view caption, int& index) const;
  const TRackType* FindByGuid(const TRackGuid& guid) const;
  const TRackType* FindById(std::uint8_t id) const;
  // Appends a copy unless a rack type with the same aGUID is in the list.
  void AddIfMissing(const TRackType& rackType);

  // int32 count, then each record. Loading replaces the list only when the whole list
  // was read (EStreamError otherwise) and then raises OnChange. The version is not used.
  void SaveToStream(TByteWriter& w, int version) const;
  void LoadFromStream(TByteReader& r, int version);

  TChangeEvent OnChange;

 private:
  std::vector<std::unique_ptr<TRackType>> items_;
};

class TPlatenType {
 public:
  explicit TPlatenType(const TPlatenRecord& record);
  TPlatenType() = default;

  // Id, name and position count (the record itself is not stored). A count outside 0..10 is
  // refused with EStreamError naming its offset.
  void LoadFromStream(TByteReader& r);
  void SaveToStream(TByteWriter& w) const;

  std::int32_t Id() const { return id_; }
  const std::string& Name() const { return name_; }
  int PositionCount() const { return count_; }
  const TPlatenRecord& Record() const { return record_; }

  int MinPos() const { return 0; }
  int MaxPos() const { return count_ - 1; }
  // "Std" for 0, "Std 2" for 4 on platen 1099, else "P<n>"; "err" outside the range.
  std::string PositionName(int position) const;
  // The first position with that exact name; -1 and false when none.
  bool PositionFromName(std::string_view name, int& position) const;
  // Whether the rack type may stand at the position of this platen.
  bool AcceptsRack(const TRackType* rackType, int position) const;

 private:
  // The X coordinate of rack position 0..9 in the record.
  std::int32_t PositionX(int position) const;

  std::int32_t id_ = 0;
  std::string name_;
  int count_ = 0;
  TPlatenRecord record_{};
};

}  // namespace mixora
