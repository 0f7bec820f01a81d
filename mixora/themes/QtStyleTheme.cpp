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
enum Class { kButton = 1, kHeader, kEdit, kComboBox, kTab };

QStyle* Style() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app ? QApplication::style() : nullptr;
}

HTHEME OpenThemeData(QWidget*, const char* class_list) {
  if (class_list == nullptr) return 0;
  for (std::size_t i = 0; i < kClasses.size(); ++i)
    if (kClasses[i] == class_list) return static_cast<HTHEME>(i + 1);
  return 0;
}

int CloseThemeData(HTHEME) { return S_OK; }

// State numbers of the schema: 1 normal, 2 hot, 3 pressed, 4 disabled (repeating per
// checked state for radio buttons and check boxes).
void ApplyState(QStyleOption& o, int state_in_group) {
  o.state = QStyle::State_Enabled | QStyle::State_Raised;
  switch (state_in_group) {
    case 2: o.state |= QStyle::State_MouseOver; break;
    case 3: o.state |= QStyle::State_Sunken; o.state &= ~QStyle::State_Raised; break;
    case 4: o.state &= ~QStyle::State_Enabled; break;
    default: break;
  }
}

int DrawThemeBackground(HTHEME theme, QPainter* dc, int part, int state, const QRect* rect, const QRect* clip) {
  QStyle* style = Style();
  if (style == nullptr || dc == nullptr || rect == nullptr) return E_FAIL;
  dc->save();
  if (clip != nullptr) dc->setClipRect(*clip);
  int result = S_OK;
  switch (theme) {
    case kButton:
      if (part == 1) {
        QStyleOptionButton o;
        ApplyState(o, state == 5 ? 1 : state);
        if (state == 5) o.features |= QStyleOptionButton::DefaultButton;
        o.rect = *rect;
        o.palette = QApplication::palette();
        style->drawControl(QStyle::CE_PushButtonBevel, &o, dc);
      } else if (part == 2 || part == 3) {
        QStyleOptionButton o;
        ApplyState(o, (state - 1) % 4 + 1);
        const int group = (state - 1) / 4;  // unchecked, checked, mixed
        o.state |= group == 0 ? QStyle::State_Off : group == 1 ? QStyle::State_On : QStyle::State_NoChange;
        o.rect = *rect;
        o.palette = QApplication::palette();
        style->drawPrimitive(part == 2 ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &o, dc);
      } else if (part == 4) {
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
      if (part < 1 || part > 3) {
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
      ApplyState(o, state == 4 ? 4 : 1);
      if (state == 5) o.state |= QStyle::State_HasFocus;
      if (state == 6) o.state |= QStyle::State_ReadOnly;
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
      style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &o, dc);
      break;
    }
    case kTab:
      if (part >= 1 && part <= 8) {
        QStyleOptionTab o;
        ApplyState(o, state == 3 || state == 5 ? 1 : state);
        if (state == 3) o.state |= QStyle::State_Selected;
        if (state == 5) o.state |= QStyle::State_HasFocus;
        o.rect = *rect;
        o.palette = QApplication::palette();
        style->drawControl(QStyle::CE_TabBarTabShape, &o, dc);
      } else if (part == 9) {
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
  return theme == kButton && part >= 2 && part <= 4 ? 1 : 0;
}

int DrawThemeParentBackground(QWidget* window, QPainter* dc, const QRect* rect) {
  if (window == nullptr || dc == nullptr || window->parentWidget() == nullptr) return E_FAIL;
  const QWidget* parent = window->parentWidget();
  dc->fillRect(rect ? *rect : window->rect(), parent->palette().brush(parent->backgroundRole()));
  return S_OK;
}

int IsThemeActive() { return Style() != nullptr ? 1 : 0; }
int IsAppThemed() { return qobject_cast<QApplication*>(QCoreApplication::instance()) ? 1 : 0; }

std::uint32_t g_app_properties = STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS | STAP_ALLOW_WEBCONTENT;
std::uint32_t GetThemeAppProperties() { return g_app_properties; }
void SetThemeAppProperties(std::uint32_t flags) { g_app_properties = flags; }

class QtStyleLoader : public IThemeLibraryLoader {
 public:
  std::unique_ptr<IThemeLibrary> Load() override {
    if (Style() == nullptr) return nullptr;
    return std::make_unique<TQtStyleThemeLibrary>();
  }
};

}  // namespace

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

std::unique_ptr<IThemeLibraryLoader> MakeQtStyleLoader() { return std::make_unique<QtStyleLoader>(); }

}  // namespace mixora::themes
