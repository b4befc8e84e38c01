#include "corrections/curves/CurvesOps.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "platform/gr32/TBitmap32.h"

namespace {

int RoundClampLevel(double v)
{
    if (!(v > 0))
        return 0;
    return int(std::min(255.0, std::nearbyint(v)));
}

}  // namespace

TCurves::TCurves()
{
    for (int c = 0; c < 5; ++c) {
        curve_type[c] = kSmooth;
        curves_reset_channel(c);
    }
}

void TCurves::curves_reset_channel(int c)
{
    if (c < 0 || c > 4)
        return;
    for (int i = 0; i < 256; ++i)
        curve[c][i] = uint8_t(i);
    for (auto& slot : points[c]) {
        slot[0] = -1;
        slot[1] = -1;
    }
    points[c][0][0] = 0;
    points[c][0][1] = 0;
    points[c][kSlots - 1][0] = 255;
    points[c][kSlots - 1][1] = 255;
}

void TCurves::curves_recalculate(int c)
{
    if (c < 0 || c > 4 || curve_type[c] == kFree)
        return;
    int list[kSlots];
    int n = 0;
    for (int i = 0; i < kSlots; ++i)
        if (points[c][i][0] != -1)
            list[n++] = i;
    if (n == 0)
        return;
    const int* first = points[c][list[0]];
    const int* last = points[c][list[n - 1]];
    for (int i = 0; i < std::clamp(first[0], 0, 256); ++i)
        curve[c][i] = uint8_t(std::clamp(first[1], 0, 255));
    for (int i = std::clamp(last[0], 0, 255); i < 256; ++i)
        curve[c][i] = uint8_t(std::clamp(last[1], 0, 255));
    for (int i = 0; i + 1 < n; ++i) {
        const int* p1 = points[c][list[std::max(i - 1, 0)]];
        const int* p2 = points[c][list[i]];
        const int* p3 = points[c][list[i + 1]];
        const int* p4 = points[c][list[std::min(i + 2, n - 1)]];
        curves_plot_segment(c, p1, p2, p3, p4);
    }
    // The control points themselves are met exactly.
    for (int i = 0; i < n; ++i) {
        const int* p = points[c][list[i]];
        if (p[0] >= 0 && p[0] <= 255)
            curve[c][p[0]] = uint8_t(std::clamp(p[1], 0, 255));
    }
}

// A Catmull-Rom spline evaluated by forward differencing in 1000 steps.
void TCurves::curves_plot_segment(int c, const int* p1, const int* p2, const int* p3, const int* p4)
{
    static const double basis[4][4] = {
        {-0.5, 1.5, -1.5, 0.5}, {1.0, -2.5, 2.0, -0.5}, {-0.5, 0.0, 0.5, 0.0}, {0.0, 1.0, 0.0, 0.0}};
    const double geometry[4][4] = {{double(p1[0]), double(p1[1]), 0, 0},
                                   {double(p2[0]), double(p2[1]), 0, 0},
                                   {double(p3[0]), double(p3[1]), 0, 0},
                                   {double(p4[0]), double(p4[1]), 0, 0}};
    const double d = 1.0 / 1000, d2 = d * d, d3 = d * d2;
    const double step[4][4] = {{0, 0, 0, 1}, {d3, d2, d, 0}, {6 * d3, 2 * d2, 0, 0}, {6 * d3, 0, 0, 0}};
    double t[4][4], m[4][4];
    auto multiply = [](const double a[4][4], const double b[4][4], double out[4][4]) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double s = 0;
                for (int k = 0; k < 4; ++k)
                    s += a[i][k] * b[k][j];
                out[i][j] = s;
            }
    };
    multiply(basis, geometry, t);
    multiply(step, t, m);
    double x = m[0][0], dx = m[1][0], dx2 = m[2][0], dx3 = m[3][0];
    double y = m[0][1], dy = m[1][1], dy2 = m[2][1], dy3 = m[3][1];
    int lastx = RoundClampLevel(x), lasty = RoundClampLevel(y);
    curve[c][lastx] = uint8_t(lasty);
    for (int i = 0; i < 1000; ++i) {
        x += dx;
        dx += dx2;
        dx2 += dx3;
        y += dy;
        dy += dy2;
        dy2 += dy3;
        const int newx = RoundClampLevel(x), newy = RoundClampLevel(y);
        if (newx != lastx || newy != lasty)
            curve[c][newx] = uint8_t(newy);
        lastx = newx;
        lasty = newy;
    }
}

double TCurves::curves_map_value(int n_channels, int channel, double x) const
{
    int j = n_channels > 2 ? channel + 1 : channel;
    while (j >= 0) {
        if (j == 0 && (n_channels == 2 || n_channels == 4) && channel == n_channels - 1)
            return x;
        if (j > 4)
            return x;
        if (x < 0) {
            x = curve[j][0] / 255.0;
        } else if (x >= 1) {
            x = curve[j][255] / 255.0;
        } else {
            const int k = std::clamp(int(std::floor(x * 255.0)), 0, 254);
            const double f = x * 255.0 - k;
            x = ((1 - f) * curve[j][k] + f * curve[j][k + 1]) / 255.0;
        }
        j -= channel + 1;
    }
    return x;
}

bool TCurves::operator==(const TCurves& o) const
{
    return std::memcmp(curve_type, o.curve_type, sizeof curve_type) == 0 &&
           std::memcmp(points, o.points, sizeof points) == 0 && std::memcmp(curve, o.curve, sizeof curve) == 0;
}

TGimpLut CurvesLut(const TCurves& curves)
{
    TGimpLut lut;
    lut.Setup(3);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            // Nearest level, halves to even; identity tables give the identity.
            double v = std::nearbyint(curves.curves_map_value(3, c, i / 255.0) * 255.0);
            if (!(v >= 0))
                v = 0;
            lut.luts[size_t(c)][size_t(i)] = uint8_t(std::clamp(v, 0.0, 255.0));
        }
    return lut;
}

void ApplyCurves(TBitmap32& picture, const TCurves& curves) { map_through_lut(CurvesLut(curves), picture, picture); }

std::vector<int> CurvesToValues(const TCurves& c)
{
    std::vector<int> v;
    v.reserve(kCurvesMacroValues);
    for (int ch = 0; ch < 5; ++ch)
        v.push_back(c.curve_type[ch]);
    for (int ch = 0; ch < 5; ++ch)
        for (int s = 0; s < TCurves::kSlots; ++s) {
            v.push_back(c.points[ch][s][0]);
            v.push_back(c.points[ch][s][1]);
        }
    for (int ch = 0; ch < 5; ++ch)
        for (int i = 0; i < 256; ++i)
            v.push_back(c.curve[ch][i]);
    return v;
}

TOperationValues CurvesOperationValues(const TCurves& curves)
{
    const std::vector<int> all = CurvesToValues(curves);
    TOperationValues v;
    v.SetList("curve_type", std::vector<int>(all.begin(), all.begin() + 5));
    v.SetList("points", std::vector<int>(all.begin() + 5, all.begin() + 175));
    v.SetList("curve", std::vector<int>(all.begin() + 175, all.end()));
    return v;
}

TCurves CurvesFromValues(const TOperationValues& values)
{
    auto at = [](const std::vector<int>& list, size_t i) { return i < list.size() ? list[i] : 0; };
    const std::vector<int>& types = values.IntList("curve_type");
    const std::vector<int>& points = values.IntList("points");
    const std::vector<int>& tables = values.IntList("curve");
    TCurves c;
    for (int ch = 0; ch < 5; ++ch)
        c.curve_type[ch] = std::clamp(at(types, size_t(ch)), 0, 1);
    for (int ch = 0; ch < 5; ++ch)
        for (int s = 0; s < TCurves::kSlots; ++s) {
            const size_t i = size_t((ch * TCurves::kSlots + s) * 2);
            const int x = std::clamp(at(points, i), -1, 255);
            const int y = std::clamp(at(points, i + 1), -1, 255);
            c.points[ch][s][0] = x;
            c.points[ch][s][1] = x == -1 ? -1 : std::max(y, 0);
        }
    for (int ch = 0; ch < 5; ++ch)
        for (int i = 0; i < 256; ++i)
            c.curve[ch][i] = uint8_t(std::clamp(at(tables, size_t(ch * 256 + i)), 0, 255));
    return c;
}

TCurves CurvesFromPieces(const QStringList& pieces)
{
    return CurvesFromValues(ReadOperationValues(TMacroOperationId::Curves, pieces));
}

bool ApplyCurvesOperation(TBitmap32& picture, const TOperationValues& values, bool, QString*)
{
    ApplyCurves(picture, CurvesFromValues(values));
    return true;
}

// ---- Editing ------------------------------------------------------------------------------

void TCurvesEditor::SetChannel(int channel)
{
    if (channel == m_channel || channel < 0 || channel > 4)
        return;
    m_channel = channel;
    curves.curve_type[channel] = m_curveType;
}

void TCurvesEditor::SetCurveType(int type)
{
    if (type == m_curveType || (type != TCurves::kSmooth && type != TCurves::kFree))
        return;
    m_curveType = type;
    const int c = m_channel;
    if (curves.curve_type[c] == type)
        return;
    curves.curve_type[c] = type;
    if (type == TCurves::kSmooth) {
        for (int i = 0; i <= 8; ++i) {
            const int x = std::min(32 * i, 255);
            curves.points[c][2 * i][0] = x;
            curves.points[c][2 * i][1] = curves.curve[c][x];
        }
    }
    curves.curves_recalculate(c);
}

void TCurvesEditor::ResetChannel()
{
    m_grab = -1;
    curves.curves_reset_channel(m_channel);
}

void TCurvesEditor::ResetAll()
{
    m_grab = -1;
    for (int c = 0; c < 5; ++c)
        curves.curves_reset_channel(c);
}

int TCurvesEditor::PickedSlot() const
{
    if (m_curveType != TCurves::kSmooth || curves.curve_type[m_channel] != TCurves::kSmooth)
        return -1;
    const auto& pts = curves.points[m_channel];
    if (m_picked >= 0 && m_picked < TCurves::kSlots && pts[m_picked][0] != -1)
        return m_picked;
    for (int i = 0; i < TCurves::kSlots; ++i)
        if (pts[i][0] != -1)
            return i;
    return -1;
}

bool TCurvesEditor::PickNeighbour(int step)
{
    const int at = PickedSlot();
    if (at < 0 || step == 0)
        return false;
    const auto& pts = curves.points[m_channel];
    for (int i = at + (step > 0 ? 1 : -1); i >= 0 && i < TCurves::kSlots; i += step > 0 ? 1 : -1)
        if (pts[i][0] != -1) {
            m_picked = i;
            return true;
        }
    return false;
}

bool TCurvesEditor::MovePicked(int dy)
{
    const int at = PickedSlot();
    if (at < 0)
        return false;
    int& y = curves.points[m_channel][at][1];
    const int moved = std::clamp(y + dy, 0, 255);
    m_picked = at;
    if (moved == y)
        return false;
    y = moved;
    curves.curves_recalculate(m_channel);
    return true;
}

bool TCurvesEditor::InsertAfterPicked()
{
    const int at = PickedSlot();
    if (at < 0)
        return false;
    auto& pts = curves.points[m_channel];
    int next = -1;
    for (int i = at + 1; i < TCurves::kSlots && next < 0; ++i)
        if (pts[i][0] != -1)
            next = i;
    if (next < 0)
        return false;
    const int x = (pts[at][0] + pts[next][0]) / 2;
    if (x <= pts[at][0] || x >= pts[next][0])
        return false;
    // Slots keep the points in order of x: the new one takes an empty slot
    // between the two, the one the mouse would give it where it can.
    int slot = std::clamp((x + 8) / 16, at + 1, next - 1);
    if (slot >= next || pts[slot][0] != -1) {
        slot = -1;
        for (int i = at + 1; i < next && slot < 0; ++i)
            if (pts[i][0] == -1)
                slot = i;
    }
    if (slot < 0)
        return false;
    pts[slot][0] = x;
    pts[slot][1] = curves.curve[m_channel][std::clamp(x, 0, 255)];
    m_picked = slot;
    curves.curves_recalculate(m_channel);
    return true;
}

bool TCurvesEditor::DeletePicked()
{
    const int at = PickedSlot();
    if (at < 0)
        return false;
    auto& pts = curves.points[m_channel];
    int before = -1, after = -1;
    for (int i = at - 1; i >= 0 && before < 0; --i)
        if (pts[i][0] != -1)
            before = i;
    for (int i = at + 1; i < TCurves::kSlots && after < 0; ++i)
        if (pts[i][0] != -1)
            after = i;
    if (before < 0 || after < 0)
        return false;
    pts[at][0] = -1;
    pts[at][1] = -1;
    m_picked = before;
    curves.curves_recalculate(m_channel);
    return true;
}

int TCurvesEditor::PickedNumber() const
{
    const int at = PickedSlot();
    int n = 0;
    for (int i = 0; i <= at; ++i)
        n += curves.points[m_channel][i][0] != -1 ? 1 : 0;
    return n;
}

int TCurvesEditor::PointCount() const
{
    int n = 0;
    for (int i = 0; i < TCurves::kSlots; ++i)
        n += curves.points[m_channel][i][0] != -1 ? 1 : 0;
    return n;
}

void TCurvesEditor::MouseToLevels(int X, int Y, int W, int H, int& x, int& y)
{
    const double w = std::max(1, W - 6), h = std::max(1, H - 6);
    x = std::clamp(int(std::nearbyint((X - 3) / w * 255.0)), 0, 255);
    y = std::clamp(int(std::nearbyint((Y - 3) / h * 255.0)), 0, 255);
}

int TCurvesEditor::ClosestSlot(int x) const
{
    int best = -1, distance = 0;
    for (int i = 0; i < TCurves::kSlots; ++i) {
        const int px = curves.points[m_channel][i][0];
        if (px == -1)
            continue;
        const int d = std::abs(x - px);
        if (best == -1 || d < distance) {
            best = i;
            distance = d;
        }
    }
    if (best == -1 || distance > 8)
        best = (x + 8) / 16;
    return best;
}

void TCurvesEditor::MouseDown(int x, int y)
{
    auto& pts = curves.points[m_channel];
    if (m_curveType == TCurves::kSmooth) {
        const int closest = ClosestSlot(x);
        m_leftmost = -1;
        for (int i = closest - 1; i >= 0; --i)
            if (pts[i][0] != -1) {
                m_leftmost = pts[i][0];
                break;
            }
        m_rightmost = 256;
        for (int i = closest + 1; i < TCurves::kSlots; ++i)
            if (pts[i][0] != -1) {
                m_rightmost = pts[i][0];
                break;
            }
        m_grab = closest;
        pts[closest][0] = x;
        pts[closest][1] = 255 - y;
    } else {
        curves.curve[m_channel][x] = uint8_t(255 - y);
        m_grab = x;
        m_last = y;
    }
    curves.curves_recalculate(m_channel);
}

void TCurvesEditor::MouseDrag(int x, int y)
{
    if (m_grab == -1)
        return;
    auto& pts = curves.points[m_channel];
    if (m_curveType == TCurves::kSmooth) {
        pts[m_grab][0] = -1;
        if (x > m_leftmost && x < m_rightmost) {
            const int s = (x + 8) / 16;
            if (pts[s][0] == -1)
                m_grab = s;
            pts[m_grab][0] = x;
            pts[m_grab][1] = 255 - y;
        }
        curves.curves_recalculate(m_channel);
    } else {
        int x1 = x, y1 = y, x2 = m_grab, y2 = m_last;
        if (x >= m_grab) {
            x1 = m_grab;
            y1 = m_last;
            x2 = x;
            y2 = y;
        }
        if (x1 == x2) {
            curves.curve[m_channel][x] = uint8_t(255 - y);
        } else {
            for (int i = x1; i <= x2; ++i) {
                const double v = 255.0 - (double(i - x1) * (y2 - y1) / (x2 - x1) + y1);
                curves.curve[m_channel][i] = uint8_t(std::clamp(std::nearbyint(v), 0.0, 255.0));
            }
        }
        m_grab = x;
        m_last = y;
    }
}

bool TCurvesEditor::WouldAddPoint(int x) const
{
    return m_curveType == TCurves::kSmooth && curves.points[m_channel][ClosestSlot(x)][0] == -1;
}

// ---- Drawing ----------------------------------------------------------------------------

void DrawCurvesGraph(TBitmap32& graph, const TBitmap32& histogramMap, const TCurves& curves, int channel)
{
    const int W = graph.Width(), H = graph.Height();
    const int w = W - 6, h = H - 6;
    if (w < 1 || h < 1 || channel < 0 || channel > 4)
        return;
    graph.Clear(clWhite32);
    histogramMap.DrawTo(graph, 0, 0);
    QImage view = graph.ImageView();
    QPainter p(&view);
    p.setPen(QColor(127, 127, 127));
    for (int i = 1; i <= 3; ++i) {
        p.drawLine(3, i * (h / 4) + 3, W - 4, i * (h / 4) + 3);
        p.drawLine(i * (w / 4) + 3, 3, i * (w / 4) + 3, H - 4);
    }
    p.drawRect(3, 3, W - 7, H - 7);
    p.setPen(Qt::black);
    QPoint previous;
    for (int i = 0; i < 256; ++i) {
        const QPoint pt(int(std::nearbyint(w * i / 256.0)) + 3,
                        int(std::nearbyint(h * (255 - curves.curve[channel][i]) / 256.0)) + 3);
        if (i > 0)
            p.drawLine(previous, pt);
        previous = pt;
    }
    if (curves.curve_type[channel] == TCurves::kSmooth) {
        p.setBrush(Qt::black);
        for (const auto& pt : curves.points[channel])
            if (pt[0] >= 0)
                p.drawEllipse(int(std::nearbyint(w * pt[0] / 256.0)), int(std::nearbyint(h * (255 - pt[1]) / 256.0)),
                              5, 5);
    }
}

void CurvesInputRamp(const TCurves& curves, int channel, uint8_t* red, uint8_t* green, uint8_t* blue)
{
    const bool value = channel == 0 || channel > 3;
    std::memcpy(red, curves.curve[value ? 0 : 1], 256);
    std::memcpy(green, curves.curve[value ? 0 : 2], 256);
    std::memcpy(blue, curves.curve[value ? 0 : 3], 256);
}
