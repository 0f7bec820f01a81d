/*
 * Implements the theme manager and its per-class control lists. The manager sorts each control
 * into a class and checks that class against its option bits. It adds or removes the control from
 * the matching TWindowProcList and installs or removes itself as the control's event filter. On
 * forms the filter follows children as they are added and removed, and it offers every event to
 * OnControlMessage first. Option writes from any later manager go to the first one, found through
 * a mutex-guarded global.
 */
#include "mixora/themes/ThemeManage.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QFrame>
#include <QGroupBox>
#include <QListWidget>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <mutex>

namespace mixora::themes {
namespace {

// Guards only g_main; the rest of a manager's state is not locked.
std::mutex g_main_lock;
TThemeManager* g_main = nullptr;  // the first live manager; cleared when it is destroyed

}  // namespace

// ---- TWindowProcList ----

void TWindowProcList::Sort() {
  // Destroyed controls are dropped before sorting, so the address order holds only live entries.
  // std::less gives a total order on unrelated pointers. The cache is cleared because positions
  // shift.
  std::erase_if(entries_, [](const Entry& e) { return e.live.isNull(); });
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return std::less<>()(a.key, b.key); });
  sorted_ = true;
  cached_ = nullptr;
  cached_index_ = -1;
}

int TWindowProcList::IndexOf(const QObject* control) {
  if (control == nullptr) return -1;
  if (!sorted_) Sort();
  int found = -1;
  // Looking up the same control twice in a row returns the cached index without a search.
  if (control == cached_) {
    found = cached_index_;
  } else {
    // A bisection over inclusive bounds, which stops as soon as a match is found.
    int low = 0, high = Count() - 1;
    while (low <= high && found < 0) {
      const int mid = (low + high) / 2;
      const QObject* at = entries_[static_cast<std::size_t>(mid)].key;
      if (at == control)
        found = mid;
      else if (std::less<>()(at, control))
        low = mid + 1;
      else
        high = mid - 1;
    }
  }
  // A found entry whose control has died is erased and reported as missing.
  if (found >= 0 && entries_[static_cast<std::size_t>(found)].live.isNull()) {
    // A destroyed control's entry; a new control may live at its address now.
    entries_.erase(entries_.begin() + found);
    found = -1;
  }
  // Only hits are cached, so a miss never leaves a stale position behind.
  cached_ = found >= 0 ? control : nullptr;
  cached_index_ = found;
  return found;
}

bool TWindowProcList::Add(QWidget* control) {
  // IndexOf sorts before it searches, so a duplicate is found even right after earlier unsorted
  // additions.
  if (control == nullptr || IndexOf(control) >= 0) return false;
  entries_.push_back({control, control});
  sorted_ = false;  // sorted at the next search
  return true;
}

bool TWindowProcList::Remove(const QObject* control) {
  const int at = IndexOf(control);
  if (at < 0) return false;
  entries_.erase(entries_.begin() + at);
  cached_ = nullptr;  // the cached position is gone with the entry
  cached_index_ = -1;
  return true;
}

// ---- TThemeManager ----

TThemeManager::TThemeManager(QObject* owner, TThemeBinding* binding)
    : QObject(owner), binding_(binding ? *binding : ThemeBinding()), services_(binding_) {
  // A null binding falls back to ThemeBinding(). A manager created while a main one exists starts
  // with a copy of the main manager's options.
  std::lock_guard guard(g_main_lock);
  if (g_main == nullptr)
    g_main = this;
  else
    options_ = g_main->options_;
}

TThemeManager::~TThemeManager() {
  std::lock_guard guard(g_main_lock);
  // No other manager takes the main role afterwards, so each one goes back to its own options.
  if (g_main == this) g_main = nullptr;
}

TThemeManager* TThemeManager::Main() const {
  std::lock_guard guard(g_main_lock);
  return g_main;
}

bool TThemeManager::IsMainManager() const { return Main() == this; }

TThemeOptions TThemeManager::Options() const {
  TThemeManager* main = Main();
  // Sub-managers report the main manager's options; their own copy counts only when no main
  // manager exists.
  return main != nullptr && main != this ? main->options_ : options_;
}

void TThemeManager::SetOptions(TThemeOptions options) {
  TThemeManager* main = Main();
  if (main != nullptr && main != this) {
    main->SetOptions(options);
    return;
  }
  // Setting equal options skips ApplyOptions and leaves the library untouched.
  if (options == options_) return;
  options_ = options;
  ApplyOptions();
}

void TThemeManager::ApplyOptions() {
  if (!services_.ThemesAvailable()) return;
  const TThemeApi api = binding_.Api();
  if (api.SetThemeAppProperties != nullptr)  // never call an entry point that stayed unbound
    api.SetThemeAppProperties(options_ & (STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS | STAP_ALLOW_WEBCONTENT));
  services_.RefreshThemeState();
}

TControlClass TThemeManager::ClassOf(const QWidget* c) {
  // The order matters. QToolButton is also a QAbstractButton, so it is tested first, and
  // QListWidget is tested before QAbstractItemView. A top-level QFrame counts as a Form, and a
  // widget whose grandparent is a QTabWidget counts as a tab sheet.
  if (qobject_cast<const QToolButton*>(c)) return TControlClass::SpeedButton;
  if (qobject_cast<const QAbstractButton*>(c)) return TControlClass::ButtonControl;
  if (qobject_cast<const QGroupBox*>(c)) return TControlClass::GroupBox;
  if (c->parentWidget() && qobject_cast<const QTabWidget*>(c->parentWidget()->parentWidget()))
    return TControlClass::TabSheet;
  if (qobject_cast<const QListWidget*>(c)) return TControlClass::CheckListBox;
  if (qobject_cast<const QAbstractItemView*>(c)) return TControlClass::ListView;
  if (qobject_cast<const QSlider*>(c)) return TControlClass::TrackBar;
  if (qobject_cast<const QStatusBar*>(c)) return TControlClass::StatusBar;
  if (c->isWindow()) return TControlClass::Form;
  if (qobject_cast<const QFrame*>(c)) return TControlClass::Panel;
  return TControlClass::WinControl;
}

bool TThemeManager::Allowed(TControlClass c) const {
  static constexpr TThemeOption kOption[] = {
      toSubclassButtons, toSubclassSpeedButtons, toSubclassGroupBox, toSubclassTabSheet, toSubclassPanel,
      toSubclassFrame, toSubclassListView, toSubclassTrackBar, toSubclassCheckListbox, toSubclassStatusBar,
      toSubclassAnimate, toAllowControls, toSubclassWinControl};
  if (c == TControlClass::Form) return true;
  // kOption follows TControlClass order: ListView, at position 6, maps to toSubclassListView.
  // Forms are always allowed.
  return (Options() & Opt(kOption[static_cast<int>(c)])) != 0;
}

void TThemeManager::HandleControlChange(QWidget* control, bool removed) {
  if (control == nullptr) return;
  TWindowProcList& list = lists_[static_cast<int>(ClassOf(control))];
  // A removed control, a disallowed class or missing themes all stop the watch. The filter is
  // removed only if the control was in the list, and added only if Add took a new control, so it
  // is never installed twice.
  if (removed || !Allowed(ClassOf(control)) || !services_.ThemesAvailable()) {
    if (list.Remove(control)) control->removeEventFilter(this);
    return;
  }
  if (list.Add(control)) control->installEventFilter(this);
}

void TThemeManager::SubclassForms(QWidget* form) {
  // Only the main manager watches controls, and findChildren reaches every descendant, not just
  // direct children.
  if (!IsMainManager()) return;
  const QList<QWidget*> forms = form ? QList<QWidget*>{form} : QApplication::topLevelWidgets();
  for (QWidget* f : forms) {
    HandleControlChange(f, false);
    for (QWidget* child : f->findChildren<QWidget*>()) HandleControlChange(child, false);
  }
}

bool TThemeManager::eventFilter(QObject* watched, QEvent* event) {
  auto* control = qobject_cast<QWidget*>(watched);
  // A hook that returns true swallows the event before anything else sees it.
  if (control != nullptr && OnControlMessage && OnControlMessage(control, event)) return true;
  if (control != nullptr && ClassOf(control) == TControlClass::Form) {
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
      QObject* object = static_cast<QChildEvent*>(event)->child();
      auto* child = qobject_cast<QWidget*>(object);
      if (child != nullptr) {
        HandleControlChange(child, event->type() == QEvent::ChildRemoved);
      } else if (event->type() == QEvent::ChildRemoved) {
        // A control being destroyed is no widget any more: forget it by its address.
        for (TWindowProcList& list : lists_) list.Remove(object);
      }
    }
  }
  // A watched control's own Destroy event also takes it out of its list.
  if (event->type() == QEvent::Destroy && control != nullptr) HandleControlChange(control, true);
  return QObject::eventFilter(watched, event);  // the control paints itself through the style
}

}  // namespace mixora::themes
