/*
 * Tests the password edit, the three password dialogs and the settings padlock. The edit tests
 * check what reaches accessibility, the input method and the clipboard. The dialog tests press OK
 * under a TModalScript, which answers each message box with a named button and records its text,
 * and then check whether the dialog closed or where focus went. The padlock tests wire a
 * TSettingsLock to a status-bar icon with AttachPadlock and drive first password, lock, unlock and
 * change, reading the scrambled store back from a temporary folder.
 */
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <gtest/gtest.h>

#include "dialog_helpers.h"
#include "mixora/services/osettingspassword.h"
#include "mixora/ui/CHintStatusBar.h"
#include "mixora/ui/CHintStatusBarIcon.h"
#include "mixora/ui/CPassEdit.h"
#include "mixora/ui/FChangePassword.h"
#include "mixora/ui/FNewPassword.h"
#include "mixora/ui/FPassword.h"
#include "mixora/ui/fMsgBox.h"
#include "mixora/ui/opassworddialogs.h"
#include "mixora/ui/osettingslock.h"
#include "platform/testing/temp_folder.h"

using namespace mixora::ui;
using dialogtest::TModalScript;

namespace {

// Turns the UTF-8 literals of the tables into QStrings, so escaped bytes become one character each
// rather than Latin-1 pairs.
QString U(const char* s) { return QString::fromUtf8(s); }

TEST(PasswordEdit, OutsideQueriesGetTheFalsePasswordOnly) {
  TPasswordEdit edit;
  edit.show();
  QTest::keyClicks(&edit, "secret");
  EXPECT_EQ(edit.Text(), "secret");
  EXPECT_EQ(edit.echoMode(), QLineEdit::Password);
  EXPECT_EQ(edit.PasswordChar(), QChar('*'));

  // Assistive tools get neither the typed text nor a name. They are told the field holds a
  // password and get no text interface to read characters through, and the input method's
  // surrounding text is empty as well.
  QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(&edit);
  ASSERT_TRUE(acc);
  EXPECT_EQ(acc->text(QAccessible::Value), "");
  EXPECT_EQ(acc->text(QAccessible::Name), "");
  EXPECT_TRUE(acc->state().passwordEdit);
  EXPECT_EQ(acc->textInterface(), nullptr);
  EXPECT_EQ(edit.inputMethodQuery(Qt::ImSurroundingText).toString(), "");

  // Once a false password is set, the Value role reports it in place of the typed text.
  edit.SetFalsePassword("nothing here");
  EXPECT_EQ(acc->text(QAccessible::Value), "nothing here");

  // Copy and cut leave the clipboard alone; drag is off.
  QApplication::clipboard()->setText("before");
  edit.selectAll();
  QTest::keySequence(&edit, QKeySequence::Copy);
  QTest::keySequence(&edit, QKeySequence::Cut);
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  EXPECT_EQ(edit.Text(), "secret");
  EXPECT_FALSE(edit.dragEnabled());

  edit.SetPasswordChar('#');  // ignored unless allowed
  EXPECT_EQ(edit.PasswordChar(), QChar('*'));
  edit.SetAllowPasswordCharChange(true);
  edit.SetPasswordChar('#');
  EXPECT_EQ(edit.PasswordChar(), QChar('#'));
}

TEST(PasswordEdit, FieldsTakeTwentyCharacters) {
  TChangePasswordDialog dlg;
  // Each of the three fields gets 26 letters and keeps the first 20, so the limit holds on every
  // field of the change dialog.
  for (TPasswordEdit* e : {dlg.editCurrentPassword, dlg.editNewPassword, dlg.editRetypeNewpassword}) {
    e->setFocus();
    QTest::keyClicks(e, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(e->Text(), "abcdefghijklmnopqrst");
  }
}

enum class Kind { Unlock, Change, New };

// A row of FlowsOnOk. current is the stored password the dialog compares against. The three fields
// mean different things per kind, answers are fed to the message boxes in order, boxes are the
// texts expected, and focus names the field that should hold focus if the dialog stays open.
struct FlowCase {
  const char* name;
  Kind kind;
  const char* current;  // CurrentPassword
  const char* field1;   // password / current / new
  const char* field2;   // new / retype
  const char* field3;   // retype (change only)
  QStringList answers;  // button pressed on each message box
  QStringList boxes;    // their texts
  bool closes;
  const char* focus;    // object name of the focused field when it stays
};

TEST(PasswordDialogs, FlowsOnOk) {
  // The rows pin the checks down. A wrong current password gives one box; comparison is
  // case-sensitive, as "unlock case" shows. An empty new password in the change dialog asks for
  // confirmation, and only Yes closes it. A new password equal to the current one, a retype that
  // differs or a password the store cannot keep is refused. An empty retype field is accepted as
  // no retype.
  const FlowCase cases[] = {
      {"unlock wrong", Kind::Unlock, "abc", "abd", "", "", {"OK"}, {"Password is incorrect"}, false, "editPassword"},
      {"unlock case", Kind::Unlock, "abc", "ABC", "", "", {"OK"}, {"Password is incorrect"}, false, "editPassword"},
      {"unlock right", Kind::Unlock, "abc", "abc", "", "", {}, {}, true, ""},
      {"change wrong current", Kind::Change, "abc", "x", "new", "new", {"OK"}, {"Specify the current password"}, false,
       "editCurrentPassword"},
      {"change empty No", Kind::Change, "abc", "abc", "", "", {"No"},
       {"An empty password disables protection of settings - do you wish to do this?"}, false, "editNewPassword"},
      {"change empty Yes", Kind::Change, "abc", "abc", "", "", {"Yes"},
       {"An empty password disables protection of settings - do you wish to do this?"}, true, ""},
      {"change same", Kind::Change, "abc", "abc", "abc", "abc", {"OK"},
       {"The new password is the same as the current password"}, false, "editNewPassword"},
      {"change retype differs", Kind::Change, "abc", "abc", "new", "neW", {"OK"},
       {"The password in the \"retype\" field does not match"}, false, "editNewPassword"},
      {"change retype empty", Kind::Change, "abc", "abc", "new", "", {}, {}, true, ""},
      {"change unstorable", Kind::Change, "abc", "abc", "\xC3\x9F" "1", "", {"OK"},
       {"The password cannot begin or end with the character \"\xC3\x9F\""}, false, "editNewPassword"},
      {"new empty", Kind::New, "", "", "", "", {"OK"}, {"Specify a new password"}, false, "editNewPassword"},
      {"new retype differs", Kind::New, "", "one", "two", "", {"OK"},
       {"The password in the \"retype\" field is not the same"}, false, "editNewPassword"},
      {"new retype empty", Kind::New, "", "one", "", "", {}, {}, true, ""},
      {"new both", Kind::New, "", "one", "one", "", {}, {}, true, ""},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QDialog> dlg;
    QPushButton* ok = nullptr;
    // Each branch fills its own dialog type and then moves it into the base-class pointer, so the
    // rest of the loop is shared. ok keeps that dialog's OK button.
    if (c.kind == Kind::Unlock) {
      auto d = std::make_unique<TPasswordDialog>();
      d->CurrentPassword = U(c.current);
      d->editPassword->SetText(U(c.field1));
      ok = d->btnOK;
      dlg = std::move(d);
    } else if (c.kind == Kind::Change) {
      auto d = std::make_unique<TChangePasswordDialog>();
      d->CurrentPassword = U(c.current);
      d->editCurrentPassword->SetText(U(c.field1));
      d->editNewPassword->SetText(U(c.field2));
      d->editRetypeNewpassword->SetText(U(c.field3));
      ok = d->btnOK;
      dlg = std::move(d);
    } else {
      auto d = std::make_unique<TNewPasswordDialog>();
      d->editNewPassword->SetText(U(c.field1));
      d->editRetypeNewpassword->SetText(U(c.field2));
      ok = d->btnOK;
      dlg = std::move(d);
    }
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    {
      // The script lives only for the click. Boxes holds the texts of the message boxes answered
      // while it was alive, and it is compared before the scope ends.
      TModalScript script;
      for (const QString& a : c.answers) script.Answer(a);
      ok->click();
      EXPECT_EQ(script.Boxes, c.boxes);
    }
    // A dialog that stays open must have put focus on the field to correct. One that closed must
    // have ended with mrOk.
    EXPECT_EQ(dlg->isVisible(), !c.closes);
    if (c.closes) {
      EXPECT_EQ(dlg->result(), mrOk);
    } else {
      ASSERT_TRUE(dlg->focusWidget());
      EXPECT_EQ(dlg->focusWidget()->objectName(), c.focus);
    }
  }
}

TEST(PasswordDialogs, CancelChecksNothing) {
  TChangePasswordDialog dlg;
  dlg.CurrentPassword = "abc";
  dlg.show();
  dlg.btnCancel->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), mrCancel);
}

TEST(PasswordDialogs, HelpOpensThePasswordPage) {
  // OpenedPages is a list shared by the dialog helpers, cleared so the counts start at zero. The
  // Help button and the dialog's F1 shortcut must each open the same 400.html page.
  dialogtest::OpenedPages().clear();
  TNewPasswordDialog dlg;
  dlg.btnHelp->click();
  ASSERT_EQ(dialogtest::OpenedPages().size(), 1u);
  EXPECT_TRUE(dialogtest::OpenedPages()[0].toLocalFile().endsWith("/400.html"));
  auto* f1 = dlg.findChild<QShortcut*>();
  ASSERT_TRUE(f1);
  EXPECT_EQ(f1->key(), QKeySequence(Qt::Key_F1));
  // Emitting activated runs the shortcut's handler directly, without needing keyboard focus.
  emit f1->activated();
  ASSERT_EQ(dialogtest::OpenedPages().size(), 2u);
  EXPECT_TRUE(dialogtest::OpenedPages()[1].toLocalFile().endsWith("/400.html"));
}

// Whether the store can keep a password is decided by writing and reading it back.
TEST(PasswordDialogs, StorableByRoundTrip) {
  const struct { const char* password; bool ok; } cases[] = {
      {"\xC3\xA9", true},       // é
      {"\xE2\x82\xAC", true},   // € scrambles into 0x7F
      {"r~", true},             // scrambled into 0x8D 0x81, bytes Windows-1252 leaves undefined
      {"plain", true},
      {"\xC3\xBF", false},      // ÿ scrambles into NUL
      {"a\xC3\xB2", false},     // ò into CR
      {"\xC3\xB5z", false},     // õ into LF
      {"\xC3\x9F" "1", false},  // ß into a leading blank
      {"1\xC3\xB6", false},     // ö into a trailing tab
      {"\xC3\x9D" "x\xC3\x9D", false},  // Ý...Ý into enclosing quotes
      {"\xC3\x98" "x\xC3\x98", false},  // Ø...Ø into enclosing single quotes
      {"x\xC3\x9Fx", true},     // a blank inside is kept
      {"\xCE\xBC", false},      // μ has no Windows-1252 byte
  };
  for (const auto& c : cases) {
    QString error;
    // Each row is checked two ways: every refusal in the table fills error, and every acceptance
    // leaves it empty.
    EXPECT_EQ(PasswordStorable(U(c.password), error), c.ok) << c.password;
    EXPECT_EQ(error.isEmpty(), c.ok) << c.password;
  }
}

// The whole padlock: first password, lock, unlock, change, and what the store file holds.
TEST(Padlock, LockUnlockChangeAndFirstPasswordThroughTheIcon) {
  // The temporary folder starts with no stored password, so the lock starts unprotected. As the
  // checks after each step show, image index 1 is the open padlock and 0 the closed one.
  platform::testing::TempFolder dir;
  QWidget window;
  window.show();
  THintStatusBarIcon icon;
  TSettingsLock lock(dir.folder());
  lock.LoadPassword();
  AttachPadlock(lock, &window, &icon);
  EXPECT_FALSE(lock.Protected());
  EXPECT_EQ(icon.ImageIndex(), 1);

  // Reads the file through a fresh store and unscrambles it, so the checks see what a new start
  // would load, not the lock's memory.
  const auto stored = [&] {
    mixora::TSettingsPasswordStore store(dir.folder());
    store.Load();
    return QString::fromStdString(mixora::UnscramblePassword(store.Password));
  };

  // No password: the first one is asked for, stored, and protection is on.
  {
    TModalScript script;
    // The Then steps act in turn on each modal dialog as it opens. Emitting the icon's clicked
    // starts the flow, and with no password the first dialog is the new-password one.
    script.Then([](QWidget* w) {
      auto* d = qobject_cast<TNewPasswordDialog*>(w);
      ASSERT_TRUE(d);
      // The password mixes ASCII with characters the round-trip table accepts, so the scrambled
      // file is tested beyond ASCII.
      d->editNewPassword->SetText(QString::fromUtf8("r~\xE2\x82\xAC\xC3\xA9"));
      d->editRetypeNewpassword->SetText(QString::fromUtf8("r~\xE2\x82\xAC\xC3\xA9"));
      d->btnOK->click();
    });
    emit icon.clicked();
  }
  EXPECT_TRUE(lock.Protected());
  EXPECT_EQ(icon.ImageIndex(), 0);
  EXPECT_EQ(stored(), QString::fromUtf8("r~\xE2\x82\xAC\xC3\xA9"));

  // Protected: the password unlocks.
  {
    TModalScript script;
    script.Then([](QWidget* w) {
      auto* d = qobject_cast<TPasswordDialog*>(w);
      ASSERT_TRUE(d);
      d->editPassword->SetText(QString::fromUtf8("r~\xE2\x82\xAC\xC3\xA9"));
      d->btnOK->click();
    });
    emit icon.clicked();
  }
  EXPECT_FALSE(lock.Protected());
  EXPECT_EQ(icon.ImageIndex(), 1);

  // Unprotected with a password: Ctrl+L locks without a dialog.
  auto* shortcut = window.findChild<QShortcut*>();
  ASSERT_TRUE(shortcut);
  EXPECT_EQ(shortcut->key(), QKeySequence(Qt::CTRL | Qt::Key_L));
  emit shortcut->activated();
  EXPECT_TRUE(lock.Protected());

  // Change inside the unlock dialog: the new password is stored and protection is off.
  {
    TModalScript script;
    script.Then([](QWidget* w) {
      auto* d = qobject_cast<TPasswordDialog*>(w);
      ASSERT_TRUE(d);
      // The change button inside the unlock dialog leads to the change dialog, which the second
      // step fills with no retype.
      d->btnChange->click();
    });
    script.Then([](QWidget* w) {
      auto* d = qobject_cast<TChangePasswordDialog*>(w);
      ASSERT_TRUE(d);
      d->editCurrentPassword->SetText(QString::fromUtf8("r~\xE2\x82\xAC\xC3\xA9"));
      d->editNewPassword->SetText("Lab 2026");
      d->btnOK->click();
    });
    emit icon.clicked();
  }
  EXPECT_FALSE(lock.Protected());
  EXPECT_EQ(lock.Password(), "Lab 2026");
  EXPECT_EQ(stored(), "Lab 2026");
  // The ini file holds a GENERAL section but not the new password in readable form.
  EXPECT_NE(dir.Read("mixoreg.ini").find("[GENERAL]"), std::string::npos);
  EXPECT_EQ(dir.Read("mixoreg.ini").find("Lab 2026"), std::string::npos);  // scrambled on disk

  // A restart finds the password and starts protected.
  TSettingsLock again(dir.folder());
  again.LoadPassword();
  EXPECT_TRUE(again.Protected());
  EXPECT_EQ(again.Password(), "Lab 2026");

  // Cancel leaves everything as it was.
  lock.PadlockClick(&window);  // lock again
  {
    TModalScript script;
    // Rejecting the unlock dialog must leave protection on and the stored password unchanged.
    script.Then([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    emit icon.clicked();
  }
  EXPECT_TRUE(lock.Protected());
  EXPECT_EQ(stored(), "Lab 2026");
}

TEST(Padlock, ChangedToEmptyTurnsProtectionOff) {
  platform::testing::TempFolder dir;
  TSettingsLock lock(dir.folder());
  lock.LoadPassword();
  {
    TModalScript script;
    // With no stored password the first click opens the new-password dialog. An empty retype is
    // accepted, so "abc" becomes the password.
    script.Then([](QWidget* w) {
      auto* d = static_cast<TNewPasswordDialog*>(w);
      d->editNewPassword->SetText("abc");
      d->btnOK->click();
    });
    lock.PadlockClick(nullptr);
  }
  {
    TModalScript script;
    // Unlock dialog, then change dialog with an empty new password, then Yes to the empty-password
    // question.
    script.Then([](QWidget* w) { static_cast<TPasswordDialog*>(w)->btnChange->click(); })
        .Then([](QWidget* w) {
          auto* d = static_cast<TChangePasswordDialog*>(w);
          d->editCurrentPassword->SetText("abc");
          d->btnOK->click();
        })
        .Answer("Yes");
    lock.PadlockClick(nullptr);
  }
  EXPECT_FALSE(lock.Protected());
  EXPECT_EQ(lock.Password(), "");
  // A fresh lock finding no protection shows the empty password was written to the file, not only
  // kept in memory.
  TSettingsLock again(dir.folder());
  again.LoadPassword();
  EXPECT_FALSE(again.Protected());
}

TEST(PasswordDialogs, Screenshots) {
  TPasswordDialog a;
  dialogtest::Shoot(&a, "TPasswordDialog");
  TChangePasswordDialog b;
  dialogtest::Shoot(&b, "TChangePasswordDialog");
  TNewPasswordDialog c;
  dialogtest::Shoot(&c, "TNewPasswordDialog");
}

}  // namespace
