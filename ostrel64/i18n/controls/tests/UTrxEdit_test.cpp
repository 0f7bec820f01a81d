/*
 * Tests FormatStrPos, the number parsing and formatting that depend on the configured decimal
 * separator, and TTrxNumericEdit. The edit tests cover the key filter against pasted text, the
 * invalid-key warning, clipping and snapping to the increment, arrow keys and step buttons, hints
 * carrying the range, translated messages, and validation that puts back the earlier text. They
 * also cover linking edits to variables through TTrxData, where nothing goes out unless every
 * visible edit validates. A Warnings object collects the messages the controls would show and
 * resets the format settings when it is destroyed. For that reason, each test that changes the
 * separator or expects a message creates one first.
 */
#include "ostrel64/i18n/controls/UTrxEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ostrel64/i18n/controls/tests/TrxFixture.h"

namespace ostrel64 {
namespace {

using trxtest::UseDecimalSeparator;
using trxtest::Warnings;

// %N takes insert N, and !...! gives it a string format with width, left alignment or precision.
// %% is a percent sign, %n a line break and %. a full stop. %0 ends the output, and a lone % at
// the end stays as it is.
TEST(FormatStrPos, FillsPositionalInserts) {
  const struct {
    const char* templ;
    QStringList strings;
    const char* result;
  } rows[] = {
      {"Range is %1!s! .. %2!s!", {"1", "5"}, "Range is 1 .. 5"},
      {"%2 before %1", {"a", "b"}, "b before a"},
      {"[%1!5s!][%1!-5s!][%1!.2s!]", {"abc"}, "[  abc][abc  ][ab]"},
      {"100%% sure%n%.", {}, "100% sure\n."},
      {"cut here%0 not shown", {}, "cut here"},
      {"%10 of ten", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten of ten"},
      {"trailing %", {}, "trailing %"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(FormatStrPos(r.templ, r.strings).toStdString(), r.result) << r.templ;
}

TEST(FormatStrPos, RefusesWhatItCannotFill) {
  const struct {
    const char* templ;
    int count;
    const char* message;
  } rows[] = {
      {"%1", 102, "FormatStrPos: Too many substitution strings"},
      {"%3", 2, "FormatStrPos: FormatMessage failed.  insert 3 has no string"},
      {"%1!d!", 1, "FormatStrPos: FormatMessage failed.  format 'd' of insert 1 is not a string format"},
      {"%1!s", 1, "FormatStrPos: FormatMessage failed.  insert 1 has an unterminated format"},
  };
  for (const auto& r : rows) {
    QStringList strings;
    for (int i = 0; i < r.count; ++i) strings << QString::number(i);
    try {
      FormatStrPos(r.templ, strings);
      ADD_FAILURE() << r.templ << " was formatted";
    } catch (const ETrxData& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
  // Exactly 101 strings are accepted; 102 throws.
  EXPECT_NO_THROW(FormatStrPos("%1", QStringList(101, "x")));
  // A width or precision of any size is held to 4096 characters.
  EXPECT_EQ(FormatStrPos("%1!99999999999s!", {"ab"}).size(), 4096);
  EXPECT_EQ(FormatStrPos("%1!-.99999999999s!", {"ab"}), "ab");
}

TEST(TrxNumbers, ParseOnlyWholeNumbersWithTheSeparatorInUse) {
  Warnings restore;  // puts the format settings back
  const struct {
    const char* sep;
    const char* text;
    std::optional<long double> value;
  } rows[] = {
      {".", "12", 12}, {".", "-7.25", -7.25L}, {".", " 42 ", 42}, {".", ".5", 0.5L},
      {".", "5.", 5}, {".", "\xEF\xBC\x95\xEF\xBC\x90", 50},  // full-width digits
      {".", "-", std::nullopt}, {".", ".", std::nullopt}, {".", "-.", std::nullopt},
      {".", "", std::nullopt}, {".", "1.2.3", std::nullopt}, {".", "1e3", std::nullopt},
      {".", "5-", std::nullopt}, {".", "abc", std::nullopt}, {".", "inf", std::nullopt},
      {".", "7,5", std::nullopt}, {",", "7,5", 7.5L}, {",", "7.5", std::nullopt},
  };
  // A parsed number needs at least one digit and at most one separator, and the separator must be
  // the configured one. Surrounding spaces and a leading minus are allowed; exponents, trailing
  // signs and words are not.
  for (const auto& r : rows) {
    UseDecimalSeparator(r.sep);
    EXPECT_EQ(TrxParseNumber(QString::fromUtf8(r.text)), r.value) << r.text << " sep " << r.sep;
  }
  UseDecimalSeparator(",");
  // -7.25 with one decimal ends on an exact half, so it rounds to the even digit, 2.
  EXPECT_EQ(TrxFormatNumber(-7.25L, 1), "-7,2");  // halves to even in the last digit shown
  EXPECT_EQ(TrxFormatNumber(-0.04L, 1), "0,0");   // never "-0,0"
  EXPECT_EQ(TrxFormatNumber(100, 0), "100");
}

// Typed text goes through the key filter, pasted text does not; validation checks both.
TEST(TrxNumericEdit, TypedAndPastedTexts) {
  Warnings warnings;
  const struct {
    double min, max;
    int dec;
    bool optional;
    const char* sep;
    // Rows without a typed text paste instead, which bypasses the key filter.
    const char* typed;   // nullptr: pasted
    const char* pasted;
    const char* shown;
    bool valid;
  } rows[] = {
      {0, 100, 0, false, ".", "12a3", nullptr, "123", false},  // out of range
      {0, 100, 0, false, ".", "-5", nullptr, "5", true},      // no minus without negatives
      {-10, 10, 0, false, ".", "-5", nullptr, "-5", true},
      {0, 100, 0, false, ".", "7.5", nullptr, "75", true},    // no separator without decimals
      {0, 100, 1, false, ".", "7.5", nullptr, "7.5", true},
      {0, 100, 1, false, ".", "7.55", nullptr, "7.55", true},   // decimals are not counted
      {0, 100, 1, false, ",", "7,5", nullptr, "7,5", true},
      {0, 100, 1, false, ",", "7.5", nullptr, "75", true},
      {0, 100, 1, false, ".", "", nullptr, "", false},       // empty, not optional
      {0, 100, 1, true, ".", "", nullptr, "", true},          // empty, optional
      {-10, 10, 1, false, ".", nullptr, "-", "-", false},
      {-10, 10, 1, false, ".", nullptr, ".", ".", false},
      {-10, 10, 1, false, ".", nullptr, "-.", "-.", false},
      {0, 100, 1, false, ".", nullptr, "1.2.3", "1.2.3", false},
      {0, 100, 1, false, ".", nullptr, "5-", "5-", false},
      {0, 100, 1, false, ".", nullptr, "abc", "abc", false},
      {0, 100, 1, false, ".", nullptr, "-5", "-5", false},
      {0, 100, 1, false, ".", nullptr, " 42 ", " 42 ", true},
      {0, 99.96, 1, true, ".", nullptr, "100.0", "100.0", true},  // Max as shown: 100.0
      {0, 100, 1, true, ".", nullptr, "100.04", "100.04", false},
  };
  for (const auto& r : rows) {
    UseDecimalSeparator(r.sep);
    TTrxNumericEdit e;
    e.SetParams(0, r.dec, r.min, r.max, 1);
    // SetOptions replaces all options, so 0 also clears neoOptional.
    e.SetOptions(r.optional ? 1u << neoOptional : 0);
    if (r.typed) {
      QTest::keyClicks(&e, r.typed);
    } else {
      QApplication::clipboard()->setText(r.pasted);
      QTest::keySequence(&e, QKeySequence::Paste);
    }
    const std::string label = std::string(r.typed ? "typed " : "pasted ") +
                              (r.typed ? r.typed : r.pasted);
    EXPECT_EQ(e.text().toStdString(), r.shown) << label;
    EXPECT_EQ(e.IsValid(), r.valid) << label;
  }
  EXPECT_TRUE(warnings.shown.isEmpty());  // never four invalid keys in a row
}

TEST(TrxNumericEdit, FourInvalidKeysInARowWarnOnce) {
  Warnings warnings;
  TTrxNumericEdit e;
  e.SetParams(0, 1, 0, 100, 1);
  // "abc" counts three invalid keys, "1" resets the count, and "def" counts three again, so no
  // warning yet.
  QTest::keyClicks(&e, "abc1def");
  EXPECT_TRUE(warnings.shown.isEmpty());
  // The fourth invalid key in a row warns once and resets the count to 0.
  QTest::keyClicks(&e, "g");
  ASSERT_EQ(warnings.shown.size(), 1);
  EXPECT_EQ(warnings.shown[0].toStdString(),
            "You have been pressing an invalid key.  Only numeric keys, decimal point '.' and "
            "minus '-' (where appropriate) are valid.");
  EXPECT_EQ(e.InvalidKeyCount(), 0);
  // Three more invalid keys do not reach four, so no second warning appears and the text stays
  // "1".
  QTest::keyClicks(&e, "xyz");
  EXPECT_EQ(warnings.shown.size(), 1);
  EXPECT_EQ(e.text(), "1");
  // Editing keys and short cuts are not typed characters.
  QTest::keyClick(&e, Qt::Key_Backspace);
  QTest::keyClick(&e, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(e.InvalidKeyCount(), 3);
  EXPECT_EQ(e.text(), "");
}

TEST(TrxNumericEdit, ClipsAndSnapsToTheNearestStepInsideTheRange) {
  Warnings restore;
  const struct {
    double min, max;
    int dec;
    double inc;
    bool snap;
    long double value;
    const char* shown;
  } rows[] = {
      {0, 100, 1, 0.5, true, 7.3L, "7.5"},
      {0, 100, 1, 0.5, true, 7.2L, "7.0"},
      {0, 100, 1, 0.5, true, 150, "100.0"},
      {0, 100, 1, 0.5, false, 7.3L, "7.3"},
      {0, 100, 1, 0.5, false, -3, "0.0"},
      {-100, 100, 1, 0.5, true, -7.3L, "-7.5"},  // negative values snap like positive ones
      {-100, 100, 1, 0.5, true, -7.2L, "-7.0"},
      {-100, 100, 1, 0.5, true, -7.25L, "-7.5"},
      {-100, 100, 1, 0.5, true, 7.25L, "7.5"},
      {1, 9, 0, 2, true, 9, "8"},                // the step above Max is not taken
      {1, 9, 0, 2, true, 1, "2"},
      {0.2, 0.7, 1, 1, true, 0.5L, "0.2"},       // no step inside: stays in range
      {0, 100, 1, 0, true, 7.3L, "7.3"},         // no increment: no snapping
      {0, 100, 2, 0.25, true, 33.4L, "33.50"},
  };
  for (const auto& r : rows) {
    TTrxNumericEdit e;
    e.SetParams(0, r.dec, r.min, r.max, r.inc);
    e.SetSnapToIncrement(r.snap);
    // SetValue clips and snaps before formatting with the edit's decimal places.
    e.SetValue(r.value);
    EXPECT_EQ(e.text().toStdString(), r.shown) << static_cast<double>(r.value);
    const auto v = TrxParseNumber(e.text());
    ASSERT_TRUE(v);
    // Every shown text must parse back inside the range, allowing 1e-9 for floating-point error.
    EXPECT_TRUE(*v >= r.min - 1e-9 && *v <= r.max + 1e-9) << e.text().toStdString();
  }
}

TEST(TrxNumericEdit, ArrowKeysAndButtonsStep) {
  Warnings restore;
  const struct {
    const char* start;
    Qt::Key key;
    bool shift;
    const char* shown;
  } rows[] = {
      {"", Qt::Key_Up, false, "0"},      // empty: Min
      {"", Qt::Key_Down, false, "100"},  // empty: Max
      {"50", Qt::Key_Down, true, "40"},
      {"50", Qt::Key_Up, true, "60"},
      {"99", Qt::Key_Up, false, "100"},
      {"100", Qt::Key_Up, false, "100"},
      {"5", Qt::Key_Down, true, "0"},
      {"-", Qt::Key_Up, false, "0"},     // not a number: like empty
  };
  for (const auto& r : rows) {
    TTrxNumericEdit e;
    int told = 0;
    e.OnUpDown = [&told](TTrxNumericEdit&) { ++told; };
    e.setText(r.start);
    QTest::keyClick(&e, r.key, r.shift ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(e.text().toStdString(), r.shown) << r.start;
    // OnUpDown runs once for each key press, even when the value is already at a limit and does
    // not change.
    EXPECT_EQ(told, 1);
  }
  TTrxNumericEdit e;
  e.resize(80, 24);
  e.show();
  e.setText("10");
  // The step buttons are QToolButton children named "up" and "down"; each click moves the value
  // one step.
  auto* up = e.findChild<QToolButton*>("up");
  auto* down = e.findChild<QToolButton*>("down");
  ASSERT_TRUE(up && down);
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(e.text(), "11");
  QTest::mouseClick(down, Qt::LeftButton);
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_EQ(e.text(), "9");
  // Removing the buttons deletes them. A read-only edit also ignores the arrow keys.
  e.SetUpDownButtons(false);
  EXPECT_EQ(e.findChild<QToolButton*>("up"), nullptr);
  e.setReadOnly(true);
  QTest::keyClick(&e, Qt::Key_Up);
  EXPECT_EQ(e.text(), "9");
}

TEST(TrxNumericEdit, HintCarriesTheRange) {
  Warnings restore;
  TTrxNumericEdit e;
  // The arguments are maximum length, decimal places, Min, Max and increment, so the range reads 1
  // .. 5.
  e.SetParams(0, 0, 1, 5, 1);
  e.SetHint("Speed");
  EXPECT_EQ(e.toolTip().toStdString(), "Speed\nRange is 1 .. 5");
  // Hint() returns only the hint that was set; the range is added to the tooltip alone.
  EXPECT_EQ(e.Hint(), "Speed");
  e.SetSnapToIncrement(true);
  // The "by" part appears only while snapping to the increment is on.
  EXPECT_EQ(e.toolTip().toStdString(), "Speed\nRange is 1 .. 5 by 1");
  e.SetHint("");
  EXPECT_EQ(e.toolTip().toStdString(), "Range is 1 .. 5 by 1");
  e.SetHintWithRange(false);
  e.SetHint("Speed");
  EXPECT_EQ(e.toolTip(), "Speed");
  // Internationalised: the translated hint, then the range again.
  e.SetHintWithRange(true);
  e.SetIntxHintId(3);
  e.Internationalise({trxtest::Table({{3, "Tempo"}}), 0});
  EXPECT_EQ(e.toolTip().toStdString(), "Tempo\nRange is 1 .. 5 by 1");
}

// The edit's messages come through the string table, which a dictionary translates: a
// translation asking for more or fewer inserts still shows, with the missing ones as written.
TEST(TrxNumericEdit, TranslatedMessagesWithOtherInsertCountsStillShow) {
  Warnings warnings;
  QWidget form;
  TTrxNumericEdit& e = *new TTrxNumericEdit(&form);
  e.SetParams(0, 0, 1, 5, 1);
  e.SetHint("Speed");
  e.Internationalise(
      {trxtest::Table({{RCSTR_TrxEdit_Range, "Bereich %1!s! bis %2!s! (%3!s!)"},
                       {RCSTR_TrxEdit_RangeBy, "%1!s!..%2!d! je %3!s! %4"},
                       {RCSTR_TrxEdit_InvalidRange, "'%1' ung\u00fcltig, h\u00f6chstens %3"}}),
       0});
  // The translated range text asks for a third insert, but only two are supplied, so "%3!s!" stays
  // as written instead of throwing as FormatStrPos does.
  EXPECT_EQ(e.toolTip().toStdString(), "Speed\nBereich 1 bis 5 (%3!s!)");
  e.setText("9");
  EXPECT_FALSE(e.Validate());
  ASSERT_EQ(warnings.shown.size(), 1);
  // The invalid-range text skips %2. %1 is the typed text 9 and %3 is the maximum, 5.
  EXPECT_EQ(warnings.shown[0].toStdString(), "'9' ung\u00fcltig, h\u00f6chstens 5");
  e.SetSnapToIncrement(true);
  // %2!d! is not a string format and %4 has no string, so both stay as written while %1 and %3 are
  // filled.
  EXPECT_EQ(e.toolTip().toStdString(), "Speed\n1..%2!d! je 1 %4");
}

TEST(TrxNumericEdit, ValidationShowsTheRangeAndPutsBackTheOldText) {
  Warnings warnings;
  QWidget form;
  auto* e = new TTrxNumericEdit(&form);
  e->SetParams(0, 1, 0, 100, 0.5);
  e->setText("12.0");
  form.show();
  e->setFocus();
  // Focus-in is when the edit takes the text it puts back on a failed validation. Sending the
  // event directly makes that happen whether or not the window actually has focus.
  QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
  QApplication::sendEvent(e, &focusIn);
  e->setText("150");
  EXPECT_FALSE(e->Validate());
  ASSERT_EQ(warnings.shown.size(), 1);
  EXPECT_EQ(warnings.shown[0].toStdString(),
            "Value '150' is invalid or out of range.\nValid range is 0.0 .. 100.0");
  EXPECT_EQ(e->text(), "12.0");
  e->SetSnapToIncrement(true);
  e->setText("abc");
  EXPECT_FALSE(e->Validate());
  EXPECT_EQ(warnings.shown[1].toStdString(),
            "Value 'abc' is invalid or out of range.\nValid range is 0.0 .. 100.0 by 0.5");
  e->setText("7.3");
  EXPECT_TRUE(e->Validate());
  EXPECT_EQ(e->text(), "7.5");  // a valid text is reformatted
}

TEST(TrxNumericEdit, MaximumLength) {
  TTrxNumericEdit e;
  // A maximum length of 3 stops typing after "123". A length of 0 sets no limit, so the next keys
  // append "45".
  e.SetParams(3, 0, 0, 100000, 1);
  QTest::keyClicks(&e, "12345");
  EXPECT_EQ(e.text(), "123");
  e.SetParams(0, 0, 0, 100000, 1);  // no limit
  QTest::keyClicks(&e, "45");
  EXPECT_EQ(e.text(), "12345");
}

TEST(TrxNumericEdit, RetainsTheDecimalsTyped) {
  Warnings restore;
  TTrxNumericEdit e;
  e.SetParams(0, 1, 0, 100, 1);
  // With neoRetainDecPlaces, reformatting keeps the three decimals typed and raises DecPlaces to
  // 3, instead of rounding to the one decimal set.
  e.SetOptions(1u << neoRetainDecPlaces);
  e.setText("3.125");
  e.Reformat();
  EXPECT_EQ(e.DecPlaces(), 3);
  EXPECT_EQ(e.text(), "3.125");
}

// A form with two linked edits: nothing moves out unless both are valid.
struct LinkedForm {
  QWidget window;
  TTrxData* data = new TTrxData(&window);
  TTrxNumericEdit* volume = new TTrxNumericEdit(&window);
  TTrxNumericEdit* speed = new TTrxNumericEdit(&window);
  std::optional<double> volumeVar = 2.5;
  std::optional<std::uint8_t> speedVar = 10;

  LinkedForm() {
    // The arguments are the linked variable, then maximum length, decimal places, Min, Max and
    // increment. FormCreated transfers both values in.
    volume->SetLinksEx(TVariantEx(volumeVar), 8, 1, 0, 50, 0.5);
    // The speed variable is a byte, but the edit allows up to 1000. Validation reports the
    // narrower range of 0 .. 255.
    speed->SetLinksEx(TVariantEx(speedVar), 4, 0, 0, 1000, 1);  // wider than a byte
    data->FormCreated();
  }
};

TEST(TrxNumericEdit, AFormThatFailsValidationChangesNothing) {
  Warnings warnings;
  LinkedForm f;
  EXPECT_EQ(f.volume->text(), "2.5");
  EXPECT_EQ(f.speed->text(), "10");

  f.volume->setText("7.5");
  f.speed->setText("300");  // in the edit's range, but not a byte
  // One failing edit keeps every variable unchanged, including the volume, whose 7.5 was valid.
  EXPECT_FALSE(f.data->FormClosing(true));
  EXPECT_EQ(f.volumeVar, 2.5);
  EXPECT_EQ(f.speedVar, 10);
  ASSERT_EQ(warnings.shown.size(), 1);
  EXPECT_EQ(warnings.shown[0].toStdString(),
            "Value '300' is invalid or out of range.\nValid range is 0 .. 255");

  // Text set by the program never goes through the key filter, so validation is what rejects it.
  f.speed->setText("-");  // passes no key filter, fails the number check
  EXPECT_FALSE(f.data->FormClosing(true));
  EXPECT_EQ(f.speedVar, 10);

  f.speed->setText("200");
  EXPECT_TRUE(f.data->FormClosing(true));
  EXPECT_EQ(f.volumeVar, 7.5);
  EXPECT_EQ(f.speedVar, 200);
}

TEST(TrxNumericEdit, HiddenEditsNeverBlockAndOptionalEditsTransferNoValue) {
  Warnings warnings;
  LinkedForm f;
  f.speed->hide();
  // A hidden edit is not validated, so 5000 produces no warning and the form closes. The transfer
  // out still refuses the value because it does not fit a byte.
  f.speed->setText("5000");
  f.volume->SetOptions(1u << neoOptional);
  // An optional edit left empty writes no value to its variable.
  f.volume->setText("");
  EXPECT_TRUE(f.data->FormClosing(true));
  EXPECT_EQ(f.volumeVar, std::nullopt);
  EXPECT_EQ(f.speedVar, 10);  // refused by the byte, not truncated
  EXPECT_TRUE(warnings.shown.isEmpty());

  f.volume->setText("3");
  f.data->Transfer(tmTransferIn);
  EXPECT_EQ(f.volume->text(), "");  // no value shows empty
}

TEST(TrxNumericEdit, LeavingForCancelSkipsValidationLeavingByTabDoesNot) {
  Warnings warnings;
  QWidget form;
  auto* e = new TTrxNumericEdit(&form);
  auto* other = new TTrxNumericEdit(&form);
  auto* cancel = new QPushButton("Cancel", &form);
  // The dynamic Cancel property marks the button that focus may move to without validating the
  // edit it leaves.
  cancel->setProperty("Cancel", true);
  cancel->move(0, 60);
  other->move(0, 30);
  e->setText("5");
  form.show();
  form.activateWindow();
  // Focus moves by mouse and Tab only work in an active window, so the test waits for one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

  e->setFocus(Qt::TabFocusReason);
  e->setText("500");
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_TRUE(warnings.shown.isEmpty());
  // Focus went to the Cancel button, so no warning appears and "500" stays.
  EXPECT_EQ(e->text(), "500");

  e->setFocus(Qt::TabFocusReason);
  // Leaving by Tab validates. The warning appears, and the edit puts back the text it had on
  // taking focus, which was already "500".
  QTest::keyClick(e, Qt::Key_Tab);
  ASSERT_EQ(warnings.shown.size(), 1);
  EXPECT_EQ(e->text(), "500");  // the text it had when it got the focus again
  // Pending events run before the focus is checked, and the failing edit is expected to hold the
  // focus again.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), e);
}

}  // namespace
}  // namespace ostrel64
