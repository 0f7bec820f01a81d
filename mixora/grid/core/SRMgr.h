// String tables of the grid library: a binary "STR0" table (sorted entries of id, offset
// and UTF-16 length, then the texts) read in place, texts returned as UTF-8.
//
//   mixora::grid::TpsStringResource table("GRID_STRINGS_ENGLISH");
//   std::string name = table.GetString(34275);  // "Default"
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mixora::grid {

class ETpsStringResourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Identifiers of the manager's own messages (table "SRMGR_STRINGS").
enum SrMgrStringId : std::uint32_t {
  SRMGR_STRING_NOT_FOUND = 1,     // "String not found: %d"
  SRMGR_CANNOT_LOCK = 2,          // "Cannot lock resource"
  SRMGR_RESOURCE_NOT_FOUND = 3,   // "String resource not found: %s"
  SRMGR_CANNOT_OPEN = 4,          // "Unable to open string resource: %s"
  SRMGR_INVALID_RESOURCE = 5,     // "Invalid TPString resource"
};

class TpsStringResource {
 public:
  // Opens the table compiled into the program as the Qt resource ":/strings/<name>"; the
  // name is cut to 255 characters. Throws ETpsStringResourceError when it is missing or
  // malformed.
  explicit TpsStringResource(std::string_view name);
  // Reads a table from bytes it keeps; throws ETpsStringResourceError when malformed.
  explicit TpsStringResource(std::vector<std::byte> bytes);

  TpsStringResource(const TpsStringResource&) = delete;
  TpsStringResource& operator=(const TpsStringResource&) = delete;

  // The text of `id` as UTF-8; empty when absent, or ETpsStringResourceError with
  // "String not found: <id>" when RaiseOnMissing is set.
  std::string GetString(std::uint32_t id) const;
  std::uint32_t Count() const { return count_; }

  bool RaiseOnMissing = false;

 private:
  void Validate();
  std::uint32_t EntryField(std::uint32_t entry, std::uint32_t field) const;

  std::vector<std::byte> owned_;
  std::span<const std::byte> data_;
  std::uint32_t count_ = 0;
};

// Builds a table from (id, UTF-16 text) pairs given in ascending id order.
std::vector<std::byte> EncodeStringResource(
    std::span<const std::pair<std::uint32_t, std::u16string>> entries);

// The manager's own message `id`, formatted with `arg` in place of its %d or %s.
std::string SrMgrMessage(std::uint32_t id, std::string_view arg = {});

}  // namespace mixora::grid
