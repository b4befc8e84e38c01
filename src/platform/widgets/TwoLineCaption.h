#pragma once

#include <QString>

class QFontMetrics;

// A caption too wide for `width` pixels on two lines, broken at the blank,
// slash or hyphen that leaves the wider line narrowest (a blank is dropped,
// a slash or hyphen stays at the end of the first line). A caption that fits
// comes back as it is; width 0 always breaks a caption of several words.
QString TwoLineCaption(const QString& caption, const QFontMetrics& metrics, int width);
