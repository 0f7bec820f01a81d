/*
 * Tests TGrdSparseArray, which stores void* items by index in pages of 32 slots that exist only
 * while they hold an item. Items are small integers cast to pointers. Contents reads them back
 * through ForAll, so each table row can compare whole index-to-value maps. The tests cover how
 * Insert and Delete shift later items across page boundaries and absent pages, the index range 0
 * to 319999, the capacity of the page index, and that failing calls leave the contents unchanged.
 */
#include "mixora/grid/core/GrdExcept.h"
#include "mixora/grid/core/GrdSpAry.h"

#include <gtest/gtest.h>

#include <map>

using namespace mixora::grid;

namespace {

// Tags stand for items: index i holds Tag(n).
void* Tag(std::intptr_t n) { return reinterpret_cast<void*>(n); }

// The callback returns true to keep walking. This one never stops early, so every stored item
// reaches the map.
std::map<int, std::intptr_t> Contents(const TGrdSparseArray& a) {
  std::map<int, std::intptr_t> out;
  a.ForAll([&out](int i, void* item) {
    out[i] = reinterpret_cast<std::intptr_t>(item);
    return true;
  });
  return out;
}

void Fill(TGrdSparseArray& a, const std::map<int, std::intptr_t>& items) {
  for (const auto& [i, v] : items) a.PutAt(i, Tag(v));
}

}  // namespace

TEST(SparseArray, InsertAndDeleteAcrossPagesAndGaps) {
  struct Row {
    const char* name;
    std::map<int, std::intptr_t> before;
    bool insert;
    int at;
    std::map<int, std::intptr_t> after;
  } rows[] = {
      {"carry over a page boundary", {{31, 1}, {32, 2}}, true, 0, {{0, 9}, {32, 1}, {33, 2}}},
      {"carry across a missing page", {{31, 1}, {100, 2}}, true, 5, {{5, 9}, {32, 1}, {101, 2}}},
      {"later pages move behind a gap", {{3, 1}, {95, 2}, {320, 3}}, true, 0,
       {{0, 9}, {4, 1}, {96, 2}, {321, 3}}},
      {"insert into a missing page", {{200, 1}}, true, 10, {{10, 9}, {201, 1}}},
      {"insert past the end", {{3, 1}}, true, 50, {{3, 1}, {50, 9}}},
      {"delete across a missing page", {{1, 1}, {64, 2}}, false, 0, {{0, 1}, {63, 2}}},
      {"delete in a missing page", {{1000, 1}, {2000, 2}}, false, 10, {{999, 1}, {1999, 2}}},
      {"delete the item itself", {{31, 1}, {32, 2}, {40, 3}}, false, 32, {{31, 1}, {39, 3}}},
      {"delete past the end", {{3, 1}}, false, 9, {{3, 1}}},
  };
  // Each row uses a fresh array. Insert shifts every item at or after the index up by one, and
  // Delete shifts every item after it down by one, even across absent pages. For example, an
  // insert at 0 moves 31 to 32 over a page boundary, and an insert at 5 moves 100 to 101 past a
  // missing page.
  for (const Row& r : rows) {
    TGrdSparseArray a;
    Fill(a, r.before);
    if (r.insert)
      a.Insert(r.at, Tag(9));
    else
      a.Delete(r.at);
    EXPECT_EQ(Contents(a), r.after) << r.name;
    // Count is one past the highest occupied index, not the number of items. ActiveCount is the
    // number of items.
    EXPECT_EQ(a.Count(), r.after.empty() ? 0 : r.after.rbegin()->first + 1) << r.name;
    EXPECT_EQ(a.ActiveCount(), static_cast<int>(r.after.size())) << r.name;
  }
}

TEST(SparseArray, BoundsAndEmptyPages) {
  TGrdSparseArray a;
  // A valid but unused index reads as nullptr. A negative index, or one past 319999, throws
  // ESAEOutOfBounds.
  EXPECT_EQ(a.GetAt(319999), nullptr);
  EXPECT_THROW(a.GetAt(320000), ESAEOutOfBounds);
  EXPECT_THROW(a.PutAt(-1, Tag(1)), ESAEOutOfBounds);
  EXPECT_THROW(a.Insert(320000, Tag(1)), ESAEOutOfBounds);
  a.PutAt(5, Tag(1));
  // Storing nullptr clears the slot. The page left empty is dropped, and Count falls back to 0.
  a.PutAt(5, nullptr);
  EXPECT_EQ(a.PageCount(), 0);
  EXPECT_EQ(a.Count(), 0);
  a.PutAt(40, Tag(1));
  EXPECT_EQ(a.Count(), 41);
  EXPECT_EQ(a.ActiveCount(), 1);
  a.Exchange(40, 40);
  // Exchanging with an empty slot moves the item there, and one page remains.
  a.Exchange(40, 3);
  EXPECT_EQ(Contents(a), (std::map<int, std::intptr_t>{{3, 1}}));
  EXPECT_EQ(a.PageCount(), 1);
}

TEST(SparseArray, ForAllStopsAndWalksBackwards) {
  TGrdSparseArray a;
  Fill(a, {{2, 1}, {70, 2}, {500, 3}});
  std::vector<int> seen;
  // With false, ForAll walks from the highest index down and returns the index where the callback
  // returned false. On an empty array it returns -1.
  EXPECT_EQ(a.ForAll([&](int i, void*) { seen.push_back(i); return i != 70; }, false), 70);
  EXPECT_EQ(seen, (std::vector<int>{500, 70}));
  TGrdSparseArray empty;
  EXPECT_EQ(empty.ForAll([](int, void*) { return false; }), -1);
}

TEST(SparseArray, FullArrayRefusesInsert) {
  TGrdSparseArray a;
  a.PutAt(319999, Tag(1));
  // An item at the last index makes Count equal kMaxIndex. Insert would push that item past the
  // end, so it throws and leaves the contents as they were.
  EXPECT_EQ(a.Count(), TGrdSparseArray::kMaxIndex);
  EXPECT_THROW(a.Insert(0, Tag(2)), ESAEAtMaxSize);
  EXPECT_EQ(Contents(a), (std::map<int, std::intptr_t>{{319999, 1}}));
}

TEST(SparseArray, PageIndexCapacityRaisesAndLeavesTheArrayAsItWas) {
  TGrdSparseArray a;
  // One item in each of the first 8191 pages, at slot 31 so that an insert carries each
  // into the next page: the index cannot hold the page that would be needed.
  for (int p = 0; p < TGrdSparseArray::kMaxPages; ++p) a.PutAt(p * 32 + 31, Tag(p + 1));
  EXPECT_EQ(a.PageCount(), TGrdSparseArray::kMaxPages);
  // Every page the index can hold is in use, so a PutAt that needs page kMaxPages throws.
  EXPECT_THROW(a.PutAt(TGrdSparseArray::kMaxPages * 32, Tag(1)), ESAEAtMaxSize);
  const auto before = Contents(a);
  EXPECT_THROW(a.Insert(0, nullptr), ESAEAtMaxSize);
  // The failed Insert is rolled back: contents and page count match what they were before it.
  EXPECT_EQ(Contents(a), before);
  EXPECT_EQ(a.PageCount(), TGrdSparseArray::kMaxPages);
  a.Delete(0);  // needs no new page
  // Delete moves the item at 31 down to 30 within its own page.
  EXPECT_EQ(a.GetAt(30), Tag(1));
}
