#pragma once

#include <array>
#include <cstdint>

#include "corrections/levels/GimpLut.h"

class QString;
class TBitmap32;
class TGimpHistogram32;
class TOperationValues;

// Levels of five channels (0 value, 1 red, 2 green, 3 blue, 4 alpha): black
// and white input points, a midtone gamma and black and white output points.
struct TLevels {
    double gamma[5];
    int low_input[5];
    int high_input[5];
    int low_output[5];
    int high_output[5];
    // Input transfer tables, for drawing the input bar.
    uint8_t input[5][256];

    TLevels() { levels_init(); }
    void levels_init();
    void levels_channel_reset(int channel);
    // Automatic levels: for a colour picture the value channel is reset and
    // red, green and blue are stretched so that about 0.6 % of the pixels
    // fall at each end; otherwise only the value channel is stretched. A
    // channel of a single level has nothing to stretch and stays neutral.
    void levels_stretch(const TGimpHistogram32* hist, bool is_color);
    void levels_calculate_transfers();
    // Maps x (0..1) through the colour channel's settings and then the value
    // channel's; the result is not clamped.
    double levels_lut_func(int n_channels, int channel, double value) const;
};

// The three tables (red, green, blue) that apply the levels.
TGimpLut LevelsLut(const TLevels& levels);
// Applies the levels to the picture in place (row-parallel).
void ApplyLevels(TBitmap32& picture, const TLevels& levels);

// The gamma up-down: positions 1..100 give 0.1..10, position 10 gives 1.
constexpr int kGammaPositionMin = 1;
constexpr int kGammaPositionMax = 100;
double GammaFromPosition(int position);
int GammaPosition(double gamma);
// The gamma the up-down can store (one decimal step), so what is shown is
// what a macro replays.
double SnapGamma(double gamma);

// The five up-down positions of one channel, in the macro's order.
struct TLevelsChannelPositions {
    int lowInput = 0;
    int gamma = 10;
    int highInput = 255;
    int lowOutput = 0;
    int highOutput = 255;
};
// Value, red, green, blue.
using TLevelsPositions = std::array<TLevelsChannelPositions, 4>;
TLevelsChannelPositions ChannelPositions(const TLevels& levels, int channel);
TLevelsPositions LevelsPositions(const TLevels& levels);
// Out-of-range positions are clamped into their up-downs' ranges.
void SetChannelPositions(TLevels& levels, int channel, const TLevelsChannelPositions& p);
TLevels LevelsFromPositions(const TLevelsPositions& positions);

// ---- The macro operation ("Уровни") ----------------------------------------------------

// The values of a step: each up-down's name with its four positions
// (value, red, green, blue), as the operation table orders them.
TOperationValues LevelsValues(const TLevelsPositions& positions);
TLevelsPositions LevelsPositionsFromValues(const TOperationValues& values);
// The operation's function: the levels of the values applied to the picture.
bool ApplyLevelsOperation(TBitmap32& picture, const TOperationValues& values, bool smooth, QString* error);

// ---- The input and output bars -----------------------------------------------------

constexpr int kLevelsBarBorder = 3;
// Markers: 0 black input, 1 grey input (gamma), 2 white input, 3 black output, 4 white output.
using TLevelsMarkers = std::array<int, 5>;
// The x of every marker on bars of the given width.
TLevelsMarkers LevelsMarkerPositions(const TLevels& levels, int channel, int barWidth);
// The marker nearest to x among first..last (the first wins a tie).
int NearestLevelsMarker(const TLevelsMarkers& markers, int x, int first, int last);
// Moves a marker of the channel to bar position x. The grey marker sets the
// gamma from where it sits between black and white, snapped to the up-down
// step; with black and white on one spot it leaves the gamma as it is.
void DragLevelsMarker(TLevels& levels, int channel, int marker, int x, int barWidth);
// Draws the three input or two output markers into the lower part of a bar.
void DrawLevelsMarkers(TBitmap32& bar, const TLevelsMarkers& markers, bool input);
