/*
 * Tests the Mix Settings dialog, its spin fields and the rack settings dialog. The mix dialog
 * keeps its values in Settings, indexed by id. LoadControls copies them into the fields and
 * StoreControls copies them back. On OK the dialog checks the fields in order, shows one message
 * box for the first bad field, switches to that field's page and focuses the field. TModalScript
 * answers the modal boxes and records their texts. The rack tests check that each position's tick
 * in Enabled survives changes of platen type, hiding and Cancel.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "dialog_helpers.h"
#include "mixora/ui/CSpinEdit.h"
#include "mixora/ui/FRackSettings.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/fpelksettings.h"
#include "platform/testing/comma_locale.h"

using namespace mixora::ui;
using dialogtest::TModalScript;

namespace {

TEST(MixSettings, TypedTextsOnOk) {
  // Each case gives a typed text, whether OK must accept it and the value it must store.
  for (const auto& t : dialogtest::TypedTexts(1, 130)) {
    SCOPED_TRACE(t.text.toStdString());
    // Under a locale whose decimal separator is the comma, a decimal entry must still be refused
    // and not read as a number.
    platform::testing::CommaLocale comma;  // "1,5" must not pass as a number either
    TPelkSettingsForm dlg;
    dlg.show();
    // The current page is 3, but field 3 lives on page 0, so a refusal must show up as a switch
    // back to page 0.
    dlg.Pages()->setCurrentIndex(3);
    dlg.Field(3)->SetText(t.text);  // "Diluent rate (mL/min)", 1..130
    TModalScript script;
    // The script has to be armed before the click, because the refusal box is modal and would
    // block the test otherwise.
    if (!t.ok) script.Answer();
    dlg.btnOK->click();
    if (t.ok) {
      EXPECT_FALSE(dlg.isVisible());
      // Settings is checked only after StoreControls has copied the fields into it.
      dlg.StoreControls();
      EXPECT_EQ(dlg.Settings[3], t.value);
    } else {
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_EQ(script.Boxes, QStringList{"Diluent rate (mL/min) must be within range 1 to 130"});
      EXPECT_EQ(dlg.Pages()->currentIndex(), 0);
      EXPECT_EQ(dlg.focusWidget(), dlg.Field(3));
    }
  }
}

TEST(MixSettings, FirstBadFieldInOrderIsReportedOnItsPage) {
  TPelkSettingsForm dlg;
  dlg.show();
  dlg.Field(17)->SetText("21");  // rinse page
  dlg.Field(21)->SetText("39");  // dispensing page, probe up speed
  // Both edited fields are set, yet only the probe up speed message may appear, together with a
  // switch to its page 1 and focus on field 21.
  TModalScript script;
  script.Answer();
  dlg.btnOK->click();
  EXPECT_EQ(script.Boxes, QStringList{"Probe Up speed (mm/sec) must be within range 40 to 400"});
  EXPECT_EQ(dlg.Pages()->currentIndex(), 1);
  EXPECT_EQ(dlg.focusWidget(), dlg.Field(21));
  EXPECT_TRUE(dlg.isVisible());
}

TEST(MixSettings, CancelChecksNothing) {
  TPelkSettingsForm dlg;
  dlg.show();
  // Cancel with a non-number closes the dialog with mrCancel and shows no box, since no script is
  // armed to answer one.
  dlg.Field(0)->SetText("abc");
  dlg.btnCancel->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), mrCancel);
}

TEST(MixSettings, TwentyTwoValuesInAndOutById) {
  TPelkSettingsForm dlg;
  // Each id gets a distinct value 1 + id, so a field showing the wrong id's value is caught. For
  // example, id 8 holds 9 and id 17 holds 18.
  for (int id = 0; id < kMixSettings; ++id) dlg.Settings[id] = 1 + id;
  // The three checkbox ids hold 0 or 1 instead.
  dlg.Settings[kIdMixEach] = 1;
  dlg.Settings[kIdRinseAfterSoln] = 0;
  dlg.Settings[kIdRinseAfterWorksheet] = 1;
  // Ids 18 to 21 are the four probe speeds, and their fields take values from 40 up.
  dlg.Settings[18] = 41;  // probe speeds need 40 at least
  dlg.Settings[19] = 42;
  dlg.Settings[20] = 43;
  dlg.Settings[21] = 44;
  const auto in = dlg.Settings;
  dlg.LoadControls();
  // Each id shows in its own field.
  EXPECT_EQ(dlg.findChild<TSpinEdit*>("editSamplingProbeDownSpeed")->Text(), "41");
  EXPECT_EQ(dlg.findChild<TSpinEdit*>("editSamplingProbeUpSpeed")->Text(), "42");
  EXPECT_EQ(dlg.findChild<TSpinEdit*>("editDispensingProbeDownSpeed")->Text(), "43");
  EXPECT_EQ(dlg.findChild<TSpinEdit*>("editDispensingProbeUpSpeed")->Text(), "44");
  EXPECT_EQ(dlg.findChild<TSpinEdit*>("editMixCycles")->Text(), "9");
  EXPECT_EQ(dlg.findChild<TSpinEdit*>("editRinseAfterWorksheetVol")->Text(), "18");
  EXPECT_TRUE(dlg.chkMixEach->isChecked());
  EXPECT_FALSE(dlg.chkRinseAfterSoln->isChecked());
  EXPECT_TRUE(dlg.chkRinseAfterWorksheet->isChecked());
  // Overwriting every entry with -1 makes the comparison prove that StoreControls writes every id
  // back.
  dlg.Settings.fill(-1);
  dlg.StoreControls();
  EXPECT_EQ(dlg.Settings, in);
}

TEST(MixSettings, UseDefaultsPerPage) {
  TPelkSettingsForm dlg;
  dlg.show();
  // Every field is set to 7 first, so any field a defaults button resets becomes visible.
  for (const auto& f : kMixFields) dlg.Field(f.id)->SetText("7");
  dlg.chkMixEach->setChecked(false);
  dlg.chkRinseAfterSoln->setChecked(false);
  dlg.chkRinseAfterWorksheet->setChecked(false);
  {
    TModalScript script;
    // Cancel on the confirmation must leave the page untouched: field 8 keeps its 7.
    script.Answer("Cancel");
    dlg.DefaultsButton(2)->click();
    EXPECT_EQ(script.Boxes, QStringList{"Use default values for this page?"});
  }
  EXPECT_EQ(dlg.Field(8)->Text(), "7");
  // The pages are reset in order 0 to 3, so after page p, every field on pages up to p shows its
  // default and later pages still show 7. The Mix Each box belongs to page 2, the two rinse boxes
  // to page 3, and their defaults are checked.
  for (int page = 0; page < 4; ++page) {
    TModalScript script;
    script.Answer("OK");
    dlg.DefaultsButton(page)->click();
    for (const auto& f : kMixFields) {
      EXPECT_EQ(dlg.Field(f.id)->Text(), f.page <= page ? QString::number(f.def) : QString("7")) << f.name;
    }
    EXPECT_EQ(dlg.chkMixEach->isChecked(), page >= 2);
    EXPECT_EQ(dlg.chkRinseAfterSoln->isChecked(), page >= 3);
    EXPECT_EQ(dlg.chkRinseAfterWorksheet->isChecked(), page >= 3);
  }
}

TEST(MixSettings, RangesAndHints) {
  TPelkSettingsForm dlg;
  EXPECT_EQ(dlg.windowTitle(), "Mix Settings");
  EXPECT_EQ(dlg.Pages()->count(), 4);
  EXPECT_EQ(dlg.Pages()->currentIndex(), 0);
  for (const auto& f : kMixFields) {
    TSpinEdit* e = dlg.findChild<TSpinEdit*>(f.name);
    ASSERT_TRUE(e) << f.name;
    EXPECT_EQ(e->Minimum(), f.min);
    EXPECT_EQ(e->Maximum(), f.max);
    // Each tooltip states the field's range and default, for example " (range 1..130, default …)"
    // for a field limited to 1..130.
    EXPECT_EQ(e->toolTip(), QStringLiteral(" (range %1..%2, default %3)").arg(f.min).arg(f.max).arg(f.def));
  }
  dialogtest::Shoot(&dlg, "TPelkSettingsForm");
}

// The spin field's arrows step within the range from whatever was typed.
TEST(SpinEdit, ArrowsStepWithinTheRange) {
  // stepBy starts from whatever was typed: 10 at the maximum stays 10, a non-number steps to the
  // minimum 1, and 50 above the range steps down to 10.
  TSpinEdit e;
  e.SetRange(1, 10);
  e.SetText("10");
  e.stepBy(1);
  EXPECT_EQ(e.Text(), "10");
  e.SetText("abc");
  e.stepBy(1);
  EXPECT_EQ(e.Text(), "1");
  e.SetText("50");
  e.stepBy(-1);
  EXPECT_EQ(e.Text(), "10");
  e.SetText("1.5");
  // Leaving the field does not correct a decimal entry, so OK can still refuse it.
  QTest::keyClick(&e, Qt::Key_Tab);
  EXPECT_EQ(e.Text(), "1.5");  // kept for OK to refuse
}

class RackSettings : public ::testing::Test {
 protected:
  // The first platen type, id 2, has ten positions, and the second, id 1001, has four.
  mixora::TPlatenType a = dialogtest::Platen(2, 10, "Ten");
  mixora::TPlatenType b = dialogtest::Platen(1001, 4, "Four");
  std::vector<const mixora::TPlatenType*> list{&a, &b};
  static QStringList Lines(const QListWidget* l) {
    QStringList out;
    // Each item is written as its text plus "+" when checked or "-" when not, so a whole list
    // compares as one string list.
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text() + (l->item(i)->checkState() == Qt::Checked ? "+" : "-");
    return out;
  }
};

TEST_F(RackSettings, UnknownPlatenIdShowsTheFirstAndReturnsItsId) {
  TRackSettingsForm dlg(list);
  // Id 77 matches no platen, so the dialog shows the first platen and OK stores that platen's id,
  // 2.
  dlg.PlatenId = 77;
  dlg.Enabled = {true, false, true, false, true, false, true, false, true, false};
  dlg.show();
  EXPECT_EQ(dlg.cbPlatenType->currentText(), "Ten");
  EXPECT_EQ(dlg.chklbRackPos->count(), 10);
  dlg.btnOK->click();
  EXPECT_EQ(dlg.PlatenId, 2);
  EXPECT_EQ(dlg.result(), mrOk);
}

TEST_F(RackSettings, FourPositionsKeepTheOtherFlags) {
  TRackSettingsForm dlg(list);
  dlg.PlatenId = 1001;
  dlg.Enabled = {true, false, true, false, true, false, true, false, true, false};
  dlg.show();
  // The four-position platen shows only flags 0 to 3, labelled Std and P1 to P3.
  EXPECT_EQ(Lines(dlg.chklbRackPos), (QStringList{"Std+", "P1-", "P2+", "P3-"}));
  dlg.chklbRackPos->item(1)->setCheckState(Qt::Checked);
  dlg.btnOK->click();
  EXPECT_EQ(dlg.PlatenId, 1001);
  // Only flag 1 changes, and the six flags the four-position list never showed keep their values.
  EXPECT_EQ(dlg.Enabled, (std::array<bool, 10>{true, true, true, false, true, false, true, false, true, false}));
}

TEST_F(RackSettings, TicksSurvivePlatenChangesAndDeactivation) {
  TRackSettingsForm dlg(list);
  dlg.PlatenId = 2;
  dlg.Enabled.fill(true);
  dlg.show();
  // Ticks are kept per position across platen types: P1 and P8 are unticked on "Ten", P3 is
  // unticked on "Four", and switching back to "Ten" shows all three unticked.
  dlg.chklbRackPos->item(1)->setCheckState(Qt::Unchecked);
  dlg.chklbRackPos->item(8)->setCheckState(Qt::Unchecked);
  dlg.cbPlatenType->setCurrentIndex(1);
  EXPECT_EQ(Lines(dlg.chklbRackPos), (QStringList{"Std+", "P1-", "P2+", "P3+"}));
  dlg.chklbRackPos->item(3)->setCheckState(Qt::Unchecked);
  // Another window comes and goes: the dialog is hidden and shown again.
  dlg.hide();
  dlg.show();
  EXPECT_EQ(dlg.cbPlatenType->currentText(), "Four");
  EXPECT_EQ(Lines(dlg.chklbRackPos), (QStringList{"Std+", "P1-", "P2+", "P3-"}));
  dlg.cbPlatenType->setCurrentIndex(0);
  EXPECT_EQ(Lines(dlg.chklbRackPos).join(" "), "Std+ P1- P2+ P3- P4+ P5+ P6+ P7+ P8- P9+");
  dialogtest::Shoot(&dlg, "TRackSettingsForm");
  dlg.btnCancel->click();
  EXPECT_EQ(dlg.result(), mrCancel);
}

}  // namespace
