/*
 * Checks the counted binding, the element mapping, drawing through the Qt style and the theme
 * manager's control lists. FakeLoader hands out a FakeLibrary, or none. FakeLibrary counts its
 * construction and destruction and resolves only IsAppThemed, IsThemeActive and
 * GetThemeAppProperties. That lets the tests check how often the library loads and that unresolved
 * entry points stay null. The list tests also delete widgets while they are listed, to check that
 * lookups still work.
 */
#include "mixora/themes/QtStyleTheme.h"
#include "mixora/themes/ThemeManage.h"
#include "mixora/themes/ThemeService.h"
#include "mixora/themes/UxTheme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>

using namespace mixora::themes;

namespace {

// loads goes up in FakeLibrary's constructor and frees in its destructor.
struct Counts {
  int loads = 0, frees = 0;
};

int Yes() { return 1; }
// 7 is STAP_ALLOW_NONCLIENT | STAP_ALLOW_CONTROLS | STAP_ALLOW_WEBCONTENT (1 + 2 + 4).
std::uint32_t AllowAll() { return 7; }

// A library with only some exports; counts loads and frees.
class FakeLibrary : public IThemeLibrary {
 public:
  explicit FakeLibrary(Counts& c) : counts_(c) { ++counts_.loads; }
  ~FakeLibrary() override { ++counts_.frees; }
  // Both theme queries answer 1, so UseThemes is true once loaded. Every other name resolves to
  // null.
  void* Resolve(const char* name) override {
    if (std::strcmp(name, "IsAppThemed") == 0 || std::strcmp(name, "IsThemeActive") == 0)
      return reinterpret_cast<void*>(&Yes);
    if (std::strcmp(name, "GetThemeAppProperties") == 0) return reinterpret_cast<void*>(&AllowAll);
    return nullptr;
  }

 private:
  Counts& counts_;
};

class FakeLoader : public IThemeLibraryLoader {
 public:
  FakeLoader(Counts& c, bool present) : counts_(c), present_(present) {}
  std::unique_ptr<IThemeLibrary> Load() override {
    // With present false, InitThemeLibrary sees no library and returns false.
    return present_ ? std::make_unique<FakeLibrary>(counts_) : nullptr;
  }

 private:
  Counts& counts_;
  bool present_;
};

QImage Draw(TThemeServices& s, const TThemedElementDetails& d) {
  // Starts fully transparent, so any pixel the element draws changes the image.
  QImage image(80, 30, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  EXPECT_TRUE(s.DrawElement(&p, d, QRect(0, 0, 80, 30)));
  return image;
}

// Transparent black reads as pixel value 0, so a single drawn pixel makes the image non-blank.
bool Blank(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != 0) return false;
  return true;
}

}  // namespace

TEST(ThemeBinding, CountsUsersAndLeavesMissingEntriesUnbound) {
  Counts counts;
  TThemeBinding binding(std::make_unique<FakeLoader>(counts, true));
  // Nothing is loaded before the first Init.
  EXPECT_FALSE(binding.UseThemes());
  EXPECT_TRUE(binding.InitThemeLibrary());
  EXPECT_TRUE(binding.InitThemeLibrary());
  // The second Init only counts; the loader runs once.
  EXPECT_EQ(counts.loads, 1);
  EXPECT_TRUE(binding.UseThemes());
  // Names the library does not export stay null in the table.
  EXPECT_EQ(binding.Api().OpenThemeData, nullptr);
  EXPECT_EQ(binding.Api().SetThemeAppProperties, nullptr);
  binding.FreeThemeLibrary();
  // One user is still counted, so the library stays.
  EXPECT_TRUE(binding.Loaded());
  binding.FreeThemeLibrary();
  EXPECT_FALSE(binding.Loaded());
  EXPECT_EQ(counts.frees, 1);
  // The last Free destroyed the library once and cleared the whole table.
  EXPECT_EQ(binding.Api().IsAppThemed, nullptr);
  binding.FreeThemeLibrary();
  // A Free with no users leaves the count at 0.
  EXPECT_EQ(binding.ReferenceCount(), 0);
}

TEST(ThemeBinding, WithoutTheLibraryThemesAreOff) {
  Counts counts;
  TThemeBinding binding(std::make_unique<FakeLoader>(counts, false));
  EXPECT_FALSE(binding.InitThemeLibrary());
  EXPECT_FALSE(binding.UseThemes());
  TThemeServices services(binding);
  EXPECT_FALSE(services.GetThemesEnabled());
  // Without a library no handle can be opened.
  EXPECT_EQ(services.ThemeHandle(teButton), 0);
}

TEST(ThemeServices, ElementDetailsFollowTheSchemaGroups) {
  struct Row {
    TThemedElementDetails got, want;
  } rows[] = {
      {TThemeServices::ElementDetails(tbButtonRoot), {teButton, 0, 0}},
      {TThemeServices::ElementDetails(tbPushButtonNormal), {teButton, bpPushButton, psNormal}},
      {TThemeServices::ElementDetails(tbPushButtonDefaulted), {teButton, bpPushButton, psDefaulted}},
      {TThemeServices::ElementDetails(tbRadioButtonCheckedDisabled), {teButton, bpRadioButton, csCheckedDisabled}},
      {TThemeServices::ElementDetails(tbCheckBoxMixedDisabled), {teButton, bpCheckBox, csMixedDisabled}},
      {TThemeServices::ElementDetails(tbGroupBoxDisabled), {teButton, bpGroupBox, gsDisabled}},
      {TThemeServices::ElementDetails(tbUserButton), {teButton, bpUserButton, psNormal}},
      {TThemeServices::ElementDetails(teEditTextNormal), {teEdit, epEditText, esNormal}},
      {TThemeServices::ElementDetails(teEditCaret), {teEdit, epCaret, 1}},
      {TThemeServices::ElementDetails(thHeaderItemPressed), {teHeader, hpHeaderItem, psPressed}},
      {TThemeServices::ElementDetails(thHeaderSortArrowSortedDown), {teHeader, hpHeaderSortArrow, 2}},
      {TThemeServices::ElementDetails(ttTopTabItemBothEdgeFocused), {teTab, tpTopTabItemBothEdge, tsFocused}},
      {TThemeServices::ElementDetails(ttPane), {teTab, tpPane, 1}},
      {TThemeServices::ElementDetails(ttBody), {teTab, tpBody, 1}},
      {TThemeServices::ElementDetails(tcDropDownButtonHot), {teComboBox, cpDropDownButton, psHot}},
  };
  // Each row uses the defaulted equality, so element, part and state must all match.
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(QtStyleTheme, DrawsButtonsAndHeaders) {
  TThemeBinding binding(MakeQtStyleLoader());
  TThemeServices services(binding);
  ASSERT_TRUE(services.GetThemesEnabled());
  const QImage normal = Draw(services, TThemeServices::ElementDetails(tbPushButtonNormal));
  const QImage pressed = Draw(services, TThemeServices::ElementDetails(tbPushButtonPressed));
  const QImage header = Draw(services, TThemeServices::ElementDetails(thHeaderItemNormal));
  EXPECT_FALSE(Blank(normal));
  EXPECT_FALSE(Blank(header));
  // Pressed and normal push buttons must draw differently.
  EXPECT_NE(normal, pressed);
  QImage image(10, 10, QImage::Format_ARGB32);
  QPainter p(&image);
  // A trackbar element cannot be drawn themed here, so DrawElement reports false.
  EXPECT_FALSE(services.DrawElement(&p, {teTrackBar, 1, psNormal}, QRect(0, 0, 10, 10)));  // classic drawing
  // An opaque element with only-if-transparent draws nothing.
  const auto push = TThemeServices::ElementDetails(tbPushButtonNormal);
  QWidget parent;
  QWidget child(&parent);
  // The child gives DrawParentBackground a parent whose background can be drawn.
  EXPECT_FALSE(services.DrawParentBackground(&child, &p, &push, true));
  const auto check = TThemeServices::ElementDetails(tbCheckBoxCheckedNormal);
  EXPECT_TRUE(services.DrawParentBackground(&child, &p, &check, true));
}

TEST(ThemeManager, SubManagersMirrorTheMainOneAndOutliveIt) {
  Counts counts;
  TThemeBinding binding(std::make_unique<FakeLoader>(counts, true));
  // The first manager on the binding becomes the main one; the second does not.
  auto main = std::make_unique<TThemeManager>(nullptr, &binding);
  TThemeManager sub(nullptr, &binding);
  EXPECT_TRUE(main->IsMainManager());
  EXPECT_FALSE(sub.IsMainManager());
  EXPECT_EQ(main->Options(), DefaultThemeOptions());
  sub.SetOptions(DefaultThemeOptions() | Opt(toSubclassAnimate));  // goes to the main manager
  EXPECT_TRUE(main->Options() & Opt(toSubclassAnimate));          // SetThemeAppProperties unbound: not called
  main.reset();
  sub.SetOptions(0);  // the freed main manager is not used
  // With the main manager gone, the sub-manager keeps its own options.
  EXPECT_EQ(sub.Options(), 0u);
}

TEST(ThemeManager, WatchesControlsByClassAndForgetsRemovedOnes) {
  Counts counts;
  TThemeBinding binding(std::make_unique<FakeLoader>(counts, true));
  TThemeManager manager(nullptr, &binding);
  QWidget form;
  auto* ok = new QPushButton("OK", &form);
  auto* cancel = new QPushButton("Cancel", &form);
  manager.SubclassForms(&form);
  const TWindowProcList& buttons = manager.List(TControlClass::ButtonControl);
  EXPECT_EQ(buttons.Count(), 2);
  EXPECT_EQ(manager.List(TControlClass::Form).Count(), 1);
  int seen = 0;
  // Counts only the events that reach ok; returning false lets them through.
  manager.OnControlMessage = [&](QWidget* w, QEvent*) { seen += w == ok; return false; };
  QEvent ping(QEvent::User);
  QApplication::sendEvent(ok, &ping);
  EXPECT_EQ(seen, 1);
  TWindowProcList list;
  list.Add(ok);
  list.Add(cancel);
  EXPECT_GE(list.IndexOf(ok), 0);  // cached
  EXPECT_TRUE(list.Remove(ok));
  EXPECT_EQ(list.IndexOf(ok), -1);  // the cache was cleared with the entry
  EXPECT_EQ(list.IndexOf(cancel), 0);
  manager.SetOptions(DefaultThemeOptions() & ~Opt(toSubclassButtons));
  // With button watching switched off, a change to ok drops it from the button list.
  manager.HandleControlChange(ok, false);
  EXPECT_EQ(buttons.Count(), 1);
}

// Deleting each of the eight positions in turn checks both ends and the middle of the sorted list.
TEST(ThemeManager, DestroyedControlsLeaveTheListsSearchable) {
  // Each control in turn is destroyed while in a list; the others stay findable.
  for (int gone = 0; gone < 8; ++gone) {
    QWidget form;
    std::vector<QPushButton*> buttons;
    TWindowProcList list;
    for (int i = 0; i < 8; ++i) {
      buttons.push_back(new QPushButton(&form));
      list.Add(buttons.back());
    }
    ASSERT_GE(list.IndexOf(buttons[0]), 0);  // sorted now
    // Kept only for comparison after the delete; it is never dereferenced.
    const QObject* address = buttons[static_cast<std::size_t>(gone)];
    delete buttons[static_cast<std::size_t>(gone)];
    for (int i = 0; i < 8; ++i)
      if (i != gone) {
        EXPECT_GE(list.IndexOf(buttons[static_cast<std::size_t>(i)]), 0) << gone << " " << i;
      }
    EXPECT_EQ(list.IndexOf(address), -1);  // and its entry goes
    // Only the destroyed control left the list.
    EXPECT_EQ(list.Count(), 7);
  }
  // A manager watching a form forgets a control as it is destroyed.
  Counts counts;
  TThemeBinding binding(std::make_unique<FakeLoader>(counts, true));
  TThemeManager manager(nullptr, &binding);
  QWidget form;
  auto* ok = new QPushButton("OK", &form);
  new QPushButton("Cancel", &form);
  manager.SubclassForms(&form);
  ASSERT_EQ(manager.List(TControlClass::ButtonControl).Count(), 2);
  delete ok;
  // Deleting a watched control shrinks its class list at once.
  EXPECT_EQ(manager.List(TControlClass::ButtonControl).Count(), 1);
}
