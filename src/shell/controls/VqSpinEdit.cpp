#include "shell/controls/VqSpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

#include "shell/controls/SpinText.h"

namespace {

// A suffix made of the single character U+0000 means "no suffix".
QString CleanAddChar(const QString& value)
{
    return value == QString(QChar(0)) ? QString() : value;
}

// Whole wheel notches in the event; partial notches count as none.
int WheelSteps(const QWheelEvent* event)
{
    return event->angleDelta().y() / 120;
}

// Writes the text only when it differs, so that rewriting a text with itself
// fires no change.
void WriteText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// A text that holds no digit yet ("", "-", "-%"): a number the user has
// only begun to type. It is kept as it stands and stands for nothing.
bool HoldsNoNumber(const QString& text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

// Control-key chords (Ctrl+A, Ctrl+C...) are commands, not characters typed.
bool IsCommandChord(const QKeyEvent* event)
{
    return (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

}  // namespace

// ---------------------------------------------------------------- integer

TsVqSpinEdit::TsVqSpinEdit(QWidget* parent) : TsBaseSpinEdit(parent)
{
    FLastGoodValue = 0;  // the value of the empty initial text
}

bool TsVqSpinEdit::Typing() const
{
    return hasFocus() && IsEdited();
}

bool TsVqSpinEdit::EndsWithAddChar(const QString& text) const
{
    return !FAddChar.isEmpty() && text.endsWith(FAddChar, Qt::CaseSensitive);
}

QString TsVqSpinEdit::TextTrim() const
{
    return SpinTextTrim(text(), SpinDecimalSeparator());
}

int TsVqSpinEdit::Value()
{
    const QString current = text();
    if (!current.isEmpty() && current != FAddChar) {
        const QString number = NormalizeSpinText(SpinTextTrim(current, SpinDecimalSeparator(), true), false);
        if (number.isEmpty())
            return 0;
        int parsed = 0;
        if (ParseSpinInteger(number, parsed)) {
            FLastGoodValue = parsed;
            return parsed;
        }
        const int good = ClampSpinValue(FLastGoodValue, FMinValue, FMaxValue);
        // A lone sign is a number being typed: it keeps its text.
        if (!HoldsNoNumber(number))
            WriteText(this, QString::number(good) + FAddChar);
        return good;
    }
    if (current.isEmpty() || !FNilAddChar)
        return 0;
    WriteText(this, QStringLiteral("0") + FAddChar);
    return 0;
}

void TsVqSpinEdit::SetValue(int value)
{
    const int current = Value();
    if (value == current)
        return;
    // A slider following what is being typed sets the value the text
    // already stands for: the typing stays as it is, unless no further key
    // can bring it into the range; then the box shows the bound in use.
    const bool typing = Typing();
    if (typing && (HoldsNoNumber(text()) ||
                   (ClampSpinValue(current, FMinValue, FMaxValue) == ClampSpinValue(value, FMinValue, FMaxValue) &&
                    !TypedBeyondReach(current, FMinValue, FMaxValue))))
        return;
    WriteValue(value);
    if (typing)
        setCursorPosition(int(text().size() - FAddChar.size()));
}

void TsVqSpinEdit::WriteValue(int value)
{
    FLastGoodValue = ClampSpinValue(value, FMinValue, FMaxValue);
    WriteText(this, QString::number(FLastGoodValue) + FAddChar);
}

void TsVqSpinEdit::SetAddChar(const QString& value)
{
    const QString clean = CleanAddChar(value);
    if (clean == FAddChar)
        return;
    const int current = Value();
    FAddChar = clean;
    SetValue(current);
}

void TsVqSpinEdit::StepBy(long long steps)
{
    // An arrow steps from what the text stands for within the range, also
    // while a value beyond it is being typed.
    const int current = Value();
    const int from = Typing() ? ClampSpinValue(current, FMinValue, FMaxValue) : current;
    long long target = static_cast<long long>(from) + steps * FIncrement;
    target = std::clamp<long long>(target, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    if (target != current)
        WriteValue(static_cast<int>(target));
}

void TsVqSpinEdit::UpClick()
{
    if (isReadOnly())
        QApplication::beep();
    else if (IsUpClickAssigned())
        emit OnUpClick();
    else
        StepBy(1);
}

void TsVqSpinEdit::DownClick()
{
    if (isReadOnly())
        QApplication::beep();
    else if (IsDownClickAssigned())
        emit OnDownClick();
    else
        StepBy(-1);
}

void TsVqSpinEdit::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // A read-only edit refuses its arrows; the wheel must not change it either.
    if (!isReadOnly())
        StepBy(WheelSteps(event));
}

void TsVqSpinEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    if (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down && !IsCommandChord(event) && !typed.isEmpty() &&
        typed.at(0).isPrint()) {
        const bool allowed = std::all_of(typed.begin(), typed.end(),
                                         [](QChar c) { return c == '-' || (c >= '0' && c <= '9'); });
        if (!allowed) {
            event->accept();
            return;
        }
    }
    TsBaseSpinEdit::keyPressEvent(event);
}

void TsVqSpinEdit::Change()
{
    // Nothing to show for a number not begun yet ("", "-"): no change event.
    if (!(Typing() && HoldsNoNumber(text())))
        TsBaseSpinEdit::Change();
    const QString current = text();
    if (!hasFocus() || (FAddChar.isEmpty() && !FNilAddChar) || current.isEmpty() || EndsWithAddChar(current))
        return;
    const QString number = NormalizeSpinText(current, true);
    const QString rewritten = number + FAddChar;
    if (rewritten == current)
        return;
    setText(rewritten);
    // Keep typing in front of the suffix, not after it.
    setCursorPosition(int(number.size()));
}

void TsVqSpinEdit::DoExit()
{
    const int current = Value();
    const int clamped = ClampSpinValue(current, FMinValue, FMaxValue);
    // What was typed is tidied now: clamped, and a text with no number yet
    // back to the last value.
    if (clamped != current || (IsEdited() && HoldsNoNumber(text())))
        WriteValue(clamped);
}

// ---------------------------------------------------------------- decimal

TsVqDecimalSpinEdit::TsVqDecimalSpinEdit(QWidget* parent) : TsBaseSpinEdit(parent)
{
    FOldValue = FMinValue;
}

double TsVqDecimalSpinEdit::Clamp(double value) const
{
    return ClampSpinValue(value, FMinValue, FMaxValue);
}

QString TsVqDecimalSpinEdit::TextTrim() const
{
    return SpinTextTrim(text(), SpinDecimalSeparator());
}

double TsVqDecimalSpinEdit::Value()
{
    const QString current = text();
    if (current.isEmpty())
        return FMinValue;
    const QChar separator = SpinDecimalSeparator();
    const QString cut = SpinTextTrim(current, separator);
    if (cut.isEmpty())
        return FMinValue;
    double parsed = 0;
    if (ParseSpinDecimal(FilterNumberText(cut, separator), parsed)) {
        FOldValue = parsed;
        return parsed;
    }
    const double good = Clamp(FOldValue);
    // A lone sign or separator is a number being typed: it keeps its text.
    if (!HoldsNoNumber(cut))
        WriteText(this, FormatSpinDecimal(good, fDecimalPlaces, separator) + FAddChar);
    return good;
}

void TsVqDecimalSpinEdit::SetValue(double value)
{
    NextUpExists = false;
    // A slider following what is being typed sets the value the text
    // already stands for: the typing stays as it is.
    // A number no further key can bring into the range shows the bound in
    // use at once.
    const bool typing = hasFocus() && IsEdited();
    if (typing &&
        (HoldsNoNumber(text()) || (Clamp(Value()) == Clamp(value) && !TypedBeyondReach(Value(), FMinValue, FMaxValue))))
        return;
    WriteValue(value);
    if (typing)
        setCursorPosition(int(text().size() - FAddChar.size()));
}

void TsVqDecimalSpinEdit::WriteValue(double value)
{
    // The value shown is the one a text being typed falls back to.
    FOldValue = Clamp(value);
    WriteText(this, FormatSpinDecimal(FOldValue, fDecimalPlaces, SpinDecimalSeparator()) + FAddChar);
}

void TsVqDecimalSpinEdit::SetDecimalPlaces(int value)
{
    if (value == fDecimalPlaces)
        return;
    fDecimalPlaces = value;
    SetValue(Clamp(Value()));
}

void TsVqDecimalSpinEdit::SetAddChar(const QString& value)
{
    const QString clean = CleanAddChar(value);
    if (clean == FAddChar)
        return;
    const double current = Value();
    FAddChar = clean;
    SetValue(current);
}

void TsVqDecimalSpinEdit::UpClick()
{
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    if (IsUpClickAssigned()) {
        emit OnUpClick();
        return;
    }
    if (NextUpExists)
        WriteValue(NextUpValue);
    else
        WriteValue(Clamp(Value()) + FIncrement);
    NextUpExists = false;
}

void TsVqDecimalSpinEdit::DownClick()
{
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    if (IsDownClickAssigned()) {
        emit OnDownClick();
        return;
    }
    // A down step that stops at the floor remembers where it came from, so
    // that the next up step returns there instead of to floor + step. Pressing
    // down again at the floor keeps that place; a value that was already at
    // the floor (typed or set) has no place to return to.
    const bool wasPending = NextUpExists;
    NextUpExists = false;
    const double current = Clamp(Value());
    if (HasRange() && FMinValue > current - FIncrement) {
        bool pending = wasPending;
        if (current != FMinValue) {
            NextUpValue = current;
            pending = true;
        }
        WriteValue(current - FIncrement);
        NextUpExists = pending;
    } else {
        WriteValue(current - FIncrement);
    }
}

void TsVqDecimalSpinEdit::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!isReadOnly()) {
        NextUpExists = false;
        WriteValue(Clamp(Value()) + WheelSteps(event) * FIncrement);
    }
}

bool TsVqDecimalSpinEdit::AcceptsChar(QChar c) const
{
    const QString current = text();
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    const auto signAtOrAfterCaret = [&] {
        for (qsizetype i = caret; i < current.size(); ++i)
            if (current.at(i) == '+' || current.at(i) == '-')
                return true;
        return false;
    };
    const QChar separator = SpinDecimalSeparator();
    if (c == '.' || c == ',' || c == separator) {
        if (fDecimalPlaces <= 0)
            return false;
        if (current.contains('.') || current.contains(',') || current.contains(separator))
            return false;
        return !signAtOrAfterCaret();
    }
    if (c == '+' || c == '-')
        return caret == 0 && !current.contains('+') && !current.contains('-');
    return c >= '0' && c <= '9';
}

void TsVqDecimalSpinEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || IsCommandChord(event) || typed.isEmpty() ||
        !typed.at(0).isPrint()) {
        TsBaseSpinEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!EditorEnabled() || isReadOnly())
        return;
    for (const QChar c : typed) {
        if (!AcceptsChar(c))
            continue;
        // A point and a comma both mean the separator; the text always
        // shows the locale's one.
        if (c == '.' || c == ',')
            insert(QString(SpinDecimalSeparator()));
        else
            insert(QString(c));
    }
}

void TsVqDecimalSpinEdit::Change()
{
    const QString current = text();
    if (current.isEmpty())
        return;
    // Nothing to show for a number not begun yet ("-", ","): no change
    // event, but the suffix follows as for any text.
    if (!(hasFocus() && IsEdited() && HoldsNoNumber(current)))
        TsBaseSpinEdit::Change();
    NextUpExists = false;
    const QString now = text();
    if (!hasFocus() || FAddChar.isEmpty() || now.endsWith(FAddChar, Qt::CaseSensitive))
        return;
    const int caret = cursorPosition();
    const QString number = NormalizeSpinText(now, false);
    const QString rewritten = number + FAddChar;
    if (rewritten == now)
        return;
    setText(rewritten);
    setCursorPosition(std::min(caret, int(number.size())));
}

void TsVqDecimalSpinEdit::DoExit()
{
    const double current = Value();
    const double clamped = Clamp(current);
    if (clamped != current || (IsEdited() && HoldsNoNumber(text()))) {
        NextUpExists = false;
        WriteValue(clamped);
    }
}
