// Run-time binding of the visual-styles library: counted loading, entry points looked up by
// name (an entry point that is missing stays null), and whether themes may be used. The
// library is the application's Qt style; tests inject a loader of their own.
//
//   if (ThemeBinding().InitThemeLibrary() && ThemeBinding().UseThemes()) draw themed;
//   ThemeBinding().FreeThemeLibrary();
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

class QPainter;
class QRect;
class QWidget;

namespace mixora::themes {

using HTHEME = std::intptr_t;  // 0: no theme data
constexpr int S_OK = 0;
constexpr int E_FAIL = -1;
constexpr std::uint32_t STAP_ALLOW_NONCLIENT = 1, STAP_ALLOW_CONTROLS = 2, STAP_ALLOW_WEBCONTENT = 4;

// The part and state numbers the entry points take. A part is a group of a theme class's
// items, counted from 1 (0: the class as a whole); a state is an item of its part, from 1.
enum TButtonPart : int { bpPushButton = 1, bpRadioButton, bpCheckBox, bpGroupBox, bpUserButton };
enum TComboBoxPart : int { cpDropDownButton = 1 };
enum TEditPart : int { epEditText = 1, epCaret };
enum THeaderPart : int { hpHeaderItem = 1, hpHeaderItemLeft, hpHeaderItemRight, hpHeaderSortArrow };
enum TTabPart : int {
  tpTabItem = 1, tpTabItemLeftEdge, tpTabItemRightEdge, tpTabItemBothEdge,
  tpTopTabItem, tpTopTabItemLeftEdge, tpTopTabItemRightEdge, tpTopTabItemBothEdge,
  tpPane, tpBody
};
// Push buttons, drop-down buttons and header items (these three have the first three only).
enum TPushState : int { psNormal = 1, psHot, psPressed, psDisabled, psDefaulted };
// Radio buttons and check boxes: the first four push states once per checked state.
enum TCheckState : int {
  csUncheckedNormal = 1, csUncheckedHot, csUncheckedPressed, csUncheckedDisabled,
  csCheckedNormal, csCheckedHot, csCheckedPressed, csCheckedDisabled,
  csMixedNormal, csMixedHot, csMixedPressed, csMixedDisabled
};
inline constexpr int kStatesPerCheck = csCheckedNormal - csUncheckedNormal;
enum TGroupBoxState : int { gsNormal = 1, gsDisabled };
enum TEditTextState : int { esNormal = 1, esHot, esSelected, esDisabled, esFocused, esReadOnly, esAssist };
enum TTabItemState : int { tsNormal = 1, tsHot, tsSelected, tsDisabled, tsFocused };

// The entry points this program calls, typed; null while unbound.
struct TThemeApi {
  HTHEME (*OpenThemeData)(QWidget* window, const char* class_list) = nullptr;
  int (*CloseThemeData)(HTHEME theme) = nullptr;
  int (*DrawThemeBackground)(HTHEME theme, QPainter* dc, int part, int state, const QRect* rect,
                             const QRect* clip) = nullptr;
  int (*IsThemeBackgroundPartiallyTransparent)(HTHEME theme, int part, int state) = nullptr;
  int (*DrawThemeParentBackground)(QWidget* window, QPainter* dc, const QRect* rect) = nullptr;
  int (*IsThemeActive)() = nullptr;
  int (*IsAppThemed)() = nullptr;
  std::uint32_t (*GetThemeAppProperties)() = nullptr;
  void (*SetThemeAppProperties)(std::uint32_t flags) = nullptr;
};

class IThemeLibrary {
 public:
  virtual ~IThemeLibrary() = default;
  // The address of an export by its name, null when the library has none.
  virtual void* Resolve(const char* name) = 0;
};

class IThemeLibraryLoader {
 public:
  virtual ~IThemeLibraryLoader() = default;
  // The loaded library, or null when the system has none.
  virtual std::unique_ptr<IThemeLibrary> Load() = 0;
};

// The library as the application's Qt style: loaded while a QApplication exists.
std::unique_ptr<IThemeLibraryLoader> MakeQtStyleLoader();

class TThemeBinding {
 public:
  explicit TThemeBinding(std::unique_ptr<IThemeLibraryLoader> loader);
  ~TThemeBinding();  // frees the library whatever the count

  bool InitThemeLibrary();  // counts a user; true when the library is loaded
  void FreeThemeLibrary();  // uncounts one; frees the library at 0
  bool UseThemes() const;
  bool Loaded() const;
  int ReferenceCount() const;
  TThemeApi Api() const;

 private:
  mutable std::mutex lock_;
  std::unique_ptr<IThemeLibraryLoader> loader_;
  std::unique_ptr<IThemeLibrary> library_;
  int refs_ = 0;
  TThemeApi api_;
};

// The program's binding, over the Qt style.
TThemeBinding& ThemeBinding();

}  // namespace mixora::themes
