/*
 * TThemeServices wraps a theme binding. It loads the library on construction and opens one handle
 * per themed element on first use. It maps each element's item enum to a part and state, and draws
 * through the bound entry points, checking each pointer before a call. It watches its window for
 * style and theme changes, refreshes its themed state and calls OnThemeChange. Destruction closes
 * the handles and frees the library.
 */
#include "mixora/themes/ThemeService.h"

#include <QEvent>
#include <QWidget>

#include <initializer_list>

namespace mixora::themes {
namespace {

// Indexed by TThemedElement, so the order must follow that enum; these names are what
// OpenThemeData receives.
constexpr const char* kClassNames[kThemedElementCount] = {
    "button", "clock", "combobox", "edit", "explorerbar", "header", "listview", "menu",
    "page", "progress", "rebar", "scrollbar", "spin", "startpanel", "status", "tab",
    "taskband", "taskbar", "toolbar", "tooltip", "trackbar", "traynotify", "treeview", "window"};

// The first item of each part's group, in part order (part n starts at starts[n - 1]);
// `end` is one past the last grouped item. Items outside the groups are part 0, state 0.
TThemedElementDetails Group(TThemedElement element, int item, std::initializer_list<int> starts, int end) {
  // The starts must be ascending. Take starts {10, 20} with end 30: item 23 passes both starts and
  // gives part 2, state 23 − 20 + 1 = 4. Item 5 gives part 0, and item 30 reaches end and gives
  // part 0, state 0.
  int part = 0, first = 0;
  for (int start : starts) {
    if (item < start) break;
    ++part;
    first = start;
  }
  if (part == 0 || item >= end) return {element, 0, 0};
  return {element, part, item - first + 1};
}

}  // namespace

TThemeServices::TThemeServices(TThemeBinding& binding, QWidget* window) : binding_(binding), window_(window) {
  if (window != nullptr) window->installEventFilter(this);
  // available_ records whether the library loaded, and RefreshThemeState then decides whether
  // themes are used.
  available_ = binding_.InitThemeLibrary();
  RefreshThemeState();
}

TThemeServices::~TThemeServices() {
  if (window_) window_->removeEventFilter(this);
  CloseThemeHandles();
  binding_.FreeThemeLibrary();
}

HTHEME TThemeServices::ThemeHandle(TThemedElement element) {
  // Nothing is opened while themes are off. A handle, once opened, is kept until
  // CloseThemeHandles; a failed open stays 0 and is tried again on the next call.
  if (!themed_) return 0;
  HTHEME& h = handles_[element];
  const TThemeApi api = binding_.Api();
  if (h == 0 && api.OpenThemeData != nullptr) h = api.OpenThemeData(window_, kClassNames[element]);
  return h;
}

void TThemeServices::CloseThemeHandles() {
  const TThemeApi api = binding_.Api();
  for (HTHEME& h : handles_) {
    if (h != 0 && api.CloseThemeData != nullptr) api.CloseThemeData(h);
    // Handles are zeroed even when CloseThemeData is unbound, so a stale handle is never reused.
    h = 0;
  }
}

void TThemeServices::RefreshThemeState() {
  // Handles are closed before the state is recomputed, so the next ThemeHandle call reopens them
  // under the new style. controls_ also needs the library to report STAP_ALLOW_CONTROLS.
  if (themed_) CloseThemeHandles();
  themed_ = available_ && binding_.UseThemes();
  const TThemeApi api = binding_.Api();
  controls_ = themed_ && api.GetThemeAppProperties != nullptr &&
              (api.GetThemeAppProperties() & STAP_ALLOW_CONTROLS) != 0;
}

TThemedElementDetails TThemeServices::ElementDetails(TThemedButton item) {
  // The user button is the only item from tbUserButton up to its end, so it forms a part of its
  // own.
  return Group(teButton, item,
               {tbPushButtonNormal, tbRadioButtonUncheckedNormal, tbCheckBoxUncheckedNormal,
                tbGroupBoxNormal, tbUserButton},
               tbUserButton + 1);
}
TThemedElementDetails TThemeServices::ElementDetails(TThemedComboBox item) {
  return Group(teComboBox, item, {tcDropDownButtonNormal}, tcDropDownButtonDisabled + 1);
}
TThemedElementDetails TThemeServices::ElementDetails(TThemedEdit item) {
  // The caret is a part of its own with a single state.
  return Group(teEdit, item, {teEditTextNormal, teEditCaret}, teEditCaret + 1);
}
TThemedElementDetails TThemeServices::ElementDetails(TThemedHeader item) {
  return Group(teHeader, item,
               {thHeaderItemNormal, thHeaderItemLeftNormal, thHeaderItemRightNormal, thHeaderSortArrowSortedUp},
               thHeaderSortArrowSortedDown + 1);
}
TThemedElementDetails TThemeServices::ElementDetails(TThemedTab item) {
  return Group(teTab, item,
               {ttTabItemNormal, ttTabItemLeftEdgeNormal, ttTabItemRightEdgeNormal, ttTabItemBothEdgeNormal,
                ttTopTabItemNormal, ttTopTabItemLeftEdgeNormal, ttTopTabItemRightEdgeNormal,
                ttTopTabItemBothEdgeNormal, ttPane, ttBody},
               ttBody + 1);
}

bool TThemeServices::DrawElement(QPainter* dc, const TThemedElementDetails& d, const QRect& rect, const QRect* clip) {
  const HTHEME h = ThemeHandle(d.Element);
  const TThemeApi api = binding_.Api();
  // Fails without a handle or without a bound draw function; any result other than S_OK also
  // counts as failure.
  if (h == 0 || api.DrawThemeBackground == nullptr) return false;
  return api.DrawThemeBackground(h, dc, d.Part, d.State, &rect, clip) == S_OK;
}

bool TThemeServices::DrawParentBackground(QWidget* window, QPainter* dc, const TThemedElementDetails* d,
                                          bool only_if_transparent, const QRect* bounds) {
  const TThemeApi api = binding_.Api();
  if (api.DrawThemeParentBackground == nullptr) return false;
  // With only_if_transparent and element details, the parent is drawn only when the element
  // reports partial transparency. Without details it is drawn in any case.
  if (only_if_transparent && d != nullptr) {
    const HTHEME h = ThemeHandle(d->Element);
    if (h == 0 || api.IsThemeBackgroundPartiallyTransparent == nullptr ||
        api.IsThemeBackgroundPartiallyTransparent(h, d->Part, d->State) <= 0)
      return false;
  }
  return api.DrawThemeParentBackground(window, dc, bounds) == S_OK;
}

bool TThemeServices::eventFilter(QObject* watched, QEvent* event) {
  // Only style and theme changes on its own window trigger a refresh; events on any other object
  // pass through untouched.
  if (watched == window_ && (event->type() == QEvent::StyleChange || event->type() == QEvent::ThemeChange)) {
    RefreshThemeState();
    if (OnThemeChange) OnThemeChange(*this);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace mixora::themes
