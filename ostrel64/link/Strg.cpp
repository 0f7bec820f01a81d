/*
 * Implements 1-based searching, replacing and trimming that steps over two-byte characters when a
 * lead-byte test is set, and works on plain bytes when it is null. The test sits in one atomic
 * global that each call reads, so TDbcsModeScope changes the mode for every thread while it lives.
 * Most searches walk from the first byte with NextChar, because the role of a byte is only known
 * when its string is read from the start. The path helpers hand their work to platform::paths and
 * platform::files.
 */
#include "ostrel64/link/Strg.h"

#include "platform/codepage/casefold.h"
#include "platform/files/file_system.h"
#include "platform/paths/paths.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace ostrel64 {
namespace {

// Atomic, so the mode can be set on one thread and read on others without a data race on the
// pointer.
std::atomic<TLeadBytePredicate> g_leadBytes{nullptr};

bool IsLead(TLeadBytePredicate lead, char c) {
  return lead != nullptr && lead(static_cast<unsigned char>(c));
}

// 1-based byte of S (1 <= i <= size).
char At(const std::string& S, int i) { return S[static_cast<std::size_t>(i - 1)]; }
int Len(const std::string& S) { return static_cast<int>(S.size()); }

// Substring with 1-based index: an index below 1 counts as 1, a count past the end stops there.
std::string Copy(const std::string& S, int index, int count) {
  if (index < 1) index = 1;
  if (index > Len(S) || count <= 0) return {};
  return S.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

// Start of the character after the one at i (a character start).
int NextChar(TLeadBytePredicate lead, const std::string& S, int i) {
  // A lead byte in the last position steps past the end; callers bound their loops by Len.
  return IsLead(lead, At(S, i)) ? i + 2 : i + 1;
}

// Upper case by character; in double-byte mode only single-byte ASCII letters change.
std::string Upper(const std::string& S) {
  const TLeadBytePredicate lead = DbcsLeadBytes();
  if (lead == nullptr) return platform::codepage::upper_same_length(S);
  std::string out = S;
  for (int i = 1; i <= Len(out);) {
    const char c = At(out, i);
    // Subtracting 32 maps 'a'..'z' onto 'A'..'Z' in ASCII; bytes of a two-byte character are left
    // as they are.
    if (!IsLead(lead, c) && c >= 'a' && c <= 'z') out[static_cast<std::size_t>(i - 1)] = static_cast<char>(c - 32);
    i = NextChar(lead, out, i);
  }
  return out;
}

// First place at or after index (a character start or beyond) where find starts at a
// character start; 0 when none.
int FindAtCharStart(const std::string& s, const std::string& find, int index) {
  if (find.empty()) return 0;
  const TLeadBytePredicate lead = DbcsLeadBytes();
  if (index < 1) index = 1;
  if (lead == nullptr) {
    const auto p = s.find(find, static_cast<std::size_t>(index - 1));
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
  }
  int i = 1;
  while (i < index) i = NextChar(lead, s, i);
  // The last start tried leaves room for the whole of find: with 5 bytes in s and 2 in find, i
  // goes up to 4.
  for (; i + Len(find) - 1 <= Len(s); i = NextChar(lead, s, i)) {
    if (s.compare(static_cast<std::size_t>(i - 1), find.size(), find) == 0) return i;
  }
  return 0;
}

}  // namespace

void SetDbcsLeadBytes(TLeadBytePredicate isLeadByte) { g_leadBytes.store(isLeadByte); }
TLeadBytePredicate DbcsLeadBytes() { return g_leadBytes.load(); }

TDbcsModeScope::TDbcsModeScope(TLeadBytePredicate isLeadByte) : previous_(DbcsLeadBytes()) {
  SetDbcsLeadBytes(isLeadByte);
}
TDbcsModeScope::~TDbcsModeScope() { SetDbcsLeadBytes(previous_); }

int ChrTypeAtX(const std::string& S, int index) {
  if (index < 1 || index > Len(S)) return CT_ERROR;
  const TLeadBytePredicate lead = DbcsLeadBytes();
  // With the mode off, every byte inside the string is a character of its own.
  if (lead == nullptr) return CT_SINGLEBYTE;
  for (int i = 1; i <= Len(S);) {
    const bool isLead = IsLead(lead, At(S, i));
    if (i == index) return isLead ? CT_LEADBYTE : CT_SINGLEBYTE;
    // For example, with a lead byte at 3, index 4 is its trail byte.
    if (isLead && i + 1 == index) return CT_TRAILBYTE;
    i += isLead ? 2 : 1;
  }
  return CT_ERROR;
}

// Index is both input and output: a hit returns its position and leaves Index just past it, so
// repeated calls walk the string. In "a,b,c", searching for ',' from 1 returns 2 with Index 3, and
// the next call returns 4. A byte inside a two-byte character never matches.
int DBCS_FindChar(const std::string& s, char searchCh, int& Index) {
  const TLeadBytePredicate lead = DbcsLeadBytes();
  if (Index < 1) Index = 1;
  int i = Index;
  while (i <= Len(s)) {
    const char c = At(s, i);
    if (IsLead(lead, c)) {
      i += 2;
      continue;
    }
    ++i;
    if (c == searchCh) {
      Index = i;
      return i - 1;
    }
  }
  // On a miss Index ends past the string, so a later call finds nothing as well.
  Index = i;
  return 0;
}

int DBCS_ChrPosL(const std::string& s, char searchCh, int nth) {
  if (nth < 1) return 0;
  int index = 1;
  int pos = 0;
  for (int k = 0; k < nth; ++k) {
    pos = DBCS_FindChar(s, searchCh, index);
    if (pos == 0) return 0;
  }
  return pos;
}

int DBCS_ChrPosR(const std::string& s, char searchCh, int nth) {
  if (nth < 1) return 0;
  std::vector<int> found;
  int index = 1;
  while (const int pos = DBCS_FindChar(s, searchCh, index)) found.push_back(pos);
  if (static_cast<int>(found.size()) < nth) return 0;
  return found[found.size() - static_cast<std::size_t>(nth)];
}

int DBCS_FindStr(const std::string& subStr, const std::string& s, int& Index) {
  if (subStr.empty()) return 0;
  const TLeadBytePredicate lead = DbcsLeadBytes();
  if (Index < 1) Index = 1;
  // A subStr that starts with a lead byte must match a whole two-byte character; a subStr of a
  // single lead byte never matches, since a one-byte start is only sought at non-lead bytes.
  const bool subLead = IsLead(lead, subStr[0]) && subStr.size() >= 2;
  for (int i = Index; i <= Len(s); i = NextChar(lead, s, i)) {
    const bool here = IsLead(lead, At(s, i));
    bool first;
    if (subLead) {
      first = here && i < Len(s) && At(s, i) == subStr[0] && At(s, i + 1) == subStr[1];
    } else {
      first = !here && At(s, i) == subStr[0];
    }
    if (first && i + Len(subStr) - 1 <= Len(s) && StrCmpI(subStr, s, 1, i, Len(subStr)) == 0) {
      // As in DBCS_FindChar, Index is left just past the match so the next call finds the next
      // one.
      Index = i + Len(subStr);
      return i;
    }
  }
  return 0;
}

int StrCmpI(const std::string& S1, const std::string& S2, int Index1, int Index2, int Count) {
  // Copy clamps both ranges, so a Count past either end compares the shorter texts.
  return platform::codepage::icompare(Copy(S1, Index1, Count), Copy(S2, Index2, Count));
}

int StrPosL(const std::string& S, const std::string& Find, int Nth) {
  if (Nth < 1 || Find.empty()) return 0;
  int pos = 0;
  if (DbcsLeadBytes() != nullptr) {
    int index = 1;
    for (int k = 0; k < Nth; ++k) {
      pos = DBCS_FindStr(Find, S, index);
      if (pos == 0) return 0;
    }
    return pos;
  }
  std::size_t from = 0;
  for (int k = 0; k < Nth; ++k) {
    const auto p = S.find(Find, from);
    if (p == std::string::npos) return 0;
    pos = static_cast<int>(p) + 1;
    // The next search starts behind the match, so matches never overlap: in "aaaa", "aa" has its
    // second match at 3.
    from = p + Find.size();
  }
  return pos;
}

int StrPosLI(const std::string& S, const std::string& Find, int Nth) {
  // Both texts are upper-cased first, and the position found in them is returned as the position
  // in S.
  return StrPosL(Upper(S), Upper(Find), Nth);
}

int StrPosX(const std::string& S, const std::string& Find, int indeX) {
  if (Find.empty()) return 0;
  if (indeX < 1) indeX = 1;
  // Unlike StrPosL, this search is by bytes in either mode.
  if (indeX > Len(S)) return 0;
  const auto p = S.find(Find, static_cast<std::size_t>(indeX - 1));
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

int ChrPosL(const std::string& S, char Find, int Nth) { return DBCS_ChrPosL(S, Find, Nth); }
int ChrPosR(const std::string& S, char Find, int Nth) { return DBCS_ChrPosR(S, Find, Nth); }

int StrRepl(std::string& s, const std::string& find, const std::string& repl, int index, int qty) {
  if (find.empty()) return 0;
  if (index < 1) index = 1;
  // Starting on a trail byte would split a character, so the search moves to the character after
  // it.
  if (ChrTypeAtX(s, index) == CT_TRAILBYTE) ++index;
  int count = 0;
  while (qty == 0 || count < qty) {
    const int pos = FindAtCharStart(s, find, index);
    if (pos == 0) break;
    s.replace(static_cast<std::size_t>(pos - 1), find.size(), repl);
    ++count;
    // The search resumes behind the inserted text, so a replacement that contains find is not
    // replaced again: "aa" with "a" replaced by "aa" and qty 0 becomes "aaaa", with a count of 2.
    index = pos + Len(repl);
  }
  return count;
}

void ChrDelL(std::string& S, char Find) {
  // A lead byte is never a whole character on its own, so nothing is removed.
  if (IsLead(DbcsLeadBytes(), Find)) return;
  // The first byte is always a character start and each removed byte equals Find, which is not a
  // lead byte, so the leading run holds only whole characters.
  const auto first = S.find_first_not_of(Find);
  S.erase(0, first == std::string::npos ? S.size() : first);
}

void ChrDelR(std::string& S, char Find) {
  if (IsLead(DbcsLeadBytes(), Find)) return;
  // A byte equal to Find may be the second byte of a pair: only whole characters go.
  while (!S.empty() && S.back() == Find && ChrTypeAtX(S, Len(S)) == CT_SINGLEBYTE) S.pop_back();
}

void ChrDelLR(std::string& S, char Find) {
  ChrDelL(S, Find);
  ChrDelR(S, Find);
}

void StrCut(std::string& S, int MaxLen) {
  if (MaxLen < 0) MaxLen = 0;
  if (Len(S) <= MaxLen) return;
  // When MaxLen lands on a lead byte, its trail byte is kept too: with a lead at 3 and MaxLen 3,
  // four bytes remain.
  const int keep = (MaxLen >= 1 && ChrTypeAtX(S, MaxLen) == CT_LEADBYTE) ? MaxLen + 1 : MaxLen;
  S.resize(static_cast<std::size_t>(keep));
}

bool DirExists(const std::string& dirName) { return platform::paths::is_directory(dirName); }

void StripTrailingBackslash(std::string& S) {
  // The root folder keeps its separator.
  if (Len(S) > 1 && platform::paths::is_separator(S.back()) && ChrTypeAtX(S, Len(S)) == CT_SINGLEBYTE) {
    S.pop_back();
  }
}

std::string ExtractFileName_NoExt(const std::string& FileName) {
  return platform::paths::stem(FileName);
}

std::string ExtractFilePath(const std::string& FileName) {
  // An existing folder is its own path, returned in native form without its trailing separator.
  if (DirExists(FileName)) {
    std::string native = platform::paths::to_native(FileName);
    StripTrailingBackslash(native);
    return native;
  }
  // A bare name with no separator is returned as it is.
  if (std::none_of(FileName.begin(), FileName.end(), platform::paths::is_separator)) return FileName;
  return platform::paths::parent(FileName);
}

void MkDir2(const std::string& aPath) {
  if (aPath.empty() || DirExists(aPath)) return;
  const std::string native = platform::paths::to_native(aPath);
  // Every prefix that ends before a separator, then the whole path; a step that fails
  // (it exists, or cannot be made) is passed over and the last one shows in the result.
  for (std::size_t sep = native.find('/', 1); sep != std::string::npos; sep = native.find('/', sep + 1)) {
    platform::files::create_folder(platform::paths::resolve(native.substr(0, sep)));
  }
  platform::files::create_folder(platform::paths::resolve(native));
}

}  // namespace ostrel64
