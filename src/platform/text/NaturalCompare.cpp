#include "platform/text/NaturalCompare.h"

#include <limits>

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The digit run starting at i as a number, -1 when it does not fit 64 bits.
qint64 DigitRun(const QString& s, qsizetype i, qsizetype& length)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    bool overflow = false;
    length = 0;
    while (i + length < s.size() && IsDigit(s.at(i + length))) {
        const int digit = s.at(i + length).unicode() - '0';
        if (value > (kMax - digit) / 10)
            overflow = true;
        else if (!overflow)
            value = value * 10 + digit;
        ++length;
    }
    return overflow ? -1 : value;
}

// Lower case, the ends trimmed (every code up to the blank), then "_" as a
// blank. Trimming first keeps the rules one order: "_a" is " a" and stays
// apart from "a", while " a" is "a".
QString Canonical(const QString& name)
{
    QString s = name.toLower();
    qsizetype from = 0, to = s.size();
    while (from < to && s.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && s.at(to - 1).unicode() <= 0x20)
        --to;
    s = s.mid(from, to - from);
    s.replace(QLatin1Char('_'), QLatin1Char(' '));
    return s;
}

int Sign(qint64 v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

int NaturalCompare(const QString& first, const QString& second)
{
    const QString a = Canonical(first), b = Canonical(second);
    // Each name walks with its own position, so equal numbers written with
    // different digit counts ("07", "7") leave the rest of the names lined up.
    int runLengths = 0;
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a.at(i)) && IsDigit(b.at(j))) {
            qsizetype la = 0, lb = 0;
            const qint64 na = DigitRun(a, i, la), nb = DigitRun(b, j, lb);
            if (na != nb)
                return na < nb ? -1 : 1;
            if (runLengths == 0)
                runLengths = Sign(la - lb);
            i += la;
            j += lb;
            continue;
        }
        // A digit against any other character compares by code, which puts
        // every number where the digits stand among the characters.
        if (a.at(i) != b.at(j))
            return a.at(i).unicode() < b.at(j).unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    if (runLengths != 0)
        return runLengths;
    return Sign(first.compare(second));
}
