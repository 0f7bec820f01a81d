// Small clickable pictures at the right end of a THintStatusBar (the settings padlock, the
// instrument link). A picture is a strip of square frames side by side; ImageIndex picks the
// frame shown, and an animated icon steps through them. The icons of one bar share one
// owner-drawn panel that THintStatusBarInterface adds with the first icon, lays out and
// removes with the last; the panel PanelToShrink gives up the width they take.
//
//   auto* lock = new mixora::ui::THintStatusBarIcon(window);
//   lock->SetImage(strip);  lock->SetStatusBar(bar);  lock->SetImageIndex(locked ? 0 : 1);
//   connect(lock, &THintStatusBarIcon::clicked, window, &TMainForm::PadlockClick);
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <vector>

#include "mixora/ui/CHintStatusBar.h"

class QPainter;
class QTimer;

namespace mixora::ui {

class THintStatusBarIcon : public QObject {
  Q_OBJECT
 public:
  explicit THintStatusBarIcon(QObject* owner = nullptr);
  ~THintStatusBarIcon() override;

  THintStatusBar* StatusBar() const { return bar_; }
  // Leaves the old bar and joins the new one (null: none).
  void SetStatusBar(THintStatusBar* bar);

  const QPixmap& Image() const { return image_; }
  // Frames: width / height when the strip is of square frames, else 1.
  void SetImage(const QPixmap& strip);
  int ImageCount() const { return imageCount_; }
  void SetImageCount(int count);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  const QString& Hint() const { return hint_; }
  void SetHint(const QString& hint) { hint_ = hint; }
  int PanelToShrink() const { return panelToShrink_; }
  void SetPanelToShrink(int index) { panelToShrink_ = index; }
  bool Animate() const { return timer_ != nullptr; }
  void SetAnimate(bool on);
  int AnimationInterval() const { return interval_; }
  void SetAnimationInterval(int ms);

  // Width of one frame (0 without image or frames).
  int FrameWidth() const;
  // Left of the icon inside the icon panel.
  int Offset() const { return offset_; }

 signals:
  void clicked();

 private:
  friend class THintStatusBarInterface;
  void Relayout();
  void Repaint();

  QPointer<THintStatusBar> bar_;
  QPixmap image_;
  int imageCount_ = 0;
  int imageIndex_ = 0;
  bool visible_ = true;
  QString hint_;
  int panelToShrink_ = 0;
  int interval_ = 100;
  QTimer* timer_ = nullptr;
  int offset_ = 0;
};

// The icons of one bar and the panel they share; owned by the bar.
class THintStatusBarInterface {
 public:
  explicit THintStatusBarInterface(THintStatusBar* bar);

  THintStatusBar* Bar() const { return bar_; }
  int IconCount() const { return static_cast<int>(icons_.size()); }
  // Index of the icon panel among the bar's panels.
  int IconPanel() const { return iconPanel_; }

  void Attach(THintStatusBarIcon* icon);
  // True when that was the last icon and the panel is gone.
  bool Detach(THintStatusBarIcon* icon);
  // Offsets of the visible icons and the widths of the icon panel and the panel to shrink.
  void Layout();
  // The room kept right of the icons for the size grip.
  int GripAllowance() const;

  void Draw(QPainter& painter, const QRect& panelRect) const;
  // A click or mouse move at `at` (bar coordinates); true when over an icon.
  bool Click(const QPoint& at) const;
  bool Move(const QPoint& at) const;

 private:
  THintStatusBarIcon* IconAt(const QPoint& at) const;

  THintStatusBar* bar_;
  std::vector<THintStatusBarIcon*> icons_;
  int iconPanel_ = -1;
};

}  // namespace mixora::ui
