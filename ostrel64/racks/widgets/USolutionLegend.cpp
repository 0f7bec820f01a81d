/*
 * Shows a key of solution types as a column of filled circles with names, and lets a click pick
 * one. CircleRect and LabelRect derive every row's place from the sizes ScaleComponents sets, and
 * both paintEvent and mouseReleaseEvent use them, so drawing and hit testing agree. A click goes
 * through Select, which repaints and passes the solution id, or -1, to OnSelection.
 */
#include "ostrel64/racks/widgets/USolutionLegend.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include "ostrel64/racks/widgets/RackColours.h"

namespace ostrel64 {

// With a parent, the legend covers the parent's rect and watches it for resizes.
TSolutionLegend::TSolutionLegend(QWidget* parent) : QWidget(parent) {
  if (parent != nullptr) {
    setGeometry(parent->rect());
    parent->installEventFilter(this);
  }
  ScaleComponents();
}

// Returns the base result, so the parent still handles the event itself.
bool TSolutionLegend::eventFilter(QObject* watched, QEvent* event) {
  // Fills its parent, as the panel it is.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void TSolutionLegend::ScaleComponents(int ppi) {
  // Zero or less means the logical vertical DPI, with 96 as the last fallback.
  if (ppi <= 0) ppi = logicalDpiY();
  if (ppi <= 0) ppi = 96;
  // The result is truncated: at 120 ppi, 16 gives 20 and 4 gives 5, so LABEL_LEFT is 5 + 20 + 10 =
  // 35.
  auto scale = [ppi](int v) { return static_cast<int>(static_cast<long long>(v) * ppi / 96); };
  SHAPE_LEFT = scale(4);
  TOP_MARGIN = scale(16);
  X_WHITESPACE = scale(8);
  Y_WHITESPACE = scale(4);
  CIRCLE_SIZE = scale(16);
  HIGHLIGHT_SIZE = scale(20);
  LABEL_LEFT = SHAPE_LEFT + CIRCLE_SIZE + X_WHITESPACE;
  update();
}

void TSolutionLegend::AddSolutionTypeList(const TSolutionRecList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    const TSolutionRec& r = list.GetItem(i);
    bool seen = false;
    // Keeps the first record of each name and colour pair; only this list is scanned.
    for (int k = 0; k < i && !seen; ++k) {
      const TSolutionRec& earlier = list.GetItem(k);
      seen = earlier.Name == r.Name && earlier.Colour == r.Colour;
    }
    if (seen) continue;
    mEntries.push_back({r.Name, r.Colour, r.Id});
  }
  if (!mEntries.empty()) mCaption = QStringLiteral("Key to tube colors");
  SetEnabled(true);
  update();
}

void TSolutionLegend::SetEnabled(bool enabled) {
  setEnabled(enabled);
  setCursor(enabled && !mEntries.empty() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

int TSolutionLegend::GetSelectedSolutionType() const {
  // Any index outside the entries, -1 included, gives NONE_SELECTED.
  if (mSelectedSolution < 0 || mSelectedSolution >= static_cast<int>(mEntries.size())) return NONE_SELECTED;
  return mEntries[static_cast<std::size_t>(mSelectedSolution)].solutionId;
}

QRect TSolutionLegend::CircleRect(int index) const {
  // At 96 ppi, row 1 starts at (4 + 16) + 16 = 36. The selected row shifts 2 pixels right.
  const int top = (Y_WHITESPACE + CIRCLE_SIZE) * index + TOP_MARGIN;
  const int shift = index == mSelectedSolution ? 2 : 0;
  return QRect(SHAPE_LEFT + shift, top, CIRCLE_SIZE, CIRCLE_SIZE);
}

QRect TSolutionLegend::LabelRect(int index) const {
  QFont f = font();
  // The label is measured in the font it is painted with, bold when selected.
  f.setBold(index == mSelectedSolution);
  const QFontMetrics m(f);
  const QString text = QString::fromStdString(mEntries[static_cast<std::size_t>(index)].name);
  const int shift = index == mSelectedSolution ? 2 : 0;
  return QRect(LABEL_LEFT + shift, CircleRect(index).top(), m.horizontalAdvance(text) + 1, std::max(m.height(), CIRCLE_SIZE));
}

void TSolutionLegend::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QPoint(SHAPE_LEFT, QFontMetrics(font()).ascent()), mCaption);
  if (mSelectedSolution >= 0 && mSelectedSolution < static_cast<int>(mEntries.size())) {
    const int top = CircleRect(mSelectedSolution).top();
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = QRect(2, top - 2, width() - 4, CIRCLE_SIZE + 4);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int i = 0; i < static_cast<int>(mEntries.size()); ++i) {
    const TEntry& e = mEntries[static_cast<std::size_t>(i)];
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(ToQColor(e.colour, palette()));
    // The half-pixel inset puts the 1-pixel outline on whole pixels inside the rect.
    p.drawEllipse(QRectF(CircleRect(i)).adjusted(0.5, 0.5, -0.5, -0.5));
    QFont f = font();
    f.setBold(i == mSelectedSolution);
    p.setFont(f);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(LabelRect(i), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(e.name));
  }
}

void TSolutionLegend::Select(int index) {
  mSelectedSolution = index;
  update();
  // Fires even when the selection is unchanged.
  if (OnSelection) OnSelection(GetSelectedSolutionType());
}

void TSolutionLegend::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  for (int i = 0; i < static_cast<int>(mEntries.size()); ++i) {
    if (CircleRect(i).contains(pt) || LabelRect(i).contains(pt)) {
      Select(i);
      return;
    }
  }
  // A click on no row clears the selection and reports -1.
  Select(NONE_SELECTED);
}

}  // namespace ostrel64
