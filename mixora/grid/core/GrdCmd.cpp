#include "mixora/grid/core/GrdCmd.h"

#include "mixora/grid/core/GrdExcept.h"
#include "mixora/grid/core/GrdKeys.h"
#include "platform/codepage/codepage.h"
#include "platform/files/whole_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <iterator>

namespace mixora::grid {
namespace {

constexpr std::uint8_t S = kShiftShift, C = kShiftCtrl, A = kShiftAlt, Q = kShiftCtrlOrNone;

TGrdCmdRecord K(std::uint8_t key, std::uint8_t shift, std::uint16_t cmd) {
  return {key, shift, 0, 0, cmd};
}

std::vector<TGrdCmdRecord> DefaultRecords() {
  std::vector<TGrdCmdRecord> r = {
      K(vk::Left, 0, ccLeft), K(vk::Right, 0, ccRight), K(vk::Left, C, ccWordLeft),
      K(vk::Right, C, ccWordRight), K(vk::Home, 0, ccHome), K(vk::End, 0, ccEnd),
      K(vk::Delete, 0, ccDel), K(vk::Back, 0, ccBack), K(vk::Back, S, ccBack),
      K(vk::Prior, C, ccTopOfPage), K(vk::Next, C, ccBotOfPage), K(vk::Insert, 0, ccIns),
      K(vk::Key('Z'), C, ccUndo), K(vk::Back, A, ccRestore), K(vk::Up, 0, ccUp),
      K(vk::Down, 0, ccDown), K(vk::Return, C, ccNewLine),
      K(vk::Left, S, ccExtendLeft), K(vk::Right, S, ccExtendRight), K(vk::Home, S, ccExtendHome),
      K(vk::End, S, ccExtendEnd), K(vk::Left, S | C, ccExtWordLeft),
      K(vk::Right, S | C, ccExtWordRight), K(vk::Prior, S, ccExtendPgUp),
      K(vk::Next, S, ccExtendPgDn), K(vk::Up, S, ccExtendUp), K(vk::Down, S, ccExtendDown),
      K(vk::Home, S | C, ccExtFirstPage), K(vk::End, S | C, ccExtLastPage),
      K(vk::Prior, S | C, ccExtTopOfPage), K(vk::Next, S | C, ccExtBotOfPage),
      K(vk::Delete, S, ccCut), K(vk::Key('X'), C, ccCut), K(vk::Insert, C, ccCopy),
      K(vk::Key('C'), C, ccCopy), K(vk::Insert, S, ccPaste), K(vk::Key('V'), C, ccPaste),
      K(vk::Prior, 0, ccPrevPage), K(vk::Next, 0, ccNextPage), K(vk::Home, C, ccFirstPage),
      K(vk::End, C, ccLastPage), K(vk::Tab, 0, ccTab), K(vk::Tab, C, ccTab),
      K(vk::Key('Z'), S | C, ccRedo)};
  for (int d = 0; d < 10; ++d)
    r.push_back(K(vk::Key(static_cast<char>('0' + d)), C, static_cast<std::uint16_t>(ccGotoMarker0 + d)));
  for (int d = 0; d < 10; ++d)
    r.push_back(K(vk::Key(static_cast<char>('0' + d)), S | C, static_cast<std::uint16_t>(ccSetMarker0 + d)));
  return r;
}

std::vector<TGrdCmdRecord> WordStarRecords() {
  const auto ctrl = [](char c, std::uint16_t cmd) { return K(vk::Key(c), C, cmd); };
  std::vector<TGrdCmdRecord> r = {
      ctrl('S', ccLeft), ctrl('D', ccRight), ctrl('E', ccUp), ctrl('X', ccDown),
      ctrl('R', ccPrevPage), ctrl('C', ccNextPage), ctrl('W', ccScrollUp), ctrl('Z', ccScrollDown),
      ctrl('A', ccWordLeft), ctrl('F', ccWordRight), ctrl('G', ccDel), ctrl('H', ccBack),
      ctrl('Y', ccDelLine), ctrl('V', ccIns), ctrl('T', ccDelWord), ctrl('P', ccCtrlChar)};
  const auto seq = [](char first, char second, std::uint16_t cmd) {
    return TGrdCmdRecord{vk::Key(first), C, vk::Key(second), Q, cmd};
  };
  r.push_back(seq('Q', 'S', ccHome));
  r.push_back(seq('Q', 'D', ccEnd));
  r.push_back(seq('Q', 'Y', ccDelEol));
  r.push_back(seq('Q', 'L', ccRestore));
  for (int d = 0; d < 10; ++d)
    r.push_back(seq('Q', static_cast<char>('0' + d), static_cast<std::uint16_t>(ccGotoMarker0 + d)));
  for (int d = 0; d < 10; ++d)
    r.push_back(seq('K', static_cast<char>('0' + d), static_cast<std::uint16_t>(ccSetMarker0 + d)));
  return r;
}

std::vector<TGrdCmdRecord> GridRecords() {
  std::vector<TGrdCmdRecord> r = {
      K(vk::Left, 0, ccLeft), K(vk::Right, 0, ccRight), K(vk::Left, C, ccPageLeft),
      K(vk::Right, C, ccPageRight), K(vk::Home, 0, ccHome), K(vk::End, 0, ccEnd),
      K(vk::Delete, 0, ccDel), K(vk::Back, 0, ccBack), K(vk::Next, C, ccBotOfPage),
      K(vk::Prior, C, ccTopOfPage), K(vk::Insert, 0, ccIns), K(vk::Key('Z'), C, ccRestore),
      K(vk::Up, 0, ccUp), K(vk::Down, 0, ccDown)};
  // The same extend keys as the default table.
  const auto defaults = DefaultRecords();
  std::copy(defaults.begin() + 17, defaults.begin() + 31, std::back_inserter(r));
  const std::vector<TGrdCmdRecord> rest = {
      K(vk::Key('X'), C, ccCut), K(vk::Key('C'), C, ccCopy), K(vk::Key('V'), C, ccPaste),
      K(vk::Prior, 0, ccPrevPage), K(vk::Home, C, ccFirstPage), K(vk::Next, 0, ccNextPage),
      K(vk::End, C, ccLastPage), K(vk::Up, C, ccTopLeftCell), K(vk::Down, C, ccBotRightCell),
      K(vk::F2, 0, ccTableEdit)};
  r.insert(r.end(), rest.begin(), rest.end());
  return r;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const std::vector<TGrdCmdRecord>* BuiltInCommands(std::string_view table_name) {
  static const std::vector<TGrdCmdRecord> kDefault = DefaultRecords();
  static const std::vector<TGrdCmdRecord> kWordStar = WordStarRecords();
  static const std::vector<TGrdCmdRecord> kGrid = GridRecords();
  if (SameName(table_name, GetGridString(SDefaultCmdTableName))) return &kDefault;
  if (SameName(table_name, GetGridString(SWordStarCmdTableName))) return &kWordStar;
  if (SameName(table_name, GetGridString(SGridCmdTableName))) return &kGrid;
  return nullptr;
}

std::string CommandName(std::uint16_t command) {
  return GetGridString(command == ccWordRight ? SCommandNameWordRight : SCommandNameBase + command);
}

// ---- TGrdCommandTable ----

TGrdCommandTable::TGrdCommandTable() : TableName(GetGridString(SUnknownCmdTableName)) {}

void TGrdCommandTable::InsertCommand(int index, const TGrdCmdRecord& r) {
  index = std::clamp(index, 0, Count());
  records_.insert(records_.begin() + index, r);
}

void TGrdCommandTable::ReplaceCommand(int index, const TGrdCmdRecord& r) {
  records_.at(static_cast<std::size_t>(index)) = r;
}

void TGrdCommandTable::Delete(int index) {
  if (index >= 0 && index < Count()) records_.erase(records_.begin() + index);
}

const TGrdCmdRecord& TGrdCommandTable::GetCommand(int index) const {
  return records_.at(static_cast<std::size_t>(index));
}

int TGrdCommandTable::IndexOf(const TGrdCmdRecord& r) const {
  for (int i = 0; i < Count(); ++i)
    if (records_[static_cast<std::size_t>(i)].SameKeys(r)) return i;
  return -1;
}

void TGrdCommandTable::LoadFromText(std::string_view text) {
  std::vector<TGrdCmdRecord> records;
  std::string name;
  bool have_name = false;
  int line_no = 0;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!have_name) {
      name = platform::codepage::cp1252_to_utf8(line);
      have_name = true;
      continue;
    }
    static constexpr unsigned kMax[5] = {255, 255, 255, 255, 65535};
    unsigned values[5] = {};
    int found = 0;
    std::size_t at = 0;
    for (;;) {
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      if (at >= line.size()) break;
      const std::string where = "command table line " + std::to_string(line_no);
      if (found == 5) throw EGrdFormatError(where + ": more than five numbers");
      unsigned v = 0;
      const auto [end, ec] = std::from_chars(line.data() + at, line.data() + line.size(), v);
      if (ec != std::errc() || v > kMax[found])
        throw EGrdFormatError(where + ", number " + std::to_string(found + 1) + ": '" +
                              std::string(line.substr(at, 12)) + "' is not a number 0.." +
                              std::to_string(kMax[found]));
      values[found++] = v;
      at = static_cast<std::size_t>(end - line.data());
      if (at < line.size() && line[at] != ' ' && line[at] != '\t')
        throw EGrdFormatError(where + ": unexpected character '" + std::string(1, line[at]) + "'");
    }
    if (found == 0) continue;  // blank line
    if (found != 5)
      throw EGrdFormatError("command table line " + std::to_string(line_no) + ": " +
                            std::to_string(found) + " numbers, expected five");
    records.push_back({static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
                       static_cast<std::uint8_t>(values[2]), static_cast<std::uint8_t>(values[3]),
                       static_cast<std::uint16_t>(values[4])});
  }
  if (!have_name) throw EGrdFormatError("command table: empty file, no table name");
  TableName = std::move(name);
  records_ = std::move(records);
}

std::string TGrdCommandTable::SaveToText() const {
  std::string out = platform::codepage::utf8_to_cp1252_lossy(TableName) + "\r\n";
  char line[64];
  for (const auto& r : records_) {
    std::snprintf(line, sizeof line, "%4u%4u%4u%4u%6u\r\n", unsigned{r.key1}, unsigned{r.shift1},
                  unsigned{r.key2}, unsigned{r.shift2}, unsigned{r.command});
    out += line;
  }
  return out;
}

void TGrdCommandTable::LoadFromFile(const std::filesystem::path& name) {
  // A command table is a few hundred lines; anything far larger is not one.
  constexpr std::size_t kMaxFileBytes = 1 << 20;
  const auto in = platform::files::read_contents(name.string(), kMaxFileBytes);
  if (!in.ok()) throw EGrdFormatError(in.error);
  LoadFromText(in.bytes);
}

void TGrdCommandTable::SaveToFile(const std::filesystem::path& name) const {
  const auto written = platform::files::replace_contents(name.string(), SaveToText());
  if (!written.ok()) throw EGrdFormatError(written.error);
}

std::optional<TGrdFormList> TGrdCommandTable::WriteCommandList() const {
  if (records_.empty()) return std::nullopt;
  TGrdFormList out;
  AppendCommandList(out);
  return out;
}

void TGrdCommandTable::AppendCommandList(TGrdFormList& out) const {
  out.emplace_back(TableName);
  out.emplace_back(IsActive);
  out.emplace_back(TGrdFormMark::ListBegin);
  const auto put = [&out](const TGrdCmdRecord& r) {
    // The key word as the form's signed 32-bit integer.
    out.emplace_back(std::int64_t{static_cast<std::int32_t>(r.KeyWord())});
    out.emplace_back(std::int64_t{r.command});
  };
  if (const auto* builtin = BuiltInCommands(TableName)) {
    for (const auto& b : *builtin)
      if (IndexOf(b) < 0) put(TGrdCmdRecord{b.key1, b.shift1, b.key2, b.shift2, 0});
    for (const auto& r : records_)
      if (std::find(builtin->begin(), builtin->end(), r) == builtin->end()) put(r);
  } else {
    for (const auto& r : records_) put(r);
  }
  out.emplace_back(TGrdFormMark::ListEnd);
}

void TGrdCommandTable::ReadCommandList(TGrdFormReader& in) {
  std::string name = in.ReadString();
  const bool active = in.ReadBool();
  in.ReadListBegin();
  const auto* builtin = BuiltInCommands(name);
  std::vector<TGrdCmdRecord> records = builtin ? *builtin : std::vector<TGrdCmdRecord>{};
  while (!in.EndOfList()) {
    const std::int64_t word = in.ReadInteger();
    const std::int64_t command = in.ReadInteger();
    if (word < INT32_MIN || word > UINT32_MAX || command < 0 || command > 0xFFFF)
      throw EGrdFormatError("command list of table '" + name + "': record " +
                            std::to_string(word) + ", " + std::to_string(command) + " out of range");
    const auto w = static_cast<std::uint32_t>(word);
    const TGrdCmdRecord r{static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                          static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24),
                          static_cast<std::uint16_t>(command)};
    const auto at = std::find_if(records.begin(), records.end(),
                                 [&](const TGrdCmdRecord& x) { return x.SameKeys(r); });
    if (builtin != nullptr && at != records.end()) {
      if (r.command == 0)
        records.erase(at);
      else
        at->command = r.command;
    } else {
      records.push_back(r);
    }
  }
  in.ReadListEnd();
  TableName = std::move(name);
  IsActive = active;
  records_ = std::move(records);
}

// ---- TGrdCommandProcessor ----

TGrdCommandProcessor::TGrdCommandProcessor() {
  const std::pair<std::uint32_t, bool> builtins[] = {
      {SDefaultCmdTableName, true}, {SWordStarCmdTableName, false}, {SGridCmdTableName, false}};
  for (const auto& [id, active] : builtins) {
    auto table = std::make_unique<TGrdCommandTable>();
    table->TableName = GetGridString(id);
    table->IsActive = active;
    for (const auto& r : *BuiltInCommands(table->TableName)) table->AddCommand(r);
    tables_.push_back(std::move(table));
  }
}

TGrdCommandTable& TGrdCommandProcessor::Add(std::unique_ptr<TGrdCommandTable> table) {
  if (GetTable(table->TableName) != nullptr) {
    std::string base = table->TableName;
    while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) base.pop_back();
    int n = 1;
    while (GetTable(base + std::to_string(n)) != nullptr) ++n;
    table->TableName = base + std::to_string(n);
  }
  tables_.push_back(std::move(table));
  return *tables_.back();
}

void TGrdCommandProcessor::AddCommand(std::string_view table_name, const TGrdCmdRecord& r) {
  TGrdCommandTable* table = GetTable(table_name);
  if (table == nullptr) throw ETableNotFound();
  if (table->IndexOf(r) >= 0) throw EDuplicateCommand();
  table->AddCommand(r);
}

TGrdCommandTable* TGrdCommandProcessor::GetTable(std::string_view name) const {
  for (const auto& t : tables_)
    if (SameName(t->TableName, name)) return t.get();
  return nullptr;
}

TGrdCommandTable& TGrdCommandProcessor::LoadCommandTable(const std::filesystem::path& file) {
  auto table = std::make_unique<TGrdCommandTable>();
  table->LoadFromFile(file);
  return Add(std::move(table));
}

void TGrdCommandProcessor::SaveCommandTable(std::string_view table_name,
                                            const std::filesystem::path& file) const {
  if (const TGrdCommandTable* table = GetTable(table_name)) table->SaveToFile(file);
}

std::optional<TGrdFormList> TGrdCommandProcessor::WriteTableList() const {
  if (tables_.empty()) return std::nullopt;
  TGrdFormList out;
  out.emplace_back(TGrdFormMark::ListBegin);
  for (const auto& t : tables_) t->AppendCommandList(out);
  out.emplace_back(TGrdFormMark::ListEnd);
  return out;
}

void TGrdCommandProcessor::ReadTableList(const TGrdFormList& data) {
  TGrdFormReader in(data);
  std::vector<std::unique_ptr<TGrdCommandTable>> tables;
  in.ReadListBegin();
  while (!in.EndOfList()) {
    auto table = std::make_unique<TGrdCommandTable>();
    table->ReadCommandList(in);
    tables.push_back(std::move(table));
  }
  in.ReadListEnd();
  tables_ = std::move(tables);
  state_ = kIdle;
}

std::uint16_t TGrdCommandProcessor::Match(const TGrdCommandTable& table, std::uint8_t key,
                                          std::uint8_t shift) {
  for (const TGrdCmdRecord& r : table.Records()) {
    if (state_ == kIdle) {
      if (r.key1 != key || r.shift1 != shift) continue;
      if (r.key2 != 0) {
        state_ = kSequence;
        first_key_ = key;
        first_shift_ = shift;
        return ccSequenceBegun;
      }
    } else {
      const bool shift_ok =
          r.shift2 == shift || (r.shift2 == kShiftCtrlOrNone && (shift == 0 || shift == kShiftCtrl));
      if (r.key1 != first_key_ || r.shift1 != first_shift_ || r.key2 != key || !shift_ok) continue;
    }
    state_ = r.command == ccCtrlChar ? kPassNext : kIdle;
    return r.command;
  }
  return 0;
}

std::uint16_t TGrdCommandProcessor::Translate(std::uint8_t key, std::uint8_t shift,
                                              const std::vector<std::string>& table_names) {
  switch (key) {
    case vk::Shift: case vk::Control: case vk::Menu: case vk::Capital: case vk::NumLock:
    case vk::Scroll: case vk::LShift: case vk::LShift + 1: case vk::LShift + 2:
    case vk::LShift + 3: case vk::LShift + 4: case vk::RMenu:
      return state_ == kSequence ? ccSequenceBegun : ccNotACommand;
    default:
      break;
  }
  if (state_ == kPassNext) {
    state_ = kIdle;
    return ccNotACommand;
  }
  const bool pending = state_ == kSequence;
  std::uint16_t result = 0;
  for (const std::string& name : table_names) {
    // Named tables are consulted whether active or not; unknown names are skipped.
    if (const TGrdCommandTable* table = GetTable(name)) result = Match(*table, key, shift);
    if (result != 0) return result;
  }
  state_ = kIdle;
  return pending ? ccBadSequence : ccNotACommand;
}

}  // namespace mixora::grid
