/*
 * Stores void pointers by index in pages of kPageSize slots, held in pages_ sorted by page number,
 * each page owned by a unique_ptr. Lookups binary-search the page number. PutAt makes a page only
 * for a non-null item and frees empty pages, while Insert and Delete rebuild the page list to move
 * every later item by one slot. count_ is one past the highest non-null index and is recomputed
 * after every change.
 */
#include "mixora/grid/core/GrdSpAry.h"

#include "mixora/grid/core/GrdExcept.h"

#include <algorithm>
#include <utility>

namespace mixora::grid {

void TGrdSparseArray::CheckIndex(int i) {
  if (i < 0 || i >= kMaxIndex) throw ESAEOutOfBounds();
}

// Position of the first entry numbered at least page_number: where that page is, or where it would
// be inserted.
std::size_t TGrdSparseArray::Find(int page_number) const {
  return static_cast<std::size_t>(
      std::lower_bound(pages_.begin(), pages_.end(), page_number,
                       [](const Entry& e, int n) { return e.number < n; }) -
      pages_.begin());
}

TGrdSparseArray::Page* TGrdSparseArray::PageOf(int page_number) const {
  const std::size_t at = Find(page_number);
  return at < pages_.size() && pages_[at].number == page_number ? pages_[at].page.get() : nullptr;
}

TGrdSparseArray::Page& TGrdSparseArray::MakePage(std::size_t at, int page_number) {
  auto page = std::make_unique<Page>();
  Page& ref = *page;
  pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(at), Entry{page_number, std::move(page)});
  return ref;
}

void* TGrdSparseArray::GetAt(int i) const {
  CheckIndex(i);
  // Index 2 * kPageSize + 3 reads slot 3 of page 2; a missing page reads as null.
  const Page* page = PageOf(i / kPageSize);
  return page ? (*page)[i % kPageSize] : nullptr;
}

void TGrdSparseArray::PutAt(int i, void* item) {
  CheckIndex(i);
  const int number = i / kPageSize;
  const std::size_t at = Find(number);
  const bool exists = at < pages_.size() && pages_[at].number == number;
  if (!exists) {
    // Storing null where there is no page changes nothing, so no empty page is made.
    if (item == nullptr) return;
    if (pages_.size() >= kMaxPages) throw ESAEAtMaxSize();
    MakePage(at, number)[i % kPageSize] = item;
  } else {
    (*pages_[at].page)[i % kPageSize] = item;
    // FreeEmptyPages scans every page, not just this one.
    if (item == nullptr) FreeEmptyPages();
  }
  RecomputeCount();
}

void TGrdSparseArray::Insert(int i, void* item) {
  CheckIndex(i);
  if (count_ >= kMaxIndex) throw ESAEAtMaxSize();
  // At or past the end nothing has to move, so this is a plain store.
  if (i >= count_) {
    PutAt(i, item);
    return;
  }
  const int first = i / kPageSize;
  const int slot = i % kPageSize;
  std::vector<Entry> out;
  out.reserve(pages_.size() + 2);
  std::size_t pos = Find(first);
  for (std::size_t k = 0; k < pos; ++k) out.push_back(std::move(pages_[k]));
  auto fresh = [&](int number) -> Page& {
    auto page = std::make_unique<Page>();
      Page& ref = *page;
    out.push_back(Entry{number, std::move(page)});
    return ref;
  };
  void* carry = nullptr;
  // Slots from `slot` up move one place higher, and the last one is carried toward the next page.
  if (pos < pages_.size() && pages_[pos].number == first) {
    Page& page = *pages_[pos].page;
    carry = page[kPageSize - 1];
    std::move_backward(page.begin() + slot, page.end() - 1, page.end());
    page[slot] = item;
    out.push_back(std::move(pages_[pos++]));
  } else if (item != nullptr) {
    fresh(first)[slot] = item;
  }
  // Every later page moves up one slot, whether or not its page number follows the last
  // one: an item carried out of a page lands in the next page number, created if needed.
  int previous = first;
  for (; pos < pages_.size(); ++pos) {
    Entry& entry = pages_[pos];
    void* carry_in = nullptr;
    // Across a gap in page numbers slot 0 gets null, because the slot before it lay on a missing,
    // all-null page.
    if (entry.number == previous + 1) {
      carry_in = carry;
    } else if (carry != nullptr) {
      fresh(previous + 1)[0] = carry;
    }
    Page& page = *entry.page;
    carry = page[kPageSize - 1];
    std::move_backward(page.begin(), page.end() - 1, page.end());
    page[0] = carry_in;
    previous = entry.number;
    out.push_back(std::move(entry));
  }
  if (carry != nullptr) fresh(previous + 1)[0] = carry;
  pages_ = std::move(out);
  RecomputeCount();
  // The rebuild can add pages, so the limit can only be checked after it.
  if (pages_.size() > kMaxPages) {
    Delete(i);  // the exact inverse: the array is as it was
    throw ESAEAtMaxSize();
  }
}

void TGrdSparseArray::Delete(int i) {
  CheckIndex(i);
  if (i >= count_) return;
  // Kept so that an over-limit result can be undone by inserting it again.
  void* const removed = GetAt(i);
  const int first = i / kPageSize;
  const int slot = i % kPageSize;
  std::vector<Entry> out;
  out.reserve(pages_.size() + 2);
  std::size_t pos = Find(first);
  for (std::size_t k = 0; k < pos; ++k) out.push_back(std::move(pages_[k]));
  Page* previous_page = nullptr;
  int previous = first;
  if (pos < pages_.size() && pages_[pos].number == first) {
    Page& page = *pages_[pos].page;
    std::move(page.begin() + slot + 1, page.end(), page.begin() + slot);
    page[kPageSize - 1] = nullptr;
    previous_page = &page;
    out.push_back(std::move(pages_[pos++]));
  }
  for (; pos < pages_.size(); ++pos) {
    Entry& entry = pages_[pos];
    Page& page = *entry.page;
    // A page's first item goes to the last slot of page number - 1: the previous page when it is
    // that page, else a new page made for it.
    if (page[0] != nullptr) {
      if (previous_page != nullptr && entry.number == previous + 1) {
        (*previous_page)[kPageSize - 1] = page[0];
      } else {
        auto made = std::make_unique<Page>();
        (*made)[kPageSize - 1] = page[0];
        out.push_back(Entry{entry.number - 1, std::move(made)});
      }
    }
    std::move(page.begin() + 1, page.end(), page.begin());
    page[kPageSize - 1] = nullptr;
    previous_page = &page;
    previous = entry.number;
    out.push_back(std::move(entry));
  }
  pages_ = std::move(out);
  // Moving items down can empty pages, the first one touched included.
  FreeEmptyPages();
  RecomputeCount();
  // New pages made for moved items can push the count over the limit, so the removed item is
  // inserted back at i before the throw.
  if (pages_.size() > kMaxPages) {
    Insert(i, removed);
    throw ESAEAtMaxSize();
  }
}

void TGrdSparseArray::Exchange(int i, int j) {
  CheckIndex(i);
  CheckIndex(j);
  if (i == j) return;
  void* a = GetAt(i);
  void* b = GetAt(j);
  // The empty side first, so that its page is freed before the other one may need a page.
  if (a == nullptr) {
    PutAt(i, b);
    PutAt(j, a);
  } else {
    PutAt(j, a);
    PutAt(i, b);
  }
}

void TGrdSparseArray::Clear() {
  pages_.clear();
  count_ = 0;
}

// Visits non-null items in index order, or from the top with forward false, and returns the index
// of the first item whose action returns false; -1 when every item was visited.
int TGrdSparseArray::ForAll(const Action& action, bool forward) const {
  const int n = static_cast<int>(pages_.size());
  for (int k = 0; k < n; ++k) {
    const Entry& entry = pages_[static_cast<std::size_t>(forward ? k : n - 1 - k)];
    for (int s = 0; s < kPageSize; ++s) {
      const int slot = forward ? s : kPageSize - 1 - s;
      void* item = (*entry.page)[static_cast<std::size_t>(slot)];
      const int index = entry.number * kPageSize + slot;
      if (item != nullptr && !action(index, item)) return index;
    }
  }
  return -1;
}

int TGrdSparseArray::ActiveCount() const {
  int n = 0;
  ForAll([&n](int, void*) {
    ++n;
    return true;
  });
  return n;
}

void TGrdSparseArray::FreeEmptyPages() {
  // A page is dropped when all its slots are null, and the rest keep their order.
  std::erase_if(pages_, [](const Entry& e) {
    return std::all_of(e.page->begin(), e.page->end(), [](void* p) { return p == nullptr; });
  });
}

void TGrdSparseArray::RecomputeCount() {
  // An action that always stops makes the backward walk return the highest non-null index, or -1
  // for no items, so count_ becomes 0.
  const int last = ForAll([](int, void*) { return false; }, false);
  count_ = last + 1;
}

}  // namespace mixora::grid
