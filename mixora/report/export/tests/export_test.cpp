/*
 * Tests the export's output: the primitives in both layouts, the date, wrapping and line-joining
 * helpers, whole reports against checked-in golden files, a few edge cases of the report content,
 * and SaveExport replacing a file only on success. Primitive tests call the exporter's methods
 * directly on the test thread without starting it. Report tests run a full export through Export
 * with a fixed clock and compare the buffered bytes.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "mixora/report/export/OExport.h"
#include "mixora/report/export/omixoraexport.h"
#include "mixora/report/export/tests/export_fixture.h"
#include "platform/testing/temp_folder.h"

namespace {

using namespace mixora::report;

using exporttest::TScriptedExport;

// Each case uses a fresh buffer and an exporter that is never started. No WriteEOL is called, so
// the line count must stay 0.
TEST(ExportPrimitives, WriteFieldInBothLayouts) {
  struct Case {
    bool csv;
    std::string text;
    int width;
    std::string bytes;
  };
  // In fixed width, a width shorter than the text changes nothing. In comma-separated output the
  // width is ignored entirely.
  const Case cases[] = {
      {false, "abc", 6, "abc   "},
      {false, "abc", 2, "abc"},
      {false, "abc", 3, "abc"},
      {false, "abc", 0, "abc"},
      {false, "", 4, "    "},
      {false, "a\"b", 0, "a\"b"},                  // quotes only matter between commas
      {false, "caf\xC3\xA9", 6, "caf\xE9  "},      // width in characters, written in Windows-1252
      {false, "\xE2\x82\xAC\xE4\xB8\x80", 0, "\x80?"},  // euro has a byte, the CJK character none
      {true, "abc", 6, "\"abc\""},                 // no padding between commas
      {true, "", 6, ""},                           // an empty field is nothing at all
      {true, "say \"hi\"", 0, "\"say \"\"hi\"\"\""},  // inner quotes doubled
      {true, "a,b", 0, "\"a,b\""},
      {true, "a\r\nb", 0, "\"a\r\nb\""},
  };
  for (const Case& c : cases) {
    TExportBuffer out;
    TScriptedExport ex(out);
    ex.SetCommaSeparated(c.csv);
    ex.WriteField(c.text, c.width);
    EXPECT_EQ(out.Bytes(), c.bytes) << (c.csv ? "csv " : "fixed ") << c.text << " / " << c.width;
    EXPECT_EQ(ex.LineCount(), 0);
  }
}

// Fixed width: "a" is padded to 3 and the empty field to 2, and "b" gets no padding, which gives
// "a" followed by four blanks and then "b". Comma-separated: the empty field still sits between
// two commas. Each WriteEOL counts one line.
TEST(ExportPrimitives, SeparatorsAndLineEnds) {
  for (const bool csv : {false, true}) {
    TExportBuffer out;
    TScriptedExport ex(out);
    ex.SetCommaSeparated(csv);
    ex.WriteField("a", 3);
    ex.WriteSeparator();
    ex.WriteField("", 2);
    ex.WriteSeparator();
    ex.WriteField("b", 0);
    ex.WriteEOL();
    ex.WriteEOL();
    EXPECT_EQ(out.Bytes(), csv ? "\"a\",,\"b\"\r\n\r\n" : "a    b\r\n\r\n");
    EXPECT_EQ(ex.LineCount(), 2);
  }
}

TEST(ExportFormat, ReportDate) {
  struct Case {
    QDateTime time;
    const char* text;
  };
  const Case cases[] = {
      {QDateTime(QDate(2024, 3, 5), QTime(14, 7)), "05 Mar, 2024, 02:07 pm"},
      {QDateTime(QDate(2023, 12, 31), QTime(0, 5)), "31 Dec, 2023, 12:05 am"},
      {QDateTime(QDate(2025, 1, 1), QTime(12, 0)), "01 Jan, 2025, 12:00 pm"},
      {QDateTime(QDate(2025, 7, 9), QTime(11, 59)), "09 Jul, 2025, 11:59 am"},
  };
  // The midnight and noon cases check the 12-hour mapping at both ends.
  for (const Case& c : cases) EXPECT_EQ(FormatReportDate(c.time), c.text);
}

TEST(ExportFormat, ProcedureWrapsAt72WhateverTheLineEnds) {
  const std::string x80(80, 'x');
  const std::string words = "Dilute the stock solution to volume with water and mix it well before use";  // 73
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\rtwo", {"one", "two"}},
      {"one\r\n\r\ntwo", {"one", "", "two"}},
      {"one\n\rtwo", {"one", "", "two"}},  // LF then a lone CR: two line ends
      {x80, {std::string(72, 'x'), std::string(8, 'x')}},
      {x80 + "\n" + x80, {std::string(72, 'x'), std::string(8, 'x'), std::string(72, 'x'), std::string(8, 'x')}},
      {words, {"Dilute the stock solution to volume with water and mix it well before ", "use"}},
      {std::string(72, 'y') + "\r\nz", {std::string(72, 'y'), "z"}},
      {std::string(72, 'y'), {std::string(72, 'y')}},
      {std::string(150, 'w'), {std::string(72, 'w'), std::string(72, 'w'), std::string(6, 'w')}},
      {std::string(70, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9", {std::string(70, 'a') + "\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
  };
  // Besides the expected lines, each case checks that joining the lines gives back the input with
  // only its CR and LF bytes removed.
  for (const Case& c : cases) {
    EXPECT_EQ(WrapProcedure(c.text), c.lines) << c.text;
    // Nothing but the line ends is lost.
    std::string joined, kept;
    for (const auto& line : c.lines) joined += line;
    for (const char ch : c.text) {
      if (ch != '\r' && ch != '\n') kept.push_back(ch);
    }
    EXPECT_EQ(joined, kept);
  }
}

TEST(ExportFormat, EveryLineBreakOfATaskTextBecomesABar) {
  EXPECT_EQ(JoinLines("a\r\nb\nc\rd"), "a|b|c|d");
  EXPECT_EQ(JoinLines("a\r\n\r\nb"), "a||b");
  EXPECT_EQ(JoinLines("plain"), "plain");
}

// The folder comes from the build through this macro.
std::string SourceDir() { return MIXORA_EXPORT_GOLDEN_DIR; }

std::string ReadFile(const std::string& path) {
  // Binary mode keeps CR LF untranslated. A missing golden reads as an empty string, so the
  // comparison fails instead of the test crashing.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Export(const mixora::TWorksheet& ws, bool csv) {
  TExportBuffer out;
  TMixoraExport ex(ws, out);
  // A fixed clock keeps the report date identical across runs, which the goldens require.
  ex.SetClock(exporttest::FixedNow);
  ex.SetCommaSeparated(csv);
  // WaitFor before reading the buffer: the bytes are written on the export thread.
  ex.Start();
  ex.WaitFor();
  EXPECT_TRUE(ex.Completed());
  EXPECT_EQ(ex.ErrorMessage(), "");
  EXPECT_FALSE(ex.Running());
  return out.Bytes();
}

// The goldens are checked in as binary files: CR LF and Windows-1252 byte for byte.
// MIXORA_WRITE_GOLDENS=1 rewrites them (then read them through before committing).
TEST(ExportFormat, MatchesTheGoldens) {
  struct Case {
    bool csv;
    bool settings;
    const char* file;
  };
  // The comma-separated goldens use the .prn extension. Each layout is checked with and without
  // the settings sections.
  const Case cases[] = {
      {false, true, "settings.txt"},
      {false, false, "plain.txt"},
      {true, true, "settings.prn"},
      {true, false, "plain.prn"},
  };
  for (const Case& c : cases) {
    const auto ws = exporttest::Worksheet(c.settings);
    const std::string bytes = Export(*ws, c.csv);
    const std::string path = SourceDir() + "/" + c.file;
    // With the variable set, the file is rewritten before the comparison, so that run compares the
    // export with itself and always passes.
    if (std::getenv("MIXORA_WRITE_GOLDENS")) {
      std::ofstream(path, std::ios::binary) << bytes;
    }
    EXPECT_EQ(bytes, ReadFile(path)) << c.file;
  }
}

TEST(ExportFormat, ARackBeyondTheRackListExportsAsNoRack) {
  const auto ws = exporttest::Worksheet(true);
  const std::string text = Export(*ws, false);
  // Fe's rack 7 lies beyond the two racks, so all four rack lines are empty labels, and "Rack
  // Number: 7" must not appear anywhere.
  EXPECT_NE(text.find("Description: Fe\r\nComment: rack deleted\r\nRack Number:\r\nTube Number:\r\n"
                      "Concentration:\r\nConc. Units:\r\nDisplay as Concentration\r\n"),
            std::string::npos);
  EXPECT_EQ(text.find("Rack Number: 7"), std::string::npos);
  EXPECT_NE(text.find("Rack Number: 1  <Unknown>\r\nTube Number: 3\r\nConcentration: 1000.00\r\nConc. Units: ppm\r\n"),
            std::string::npos);
}

TEST(ExportFormat, TheProcedureIsStoredAsRichText) {
  auto ws = exporttest::Worksheet(true);
  // The rich text's paragraph marks must come out as line ends, and its bold group as plain text.
  ws->MethodNotes = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Rinse {\\b twice}\\par Then dry\\par}";
  const std::string text = Export(*ws, false);
  EXPECT_NE(text.find("PREPARATION SETUP PROCEDURE\r\nRinse twice\r\nThen dry\r\n\r\nWORKSHEET"), std::string::npos);
}

TEST(ExportFormat, AnUntitledWorksheetAndEmptyTextsInCommaSeparatedFiles) {
  auto ws = exporttest::Worksheet(true);
  ws->Name.clear();
  ws->Comment.clear();
  const std::string text = Export(*ws, true);
  // The label prefix makes an empty comment a nonempty field, so it is still quoted.
  EXPECT_NE(text.find("\"Worksheet: <Untitled>\"\r\n\"Report Title: "), std::string::npos);
  EXPECT_NE(text.find("\"DETAILS\"\r\n\"Worksheet: <Untitled>\"\r\n\"Operator: Ann\"\r\n\"Comment: \"\r\n"),
            std::string::npos);
  // The empty procedure line is an empty line, no quotes.
  EXPECT_NE(text.find("before \"\r\n\"use\"\r\n\r\n\"Done\"\r\n\r\n\"WORKSHEET\""), std::string::npos);
}

TEST(ExportFile, SavingReplacesTheFileOnlyWhenItCanBeWritten) {
  platform::testing::TempFolder dir;
  dir.Write("old.txt", "old contents");
  // On success the call returns an empty string and the old contents are replaced.
  EXPECT_EQ(SaveExport(dir.file("old.txt"), "new\r\n"), "");
  EXPECT_EQ(dir.Read("old.txt"), "new\r\n");

  // A folder that became a regular file.
  dir.Write("folder", "not a folder");
  // A path under a regular file fails; the message must name the full path and the system's
  // reason, and the file standing in the way stays as it was.
  const std::string error = SaveExport(dir.file("folder/out.txt"), "x");
  EXPECT_NE(error.find(dir.file("folder/out.txt")), std::string::npos) << error;
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
  EXPECT_EQ(dir.Read("folder"), "not a folder");
}

// A disk that fills up half-way: the limit on file size stands in for it.
TEST(ExportFile, AWriteFailingHalfWayLeavesTheOldFile) {
  platform::testing::TempFolder dir;
  dir.Write("out.txt", "old contents");
  const auto ws = exporttest::Worksheet(true);
  const std::string bytes = Export(*ws, false);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the size limit fails with "File too large" instead of the
  // signal ending the test process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Half the report's size lets the save start writing and then fail partway through.
  small.rlim_cur = bytes.size() / 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string error = SaveExport(dir.file("out.txt"), bytes);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_NE(error.find(dir.file("out.txt")), std::string::npos) << error;
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(dir.Read("out.txt"), "old contents");
  // Only out.txt remains in the folder, so the temporary file was removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
}

}  // namespace
