#pragma once

#include <QChar>
#include <QString>

// Text rules of the spin edits, kept apart from the widgets so that they can
// be checked on their own. The number of a spin edit lives only in its text
// ("250%", "1,50 см"); these helpers cut, tidy, parse and write that text.

// A range whose bounds are equal means "no range": the value is returned as is.
template <typename T>
T ClampSpinValue(T value, T minValue, T maxValue)
{
    if (minValue == maxValue)
        return value;
    if (value < minValue)
        return minValue;
    if (value > maxValue)
        return maxValue;
    return value;
}

// The decimal separator of the current locale (QLocale's default locale).
QChar SpinDecimalSeparator();

// Cuts the text before its first character that is not "+", ",", "-", ".",
// a digit or `separator`; with allowColon ":" is kept as well.
QString SpinTextTrim(const QString& text, QChar separator, bool allowColon = false);

// Removes leading "0" characters while the text is at least 2 long. With
// moveMinus, a "-" after the first character then drops everything before it
// (a minus typed in the middle makes the number negative).
QString NormalizeSpinText(QString text, bool moveMinus);

// A decimal integer with an optional sign, within 32 bits; anything else fails.
bool ParseSpinInteger(const QString& text, int& out);

// Keeps signs, digits and separators; ".", "," and `separator` all become
// `separator`.
QString FilterNumberText(const QString& text, QChar separator);

// [sign] digits [separator digits], at least one digit; "." and "," both
// count as the separator, but only one of them may appear.
bool ParseSpinDecimal(const QString& text, double& out);

// Fixed notation with `places` decimals and `separator`; never "-0,00".
QString FormatSpinDecimal(double value, int places, QChar separator);

// A number being typed that no further key can bring back into lo..hi: it is
// beyond the range's far side (more digits only move it further), so the
// value taken from it is the nearest bound at once. A number short of the
// range ("5" on the way to "50" in 10..100) is not.
bool TypedBeyondReach(double typed, double lo, double hi);

// Whether the text being typed into a value box may stay as it stands while
// `taken` is the value the box's slider took from it: it holds no number yet
// or it stands for exactly that value. Otherwise ("3.5" taken as 4, "250" as
// 180) the box shows the value taken.
bool TypedTextShows(const QString& text, double taken);

// A number typed into a value box kept in whole units ("3.5" and "3,5" turn
// into 4, half away from zero). False while no digit has been typed ("",
// "-") and for anything else that is no number.
bool ParseTypedWholeNumber(const QString& text, int& out);
