#pragma once

#include <array>

// The zoom percentages every zoom button, zoom slider and mouse wheel steps
// through. Steps are numbered from 1 (a zoom track bar runs 1..26).
inline constexpr std::array<int, 26> ZoomSteps = {1,   2,   5,   10,  20,  30,  40,  50,  60,
                                                  70,  80,  90,  100, 120, 150, 200, 300, 400,
                                                  500, 600, 700, 800, 900, 1000, 1100, 1200};
inline constexpr int ZoomStepCount = int(ZoomSteps.size());

// The zoom last set by any zoom control, in percent; 100 at start-up.
extern double CurrentZoom;

// The percentage of step Index; 1 below step 1, 1200 above step 26.
int ZoomStepValue(int index);

// Stores Zoom in CurrentZoom and returns the number of the step nearest to
// it (the lower one of two equally near); 0 for a zoom nearer to 0 than to
// the first step.
int ZoomStepIndexOf(double zoom);

// Whether Position differs from the first step above CurrentZoom (26 when no
// step is above it).
bool NextZoomStepDiffers(int position);

// Whether Position differs from the last step below CurrentZoom (1 when no
// step is below it).
bool PrevZoomStepDiffers(int position);

// Where a zoom-in and a zoom-out press lead from Zoom: the first step above
// it (1200 when none is) and the last step below it (1 when none is). A zoom
// within a millionth of a percent of a step counts as standing on it.
int ZoomStepAbove(double zoom);
int ZoomStepBelow(double zoom);
