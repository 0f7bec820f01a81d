/*
 * Tests how TLxTranslator puts a binary dictionary's translations onto a form's visible texts and
 * later puts the native texts back. Each test writes the dictionary from Dictionary() into a
 * temporary folder and opens it as a TLxBinaryDictionary at a language index. The forms are never
 * given that dictionary: the translator that BaseForm attaches finds it by itself once the form is
 * first shown or Loaded() is called. After that, the tests call SetLanguage on the dictionary and
 * check that the bound translators retranslate, scale for multi-byte languages and mirror for
 * right-to-left ones. They also check unbinding and Close(). SetUp and TearDown keep global state
 * (registered dictionaries, log sink, format settings, resource hooks) from passing between tests.
 */
#include "ostrel64/i18n/controls/LxALang.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "ostrel64/i18n/LxBinDic.h"
#include "ostrel64/i18n/LxResStr.h"
#include "ostrel64/i18n/controls/UTrxButton.h"
#include "ostrel64/i18n/controls/UTrxData.h"
#include "ostrel64/i18n/controls/UTrxEdit.h"
#include "ostrel64/i18n/tests/LxdWriter.h"
#include "platform/testing/temp_folder.h"

namespace ostrel64::lxtest {

// Two form classes, the way the server's forms derive from their base form.
class BaseForm : public QWidget {
  Q_OBJECT
  Q_CLASSINFO("LxClassName", "TBaseForm")

 public:
  // Every derived form gets its translator here, before the derived constructor builds its
  // controls, with the server's default target properties. Tests that need other targets replace
  // them through SetTargets before translating.
  BaseForm() {
    translator = new TLxTranslator(this);
    translator->SetTargets(TLxTargetProperties::ServerDefaults());
  }
  TLxTranslator* translator;
};

// The LxClassName class info makes dictionary look-ups use TfrmSetup for this form. Entries keyed
// under its base form's TBaseForm still match it, as the btnOk entry shows.
class SetupForm : public BaseForm {
  Q_OBJECT
  Q_CLASSINFO("LxClassName", "TfrmSetup")

 public:
  // The object names are what the dictionary's component column matches. The rack label's tooltip,
  // position and size are the design values that the scaling and mirroring tests compare against
  // later. The hidden combo box gets no name, so only entries with an empty component can reach
  // it.
  SetupForm() {
    setWindowTitle("Setup");
    ok->setObjectName("btnOk");
    rack->setObjectName("lblRack");
    rack->setToolTip("Rack hint");
    rack->move(10, 40);
    rack->resize(60, 20);
    name->setObjectName("edtName");
    name->setText("Racks");
    port->setObjectName("cbPort");
    port->addItems({"Port", "Speed"});
    // Selecting index 1 lets the targets test check that translating the items keeps the current
    // selection.
    port->setCurrentIndex(1);
    hidden->addItems({"Port", "Speed"});
    hidden->setCurrentIndex(1);
    hidden->hide();
    tabs->addTab(new QWidget, "Racks");
    // The 300x200 size is the base that the multi-byte test scales by 150 percent, to 450x300.
    resize(300, 200);
  }
  // Members are initialised in declaration order before the constructor body runs, so every
  // control exists when the body names it. The open action needs menu to be declared above it.
  QPushButton* ok = new QPushButton("OK", this);
  QLabel* rack = new QLabel("Rack", this);
  QLineEdit* name = new QLineEdit(this);
  QComboBox* port = new QComboBox(this);
  QComboBox* hidden = new QComboBox(this);
  QMenu* menu = new QMenu(this);
  // The dictionary holds this text as "Open", without the hot-key marker, so the translator needs
  // a second look-up to find it.
  QAction* open = menu->addAction("&Open");
  QTabWidget* tabs = new QTabWidget(this);
};

// A form with no class name declared: its C++ class name counts.
class PlainForm : public BaseForm {
  Q_OBJECT

 public:
  // The class declares no LxClassName, and the test expects the entry keyed "PlainForm" to match
  // it. That entry, not the TfrmSetup one, gives its lblRack label "Gestell (plain)".
  PlainForm() { label->setObjectName("lblRack"); }
  QLabel* label = new QLabel("Rack", this);
};

namespace {

// Language index 0 is native, then 1 German, 2 French, 3 Arabic and 4 Japanese; SetLanguage takes
// these indices in every test. Each translation row gives a native text, a class, a component, and
// one text per non-native language in that order. Rows with an empty class and component are the
// ones the tests see applied to any form and control.
lxdw::File Dictionary() {
  lxdw::File f;
  f.context = lxccFull;
  f.languages = {lxdw::Native(), lxdw::Lang(LANG_GERMAN, 1, 1252, "German", "Deutsch"),
                 lxdw::Lang(LANG_FRENCH, 1, 1252, "French", "Fran\u00e7ais"),
                 lxdw::Lang(LANG_ARABIC, 1, 1256, "Arabic", "Arabic"),
                 lxdw::Lang(LANG_JAPANESE, 1, 932, "Japanese", "Japanese")};
  // Only index 4 gets its own font and size; the multi-byte test expects the form to take exactly
  // these on switching to it.
  f.languages[4].font = "Noto Sans CJK JP";
  f.languages[4].fontSize = 11;
  f.translations = {
      {"Setup", "TfrmSetup", "", {"Einrichtung", "Configuration", "AR-Setup"}},
      {"OK", "TBaseForm", "btnOk", {"Gut", "Bon", "AR-OK"}},  // under the base form only
      {"Rack", "TfrmSetup", "lblRack", {"Gestell", "Support", "AR-Rack"}},
      {"Rack", "PlainForm", "lblRack", {"Gestell (plain)", "", ""}},
      {"Rack hint", "TfrmSetup", "lblRack", {"Gestell-Hinweis", "Indice", ""}},
      {"Racks", "", "", {"Gestelle", "Supports", ""}},
      {"Open", "", "", {"\u00d6ffnen", "Ouvrir", ""}},  // without the hot-key marker
      {"Port", "", "", {"Anschluss", "Port (fr)", ""}},
      {"Speed", "", "", {"Tempo", "Vitesse", ""}},
      {"Memo text", "", "", {"Notiz", "", ""}},
  };
  return f;
}

class LxTranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The global dictionary registry must be empty at the start, so a dictionary left registered
    // by an earlier test fails here instead of changing this test's results.
    ASSERT_EQ(Dictionaries().GetCount(), 0);
    // Log lines are collected so the malformed-dictionary test can tell whether a problem was
    // reported.
    LxSetLogSink([this](const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    // The sink captures this fixture, so it is removed before the fixture is destroyed.
    LxSetLogSink(nullptr);
    LxResetSystem();
    LxResetFormatSettings();
    SetDefaultDictionaryIndex(0);
    LxRemoveResourceHooks();
  }
  // The file name is fixed, so each call overwrites the file from the previous call in the same
  // temporary folder.
  std::string WriteFile(const std::vector<std::byte>& bytes) {
    const auto path = dir_ / "ostrel63.lxd";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  // The server's dictionary on the file written, showing language `language`.
  std::unique_ptr<TLxBinaryDictionary> OpenDictionary(int language) {
    // The returned pointer keeps the dictionary alive for the test. Forms created afterwards pick
    // it up without being handed it.
    auto d = std::make_unique<TLxBinaryDictionary>();
    d->SetDictionaryName("MainDictionary");
    d->SetFileName(WriteFile(lxdw::Write(Dictionary())));
    d->SetLanguage(language);
    return d;
  }

  // folder_ is declared before dir_, so the folder already exists when dir_ is initialised from
  // its path.
  platform::testing::TempFolder folder_;
  std::filesystem::path dir_{folder_.path()};
  std::vector<std::string> log_;
};

TEST_F(LxTranslatorTest, TranslatesCaptionsAndHintsByFormAncestryAndComponent) {
  auto d = OpenDictionary(1);
  SetupForm form;
  form.show();  // the first show translates
  EXPECT_TRUE(form.translator->HasState(lxtsBound));
  EXPECT_EQ(form.windowTitle(), "Einrichtung");
  // The only "OK" entry is keyed under TBaseForm, so the look-up has to go from TfrmSetup up to
  // the base form's class name.
  EXPECT_EQ(form.ok->text(), "Gut");  // found under the base form's class
  EXPECT_EQ(form.rack->text(), "Gestell");
  EXPECT_EQ(form.rack->toolTip(), "Gestell-Hinweis");
  EXPECT_EQ(form.open->text(), "\u00d6ffnen");  // second look-up without "&"
  EXPECT_EQ(form.tabs->tabText(0), "Gestelle");
  // Not targets: the edit's text, the items; never an object name.
  EXPECT_EQ(form.name->text(), "Racks");
  EXPECT_EQ(form.port->itemText(0), "Port");
  EXPECT_EQ(form.rack->objectName(), "lblRack");

  PlainForm plain;
  // Loaded() binds and translates without showing the form.
  plain.translator->Loaded();
  EXPECT_EQ(plain.label->text(), "Gestell (plain)");
}

// Retranslation starts from the stored native texts and not from the texts on screen. "Gestell"
// has no entry of its own, yet switching to French still gives "Support".
TEST_F(LxTranslatorTest, ASecondLanguageIsTranslatedFromTheNativeTexts) {
  auto d = OpenDictionary(1);
  SetupForm form;
  form.translator->Loaded();
  ASSERT_EQ(form.rack->text(), "Gestell");
  // A text set by the program after translation becomes that control's new native text. French
  // then gives "Supports" (the "Racks" entry), German gives "Gestelle", and unbinding restores
  // "Racks" instead of "OK".
  form.ok->setText("Racks");  // changed by the program: a new native text

  d->SetLanguage(2);  // the dictionary tells its translators
  EXPECT_EQ(form.windowTitle(), "Configuration");
  EXPECT_EQ(form.rack->text(), "Support");
  EXPECT_EQ(form.rack->toolTip(), "Indice");
  EXPECT_EQ(form.ok->text(), "Supports");
  EXPECT_EQ(form.open->text(), "Ouvrir");

  d->SetLanguage(1);
  EXPECT_EQ(form.rack->text(), "Gestell");
  EXPECT_EQ(form.ok->text(), "Gestelle");

  form.translator->UnbindAndSetNative();
  EXPECT_FALSE(form.translator->HasState(lxtsBound));
  EXPECT_EQ(form.windowTitle(), "Setup");
  EXPECT_EQ(form.rack->text(), "Rack");
  EXPECT_EQ(form.rack->toolTip(), "Rack hint");
  EXPECT_EQ(form.ok->text(), "Racks");
  // The native text comes back with its hot-key marker, even though the translation was found
  // without it.
  EXPECT_EQ(form.open->text(), "&Open");
  d->SetLanguage(2);  // no longer bound: nothing changes
  EXPECT_EQ(form.rack->text(), "Rack");
}

TEST_F(LxTranslatorTest, TargetsIncludeAndExcludeProperties) {
  auto d = OpenDictionary(1);
  SetupForm form;
  TLxTargetProperties t = TLxTargetProperties::ServerDefaults();
  // An empty class name applies the rule to every class. An empty property name in the QLineEdit
  // rule includes every property of line edits.
  t.Add({"", "Items", lxttInclude});
  t.Add({"QPushButton", "Caption", lxttExclude});
  t.Add({"QLineEdit", "", lxttInclude});
  form.translator->SetTargets(t);
  form.translator->Loaded();
  // The exclusion names QPushButton, so the QLabel caption below is still translated.
  EXPECT_EQ(form.ok->text(), "OK");           // excluded for push buttons only
  EXPECT_EQ(form.rack->text(), "Gestell");
  EXPECT_EQ(form.port->itemText(0), "Anschluss");
  EXPECT_EQ(form.port->currentIndex(), 1);    // the selection stays
  EXPECT_EQ(form.hidden->itemText(1), "Tempo");  // hidden combo boxes too
  EXPECT_EQ(form.hidden->currentIndex(), 1);
  EXPECT_EQ(form.name->text(), "Gestelle");  // every property of a line edit
}

TEST_F(LxTranslatorTest, MemosTranslateTheirWholeTextAndEventsRestrictProperties) {
  auto d = OpenDictionary(1);
  SetupForm form;
  auto* memo = new QPlainTextEdit("Memo text\r\n", &form);
  TLxTargetProperties t = TLxTargetProperties::ServerDefaults();
  t.Add({"QPlainTextEdit", "Text", lxttInclude});
  form.translator->SetTargets(t);
  std::vector<std::string> asked;
  // The handler is asked once per candidate property and can refuse one by setting allow to false.
  // The names it receives are the translator's property names, such as "Caption" and "Hint", not
  // Qt's.
  form.translator->OnRestrictProperty = [&](TLxTranslator&, QObject* o, const std::string& name,
                                            bool& allow) {
    if (o == form.rack) asked.push_back(name);
    if (o == form.rack && name == "Hint") allow = false;
  };
  form.translator->Loaded();
  // The memo's text ends in CR-LF, yet it matches the "Memo text" entry, and the translation
  // replaces the whole text without the line break.
  EXPECT_EQ(memo->toPlainText(), "Notiz");
  EXPECT_EQ(form.rack->text(), "Gestell");
  EXPECT_EQ(form.rack->toolTip(), "Rack hint");  // refused by the event
  EXPECT_NE(std::find(asked.begin(), asked.end(), "Caption"), asked.end());
  // Object names are never offered to the handler as candidates.
  EXPECT_EQ(std::find(asked.begin(), asked.end(), "objectName"), asked.end());
}

TEST_F(LxTranslatorTest, MultiByteLanguagesScaleTheFormAndTakeTheirFont) {
  auto d = OpenDictionary(1);
  SetupForm form;
  QFont designed("Sans", 9);
  form.setFont(designed);
  form.translator->SetMultiByteScale(150);
  int scaled = 0;
  // The handler runs once when scaling up and once when scaling back, so the count ends at 2.
  form.translator->OnScale = [&scaled](TLxTranslator&, QWidget*) { ++scaled; };
  form.translator->Loaded();
  EXPECT_EQ(form.size(), QSize(300, 200));
  d->SetLanguage(4);
  EXPECT_TRUE(form.translator->HasState(lxtsScaled));
  EXPECT_EQ(form.size(), QSize(450, 300));
  // Every rack value is scaled by 1.5: (10,40,60,20) becomes (15,60,90,30).
  EXPECT_EQ(form.rack->geometry(), QRect(15, 60, 90, 30));  // placed by hand: scaled too
  EXPECT_EQ(form.font().family(), "Noto Sans CJK JP");
  EXPECT_EQ(form.font().pointSize(), 11);  // the language's size, not scaled again
  // Going back to a single-byte language undoes the scaling and restores the form's designed font.
  d->SetLanguage(1);
  EXPECT_FALSE(form.translator->HasState(lxtsScaled));
  EXPECT_EQ(form.size(), QSize(300, 200));
  EXPECT_EQ(form.rack->geometry(), QRect(10, 40, 60, 20));
  EXPECT_EQ(form.font().family(), "Sans");  // the form's own font again
  EXPECT_EQ(form.font().pointSize(), 9);
  EXPECT_EQ(scaled, 2);
  // The language's font is set on the form only; the application font stays as it was.
  EXPECT_EQ(QApplication::font().family() == "Noto Sans CJK JP", false);

  SetupForm plain;  // a scale of 100 never scales
  plain.translator->Loaded();
  // This form never called SetMultiByteScale.
  d->SetLanguage(4);
  EXPECT_EQ(plain.size(), QSize(300, 200));
}

TEST_F(LxTranslatorTest, AMissingOrMalformedDictionaryLeavesTheNativeTexts) {
  // Each pass uses a fresh dictionary and form: one whose file does not exist, and one whose file
  // is cut short.
  for (const bool missing : {true, false}) {
    log_.clear();
    TLxBinaryDictionary d;
    if (missing) {
      d.SetFileName((dir_ / "absent.lxd").string());
    } else {
      auto bytes = lxdw::Write(Dictionary());
      bytes.resize(60);  // cut inside the first language record
      d.SetFileName(WriteFile(bytes));
    }
    SetupForm form;
    // Neither case may throw out of show(); the translator just stays unbound.
    EXPECT_NO_THROW(form.show());
    EXPECT_FALSE(form.translator->HasState(lxtsBound));
    EXPECT_EQ(form.windowTitle(), "Setup");
    EXPECT_EQ(form.rack->text(), "Rack");
    EXPECT_EQ(log_.empty(), missing);  // a malformed file is reported, a missing one is not
  }
}

TEST_F(LxTranslatorTest, WithoutAnyDictionaryTheFormStaysAsDesigned) {
  SetupForm form;
  // Loaded() quietly does nothing when no dictionary exists, while Translate() throws ELxLang.
  EXPECT_NO_THROW(form.translator->Loaded());
  EXPECT_EQ(form.windowTitle(), "Setup");
  try {
    form.translator->Translate();
    FAIL() << "translated without a dictionary";
  } catch (const ELxLang& e) {
    EXPECT_NE(std::string(e.what()).find("No dictionary has been assigned"), std::string::npos);
  }
}

TEST_F(LxTranslatorTest, CloseShowsTheNativeTextsAndUnbinds) {
  auto d = OpenDictionary(1);
  SetupForm form;
  form.translator->Loaded();
  // Close() restores the native texts, unbinds and empties the translator table. It leaves the
  // dictionary, which other translators may share, at its language.
  form.translator->Close();
  EXPECT_FALSE(form.translator->HasState(lxtsBound));
  EXPECT_EQ(form.rack->text(), "Rack");
  EXPECT_TRUE(form.translator->TranslatorTable().empty());
  EXPECT_EQ(d->Language(), 1);  // the shared dictionary keeps its language
}

TEST_F(LxTranslatorTest, RightToLeftLanguagesMirrorTheFormOnly) {
  auto d = OpenDictionary(1);
  SetupForm form;
  form.translator->Loaded();
  const int left = form.rack->x();
  d->SetLanguage(3);
  EXPECT_EQ(form.rack->text(), "AR-Rack");
  EXPECT_TRUE(form.translator->HasState(lxtsMirrored));
  EXPECT_EQ(form.layoutDirection(), Qt::RightToLeft);
  // Only the form is mirrored; the application's layout direction stays left to right.
  EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
  // The label's left offset is reflected within the contents rectangle. For example, a left of 10,
  // a width of 60 and a contents width of 300 give 300 - 60 - 10 = 230.
  EXPECT_EQ(form.rack->x(), form.contentsRect().width() - form.rack->width() - left);
  d->SetLanguage(1);
  EXPECT_FALSE(form.translator->HasState(lxtsMirrored));
  EXPECT_EQ(form.layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(form.rack->x(), left);
}

// The button shares the rack label's text and object name, so the dictionary entry matches it too.
// It still ends with its id's string, which shows that the id pass runs after the dictionary.
TEST_F(LxTranslatorTest, IdsOfTheFormDataApplyAfterTheDictionary) {
  auto d = OpenDictionary(1);
  SetupForm form;
  auto* data = new TTrxData(&form);
  auto* button = new TTrxButton("Rack", &form);
  button->setObjectName("lblRack");
  button->SetIntxCaptionId(-65282);  // the server's "COM"
  data->FormCreated();  // runs the translator first
  EXPECT_EQ(form.rack->text(), "Gestell");
  EXPECT_EQ(button->text(), "COM");
}

}  // namespace
}  // namespace ostrel64::lxtest

#include "LxALang_test.moc"
