/*
 * Measures both halves of a too wide caption at every possible break and keeps the break with the
 * narrowest wider half.
 */
#include "platform/widgets/TwoLineCaption.h"

#include <QFontMetrics>

#include <algorithm>
#include <climits>

QString TwoLineCaption(const QString& caption, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(caption) <= width)
        return caption;
    // A break at a blank drops the blank; one after a slash or a hyphen keeps it.
    QString best = caption;
    int bestWidth = INT_MAX;
    // The last character is never a break, so the second line is not empty.
    for (int i = 0; i + 1 < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c != QLatin1Char(' ') && c != QLatin1Char('/') && c != QLatin1Char('-'))
            continue;
        const QString first = c == QLatin1Char(' ') ? caption.left(i) : caption.left(i + 1);
        const QString second = caption.mid(i + 1);
        const int w = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        // Of equal breaks the first stays; without any break the caption comes back whole.
        if (w < bestWidth) {
            bestWidth = w;
            best = first + QLatin1Char('\n') + second;
        }
    }
    return best;
}
