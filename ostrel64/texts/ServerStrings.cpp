/*
 * Serves the server's texts from one table built at compile time from ServerStrings.inc and
 * checked, also at compile time, to hold strictly ascending ids, so a lookup can binary-search it.
 * An atomically stored hook may rewrite each non-empty text found.
 */
#include "ostrel64/texts/ServerStrings.h"

#include <algorithm>
#include <atomic>

namespace ostrel64 {

namespace {

constexpr TServerString kTable[] = {
#define SERVER_STRING(name, id, text) {id, text},
#include "ostrel64/texts/ServerStrings.inc"
#undef SERVER_STRING
};

constexpr bool AscendingIds() {
  for (std::size_t i = 1; i < std::size(kTable); ++i)
    if (kTable[i - 1].id >= kTable[i].id) return false;
  return true;
}
// Strictly ascending ids let lower_bound find the single entry of an id; a duplicate or
// out-of-order line fails the build.
static_assert(AscendingIds(), "ServerStrings.inc: ids must be unique and ascending");

std::atomic<TServerStringHook> g_hook{nullptr};

}  // namespace

std::span<const TServerString> ServerStringTable() { return kTable; }

std::string LoadServerString(int id) {
  const auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                                   [](const TServerString& s, int v) { return s.id < v; });
  // An id below, above or between entries yields an empty text without asking the hook.
  if (it == std::end(kTable) || it->id != id) return {};
  std::string text(it->text);
  // Acquire pairs with the release store in SetServerStringHook, so a hook set on one thread is
  // seen by loads on any other.
  if (const auto hook = g_hook.load(std::memory_order_acquire); hook && !text.empty())
    return hook(id, std::move(text));
  return text;
}

void SetServerStringHook(TServerStringHook hook) { g_hook.store(hook, std::memory_order_release); }

TServerStringHook ServerStringHook() { return g_hook.load(std::memory_order_acquire); }

}  // namespace ostrel64
