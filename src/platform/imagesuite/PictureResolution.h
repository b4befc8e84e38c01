#pragma once

// The resolution a picture counts as when its file gives none (a screen's):
// a JFIF header without a unit gives only an aspect ratio, never 1 DPI.
constexpr double DefaultPictureDpi = 96.0;
