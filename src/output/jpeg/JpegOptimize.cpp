/*
 * Works out picture sizes in kilobytes and the text that shows them.
 */
#include "output/jpeg/JpegOptimize.h"

#include <cmath>

int KilobytesOf(double bytes) { return int(std::nearbyint(bytes / 1024.0)); }

// Doubles keep large products from overflowing int; 1000 x 1000 gives 3000000 bytes, so 2930.
int UncompressedKilobytes(int width, int height) { return KilobytesOf(double(width) * double(height) * 3.0); }

QString JpegSizeText(int kilobytes, int quality)
{
    return QStringLiteral("Размер ") + QLatin1Char(' ') + QString::number(kilobytes) + QLatin1Char(' ') +
           QStringLiteral(" Kb при качестве ") + QLatin1Char(' ') + QString::number(quality) + QLatin1Char('%');
}
