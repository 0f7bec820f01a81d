// Theme services: whether themed drawing is on, theme data opened per class on demand, the
// program's themed items mapped to (element, part, state), and drawing through the binding.
// Watches its window for style changes and then reopens the data lazily.
//
//   TThemeServices services(ThemeBinding(), mainWindow);
//   if (services.GetThemesEnabled()) services.DrawElement(p, services.ElementDetails(tbPushButtonPressed), r);
#pragma once

#include "mixora/themes/UxTheme.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <array>
#include <functional>

// Maps the program's themed items to theme classes, parts and states, and draws them through a
// shared TThemeBinding. Each TThemed* value becomes a TThemedElementDetails through its static
// ElementDetails overload. DrawElement then passes those details to the binding's entry points,
// using the handle that ThemeHandle keeps for the element's class. Themed drawing is on only while
// three flags are all set. Each service counts itself as a user of the binding.
class QWidget;

namespace mixora::themes {

// One theme class per value, each with its own handle slot. kThemedElementCount is the number of
// classes and sizes handles_, so it must stay last.
enum TThemedElement {
  teButton, teClock, teComboBox, teEdit, teExplorerBar, teHeader, teListView, teMenu, tePage,
  teProgress, teRebar, teScrollBar, teSpin, teStartPanel, teStatus, teTab, teTaskBand, teTaskBar,
  teToolBar, teToolTip, teTrackBar, teTrayNotify, teTreeview, teWindow, kThemedElementCount
};

// DontCare and Root come first, then one run per part in that part's state order.
// tbPushButtonNormal..tbPushButtonDefaulted follow psNormal..psDefaulted, and the radio-button run
// covers the first eight check states. The tests expect tbButtonRoot to give part 0, state 0, and
// tbUserButton to give bpUserButton with psNormal.
enum TThemedButton {
  tbButtonDontCare, tbButtonRoot,
  tbPushButtonNormal, tbPushButtonHot, tbPushButtonPressed, tbPushButtonDisabled, tbPushButtonDefaulted,
  tbRadioButtonUncheckedNormal, tbRadioButtonUncheckedHot, tbRadioButtonUncheckedPressed,
  tbRadioButtonUncheckedDisabled, tbRadioButtonCheckedNormal, tbRadioButtonCheckedHot,
  tbRadioButtonCheckedPressed, tbRadioButtonCheckedDisabled,
  tbCheckBoxUncheckedNormal, tbCheckBoxUncheckedHot, tbCheckBoxUncheckedPressed,
  tbCheckBoxUncheckedDisabled, tbCheckBoxCheckedNormal, tbCheckBoxCheckedHot, tbCheckBoxCheckedPressed,
  tbCheckBoxCheckedDisabled, tbCheckBoxMixedNormal, tbCheckBoxMixedHot, tbCheckBoxMixedPressed,
  tbCheckBoxMixedDisabled,
  tbGroupBoxNormal, tbGroupBoxDisabled,
  tbUserButton,
};
enum TThemedComboBox {
  tcComboBoxDontCare, tcComboBoxRoot, tcDropDownButtonNormal, tcDropDownButtonHot,
  tcDropDownButtonPressed, tcDropDownButtonDisabled,
};
enum TThemedEdit {
  teEditDontCare, teEditRoot, teEditTextNormal, teEditTextHot, teEditTextSelected,
  teEditTextDisabled, teEditTextFocused, teEditTextReadOnly, teEditTextAssist, teEditCaret,
};
// The sort arrows use their own state numbers: the tests expect SortedDown to give state 2.
enum TThemedHeader {
  thHeaderDontCare, thHeaderRoot, thHeaderItemNormal, thHeaderItemHot, thHeaderItemPressed,
  thHeaderItemLeftNormal, thHeaderItemLeftHot, thHeaderItemLeftPressed,
  thHeaderItemRightNormal, thHeaderItemRightHot, thHeaderItemRightPressed,
  thHeaderSortArrowSortedUp, thHeaderSortArrowSortedDown,
};
// Eight runs of five, one per part from tpTabItem to tpTopTabItemBothEdge, each in TTabItemState
// order. The tests expect ttPane and ttBody to map to tpPane and tpBody with state 1.
enum TThemedTab {
  ttTabDontCare, ttTabRoot,
  ttTabItemNormal, ttTabItemHot, ttTabItemSelected, ttTabItemDisabled, ttTabItemFocused,
  ttTabItemLeftEdgeNormal, ttTabItemLeftEdgeHot, ttTabItemLeftEdgeSelected, ttTabItemLeftEdgeDisabled,
  ttTabItemLeftEdgeFocused,
  ttTabItemRightEdgeNormal, ttTabItemRightEdgeHot, ttTabItemRightEdgeSelected, ttTabItemRightEdgeDisabled,
  ttTabItemRightEdgeFocused,
  ttTabItemBothEdgeNormal, ttTabItemBothEdgeHot, ttTabItemBothEdgeSelected, ttTabItemBothEdgeDisabled,
  ttTabItemBothEdgeFocused,
  ttTopTabItemNormal, ttTopTabItemHot, ttTopTabItemSelected, ttTopTabItemDisabled, ttTopTabItemFocused,
  ttTopTabItemLeftEdgeNormal, ttTopTabItemLeftEdgeHot, ttTopTabItemLeftEdgeSelected,
  ttTopTabItemLeftEdgeDisabled, ttTopTabItemLeftEdgeFocused,
  ttTopTabItemRightEdgeNormal, ttTopTabItemRightEdgeHot, ttTopTabItemRightEdgeSelected,
  ttTopTabItemRightEdgeDisabled, ttTopTabItemRightEdgeFocused,
  ttTopTabItemBothEdgeNormal, ttTopTabItemBothEdgeHot, ttTopTabItemBothEdgeSelected,
  ttTopTabItemBothEdgeDisabled, ttTopTabItemBothEdgeFocused,
  ttPane, ttBody,
};

// Part 0 addresses the class as a whole. The defaulted equality compares all three fields, and the
// tests rely on it.
struct TThemedElementDetails {
  TThemedElement Element = teButton;
  int Part = 0;
  int State = 0;
  friend bool operator==(const TThemedElementDetails&, const TThemedElementDetails&) = default;
};

class TThemeServices : public QObject {
  Q_OBJECT
 public:
  // Watches `window` (may be null) for style changes; counts a user of the binding.
  TThemeServices(TThemeBinding& binding, QWidget* window = nullptr);
  ~TThemeServices() override;

  // Themed drawing needs all three flags; availability alone is not enough.
  bool GetThemesEnabled() const { return available_ && themed_ && controls_; }
  bool ThemesAvailable() const { return available_; }
  // Yields 0 when no theme data can be opened; the tests expect this when the library did not
  // load.
  HTHEME ThemeHandle(TThemedElement element);
  void CloseThemeHandles();
  void RefreshThemeState();

  static TThemedElementDetails ElementDetails(TThemedButton item);
  static TThemedElementDetails ElementDetails(TThemedComboBox item);
  static TThemedElementDetails ElementDetails(TThemedEdit item);
  static TThemedElementDetails ElementDetails(TThemedHeader item);
  static TThemedElementDetails ElementDetails(TThemedTab item);

  // False when themes are off or the element cannot be drawn themed: draw classically.
  bool DrawElement(QPainter* dc, const TThemedElementDetails& details, const QRect& rect,
                   const QRect* clip = nullptr);
  // With only_if_transparent set, the tests expect false for an opaque normal push button and true
  // for a checked check box.
  bool DrawParentBackground(QWidget* window, QPainter* dc, const TThemedElementDetails* details,
                            bool only_if_transparent, const QRect* bounds = nullptr);

  std::function<void(TThemeServices&)> OnThemeChange;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Held by reference, so the binding must outlive the services.
  TThemeBinding& binding_;
  // Turns null on its own once the watched window is destroyed.
  QPointer<QWidget> window_;
  bool available_ = false, themed_ = false, controls_ = false;
  // One cached handle per theme class, indexed by TThemedElement. All start at 0, meaning not
  // opened.
  std::array<HTHEME, kThemedElementCount> handles_{};
};

}  // namespace mixora::themes
