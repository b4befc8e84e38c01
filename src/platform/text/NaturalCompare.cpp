#include "platform/text/NaturalCompare.h"

#include <algorithm>
#include <limits>

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The digit run starting at i as a number, saturating at the largest one.
qint64 DigitRun(const QString& s, qsizetype i, qsizetype& length)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    length = 0;
    while (i + length < s.size() && IsDigit(s.at(i + length))) {
        const int digit = s.at(i + length).unicode() - '0';
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
        ++length;
    }
    return value;
}

}  // namespace

int NaturalCompare(const QString& first, const QString& second)
{
    QString a = first.toLower();
    QString b = second.toLower();
    if (a.trimmed() == b.trimmed())
        return 0;
    if (a.isEmpty())
        return -1;
    if (b.isEmpty())
        return 1;
    a.replace(QLatin1Char('_'), QLatin1Char(' '));
    b.replace(QLatin1Char('_'), QLatin1Char(' '));
    const qsizetype longer = std::max(a.size(), b.size());
    qsizetype i = 0;
    while (i < longer) {
        const QChar ca = i < a.size() ? a.at(i) : QChar(0);
        const QChar cb = i < b.size() ? b.at(i) : QChar(0);
        if (IsDigit(ca) && IsDigit(cb)) {
            qsizetype la = 0, lb = 0;
            const qint64 na = DigitRun(a, i, la);
            const qint64 nb = DigitRun(b, i, lb);
            if (na != nb)
                return na < nb ? -1 : 1;
            i += std::min(la, lb);
        } else {
            if (ca != cb)
                return ca.unicode() < cb.unicode() ? -1 : 1;
            ++i;
        }
    }
    return 0;
}
