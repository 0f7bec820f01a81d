// Command tables of the grid library: named tables of key (or two-key sequence) to command
// records, and the processor that owns them and translates key presses through them.
//
//   TGrdCommandProcessor commands;  // holds "Default", "WordStar" and "Grid"
//   auto cmd = commands.Translate(vk::Right, kShiftCtrl, {"Grid"});  // ccPageRight
#pragma once

#include "mixora/grid/core/GrdFormData.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mixora::grid {

// Command codes; a command's name is GetGridString(SCommandNameBase + code), except
// ccWordRight, stored under SCommandNameWordRight.
enum TGrdCommand : std::uint16_t {
  ccNone, ccBack, ccBotOfPage, ccBotRightCell, ccCompleteDate, ccCompleteTime, ccCopy,
  ccCtrlChar, ccCut, ccDec, ccDel, ccDelBol, ccDelEol, ccDelLine, ccDelWord, ccDown, ccEnd,
  ccExtendDown, ccExtendEnd, ccExtendHome, ccExtendLeft, ccExtendPgDn, ccExtendPgUp,
  ccExtendRight, ccExtendUp, ccExtBotOfPage, ccExtFirstPage, ccExtLastPage, ccExtTopOfPage,
  ccExtWordLeft, ccExtWordRight, ccFirstPage, ccGotoMarker0, ccGotoMarker9 = ccGotoMarker0 + 9,
  ccHome, ccInc, ccIns, ccLastPage, ccLeft, ccNewLine, ccNextPage, ccPageLeft, ccPageRight,
  ccPaste, ccPrevPage, ccRedo, ccRestore, ccRight, ccScrollDown, ccScrollUp, ccSetMarker0,
  ccSetMarker9 = ccSetMarker0 + 9, ccTab, ccTableEdit, ccTopLeftCell, ccTopOfPage, ccUndo, ccUp,
  ccWordLeft, ccWordRight,
};

// Results of Translate that are not commands.
constexpr std::uint16_t ccNotACommand = 252;   // no command for this key: handle it normally
constexpr std::uint16_t ccBadSequence = 254;   // an unknown second key ended a sequence
constexpr std::uint16_t ccSequenceBegun = 255; // wait for the second key

std::string CommandName(std::uint16_t command);

struct TGrdCmdRecord {
  std::uint8_t key1 = 0, shift1 = 0;
  std::uint8_t key2 = 0, shift2 = 0;  // key2 0: a single key
  std::uint16_t command = 0;

  std::uint32_t KeyWord() const { return key1 | shift1 << 8 | key2 << 16 | std::uint32_t{shift2} << 24; }
  bool SameKeys(const TGrdCmdRecord& o) const { return KeyWord() == o.KeyWord(); }
  friend bool operator==(const TGrdCmdRecord&, const TGrdCmdRecord&) = default;
};

class TGrdCommandTable {
 public:
  TGrdCommandTable();  // named "(Unknown)", active, empty

  void AddCommand(const TGrdCmdRecord& r) { records_.push_back(r); }
  void InsertCommand(int index, const TGrdCmdRecord& r);
  void ReplaceCommand(int index, const TGrdCmdRecord& r);
  void Delete(int index);
  void Clear() { records_.clear(); }
  int Count() const { return static_cast<int>(records_.size()); }
  const TGrdCmdRecord& GetCommand(int index) const;
  // First record with the same four key bytes, -1 when none.
  int IndexOf(const TGrdCmdRecord& r) const;
  const std::vector<TGrdCmdRecord>& Records() const { return records_; }

  // Text file: the name on the first line (Windows-1252), then one record a line as five
  // integers. Parse errors raise EGrdFormatError naming the line.
  void LoadFromText(std::string_view text);
  std::string SaveToText() const;
  void LoadFromFile(const std::filesystem::path& name);
  void SaveToFile(const std::filesystem::path& name) const;

  // "CommandList": name, active flag, list of (key word, command); nullopt for an empty
  // table. A table named like a built-in one stores only its differences from it.
  std::optional<TGrdFormList> WriteCommandList() const;
  void AppendCommandList(TGrdFormList& out) const;
  void ReadCommandList(TGrdFormReader& in);

  bool IsActive = true;
  std::string TableName;

 private:
  std::vector<TGrdCmdRecord> records_;
};

// The built-in records of "Default", "WordStar" or "Grid" (any case); null for other names.
const std::vector<TGrdCmdRecord>* BuiltInCommands(std::string_view table_name);

class TGrdCommandProcessor {
 public:
  TGrdCommandProcessor();  // "Default" (active), "WordStar" and "Grid" (inactive)

  // Appends the table, renaming it "<name without trailing digits>N" when the name is taken.
  TGrdCommandTable& Add(std::unique_ptr<TGrdCommandTable> table);
  // ETableNotFound / EDuplicateCommand.
  void AddCommand(std::string_view table_name, const TGrdCmdRecord& r);
  TGrdCommandTable* GetTable(std::string_view name) const;  // any case
  TGrdCommandTable& Table(int index) const { return *tables_.at(static_cast<std::size_t>(index)); }
  int Count() const { return static_cast<int>(tables_.size()); }
  void Clear() { tables_.clear(); }

  TGrdCommandTable& LoadCommandTable(const std::filesystem::path& file);
  void SaveCommandTable(std::string_view table_name, const std::filesystem::path& file) const;

  // "TableList": every table as under "CommandList"; nullopt when there are none. Reading
  // replaces all tables (only once the whole list has been read).
  std::optional<TGrdFormList> WriteTableList() const;
  void ReadTableList(const TGrdFormList& data);

  // Translates one key (virtual-key code, shift flags) through the named tables in order.
  std::uint16_t Translate(std::uint8_t key, std::uint8_t shift,
                          const std::vector<std::string>& table_names);
  void ResetCommandProcessor() { state_ = kIdle; }

 private:
  enum State { kIdle = 0, kSequence = 1, kPassNext = 2 };
  std::uint16_t Match(const TGrdCommandTable& table, std::uint8_t key, std::uint8_t shift);

  std::vector<std::unique_ptr<TGrdCommandTable>> tables_;
  State state_ = kIdle;
  std::uint8_t first_key_ = 0, first_shift_ = 0;
};

}  // namespace mixora::grid
