// The program's current printer and the printing of paged documents on it. Without a system
// printer the current printer is a PDF writer, so printing, preview and set-up always work.
// A PDF is written beside its target and renamed over it only when complete; a printer that
// fails on the way is reported with its name and the reason.
//
//   auto& printer = mixora::report::CurrentPrinter();
//   mixora::report::PrintPages(printer, {.From = 1, .To = 3, .Title = "Mixora-Pelk3"}, draw);
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QPainter;
class QPrinter;
class QWidget;

namespace mixora::report {

// The label's text when the system has no printer.
inline constexpr const char* kNoPrinterText = "Printer folder has no default printer";

class TPrinterChoice {
 public:
  // The system's default printer, else a PDF writer into `pdfFile` (empty: "Mixora
  // report.pdf" in the documents folder).
  explicit TPrinterChoice(bool useSystemPrinter = true, const QString& pdfFile = {});
  ~TPrinterChoice();
  TPrinterChoice(const TPrinterChoice&) = delete;
  TPrinterChoice& operator=(const TPrinterChoice&) = delete;

  // True when a system printer can be reached.
  bool HasSystemPrinter() const { return system_; }
  // True when the printer writes a PDF file (no system printer, or one chosen in set-up).
  bool IsPdf() const;
  // The printer's name, or kNoPrinterText without a system printer.
  QString Label() const;
  // The name used in messages: the printer's, or the PDF file's.
  QString Name() const;
  QPrinter& Printer() { return *printer_; }

 private:
  std::unique_ptr<QPrinter> printer_;
  bool system_ = false;
};

// The program's current printer (made on first use); tests may put another in its place.
TPrinterChoice& CurrentPrinter();
void SetCurrentPrinter(std::unique_ptr<TPrinterChoice> printer);

// Printing failed: the text names the printer and the reason.
class EPrintError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TPrintJob {
  int From = 1, To = 1;  // pages, inclusive; From above To prints nothing
  int Copies = 1;
  bool Collate = false;
  QString Title;  // the document's name in the printer's queue
};

// Draws page n onto the printer's painter, in the printable area's pixels.
using TDrawPage = std::function<void(int page, QPainter& painter)>;

// Prints the range: the printer's own copies when it can make them and collation was not
// asked for, else each copy sent whole. A range from above to begins no document. Throws
// EPrintError; a PDF's target file is then unchanged.
void PrintPages(TPrinterChoice& printer, const TPrintJob& job, const TDrawPage& draw);

}  // namespace mixora::report
