/*
 * Records report pages as a compact byte display list and plays them back onto a painter.
 * TPageCanvas measures text through a TTextMeasure cache shared by all pages and appends font,
 * text, line and clip operations. TReportPages writes each finished page to the end of an
 * unbuffered temporary file, keeps one offset per page, and reads one page back at a time for
 * DrawPage or DumpPage. Replay and Dump decode the bytes with TOpReader, so the layout the Emit
 * functions write and the layout read there must stay the same. TReport turns millimetres and
 * points into printer pixels using metrics captured once from the printer.
 */
#include "mixora/report/OReport.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>
#include <QTextLayout>
#include <cmath>
#include <cstring>
#include <sstream>

namespace mixora::report {

namespace {

// Display-list operations.
enum : std::uint8_t { kOpFont = 1, kOpText = 2, kOpLine = 3, kOpClip = 4, kOpNoClip = 5 };

QString FaceFamily(TReportFace face) {
  return face == TReportFace::Sans ? QStringLiteral("Liberation Sans")
                                   : QStringLiteral("Liberation Serif");
}

QFont MakeFont(TReportFace face, int pixelHeight, bool bold) {
  QFont font(FaceFamily(face));
  // A height below 1 is raised to 1, so a zero or negative size still gives a usable font.
  font.setPixelSize(std::max(1, pixelHeight));
  font.setBold(bold);
  // The same advances on every device: measured at build time, drawn at replay.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// Truncates toward zero, so -2.7 gives -2 and 2.7 gives 2.
int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

// Reads the recorded operations back, never past the end.
class TOpReader {
 public:
  // Only a reference is held, so the byte array must outlive the reader.
  explicit TOpReader(const QByteArray& bytes) : bytes_(bytes) {}
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  std::uint8_t Op() { return static_cast<std::uint8_t>(bytes_[pos_++]); }
  // When fewer than 4 bytes remain, the result is 0 and the position still moves past the end, so
  // AtEnd then stops the loop.
  std::int32_t Int() {
    std::int32_t v = 0;
    if (pos_ + 4 <= bytes_.size()) std::memcpy(&v, bytes_.constData() + pos_, 4);
    pos_ += 4;
    return v;
  }
  QString Text() {
    const std::int32_t n = Int();
    // A zero, negative or too-long length gives an empty string. Only a valid text moves the
    // position past its characters.
    if (n <= 0 || pos_ + qsizetype(n) * 2 > bytes_.size()) return {};
    QString s(n, Qt::Uninitialized);
    std::memcpy(s.data(), bytes_.constData() + pos_, static_cast<std::size_t>(n) * 2);
    pos_ += qsizetype(n) * 2;
    return s;
  }

 private:
  const QByteArray& bytes_;
  qsizetype pos_ = 0;
};

}  // namespace

// ---- TPrinterMetrics / TReport

TPrinterMetrics TPrinterMetrics::FromPrinter(QPrinter& printer) {
  const QPageLayout layout = printer.pageLayout();
  const int dpi = printer.resolution();
  const QRect paper = layout.fullRectPixels(dpi);
  const QRect page = layout.paintRectPixels(dpi);
  TPrinterMetrics m;
  m.PhysicalOffsetX = page.left() - paper.left();
  m.PhysicalOffsetY = page.top() - paper.top();
  m.PhysicalWidth = paper.width();
  m.PhysicalHeight = paper.height();
  m.HorzRes = page.width();
  m.VertRes = page.height();
  m.LogPixelsX = printer.logicalDpiX();
  m.LogPixelsY = printer.logicalDpiY();
  m.Portrait = printer.pageLayout().orientation() == QPageLayout::Portrait;
  return m;
}

// The qualified call runs this class's version directly. A constructor would not reach an override
// anyway.
TReport::TReport(QPrinter& printer) { TReport::ReadPrinterMetrics(printer); }

TReport::TReport(const TPrinterMetrics& metrics) : metrics_(metrics) {}

TReport::~TReport() = default;

void TReport::ReadPrinterMetrics(QPrinter& printer) {
  metrics_ = TPrinterMetrics::FromPrinter(printer);
  device_ = &printer;
}

void TReport::DrawPage(int, QPainter&) {}

int TReport::MMToPixelsX(float mm) const {
  // Tenths of a millimetre over 254 tenths per inch. For example, 10 mm at 600 dpi gives 100 * 600
  // / 254 = 236.2, which truncates to 236.
  return Trunc(double(mm) * 10.0 * metrics_.LogPixelsX / 254.0);
}

int TReport::MMToPixelsY(float mm) const {
  return Trunc(double(mm) * 10.0 * metrics_.LogPixelsY / 254.0);
}

int TReport::PointsToPixels(float points) const {
  // 72 points per inch. For example, 12 pt at 600 dpi gives 600 * 12 / 72 = 100 pixels.
  return Trunc(double(metrics_.LogPixelsY) * double(points) / 72.0);
}

TRect TReport::SetMargins(int left, int top, int right, int bottom) const {
  const TPrinterMetrics& m = metrics_;
  // The margins count from the sheet's edge, so the unprintable offset is subtracted. For example,
  // offset 50, sheet width 5100, printable width 4800: a left margin of 300 gives 250, and a right
  // margin of 300 gives 5100 - 50 - 300 = 4750.
  int l = left - m.PhysicalOffsetX;
  int t = top - m.PhysicalOffsetY;
  int r = m.PhysicalWidth - m.PhysicalOffsetX - right;
  int b = m.PhysicalHeight - m.PhysicalOffsetY - bottom;
  l = std::max(l, 0);
  t = std::max(t, 0);
  // With a right margin of 100 the right edge would be 4950, so it is clipped to the printable
  // width of 4800.
  r = std::min(r, m.HorzRes);
  b = std::min(b, m.VertRes);
  return TRect{l, t, r, b};
}

// ---- TPageCanvas

int TTextMeasure::TFace::Width(const QString& text) {
  const auto it = Widths.constFind(text);
  if (it != Widths.constEnd()) return *it;
  const int w = static_cast<int>(std::ceil(Metrics->horizontalAdvance(text)));
  // Past 100000 entries, widths are still measured but no longer cached, which bounds the cache's
  // memory.
  if (Widths.size() < 100000) Widths.insert(text, w);
  return w;
}

TTextMeasure::TFace& TTextMeasure::Get(TReportFace face, int pixelHeight, bool bold) {
  // The key packs the height shifted left by 2, 2 for sans and 1 for bold. For example, 33 px sans
  // bold gives 132 | 2 | 1 = 135. SetFont and Replay build the same key, so all three must stay in
  // step.
  const int key = (pixelHeight << 2) | (face == TReportFace::Sans ? 2 : 0) | (bold ? 1 : 0);
  TFace& f = faces_[key];
  // A face is built once per key. Later calls reuse its font, metrics and widths.
  if (!f.Metrics) {
    f.Font = MakeFont(face, pixelHeight, bold);
    // With a reference device, widths are measured as that device will draw them. Without one, the
    // metrics have no device.
    f.Metrics = reference_ ? std::make_unique<QFontMetricsF>(f.Font, reference_)
                           : std::make_unique<QFontMetricsF>(f.Font);
    // The line height is rounded up to whole pixels, so stacked lines never overlap. The ascent is
    // rounded to the nearest pixel.
    f.LineHeight = static_cast<int>(std::ceil(f.Metrics->height()));
    f.Ascent = qRound(f.Metrics->ascent());
  }
  return f;
}

TPageCanvas::TPageCanvas(QPaintDevice* reference)
    : own_(std::make_unique<TTextMeasure>(reference)), measure_(own_.get()) {
  // faceKey_ starts at -1, so this call always records a font operation first. Every recording
  // therefore begins with a font.
  SetFont(TReportFace::Serif, 10, false);
}

TPageCanvas::TPageCanvas(TTextMeasure& measure) : measure_(&measure) {
  SetFont(TReportFace::Serif, 10, false);
}

void TPageCanvas::SetFont(TReportFace face, int pixelHeight, bool bold) {
  pixelHeight = std::max(1, pixelHeight);
  const int key = (pixelHeight << 2) | (face == TReportFace::Sans ? 2 : 0) | (bold ? 1 : 0);
  // The same font again records nothing, which keeps the recording short.
  if (key == faceKey_) return;
  faceKey_ = key;
  face_ = &measure_->Get(face, pixelHeight, bold);
  Emit(kOpFont);
  EmitInt(face == TReportFace::Sans ? 1 : 0);
  EmitInt(pixelHeight);
  EmitInt(bold ? 1 : 0);
}

int TPageCanvas::LineHeight() const { return face_->LineHeight; }

int TPageCanvas::TextWidth(const QString& text) const { return face_->Width(text); }

void TPageCanvas::TextOut(int x, int y, const QString& text) {
  if (text.isEmpty()) return;
  Emit(kOpText);
  EmitInt(x);
  EmitInt(y);
  // TextOut's y is the top of the text. The ascent is stored so that replay can draw at the
  // baseline without measuring again.
  EmitInt(face_->Ascent);
  EmitText(text);
}

void TPageCanvas::TextRight(int right, int y, const QString& text) {
  if (text.isEmpty()) return;
  // The width comes from the current font. The text's right edge then lands on `right`.
  TextOut(right - TextWidth(text), y, text);
}

void TPageCanvas::Line(int x1, int y1, int x2, int y2, int width) {
  Emit(kOpLine);
  EmitInt(x1);
  EmitInt(y1);
  EmitInt(x2);
  EmitInt(y2);
  // The recorded width is at least 1. Replay uses width 0 to mean the text pen, so a line can
  // never be taken for it.
  EmitInt(std::max(1, width));
}

void TPageCanvas::Clip(const QRect& rect) {
  Emit(kOpClip);
  EmitInt(rect.x());
  EmitInt(rect.y());
  EmitInt(rect.width());
  EmitInt(rect.height());
}

void TPageCanvas::NoClip() { Emit(kOpNoClip); }

TPageCanvas::TWrapped TPageCanvas::Wrap(const QString& text, int width) const {
  TWrapped out;
  const qsizetype n = text.size();
  qsizetype start = 0;
  // The font is tied to the reference device so that QTextLayout breaks lines at the same widths
  // TextWidth measures.
  const QFont font =
      measure_->Reference() ? QFont(face_->Font, measure_->Reference()) : face_->Font;
  const int tabChars = 8;
  // Using `<=` lets empty text still produce one paragraph. A line break at the very end adds no
  // extra empty line, because `next >= n` stops the loop.
  while (start <= n) {
    // One paragraph: up to CR LF, LF or CR (or the end).
    qsizetype end = start;
    while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
    qsizetype next = end;
    // CR LF counts as one break of two characters. A lone CR or LF counts as one.
    if (next < n) next += (text[next] == u'\r' && next + 1 < n && text[next + 1] == u'\n') ? 2 : 1;

    // Tabs become blanks up to the next stop; map[i] is the source index of character i.
    QString para;
    std::vector<qsizetype> map;
    for (qsizetype i = start; i < end; ++i) {
      if (text[i] == u'\t') {
        // The stops are every 8 expanded characters. For "ab\tc" the tab becomes 6 blanks,
        // bringing the size from 2 to 8, and all 6 map to source index 2. "c" then sits at
        // position 8.
        do {
          para.append(u' ');
          map.push_back(i);
        } while (para.size() % tabChars != 0);
      } else {
        para.append(text[i]);
        map.push_back(i);
      }
    }
    // The extra entry maps the paragraph's end position to the source index of its end, so
    // `map[le]` is valid for the last line.
    map.push_back(end);

    QTextLayout layout(para, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const std::size_t before = out.Lines.size();
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // A width below 1 is raised to 1, so each line holds at least one character.
      line.setLineWidth(std::max(1, width));
      const int ls = line.textStart();
      const int le = ls + line.textLength();
      QString shown = para.mid(ls, le - ls);
      while (!shown.isEmpty() && shown.back().isSpace()) shown.chop(1);
      out.Lines.push_back(shown);
      // The last character of a line consumes the rest of a tab it expanded from.
      qsizetype used = map[static_cast<std::size_t>(le)];
      // If the line breaks inside a tab's blanks, the whole tab counts as used. For "ab\tc" broken
      // at position 5, map[4] and map[5] are both 2, so used becomes 3.
      if (le > 0 && le < para.size() && map[static_cast<std::size_t>(le - 1)] == used) ++used;
      out.Consumed.push_back(used);
    }
    layout.endLayout();
    // A paragraph that produced no line, such as an empty one, still yields one empty line.
    if (out.Lines.size() == before) {
      out.Lines.push_back({});
      out.Consumed.push_back(end);
    }
    // The paragraph's last line takes its line end too.
    out.Consumed.back() = next;
    if (next >= n) break;
    start = next;
  }
  return out;
}

void TPageCanvas::DrawLines(const TWrapped& wrapped, int x, int y, std::size_t first,
                            std::size_t count) {
  // Lines past the end of the wrapped text are skipped, so a count that is too large draws only
  // what exists.
  for (std::size_t i = first; i < first + count && i < wrapped.Lines.size(); ++i) {
    TextOut(x, y, wrapped.Lines[i]);
    y += face_->LineHeight;
  }
}

// Hands over the bytes and leaves the canvas's list empty. The current font is not recorded again
// after this.
QByteArray TPageCanvas::TakeRecording() { return std::exchange(ops_, {}); }

void TPageCanvas::Emit(std::uint8_t op) { ops_.append(static_cast<char>(op)); }

// Integers are stored as 4 raw bytes in the machine's byte order, the same way TOpReader copies
// them back.
void TPageCanvas::EmitInt(std::int32_t v) { ops_.append(reinterpret_cast<const char*>(&v), 4); }

void TPageCanvas::EmitText(const QString& text) {
  EmitInt(static_cast<std::int32_t>(text.size()));
  // Text is stored as its character count followed by raw UTF-16 units, 2 bytes each.
  ops_.append(reinterpret_cast<const char*>(text.constData()), text.size() * 2);
}

// ---- TReportPages

TReportPages::TReportPages(QPrinter& printer, const std::string& folder) : TReport(printer) {
  OpenStore(folder);
}

TReportPages::TReportPages(const TPrinterMetrics& metrics, const std::string& folder)
    : TReport(metrics) {
  OpenStore(folder);
}

TReportPages::~TReportPages() = default;  // the temporary file removes itself

void TReportPages::OpenStore(const std::string& folder) {
  const QString dir = folder.empty() ? QDir::tempPath() : QString::fromStdString(folder);
  // QTemporaryFile replaces the XXXXXX with characters that make the name unique.
  auto file = std::make_unique<QTemporaryFile>(dir + QStringLiteral("/aspXXXXXX"));
  if (!file->open()) {
    throw EReportError("Unable to create the report's page store in " + dir.toStdString() + ": " +
                       file->errorString().toStdString());
  }
  fileName_ = file->fileName().toStdString();
  file->close();  // the name stays taken until the object goes
  // The file is reopened unbuffered for reading and writing, so a page written is at once readable
  // by GetPage.
  auto io = std::make_unique<QFile>(file->fileName());
  if (!io->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
    throw EReportError("Unable to open the report's page store " + fileName_ + ": " +
                       io->errorString().toStdString());
  }
  // The members are set only after both opens succeed. On a throw, the local objects go and the
  // temporary file is removed.
  store_ = std::move(file);
  file_ = std::move(io);
}

void TReportPages::NewPage() {
  if (!file_) throw EReportError("The report's page store is closed after an error");
  // Starting a page while one is open stores the open page first.
  if (canvas_) EndPage();
  // The new page begins at the current end of the store.
  offsets_.push_back(storeEnd_);
  // The measure cache is made on the first page and shared by every later page.
  if (!measure_) measure_ = std::make_unique<TTextMeasure>(ReferenceDevice());
  canvas_ = std::make_unique<TPageCanvas>(*measure_);
}

TPageCanvas& TReportPages::Canvas() {
  if (!canvas_) throw EReportError("No report page is open");
  return *canvas_;
}

void TReportPages::EndPage() {
  if (!canvas_) return;
  const QByteArray page = canvas_->TakeRecording();
  // The canvas is gone before any write, so a failed write leaves no page open.
  canvas_.reset();
  if (!file_) throw EReportError("The report's page store is closed after an error");
  // Reads in GetPage move the file position, so every write first seeks back to the end.
  if (!file_->seek(storeEnd_)) StoreFailed(QStringLiteral("seek in"), file_->errorString());
  // A write cut short is tried again for the rest: the second attempt tells why.
  for (qint64 done = 0; done < page.size();) {
    const qint64 n = file_->write(page.constData() + done, page.size() - done);
    if (n <= 0) StoreFailed(QStringLiteral("write"), file_->errorString());
    done += n;
  }
  storeEnd_ += page.size();
  offsets_.back() = storeEnd_ - page.size();
  // The in-memory copy is dropped, so the next GetPage reads from the store.
  loadedPage_ = -1;
}

void TReportPages::StoreFailed(const QString& step, const QString& reason) {
  const std::string message = "Unable to " + step.toStdString() + " the report's page store " +
                              fileName_ + ": " + reason.toStdString();
  // No page survives a store that lost one: the file goes, and with it every page.
  file_.reset();
  store_.reset();
  // One entry with no page behind it makes PageCount 0. A later NewPage throws because file_ is
  // null.
  offsets_.assign(1, 0);
  storeEnd_ = 0;
  loaded_.clear();
  loadedPage_ = -1;
  throw EReportError(message);
}

const QByteArray* TReportPages::GetPage(int page) {
  if (page < 1 || page > PageCount()) return nullptr;
  // The open page has its offset but no bytes yet, so it cannot be read.
  if (page == PageCount() && canvas_) return nullptr;  // still being recorded
  if (page == loadedPage_) return &loaded_;
  const std::size_t index = static_cast<std::size_t>(page);
  const std::int64_t begin = offsets_[index];
  // For example, two pages of 120 and 80 bytes give offsets {0, 0, 120} and storeEnd_ 200, so page
  // 2 spans 120 to 200.
  const std::int64_t end = index + 1 < offsets_.size() ? offsets_[index + 1] : storeEnd_;
  if (!file_ || !file_->seek(begin)) {
    throw EReportError("Unable to read page " + std::to_string(page) +
                       " of the report's page store " + fileName_);
  }
  loaded_ = file_->read(end - begin);
  // A short read throws and clears the cache, so no part of a page is ever replayed.
  if (loaded_.size() != end - begin) {
    loaded_.clear();
    loadedPage_ = -1;
    throw EReportError("Unable to read page " + std::to_string(page) +
                       " of the report's page store " + fileName_ + ": " +
                       file_->errorString().toStdString());
  }
  ++storeReads_;
  loadedPage_ = page;
  return &loaded_;
}

void TReportPages::DrawPage(int page, QPainter& painter) {
  if (const QByteArray* ops = GetPage(page)) Replay(*ops, painter);
}

void TReportPages::Replay(const QByteArray& ops, QPainter& painter) {
  // save and restore leave the caller's painter as it was, including when a damaged page throws.
  painter.save();
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setBrush(Qt::NoBrush);
  // The pen and font change only when a page asks for other ones.
  int penWidth = 0;  // 0: the pen for text
  // penWidth 0 marks the thin black pen used for text. Lines switch to their own width only when
  // it differs.
  painter.setPen(QPen(Qt::black, 1));
  int fontKey = -1;
  TOpReader r(ops);
  while (!r.AtEnd()) {
    switch (r.Op()) {
      case kOpFont: {
        const int face = r.Int();
        const int px = r.Int();
        const int bold = r.Int();
        // This is the same key SetFont builds, so repeated font operations do not rebuild the
        // font.
        const int key = (px << 2) | (face == 1 ? 2 : 0) | (bold != 0 ? 1 : 0);
        if (key != fontKey) {
          painter.setFont(
              MakeFont(face == 1 ? TReportFace::Sans : TReportFace::Serif, px, bold != 0));
          fontKey = key;
        }
        break;
      }
      case kOpText: {
        const int x = r.Int();
        const int y = r.Int();
        const int ascent = r.Int();
        if (penWidth != 0) {
          painter.setPen(QPen(Qt::black, 1));
          penWidth = 0;
        }
        // The text is drawn at its baseline: the recorded top plus the recorded ascent.
        painter.drawText(QPoint(x, y + ascent), r.Text());
        break;
      }
      case kOpLine: {
        const int x1 = r.Int(), y1 = r.Int(), x2 = r.Int(), y2 = r.Int(), w = r.Int();
        if (penWidth != w) {
          // A flat cap ends each line exactly at its endpoints, with no extra length for thick
          // pens.
          painter.setPen(QPen(Qt::black, w, Qt::SolidLine, Qt::FlatCap));
          penWidth = w;
        }
        painter.drawLine(x1, y1, x2, y2);
        break;
      }
      case kOpClip: {
        const int x = r.Int(), y = r.Int(), w = r.Int(), h = r.Int();
        painter.setClipRect(QRect(x, y, w, h));
        break;
      }
      case kOpNoClip:
        painter.setClipping(false);
        break;
      // An unknown operation leaves the rest of the page impossible to decode, so replay stops and
      // throws.
      default:
        painter.restore();
        throw EReportError("A report page is damaged");
    }
  }
  painter.restore();
}

std::string TReportPages::DumpPage(int page) {
  const QByteArray* ops = GetPage(page);
  return ops ? Dump(*ops) : std::string();
}

std::string TReportPages::Dump(const QByteArray& ops) {
  std::ostringstream out;
  TOpReader r(ops);
  while (!r.AtEnd()) {
    switch (r.Op()) {
      case kOpFont: {
        const int face = r.Int();
        const int px = r.Int();
        const int bold = r.Int();
        out << "font " << (face == 1 ? "sans " : "serif ") << px << (bold ? " bold" : "") << '\n';
        break;
      }
      case kOpText: {
        const int x = r.Int();
        const int y = r.Int();
        // The ascent is read to stay in step with the bytes, but it is not listed.
        r.Int();
        out << "text " << x << ' ' << y << " \"" << r.Text().toStdString() << "\"\n";
        break;
      }
      case kOpLine: {
        const int x1 = r.Int(), y1 = r.Int(), x2 = r.Int(), y2 = r.Int(), w = r.Int();
        out << "line " << x1 << ' ' << y1 << ' ' << x2 << ' ' << y2 << ' ' << w << '\n';
        break;
      }
      case kOpClip: {
        const int x = r.Int(), y = r.Int(), w = r.Int(), h = r.Int();
        out << "clip " << x << ' ' << y << ' ' << w << ' ' << h << '\n';
        break;
      }
      case kOpNoClip:
        out << "noclip\n";
        break;
      default:
        // After an unknown operation nothing more can be decoded, so the listing ends there.
        out << "damaged\n";
        return out.str();
    }
  }
  return out.str();
}

}  // namespace mixora::report
