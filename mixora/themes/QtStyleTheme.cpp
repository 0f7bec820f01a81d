/*
 * Emulates a visual-styles library on top of the application's QStyle. A theme handle is only a
 * position in a small class-name table. DrawThemeBackground turns each handle, part and state into
 * a QStyleOption and asks the style to draw the matching control or primitive. Resolve hands these
 * functions out by export name, the way a symbol is looked up in a dynamic library. The loader
 * yields a library only while a QApplication exists, and the app-property flags live in one
 * file-level variable.
 */
#include "mixora/themes/QtStyleTheme.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <array>
#include <cstring>
#include <string_view>

namespace mixora::themes {
namespace {

// Theme classes the style can draw; a handle is the position in this list plus one.
constexpr std::array<std::string_view, 5> kClasses = {"button", "header", "edit", "combobox", "tab"};
// The values are table positions plus one, so a handle from OpenThemeData can be switched on
// directly, and 0 stays the "no theme" handle.
enum Class { kButton = 1, kHeader, kEdit, kComboBox, kTab };

// Without a full QApplication (none, or only a QCoreApplication) this returns null, so callers
// fail instead of reaching for a GUI style.
QStyle* Style() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app ? QApplication::style() : nullptr;
}

// The window is ignored and the class name must match exactly: "edit" gives handle 3, while an
// unknown name gives 0.
HTHEME OpenThemeData(QWidget*, const char* class_list) {
  if (class_list == nullptr) return 0;
  for (std::size_t i = 0; i < kClasses.size(); ++i)
    if (kClasses[i] == class_list) return static_cast<HTHEME>(i + 1);
  return 0;
}

// Nothing is allocated per handle, so closing has nothing to free.
int CloseThemeData(HTHEME) { return S_OK; }

// The style's state for a push state (radio buttons and check boxes repeat the first four per
// checked state).
void ApplyState(QStyleOption& o, int push_state) {
  // Every state starts enabled and raised; pressed swaps raised for sunken, and states not listed
  // keep the normal look.
  o.state = QStyle::State_Enabled | QStyle::State_Raised;
  switch (push_state) {
    case psHot: o.state |= QStyle::State_MouseOver; break;
    case psPressed: o.state |= QStyle::State_Sunken; o.state &= ~QStyle::State_Raised; break;
    case psDisabled: o.state &= ~QStyle::State_Enabled; break;
    default: break;
  }
}

int DrawThemeBackground(HTHEME theme, QPainter* dc, int part, int state, const QRect* rect, const QRect* clip) {
  QStyle* style = Style();
  if (style == nullptr || dc == nullptr || rect == nullptr) return E_FAIL;
  // The painter is saved here and restored on every path below, failures included, so the clip and
  // any style changes do not leak to the caller.
  dc->save();
  if (clip != nullptr) dc->setClipRect(*clip);
  int result = S_OK;
  switch (theme) {
    case kButton:
      if (part == bpPushButton) {
        QStyleOptionButton o;
        // ApplyState has no defaulted state, so a defaulted button is drawn as normal with the
        // default-button feature added.
        ApplyState(o, state == psDefaulted ? psNormal : state);
        if (state == psDefaulted) o.features |= QStyleOptionButton::DefaultButton;
        o.rect = *rect;
        o.palette = QApplication::palette();
        style->drawControl(QStyle::CE_PushButtonBevel, &o, dc);
      } else if (part == bpRadioButton || part == bpCheckBox) {
        QStyleOptionButton o;
        // States come in runs of kStatesPerCheck. The offset from csUncheckedNormal, taken modulo
        // the run length, gives the push state, and the quotient gives the run; offset
        // kStatesPerCheck + 1, for example, gives push state psNormal + 1 in the checked run.
        ApplyState(o, (state - csUncheckedNormal) % kStatesPerCheck + psNormal);
        const int group = (state - csUncheckedNormal) / kStatesPerCheck;  // unchecked, checked, mixed
        o.state |= group == 0 ? QStyle::State_Off : group == 1 ? QStyle::State_On : QStyle::State_NoChange;
        o.rect = *rect;
        o.palette = QApplication::palette();
        style->drawPrimitive(part == bpRadioButton ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &o, dc);
      } else if (part == bpGroupBox) {
        QStyleOptionFrame o;
        ApplyState(o, state);
        o.rect = *rect;
        o.lineWidth = 1;
        o.palette = QApplication::palette();
        style->drawPrimitive(QStyle::PE_FrameGroupBox, &o, dc);
      } else {
        result = E_FAIL;
      }
      break;
    case kHeader: {
      // Only parts from hpHeaderItem to hpHeaderItemRight are drawn, and each is drawn as a
      // horizontal middle section, so the left and right variants look the same.
      if (part < hpHeaderItem || part > hpHeaderItemRight) {
        result = E_FAIL;
        break;
      }
      QStyleOptionHeader o;
      ApplyState(o, state);
      o.rect = *rect;
      o.palette = QApplication::palette();
      o.orientation = Qt::Horizontal;
      o.position = QStyleOptionHeader::Middle;
      style->drawControl(QStyle::CE_HeaderSection, &o, dc);
      break;
    }
    case kEdit: {
      QStyleOptionFrame o;
      // Any edit state other than disabled draws as normal; focus and read-only only add flags.
      ApplyState(o, state == esDisabled ? psDisabled : psNormal);
      if (state == esFocused) o.state |= QStyle::State_HasFocus;
      if (state == esReadOnly) o.state |= QStyle::State_ReadOnly;
      o.rect = *rect;
      o.lineWidth = 1;
      o.palette = QApplication::palette();
      style->drawPrimitive(QStyle::PE_PanelLineEdit, &o, dc);
      break;
    }
    case kComboBox: {
      QStyleOption o;
      ApplyState(o, state);
      o.rect = *rect;
      o.palette = QApplication::palette();
      style->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, dc);
      // The down arrow is drawn after the button panel, over the same rectangle, so it lands on
      // top.
      style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &o, dc);
      break;
    }
    case kTab:
      if (part >= tpTabItem && part <= tpTopTabItemBothEdge) {
        QStyleOptionTab o;
        // Selected and focused are not push states, so they draw as normal with their own flag
        // added.
        ApplyState(o, state == tsSelected || state == tsFocused ? psNormal : state);
        if (state == tsSelected) o.state |= QStyle::State_Selected;
        if (state == tsFocused) o.state |= QStyle::State_HasFocus;
        o.rect = *rect;
        o.palette = QApplication::palette();
        style->drawControl(QStyle::CE_TabBarTabShape, &o, dc);
      } else if (part == tpPane) {
        // The pane ignores the state.
        QStyleOptionTabWidgetFrame o;
        o.rect = *rect;
        o.palette = QApplication::palette();
        style->drawPrimitive(QStyle::PE_FrameTabWidget, &o, dc);
      } else {
        result = E_FAIL;
      }
      break;
    default:
      result = E_FAIL;
  }
  dc->restore();
  return result;
}

int IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int) {
  // Check boxes, radio buttons and group boxes show their parent around them.
  return theme == kButton && part >= bpRadioButton && part <= bpGroupBox ? 1 : 0;
}

// Fills the area with the parent's background brush rather than painting the parent itself. A null
// rectangle means the whole window.
int DrawThemeParentBackground(QWidget* window, QPainter* dc, const QRect* rect) {
  if (window == nullptr || dc == nullptr || window->parentWidget() == nullptr) return E_FAIL;
  const QWidget* parent = window->parentWidget();
  dc->fillRect(rect ? *rect : window->rect(), parent->palette().brush(parent->backgroundRole()));
  return S_OK;
}

// Themes count as active while a style is reachable, and the app counts as themed while a
// QApplication exists.
int IsThemeActive() { return Style() != nullptr ? 1 : 0; }
int IsAppThemed() { return qobject_cast<QApplication*>(QCoreApplication::instance()) ? 1 : 0; }

// Setting replaces all flags at once; nothing is masked.
std::uint32_t g_app_properties = STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS | STAP_ALLOW_WEBCONTENT;
std::uint32_t GetThemeAppProperties() { return g_app_properties; }
void SetThemeAppProperties(std::uint32_t flags) { g_app_properties = flags; }

class QtStyleLoader : public IThemeLibraryLoader {
 public:
  std::unique_ptr<IThemeLibrary> Load() override {
    // Returns null when no style is reachable.
    if (Style() == nullptr) return nullptr;
    return std::make_unique<TQtStyleThemeLibrary>();
  }
};

}  // namespace

// A linear search with strcmp over the export table; an unknown name gives null. Callers must cast
// the address back to the exact signature of the function behind it.
void* TQtStyleThemeLibrary::Resolve(const char* name) {
  struct Export {
    const char* name;
    void* address;
  };
  static const Export kExports[] = {
      {"OpenThemeData", reinterpret_cast<void*>(&OpenThemeData)},
      {"CloseThemeData", reinterpret_cast<void*>(&CloseThemeData)},
      {"DrawThemeBackground", reinterpret_cast<void*>(&DrawThemeBackground)},
      {"IsThemeBackgroundPartiallyTransparent", reinterpret_cast<void*>(&IsThemeBackgroundPartiallyTransparent)},
      {"DrawThemeParentBackground", reinterpret_cast<void*>(&DrawThemeParentBackground)},
      {"IsThemeActive", reinterpret_cast<void*>(&IsThemeActive)},
      {"IsAppThemed", reinterpret_cast<void*>(&IsAppThemed)},
      {"GetThemeAppProperties", reinterpret_cast<void*>(&GetThemeAppProperties)},
      {"SetThemeAppProperties", reinterpret_cast<void*>(&SetThemeAppProperties)},
  };
  for (const Export& e : kExports)
    if (std::strcmp(e.name, name) == 0) return e.address;
  return nullptr;
}

// Each call makes a new loader.
std::unique_ptr<IThemeLibraryLoader> MakeQtStyleLoader() { return std::make_unique<QtStyleLoader>(); }

}  // namespace mixora::themes
