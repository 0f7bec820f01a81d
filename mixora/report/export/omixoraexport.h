// The worksheet export: the content of the printed worksheet report as a text file, in
// fixed-width text or comma-separated fields, written through the exporter's primitives on
// the export thread.
//
//   TExportBuffer out;
//   TMixoraExport ex(worksheet, out);       // the worksheet must stay unchanged meanwhile
//   ex.SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7)); });  // tests
//   ex.Start();  ...  ex.WaitFor();
#pragma once

#include <QDateTime>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mixora/report/export/OExport.h"

namespace mixora {
class TWorksheet;
}

namespace mixora::report {

class TMixoraExport : public TExport {
 public:
  using TClock = std::function<QDateTime()>;
  using TPlainText = std::function<std::string(std::string_view rtf)>;

  // Neither the worksheet nor the stream is owned.
  TMixoraExport(const TWorksheet& worksheet, TExportStream& stream);
  ~TMixoraExport() override;

  // The clock the report date is read from when the run starts (the system's by default).
  void SetClock(TClock clock) { clock_ = std::move(clock); }

 protected:
  void Execute() override;

 private:
  void Line(std::string_view text);
  void EmptyLines(int count);
  void Header();
  void Details();
  void Racks();
  void RackSettings();
  void MixSettings();
  void Components();
  void TaskList();
  void Procedure();
  void Table();

  const TWorksheet& worksheet_;
  TClock clock_;
};

// "05 Mar, 2024, 02:07 pm": day, English month, year, 12-hour time with am or pm.
std::string FormatReportDate(const QDateTime& time);

// The procedure's plain text as lines of at most 72 characters: every line end (CR LF, LF or
// a lone CR) ends a line; a longer line breaks after the last blank within its first 72
// characters (the blank stays at the end), or at 72 when there is none. No character is
// lost; a line end at the very end of the text adds no empty line.
std::vector<std::string> WrapProcedure(std::string_view text, std::size_t width = 72);

// Every line end (CR LF, LF or a lone CR) of a text replaced by "|".
std::string JoinLines(std::string_view text);

}  // namespace mixora::report
