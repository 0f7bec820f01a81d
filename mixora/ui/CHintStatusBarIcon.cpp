/*
 * Lets small pictures share one owner-drawn panel of a status bar. Each icon stores its strip,
 * frame index, visibility and hint, and on any change asks its bar's THintStatusBarInterface to
 * lay out or repaint. The interface keeps the icons in attach order, adds the panel with the first
 * icon, removes it with the last and moves width between that panel and the panel to shrink. Only
 * Layout writes the offsets that Draw and IconAt read.
 */
#include "mixora/ui/CHintStatusBarIcon.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include "mixora/ui/CHintStatusBar.h"

namespace mixora::ui {

THintStatusBarIcon::THintStatusBarIcon(QObject* owner) : QObject(owner) {}

THintStatusBarIcon::~THintStatusBarIcon() { SetStatusBar(nullptr); }

void THintStatusBarIcon::SetStatusBar(THintStatusBar* bar) {
  if (bar_ == bar) return;
  if (bar_ && bar_->icons_) {
    // True only for the bar's last icon; the interface is then destroyed, along with the panel
    // index it held.
    if (bar_->icons_->Detach(this)) bar_->icons_.reset();
    bar_->update();
  }
  bar_ = bar;
  if (bar_) bar_->IconsInterface().Attach(this);
}

void THintStatusBarIcon::SetImage(const QPixmap& strip) {
  image_ = strip;
  imageCount_ = 1;
  // A 64×16 strip gives 4 frames of 16; a 50×16 strip does not divide evenly and counts as one
  // frame, as do null and zero-height images.
  if (!strip.isNull() && strip.height() > 0 && strip.width() % strip.height() == 0) {
    imageCount_ = strip.width() / strip.height();
  }
  Relayout();
}

void THintStatusBarIcon::SetImageCount(int count) {
  // A negative count becomes 0, which makes FrameWidth 0: the icon then takes no room and is not
  // drawn.
  imageCount_ = std::max(0, count);
  Relayout();
}

void THintStatusBarIcon::SetImageIndex(int index) {
  if (index == imageIndex_) return;
  imageIndex_ = index;
  Repaint();
}

void THintStatusBarIcon::SetVisible(bool visible) {
  visible_ = visible;
  Relayout();
}

void THintStatusBarIcon::SetAnimate(bool on) {
  if (on == Animate()) return;
  if (!on) {
    delete timer_;
    timer_ = nullptr;
    return;
  }
  timer_ = new QTimer(this);
  timer_->setInterval(interval_);
  connect(timer_, &QTimer::timeout, this, [this] {
    SetImageIndex(imageCount_ > 0 ? (imageIndex_ + 1) % imageCount_ : 0);
  });
  timer_->start();
  // The first step comes at once rather than after one interval; with 4 frames, index 3 wraps to
  // 0.
  SetImageIndex(imageCount_ > 0 ? (imageIndex_ + 1) % imageCount_ : 0);
}

void THintStatusBarIcon::SetAnimationInterval(int ms) {
  interval_ = ms;
  if (timer_) timer_->setInterval(ms);
}

int THintStatusBarIcon::FrameWidth() const {
  return imageCount_ > 0 && !image_.isNull() ? image_.width() / imageCount_ : 0;
}

void THintStatusBarIcon::Relayout() {
  if (bar_ && bar_->icons_) bar_->icons_->Layout();
}

void THintStatusBarIcon::Repaint() {
  if (bar_) bar_->update();
}

// ---- THintStatusBarInterface

THintStatusBarInterface::THintStatusBarInterface(THintStatusBar* bar) : bar_(bar) {}

void THintStatusBarInterface::Attach(THintStatusBarIcon* icon) {
  // The first icon appends a borderless owner-draw panel of width 0 at the end of the bar's
  // panels; Layout then widens it.
  if (icons_.empty()) {
    THintStatusPanel panel;
    panel.Bevel = TPanelBevel::None;
    panel.Style = TPanelStyle::OwnerDraw;
    panel.Width = 0;
    bar_->panels_.push_back(panel);
    iconPanel_ = bar_->PanelCount() - 1;
  }
  icons_.push_back(icon);
  Layout();
}

bool THintStatusBarInterface::Detach(THintStatusBarIcon* icon) {
  std::erase(icons_, icon);
  if (icons_.empty()) {
    // Give the shrunk panel its width back, then drop the icon panel.
    const int old = bar_->panels_[iconPanel_].Width;
    // The icon panel's width goes back to the shrink panel named by the leaving icon, unless that
    // index is out of range or is the icon panel itself.
    const int shrink = icon->PanelToShrink();
    if (shrink >= 0 && shrink < bar_->PanelCount() && shrink != iconPanel_) bar_->panels_[shrink].Width += old;
    bar_->panels_.erase(bar_->panels_.begin() + iconPanel_);
    iconPanel_ = -1;
    return true;
  }
  Layout();
  return false;
}

int THintStatusBarInterface::GripAllowance() const {
  QStyle* style = bar_->style();
  const bool maximised = bar_->window() && bar_->window()->isMaximized();
  // Maximised or without a grip, only the frame width is kept free; with a grip, one and a half
  // scroll-bar extents, which is 24 pixels for an extent of 16.
  if (!bar_->SizeGrip() || maximised) return style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, bar_);
  return style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar_) * 3 / 2;
}

void THintStatusBarInterface::Layout() {
  if (iconPanel_ < 0) return;
  int total = 0;
  for (THintStatusBarIcon* icon : icons_) {
    if (!icon->Visible()) continue;
    // Visible icons stand side by side in attach order: frames 16 and 20 wide give offsets 0 and
    // 16 and a total of 36; hidden icons take no room.
    icon->offset_ = total;
    total += icon->FrameWidth();
  }
  if (total > 0) total += GripAllowance();
  THintStatusPanel& panel = bar_->panels_[iconPanel_];
  const int shrink = icons_.empty() ? -1 : icons_.front()->PanelToShrink();
  if (shrink >= 0 && shrink < bar_->PanelCount() && shrink != iconPanel_) {
    // The shrink panel pays exactly the icon panel's growth: when the icon panel goes from 0 to 60
    // it loses 60, and when it drops back to 40 it regains 20.
    bar_->panels_[shrink].Width -= total - panel.Width;
  }
  panel.Width = total;
  bar_->update();
}

void THintStatusBarInterface::Draw(QPainter& painter, const QRect& panelRect) const {
  painter.fillRect(panelRect, bar_->palette().color(QPalette::Button));
  for (THintStatusBarIcon* icon : icons_) {
    const int w = icon->FrameWidth();
    // A positive FrameWidth implies at least one frame, so the clamp range below is valid.
    if (!icon->Visible() || w <= 0) continue;
    const int index = std::clamp(icon->ImageIndex(), 0, icon->ImageCount() - 1);
    QImage frame = icon->Image().copy(index * w, 0, w, icon->Image().height()).toImage();
    // The top-left pixel's colour is see-through.
    const QColor key = frame.pixelColor(0, 0);
    frame = frame.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < frame.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
      for (int x = 0; x < frame.width(); ++x) {
        // Only the colour is compared and alpha is ignored; a matching pixel becomes 0, which is
        // fully transparent.
        if ((line[x] & 0xFFFFFF) == (key.rgb() & 0xFFFFFF)) line[x] = 0;
      }
    }
    // A 16-pixel frame in a 19-pixel panel starts 1 pixel below the top.
    const int top = panelRect.top() + (panelRect.height() - frame.height()) / 2;
    painter.drawImage(QPoint(panelRect.left() + icon->Offset(), top), frame);
  }
}

THintStatusBarIcon* THintStatusBarInterface::IconAt(const QPoint& at) const {
  if (iconPanel_ < 0) return nullptr;
  const int left = bar_->PanelRect(iconPanel_).left();
  for (THintStatusBarIcon* icon : icons_) {
    if (!icon->Visible()) continue;
    const int x0 = left + icon->Offset();
    if (at.x() >= x0 && at.x() < x0 + icon->FrameWidth()) return icon;
  }
  return nullptr;
}

bool THintStatusBarInterface::Click(const QPoint& at) const {
  THintStatusBarIcon* icon = IconAt(at);
  if (!icon) return false;
  emit icon->clicked();
  return true;
}

bool THintStatusBarInterface::Move(const QPoint& at) const {
  THintStatusBarIcon* icon = IconAt(at);
  if (!icon) return false;
  // The icon panel takes the hovered icon's hint; a false result leaves the hints as they were.
  bar_->panels_[iconPanel_].Hint = icon->Hint();
  return true;
}

}  // namespace mixora::ui
