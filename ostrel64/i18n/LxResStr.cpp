/*
 * Translates the server's stored texts and the key-cap words of short-cut texts through the
 * default dictionary, and fills format templates. LxRefreshResourceTranslation swaps in an
 * immutable snapshot under a mutex. Lookups copy its shared pointer under that mutex and search
 * outside it, so a replaced snapshot lives until its last reader drops it. With no snapshot, texts
 * come back as stored.
 */
#include "ostrel64/i18n/LxResStr.h"

#include <charconv>
#include <memory>
#include <mutex>

#include "ostrel64/i18n/LxDictio.h"
#include "ostrel64/texts/ServerStrings.h"

namespace ostrel64 {

namespace {

// What a translating thread needs of the default dictionary, frozen when it was published.
struct TSnapshot {
  std::shared_ptr<const TLxTranslationTable> table;
  TLxMissingTranslation missing = lxmtUseNative;
  bool contextSensitive = false;
};

std::mutex g_snapshotMutex;
std::shared_ptr<const TSnapshot> g_snapshot;

// Set by TGuard and checked before any guard is made, so guards never nest and resetting it to
// false is right.
thread_local bool t_translating = false;

std::shared_ptr<const TSnapshot> CurrentSnapshot() {
  std::lock_guard lock(g_snapshotMutex);
  return g_snapshot;
}

// Switches translation off on this thread for the lifetime of the guard.
class TGuard {
 public:
  TGuard() { t_translating = true; }
  ~TGuard() { t_translating = false; }
  TGuard(const TGuard&) = delete;
  TGuard& operator=(const TGuard&) = delete;
};

// Tries the context index (empty form, `component`) only when the caller and the table both want
// context, then the first entry with this text. On a miss, "" and false go to LxCheckTranslation.
std::string Lookup(const TSnapshot& s, const std::string& text, const std::string& component,
                   bool withContext) {
  const TLxTranslation* hit = nullptr;
  if (withContext && s.contextSensitive) hit = s.table->FindContext(text, {}, component);
  if (!hit) hit = s.table->Find(text);
  return LxCheckTranslation(s.missing, text, hit ? hit->Current : std::string(), hit != nullptr);
}

// Indexed by TMenuKeyCap, so the order and count must match the enum's.
constexpr const char* kKeyCaps[] = {
    "BkSp", "Tab", "Esc", "Enter", "Space", "PgUp", "PgDn", "End", "Home", "Left",
    "Up", "Right", "Down", "Ins", "Del", "Shift+", "Ctrl+", "Alt+",
};

}  // namespace

// The component context is the id in decimal: id 1234 looks for component "1234".
std::string TranslateResString(int id, std::string text) {
  // Re-entry on this thread and empty texts return unchanged without taking the lock.
  if (t_translating || text.empty()) return text;
  const auto snapshot = CurrentSnapshot();
  if (!snapshot) return text;
  TGuard guard;
  return Lookup(*snapshot, text, std::to_string(id), true);
}

std::string LoadResString(int id) { return LoadServerString(id); }
std::string LoadStr(int id) { return LoadServerString(id); }

std::string GetTranslatedMenuKeyCaps(TMenuKeyCap index) {
  std::string text = kKeyCaps[index];
  if (t_translating) return text;
  const auto snapshot = CurrentSnapshot();
  if (!snapshot) return text;
  TGuard guard;
  return Lookup(*snapshot, text, {}, false);
}

std::string GetSpecialName(std::uint16_t shortCut) {
  // Names of the punctuation keys on the standard layout; every other key has a longer
  // name ("Num *") or none, and then no text.
  switch (shortCut & 0xFF) {
    case 0xBA: return ";";
    case 0xBB: return "=";
    case 0xBC: return ",";
    case 0xBD: return "-";
    case 0xBE: return ".";
    case 0xBF: return "/";
    case 0xC0: return "`";
    case 0xDB: return "[";
    case 0xDC: return "\\";
    case 0xDD: return "]";
    case 0xDE: return "'";
    default: return {};
  }
}

std::string ShortCutToText(std::uint16_t shortCut) {
  const int key = shortCut & 0xFF;
  std::string name;
  if (key == 8 || key == 9) {
    name = GetTranslatedMenuKeyCaps(key == 8 ? mkcBkSp : mkcTab);
  } else if (key == 13) {
    name = GetTranslatedMenuKeyCaps(mkcEnter);
  } else if (key == 27) {
    name = GetTranslatedMenuKeyCaps(mkcEsc);
  } else if (key >= 32 && key <= 40) {
    // Keys 32 to 40 run from mkcSpace in enum order: 37 gives mkcSpace + 5, which is mkcLeft.
    name = GetTranslatedMenuKeyCaps(static_cast<TMenuKeyCap>(mkcSpace + (key - 32)));
  } else if (key == 45 || key == 46) {
    name = GetTranslatedMenuKeyCaps(key == 45 ? mkcIns : mkcDel);
  } else if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    name = std::string(1, static_cast<char>(key));
  } else if (key >= 96 && key <= 105) {
    name = std::string(1, static_cast<char>('0' + key - 96));
  } else if (key >= 112 && key <= 135) {
    // Keys 112 to 135 give F1 to F24 (112 - 111 = 1).
    name = "F" + std::to_string(key - 111);
  } else {
    name = GetSpecialName(shortCut);
  }
  // A key with no name gives "" even when modifier bits are set.
  if (name.empty()) return {};
  std::string result;
  if (shortCut & 0x2000) result += GetTranslatedMenuKeyCaps(mkcShift);
  if (shortCut & 0x4000) result += GetTranslatedMenuKeyCaps(mkcCtrl);
  if (shortCut & 0x8000) result += GetTranslatedMenuKeyCaps(mkcAlt);
  return result + name;
}

std::string LxFormat(std::string_view templ, std::span<const std::string> args) {
  std::string out;
  out.reserve(templ.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] != '%' || i + 1 == templ.size()) {
      out += templ[i];
      continue;
    }
    if (templ[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[index:][-][width][.precision]type
    std::size_t j = i + 1;
    // A directive without an index takes the insert after the previous one: in "%1:s %s" the
    // second takes index 2.
    std::size_t index = next;
    std::size_t k = j;
    while (k < templ.size() && templ[k] >= '0' && templ[k] <= '9') ++k;
    if (k < templ.size() && templ[k] == ':' && k > j) {
      const auto [p, ec] = std::from_chars(templ.data() + j, templ.data() + k, index);
      if (ec != std::errc{}) index = args.size();  // too large: no such insert
      j = k + 1;
    }
    // Width and precision are skipped, not applied; inserts go in as they are.
    while (j < templ.size() && (templ[j] == '-' || templ[j] == '.' ||
                                (templ[j] >= '0' && templ[j] <= '9')))
      ++j;
    // Any other type letter leaves the '%' as text, and scanning goes on at the next character.
    if (j == templ.size() || std::string_view("sdfgnxmeu").find(static_cast<char>(
                                 templ[j] | 0x20)) == std::string_view::npos) {
      out += templ[i];  // not a directive
      continue;
    }
    // A missing insert keeps the directive as written: "%s and %s" with the one text "a" gives "a
    // and %s".
    if (index < args.size())
      out += args[index];
    else
      out.append(templ.substr(i, j - i + 1));
    next = index + 1;
    i = j;
  }
  return out;
}

void LxInstallResourceHooks() { SetServerStringHook(&TranslateResString); }

// Leaves any other hook in place.
void LxRemoveResourceHooks() {
  if (ServerStringHook() == &TranslateResString) SetServerStringHook(nullptr);
}

bool LxResourceHooksInstalled() { return ServerStringHook() == &TranslateResString; }

// Stays null unless the default dictionary index is in range, that dictionary is open and it
// yields a table. A null snapshot turns translation off for all threads.
void LxRefreshResourceTranslation() {
  std::shared_ptr<const TSnapshot> next;
  const int i = DefaultDictionaryIndex();
  if (i >= 0 && i < Dictionaries().GetCount()) {
    TLxDictionary* d = Dictionaries().GetItems(i);
    if (d->IsOpen()) {
      if (auto table = d->TranslationSnapshot()) {
        auto s = std::make_shared<TSnapshot>();
        s->table = std::move(table);
        s->missing = d->MissingTranslation();
        s->contextSensitive = d->ContextSensitive();
        next = std::move(s);
      }
    }
  }
  std::lock_guard lock(g_snapshotMutex);
  g_snapshot = std::move(next);
}

}  // namespace ostrel64
