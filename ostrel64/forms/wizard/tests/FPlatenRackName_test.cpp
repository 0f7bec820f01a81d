/*
 * Checks that the name dialog refuses a bad name by showing the reason in its label and staying
 * open, and accepts a good one trimmed. It also checks that the copy helper proposes the first
 * free numbered name and gives nothing on cancel.
 */
#include "ostrel64/forms/wizard/FPlatenRackName.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "WizardScript.h"

namespace ostrel64 {
namespace {

TEST(NameDialog, RefusesWithTheReasonAndKeepsOpen) {
  // The existing names. Comparisons with them ignore case, so RACK B clashes with rack b.
  const std::vector<std::string> names = {"Rack A", "rack b"};
  struct Case {
    const char* start;
    bool editing;
    const char* typed;
    bool accepted;
    const char* result;
    const char* reason;
  };
  // Each case gives the starting name, whether it is a rename, the typed text, whether OK accepts,
  // the accepted name and a piece of the expected reason. Surrounding spaces are trimmed, so "
  // New rack " becomes New rack. Renaming Rack A to rack a is accepted because it clashes only
  // with itself.
  const Case cases[] = {
      {"", false, "RACK B", false, "", "already in use"},
      {"Rack A", true, "rack a", true, "rack a", ""},  // a rename that changes only case
      {"Rack A", true, "rack b", false, "", "already in use"},
      {"", false, "   ", false, "", "blank"},
      {"", false, "  New rack ", true, "New rack", ""},
      {"", false, "a/b", false, "", "\"/\""},
      {"", false, "..", false, "", "\"..\""},
      {"", false, "\xE4\xB8\xAD", false, "", "cannot hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TPlatenRackName dialog(nullptr, names, c.start, c.editing);
    dialog.show();
    dialog.NameEdit->setText(QString::fromUtf8(c.typed));
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(dialog.isVisible(), !c.accepted);
    if (c.accepted) {
      EXPECT_EQ(dialog.Name(), c.result);
    }
    // Accepted cases give an empty reason, which is found in any label text.
    EXPECT_NE(dialog.ReasonLabel->text().toStdString().find(c.reason), std::string::npos)
        << dialog.ReasonLabel->text().toStdString();
    if (!c.accepted && std::string(c.typed) == "RACK B") WizardScript::Shoot(dialog, "NameDialogRefused");
  }
}

TEST(NameDialog, ACopyProposesTheFirstFreeNumberAndCancelGivesNothing) {
  WizardScript script;
  std::string proposed;
  script.steps.push_back([&](QDialog& d) {
    proposed = static_cast<TPlatenRackName&>(d).NameEdit->text().toStdString();
    return static_cast<int>(QDialog::Rejected);
  });
  // Platen, Platen1 and platen2 are taken, the last one despite its case, so the first free
  // proposal is Platen3; rejecting the dialog yields nullopt.
  EXPECT_EQ(ShowPlatenRackNameCopyDlg({"Platen", "Platen1", "platen2"}, nullptr, "Platen"), std::nullopt);
  EXPECT_EQ(proposed, "Platen3");
  script.steps.push_back([](QDialog& d) {
    static_cast<TPlatenRackName&>(d).accept();
    return d.result();
  });
  // With only Platen taken, accepting the proposal unchanged gives Platen1.
  EXPECT_EQ(ShowPlatenRackNameCopyDlg({"Platen"}, nullptr, "Platen"), "Platen1");
}

}  // namespace
}  // namespace ostrel64
