/*
 * Builds, softens and measures a selection of one coverage byte per pixel, 0 outside to 255 fully
 * inside, and applies it to layers. FromPolygon paints the outline, Feather and Invert rework the
 * bytes in place, and LayersCreateFromSelection cuts the selected part out as a smaller layer
 * whose position MergeLayerOnto can use to blend it back. The heavy loops run through ParallelFor,
 * split so that each task writes only its own rows or columns.
 */
#include "platform/imagesuite/TSelectionMask.h"

#include <new>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "platform/parallel/ParallelFor.h"

// m_data is sized from the clamped members, so m_width and m_height have to be declared before it
// in the class.
TSelectionMask::TSelectionMask(int width, int height)
    : m_width(std::max(0, width)), m_height(std::max(0, height)), m_data(size_t(m_width) * size_t(m_height), 0)
{
}

// Fewer than three points or an empty size give a mask of zeros. Antialiasing gives pixels on the
// outline partial values.
TSelectionMask TSelectionMask::FromPolygon(const std::vector<QPoint>& points, int width, int height)
{
    TSelectionMask mask(width, height);
    if (mask.Empty() || points.size() < 3)
        return mask;
    // Paint straight into the mask's memory; rows of a Grayscale8 image are
    // 4-byte aligned, so paint into an aligned image and copy out when needed.
    QImage img(width, height, QImage::Format_Grayscale8);
    if (img.isNull())
        throw std::bad_alloc();  // Qt's answer to a failed allocation
    img.fill(0);
    {
        // The inner block ends the painter before the rows are read from the image.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        QPainterPath path;
        QPolygonF poly;
        poly.reserve(int(points.size()));
        // Pixel (x, y) is the square from (x, y) to (x + 1, y + 1): an outline
        // point names a pixel, so it goes through that pixel's centre.
        for (const QPoint& pt : points)
            poly << QPointF(pt.x() + 0.5, pt.y() + 0.5);
        path.addPolygon(poly);
        path.closeSubpath();
        // With winding fill, an area the outline goes round twice in the same direction stays
        // selected; the odd-even rule would leave a hole there.
        path.setFillRule(Qt::WindingFill);
        p.drawPath(path);
    }
    qv::ParallelFor(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::copy_n(img.constScanLine(y), width, mask.Row(y));
    });
    return mask;
}

namespace {

// One box pass of half-width r over n samples spaced by stride, for count
// lines at once (lanes adjacent in memory), edges clamped. src and dst differ.
void BoxLine(const uint8_t* __restrict src, uint8_t* __restrict dst, int n, int r)
{
    const int d = 2 * r + 1;
    const float inv = 1.0f / float(d);
    int sum = 0;
    // The first window is centred on sample 0 and repeats the edge value: for 10, 40, 70 and r = 1
    // the sum is 10 + 10 + 40 = 60, so the first result is 20.
    for (int k = -r; k <= r; ++k)
        sum += src[std::clamp(k, 0, n - 1)];
    for (int i = 0; i < n; ++i) {
        dst[i] = uint8_t(float(sum) * inv + 0.5f);
        // Slides the window one step, so the cost doesn't grow with r: 60 + 70 - 10 = 120 gives 40
        // for the second sample. Samples up to r behind are read again here, which is why dst
        // can't be src.
        sum += src[std::min(i + r + 1, n - 1)] - src[std::max(i - r, 0)];
    }
}

// The same down columns: x runs over a band of columns, rows are the samples.
void BoxColumns(const uint8_t* src, uint8_t* dst, int width, int height, int x0, int x1, int r, std::vector<int>& sum)
{
    const int d = 2 * r + 1;
    const float inv = 1.0f / float(d);
    const int lanes = x1 - x0;
    // Holds one running sum per column, so rows are read in memory order rather than one column at
    // a time. The vector is shared between calls and has to be reset for each.
    sum.assign(size_t(lanes), 0);
    int* __restrict s = sum.data();
    for (int k = -r; k <= r; ++k) {
        const uint8_t* row = src + size_t(std::clamp(k, 0, height - 1)) * size_t(width) + x0;
        for (int i = 0; i < lanes; ++i)
            s[i] += row[i];
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* __restrict out = dst + size_t(y) * size_t(width) + x0;
        for (int i = 0; i < lanes; ++i)
            out[i] = uint8_t(float(s[i]) * inv + 0.5f);
        const uint8_t* add = src + size_t(std::min(y + r + 1, height - 1)) * size_t(width) + x0;
        const uint8_t* sub = src + size_t(std::max(y - r, 0)) * size_t(width) + x0;
        for (int i = 0; i < lanes; ++i)
            s[i] += int(add[i]) - int(sub[i]);
    }
}

} // namespace

void TSelectionMask::Feather(double radius)
{
    // Written as a negation so that NaN is turned away too.
    if (Empty() || !(radius >= 0.5))
        return;
    // Three equal boxes of width w have the variance of a Gaussian of sigma
    // when w^2 = 12 sigma^2 / 3 + 1.
    const double sigma = radius / 2.0;
    // The box width is 2r + 1. Radius 10 gives sigma 5 and an ideal width of sqrt(101) = 10.05, so
    // r rounds from 4.52 to 5 and the box is 11 wide. Very small radii would round to 0, hence the
    // minimum of 1.
    const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    const int w = m_width, h = m_height;
    std::vector<uint8_t> tmp(m_data.size());
    uint8_t* a = m_data.data();
    uint8_t* b = tmp.data();
    // Three passes along each row: row to line, line to b, b back to row. The result ends in a,
    // where the column passes start, so this loop must be finished before they begin.
    qv::ParallelFor(h, [&](int y0, int y1) {
        std::vector<uint8_t> line(static_cast<size_t>(w));
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = a + size_t(y) * size_t(w);
            BoxLine(row, line.data(), w, r);
            BoxLine(line.data(), b + size_t(y) * size_t(w), w, r);
            BoxLine(b + size_t(y) * size_t(w), row, w, r);
        }
    });
    // Columns are handled in bands to keep the running sums and row pieces short; a width of 600
    // makes bands of 256, 256 and 88.
    constexpr int kBand = 256;
    const int bands = (w + kBand - 1) / kBand;
    qv::ParallelFor(bands, [&](int b0, int b1) {
        std::vector<int> sum;
        for (int band = b0; band < b1; ++band) {
            const int x0 = band * kBand, x1 = std::min(w, x0 + kBand);
            BoxColumns(a, b, w, h, x0, x1, r, sum);
            BoxColumns(b, a, w, h, x0, x1, r, sum);
            BoxColumns(a, b, w, h, x0, x1, r, sum);
        }
    }, 1);
    // Three column passes go a to b, b to a, a to b, so the result is in tmp.
    m_data.swap(tmp);
}

// Partial coverage is mirrored, 64 becoming 191, so soft edges stay soft and a second call
// restores the mask.
void TSelectionMask::Invert()
{
    uint8_t* data = m_data.data();
    const size_t w = size_t(m_width);
    qv::ParallelFor(m_height, [&](int y0, int y1) {
        uint8_t* __restrict p = data + size_t(y0) * w;
        const size_t n = size_t(y1 - y0) * w;
        for (size_t i = 0; i < n; ++i)
            p[i] = uint8_t(255 - p[i]);
    });
}

// Any non-zero byte counts, so a feathered fringe widens the box. The corners are inclusive:
// columns 3 to 7 give a width of 5. A mask of zeros returns a null rectangle.
QRect TSelectionMask::Bounds() const
{
    int left = m_width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* row = Row(y);
        int first = -1, last = -1;
        for (int x = 0; x < m_width; ++x)
            if (row[x]) { first = x; break; }
        if (first < 0)
            continue;
        // Scanning back from the right stops at first at the latest, which is known to be set.
        for (int x = m_width - 1; x >= first; --x)
            if (row[x]) { last = x; break; }
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Grows with both width and position: 1500 wide at position 10 gives 1.5 * 2 * 10 = 30. In a
// full-size pass with koefX 4 this is multiplied by 1.08, giving 32.4.
double SelectionFeatherRadius(int layerWidth, int position, bool fullSizePass, double koefX)
{
    double r = double(layerWidth) / 1000.0 * 2.0 * double(position);
    if (fullSizePass && koefX > 1.0)
        r *= 1.0 + 0.02 * koefX;
    return r;
}

TBitmap32 LayersCreateFromSelection(const TBitmap32& src, const TSelectionMask& mask, QPoint* pos)
{
    TBitmap32 out;
    const QRect box = mask.Bounds().intersected(QRect(0, 0, src.Width(), src.Height()));
    // Set before the size check, so pos is written even when mismatched sizes make the result
    // empty.
    if (pos)
        *pos = box.isEmpty() ? QPoint() : box.topLeft();
    if (box.isEmpty() || mask.Width() != src.Width() || mask.Height() != src.Height())
        return out;
    out.SetSizeUninitialized(box.width(), box.height());
    TColor32* dstBits = out.Bits();
    const int bw = box.width();
    qv::ParallelFor(box.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* __restrict s = src.ScanLine(box.top() + y) + box.left();
            const uint8_t* __restrict m = mask.Row(box.top() + y) + box.left();
            TColor32* __restrict d = dstBits + size_t(y) * size_t(bw);
            for (int x = 0; x < bw; ++x) {
                // Multiplies the two alphas and divides by 255 with rounding, using 257 / 65536 in
                // place of the division: 255 and 128 give 128, and 255 and 255 stay 255. Colours
                // are left unscaled.
                const uint32_t a = ((s[x] >> 24) * m[x] * 257u + 32768u) >> 16;
                d[x] = (s[x] & 0x00FFFFFFu) | (a << 24);
            }
        }
    });
    out.SetDrawMode(TDrawMode::dmBlend);
    return out;
}

// Only the overlap is touched, so pos may be negative or reach past dst; no overlap leaves dst
// unchanged.
void MergeLayerOnto(const TBitmap32& layer, QPoint pos, TBitmap32& dst)
{
    const QRect area = QRect(pos, QSize(layer.Width(), layer.Height())).intersected(QRect(0, 0, dst.Width(), dst.Height()));
    if (area.isEmpty())
        return;
    TColor32* dstBits = dst.Bits();
    const int dw = dst.Width();
    qv::ParallelFor(area.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const int dy = area.top() + y;
            // Turns the clipped area back into layer coordinates: with pos.x() at -10 the area
            // starts at column 0 of dst and column 10 of the layer.
            const TColor32* s = layer.ScanLine(dy - pos.y()) + (area.left() - pos.x());
            TColor32* d = dstBits + size_t(dy) * size_t(dw) + area.left();
            for (int x = 0; x < area.width(); ++x)
                d[x] = BlendOver(s[x], d[x]);
        }
    });
}
