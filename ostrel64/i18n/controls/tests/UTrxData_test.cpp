/*
 * Tests the id-based internationalisation of the Trx controls and the form-level services of
 * TTrxData. LoadInternational and IntxItemHintId are checked against small string tables built
 * with trxtest::Table. TTrxData, of which a form may hold only one, serves the form's ITrxControl
 * children in creation order. FormCreated internationalises them and transfers values in, once
 * only. FormClosing validates, stopping at the first failure, and then transfers values out. The
 * probe tests record the exact order of these calls. Later tests cover font substitution,
 * group-box enabling, engraved disabled captions (checked by pixel colour), context help reaching
 * OnHelp, and button and combo-box details.
 */
#include "ostrel64/i18n/controls/UTrxData.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QWhatsThis>
#include <QMenu>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include "ostrel64/i18n/controls/UTrxButton.h"
#include "ostrel64/i18n/controls/UTrxCombobox.h"
#include "ostrel64/i18n/controls/UTrxEdit.h"
#include "ostrel64/i18n/controls/UTrxGroupBox.h"
#include "ostrel64/i18n/controls/UTrxLabel.h"
#include "ostrel64/i18n/controls/UTrxPanel.h"
#include "ostrel64/i18n/controls/UTrxSpeedButton.h"
#include "ostrel64/i18n/controls/tests/TrxFixture.h"

namespace ostrel64 {
namespace {

using trxtest::Table;

TEST(LoadInternational, ReadsByIdWithTheBaseAndMarksMissingTexts) {
  const TIntxResource table = Table({{5, "five"}, {1005, "thousand and five"}, {7, "seven"},
                                     {9, ""}});
  // base is the form's base id, id the control's id, text the design text and result what should
  // be shown.
  const struct {
    int base, id;
    const char* text;
    const char* result;
  } rows[] = {
      {1000, 5, "OK", "thousand and five"},  // positive: base + id
      {0, 5, "OK", "five"},
      {1000, -5, "OK", "five"},  // negative: absolute, base ignored
      {0, -7, "OK", "seven"},
      {0, 6, "OK", "{OK}"},      // no string: the design text in braces
      {0, 9, "OK", "{OK}"},      // empty string: the same
      {0, 6, "{OK}", "{OK}"},    // already braced: unchanged
      {0, 6, "", ""},
      {0, 0, "OK", "OK"},        // id 0 without a base id: the design text
      {1000, 0, "OK", "{OK}"},   // id 0 on a form with a base id: marked
      {1000, 0, "", ""},
      {INT32_MAX, 5, "OK", "{OK}"},  // past the last id
      {0, INT32_MIN, "OK", "{OK}"},
  };
  // The 128-character limit is far above every text here, so only the id rules decide each row.
  for (const auto& r : rows)
    EXPECT_EQ(LoadInternational({table, r.base}, r.text, r.id, 128).toStdString(), r.result)
        << "base " << r.base << " id " << r.id;
  // No table at all: every id is missing.
  EXPECT_EQ(LoadInternational({nullptr, 0}, "OK", 5, 128), "{OK}");
}

TEST(LoadInternational, AtMostTwoCharactersLessThanTheLimitArrive) {
  const TIntxResource table = Table({{1, std::string(200, 'x')}, {2, "a\xF0\x9F\x98\x80" "b"}});
  // The 200-character string is cut to 128 - 2 = 126 characters.
  EXPECT_EQ(LoadInternational({table, 0}, "", 1, 128).size(), 126);
  // A limit that falls inside a surrogate pair does not split it.
  EXPECT_EQ(LoadInternational({table, 0}, "", 2, 4), "a");
  EXPECT_EQ(LoadInternational({table, 0}, "", 2, 5), QString::fromUtf8("a\xF0\x9F\x98\x80"));
}

// A hint id is the next id away from zero: 7 gives 8 and -7 gives -8. Zero stays zero, and both
// extremes give 0 because the next id would not fit an int.
TEST(LoadInternational, ItemHintIdsFollowTheirCaptionIds) {
  const struct {
    int caption, hint;
  } rows[] = {{7, 8}, {-7, -8}, {0, 0}, {INT32_MAX, 0}, {INT32_MIN, 0}};
  for (const auto& r : rows) EXPECT_EQ(IntxItemHintId(r.caption), r.hint) << r.caption;
}

// Setting a caption id replaces any earlier hint id. Positive ids give caption + 1, while zero and
// negative ids give a hint id of 0.
TEST(TrxIds, SettingACaptionIdSetsTheHintId) {
  const struct {
    int caption, hint;
  } rows[] = {{300, 301}, {0, 0}, {-300, 0}};
  for (const auto& r : rows) {
    TTrxButton b;
    b.SetIntxHintId(55);
    b.SetIntxCaptionId(r.caption);
    EXPECT_EQ(b.IntxHintId(), r.hint) << r.caption;
  }
}

TEST(TrxData, OnePerFormAndOnlyOnAForm) {
  QWidget form;
  EXPECT_THROW(
      {
        try {
          TTrxData data(nullptr);
        } catch (const ETrxData& e) {
          EXPECT_STREQ(e.what(), "TTrxData components must be placed on a TForm!");
          throw;
        }
      },
      ETrxData);
  auto* first = new TTrxData(&form);
  EXPECT_EQ(TTrxData::Find(&form), first);
  try {
    // The second data's constructor throws, and the child count below confirms that no second
    // TTrxData is left on the form.
    new TTrxData(&form);
    FAIL() << "a second form data was accepted";
  } catch (const ETrxData& e) {
    EXPECT_STREQ(e.what(), "Only one TTrxData component can be placed on a form!");
  }
  EXPECT_EQ(form.findChildren<TTrxData*>().size(), 1);
}

// A small form of every translatable control, with ids; texts are the design texts.
struct Form {
  QWidget window;
  TTrxData* data = new TTrxData(&window);
  TTrxButton* button = new TTrxButton("OK", &window);
  TTrxLabel* label = new TTrxLabel("Name", &window);
  TTrxGroupBox* group = new TTrxGroupBox("Options", &window);
  TTrxEdit* edit = new TTrxEdit(group);
  TTrxPanel* panel = new TTrxPanel(&window);
  TTrxSpeedButton* speed = new TTrxSpeedButton(&window);
  TTrxCombobox* combo = new TTrxCombobox(&window);
  QTabWidget* tabs = new QTabWidget(&window);
  QWidget* page = new QWidget;
  QMenu* menu = new QMenu(&window);
  QAction* open = menu->addAction("&Open");
  QAction* save = menu->addAction("&Save");
  TTrxButton* absolute = new TTrxButton("Yes", &window);  // negative id
  TTrxLabel* designed = new TTrxLabel("Plain", &window);   // id 0

  Form() {
    window.setWindowTitle("Form");
    tabs->addTab(page, "Page");
    panel->SetCaption("Panel");
    speed->setText("Up");
    combo->setEditable(true);
    combo->setEditText("COM1");
    button->setToolTip("Hint");
    data->IntxResource = Table({{1, "Formular"},       {5, "Gut"},        {6, "Gut-Hinweis"},
                                {1005, "Gut 1000"},    {20, "Etikett"},   {30, "Gruppe"},
                                {41, "Feldhinweis"},   {50, "Tafel"},     {60, "Hoch"},
                                {70, "Port"},          {7, "&\xC3\x96" "ffnen"},
                                {8, "Datei \xC3\xB6" "ffnen"}, {9, "Seite"}, {10, "Seitenhinweis"}});
    data->FormCaptionId = 1;
    button->SetIntxCaptionId(5);  // hint 6
    // Hint 21 has no string. Because the label has no design hint either, its tooltip stays empty
    // instead of showing braces.
    label->SetIntxCaptionId(20);  // hint 21: missing
    group->SetIntxCaptionId(30);
    edit->SetIntxHintId(41);
    panel->SetIntxCaptionId(50);
    speed->SetIntxCaptionId(60);
    combo->SetIntxCaptionId(70);
    absolute->setToolTip("Yes hint");
    // Negative ids are absolute: -5 and -6 read the button's strings 5 and 6.
    absolute->SetIntxCaptionId(-5);
    absolute->SetIntxHintId(-6);
    designed->setToolTip("Plain hint");
    // Item tags give ids to objects that are not Trx controls, such as actions and tab pages.
    // Their hint ids follow IntxItemHintId: 7 gives 8, -7 gives -8 and 9 gives 10.
    TTrxData::SetItemTag(open, 7);
    TTrxData::SetItemTag(save, -7);
    TTrxData::SetItemTag(page, 9);
  }
};

TEST(TrxData, InternationalisesEveryControlByItsIds) {
  Form f;
  f.data->Internationalise();
  EXPECT_EQ(f.window.windowTitle(), "Formular");
  EXPECT_EQ(f.button->text(), "Gut");
  EXPECT_EQ(f.button->toolTip(), "Gut-Hinweis");
  EXPECT_EQ(f.label->text(), "Etikett");
  EXPECT_EQ(f.label->toolTip(), "");  // no design hint, no string
  EXPECT_EQ(f.group->title(), "Gruppe");
  EXPECT_EQ(f.edit->toolTip(), "Feldhinweis");
  EXPECT_EQ(f.panel->Caption(), "Tafel");
  EXPECT_EQ(f.speed->text(), "Hoch");
  // The combo box is editable, and its caption id replaces the edit text.
  EXPECT_EQ(f.combo->currentText(), "Port");
  EXPECT_EQ(f.open->text(), QString::fromUtf8("&\xC3\x96" "ffnen"));
  EXPECT_EQ(f.open->toolTip(), QString::fromUtf8("Datei \xC3\xB6" "ffnen"));
  // Tag -7 reads 7 for its caption and 8 for its hint, absolute as well.
  EXPECT_EQ(f.save->text(), f.open->text());
  EXPECT_EQ(f.save->toolTip(), f.open->toolTip());
  EXPECT_EQ(f.tabs->tabText(0), "Seite");
  EXPECT_EQ(f.tabs->tabToolTip(0), "Seitenhinweis");
  EXPECT_EQ(f.absolute->text(), "Gut");
  EXPECT_EQ(f.absolute->toolTip(), "Gut-Hinweis");
  // Id 0 on a form without a base id: the design texts, unmarked.
  EXPECT_EQ(f.designed->text(), "Plain");
  EXPECT_EQ(f.designed->toolTip(), "Plain hint");
}

TEST(TrxData, BaseIdShiftsPositiveIdsAndANegativeBaseChangesNothing) {
  Form f;
  // Positive ids shift by 1000: the button's 5 reads 1005 and its hint 6 reads 1006, which has no
  // string.
  f.data->IntxBaseId = 1000;
  f.data->Internationalise();
  EXPECT_EQ(f.button->text(), "Gut 1000");
  EXPECT_EQ(f.button->toolTip(), "{Hint}");  // 1006 has no string
  EXPECT_EQ(f.absolute->text(), "Gut");       // negative ids ignore the base
  EXPECT_EQ(f.absolute->toolTip(), "Gut-Hinweis");
  EXPECT_EQ(f.designed->text(), "{Plain}");   // id 0 under a base id: marked
  EXPECT_EQ(f.designed->toolTip(), "{Plain hint}");

  Form g;
  // With a negative base, every text keeps its design value, including the form caption and the
  // menu action.
  g.data->IntxBaseId = -1;
  g.data->Internationalise();
  EXPECT_EQ(g.window.windowTitle(), "Form");
  EXPECT_EQ(g.button->text(), "OK");
  EXPECT_EQ(g.button->toolTip(), "Hint");
  EXPECT_EQ(g.open->text(), "&Open");
}

// A control that records what the form data asks of it.
class Probe : public QWidget, public ITrxControl {
 public:
  Probe(QWidget* parent, std::vector<std::string>& log, std::string name, bool valid = true)
      : QWidget(parent), log_(log), name_(std::move(name)), valid_(valid) {}
  void Internationalise(const TIntxContext&) override { log_.push_back(name_ + ":intx"); }
  int ValidateControl() override {
    log_.push_back(name_ + ":validate");
    return valid_ ? VALIDATE_OK : VALIDATE_FAILED;
  }
  void TransferControl(TTransferMode m) override {
    log_.push_back(name_ + (m == tmTransferIn ? ":in" : ":out"));
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
  bool valid_;
};

TEST(TrxData, ControlsAreServedInCreationOrderAndValidationStopsAtTheFirstFailure) {
  std::vector<std::string> log;
  QWidget form;
  auto* inner = new QWidget(&form);
  new Probe(inner, log, "a");       // nested, but created first
  new Probe(&form, log, "b", false);
  new Probe(&form, log, "c");
  // The data is created after the probes and still finds all of them, the nested one included, in
  // creation order.
  auto* data = new TTrxData(&form);  // created after its controls: still finds them
  data->FormCreated();
  // Every control is internationalised before any control transfers in.
  EXPECT_EQ(log, (std::vector<std::string>{"a:intx", "b:intx", "c:intx", "a:in", "b:in", "c:in"}));
  log.clear();
  data->FormCreated();  // once only
  EXPECT_TRUE(log.empty());

  EXPECT_FALSE(data->FormClosing(true));  // b fails: c is not asked, nothing goes out
  EXPECT_EQ(log, (std::vector<std::string>{"a:validate", "b:validate"}));
  log.clear();
  EXPECT_TRUE(data->FormClosing(false));  // Cancel: neither validates nor transfers
  EXPECT_TRUE(log.empty());

  // Options is a bit set indexed by the option enum. Clearing the auto-validate bit makes an OK
  // close transfer out without validating.
  data->Options = TRX_OPTIONS_DEFAULT & ~(1u << trxAutoValidate);
  EXPECT_TRUE(data->FormClosing(true));
  EXPECT_EQ(log, (std::vector<std::string>{"a:out", "b:out", "c:out"}));
}

TEST(TrxData, EventsCanStopTransferAndValidation) {
  std::vector<std::string> log;
  QWidget form;
  new Probe(&form, log, "a");
  TTrxData data(&form);
  // Setting cont to false stops the transfer before any control is asked, and Transfer still
  // reports success.
  data.OnTransfer = [](TTrxData&, TTransferMode, bool& cont) { cont = false; };
  EXPECT_TRUE(data.Transfer(tmTransferOut));
  EXPECT_TRUE(log.empty());

  // Setting valid to false fails validation, while setting cont to false skips the controls and
  // reports success.
  data.OnValidate = [](TTrxData&, bool& valid, bool&) { valid = false; };
  EXPECT_FALSE(data.Validate());
  data.OnValidate = [](TTrxData&, bool&, bool& cont) { cont = false; };
  EXPECT_TRUE(data.Validate());
  EXPECT_TRUE(log.empty());

  data.OnTransfer = nullptr;
  // While transfers are disabled, Transfer returns false; enabling them restores normal behaviour.
  data.DisableTransfers();
  EXPECT_FALSE(data.Transfer(tmTransferIn));
  data.EnableTransfers();
  EXPECT_TRUE(data.Transfer(tmTransferIn));
  EXPECT_EQ(log, (std::vector<std::string>{"a:in"}));
}

TEST(TrxData, ControlsOfAnotherFormAreNotServed) {
  std::vector<std::string> log;
  QWidget form;
  TTrxData data(&form);
  // The QDialog is a window of its own, so its controls belong to that window and not to this
  // form's data.
  auto* child = new QDialog(&form);  // a window of its own
  new Probe(child, log, "other");
  new Probe(&form, log, "own");
  data.Internationalise();
  EXPECT_EQ(log, (std::vector<std::string>{"own:intx"}));
}

TEST(TrxData, AnOkCloseOfADialogThatDoesNotValidateKeepsItOpen) {
  struct Dialog : QDialog {
    // An OK result closes the dialog only if TrxDialogAccepts agrees, which it does not while a
    // control fails validation. A reject closes it without validating.
    void done(int r) override {
      if (TrxDialogAccepts(this, r)) QDialog::done(r);
    }
  } dialog;
  std::vector<std::string> log;
  new Probe(&dialog, log, "bad", false);
  new TTrxData(&dialog);
  dialog.show();  // the first show runs the creation steps
  EXPECT_EQ(log, (std::vector<std::string>{"bad:intx", "bad:in"}));
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  dialog.reject();
  EXPECT_FALSE(dialog.isVisible());
}

TEST(TrxData, FontSubstitutionSetsTheFormFontAndOptionallyOwnFonts) {
  QWidget form;
  auto* own = new QWidget(&form);
  QFont big = own->font();
  big.setFamily("Serif");
  big.setPointSize(20);
  own->setFont(big);
  auto* plain = new QWidget(&form);
  TTrxData data(&form);
  // FontSubst gives the form IntxFont. Children that inherit the form font follow it, and children
  // with a font of their own keep it unless trxParseFonts is set.
  data.IntxFont = QFont("Sans", 9);
  data.FontSubst();
  EXPECT_EQ(form.font().family(), "Sans");
  EXPECT_EQ(own->font().family(), "Serif");
  data.Options |= 1u << trxParseFonts;
  data.FontSubst();
  EXPECT_EQ(own->font().family(), "Sans");
  EXPECT_EQ(own->font().pointSize(), 20);  // only the face changes
  EXPECT_EQ(plain->font().family(), "Sans");
}

// Re-enabling the box re-enables a child that had been disabled on its own. Plain Qt widgets keep
// such an explicit setEnabled(false).
TEST(TrxGroupBox, EnablingAndDisablingReachEveryChild) {
  QWidget form;
  auto* box = new TTrxGroupBox("Box", &form);
  auto* a = new QWidget(box);
  auto* b = new QWidget(box);
  b->setEnabled(false);  // disabled on its own
  box->setEnabled(false);
  EXPECT_FALSE(a->isEnabled());
  box->setEnabled(true);
  EXPECT_TRUE(a->isEnabled());
  EXPECT_TRUE(b->isEnabled());
}

// Which of three marker colours a widget's picture contains.
struct Colours {
  bool text = false, disabledText = false, highlight = false;
};
// Scans every pixel of the grabbed picture, ignoring alpha, for exact matches of the three palette
// colours set below: green text, blue disabled text and red light.
Colours PaintedColours(QWidget* w) {
  const QImage image = w->grab().toImage();
  Colours c;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y) & 0xFFFFFF;
      c.text |= p == 0x00FF00;
      c.disabledText |= p == 0x0000FF;
      c.highlight |= p == 0xFF0000;
    }
  return c;
}

TEST(TrxCaptions, DisabledCaptionsAreEngraved) {
  QWidget form;
  QPalette pal = form.palette();
  pal.setColor(QPalette::Active, QPalette::WindowText, Qt::green);
  pal.setColor(QPalette::Inactive, QPalette::WindowText, Qt::green);
  pal.setColor(QPalette::Disabled, QPalette::WindowText, Qt::blue);
  pal.setColor(QPalette::Active, QPalette::Light, Qt::red);
  form.setPalette(pal);
  auto* label = new TTrxLabel("WWW", &form);
  auto* panel = new TTrxPanel(&form);
  panel->SetCaption("WWW");
  panel->resize(80, 30);
  auto* box = new TTrxGroupBox("WWW", &form);
  box->resize(80, 40);
  // Each control is painted enabled, then disabled. When disabled it must use the disabled-text
  // colour together with the light colour and no normal text colour.
  for (QWidget* w : std::initializer_list<QWidget*>{label, panel, box}) {
    const Colours on = PaintedColours(w);
    EXPECT_TRUE(on.text && !on.disabledText) << w->metaObject()->className();
    w->setEnabled(false);
    const Colours off = PaintedColours(w);
    EXPECT_TRUE(!off.text && off.disabledText && off.highlight) << w->metaObject()->className();
  }
}

TEST(TrxLabel, ContextHelpReachesTheFormsHelpHandler) {
  QWidget form;
  auto* data = new TTrxData(&form);
  auto* label = new TTrxLabel("Rack", &form);
  auto* speed = new TTrxSpeedButton(&form);
  auto* none = new TTrxLabel("None", &form);
  label->SetHelpContext(42);
  speed->SetHelpContext(43);
  std::vector<std::pair<int, bool>> asked;
  // OnHelp receives the help context and whether the request came as a popup.
  data->OnHelp = [&](int context, bool popup) { asked.emplace_back(context, popup); };

  for (QWidget* w : std::initializer_list<QWidget*>{label, speed, none}) {
    QHelpEvent query(QEvent::QueryWhatsThis, QPoint(1, 1), w->mapToGlobal(QPoint(1, 1)));
    QHelpEvent click(QEvent::WhatsThis, QPoint(1, 1), w->mapToGlobal(QPoint(1, 1)));
    // Only controls with a help context accept the QueryWhatsThis event; the label without one
    // does not.
    const bool answers = QApplication::sendEvent(w, &query) && query.isAccepted();
    EXPECT_EQ(answers, w != none);
    QApplication::sendEvent(w, &click);
  }
  // Through What's This mode, on a disabled label too.
  form.show();
  label->setEnabled(false);
  QWhatsThis::enterWhatsThisMode();
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
  QWhatsThis::leaveWhatsThisMode();
  // Two calls come from the WhatsThis events and one from the click in What's This mode on the
  // disabled label. That third call is dropped before the final comparison.
  ASSERT_EQ(asked.size(), 3u);
  asked.pop_back();
  // With the form's context-help button flag set, a WhatsThis event reaches OnHelp with popup
  // true.
  form.setWindowFlag(Qt::WindowContextHelpButtonHint);
  QHelpEvent click(QEvent::WhatsThis, QPoint(1, 1), QPoint(1, 1));
  QApplication::sendEvent(label, &click);
  EXPECT_EQ(asked, (std::vector<std::pair<int, bool>>{{42, false}, {43, false}, {42, true}}));
}

TEST(TrxButton, MultilineWrapsTheCaptionButKeepsItWhole) {
  TTrxButton b("Save all the changes now");
  b.resize(60, 50);
  b.SetMultiline(true);
  // Caption() keeps the text as set, while text() carries the line breaks that wrap it to the
  // 60-pixel width.
  EXPECT_EQ(b.Caption(), "Save all the changes now");
  EXPECT_TRUE(b.text().contains('\n'));
  b.SetMultiline(false);
  EXPECT_EQ(b.text(), "Save all the changes now");
}

TEST(TrxCombobox, ItemHeightIsFixedOnRequest) {
  TTrxCombobox c;
  c.addItem("a");
  // Reads the height that the view's delegate reports for the first item.
  const auto height = [&c] {
    return c.view()->itemDelegate()->sizeHint(QStyleOptionViewItem(), c.model()->index(0, 0)).height();
  };
  c.SetItemHeight(31);
  EXPECT_EQ(height(), 31);
  // A height of 0 stops fixing the height, so the delegate's own size returns.
  c.SetItemHeight(0);
  EXPECT_NE(height(), 31);
}

TEST(TrxCombobox, LinkedVariableTakesTheIndexOrTheItemData) {
  TTrxCombobox c;
  c.addItem("a", 10u);
  c.addItem("b", 20u);
  std::optional<std::int32_t> index = 1;
  // By index, transfer in selects the linked index and transfer out writes the current index. An
  // index with no item leaves nothing selected and then writes no value.
  c.SetLinks(TVariantEx(index), ctmByIndex);
  c.TransferControl(tmTransferIn);
  EXPECT_EQ(c.currentIndex(), 1);
  c.setCurrentIndex(0);
  c.TransferControl(tmTransferOut);
  EXPECT_EQ(index, 0);
  index = 7;  // no such item: nothing selected
  c.TransferControl(tmTransferIn);
  EXPECT_EQ(c.currentIndex(), -1);
  c.TransferControl(tmTransferOut);
  EXPECT_EQ(index, std::nullopt);

  std::optional<std::uint32_t> data = 20;
  // By object, the linked value is matched against item data, so 20 selects the second item and
  // item 0 writes back 10.
  c.SetLinks(TVariantEx(data), ctmByObject);
  c.TransferControl(tmTransferIn);
  EXPECT_EQ(c.currentIndex(), 1);
  c.setCurrentIndex(0);
  c.TransferControl(tmTransferOut);
  EXPECT_EQ(data, 10u);
}

}  // namespace
}  // namespace ostrel64
