/*
 * Converts between zoom percentages and step numbers by scanning the ascending ZoomSteps table.
 * ZoomStepIndexOf() also stores the zoom it is given, and the two Differs functions answer for
 * whatever CurrentZoom holds at that moment.
 */
#include "shell/controls/ZoomSteps.h"

#include <cmath>

double CurrentZoom = 100.0;

int ZoomStepValue(int index)
{
    if (index < 1)
        return ZoomSteps.front();
    if (index > ZoomStepCount)
        return ZoomSteps.back();
    return ZoomSteps[index - 1];
}

int ZoomStepIndexOf(double zoom)
{
    CurrentZoom = zoom;
    // Walk up the table while the distance does not grow; the step before the
    // first growth is the nearest. Before step 1 the distance is the one to 0.
    double previous = std::fabs(zoom);
    for (int i = 0; i < ZoomStepCount; ++i) {
        const double distance = std::fabs(zoom - ZoomSteps[i]);
        // For zoom 130 the distance falls to 10 at 120 and grows to 20 at 150; i is then 14, which
        // is the 1-based number of step 120.
        if (distance > previous)
            return i;
        previous = distance;
    }
    return ZoomStepCount;
}

bool NextZoomStepDiffers(int position)
{
    int next = ZoomStepCount;
    for (int i = 0; i < ZoomStepCount; ++i) {
        if (ZoomSteps[i] > CurrentZoom) {
            next = i + 1;
            break;
        }
    }
    return position != next;
}

bool PrevZoomStepDiffers(int position)
{
    int prev = 1;
    for (int i = ZoomStepCount - 1; i >= 0; --i) {
        if (ZoomSteps[i] < CurrentZoom) {
            prev = i + 1;
            break;
        }
    }
    return position != prev;
}

int ZoomStepAbove(double zoom)
{
    // The margin keeps a rounded zoom such as 99.9999999 from yielding 100 again; it leads on to
    // 120.
    for (int step : ZoomSteps)
        if (step > zoom + 1e-6)
            return step;
    return ZoomSteps.back();
}

int ZoomStepBelow(double zoom)
{
    for (auto it = ZoomSteps.rbegin(); it != ZoomSteps.rend(); ++it)
        if (*it < zoom - 1e-6)
            return *it;
    return ZoomSteps.front();
}
