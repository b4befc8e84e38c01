/*
 * Exercises the whole-number and decimal spin edits and a decimal spin box through text, keys,
 * buttons, wheel and focus. Most checks look at two things apart: the number read by Value() and
 * the text left in the field, since reading, typing and leaving each treat the text differently.
 * Tests that need focus build a Host, whose second field gives the focus somewhere to go. Tests
 * that depend on the decimal separator set the default locale first and create the widgets
 * afterwards. Expected numbers often rest on the value read or set just before, so the order of
 * the steps within a test matters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QSignalBlocker>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <memory>

#include "shell/controls/DecimalSpinBox.h"
#include "shell/controls/VqSpinEdit.h"
#include "support/WindowDriver.h"

namespace {

// A shown, active window holding the spin edit and a second field, so focus
// can enter and leave the edit as with a user.
template <typename Edit>
struct Host {
    // Owns the edit and the other field as their parent, so both are deleted with it.
    QWidget window;
    Edit* edit;
    QLineEdit* other;
    // Counts OnChange from construction on; tests set it back to 0 after their setup so that just
    // the steps of interest are counted.
    int changes = 0;

    Host()
    {
        auto* layout = new QVBoxLayout(&window);
        edit = new Edit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        // The handler keeps a pointer to this Host, so a Host must stay where it was built and not
        // be copied or moved.
        QObject::connect(edit, &TsBaseSpinEdit::OnChange, [this] { ++changes; });
        window.show();
        // Qt gives keyboard focus to a widget in the active window, so without this the focus
        // checks below would fail.
        EXPECT_TRUE(qvtest::Activate(&window));
    }
    void Focus()
    {
        edit->setFocus();
        EXPECT_TRUE(edit->hasFocus());
    }
    void Leave()
    {
        // Focusing the other field is what takes the focus from the edit and sets off its clamping
        // and tidying.
        other->setFocus();
        EXPECT_FALSE(edit->hasFocus());
    }
    void Wheel(int delta)
    {
        // The delta is in eighths of a degree, so 120 is one notch of a common wheel and a
        // positive value turns it up. The event is sent straight to the edit, which needs no focus
        // for it.
        const QPointF pos(5, 5);
        QWheelEvent event(pos, edit->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit, &event);
    }
};

// Runs a test body under a default locale and restores the previous one.
struct LocaleScope {
    // Takes the current default when it is constructed, which happens before the constructor body
    // replaces that default. Declare the scope before any widget, so that widgets are created
    // under the new locale and destroyed before the old one returns.
    QLocale saved;
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved); }
};

}  // namespace

// ---------------------------------------------------------------- integer

TEST(IntegerSpinEdit, ReadingValueFromText)
{
    // Each row is read after "42%" has been accepted. Text with a usable start gives that number
    // and stays as it is: "1x5%" reads as 1. Text that fails gives 42 again and is rewritten as
    // "42%". With nilAddChar set, a lone suffix gains a zero in front.
    struct Case {
        const char* text;
        bool nilAddChar;
        int value;
        const char* textAfter;
    } cases[] = {
        {"250%", false, 250, "250%"},   // parsed values are not clamped
        {"abc%", false, 0, "abc%"},     // nothing left after the cut
        {"1x5%", false, 1, "1x5%"},
        {"007%", false, 7, "007%"},
        {"-007%", false, -7, "-007%"},
        {"1:5%", false, 42, "42%"},     // fails: last good value returns
        {"1,5%", false, 42, "42%"},
        {"99999999999%", false, 42, "42%"},  // beyond 32 bits
        {"", false, 0, ""},
        {"%", false, 0, "%"},
        {"%", true, 0, "0%"},
    };
    for (const Case& c : cases) {
        // A fresh edit for each row keeps the last good value of one row from reaching the next.
        TsVqSpinEdit edit;
        edit.SetAddChar("%");
        edit.SetMinValue(-100);
        edit.SetMaxValue(100);
        edit.SetNilAddChar(c.nilAddChar);
        edit.setText("42%");
        // Stops the test if 42 is not read, because the failing rows are compared with it.
        ASSERT_EQ(edit.Value(), 42);  // becomes the last good value
        edit.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(edit.Value(), c.value) << c.text;
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.textAfter)) << c.text;
    }
}

TEST(IntegerSpinEdit, FailedTextFallsBackToClampedLastGoodValue)
{
    TsVqSpinEdit edit;
    edit.SetAddChar("%");
    edit.setText("250%");
    // This reading, made before any range exists, stores 250 as the last good value. The later
    // failure falls back to it, and the range set meanwhile cuts it to 100.
    EXPECT_EQ(edit.Value(), 250);
    edit.SetMinValue(-100);
    edit.SetMaxValue(100);
    edit.setText("2:5%");
    EXPECT_EQ(edit.Value(), 100);
    EXPECT_EQ(edit.text(), "100%");
}

TEST(IntegerSpinEdit, TypingKeepsSuffixAndLeavingClamps)
{
    Host<TsVqSpinEdit> host;
    host.edit->SetAddChar("%");
    host.edit->SetMinValue(-100);
    host.edit->SetMaxValue(100);
    QList<int> seen;
    QObject::connect(host.edit, &TsBaseSpinEdit::OnChange, [&] { seen << host.edit->Value(); });
    host.Focus();
    // The letter, the point and the plus are dropped, leaving 2, 5 and 0. The result is above the
    // maximum of 100 but is reported as 250 until the focus leaves.
    QTest::keyClicks(host.edit, "2a5.+0");
    EXPECT_EQ(host.edit->text(), "250%");
    EXPECT_EQ(host.edit->Value(), 250);
    EXPECT_EQ(seen.last(), 250);
    host.Leave();
    EXPECT_EQ(host.edit->text(), "100%");
    EXPECT_EQ(host.edit->Value(), 100);
}

// What is typed stays until the user leaves or presses Enter: a lone minus
// previews nothing, a slider following the edit does not rewrite it, and
// the arrows step from the clamped value.
TEST(IntegerSpinEdit, TypingStaysUntilLeavingOrEnter)
{
    Host<TsVqSpinEdit> host;
    TsVqSpinEdit* edit = host.edit;
    edit->setText("30%");
    edit->SetAddChar("%");
    edit->SetMinValue(-100);
    edit->SetMaxValue(100);
    // Writes the clamped value straight back, as a slider tied to the edit would. This calls
    // SetValue from inside the change signal, the case most likely to disturb half-typed text.
    QObject::connect(edit, &TsBaseSpinEdit::OnChange, [edit] { edit->SetValue(std::clamp(edit->Value(), -100, 100)); });
    host.Focus();
    host.changes = 0;
    edit->selectAll();
    QTest::keyClicks(edit, "-");
    EXPECT_EQ(edit->text(), "-%");
    EXPECT_EQ(edit->Value(), 30);  // the last value; the text stays
    EXPECT_EQ(host.changes, 0);
    QTest::keyClicks(edit, "25");
    EXPECT_EQ(edit->text(), "-25%");
    // One change for each digit, at -2 and at -25; the minus alone gave none.
    EXPECT_EQ(host.changes, 2);
    // A number no further key brings back into the range shows the bound
    // taken from it at once; more digits keep it there.
    QTest::keyClicks(edit, "0");
    // The text would be -250, so the handler sets -100 and the field shows it, although the focus
    // has not left.
    EXPECT_EQ(edit->text(), "-100%");
    QTest::keyClicks(edit, "7");
    EXPECT_EQ(edit->text(), "-100%");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), "-100%");
    EXPECT_TRUE(edit->hasFocus());

    edit->selectAll();
    QTest::keyClicks(edit, "250");
    QTest::keyClick(edit, Qt::Key_Down);  // from 100, not from 250
    EXPECT_EQ(edit->text(), "99%");

    edit->selectAll();
    QTest::keyClicks(edit, "-");
    host.Leave();
    // A lone minus holds no number, so leaving brings back the last value, 99.
    EXPECT_EQ(edit->text(), "99%");
    edit->SetValue(5);  // not typing: set as always
    EXPECT_EQ(edit->text(), "5%");
}

TEST(IntegerSpinEdit, TextWithoutSuffixIsTidiedWhileFocused)
{
    Host<TsVqSpinEdit> host;
    host.edit->SetAddChar("%");
    // Moves the focus away explicitly, since showing the window may already have given it to the
    // edit.
    host.Leave();
    host.edit->setText("7-3");  // not focused: left alone
    EXPECT_EQ(host.edit->text(), "7-3");
    host.Focus();
    // The text lacks the suffix and the edit has the focus, so it is tidied at once: what stands
    // before the minus is dropped and the suffix added.
    host.edit->setText("8-3");  // a minus inside makes the number negative
    EXPECT_EQ(host.edit->text(), "-3%");
    EXPECT_EQ(host.edit->Value(), -3);
    host.edit->setText("0045");
    EXPECT_EQ(host.edit->text(), "45%");
    // Position 2 is right after "45", so the next digit lands in the number and not behind the
    // percent sign.
    EXPECT_EQ(host.edit->cursorPosition(), 2);  // typing goes on before the suffix
}

TEST(IntegerSpinEdit, SettingValueAndSuffix)
{
    TsVqSpinEdit edit;
    edit.setText("0%");
    edit.SetAddChar("%");
    edit.SetValue(5);
    EXPECT_EQ(edit.text(), "5%");
    int changes = 0;
    QObject::connect(&edit, &TsBaseSpinEdit::OnChange, [&] { ++changes; });
    edit.SetAddChar("°");  // equal value: the old suffix stays
    EXPECT_EQ(edit.text(), "5%");
    EXPECT_EQ(changes, 0);
    // A different value rewrites the whole text, and this is when the new suffix appears.
    edit.SetValue(6);
    EXPECT_EQ(edit.text(), "6°");
    EXPECT_EQ(changes, 1);

    edit.SetAddChar(QString(QChar(0)));  // U+0000 means no suffix
    EXPECT_EQ(edit.AddChar(), QString());

    // No range: anything goes; a range clamps what is set.
    edit.SetValue(-123456);
    EXPECT_EQ(edit.Value(), -123456);
    edit.SetMinValue(0);
    edit.SetMaxValue(10);
    edit.SetValue(50);
    EXPECT_EQ(edit.Value(), 10);
}

TEST(IntegerSpinEdit, ArrowsKeysAndWheel)
{
    Host<TsVqSpinEdit> host;
    TsVqSpinEdit* edit = host.edit;
    edit->setText("10%");
    edit->SetAddChar("%");
    edit->SetMinValue(0);
    edit->SetMaxValue(100);
    edit->SetIncrement(5);
    host.Focus();
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "15%");
    // From 15, four steps down in all: the two clicks give 10 and 5, the first key gives 0, and
    // the second would give -5 but is held at 0.
    QTest::mouseClick(edit->DownButton(), Qt::LeftButton);
    QTest::mouseClick(edit->DownButton(), Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->Value(), 0);  // clamped at the floor
    // 240 is two notches of 5 each, so the value goes from 0 to 10.
    host.Wheel(240);
    EXPECT_EQ(edit->Value(), 10);
    host.Wheel(-60);  // less than a notch
    EXPECT_EQ(edit->Value(), 10);

    // An assigned up handler replaces the step.
    int ups = 0;
    auto connection = QObject::connect(edit, &TsBaseSpinEdit::OnUpClick, [&] { ++ups; });
    QTest::mouseClick(edit->UpButton(), Qt::LeftButton);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(edit->Value(), 10);
    // Disconnected so that the handler cannot be what keeps the value at 10 in the read-only
    // checks below.
    QObject::disconnect(connection);

    edit->setReadOnly(true);
    QTest::keyClick(edit, Qt::Key_Up);
    host.Wheel(120);
    EXPECT_EQ(edit->Value(), 10);
}

TEST(IntegerSpinEdit, StepsStopAtTheLimitsOf32Bits)
{
    Host<TsVqSpinEdit> host;
    TsVqSpinEdit& edit = *host.edit;
    edit.SetIncrement(10);
    // With no range set, adding 10 here would overflow a 32-bit int. The step has to stop at the
    // largest value and not wrap round to a negative one; the lower end is checked the same way.
    edit.setText(QString::number(INT_MAX - 3));
    qvtest::Click(edit.UpButton());
    EXPECT_EQ(edit.Value(), INT_MAX);
    edit.setText(QString::number(INT_MIN + 3));
    qvtest::Click(edit.DownButton());
    EXPECT_EQ(edit.Value(), INT_MIN);
}

// ---------------------------------------------------------------- decimal

TEST(DecimalSpinEdit, ReadsPointAndCommaOnAnyLocale)
{
    // The C locale writes a point and the Russian one a comma, so each kind of text is read once
    // with its own separator and once with the other.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia)}) {
        LocaleScope scope(locale);
        const QString sep = QLocale().decimalPoint();
        TsVqDecimalSpinEdit edit;
        edit.SetAddChar(QStringLiteral(" см"));
        edit.SetMinValue(0.5);
        edit.SetMaxValue(100);
        // What follows the number is ignored, be it the set suffix, Latin letters or a suffix
        // without its space, and reading leaves the text as it was typed.
        for (const char* text : {"1.5", "1,5", "1,5 cm", "+1.5см"}) {
            edit.setText(QString::fromUtf8(text));
            EXPECT_DOUBLE_EQ(edit.Value(), 1.5) << text;
            EXPECT_EQ(edit.text(), QString::fromUtf8(text));
        }
        edit.setText("1.2.3");
        EXPECT_DOUBLE_EQ(edit.Value(), 1.5);  // the last good value
        // A failed text is rewritten in full form, with the locale's separator, two decimals and
        // the suffix.
        EXPECT_EQ(edit.text(), "1" + sep + QStringLiteral("50 см"));
        edit.setText("");
        EXPECT_DOUBLE_EQ(edit.Value(), 0.5);  // MinValue
        edit.setText("abc");
        EXPECT_DOUBLE_EQ(edit.Value(), 0.5);
        // Text without any number also reads as 0.5 but, unlike "1.2.3", is not rewritten.
        EXPECT_EQ(edit.text(), "abc");
        edit.SetValue(250);
        EXPECT_EQ(edit.text(), "100" + sep + QStringLiteral("00 см"));
    }
}

TEST(DecimalSpinEdit, DownToTheFloorAndBackUp)
{
    Host<TsVqDecimalSpinEdit> host;
    TsVqDecimalSpinEdit& edit = *host.edit;
    edit.SetMinValue(0.01);
    edit.SetMaxValue(15000);
    edit.SetIncrement(0.1);
    // A full step down from 0.05 would give -0.05, so the edit stops at 0.01 and remembers where
    // it came from. The next step up returns to 0.05, not to 0.11, and the one after is an
    // ordinary step to 0.15.
    edit.SetValue(0.05);
    qvtest::Click(edit.DownButton());
    EXPECT_DOUBLE_EQ(edit.Value(), 0.01);
    qvtest::Click(edit.DownButton());  // again at the floor: the way back is kept
    EXPECT_DOUBLE_EQ(edit.Value(), 0.01);
    qvtest::Click(edit.UpButton());
    EXPECT_DOUBLE_EQ(edit.Value(), 0.05);
    qvtest::Click(edit.UpButton());
    EXPECT_NEAR(edit.Value(), 0.15, 1e-9);

    // Already at the floor by setting: up is an ordinary step.
    edit.SetValue(0.01);
    qvtest::Click(edit.DownButton());
    qvtest::Click(edit.UpButton());
    EXPECT_NEAR(edit.Value(), 0.11, 1e-9);

    // A text change between the steps forgets the way back.
    edit.SetValue(0.05);
    qvtest::Click(edit.DownButton());
    // The number is the same as before, yet the changed text alone is enough to drop the
    // remembered 0.05.
    edit.setText("0,01");
    qvtest::Click(edit.UpButton());
    EXPECT_NEAR(edit.Value(), 0.11, 1e-9);
}

TEST(DecimalSpinEdit, TypingRules)
{
    LocaleScope scope(QLocale(QLocale::Russian, QLocale::Russia));
    Host<TsVqDecimalSpinEdit> host;
    TsVqDecimalSpinEdit* edit = host.edit;
    host.Focus();
    // Each row gives a starting text, the caret position in it, the keys typed there and the text
    // expected. With "-5" and the caret at 1, typing ",7" goes in between the minus and the 5 and
    // gives "-,75".
    struct Case {
        const char* start;
        int caret;
        const char* typed;
        const char* result;
    } cases[] = {
        {"", 0, "-1.5", "-1,5"},      // a point becomes the locale's comma
        {"", 0, "2,5,1", "2,51"},     // a second separator is refused
        {"", 0, "1.2.3", "1,23"},
        {"-5", 0, ",", "-5"},         // separator before the minus
        {"-5", 1, ",7", "-,75"},
        {"5", 1, "-", "5"},           // minus only at the start...
        {"5", 0, "-", "-5"},
        {"-5", 0, "+", "-5"},         // ...of an unsigned text
        {"5", 0, "+", "+5"},
        {"1", 1, "x2", "12"},         // letters are discarded
    };
    for (const Case& c : cases) {
        edit->setText(QString::fromUtf8(c.start));
        // Must follow setText, which puts the caret at the end.
        edit->setCursorPosition(c.caret);
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.result)) << c.start << " + " << c.typed;
    }

    // With no decimal places the separator is refused altogether, so "3,5" ends up as 35.
    edit->SetDecimalPlaces(0);
    edit->setText("");
    QTest::keyClicks(edit, "3,5");
    EXPECT_EQ(edit->text(), "35");

    // Turning the editor off stops typing and deleting, but the arrow keys still step the value.
    edit->SetEditorEnabled(false);
    QTest::keyClicks(edit, "9");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "35");
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "36");
}

TEST(DecimalSpinEdit, ChangeAddsSuffixAndKeepsCaret)
{
    LocaleScope scope(QLocale(QLocale::Russian, QLocale::Russia));
    Host<TsVqDecimalSpinEdit> host;
    TsVqDecimalSpinEdit* edit = host.edit;
    edit->SetAddChar(QStringLiteral(" см"));  // rewrites the empty text as "0,00 см"
    edit->SetMinValue(0);
    edit->SetMaxValue(10);
    host.Focus();
    edit->setText("5");
    // The suffix is added but the number is left alone; it is not padded to "5,00" during editing.
    EXPECT_EQ(edit->text(), QStringLiteral("5 см"));
    host.changes = 0;
    edit->setText("");
    EXPECT_EQ(host.changes, 0);  // an empty text fires nothing

    QTest::keyClicks(edit, "1.25");
    EXPECT_EQ(edit->text(), QStringLiteral("1,25 см"));
    // Position 4 is right after "1,25" and before the suffix, although the suffix is put back as
    // the text changes.
    EXPECT_EQ(edit->cursorPosition(), 4);
    EXPECT_DOUBLE_EQ(edit->Value(), 1.25);

    edit->selectAll();
    QTest::keyClicks(edit, "12");
    // 12 is above the maximum of 10 but stays on show while the focus is in the field.
    EXPECT_EQ(edit->text(), QStringLiteral("12 см"));
    host.Leave();
    EXPECT_DOUBLE_EQ(edit->Value(), 10);  // clamped on leaving
    EXPECT_EQ(edit->text(), QStringLiteral("10,00 см"));

    // A new number of places rewrites the text at once, without waiting for a new value.
    edit->SetDecimalPlaces(1);
    EXPECT_EQ(edit->text(), QStringLiteral("10,0 см"));
}

TEST(DecimalSpinEdit, TypingStaysUntilLeavingOrEnter)
{
    LocaleScope scope(QLocale(QLocale::Russian, QLocale::Russia));
    Host<TsVqDecimalSpinEdit> host;
    TsVqDecimalSpinEdit* edit = host.edit;
    edit->SetMinValue(-10);
    edit->SetMaxValue(10);
    edit->SetDecimalPlaces(1);
    edit->SetAddChar(" см");
    edit->SetValue(2);
    // Sets the value just read. If SetValue reformatted a text being typed, "-1" would become
    // "-1,0" before the next key and the rest of the number would go wrong.
    QObject::connect(edit, &TsBaseSpinEdit::OnChange, [edit] { edit->SetValue(edit->Value()); });
    host.Focus();
    host.changes = 0;
    edit->selectAll();
    QTest::keyClicks(edit, "-");
    EXPECT_EQ(edit->text(), "- см");
    EXPECT_EQ(host.changes, 0);
    EXPECT_DOUBLE_EQ(edit->Value(), 2);
    QTest::keyClicks(edit, "1.5");
    EXPECT_EQ(edit->text(), "-1,5 см");
    // Beyond the range: the bound taken shows at once.
    edit->selectAll();
    QTest::keyClicks(edit, "12.5");
    // 12 is already beyond 10, so the bound replaces it; the point and the 5 typed after it do not
    // change the result.
    EXPECT_EQ(edit->text(), "10,0 см");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), "10,0 см");
    edit->selectAll();
    // Leaves the field without a number, so the minus typed next has to fall back to 10 when the
    // focus leaves.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "-");
    host.Leave();
    EXPECT_EQ(edit->text(), "10,0 см");
}

TEST(DecimalSpinEdit, WheelAndReadOnly)
{
    Host<TsVqDecimalSpinEdit> host;
    TsVqDecimalSpinEdit* edit = host.edit;
    edit->SetIncrement(0.5);
    edit->SetValue(1);
    // Two notches down at 0.5 each take the value from 1 to 0. Read-only then has to block both
    // the button and the wheel.
    host.Wheel(-240);
    EXPECT_DOUBLE_EQ(edit->Value(), 0);
    edit->setReadOnly(true);
    qvtest::Click(edit->UpButton());
    host.Wheel(120);
    EXPECT_DOUBLE_EQ(edit->Value(), 0);
}

// ---------------------------------------------------------------- decimal spin box

TEST(DecimalSpinBox, TakesAPointOrACommaOnAnyLocale)
{
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia)}) {
        LocaleScope scope(locale);
        QWidget window;
        auto* box = new TDecimalSpinBox(&window);
        // QDoubleSpinBox rounds its range to the decimals set, and a minimum of 0.01 needs two of
        // them.
        box->setDecimals(2);
        box->setRange(0.01, 15000);
        window.show();
        ASSERT_TRUE(qvtest::Activate(&window));
        box->setFocus();
        for (const char* typed : {"3.5", "3,5"}) {
            // Names the locale and the keys in a failure message, as the same checks run four
            // times.
            SCOPED_TRACE(locale.name().toStdString() + " " + typed);
            // Selects the old number so that the typed one replaces it and is not appended.
            box->selectAll();
            QTest::keyClicks(box, typed);
            EXPECT_DOUBLE_EQ(box->value(), 3.5);
            // The separator comes out as the locale's own whichever was typed, and the text is not
            // padded to two decimals while it is being edited.
            EXPECT_EQ(box->text(), QStringLiteral("3") + locale.decimalPoint() + QStringLiteral("5"));
        }
    }
}
