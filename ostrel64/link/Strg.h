// String and path helpers that never split a double-byte character: searching, counting,
// cutting and replacing in 8-bit text, and the folder helpers of the geometry model and
// the custom rack files. Positions are 1-based; 0 means "not found".
//
//   std::string v = "0,3";  StrRepl(v, ",", ".", 1, 1);          // "0.3"
//   std::string name = ExtractFileName_NoExt("Samplers\\Pelk3\\My Rack.crk");  // "My Rack"
//
// Double-byte mode is off on this system: every routine then works byte by byte. A test
// (or a future double-byte code page) switches it on by giving the lead-byte test.
#pragma once

#include <string>

namespace ostrel64 {

inline constexpr int CT_ERROR = 0;
inline constexpr int CT_SINGLEBYTE = 1;
inline constexpr int CT_LEADBYTE = 2;
inline constexpr int CT_TRAILBYTE = 3;

// True for a byte that starts a two-byte character. nullptr: double-byte mode is off.
using TLeadBytePredicate = bool (*)(unsigned char);

void SetDbcsLeadBytes(TLeadBytePredicate isLeadByte);
TLeadBytePredicate DbcsLeadBytes();

// Switches double-byte mode for a scope and restores the previous mode after it.
class TDbcsModeScope {
 public:
  explicit TDbcsModeScope(TLeadBytePredicate isLeadByte);
  ~TDbcsModeScope();
  TDbcsModeScope(const TDbcsModeScope&) = delete;
  TDbcsModeScope& operator=(const TDbcsModeScope&) = delete;

 private:
  TLeadBytePredicate previous_;
};

int ChrTypeAtX(const std::string& S, int index);

int DBCS_FindChar(const std::string& s, char searchCh, int& Index);
int DBCS_ChrPosL(const std::string& s, char searchCh, int nth);
int DBCS_ChrPosR(const std::string& s, char searchCh, int nth);
int DBCS_FindStr(const std::string& subStr, const std::string& s, int& Index);

// Case-insensitive comparison of Copy(S1, Index1, Count) with Copy(S2, Index2, Count).
int StrCmpI(const std::string& S1, const std::string& S2, int Index1, int Index2, int Count);

int StrPosL(const std::string& S, const std::string& Find, int Nth);
int StrPosLI(const std::string& S, const std::string& Find, int Nth);
int StrPosX(const std::string& S, const std::string& Find, int indeX);
int ChrPosL(const std::string& S, char Find, int Nth);
int ChrPosR(const std::string& S, char Find, int Nth);

// Replaces up to qty (0: all) occurrences of find at or after index; returns how many.
// Each search after a replacement starts behind the inserted text.
int StrRepl(std::string& s, const std::string& find, const std::string& repl, int index, int qty);

void ChrDelL(std::string& S, char Find);
void ChrDelR(std::string& S, char Find);
void ChrDelLR(std::string& S, char Find);
void StrCut(std::string& S, int MaxLen);

// Paths take "\" or "/" and any case of existing names (see platform/paths); those
// returned are native.
bool DirExists(const std::string& dirName);
void StripTrailingBackslash(std::string& S);
std::string ExtractFileName_NoExt(const std::string& FileName);
std::string ExtractFilePath(const std::string& FileName);
void MkDir2(const std::string& aPath);

}  // namespace ostrel64
