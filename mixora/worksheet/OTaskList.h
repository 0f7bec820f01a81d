// The tasks a run performs between solutions (stop, say, beep, pause, rinse, execute),
// each due after listed rows, after every N rows or at the end of the run.
//
//   mixora::TTaskList tasks;  tasks.AddNew(mixora::kTaskBeep)->RowList = "3 7";
//   bool due = tasks.TasksDueAfterRow(7, lastRow, nullptr);   // true
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mixora/services/ostreamstr.h"

namespace mixora {

inline constexpr std::int32_t kTaskStop = 1;
inline constexpr std::int32_t kTaskSpeak = 2;
inline constexpr std::int32_t kTaskBeep = 3;
inline constexpr std::int32_t kTaskPause = 4;
inline constexpr std::int32_t kTaskRinse = 5;
inline constexpr std::int32_t kTaskExecute = 6;

// When a task is due.
inline constexpr std::uint8_t kDoAfterRows = 0;
inline constexpr std::uint8_t kDoEveryNRows = 1;
inline constexpr std::uint8_t kDoAtEnd = 2;

class TTask {
 public:
  virtual ~TTask() = default;

  // Row list text and when byte, then the kind's fields. Loading replaces the fields only
  // when the whole task was read; the version is not used.
  virtual void LoadFromStream(TByteReader& r, int version);
  virtual void SaveToStream(TByteWriter& w) const;
  // Kind, row list and when, then the kind's fields when `source` is of the same class.
  virtual void Assign(const TTask& source);
  virtual std::string ListText() const { return KindName(); }
  virtual std::string KindName() const { return {}; }
  virtual std::string Caption() const { return KindName(); }

  // "After row %s", "After every %s rows", "After end of run" or "Error".
  std::string GetDoAtText() const;
  // Every run of decimal digits of the row list, in order.
  std::vector<int> GetRowList() const;
  // The numbers joined by one blank.
  void SetRowList(const std::vector<int>& rows);

  std::int32_t Kind() const { return kind_; }
  std::string RowList;
  std::uint8_t When = kDoAfterRows;

 protected:
  explicit TTask(std::int32_t kind) : kind_(kind) {}
  TTask(const TTask&) = default;
  TTask& operator=(const TTask&) = default;

 private:
  std::int32_t kind_;
};

class TTaskWithText : public TTask {
 public:
  void LoadFromStream(TByteReader& r, int version) override;
  void SaveToStream(TByteWriter& w) const override;
  void Assign(const TTask& source) override;
  // <kind name> "<short text>" and <kind name> "<text>".
  std::string ListText() const override;
  std::string Caption() const override;
  // The first line, followed by "..." when more follows it.
  std::string GetShortText() const;

  std::string Text;

 protected:
  using TTask::TTask;
};

class TStopTask : public TTaskWithText {
 public:
  TStopTask() : TTaskWithText(kTaskStop) {}
  std::string KindName() const override { return "Stop and Prompt"; }
};

class TSpeakTask : public TTaskWithText {
 public:
  TSpeakTask() : TTaskWithText(kTaskSpeak) {}
  std::string KindName() const override { return "Say"; }
};

class TPauseTask : public TTaskWithText {
 public:
  TPauseTask() : TTaskWithText(kTaskPause) {}
  std::string KindName() const override { return "Pause and Prompt"; }
};

// Runs a command line stored in the worksheet; the model only keeps it.
class TExecuteTask : public TTaskWithText {
 public:
  TExecuteTask() : TTaskWithText(kTaskExecute) {}
  std::string KindName() const override { return "Execute"; }
};

class TBeepTask : public TTask {
 public:
  TBeepTask() : TTask(kTaskBeep) {}
  std::string KindName() const override { return "Beep"; }
};

class TRinseTask : public TTask {
 public:
  TRinseTask() : TTask(kTaskRinse) {}
  void LoadFromStream(TByteReader& r, int version) override;
  void SaveToStream(TByteWriter& w) const override;
  void Assign(const TTask& source) override;
  // "Rinse with <volume> mL".
  std::string KindName() const override;

  std::int32_t RinseVolume = 0;  // mL
};

// A due task with its list text, as TasksDueAfterRow reports it.
using TDueTasks = std::vector<std::pair<std::string, const TTask*>>;

class TTaskList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // nullptr outside 0..Count-1.
  TTask* GetTask(int index) const;
  void Clear() { items_.clear(); }

  // A new task of kind 1..6; nullptr for any other kind.
  static std::unique_ptr<TTask> CreateTask(std::int32_t kind);
  // Creates and appends; nullptr (nothing appended) for an unknown kind.
  TTask* AddNew(std::int32_t kind);
  // Out-of-range indexes are ignored.
  void Delete(int index);
  // Puts `newTask` in the place of `oldTask`; nothing happens when `oldTask` is not listed.
  void Replace(const TTask* oldTask, std::unique_ptr<TTask> newTask);
  void Assign(const TTaskList& other);

  // u16 count, then per task its kind (int32) and its fields. Loading replaces the list
  // only when every task was read: a negative count, a task of unknown kind or a list cut
  // short is refused with EStreamError naming the field and its offset, since the bytes
  // after it cannot be placed (tasks would be lost unseen). A count of 0 is an empty list.
  void SaveToStream(TByteWriter& w, int version) const;
  void LoadFromStream(TByteReader& r, int version);

  // True when at least one task is due after `row`; `due`, when given, receives the list
  // text of every due task.
  bool TasksDueAfterRow(int row, int lastRow, TDueTasks* due) const;

  // Keep the row references of "after rows" tasks in step with inserted or deleted rows;
  // a task whose rows were all deleted is deleted.
  void ShiftRowsInserted(int at, int count);
  void ShiftRowsDeleted(int at, int count);

 private:
  std::vector<std::unique_ptr<TTask>> items_;
};

}  // namespace mixora
