// Reading back PDF files in tests: the page count (pdfinfo) and the text laid out as on the
// page (pdftotext -layout).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace mixora::report::testing {

// The output of a poppler tool ("" when it fails).
inline QString Poppler(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// -1 when the file is no readable PDF.
inline int PdfPages(const QString& file) {
  const QString info = Poppler(QStringLiteral("pdfinfo"), {file});
  for (const QString& line : info.split('\n')) {
    if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
  }
  return -1;
}

inline QString PdfText(const QString& file) {
  return Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
}

// True when every text occurs in `text`, in this order.
inline bool InOrder(const QString& text, const QStringList& texts) {
  qsizetype at = 0;
  for (const QString& t : texts) {
    at = text.indexOf(t, at);
    if (at < 0) return false;
    ++at;
  }
  return true;
}

}  // namespace mixora::report::testing
