// Theme manager: the component a form carries so that its standard controls follow the
// visual style. Qt widgets already paint through the style, so the manager keeps only its
// options (mirrored by every later manager to the first, the main one), the lists of the
// controls it watches per class, and the pre-processing hook; it never paints them twice.
//
//   TThemeManager manager(form);               // the first one becomes the main manager
//   manager.SetOptions(DefaultThemeOptions());  manager.SubclassForms(form);
#pragma once

#include "mixora/themes/ThemeService.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace mixora::themes {

enum TThemeOption : int {
  toAllowNonClientArea, toAllowControls, toAllowWebContent, toSubclassAnimate, toSubclassButtons,
  toSubclassCheckListbox, toSubclassDBLookup, toSubclassFrame, toSubclassGroupBox,
  toSubclassListView, toSubclassPanel, toSubclassTabSheet, toSubclassSpeedButtons,
  toSubclassStatusBar, toSubclassTrackBar, toSubclassWinControl, toResetMouseCapture,
  toSetTransparency, toAlternateTabSheetDraw,
};
using TThemeOptions = std::uint32_t;  // bit n: option n
constexpr TThemeOptions Opt(TThemeOption o) { return TThemeOptions{1} << o; }
constexpr TThemeOptions DefaultThemeOptions() {
  return ((TThemeOptions{1} << (toAlternateTabSheetDraw + 1)) - 1) & ~Opt(toSubclassAnimate) &
         ~Opt(toAlternateTabSheetDraw);
}

enum class TControlClass { ButtonControl, SpeedButton, GroupBox, TabSheet, Panel, Frame, ListView,
                           TrackBar, CheckListBox, StatusBar, Animate, Form, WinControl, kCount };

// The controls of one class that a manager watches: sorted lazily by address, searched by
// bisection with a one-entry cache of the last control found. An entry keeps the address it
// was added under, so that a destroyed control neither breaks the order nor stays findable.
class TWindowProcList {
 public:
  bool Add(QWidget* control);
  bool Remove(const QObject* control);
  int IndexOf(const QObject* control);
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  struct Entry {
    const QObject* key;
    QPointer<QWidget> live;
  };
  void Sort();
  std::vector<Entry> entries_;
  bool sorted_ = true;
  const QObject* cached_ = nullptr;
  int cached_index_ = -1;
};

class TThemeManager : public QObject {
  Q_OBJECT
 public:
  explicit TThemeManager(QObject* owner = nullptr, TThemeBinding* binding = nullptr);
  ~TThemeManager() override;

  TThemeOptions Options() const;
  // On a sub-manager the write goes to the main manager.
  void SetOptions(TThemeOptions options);
  bool IsMainManager() const;
  // Starts watching the form and its controls; null: every top-level widget.
  void SubclassForms(QWidget* form);
  // The class a control belongs to and whether the options let the manager watch it.
  static TControlClass ClassOf(const QWidget* control);
  void HandleControlChange(QWidget* control, bool removed);
  const TWindowProcList& List(TControlClass c) const { return lists_[static_cast<int>(c)]; }

  // Offered every message of a watched control first; true marks it handled.
  std::function<bool(QWidget* control, QEvent* event)> OnControlMessage;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TThemeManager* Main() const;
  void ApplyOptions();
  bool Allowed(TControlClass c) const;

  TThemeBinding& binding_;
  TThemeServices services_;
  TThemeOptions options_ = DefaultThemeOptions();
  std::vector<TWindowProcList> lists_{static_cast<std::size_t>(TControlClass::kCount)};
};

}  // namespace mixora::themes
