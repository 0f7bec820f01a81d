/*
 * Stores, copies and streams the run's tasks, each a TTask subclass chosen by its kind number, and
 * answers which tasks are due after a given row. TTaskList owns the tasks, and CreateTask is the
 * one place that maps kind numbers to classes when loading, copying and adding. Each task keeps
 * its rows as text, so row arithmetic parses it with GetRowList and writes it back with
 * SetRowList. The kind number goes before each task's fields so that loading can build the right
 * class before reading them.
 */
#include "mixora/worksheet/OTaskList.h"

#include <algorithm>
#include <climits>

#include "mixora/services/oformat.h"

namespace mixora {

// ---- TTask

void TTask::LoadFromStream(TByteReader& r, int /*version*/) {
  // Both fields are read into locals first, so a read that throws leaves the task as it was.
  std::string rows = ReadStreamString(r);
  const std::uint8_t when = r.ReadU8("task when");
  RowList = std::move(rows);
  When = when;
}

void TTask::SaveToStream(TByteWriter& w) const {
  WriteStreamString(w, RowList);
  w.WriteU8(When);
}

void TTask::Assign(const TTask& source) {
  kind_ = source.kind_;
  RowList = source.RowList;
  When = source.When;
}

std::string TTask::GetDoAtText() const {
  switch (When) {
    case kDoAfterRows: return Format("After row %s", {RowList});
    case kDoEveryNRows: return Format("After every %s rows", {RowList});
    case kDoAtEnd: return "After end of run";
    default: return "Error";
  }
}

// Any non-digit ends a number and signs are not seen: "3, 7-12" gives 3, 7, 12, and "-5" gives 5.
std::vector<int> TTask::GetRowList() const {
  std::vector<int> rows;
  bool inNumber = false;
  long long n = 0;
  for (char c : RowList) {
    if (c >= '0' && c <= '9') {
      // Clamping at INT_MAX keeps a long run of digits from overflowing n or the int cast below.
      n = std::min<long long>(n * 10 + (c - '0'), INT_MAX);
      inNumber = true;
    } else if (inNumber) {
      rows.push_back(static_cast<int>(n));
      n = 0;
      inNumber = false;
    }
  }
  if (inNumber) rows.push_back(static_cast<int>(n));
  return rows;
}

void TTask::SetRowList(const std::vector<int>& rows) {
  std::string text;
  for (int n : rows) {
    if (!text.empty()) text += ' ';
    text += std::to_string(n);
  }
  RowList = std::move(text);
}

// ---- TTaskWithText

void TTaskWithText::LoadFromStream(TByteReader& r, int version) {
  // Reads into a task of the same kind and commits with Assign, so a failed read leaves this task
  // unchanged.
  TTaskWithText read(Kind());
  read.TTask::LoadFromStream(r, version);
  read.Text = ReadStreamString(r);
  Assign(read);
}

void TTaskWithText::SaveToStream(TByteWriter& w) const {
  TTask::SaveToStream(w);
  WriteStreamString(w, Text);
}

void TTaskWithText::Assign(const TTask& source) {
  TTask::Assign(source);
  if (const auto* t = dynamic_cast<const TTaskWithText*>(&source)) Text = t->Text;
}

std::string TTaskWithText::GetShortText() const {
  // With no carriage return the text comes back whole. "Rinse\r\n" gives "Rinse", and
  // "Rinse\r\nthen dry" gives "Rinse...".
  const auto cr = Text.find('\r');
  if (cr == std::string::npos) return Text;
  std::string shortText = Text.substr(0, cr);
  const auto lf = Text.find('\n');
  // Only a line feed that is the very last character counts as the end of the text, so anything
  // after it adds "...".
  if (lf == std::string::npos || lf != Text.size() - 1) shortText += "...";
  return shortText;
}

std::string TTaskWithText::ListText() const { return KindName() + " \"" + GetShortText() + "\""; }
std::string TTaskWithText::Caption() const { return KindName() + " \"" + Text + "\""; }

// ---- TRinseTask

void TRinseTask::LoadFromStream(TByteReader& r, int version) {
  // Same read-aside-then-Assign pattern as TTaskWithText, so a short stream keeps the old volume.
  TRinseTask read;
  read.TTask::LoadFromStream(r, version);
  read.RinseVolume = r.ReadI32("rinse task volume");
  Assign(read);
}

void TRinseTask::SaveToStream(TByteWriter& w) const {
  TTask::SaveToStream(w);
  w.WriteI32(RinseVolume);
}

void TRinseTask::Assign(const TTask& source) {
  TTask::Assign(source);
  if (const auto* t = dynamic_cast<const TRinseTask*>(&source)) RinseVolume = t->RinseVolume;
}

std::string TRinseTask::KindName() const { return Format("Rinse with %d mL", {RinseVolume}); }

// ---- TTaskList

TTask* TTaskList::GetTask(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

std::unique_ptr<TTask> TTaskList::CreateTask(std::int32_t kind) {
  switch (kind) {
    case kTaskStop: return std::make_unique<TStopTask>();
    case kTaskSpeak: return std::make_unique<TSpeakTask>();
    case kTaskBeep: return std::make_unique<TBeepTask>();
    case kTaskPause: return std::make_unique<TPauseTask>();
    case kTaskRinse: return std::make_unique<TRinseTask>();
    case kTaskExecute: return std::make_unique<TExecuteTask>();
    default: return nullptr;
  }
}

TTask* TTaskList::AddNew(std::int32_t kind) {
  auto task = CreateTask(kind);
  if (!task) return nullptr;
  items_.push_back(std::move(task));
  return items_.back().get();
}

void TTaskList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

// oldTask is only compared, never dereferenced, and the replaced task is destroyed by the
// assignment.
void TTaskList::Replace(const TTask* oldTask, std::unique_ptr<TTask> newTask) {
  if (!newTask) return;
  for (auto& item : items_) {
    if (item.get() == oldTask) {
      item = std::move(newTask);
      return;
    }
  }
}

void TTaskList::Assign(const TTaskList& other) {
  if (&other == this) return;
  std::vector<std::unique_ptr<TTask>> copy;
  for (const auto& task : other.items_) {
    // Each copy is a fresh object of the source's kind, made by CreateTask and then filled by that
    // class's Assign.
    auto t = CreateTask(task->Kind());
    t->Assign(*task);
    copy.push_back(std::move(t));
  }
  items_ = std::move(copy);
}

void TTaskList::SaveToStream(TByteWriter& w, int /*version*/) const {
  // The count is written as u16 but read back as i16, so the list is limited to INT16_MAX tasks.
  if (items_.size() > INT16_MAX) {
    throw EStreamError(Format("a task list of %d tasks cannot be stored (at most %d)",
                              {static_cast<long long>(items_.size()), INT16_MAX}));
  }
  w.WriteU16(static_cast<std::uint16_t>(items_.size()));
  for (const auto& task : items_) {
    w.WriteI32(task->Kind());
    task->SaveToStream(w);
  }
}

void TTaskList::LoadFromStream(TByteReader& r, int version) {
  // The position is taken before the read so that the error can name where the count starts.
  const std::size_t countAt = r.Position();
  const std::int16_t count = r.ReadI16("task count");
  if (count < 0) {
    throw EStreamError(Format("task count %d at offset %d is outside 0..%d",
                              {count, static_cast<long long>(countAt), INT16_MAX}));
  }
  // The new list is built aside and moved in only after every task was read, so a throw keeps the
  // old list.
  std::vector<std::unique_ptr<TTask>> read;
  for (int i = 0; i < count; ++i) {
    const std::size_t at = r.Position();
    const std::int32_t kind = r.ReadI32("task kind");
    auto task = CreateTask(kind);
    if (!task) {
      throw EStreamError(Format("task %d at offset %d: unknown task kind %d",
                                {i + 1, static_cast<long long>(at), kind}));
    }
    task->LoadFromStream(r, version);
    read.push_back(std::move(task));
  }
  items_ = std::move(read);
}

bool TTaskList::TasksDueAfterRow(int row, int lastRow, TDueTasks* due) const {
  bool any = false;
  for (const auto& task : items_) {
    bool isDue = false;
    switch (task->When) {
      case kDoAfterRows: {
        const auto rows = task->GetRowList();
        isDue = std::find(rows.begin(), rows.end(), row) != rows.end();
        break;
      }
      case kDoEveryNRows:
        // Row -1 never matches. For the list "5" the task is due after rows 0, 5, 10 and so on,
        // since 0 % 5 == 0, and a number 0 is skipped.
        if (row != -1) {
          for (int n : task->GetRowList()) {
            if (n > 0 && row % n == 0) {
              isDue = true;
              break;
            }
          }
        }
        break;
      case kDoAtEnd:
        isDue = row == lastRow;
        break;
      default:
        // An unknown when byte makes the task due after every row.
        isDue = true;
    }
    if (!isDue) continue;
    any = true;
    // Without a due list, the first due task ends the search.
    if (!due) return true;
    due->emplace_back(task->ListText(), task.get());
  }
  return any;
}

void TTaskList::ShiftRowsInserted(int at, int count) {
  for (auto& task : items_) {
    if (task->When != kDoAfterRows) continue;
    auto rows = task->GetRowList();
    for (int& n : rows) {
      // Inserting 2 rows at 4 turns "3 4 9" into "3 6 11".
      if (n >= at) n += count;
    }
    task->SetRowList(rows);
  }
}

void TTaskList::ShiftRowsDeleted(int at, int count) {
  // Walks backward so Delete(t) only moves tasks already visited. The inner loop is backward too,
  // so erase skips no row.
  for (int t = Count() - 1; t >= 0; --t) {
    TTask& task = *items_[static_cast<std::size_t>(t)];
    if (task.When != kDoAfterRows) continue;
    auto rows = task.GetRowList();
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
      int& n = rows[static_cast<std::size_t>(i)];
      // Deleting 2 rows at 4 (rows 4 and 5) turns "3 4 5 9" into "3 7". A task left with no rows
      // is deleted.
      if (n >= at + count) {
        n -= count;
      } else if (n >= at) {
        rows.erase(rows.begin() + i);
      }
    }
    if (rows.empty()) {
      Delete(t);
    } else {
      task.SetRowList(rows);
    }
  }
}

}  // namespace mixora
