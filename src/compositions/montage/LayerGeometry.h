#pragma once

// Pure size and angle rules of the montage's layers.

#include <QSize>

class TBitmap32;

// The angle in -180..180 for any angle: rounded, whole turns taken off
// towards 0, then above 180 the same turn the other way (200 -> -160).
int GetUseabilityAngle(double badAngle);

// The work-copy limits for a screen: the smaller of 70 % of the screen
// side and 1920 x 1080; 1920 x 1080 when the screen size is unknown.
QSize MinPrevSize(const QSize& screen);
// True when a picture fits within the limits on both sides.
bool IsNornmalSizeIE(const QSize& picture, const QSize& minPrev);
// The work copy's size: the long axis only is brought to its limit (the
// other side follows the proportions and may exceed its own limit).
QSize WorkCopySize(const QSize& picture, const QSize& minPrev);
// The largest size of the picture's proportions within box (at least 1 x 1).
QSize FitInBox(const QSize& picture, const QSize& box);

// The picture turned by angle degrees (counter-clockwise on screen) about
// its centre with bilinear sampling onto a transparent background, grown to
// hold the turned corners; the edges fade out (anti-aliased), keeping their
// colour (the samples weigh colours by their alpha). Row-parallel.
TBitmap32 RotateBitmapAA(const TBitmap32& src, double angle);
