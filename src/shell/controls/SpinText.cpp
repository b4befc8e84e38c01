/*
 * Text and number helpers for spin edits, free functions that keep no state. Some cut or clean
 * typed text, others parse it or format a value back, and two judge a typed number against a range
 * or against the value taken. The parsers return false on failure and leave `out` unwritten.
 */
#include "shell/controls/SpinText.h"

#include <QLocale>

#include <cmath>
#include <limits>

QChar SpinDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar('.') : point.at(0);
}

QString SpinTextTrim(const QString& text, QChar separator, bool allowColon)
{
    // Stops at the first character that does not fit, so "12.5 mm" gives "12.5"; FilterNumberText
    // instead drops such characters and reads on.
    qsizetype n = 0;
    for (; n < text.size(); ++n) {
        const QChar c = text.at(n);
        const bool keep = c == '+' || c == ',' || c == '-' || c == '.' || (c >= '0' && c <= '9') ||
                          c == separator || (allowColon && c == ':');
        if (!keep)
            break;
    }
    return text.left(n);
}

QString NormalizeSpinText(QString text, bool moveMinus)
{
    // The last character is spared, so "007" becomes "7" and "00" stays "0".
    while (text.size() >= 2 && text.at(0) == '0')
        text.remove(0, 1);
    if (moveMinus) {
        while (text.size() >= 2) {
            const qsizetype minus = text.indexOf('-', 1);
            if (minus < 0)
                break;
            // Everything before a later minus goes, so "12-5" becomes "-5".
            text.remove(0, minus);
        }
    }
    return text;
}

bool ParseSpinInteger(const QString& text, int& out)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-')) {
        negative = text.at(i) == '-';
        ++i;
    }
    if (i >= text.size())
        return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c.unicode() - '0');
        // Checked per digit so that long input cannot overflow the sum. The limit is one above the
        // int maximum because "-2147483648" is valid; without the sign that number fails the range
        // check below.
        if (value > 2147483648LL)
            return false;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(value);
    return true;
}

QString FilterNumberText(const QString& text, QChar separator)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == '.' || c == ',' || c == separator)
            result.append(separator);
        else if (c == '+' || c == '-' || (c >= '0' && c <= '9'))
            result.append(c);
    }
    return result;
}

bool ParseSpinDecimal(const QString& text, double& out)
{
    qsizetype i = 0;
    QByteArray ascii;
    if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-')) {
        if (text.at(i) == '-')
            ascii.append('-');
        ++i;
    }
    bool digits = false;
    bool separator = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= '0' && c <= '9') {
            ascii.append(char(c.unicode()));
            // A sign or separator alone has no digit and is refused further down.
            digits = true;
        } else if ((c == '.' || c == ',' || c == SpinDecimalSeparator()) && !separator) {
            ascii.append('.');
            separator = true;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    bool ok = false;
    const double value = ascii.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

QString FormatSpinDecimal(double value, int places, QChar separator)
{
    if (places < 0)
        places = 0;
    QString text = QString::number(value, 'f', places);
    if (text.startsWith('-')) {
        // Rounding can leave a minus on zero: -0.04 with one place gives "-0.0", shown as "0.0".
        bool allZero = true;
        for (qsizetype i = 1; i < text.size() && allZero; ++i)
            allZero = text.at(i) == '0' || text.at(i) == '.';
        if (allZero)
            text.remove(0, 1);
    }
    text.replace('.', separator);
    return text;
}

bool TypedBeyondReach(double typed, double lo, double hi)
{
    if (lo == hi)
        return false;
    // A number counts only where more digits would take it further away: 20000 in 1..15000 does,
    // but 0 in 1..100 does not.
    return (typed > hi && hi >= 0) || (typed < lo && lo <= 0);
}

bool TypedTextShows(const QString& text, double taken)
{
    double value = 0;
    // Text without a number counts as showing the value.
    if (!ParseSpinDecimal(text.trimmed(), value))
        return true;
    return value == taken;
}

bool ParseTypedWholeNumber(const QString& text, int& out)
{
    double value = 0;
    if (!ParseSpinDecimal(text.trimmed(), value))
        return false;
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The range check must precede
    // the cast, which is undefined for values an int cannot hold.
    const double rounded = std::round(value);
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(rounded);
    return true;
}
