/*
 * Drives the worksheet component-columns dialog through its widgets. A fixture builds one dialog
 * with two rack lines, the first with a 24-tube rack type and the second with none, plus three
 * components (a diluent, a concentration-mode one and a plain one) and shows it. Each test picks a
 * tab, types into the fields and presses OK inside a modal script that answers the expected
 * message boxes and hands back their texts. An accepted OK is followed by show() before the next
 * round, while a refused one leaves the dialog visible with focus on the faulty field. The last
 * tests drive the concentration calculator against the built-in periodic table, both on its own
 * and opened from the dialog.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "dialog_helpers.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/fcalcconc.h"
#include "mixora/ui/fsolncomponents.h"
#include "mixora/worksheet/operiodictable.h"
#include "mixora/worksheet/opelklists.h"
#include "mixora/worksheet/oworksheet.h"
#include "platform/testing/comma_locale.h"

using namespace mixora;
using namespace mixora::ui;
using dialogtest::TModalScript;

namespace {

class Components : public ::testing::Test {
 protected:
  // Rack type with id 24, 24 tubes of 50 mL each; its tube count sets the 1 to 24 tube range
  // checked below, and it appears in the first rack line as "Std 24 (24x50mL)".
  TRackType tubes24 = dialogtest::RackType("Std 24", 24, 24, 50);
  TSolnComponentsForm dlg;

  // Each component's source tube equals its number and its description is its name plus " stock",
  // at 1000 ppm on rack 1; the flags pick the diluent or the concentration units.
  static TSolnComponent Comp(int number, const char* name, std::uint16_t flags = 0) {
    TSolnComponent c;
    c.Number = number;
    c.Name = name;
    c.Description = std::string(name) + " stock";
    c.SourceRack = 1;
    c.SourceTube = number;
    c.BulkConc = 1000;
    c.UnitsText = "ppm";
    c.Flags = flags;
    return c;
  }
  // The order of the AddComponent calls fixes the tab indexes the tests use: 0 is the diluent, 1
  // is Cu and 2 is Zn; the second rack line has a null type for the "no associated rack type"
  // case.
  void SetUp() override {
    dlg.AddRack(&tubes24, "Bulk");
    dlg.AddRack(nullptr, "Empty");
    dlg.AddComponent(Comp(1, "Diluent", kCompDiluent));
    dlg.AddComponent(Comp(2, "Cu", kUnitsConcentration));
    dlg.AddComponent(Comp(3, "Zn"));
    dlg.show();
  }
  // OK with the script's answers; the message boxes shown.
  QStringList Ok(int answers) {
    // The script has to exist before the click, because OK opens its message boxes modally and
    // only the script's timer can answer them from inside that loop.
    TModalScript script;
    for (int i = 0; i < answers; ++i) script.Answer();
    dlg.btnOK->click();
    return script.Boxes;
  }
};

TEST_F(Components, FieldsShowTheTab) {
  EXPECT_EQ(dlg.windowTitle(), "Worksheet component columns");
  // Rack lines are number, type description and rack name separated by tabs; a rack without a type
  // leaves the middle field empty.
  EXPECT_EQ(dlg.cbRackNum->itemText(0), "1\tStd 24 (24x50mL)\tBulk");
  EXPECT_EQ(dlg.cbRackNum->itemText(1), "2\t\tEmpty");
  EXPECT_EQ(dlg.CurrentIndex(), 0);
  EXPECT_FALSE(dlg.editName->isEnabled());  // the diluent: comment only
  EXPECT_TRUE(dlg.editComment->isEnabled());
  EXPECT_FALSE(dlg.btnDelete->isEnabled());
  dlg.tabs->setCurrentIndex(1);
  EXPECT_EQ(dlg.editName->text(), "Cu");
  // The stored 1000 is shown with three decimals.
  EXPECT_EQ(dlg.editConc->text(), "1000.000");
  EXPECT_EQ(dlg.editTubeNum->text(), "2");
  EXPECT_TRUE(dlg.rdoConc->isChecked());
  EXPECT_TRUE(dlg.editName->isEnabled());
  QTest::keyClicks(dlg.editName, "x");
  // The tab caption follows the name as it is typed.
  EXPECT_EQ(dlg.tabs->tabText(1), "Cux");
  dialogtest::Shoot(&dlg, "TSolnComponentsForm");
}

TEST_F(Components, TubeTextsOnOk) {
  // Holds a comma-decimal locale for the scope of the test.
  platform::testing::CommaLocale comma;
  dlg.tabs->setCurrentIndex(2);
  for (const auto& t : dialogtest::TypedTexts(1, 24)) {
    SCOPED_TRACE(t.text.toStdString());
    dlg.editTubeNum->setText(t.text);
    // An accepted text needs no answers, and a rejected one expects exactly one box.
    const QStringList boxes = Ok(t.ok ? 0 : 1);
    if (t.ok) {
      EXPECT_TRUE(boxes.isEmpty());
      EXPECT_EQ(dlg.Components()[2].SourceTube, t.value);
      dlg.show();
    } else {
      EXPECT_EQ(boxes, QStringList{"Tube number must be whole number within range 1 to 24"});
      // A refused OK puts focus back on the field at fault and keeps the dialog open.
      EXPECT_EQ(dlg.focusWidget(), dlg.editTubeNum);
      EXPECT_TRUE(dlg.isVisible());
    }
  }
}

TEST_F(Components, MarkerTubeAndConcentrationChecks) {
  platform::testing::CommaLocale comma;
  dlg.tabs->setCurrentIndex(2);
  // A leading '@' marks the tube for reuse, but the number after it is still range-checked, so
  // "@25" fails just as 25 would; text that does not parse is refused like an out-of-range value.
  const struct { const char* tube; const char* conc; bool conc_mode; const char* box; } cases[] = {
      {"@3", "12.5", true, nullptr},
      {"@25", "1", true, "Tube number must be whole number within range 1 to 24"},
      {"3", "0", true, nullptr},  // 0 stores the volume mode
      {"3", "9999", false, nullptr},
      {"3", "9999.5", false, "Conc must be within range 0.000 to 9999.000"},
      {"3", "-0.001", false, "Conc must be within range 0.000 to 9999.000"},
      {"3", "abc", false, "Conc must be within range 0.000 to 9999.000"},
      {"3", "1,5", false, nullptr},  // the locale's decimal comma, as the worksheet reads it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tube) + " " + c.conc);
    // The "1,5" row depends on the locale the helper managed to set, so it is skipped when
    // in_c_locale() is false.
    if (std::string(c.conc) == "1,5" && !comma.in_c_locale()) continue;
    dlg.editTubeNum->setText(c.tube);
    dlg.editConc->setText(c.conc);
    // Both radio buttons are set so the mode is explicit whatever the previous row left checked.
    dlg.rdoConc->setChecked(c.conc_mode);
    dlg.rdoVolume->setChecked(!c.conc_mode);
    const QStringList boxes = Ok(c.box ? 1 : 0);
    if (c.box) {
      EXPECT_EQ(boxes, QStringList{c.box});
      continue;
    }
    dlg.show();
    const TSolnComponent z = dlg.Components()[2];
    EXPECT_EQ(z.SourceTube, 3);
    EXPECT_EQ(z.IsReuse(), c.tube[0] == '@');
    // Worked example: the row "3","0",true stores BulkConc 0, so the expected kind is volume even
    // though rdoConc was checked.
    EXPECT_EQ(z.UnitsKind(), c.conc_mode && z.BulkConc > 0 ? kUnitsConcentration : kUnitsVolume);
  }
  // A rack line without a rack type.
  dlg.cbRackNum->setCurrentIndex(1);
  EXPECT_EQ(Ok(1), QStringList{"Rack number 2 has no associated rack type"});
  EXPECT_EQ(dlg.focusWidget(), dlg.cbRackNum);
}

TEST_F(Components, FixedComponentKeepsAllButItsComment) {
  dlg.editComment->setText("fresh water");
  dlg.editName->setText("changed");  // disabled for the operator; a stray change is not stored
  EXPECT_TRUE(Ok(0).isEmpty());
  const TSolnComponent d = dlg.Components()[0];
  EXPECT_EQ(d.Name, "Diluent");
  EXPECT_EQ(d.Description, "fresh water");
  EXPECT_EQ(d.Flags, kCompDiluent);
  dlg.show();
  dlg.CalcClick();  // nothing for the diluent: no dialog opens
  EXPECT_EQ(dlg.Components()[0].Name, "Diluent");
}

TEST_F(Components, AddLendsValuesAndStopsAt99) {
  dlg.tabs->setCurrentIndex(1);
  dlg.editConc->setText("250");
  dlg.btnAdd->click();
  ASSERT_EQ(dlg.Components().size(), 4u);
  const TSolnComponent added = dlg.Components()[3];
  EXPECT_EQ(added.Number, 0);
  EXPECT_EQ(added.Name, "??");
  EXPECT_FLOAT_EQ(added.BulkConc, 250);
  EXPECT_EQ(added.SourceTube, 2);
  EXPECT_EQ(dlg.CurrentIndex(), 3);
  EXPECT_EQ(dlg.focusWidget(), dlg.editName);
  EXPECT_EQ(dlg.Components()[1].Number, 2);  // the lender keeps its own number
  while (dlg.Components().size() < 99) dlg.btnAdd->click();
  // Components stop at 99; a further click adds nothing.
  dlg.btnAdd->click();
  EXPECT_EQ(dlg.Components().size(), 99u);
}

TEST_F(Components, DeleteAsksAndShowsTheFirstTab) {
  dlg.tabs->setCurrentIndex(2);
  {
    // Answering No leaves all three components in place.
    TModalScript script;
    script.Answer("No");
    dlg.btnDelete->click();
  }
  EXPECT_EQ(dlg.Components().size(), 3u);
  {
    TModalScript script;
    script.Answer("Yes");
    dlg.btnDelete->click();
    EXPECT_EQ(script.Boxes, QStringList{"Delete this component?"});
  }
  EXPECT_EQ(dlg.Components().size(), 2u);
  // After the Zn tab is deleted, the first tab becomes current.
  EXPECT_EQ(dlg.CurrentIndex(), 0);
}

// Through the worksheet: a column added here gets empty cells, the one it copied keeps
// its values, and shifted columns keep theirs.
TEST_F(Components, WorksheetKeepsEachColumnsValues) {
  TPelkLists lists;
  TWorksheet ws(&lists);
  ws.SetComponentCount(3);
  // Columns 0 to 2 hold Diluent, Cu and Zn, numbered 1 to 3.
  for (int i = 0; i < 3; ++i) ws.GetComponent(i)->Assign(Comp(i + 1, i == 0 ? "Diluent" : i == 1 ? "Cu" : "Zn"));
  ws.GetComponent(0)->Flags = kCompDiluent;
  ws.SetRowCount(2);
  for (int r = 1; r <= 2; ++r) {
    // Row r, column i holds 10r+i, so row 1 is 10, 11, 12 and row 2 is 20, 21, 22, which lets each
    // column be traced after the reorder.
    for (int i = 0; i < 3; ++i) ws.GetRow(r)->GetCol(i)->Value = static_cast<float>(10 * r + i);
  }
  const auto values = [&](int r) {
    std::vector<float> v;
    for (int i = 0; i < ws.ComponentCount(); ++i) v.push_back(ws.GetRow(r)->GetCol(i)->Value);
    return v;
  };

  dlg.tabs->setCurrentIndex(1);  // Cu lends to the new one
  dlg.btnAdd->click();
  dlg.editName->setText("Fe");
  dlg.btnShiftLeft->click();  // Fe before Zn
  EXPECT_EQ(dlg.CurrentIndex(), 2);
  dlg.tabs->setCurrentIndex(1);
  dlg.btnShiftRight->click();  // Cu after Fe
  dlg.tabs->setCurrentIndex(0);
  dlg.btnShiftLeft->click();  // not past the left end
  EXPECT_EQ(dlg.CurrentIndex(), 0);
  ASSERT_TRUE(Ok(0).isEmpty());
  // SetComponents matches the dialog's components to the existing columns: Fe, added in the
  // dialog, gets zeroed cells, while Diluent, Cu and Zn carry their values to their new positions.
  ws.SetComponents(dlg.Components());
  ASSERT_EQ(ws.ComponentCount(), 4);
  EXPECT_EQ(ws.GetComponentNames(), "Diluent,Fe,Cu,Zn");
  // Worked example: the order Diluent, Fe, Cu, Zn turns row 1's 10, 11, 12 into 10, 0, 11, 12.
  EXPECT_EQ(values(1), (std::vector<float>{10, 0, 11, 12}));
  EXPECT_EQ(values(2), (std::vector<float>{20, 0, 21, 22}));
}

TEST(ConcCalculator, EmptyFormulaAndChosenElement) {
  const TPeriodicTable table = TPeriodicTable::BuiltIn();
  TCalcConcForm calc(&table);
  calc.show();
  // With no formula entered, the list holds only a prompt row.
  ASSERT_GE(calc.lbCalcConcs->count(), 1);
  EXPECT_EQ(calc.lbCalcConcs->item(0)->text(), "Need compound formula");
  calc.lbCalcConcs->setCurrentRow(0);
  {
    TModalScript script;
    script.Answer();
    calc.btnOK->click();
    // The prompt row is not an element, so OK is refused and the form stays open.
    EXPECT_EQ(script.Boxes, QStringList{"Highlight the required element at the concentration listbox"});
  }
  EXPECT_TRUE(calc.isVisible());
  calc.editCompound->setText("CuSO4");
  calc.editMass->setText("abc");  // counts as 0
  calc.editVolume->setText("1000");
  bool needMass = false;
  // With an effective mass of 0, the list includes a "Need raw mass" row.
  for (int i = 0; i < calc.lbCalcConcs->count(); ++i) needMass |= calc.lbCalcConcs->item(i)->text() == "Need raw mass";
  EXPECT_TRUE(needMass);
  calc.editMass->setText("2.5");
  int cu = -1;
  for (int i = 0; i < calc.lbCalcConcs->count(); ++i) {
    if (calc.lbCalcConcs->item(i)->text().startsWith("Copper")) cu = i;
  }
  ASSERT_GE(cu, 0);
  calc.lbCalcConcs->setCurrentRow(cu);
  ASSERT_TRUE(calc.GetSelected());
  // The description combines the formula, the mass in g and the volume in mL.
  EXPECT_EQ(calc.GetDescription(), "CuSO4 (2.5g in 1000mL)");
  dialogtest::Shoot(&calc, "TCalcConcForm");
  calc.btnOK->click();
  EXPECT_EQ(calc.result(), mrOk);
}

TEST_F(Components, CalculatorFillsTheCurrentComponent) {
  const TPeriodicTable table = TPeriodicTable::BuiltIn();
  // The dialog hands this table to the calculator it opens, so the table has to outlive the click.
  dlg.Table = &table;
  dlg.tabs->setCurrentIndex(2);
  dlg.rdoVolume->setChecked(true);
  TModalScript script;
  // The calculator opens modally from the button, so this step fills it in once it becomes the
  // active modal window.
  script.Then([](QWidget* w) {
    auto* calc = qobject_cast<TCalcConcForm*>(w);
    ASSERT_TRUE(calc);
    calc->editCompound->setText("ZnCl2");
    calc->editMass->setText("1");
    calc->editVolume->setText("100");
    for (int i = 0; i < calc->lbCalcConcs->count(); ++i) {
      if (calc->lbCalcConcs->item(i)->text().startsWith("Zinc")) calc->lbCalcConcs->setCurrentRow(i);
    }
    calc->btnOK->click();
  });
  dlg.btnConcCalc->click();
  // Accepting copies the element's name into the field and the tab, and the compound description
  // into the comment, and switches the component to concentration mode.
  EXPECT_EQ(dlg.editName->text(), "Zinc");
  EXPECT_EQ(dlg.tabs->tabText(2), "Zinc");
  EXPECT_EQ(dlg.editComment->text(), "ZnCl2 (1g in 100mL)");
  EXPECT_TRUE(dlg.rdoConc->isChecked());
  // The value depends on the table, so only its format is checked: one point and three decimals.
  EXPECT_EQ(dlg.editConc->text().count('.'), 1);
  EXPECT_EQ(dlg.editConc->text().section('.', 1).size(), 3);
}

}  // namespace
