#pragma once

#include <QStringList>

#include <cstdint>
#include <vector>

#include "corrections/levels/GimpLut.h"

class QString;
class TBitmap32;
class TGimpHistogram32;
class TOperationValues;

// Tone curves of five channels (0 value, 1 red, 2 green, 3 blue, 4 alpha).
// The layout is the macro's: types, then points, then tables.
struct TCurves {
    static constexpr int kSmooth = 0;
    static constexpr int kFree = 1;
    static constexpr int kSlots = 17;
    int curve_type[5];
    // Per channel 17 slots of (x, y); x = -1 marks an empty slot.
    int points[5][kSlots][2];
    // Per channel the output level of every input level.
    uint8_t curve[5][256];

    // Every channel smooth and at its default.
    TCurves();
    // Identity table; only the end points (0, 0) and (255, 255) set.
    void curves_reset_channel(int c);
    // Rebuilds a smooth channel's table through its points (a free one is kept).
    void curves_recalculate(int c);
    // One Catmull-Rom piece from p2 to p3, with p1 and p4 shaping its ends.
    void curves_plot_segment(int c, const int* p1, const int* p2, const int* p3, const int* p4);
    // Maps x (0..1) through the colour channel's table and then the value table.
    double curves_map_value(int n_channels, int channel, double x) const;

    bool operator==(const TCurves& o) const;
};

// The three tables (red, green, blue) that apply the curves.
TGimpLut CurvesLut(const TCurves& curves);
// Applies the curves to the picture in place (row-parallel).
void ApplyCurves(TBitmap32& picture, const TCurves& curves);

// The 1,455 macro values: 5 types, 170 point coordinates, 1,280 table entries.
constexpr int kCurvesMacroValues = 5 + 5 * TCurves::kSlots * 2 + 5 * 256;
std::vector<int> CurvesToValues(const TCurves& curves);
// The values of a step: the lists "curve_type", "points" and "curve".
TOperationValues CurvesOperationValues(const TCurves& curves);
// A missing value reads as 0; types, points and table entries are clamped
// into their ranges, and a point with an empty x is an empty slot.
TCurves CurvesFromValues(const TOperationValues& values);
// Reads a stored step's pieces the same way.
TCurves CurvesFromPieces(const QStringList& pieces);
// The operation's function ("Кривые"): only the tables change the picture.
bool ApplyCurvesOperation(TBitmap32& picture, const TOperationValues& values, bool smooth, QString* error);

// ---- Editing on the 256 x 256 graph ---------------------------------------------------

// The editing state of the curves dialog over a TCurves.
class TCurvesEditor {
public:
    TCurves curves;

    int Channel() const { return m_channel; }
    int CurveType() const { return m_curveType; }
    bool Grabbing() const { return m_grab != -1; }

    // Switching the channel gives it the dialog's curve type without
    // converting its points.
    void SetChannel(int channel);
    // Turning a channel smooth takes control points from its table at
    // x = 0, 32, ..., 224, 255 and redraws the spline through them.
    void SetCurveType(int type);
    void ResetChannel();
    void ResetAll();

    // Mouse position on a graph of W x H to levels (x, y), y counted from the top.
    static void MouseToLevels(int X, int Y, int W, int H, int& x, int& y);
    // The non-empty slot nearest to x (the lowest wins a tie), or the slot
    // (x + 8) / 16 when none lies within 8 levels.
    int ClosestSlot(int x) const;
    void MouseDown(int x, int y);
    // A move with the button down. Smooth: the grabbed point follows the
    // mouse between its neighbours and is removed outside them. Free: the
    // levels between the last and this sample are drawn as a line.
    void MouseDrag(int x, int y);
    void MouseUp() { m_grab = -1; }
    // A move without a grabbed point: true when the size-all cursor shows
    // (smooth, nearest slot empty).
    bool WouldAddPoint(int x) const;

    // Editing a smooth curve with keys: one of its points is picked (the
    // first one until another is). All but PickedSlot return whether the
    // curve or the pick changed; a free curve has no points to pick.
    // The picked point's slot, or -1 for a free curve.
    int PickedSlot() const;
    // The point before (step -1) or after (step 1) the picked one.
    bool PickNeighbour(int step);
    // Raises (dy > 0) or lowers the picked point's output level, within 0..255.
    bool MovePicked(int dy);
    // A point midway to the next one, on the curve as it runs, picked; none
    // after the last point or without room between the two.
    bool InsertAfterPicked();
    // Removes the picked point and picks the one before; never the first or
    // the last point.
    bool DeletePicked();
    // The picked point's number among the curve's points (from 1) and count.
    int PickedNumber() const;
    int PointCount() const;

private:
    int m_channel = 0;
    int m_curveType = TCurves::kSmooth;
    int m_grab = -1;
    int m_last = 0;
    int m_leftmost = -1;
    int m_rightmost = 256;
    int m_picked = -1;
};

// The graph: the histogram of the channel, a grid, the curve and, for a
// smooth curve, its control points as 6 x 6 discs.
void DrawCurvesGraph(TBitmap32& graph, const TBitmap32& histogramMap, const TCurves& curves, int channel);
// The ramp under the graph: the value table as grey for the value channel,
// the red, green and blue tables together for a colour channel.
void CurvesInputRamp(const TCurves& curves, int channel, uint8_t* red, uint8_t* green, uint8_t* blue);
