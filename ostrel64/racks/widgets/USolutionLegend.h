// TSolutionLegend: the panel "Key to tube colors", one coloured circle and name per solution
// type (one entry per distinct name and colour), from which the operator picks a type. The
// layout sizes scale with the screen's pixels per inch (value x ppi / 96). Painted from its
// entries in one paint event; a click on a circle or its name selects that entry, a click on
// the background clears the selection; OnSelection gets the solution id, -1 for none.
//
//   TSolutionLegend legend(panel);  legend.AddSolutionTypeList(metrics.mSolutionTypeList);
//   legend.OnSelection = [](int id) { ... };
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "ostrel64/geometry/USolutionRecList.h"

namespace ostrel64 {

inline constexpr int NONE_SELECTED = -1;

class TSolutionLegend : public QWidget {
  Q_OBJECT

 public:
  explicit TSolutionLegend(QWidget* parent = nullptr);

  struct TEntry {
    std::string name;
    TColor colour = 0;
    std::int32_t solutionId = 0;
  };

  void AddSolutionTypeList(const TSolutionRecList& list);
  void SetEnabled(bool enabled);
  int GetSelectedSolutionType() const;
  int SelectedIndex() const { return mSelectedSolution; }
  std::function<void(int solutionId)> OnSelection;

  const std::vector<TEntry>& Entries() const { return mEntries; }
  const QString& Caption() const { return mCaption; }
  // Layout, scaled; the screen's pixels per inch unless set (tests set 96 or 120).
  void ScaleComponents(int pixelsPerInch = 0);
  int CircleSize() const { return CIRCLE_SIZE; }
  int LabelLeft() const { return LABEL_LEFT; }
  QRect CircleRect(int index) const;
  QRect LabelRect(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Select(int index);

  int SHAPE_LEFT = 4, TOP_MARGIN = 16, X_WHITESPACE = 8, Y_WHITESPACE = 4, CIRCLE_SIZE = 16, HIGHLIGHT_SIZE = 20;
  int LABEL_LEFT = 28;
  QString mCaption;
  std::vector<TEntry> mEntries;
  int mSelectedSolution = NONE_SELECTED;
};

}  // namespace ostrel64
