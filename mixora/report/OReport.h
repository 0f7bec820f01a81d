// Report pages: a printer's page geometry in printer pixels (TReport) and a store of pages
// recorded once as a display list of our own, kept in a temporary file and replayed onto
// any painter, one page in memory at a time (TReportPages).
//
//   TReportPages pages(printer);  pages.NewPage();  pages.Canvas().TextOut(0, 0, "Hi");
//   pages.EndPage();  QPainter p(&printer);  pages.DrawPage(1, p);
//
// Every position is in printer pixels of the printable area. Text is measured, aligned and
// broken into lines while a page is recorded; replay draws what was recorded and never
// measures or wraps again, so the printer and every zoom of a preview show the same lines.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRect>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QPainter;
class QPaintDevice;
class QPrinter;
class QFile;
class QTemporaryFile;

namespace mixora::report {

// A report that cannot be built, stored or replayed; the text names what and why.
class EReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A rectangle by its edges, right and bottom exclusive, in printer pixels.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

// A printer's page geometry, in its pixels.
struct TPrinterMetrics {
  int PhysicalOffsetX = 0;  // unprintable left border
  int PhysicalOffsetY = 0;  // unprintable top border
  int PhysicalWidth = 0;    // the whole sheet
  int PhysicalHeight = 0;
  int HorzRes = 0;     // width of the printable area
  int VertRes = 0;     // height of the printable area
  int LogPixelsX = 0;  // pixels per inch across
  int LogPixelsY = 0;  // pixels per inch down
  bool Portrait = true;

  // The printer's geometry as it is set now.
  static TPrinterMetrics FromPrinter(QPrinter& printer);
};

class TReport {
 public:
  // Measures the printer as it is now; a printer changed later does not change the report.
  // The printer is kept as the reference for measuring text and must outlive the report.
  explicit TReport(QPrinter& printer);
  // A report on a page of this geometry, measuring text without a device (tests, benches).
  explicit TReport(const TPrinterMetrics& metrics);
  virtual ~TReport();
  TReport(const TReport&) = delete;
  TReport& operator=(const TReport&) = delete;

  // Fills the geometry from the printer and makes it the reference device.
  virtual void ReadPrinterMetrics(QPrinter& printer);
  // Draws page `page` (from 1) onto the painter, whose coordinates are printer pixels of the
  // printable area. Nothing here; descendants replay their pages.
  virtual void DrawPage(int page, QPainter& painter);

  // Millimetres and points to printer pixels, truncated toward zero. Font heights and pen
  // widths always use the vertical resolution.
  int MMToPixelsX(float mm) const;
  int MMToPixelsY(float mm) const;
  int PointsToPixels(float points) const;
  // Margins measured from the sheet's edges as a rectangle in printable-area coordinates,
  // clipped to the printable area (a margin inside the unprintable border gives the border).
  TRect SetMargins(int left, int top, int right, int bottom) const;

  const TPrinterMetrics& Metrics() const { return metrics_; }
  int PhysicalOffsetX() const { return metrics_.PhysicalOffsetX; }
  int PhysicalOffsetY() const { return metrics_.PhysicalOffsetY; }
  int PhysicalWidth() const { return metrics_.PhysicalWidth; }
  int PhysicalHeight() const { return metrics_.PhysicalHeight; }
  // (0, 0, HORZRES, VERTRES): the printable area in its own coordinates.
  QRect PrintableArea() const { return QRect(0, 0, metrics_.HorzRes, metrics_.VertRes); }
  // The whole sheet in printable-area coordinates' frame: (offset X, offset Y, width, height),
  // what a preview maps the page onto.
  QRect PaperRect() const {
    return QRect(metrics_.PhysicalOffsetX, metrics_.PhysicalOffsetY, metrics_.PhysicalWidth,
                 metrics_.PhysicalHeight);
  }
  int ResolutionX() const { return metrics_.LogPixelsX; }
  int ResolutionY() const { return metrics_.LogPixelsY; }
  bool Portrait() const { return metrics_.Portrait; }

  // The device text is measured on (the printer), or none.
  QPaintDevice* ReferenceDevice() const { return device_; }

 private:
  TPrinterMetrics metrics_;
  QPaintDevice* device_ = nullptr;
};

// Font families of the reports, by the names the report layouts use.
enum class TReportFace { Serif, Sans };

// Fonts with their metrics and the widths of texts measured in them, kept for all the pages
// of a report: a long report measures the same numbers again and again.
class TTextMeasure {
 public:
  explicit TTextMeasure(QPaintDevice* reference) : reference_(reference) {}
  struct TFace {
    QFont Font;
    std::unique_ptr<QFontMetricsF> Metrics;
    int LineHeight = 0;
    int Ascent = 0;
    QHash<QString, int> Widths;
    int Width(const QString& text);
  };
  TFace& Get(TReportFace face, int pixelHeight, bool bold);
  QPaintDevice* Reference() const { return reference_; }

 private:
  QPaintDevice* reference_;
  std::map<int, TFace> faces_;
};

// The canvas of the page being recorded: draws into the display list and measures text as
// the printer will draw it.
class TPageCanvas {
 public:
  // Measures on its own, or with the fonts and widths a report keeps for all its pages.
  explicit TPageCanvas(QPaintDevice* reference);
  explicit TPageCanvas(TTextMeasure& measure);

  // Font: a face, a character height in pixels, bold or regular.
  void SetFont(TReportFace face, int pixelHeight, bool bold);
  const QFont& Font() const { return face_->Font; }
  // The height of a line of the current font (the height of "My"), in whole pixels.
  int LineHeight() const;
  int TextWidth(const QString& text) const;

  // One line of text with its top left (TextOut) or its top right (TextRight) at the point.
  void TextOut(int x, int y, const QString& text);
  void TextRight(int right, int y, const QString& text);
  // A line of this pen width (pixels, at least 1) between two points.
  void Line(int x1, int y1, int x2, int y2, int width = 1);
  // Later drawing shows only inside the rectangle, until NoClip.
  void Clip(const QRect& rect);
  void NoClip();

  // Text broken into lines that fit `width` at blanks (a word longer than a line is broken
  // where it must), with tabs expanded and CR LF, LF and CR each ending a paragraph.
  struct TWrapped {
    std::vector<QString> Lines;
    std::vector<qsizetype> Consumed;  // characters of the text used up to the end of each line
  };
  TWrapped Wrap(const QString& text, int width) const;
  // Draws `count` lines of a wrapped text from line `first` on, one line height apart, the
  // first with its top left at (x, y).
  void DrawLines(const TWrapped& wrapped, int x, int y, std::size_t first, std::size_t count);

  // The recorded operations; TReportPages takes them when the page ends.
  QByteArray TakeRecording();

 private:
  void Emit(std::uint8_t op);
  void EmitInt(std::int32_t v);
  void EmitText(const QString& text);

  std::unique_ptr<TTextMeasure> own_;
  TTextMeasure* measure_;
  TTextMeasure::TFace* face_ = nullptr;
  int faceKey_ = -1;
  QByteArray ops_;
};

class TReportPages : public TReport {
 public:
  // The page store is a new file named "asp..." in `folder` (the system's temporary folder
  // when empty); it is removed with the object. Throws EReportError naming the folder and
  // the reason when it cannot be made.
  explicit TReportPages(QPrinter& printer, const std::string& folder = {});
  explicit TReportPages(const TPrinterMetrics& metrics, const std::string& folder = {});
  ~TReportPages() override;

  // Starts the next page and records onto its canvas until EndPage.
  void NewPage();
  // Stores the page behind the previous ones. Throws EReportError naming the page store
  // and the reason when it cannot be written; the store then holds no page at all.
  void EndPage();
  // The canvas of the open page; only between NewPage and EndPage.
  TPageCanvas& Canvas();
  bool PageOpen() const { return canvas_ != nullptr; }

  int PageCount() const { return static_cast<int>(offsets_.size()) - 1; }
  // Replays page `page` (1..PageCount; others draw nothing) at its recorded size.
  void DrawPage(int page, QPainter& painter) override;

  // One line per recorded operation of the page, for tests; empty outside 1..PageCount:
  //   font serif 33 bold | text X Y "..." | line X1 Y1 X2 Y2 W | clip X Y W H | noclip
  std::string DumpPage(int page);

  // Replays or lists a recording taken from a canvas.
  static void Replay(const QByteArray& ops, QPainter& painter);
  static std::string Dump(const QByteArray& ops);

  const std::string& StoreFileName() const { return fileName_; }
  // How often a page was read from the store (a page asked for again is not re-read).
  int StoreReads() const { return storeReads_; }

 private:
  void OpenStore(const std::string& folder);
  // The recording of the page, read from the store unless it is the one in memory; null
  // outside 1..PageCount.
  const QByteArray* GetPage(int page);
  [[noreturn]] void StoreFailed(const QString& step, const QString& reason);

  std::unique_ptr<TTextMeasure> measure_;
  std::unique_ptr<TPageCanvas> canvas_;
  std::unique_ptr<QTemporaryFile> store_;  // names the file and removes it at the end
  std::unique_ptr<QFile> file_;            // reads and writes it, unbuffered
  std::string fileName_;
  std::vector<std::int64_t> offsets_{0};  // entry n: where page n begins; entry 0 unused
  std::int64_t storeEnd_ = 0;
  QByteArray loaded_;
  int loadedPage_ = -1;
  int storeReads_ = 0;
};

}  // namespace mixora::report
