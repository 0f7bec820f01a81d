/*
 * Renders a worksheet as report text. Execute writes the sections in a fixed order, and every line
 * is built from WriteField, WriteSeparator and WriteEOL, so the same code gives fixed-width or
 * comma-separated output depending on the exporter's setting. The rack list and the worksheet grid
 * measure every cell, in UTF-8 characters, before writing any row, so that all rows share one set
 * of column widths. The settings sections are written only when the worksheet's SettingsFlag is
 * nonzero. The date, wrapping and line-joining helpers are declared in the header and tested on
 * their own.
 */
#include "mixora/report/export/omixoraexport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "mixora/worksheet/orichtext.h"
#include "mixora/worksheet/oworksheet.h"

namespace mixora::report {

namespace {

// Added to the component count to give the grid's column count: a worksheet with 4 components has
// 12 columns.
constexpr int kFixedColumns = 8;  // solution grid columns before the components

// Characters (not bytes) of a UTF-8 text.
std::size_t Length(std::string_view text) {
  // Counts every byte that is not a UTF-8 continuation byte (top bits 10), so a character of two
  // or more bytes counts once.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Byte offset of character `n` (the text's size when it has fewer).
std::size_t OffsetOf(std::string_view text, std::size_t n) {
  // Counts lead bytes until the n-th, so a cut never lands inside a multi-byte character. For "ab"
  // followed by a two-byte character and "c", n = 3 gives offset 4.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == n) return i;
    ++chars;
  }
  return text.size();
}

// Used for rack cells, so that a line break inside a cell cannot split the rack's row across two
// output lines.
std::string WithoutLineBreaks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

// The heading parts of a grid cell: before and after its first carriage return.
std::pair<std::string, std::string> SplitAtCR(const std::string& text) {
  // Only the first CR splits the text; any later CR stays in the second part. A cell without a CR
  // has an empty second part.
  const auto cr = text.find('\r');
  if (cr == std::string::npos) return {text, {}};
  return {text.substr(0, cr), text.substr(cr + 1)};
}

std::string Formatted(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);  // "%.2f" in the C locale: always "."
  return buffer;
}

}  // namespace

std::string FormatReportDate(const QDateTime& time) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate d = time.date();
  const QTime t = time.time();
  // Maps hour 0 to 12 and hour 14 to 2. The am/pm choice below uses the 24-hour value, so 00:05
  // gives "12:05 am" and 12:00 gives "12:00 pm".
  const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
  char buffer[64];
  // (month + 11) % 12 maps months 1..12 to indexes 0..11: March gives 14 % 12 = 2, which is "Mar".
  std::snprintf(buffer, sizeof buffer, "%02d %s, %04d, %02d:%02d %s", d.day(), kMonths[(d.month() + 11) % 12],
                d.year(), hour12, t.minute(), t.hour() < 12 ? "am" : "pm");
  return buffer;
}

std::vector<std::string> WrapProcedure(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  // An empty text never enters the loop and yields no lines. A line end at the very end leaves pos
  // at the text's size, so no empty line follows it.
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    const bool hasBreak = end != std::string_view::npos;
    if (!hasBreak) end = text.size();
    std::string_view paragraph = text.substr(pos, end - pos);
    // For 80 x's with width 72: the cut falls at 72 with no blank, so 72 characters are taken and
    // 8 remain. For the 73-character sentence, the take ends just after the last blank, so that
    // blank stays on the first line.
    while (Length(paragraph) > width) {
      const std::size_t cut = OffsetOf(paragraph, width);
      const std::size_t blank = paragraph.substr(0, cut).find_last_of(' ');
      const std::size_t take = blank == std::string_view::npos ? cut : blank + 1;
      lines.emplace_back(paragraph.substr(0, take));
      paragraph.remove_prefix(take);
    }
    lines.emplace_back(paragraph);
    pos = end;
    // CR LF is consumed as one line end. A lone CR or LF is consumed as one, so "one\n\rtwo"
    // yields an empty line between its two lines.
    if (hasBreak) pos += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
  }
  return lines;
}

std::string JoinLines(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // Skipping the LF of a CR LF pair makes the pair one bar, not two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back('|');
    } else if (text[i] == '\n') {
      out.push_back('|');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

TMixoraExport::TMixoraExport(const TWorksheet& worksheet, TExportStream& stream)
    : TExport(stream), worksheet_(worksheet), clock_([] { return QDateTime::currentDateTime(); }) {}

// The base destructor would wait too late: by then this class's members, which the running Execute
// still uses, are already destroyed.
TMixoraExport::~TMixoraExport() { WaitFor(); }  // the thread calls Execute of this class

void TMixoraExport::Line(std::string_view text) {
  // Width 0 adds no padding. An empty text writes nothing, so Line("") is a bare line end in both
  // layouts.
  WriteField(text, 0);
  WriteEOL();
}

void TMixoraExport::EmptyLines(int count) {
  for (int i = 0; i < count; ++i) WriteEOL();
}

void TMixoraExport::Execute() {
  Header();
  Details();
  // The rack, settings, component, task and procedure sections depend on this flag. The header,
  // details and grid are always written.
  if (worksheet_.SettingsFlag != 0) {
    Racks();
    RackSettings();
    MixSettings();
    Components();
    TaskList();
    Procedure();
  }
  Table();
}

void TMixoraExport::Header() {
  const std::string name = worksheet_.Name.empty() ? "<Untitled>" : worksheet_.Name;
  Line("Mixora-Pelk3 Report");
  // The clock is read once per run, so a fixed clock makes the output reproducible byte for byte.
  Line("Report Date: " + FormatReportDate(clock_()));
  Line("Worksheet: " + name);
  Line("Report Title: " + worksheet_.SettingsText);
  EmptyLines(2);
}

void TMixoraExport::Details() {
  // The header's counts are refreshed on a copy: the worksheet stays untouched.
  TWorksheetFileHdr header = worksheet_.Header;
  header.NumSolutions = worksheet_.RowCount();
  header.NumComponents = worksheet_.ComponentCount();
  header.NumRacks = worksheet_.RackCount();
  Line("DETAILS");
  Line("Worksheet: " + (worksheet_.Name.empty() ? std::string("<Untitled>") : worksheet_.Name));
  Line("Operator: " + worksheet_.Operator);
  Line("Comment: " + worksheet_.Comment);
  Line("Created: " + header.GetCreatedText());
  Line("Size: " + header.GetSizeText());
  Line("Components: " + worksheet_.GetComponentNames());
  Line("FileName: " + worksheet_.FileName);
  EmptyLines(2);
}

void TMixoraExport::Racks() {
  const int racks = worksheet_.RackCount();
  int widths[4] = {};
  for (int column = 0; column < 4; ++column) {
    std::size_t longest = 0;
    // Rows 0 through RackCount are measured, which is one more row than there are racks. The +2
    // below keeps at least two blanks between fixed-width columns.
    for (int rack = 0; rack <= racks; ++rack) longest = std::max(longest, Length(worksheet_.GetRackCellText(rack, column)));
    widths[column] = static_cast<int>(longest) + 2;
  }
  Line("RACKS");
  for (int rack = 0; rack <= racks; ++rack) {
    for (int column = 0; column < 4; ++column) {
      if (column > 0) WriteSeparator();
      WriteField(WithoutLineBreaks(worksheet_.GetRackCellText(rack, column)), widths[column]);
    }
    WriteEOL();
  }
  EmptyLines(2);
}

void TMixoraExport::RackSettings() {
  Line("RACK SETTINGS");
  Line("Platen Type: " + worksheet_.GetPlatenName());
  Line("Enabled Pelk platten rack positions: " + worksheet_.GetEnabledPositionsText());
  EmptyLines(2);
}

void TMixoraExport::MixSettings() {
  Line("MIX SETTINGS");
  for (int g = 0; g < TWorksheet::GetSettingGroupCount(); ++g) {
    const TSettingGroup group = TWorksheet::GetSettingGroup(g);
    Line(group.Name);
    for (const int id : group.Members) {
      // Caption 0 is written before the colon and caption 1 after it.
      Line(worksheet_.GetSettingCaption(id, 0) + ": " + worksheet_.GetSettingCaption(id, 1));
    }
  }
  EmptyLines(1);
}

void TMixoraExport::Components() {
  const std::string rule(70, '-');
  Line("SOLUTION COMPONENTS");
  for (int i = 0; i < worksheet_.ComponentCount(); ++i) {
    const TSolnComponent& c = *worksheet_.GetComponent(i);
    Line(rule);
    Line("Description: " + c.Name);
    Line("Comment: " + c.Description);
    // A rack number beyond the rack list (left by a deleted rack) counts as no rack.
    if (c.SourceRack >= 1 && c.SourceRack <= worksheet_.RackCount()) {
      // The text shown after the rack number comes from column 1 of that rack's row in the rack
      // list.
      Line("Rack Number: " + std::to_string(c.SourceRack) + "  " + worksheet_.GetRackCellText(c.SourceRack, 1));
      Line("Tube Number: " + c.GetPrefix(worksheet_.Intermediate));
      Line("Concentration: " + Formatted("%.2f", static_cast<double>(c.BulkConc)));
      Line("Conc. Units: " + c.UnitsText);
    } else {
      Line("Rack Number:");
      Line("Tube Number:");
      Line("Concentration:");
      Line("Conc. Units:");
    }
    Line("Display as " + c.GetUnitsText());
    Line(rule);
    EmptyLines(2);
  }
}

void TMixoraExport::TaskList() {
  Line("TASKLIST");
  for (int i = 0; i < worksheet_.Tasks.Count(); ++i) {
    const TTask& task = *worksheet_.Tasks.GetTask(i);
    Line("Do At : " + task.GetDoAtText());
    // Each task's action stays on one output line, with its line ends shown as bars.
    Line("Action: " + JoinLines(task.ListText()));
    EmptyLines(1);
  }
  EmptyLines(1);
}

void TMixoraExport::Procedure() {
  // The notes are converted from rich text to plain text before wrapping, so paragraph marks
  // become line ends, and each wrapped line becomes one output line.
  const std::vector<std::string> lines = WrapProcedure(RichTextToPlainText(worksheet_.MethodNotes));
  Line("PREPARATION SETUP PROCEDURE");
  for (const std::string& line : lines) Line(line);
  EmptyLines(1);
}

void TMixoraExport::Table() {
  const int columns = worksheet_.ComponentCount() + kFixedColumns;
  const int rows = worksheet_.RowCount();
  std::vector<int> widths(static_cast<std::size_t>(columns), 0);
  for (int column = 0; column < columns; ++column) {
    std::size_t longest = 0;
    for (int row = 0; row <= rows; ++row) {
      const auto [first, second] = SplitAtCR(worksheet_.GetCellText(row, column));
      // Both parts of a split cell are measured because the heading row is written as two lines.
      // With +3, a column whose longest part has 5 characters gets width 8; the cap keeps the
      // value at most UINT16_MAX.
      longest = std::max({longest, Length(first), Length(second)});
    }
    widths[static_cast<std::size_t>(column)] = static_cast<int>(std::min<std::size_t>(longest + 3, UINT16_MAX));
  }
  Line("WORKSHEET");
  // Part 0 writes each heading's text before its first CR, and part 1 writes the text after it, so
  // the grid has a two-line heading.
  for (int part = 0; part < 2; ++part) {
    for (int column = 0; column < columns; ++column) {
      if (column > 0) WriteSeparator();
      const auto heading = SplitAtCR(worksheet_.GetCellText(0, column));
      WriteField(part == 0 ? heading.first : heading.second, widths[static_cast<std::size_t>(column)]);
    }
    WriteEOL();
  }
  // Data rows start at 1, since row 0 holds the headings written above.
  for (int row = 1; row <= rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (column > 0) WriteSeparator();
      WriteField(worksheet_.GetCellText(row, column), widths[static_cast<std::size_t>(column)]);
    }
    WriteEOL();
  }
}

}  // namespace mixora::report
