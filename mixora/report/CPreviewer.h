// The print preview control: one page of a paged document scaled into the control, as a
// whole page, fitted to the width or zoomed, scrolled by its bars, the keys and dragging,
// zoomed in at the clicked point. It knows nothing about reports: the owner draws the page
// through OnDrawPage in the page's own coordinates, which the control maps onto the screen.
// The page's place and size follow from PreviewGeometry, a pure function of the sizes.
//
//   auto* preview = new mixora::report::TPrintPreviewer(form);
//   preview->OnDrawPage = [&](int page, QPainter& p) { report.DrawPage(page, p); };
#pragma once

#include <QAbstractScrollArea>
#include <QRect>

#include <functional>

namespace mixora::report {

enum class TPreviewMode : int { pm_Full = 0, pm_Width = 1, pm_Zoom = 2 };

using TDrawPageEvent = std::function<void(int pageNum, QPainter& canvas)>;
using TPageNumEvent = std::function<void(int pageNum, int totalPages)>;
using TPreviewModeEvent = std::function<void(TPreviewMode mode)>;

// What the page's geometry depends on. Client size without any scroll bar.
struct TPreviewLayoutInput {
  int ClientWidth = 0, ClientHeight = 0;
  int PaperWidth = 21000, PaperHeight = 29700;
  TPreviewMode Mode = TPreviewMode::pm_Full;
  int ZoomFactor = 4;
  bool Portrait = true;
  int TotalPages = 0;
  // The bars shown before this layout, and their thickness.
  bool VBarShown = false, HBarShown = false;
  int VBarWidth = 16, HBarHeight = 16;
};

struct TPreviewGeometry {
  int Width = 0, Height = 0;  // client size left beside the bars
  int PageWidth = 0, PageHeight = 0;
  // Allowed positions of the page's top-left corner. Where the page is smaller than the
  // window the smallest value lies above the largest one; the largest one wins.
  int MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
  bool VBar = false, HBar = false;
};

// The page's size and limits for one client size (no bars taken off, none decided).
TPreviewGeometry PageGeometry(int width, int height, const TPreviewLayoutInput& in);
// The whole layout: two passes, each taking off the bars the previous one decided.
TPreviewGeometry PreviewGeometry(const TPreviewLayoutInput& in);
// A position clamped into the limits (the largest value wins when they cross).
QPoint ClampPosition(QPoint pos, const TPreviewGeometry& g);

// One scroll bar's state as the control shows it: Qt's range (maximum without the page).
struct TBarState {
  int Minimum = 0, Maximum = 0, PageStep = 1, Value = 0;
};
TBarState VerticalBar(const TPreviewGeometry& g, TPreviewMode mode, int pageNum, int totalPages, QPoint pos);
TBarState HorizontalBar(const TPreviewGeometry& g, TPreviewMode mode, QPoint pos);

class TPrintPreviewer : public QAbstractScrollArea {
  Q_OBJECT
 public:
  enum class TBorderStyle { None, Single };

  explicit TPrintPreviewer(QWidget* parent = nullptr);

  int PageNum() const { return pageNum_; }
  void SetPageNum(int page);
  int TotalPages() const { return totalPages_; }
  void SetTotalPages(int total);
  TPreviewMode PreviewMode() const { return mode_; }
  void SetPreviewMode(TPreviewMode mode);
  int ZoomFactor() const { return zoom_; }
  void SetZoomFactor(int zoom);
  bool Portrait() const { return portrait_; }
  void SetPortrait(bool portrait);
  int ShadowSize() const { return shadow_; }
  void SetShadowSize(int size);
  TBorderStyle BorderStyle() const { return border_; }
  void SetBorderStyle(TBorderStyle style);
  // The page's coordinate system: its left and top, width and height (each at least 1).
  void SetPaperRect(const QRect& rect);
  QRect PaperRect() const { return paper_; }

  // Moves the page's top-left corner, clamped into the limits.
  void ScrollTo(int x, int y, bool smooth);
  // The page on screen, in the viewport's coordinates.
  QRect PageRect() const { return {pos_, QSize(geo_.PageWidth, geo_.PageHeight)}; }
  const TPreviewGeometry& Geometry() const { return geo_; }
  // Zooms in so that the point of the viewport keeps its place on the page.
  void ZoomAt(QPoint point);
  // The keys of the control (page and arrow keys, with or without Ctrl); true when used.
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  // Re-lays out the page for the current size and settings.
  void UpdateLayout();

  TDrawPageEvent OnDrawPage;
  TPageNumEvent OnPageNum;
  TPreviewModeEvent OnPreviewMode;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool event(QEvent* event) override;

 private:
  void UpdateScrollBars();
  void VerticalAction(int action);
  void HorizontalAction(int action);
  void ApplyBorder();
  void UpdateCursor(QPoint at);

  QPoint pos_;
  TPreviewGeometry geo_;
  bool updating_ = false;
  bool portrait_ = true;
  QRect paper_{0, 0, 21000, 29700};
  TBorderStyle border_ = TBorderStyle::Single;
  int shadow_ = 3;
  int pageNum_ = 0, totalPages_ = 0;
  TPreviewMode mode_ = TPreviewMode::pm_Full;
  int zoom_ = 4;
  bool dragging_ = false, dragMoved_ = false;
  QPoint dragStart_, dragOrigin_;
};

// The control's cursors: 1 over the page in the whole-page mode, 2 in the other modes.
QCursor PreviewCursor(int which);

}  // namespace mixora::report
