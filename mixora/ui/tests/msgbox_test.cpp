/*
 * Checks the message box that CreateMsgForm builds and ShowMsgBox runs. It covers which buttons a
 * set yields, their left-to-right order, which button is the default and which answers Escape, the
 * caption and icon for each message type, plain-text rendering, the result returned through the
 * modal loop, and a Help button that reports its context. Each test builds a form with a null
 * parent, shows it where input is needed, drives it by QTest key clicks or direct button clicks,
 * and then reads result() or child widgets by object name.
 */
#include "mixora/ui/fMsgBox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <ostream>

using namespace mixora::ui;

namespace {

// One row of the parameterised suite: the set passed to CreateMsgForm, the object names expected
// on the default and Escape buttons (empty when the form has none), and the result Escape must
// leave.
struct ButtonCase {
  TMsgDlgButtons buttons;
  const char* defaultName;  // "" for none
  const char* escapeName;
  int escapeResult;
};

// The case as its test's name shows it: the set of buttons, then the default and the Escape one.
void PrintTo(const ButtonCase& c, std::ostream* os) {
  *os << "set " << static_cast<unsigned long long>(c.buttons) << " default '" << c.defaultName << "' escape '"
      << c.escapeName << "'";
}

class MsgBoxButtons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(MsgBoxButtons, DefaultAndEscapeFollowTheSet) {
  const ButtonCase& c = GetParam();
  auto form = CreateMsgForm(nullptr, "Question?", mtConfirmation, c.buttons);
  // A missing default button becomes an empty QString, so it compares equal to the empty name in
  // the row and is never dereferenced.
  const QString defaultName = form->DefaultButton() ? form->DefaultButton()->objectName() : QString();
  EXPECT_EQ(defaultName, QString::fromLatin1(c.defaultName));
  const QString escapeName = form->EscapeButton() ? form->EscapeButton()->objectName() : QString();
  EXPECT_EQ(escapeName, QString::fromLatin1(c.escapeName));
  if (form->DefaultButton()) {
    EXPECT_TRUE(form->DefaultButton()->isDefault());
  }

  // The form is shown before Escape is sent to it. Rows with no Escape button still expect
  // mrCancel.
  form->show();
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_EQ(form->result(), c.escapeResult);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, MsgBoxButtons,
    ::testing::Values(ButtonCase{mbYesNoCancel, "Yes", "Cancel", mrCancel},
                      ButtonCase{mbYesNo, "Yes", "No", mrNo},
                      ButtonCase{mbOKOnly, "OK", "OK", mrOk},
                      ButtonCase{mbOKCancel, "OK", "Cancel", mrCancel},
                      ButtonCase{Btn(mbRetry) | Btn(mbCancel), "Retry", "Cancel", mrCancel},
                      ButtonCase{Btn(mbAbort) | Btn(mbRetry) | Btn(mbIgnore), "Retry", "", mrCancel},
                      ButtonCase{Btn(mbContinue) | Btn(mbStop), "", "", mrCancel}));

}  // namespace

// Or-ing the flags carries no order, so the x positions show the form lays the buttons out by bit:
// Yes, then No to All, then Stop. Clicking one ends the form with that button's own result.
TEST(MsgBox, ButtonsAreMadeInBitOrderWithTheirResults) {
  auto form = CreateMsgForm(nullptr, "x", mtInformation, Btn(mbStop) | Btn(mbYes) | Btn(mbNoToAll));
  const auto buttons = form->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 3);
  ASSERT_TRUE(form->Button(mbYes) && form->Button(mbNoToAll) && form->Button(mbStop));
  EXPECT_LT(form->Button(mbYes)->x(), form->Button(mbNoToAll)->x());
  EXPECT_LT(form->Button(mbNoToAll)->x(), form->Button(mbStop)->x());
  EXPECT_EQ(form->Button(mbNoToAll)->text(), "N&o to All");
  EXPECT_EQ(form->Button(mbStop)->text(), "&Stop");
  form->show();
  form->Button(mbNoToAll)->click();
  EXPECT_EQ(form->result(), mrNoToAll);
}

TEST(MsgBox, CaptionAndIconFollowTheType) {
  // The display name lets the mtCustom row show the caption falling back to it. It is reset at the
  // end so later tests see no title.
  QGuiApplication::setApplicationDisplayName("Mixora-Pelk3 test title");
  const struct { TMsgDlgType type; const char* caption; bool icon; } cases[] = {
      {mtWarning, "Mixora-Pelk3 - Warning", true},
      {mtError, "Mixora-Pelk3 - Error", true},
      {mtInformation, "Mixora-Pelk3 - Information", true},
      {mtConfirmation, "Mixora-Pelk3 - Confirm", true},
      {mtCustom, "Mixora-Pelk3 test title", false},
  };
  for (const auto& c : cases) {
    auto form = CreateMsgForm(nullptr, "Some text", c.type, mbOKOnly);
    EXPECT_EQ(form->windowTitle(), QString::fromLatin1(c.caption));
    EXPECT_EQ(form->findChild<QLabel*>("Image") != nullptr, c.icon) << c.caption;
    ASSERT_TRUE(form->Message());
    EXPECT_EQ(form->Message()->text(), "Some text");
  }
  QGuiApplication::setApplicationDisplayName({});
}

// The text is plain: markup in a file name or a reason is shown as typed.
TEST(MsgBox, TextIsShownAsPlainText) {
  auto form = CreateMsgForm(nullptr, "<b>not bold</b>", mtError, mbOKOnly);
  EXPECT_EQ(form->Message()->textFormat(), Qt::PlainText);
  EXPECT_GT(form->Message()->x(), 32);  // right of the icon
}

// Through the modal loop: Enter presses the default, the close box answers Cancel.
TEST(MsgBox, ShowMsgBoxReturnsTheButtonPressed) {
  // singleShot(0) queues the lambda, so it runs inside the modal loop that ShowMsgBox starts. By
  // then activeModalWidget is the box, and Return presses its default, Yes.
  QTimer::singleShot(0, [] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_TRUE(box);
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_EQ(ShowMsgBox(nullptr, "Save?", mtConfirmation, 0, mbYesNoCancel), mrYes);

  // Closing through the window frame, with no Cancel button in the set, still yields mrCancel.
  QTimer::singleShot(0, [] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_TRUE(box);
    box->close();
  });
  EXPECT_EQ(ShowMsgBox(nullptr, "Save?", mtConfirmation, 0, mbYesNo), mrCancel);
}

TEST(MsgBox, HelpButtonReportsTheContextAndStaysOpen) {
  auto form = CreateMsgForm(nullptr, "x", mtInformation, Btn(mbOK) | Btn(mbHelp));
  form->SetHelpContext(400);
  int asked = 0;
  QObject::connect(form.get(), &TBaseForm::helpRequested, [&](int context) { asked = context; });
  form->show();
  form->Button(mbHelp)->click();
  EXPECT_EQ(asked, 400);
  EXPECT_TRUE(form->isVisible());
}
