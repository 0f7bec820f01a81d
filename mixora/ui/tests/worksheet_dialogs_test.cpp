/*
 * Checks the worksheet dialogs by clicking their buttons and typing into their fields. It covers
 * the choice dialogs' result codes and the range checks of the new-worksheet and insert dialogs.
 * It also covers the worksheet picker's sorting, details, OK and delete, how the About box closes,
 * and how help contexts map to pages and follow the focus on F1. The SelectWorksheet fixture saves
 * three worksheets into a temporary folder before each of its tests. A TModalScript is made before
 * the click that opens a modal box, answers it and records its text in Boxes;
 * dialogtest::OpenedPages collects the help pages opened.
 */
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

#include "dialog_helpers.h"
#include "mixora/ui/CSpinEdit.h"
#include "mixora/ui/FInsertRacks.h"
#include "mixora/ui/FInsertSolns.h"
#include "mixora/ui/FStopMix.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/fStartMix.h"
#include "mixora/ui/fabout.h"
#include "mixora/ui/floadworksheet.h"
#include "mixora/ui/fnewworksheet.h"
#include "mixora/ui/fpelksettings.h"
#include "mixora/ui/fselectworksheet.h"
#include "mixora/ui/ohelp.h"
#include "mixora/worksheet/oworksheet.h"
#include "platform/testing/comma_locale.h"
#include "platform/testing/temp_folder.h"

using namespace mixora;
using namespace mixora::ui;
using dialogtest::TModalScript;

namespace {

TEST(ChoiceDialogs, ButtonsCloseWithTheirResults) {
  // Each load button closes the dialog with its own result: -1 to -3 for the three ways to get a
  // worksheet, and mrCancel for Cancel. A new dialog is made for each button because the click
  // closes it.
  const struct { const char* button; int result; } load[] = {
      {"btnNew", -1}, {"btnNewFrom", -2}, {"btnLoad", -3}, {"btnCancel", mrCancel}};
  for (const auto& c : load) {
    TLoadWorksheetForm dlg;
    dlg.show();
    ASSERT_TRUE(dlg.Button(c.button)) << c.button;
    dlg.Button(c.button)->click();
    EXPECT_EQ(dlg.result(), c.result) << c.button;
  }
  TLoadWorksheetForm load1;
  EXPECT_EQ(load1.windowTitle(), "Load Worksheet");
  // The & marks the underlined shortcut letter in a Qt button text.
  EXPECT_EQ(load1.Button("btnNewFrom")->text(), "New &From...");
  dialogtest::Shoot(&load1, "TLoadWorksheetForm");

  // The start and stop dialogs also close with negative result codes: Mix Selected gives -2 and
  // Stop Now gives -1.
  TStartMixForm start;
  start.show();
  EXPECT_EQ(start.windowTitle(), "Start mixing");
  EXPECT_EQ(start.Button("btnMixSelected")->text(), "Mix &Selected Row(s)");
  dialogtest::Shoot(&start, "TStartMixForm");
  start.Button("btnMixSelected")->click();
  EXPECT_EQ(start.result(), -2);

  TStopMixForm stop;
  stop.show();
  EXPECT_EQ(stop.windowTitle(), "Stop Mixing");
  dialogtest::Shoot(&stop, "TStopMixForm");
  stop.Button("btnStopNow")->click();
  EXPECT_EQ(stop.result(), -1);
}

// A name made only of blanks counts as no name. The solution count is checked against 1 to 9999
// for each typed text; a refusal shows a box naming the range and moves the focus to editNumSolns.
TEST(NewWorksheet, NameAndNumberOfSolutions) {
  platform::testing::CommaLocale comma;
  struct Case {
    QString name;
    QString count;
    const char* box;  // null: accepted
    const char* focus;
  };
  std::vector<Case> cases = {
      {"   ", "10", "Worksheet requires a name", "editName"},
      {"", "10", "Worksheet requires a name", "editName"},
  };
  for (const auto& t : dialogtest::TypedTexts(1, 9999)) {
    cases.push_back({"Cu std", t.text, t.ok ? nullptr : "Number of solutions must be within range 1 to 9999",
                     t.ok ? "" : "editNumSolns"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE((c.name + "/" + c.count).toStdString());
    TNewWorksheetForm dlg;
    // SetFields fills name, operator, comment and count, and then the typed count overwrites the
    // count box.
    dlg.SetFields(c.name, "Ann", "first", 10);
    dlg.editNumSolns->SetText(c.count);
    dlg.show();
    TModalScript script;
    if (c.box) script.Answer();
    dlg.btnOK->click();
    if (c.box) {
      EXPECT_EQ(script.Boxes, QStringList{c.box});
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_EQ(dlg.focusWidget()->objectName(), c.focus);
    } else {
      QString name, op, comment;
      int count = 0;
      // An accepted dialog returns the name as typed, the operator from SetFields and the typed
      // count as a number.
      dlg.GetFields(name, op, comment, count);
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(op, "Ann");
      EXPECT_EQ(count, dialogtest::TypedTexts(1, 9999)[c.count.trimmed() == "1" ? 6 : 7].value);
    }
  }
  TNewWorksheetForm dlg;
  // The name box takes at most 50 characters.
  EXPECT_EQ(dlg.editName->maxLength(), 50);
  dialogtest::Shoot(&dlg, "TNewWorksheetForm");
}

// Both insert dialogs are fed each typed text from TypedTexts against their ranges: 1 to 12 for
// the first solution and 1 to 99 for the rack count.
TEST(InsertDialogs, TypedTextsAgainstTheRanges) {
  platform::testing::CommaLocale comma;
  for (const auto& t : dialogtest::TypedTexts(1, 12)) {
    SCOPED_TRACE(t.text.toStdString());
    TInsertSolnsForm dlg;
    // The typed first solution replaces the 3 given here, and the count of 2 must come back
    // unchanged.
    dlg.SetFields(3, 2, 12);
    dlg.editFirstSoln->SetText(t.text);
    dlg.show();
    TModalScript script;
    if (!t.ok) script.Answer();
    dlg.btnOK->click();
    if (t.ok) {
      int first = 0, count = 0;
      dlg.GetFields(first, count);
      EXPECT_EQ(first, t.value);
      EXPECT_EQ(count, 2);
    } else {
      EXPECT_EQ(script.Boxes, QStringList{"Insert before solution number must be within range 1 to 12"});
      // A refused number keeps the dialog open and gives the focus back to the field.
      EXPECT_EQ(dlg.focusWidget(), dlg.editFirstSoln);
    }
  }
  for (const auto& t : dialogtest::TypedTexts(1, 99)) {
    SCOPED_TRACE(t.text.toStdString());
    TInsertRacksForm dlg;
    dlg.SetFields(1, 1, 4);
    dlg.editNumRacks->SetText(t.text);
    dlg.show();
    TModalScript script;
    if (!t.ok) script.Answer();
    dlg.btnOK->click();
    // A box appears exactly when TypedTexts marks the typed rack count as bad.
    EXPECT_EQ(script.Boxes.isEmpty(), t.ok);
    if (!t.ok) {
      EXPECT_EQ(script.Boxes, QStringList{"Number of racks to insert must be within range 1 to 99"});
    }
  }
  TInsertRacksForm racks;
  EXPECT_EQ(racks.windowTitle(), "Insert Racks");
  dialogtest::Shoot(&racks, "TInsertRacksForm");
  TInsertSolnsForm solns;
  dialogtest::Shoot(&solns, "TInsertSolnsForm");
}

// Each test gets three saved worksheets, each with two components, three rows and its own Created
// value, so date order (gamma, beta, Alpha) differs from name order.
class SelectWorksheet : public ::testing::Test {
 protected:
  platform::testing::TempFolder dir;
  TWorksheetFiles files;
  void SetUp() override {
    files.Folder = dir.path();
    const struct { const char* name; double created; } sheets[] = {
        {"beta", 46000.5}, {"Alpha", 45000.0}, {"gamma", 46100.25}};
    for (const auto& s : sheets) {
      TWorksheet ws(nullptr);
      ws.Name = s.name;
      ws.Operator = std::string("op ") + s.name;
      ws.SetComponentCount(2);
      ws.SetRowCount(3);
      ws.Header.Created = s.created;
      // Files are named after the worksheet with the .rps extension, and the delete test looks for
      // them on disk.
      ws.SaveToFile(dir.file(std::string(s.name) + ".rps"));
    }
  }
  // The list's item texts, in display order.
  static QStringList Names(const QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
  }
};

TEST_F(SelectWorksheet, DateAndNameOrderAndDetails) {
  bool byDate = true;
  // byDate chooses the first sort, with the highest Created value first, so gamma is listed first.
  // Nothing is selected yet, so the operator box is empty.
  TSelectWorksheetForm dlg(&files, &byDate);
  dlg.show();
  EXPECT_EQ(Names(dlg.lvWorksheets), (QStringList{"gamma", "beta", "Alpha"}));
  EXPECT_EQ(dlg.editOperator->text(), "");
  dlg.rdoName->click();
  EXPECT_EQ(Names(dlg.lvWorksheets), (QStringList{"Alpha", "beta", "gamma"}));  // bytes: capitals first
  // Selecting the second name fills the operator, size and file name from that worksheet file, and
  // OK then returns that file.
  dlg.lvWorksheets->item(1)->setSelected(true);
  EXPECT_EQ(dlg.editOperator->text(), "op beta");
  EXPECT_EQ(dlg.editSize->text(), QString::fromStdString(dlg.GetSelectedFile()->GetSizeText()));
  EXPECT_TRUE(dlg.editFilename->text().endsWith("beta.rps"));
  dialogtest::Shoot(&dlg, "TSelectWorksheetForm");
  dlg.btnOK->click();
  EXPECT_EQ(dlg.result(), mrOk);
  EXPECT_EQ(dlg.GetSelectedFile()->Name, "beta");
}

// The sort choice is written back to byDate only on OK, so after Cancel the next dialog still
// starts on date order.
TEST_F(SelectWorksheet, SortSettingKeptOnCancelWrittenOnOk) {
  bool byDate = true;
  {
    TSelectWorksheetForm dlg(&files, &byDate);
    dlg.show();
    dlg.rdoName->click();
    dlg.btnCancel->click();
  }
  EXPECT_TRUE(byDate);
  {
    TSelectWorksheetForm dlg(&files, &byDate);
    dlg.show();
    EXPECT_TRUE(dlg.rdoDate->isChecked());
    dlg.rdoName->click();
    // OK needs a selection, so one is made before it.
    dlg.lvWorksheets->item(0)->setSelected(true);
    dlg.btnOK->click();
  }
  EXPECT_FALSE(byDate);
}

// With nothing selected, OK shows a box, stays open and puts the focus on the list.
TEST_F(SelectWorksheet, OkNeedsASelection) {
  bool byDate = false;
  TSelectWorksheetForm dlg(&files, &byDate);
  dlg.show();
  TModalScript script;
  script.Answer();
  dlg.btnOK->click();
  EXPECT_EQ(script.Boxes, QStringList{"Select a worksheet"});
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.focusWidget(), dlg.lvWorksheets);
}

// byDate false lists by name, so item 0 is Alpha. Delete is checked in four states: protected,
// nothing selected, answered No and answered Yes. Only the last removes the file and its list
// entry.
TEST_F(SelectWorksheet, DeleteWhileProtectedDeletesNothing) {
  bool byDate = false;
  TSelectWorksheetForm dlg(&files, &byDate);
  dlg.SettingsProtected = true;
  dlg.show();
  dlg.lvWorksheets->item(0)->setSelected(true);
  {
    TModalScript script;
    script.Answer();
    dlg.btnDelete->click();
    EXPECT_EQ(script.Boxes,
              QStringList{"This option is password protected - click status bar padlock icon for password access"});
  }
  EXPECT_TRUE(std::filesystem::exists(dir.file("Alpha.rps")));
  EXPECT_EQ(dlg.lvWorksheets->count(), 3);

  dlg.SettingsProtected = false;
  dlg.lvWorksheets->clearSelection();
  {
    TModalScript script;
    script.Answer();
    dlg.btnDelete->click();
    EXPECT_EQ(script.Boxes, QStringList{"Select a worksheet to delete from the list above"});
  }
  dlg.lvWorksheets->item(0)->setSelected(true);
  {
    TModalScript script;
    script.Answer("No");
    dlg.btnDelete->click();
  }
  EXPECT_TRUE(std::filesystem::exists(dir.file("Alpha.rps")));
  dlg.lvWorksheets->item(0)->setSelected(true);
  {
    TModalScript script;
    script.Answer("Yes");
    // The Delete key asks the same confirmation as the button, and the question names the
    // worksheet.
    QTest::keyClick(&dlg, Qt::Key_Delete);
    EXPECT_EQ(script.Boxes, QStringList{"Delete \"Alpha\" worksheet?"});
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("Alpha.rps")));
  EXPECT_EQ(Names(dlg.lvWorksheets), (QStringList{"beta", "gamma"}));
}

// Escape with Shift leaves the box open. Plain Escape and a click on the issue label each close it
// with mrOk.
TEST(About, IssueAndClosing) {
  THelpAboutForm about;
  about.show();
  EXPECT_EQ(about.lblIssue->text(), "Issue: 2.04");
  dialogtest::Shoot(&about, "THelpAboutForm");
  QTest::keyClick(&about, Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_TRUE(about.isVisible());
  QTest::keyClick(&about, Qt::Key_Escape);
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), mrOk);
  about.show();
  QTest::mouseClick(about.lblIssue, Qt::LeftButton);
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), mrOk);
}

// Help: each context has its page; an unknown context or one without a page opens the
// contents. F1 goes by the focused control, its page, then the dialog.
TEST(Help, ContextsToPages) {
  // Every context must map to a local file that opens and holds a title. 0, -5 and 999 have no
  // page of their own and map to the contents page.
  const struct { int context; const char* page; } cases[] = {
      {150, "150.html"}, {183, "183.html"}, {184, "184.html"}, {185, "185.html"}, {200, "200.html"},
      {210, "210.html"}, {310, "310.html"}, {315, "315.html"}, {340, "340.html"}, {400, "400.html"},
      {0, "index.html"}, {-5, "index.html"}, {999, "index.html"},
  };
  for (const auto& c : cases) {
    const QUrl page = THelp::PageOf(c.context);
    EXPECT_TRUE(page.isLocalFile());
    EXPECT_EQ(QFileInfo(page.toLocalFile()).fileName(), c.page) << c.context;
    QFile file(page.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.page;
    const QString html = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(html.contains("<title>")) << c.page;
  }
}

TEST(Help, F1FollowsTheFocus) {
  // Help contexts are set on three levels: 210 on the dialog, 184 on the second page and 400 on
  // field 4.
  TPelkSettingsForm dlg;
  dlg.SetHelpContext(210);
  SetHelpContext(dlg.Pages()->widget(1), 184);
  SetHelpContext(dlg.Field(4), 400);
  dlg.show();
  const struct { QWidget* focus; const char* page; } cases[] = {
      {dlg.Field(4), "400.html"},       // the control's own
      {dlg.Field(5), "184.html"},       // its page's
      {dlg.Field(0), "210.html"},       // the dialog's
  };
  for (const auto& c : cases) {
    // The page holding the field is shown first, page 0 for field 0 and page 1 for the others, so
    // the field can take the focus.
    dlg.Pages()->setCurrentWidget(dlg.Pages()->widget(c.focus == dlg.Field(0) ? 0 : 1));
    c.focus->setFocus();
    // The list is cleared before each F1, so only the one page that key opens is counted.
    dialogtest::OpenedPages().clear();
    QTest::keyClick(c.focus, Qt::Key_F1);
    ASSERT_EQ(dialogtest::OpenedPages().size(), 1u);
    EXPECT_EQ(QFileInfo(dialogtest::OpenedPages()[0].toLocalFile()).fileName(), c.page);
  }
  // A help folder without pages opens its contents for every context.
  platform::testing::TempFolder empty;
  THelp::SetFolder(QString::fromStdString(empty.path()));
  EXPECT_EQ(QFileInfo(THelp::PageOf(400).toLocalFile()).fileName(), "index.html");
  // The build's help folder is restored so later tests find the pages again.
  THelp::SetFolder(QStringLiteral(MIXORA_HELP_DIR));
}

// A box shown with help context 400 and a Help button opens 400.html when Help is clicked. OK then
// closes the box so ShowMsgBox returns.
TEST(Help, MessageBoxHelpButtonOpensItsPage) {
  dialogtest::OpenedPages().clear();
  TModalScript script;
  script.Then([](QWidget* w) {
    auto* box = qobject_cast<TMessageForm*>(w);
    ASSERT_TRUE(box);
    box->Button(mbHelp)->click();
    box->Button(mbOK)->click();
  });
  ShowMsgBox(nullptr, "Locked", mtInformation, 400, Btn(mbOK) | Btn(mbHelp));
  ASSERT_EQ(dialogtest::OpenedPages().size(), 1u);
  EXPECT_EQ(QFileInfo(dialogtest::OpenedPages()[0].toLocalFile()).fileName(), "400.html");
}

}  // namespace
