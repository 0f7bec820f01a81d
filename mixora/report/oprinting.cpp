/*
 * Sends a report's pages to the system printer or to a PDF file and keeps one process-wide current
 * printer choice. TPrinterChoice owns a high-resolution QPrinter and switches it to PDF output
 * when no system printer is wanted or none is installed. PrintPages routes a job to PrintPdf or
 * PrintSystem. Both go through SendPages, which calls the caller's draw callback for each page of
 * each copy. On failure they throw EPrintError naming the printer or the file.
 */
#include "mixora/report/oprinting.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <algorithm>
#include <string_view>

#include "platform/files/whole_file.h"

namespace mixora::report {

namespace {

std::unique_ptr<TPrinterChoice>& CurrentSlot() {
  // This static is created on first use and reset by the post routine that CurrentPrinter
  // registers.
  static std::unique_ptr<TPrinterChoice> current;
  return current;
}

QString DefaultPdfFile() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // When no documents folder is known, the file goes in the home folder.
  if (folder.isEmpty()) folder = QDir::homePath();
  return QDir(folder).filePath(QStringLiteral("Mixora report.pdf"));
}

EPrintError Failed(const QString& name, const QString& reason) {
  return EPrintError(QStringLiteral("Unable to print on %1: %2").arg(name, reason).toStdString());
}

// Calls draw for every page of every copy, a new sheet before each but the first.
template <typename NewPage>
void SendPages(QPainter& painter, int loops, const TPrintJob& job, const TDrawPage& draw, NewPage newPage) {
  bool first = true;
  for (int copy = 0; copy < loops; ++copy) {
    for (int page = job.From; page <= job.To; ++page) {
      if (!first) newPage();
      first = false;
      // Saving and restoring keeps one page's painter state from leaking into the next.
      painter.save();
      draw(page, painter);
      painter.restore();
    }
  }
}

void PrintPdf(TPrinterChoice& choice, const TPrintJob& job, const TDrawPage& draw) {
  QPrinter& printer = choice.Printer();
  const QString target = printer.outputFileName();
  const QString name = choice.Name();
  if (target.isEmpty()) throw Failed(name, QStringLiteral("no output file is set"));
  // Made in memory, then written beside the target and renamed over it: a failure leaves
  // the old file whole.
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&bytes);
    writer.setResolution(printer.resolution());
    writer.setPageLayout(printer.pageLayout());
    writer.setTitle(job.Title);
    writer.setCreator(QStringLiteral("Mixora"));
    QPainter painter;
    if (!painter.begin(&writer)) throw Failed(name, QStringLiteral("the document could not be started"));
    // A PDF holds no copy count: each copy is written whole.
    SendPages(painter, std::max(1, job.Copies), job, draw, [&] {
      if (!writer.newPage()) throw Failed(name, QStringLiteral("a new page could not be started"));
    });
    painter.end();
  }
  const QByteArray& pdf = bytes.data();
  const auto written = platform::files::replace_contents(
      QFile::encodeName(target).toStdString(), std::string_view(pdf.constData(), static_cast<size_t>(pdf.size())));
  if (!written.ok()) throw Failed(name, QString::fromStdString(written.error));
}

void PrintSystem(TPrinterChoice& choice, const TPrintJob& job, const TDrawPage& draw) {
  QPrinter& printer = choice.Printer();
  const QString name = choice.Name();
  // The copy count is reset first, so a count left by an earlier job cannot multiply this one.
  printer.setCopyCount(1);
  int loops = std::max(1, job.Copies);
  // When the printer can make copies itself and collation is not asked for, it makes them.
  // Otherwise the page range is looped: 3 collated copies of pages 1-2 send 1,2,1,2,1,2.
  if (printer.supportsMultipleCopies() && !job.Collate) {
    printer.setCopyCount(loops);
    loops = 1;
  }
  printer.setDocName(job.Title);
  QPainter painter;
  if (!painter.begin(&printer)) throw Failed(name, QStringLiteral("the printer could not start the document"));
  try {
    SendPages(painter, loops, job, draw, [&] {
      if (!printer.newPage() || printer.printerState() == QPrinter::Error) {
        throw Failed(name, QStringLiteral("the printer refused a new page"));
      }
    });
  } catch (...) {
    // A failed job is aborted and its painter closed before the error is passed on.
    printer.abort();
    painter.end();
    throw;
  }
  if (!painter.end() || printer.printerState() == QPrinter::Error) {
    throw Failed(name, QStringLiteral("the printer did not take the document"));
  }
}

}  // namespace

TPrinterChoice::TPrinterChoice(bool useSystemPrinter, const QString& pdfFile)
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  // Asking for the system printer when none is installed gives PDF output instead.
  system_ = useSystemPrinter && !QPrinterInfo::defaultPrinter().isNull();
  if (!system_) {
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(pdfFile.isEmpty() ? DefaultPdfFile() : pdfFile);
  }
}

TPrinterChoice::~TPrinterChoice() = default;

bool TPrinterChoice::IsPdf() const { return printer_->outputFormat() == QPrinter::PdfFormat; }

QString TPrinterChoice::Label() const {
  // Without a system printer the label is the fixed no-printer text, even though output goes to a
  // file.
  if (!system_) return QString::fromLatin1(kNoPrinterText);
  return Name();
}

QString TPrinterChoice::Name() const {
  if (IsPdf()) return printer_->outputFileName();
  return printer_->printerName();
}

TPrinterChoice& CurrentPrinter() {
  auto& slot = CurrentSlot();
  if (!slot) {
    // The first call creates a default choice.
    slot = std::make_unique<TPrinterChoice>();
    // The printer goes before the application that its plug-ins belong to.
    qAddPostRoutine([] { CurrentSlot().reset(); });
  }
  return *slot;
}

// Replaces the current choice and destroys the previous one.
void SetCurrentPrinter(std::unique_ptr<TPrinterChoice> printer) { CurrentSlot() = std::move(printer); }

void PrintPages(TPrinterChoice& printer, const TPrintJob& job, const TDrawPage& draw) {
  // An empty page range prints nothing and raises no error.
  if (job.From > job.To) return;
  if (printer.IsPdf()) PrintPdf(printer, job, draw);
  else PrintSystem(printer, job, draw);
}

}  // namespace mixora::report
