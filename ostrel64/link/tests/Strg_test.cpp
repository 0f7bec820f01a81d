/*
 * Tests the Strg string helpers with and without a double-byte lead-byte test installed: character
 * types, character and substring searches, replacement, trimming, cutting and path helpers.
 * Positions are 1-based and 0 means not found. Each TDbcsModeScope installs ShiftJisLead or
 * nothing for its block and restores the previous mode on leaving it, so a row's mode does not
 * reach the next row. kSjis holds a pair whose trail byte equals a backslash, the case where the
 * double-byte mode must give a different answer from the plain one.
 */
#include "ostrel64/link/Strg.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;
using namespace ostrel64;

namespace {

// Lead bytes are 0x81 to 0x9F and 0xE0 to 0xFC; any byte directly after a lead byte is a trail
// byte.
bool ShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// "a", the pair 83 5C (whose second byte is a backslash), "b", a real backslash.
const std::string kSjis = "a\x83\\b\\";

}  // namespace

TEST(Strg, CharacterTypes) {
  const struct {
    bool dbcs;
    std::string s;
    int index;
    int type;
  } rows[] = {
      {false, kSjis, 2, CT_SINGLEBYTE}, {false, kSjis, 3, CT_SINGLEBYTE},
      {true, kSjis, 1, CT_SINGLEBYTE},  {true, kSjis, 2, CT_LEADBYTE},
      {true, kSjis, 3, CT_TRAILBYTE},   {true, kSjis, 4, CT_SINGLEBYTE},
      {true, kSjis, 0, CT_ERROR},       {true, kSjis, 6, CT_ERROR},
      {false, "", 1, CT_ERROR},         {true, "\x83\x83\x83", 3, CT_LEADBYTE},
  };
  // An index of 0 or past the end is CT_ERROR; in "\x83\x83\x83" the first two bytes form a pair,
  // so byte 3 is a lead byte again even though nothing follows it.
  for (const auto& row : rows) {
    TDbcsModeScope mode(row.dbcs ? ShiftJisLead : nullptr);
    EXPECT_EQ(ChrTypeAtX(row.s, row.index), row.type) << row.dbcs << " " << row.index;
  }
  EXPECT_EQ(DbcsLeadBytes(), nullptr);  // the scopes restored the mode
}

TEST(Strg, CharacterSearchesSkipDoubleByteCharacters) {
  const struct {
    bool dbcs;
    std::string s;
    char ch;
    int nth;
    int left;
    int right;
  } rows[] = {
      {false, kSjis, '\\', 1, 3, 5}, {false, kSjis, '\\', 2, 5, 3},
      {true, kSjis, '\\', 1, 5, 5},  {true, kSjis, '\\', 2, 0, 0},
      {false, "a.b.c", '.', 3, 0, 0}, {false, "a.b.c", '.', 0, 0, 0},
      {false, "", '.', 1, 0, 0},
  };
  // Without the lead-byte test kSjis has backslashes at 3 and 5, so the first from the left is 3
  // and the first from the right is 5; with it the byte at 3 is a trail byte, leaving only 5, and
  // an nth of 2 finds nothing. An nth of 0 always gives 0.
  for (const auto& row : rows) {
    TDbcsModeScope mode(row.dbcs ? ShiftJisLead : nullptr);
    EXPECT_EQ(ChrPosL(row.s, row.ch, row.nth), row.left) << row.dbcs << " " << row.nth;
    EXPECT_EQ(ChrPosR(row.s, row.ch, row.nth), row.right) << row.dbcs << " " << row.nth;
  }
}

TEST(Strg, FindCharLeavesIndexBehindWhatItExamined) {
  // A negative start index searches from the first byte; after each find the index points one past
  // the match, and after a failed search it is the length plus one (6 for five bytes).
  int index = -3;
  EXPECT_EQ(DBCS_FindChar("a,b,c", ',', index), 2);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(DBCS_FindChar("a,b,c", ',', index), 4);
  EXPECT_EQ(DBCS_FindChar("a,b,c", ',', index), 0);
  EXPECT_EQ(index, 6);
}

TEST(Strg, StringSearches) {
  const struct {
    std::string s;
    std::string find;
    int nth;
    int posL;
    int posLI;
  } rows[] = {
      {"High Level Interface", "Level", 1, 6, 6},
      {"High Level Interface", "LEVEL", 1, 0, 6},
      {"abab ABAB", "ab", 2, 3, 3},
      {"abab ABAB", "ab", 3, 0, 6},
      {"aaaa", "aa", 2, 3, 3},  // the search goes on behind each occurrence
      {"aaaa", "aa", 3, 0, 0},
      {"caf\xC3\xA9 CAF\xC3\x89", "caf\xC3\xA9", 2, 0, 7},
      {"abc", "", 1, 0, 0},
      {"abc", "b", 0, 0, 0},
  };
  // StrPosL matches case exactly and StrPosLI ignores it; "aaaa" gives 3 for the second "aa" and
  // no third, because each search resumes behind the whole previous occurrence, not one byte
  // later. An empty needle or an nth of 0 gives 0.
  for (const auto& row : rows) {
    EXPECT_EQ(StrPosL(row.s, row.find, row.nth), row.posL) << row.s << " / " << row.find;
    EXPECT_EQ(StrPosLI(row.s, row.find, row.nth), row.posLI) << row.s << " / " << row.find;
  }
  // The third argument is the start position: from 3 the "=" at 4 is found, a negative start
  // searches from the beginning and finds 2, and starting at the last byte or beyond the string
  // finds nothing.
  EXPECT_EQ(StrPosX("a=b=c", "=", 3), 4);
  EXPECT_EQ(StrPosX("a=b=c", "=", -1), 2);
  EXPECT_EQ(StrPosX("a=b=c", "=", 5), 0);
  EXPECT_EQ(StrPosX("a=b=c", "=", 9), 0);
  // Compares 3 characters from position 3 of the first string with position 1 of the second,
  // ignoring case; "abc" against "abd" is negative over 3 characters but equal over 2, since the
  // difference lies in the third.
  EXPECT_EQ(StrCmpI("xxAbC", "abcyy", 3, 1, 3), 0);
  EXPECT_LT(StrCmpI("abc", "abd", 1, 1, 3), 0);
  EXPECT_EQ(StrCmpI("abc", "abd", 1, 1, 2), 0);
}

TEST(Strg, DoubleByteStringSearchMatchesWholeCharactersFirst) {
  TDbcsModeScope mode(ShiftJisLead);
  // "\\b" must not match at the pair's trail byte; its first character must match exactly.
  int index = 1;
  // The backslash at byte 3 is the pair's trail byte, so the needle cannot start there and nothing
  // is found.
  EXPECT_EQ(DBCS_FindStr("\\b", "a\x83\\b", index), 0);
  index = 1;
  EXPECT_EQ(DBCS_FindStr("\x83\\B", "a\x83\\b\\B", index), 2);  // the rest ignores case
  // The match starts at 2 and covers bytes 2 to 4 (the pair and "b"), so the index is left at 5,
  // one past it.
  EXPECT_EQ(index, 5);
  index = 1;
  EXPECT_EQ(DBCS_FindStr("B\\", "xb\\", index), 0);  // the first character is exact
  // Byte 2 is the pair's trail byte, so the first standalone backslash is the one at 3 and the
  // second the one at 5.
  EXPECT_EQ(StrPosL("\x83\\\\ \\", "\\", 1), 3);
  EXPECT_EQ(StrPosL("\x83\\\\ \\", "\\", 2), 5);
  EXPECT_EQ(StrPosLI("\x83\x61 a", "A", 1), 4);  // 0x61 after a lead byte is no letter
}

TEST(Strg, ReplacesOccurrences) {
  const struct {
    bool dbcs;
    std::string s;
    std::string find;
    std::string repl;
    int index;
    int qty;
    std::string result;
    int count;
  } rows[] = {
      {false, "0,3", ",", ".", 1, 1, "0.3", 1},
      {false, "1,5,7", ",", ".", 1, 1, "1.5,7", 1},
      {false, "1,5,7", ",", ".", 3, 1, "1,5.7", 1},
      {false, "1,5,7", ",", ".", 1, 0, "1.5.7", 2},
      {false, "a,b", ",", ",,", 1, 0, "a,,b", 1},   // the inserted text is not searched again
      {false, "ab", "x", "y", 1, 1, "ab", 0},
      {false, "ab", "", "y", 1, 1, "ab", 0},
      {true, "\x83\\\\", "\\", "/", 1, 0, "\x83\\/", 1},
      {true, "\x83\\\\", "\\", "/", 2, 1, "\x83\\/", 1},  // index on a trail byte moves on
  };
  for (const auto& row : rows) {
    TDbcsModeScope mode(row.dbcs ? ShiftJisLead : nullptr);
    std::string s = row.s;
    // Arguments are the start index and the number to replace, 0 meaning all; the count returned
    // is how many were replaced. An empty find string replaces nothing.
    EXPECT_EQ(StrRepl(s, row.find, row.repl, row.index, row.qty), row.count) << row.s;
    EXPECT_EQ(s, row.result);
  }
}

TEST(Strg, DeletesAndCuts) {
  const struct {
    bool dbcs;
    std::string s;
    char ch;
    std::string left;
    std::string right;
    std::string both;
  } rows[] = {
      {false, "  x  ", ' ', "x  ", "  x", "x"},
      {false, "    ", ' ', "", "", ""},
      {false, "00100", '0', "100", "001", "1"},
      {true, "\\\x83\\", '\\', "\x83\\", "\\\x83\\", "\x83\\"},  // the trail byte stays
      {true, "\x83\x83x\x83", '\x83', "\x83\x83x\x83", "\x83\x83x\x83", "\x83\x83x\x83"},
  };
  for (const auto& row : rows) {
    TDbcsModeScope mode(row.dbcs ? ShiftJisLead : nullptr);
    std::string l = row.s, r = row.s, b = row.s;
    // Only bytes read as single characters are removed: with the lead-byte test a backslash that
    // is a trail byte stays, and so does a 0x83 byte, which is read as a lead byte even when it
    // stands alone at the end.
    ChrDelL(l, row.ch);
    ChrDelR(r, row.ch);
    ChrDelLR(b, row.ch);
    EXPECT_EQ(l, row.left);
    EXPECT_EQ(r, row.right);
    EXPECT_EQ(b, row.both);
  }

  const struct {
    bool dbcs;
    std::string s;
    int max;
    std::string result;
  } cuts[] = {
      {false, "abcdef", 3, "abc"}, {false, "abc", 3, "abc"}, {false, "abc", 0, ""},
      {false, "a\x83\x40z", 2, "a\x83"}, {true, "a\x83\x40z", 2, "a\x83\x40"},
      {true, "a\x83\x40z", 3, "a\x83\x40"}, {true, "a\x83\x40z", 1, "a"},
  };
  for (const auto& row : cuts) {
    TDbcsModeScope mode(row.dbcs ? ShiftJisLead : nullptr);
    std::string s = row.s;
    // Without the lead-byte test the string is cut at max bytes; with it a pair is never split, so
    // a cut after 2 bytes that falls inside the pair keeps all 3 bytes, while a cut after 1 keeps
    // only "a".
    StrCut(s, row.max);
    EXPECT_EQ(s, row.result) << row.dbcs << " " << row.max;
  }
}

TEST(Strg, PathHelpers) {
  const platform::testing::TempFolder folder;
  const std::string base = folder.path();
  fs::create_directories(base + "/Samplers/Pelk3");

  // Backslashes come back as "/"; a name without a separator is returned unchanged by
  // ExtractFilePath; an existing folder given with a trailing separator loses it; folder names are
  // matched without regard to case, as DirExists with "SAMPLERS\\pelk3" shows.
  EXPECT_EQ(ExtractFileName_NoExt("D:\\x\\My Rack.crk"), "My Rack");
  EXPECT_EQ(ExtractFileName_NoExt("plain"), "plain");
  EXPECT_EQ(ExtractFilePath("D:\\a\\b.txt"), "D:/a");
  EXPECT_EQ(ExtractFilePath("b.txt"), "b.txt");
  EXPECT_EQ(ExtractFilePath(base + "\\samplers\\"), base + "/samplers");  // an existing folder
  EXPECT_EQ(ExtractFilePath(base + "/Samplers/none.crk"), base + "/Samplers");
  EXPECT_TRUE(DirExists(base + "\\SAMPLERS\\pelk3"));
  EXPECT_FALSE(DirExists(base + "\\Samplers\\none"));

  std::string s = "D:\\a\\";
  // Only one trailing backslash is removed, so a second call changes nothing, and "/" is left as
  // it is.
  StripTrailingBackslash(s);
  EXPECT_EQ(s, "D:\\a");
  StripTrailingBackslash(s);
  EXPECT_EQ(s, "D:\\a");
  s = "/";
  StripTrailingBackslash(s);
  EXPECT_EQ(s, "/");

  // Parents exist: only the last folder is made, in the existing folders' spelling.
  MkDir2(base + "\\samplers\\PELK3\\Racks");
  EXPECT_TRUE(fs::is_directory(base + "/Samplers/Pelk3/Racks"));
  // No second folder "samplers" may appear: the parents were matched to "Samplers/Pelk3" and only
  // "Racks" was created under them.
  EXPECT_FALSE(fs::exists(base + "/samplers"));
  // Several missing levels; an existing path is left alone.
  MkDir2(base + "/a/b/c/");
  EXPECT_TRUE(fs::is_directory(base + "/a/b/c"));
  MkDir2(base + "/a/b/c");
  // The repeated call leaves "/a/b" with its single entry "c", so an existing path creates nothing
  // new.
  EXPECT_EQ(std::distance(fs::directory_iterator(base + "/a/b"), fs::directory_iterator()), 1);
}
