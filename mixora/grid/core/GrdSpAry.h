// Sparse array: indices 0..319999 mapped to untyped item pointers, stored in pages of 32
// so that memory follows the filled blocks only. The array never owns its items.
//
//   mixora::grid::TGrdSparseArray rows;
//   rows.PutAt(250000, &style);  rows.Insert(0, nullptr);  // style now at 250001
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mixora::grid {

class TGrdSparseArray {
 public:
  static constexpr int kMaxIndex = 320000;   // indices 0 .. kMaxIndex - 1
  static constexpr int kPageSize = 32;
  static constexpr int kMaxPages = 8191;     // entries the page index can hold

  // action(index, item) → false stops the walk.
  using Action = std::function<bool(int index, void* item)>;

  TGrdSparseArray() = default;
  TGrdSparseArray(const TGrdSparseArray&) = delete;
  TGrdSparseArray& operator=(const TGrdSparseArray&) = delete;

  // Every index is checked first: outside 0..319999 → ESAEOutOfBounds.
  void* GetAt(int i) const;
  // Storing nullptr removes the item (and its page once empty). Needing a page past the
  // index's 8191 entries raises ESAEAtMaxSize.
  void PutAt(int i, void* item);
  // Moves every item from i on one index up; ESAEAtMaxSize when the array is full or the
  // move needs more pages than the index holds (the array is then unchanged).
  void Insert(int i, void* item);
  // Removes the item at i and moves every item above it one index down.
  void Delete(int i);
  void Exchange(int i, int j);
  void Clear();
  // Visits non-null items ascending (forward) or descending; returns the index at which the
  // action returned false, else -1.
  int ForAll(const Action& action, bool forward = true) const;
  int ActiveCount() const;
  // Highest index holding an item, plus one.
  int Count() const { return count_; }
  int PageCount() const { return static_cast<int>(pages_.size()); }

 private:
  using Page = std::array<void*, kPageSize>;
  struct Entry {
    int number;
    std::unique_ptr<Page> page;
  };

  static void CheckIndex(int i);
  std::size_t Find(int page_number) const;  // position of the first entry >= page_number
  Page* PageOf(int page_number) const;
  Page& MakePage(std::size_t at, int page_number);
  void FreeEmptyPages();
  void RecomputeCount();

  std::vector<Entry> pages_;  // sorted by page number
  int count_ = 0;
};

}  // namespace mixora::grid
