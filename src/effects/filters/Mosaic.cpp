/*
 * Cuts a picture into pieces and paints each in its average colour. MosaicByGrid and
 * MosaicByRandomLines draw false lines into an all-true TBinaryMask, then PaintPieces numbers the
 * remaining true cells with LabelRegions, averages the source pixels per label and writes the
 * result back through a TPixels canvas. Labelling uses up the mask, so it must come after all
 * drawing, and FillUnlabelled must run between labelling and painting if the lines are to
 * disappear. Label 0 means "no piece" throughout.
 */
#include "effects/filters/Mosaic.h"

#include <algorithm>
#include <cmath>

#include "effects/filters/EffectSupport.h"
#include "effects/filters/Noise.h"
#include "platform/parallel/ParallelFor.h"

// ---- TIndexMask, TBinaryMask ------------------------------------------------

void TIndexMask::ChangeResolution(int w, int h, int index)
{
    m_width = std::max(0, w);
    m_height = std::max(0, h);
    // The sizes are widened before multiplying, so a large grid does not overflow int. All former
    // cells are replaced, even when the size stays the same.
    m_cells.assign(size_t(m_width) * size_t(m_height), index);
}

void TIndexMask::Clear(int index) { std::fill(m_cells.begin(), m_cells.end(), index); }

void TBinaryMask::ChangeResolution(int w, int h, bool state)
{
    m_width = std::max(0, w);
    m_height = std::max(0, h);
    m_cells.assign(size_t(m_width) * size_t(m_height), uint8_t(state));
}

void TBinaryMask::Clear(bool state) { std::fill(m_cells.begin(), m_cells.end(), uint8_t(state)); }

void TBinaryMask::FillBlock(int xa, int ya, int xb, int yb, bool state)
{
    // The bounds are inclusive. After clipping, a block wholly outside the grid has xa > xb or ya
    // > yb and the loops do nothing.
    xa = std::max(xa, 0);
    ya = std::max(ya, 0);
    xb = std::min(xb, m_width - 1);
    yb = std::min(yb, m_height - 1);
    for (int y = ya; y <= yb; ++y)
        for (int x = xa; x <= xb; ++x)
            m_cells[size_t(y) * size_t(m_width) + size_t(x)] = state;
}

void TBinaryMask::DrawLine(int x1, int y1, int x2, int y2, int width, bool state)
{
    width = std::max(width, 0);  // a negative width draws one cell, like 0 and 1
    // The line covers cells -wl to +e around its centre, which adds up to width: 4 gives -1 to +2,
    // 3 gives -1 to +1.
    const int e = width / 2;
    const int wl = (width - 1) / 2;  // truncates: 0 for widths 0 and 1
    // Every cell drawn lies in the endpoints' box grown by -wl .. +e: skip
    // lines wholly outside the grid (most of a turned lattice is).
    if (std::max(x1, x2) + e < 0 || std::min(x1, x2) - wl >= m_width || std::max(y1, y2) + e < 0 ||
        std::min(y1, y2) - wl >= m_height)
        return;
    FillBlock(x1 - wl, y1 - wl, x1 + e, y1 + e, state);
    FillBlock(x2 - wl, y2 - wl, x2 + e, y2 + e, state);
    // From here y1 <= y2, which the vertical block and the row loop below rely on.
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (x1 == x2) {
        FillBlock(x1 - wl, y1 - wl, x1 + e, y2 + e, state);
        return;
    }
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    // The longer axis is stepped one cell at a time so the line has no gaps. It also keeps the
    // divisor nonzero: dx exceeds dy here, and in the other branch dx is nonzero and dy at least
    // as large.
    if (std::fabs(dx) > std::fabs(dy)) {
        const double s = dy / dx;
        // Slope and offset are fixed before x1 and x2 may be swapped; after the swap y1 no longer
        // belongs to x1.
        const double c = y1 - x1 * s;
        if (x1 > x2)
            std::swap(x1, x2);
        // X runs wl columns ahead of the position used for the centre. For (0, 0) to (10, 5) with
        // width 4, X = 3 has k = 2, so the centre is 1 and rows 0 to 3 are written.
        for (int X = x1 + wl, k = 0; X <= x2 - wl; ++X, ++k) {
            const int y = RoundHalfEven(s * (x1 + k) + c);
            if (X < 0 || X >= m_width)
                continue;
            for (int Y = y - wl; Y <= y + e; ++Y)
                WriteCellSafe(X, Y, state);
        }
    } else {
        const double m = dx / dy;
        const double o = x1 - y1 * m;
        for (int Y = y1 + wl, k = 0; Y <= y2 - wl; ++Y, ++k) {
            const int x = RoundHalfEven(m * (y1 + k) + o);
            // Only saves time, since WriteCellSafe would drop these cells anyway.
            if (Y < 0 || Y >= m_height)
                continue;
            for (int X = x - wl; X <= x + e; ++X)
                WriteCellSafe(X, Y, state);
        }
    }
}

// ---- TPixels ----------------------------------------------------------------

void TPixels::CreateEmpty(int w, int h, uint8_t fillByte, int aa)
{
    m_w = std::max(0, w);
    m_h = std::max(0, h);
    m_aa = std::max(1, aa);
    // Rows are packed without padding: aa * w * 3 bytes each, aa * h rows. StoredRow depends on
    // this layout.
    m_data.assign(size_t(m_aa) * size_t(m_w) * 3 * size_t(m_aa) * size_t(m_h), fillByte);
}

void TPixels::LoadBMP(const TBitmap32& bmp, int aa)
{
    m_w = bmp.Width();
    m_h = bmp.Height();
    m_aa = std::max(1, aa);
    // No fill value is needed because the loops below write each stored byte.
    m_data.resize(size_t(m_aa) * size_t(m_w) * 3 * size_t(m_aa) * size_t(m_h));
    const int a = m_aa;
    qv::ParallelFor(m_h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* s = bmp.ScanLine(y);
            // Builds the first stored row of the block, each pixel repeated a times, then copies
            // it to the a - 1 rows beneath. Bands of y touch separate stored rows, so threads do
            // not collide. Alpha is dropped.
            uint8_t* d = StoredRow(a * y);
            for (int x = 0; x < m_w; ++x)
                for (int i = 0; i < a; ++i) {
                    uint8_t* p = d + (size_t(a) * size_t(x) + size_t(i)) * 3;
                    p[0] = BlueComponent(s[x]);
                    p[1] = GreenComponent(s[x]);
                    p[2] = RedComponent(s[x]);
                }
            for (int j = 1; j < a; ++j)
                std::copy(d, d + size_t(a) * size_t(m_w) * 3, StoredRow(a * y + j));
        }
    });
}

void TPixels::ReadPixel(int absX, int absY, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    // Takes subpixel coordinates and checks nothing: the caller must stay below StoredWidth and
    // StoredHeight.
    const uint8_t* p = StoredRow(absY) + size_t(absX) * 3;
    b = p[0];
    g = p[1];
    r = p[2];
}

void TPixels::WritePixelAA(int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    if (m_aa == 1) {
        if (x < 0 || y < 0 || x >= m_w || y >= m_h)
            return;
        uint8_t* p = StoredRow(y) + size_t(x) * 3;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        return;
    }
    // With AA 2 and w = 10, lastX is 18. Pixel x = 9 writes subpixel 18 of its first row, then
    // meets 19 and returns, so the block's second row is left as it was.
    const int lastX = m_aa * m_w - 2, lastY = m_aa * m_h - 2;
    for (int j = 0; j < m_aa; ++j)
        for (int i = 0; i < m_aa; ++i) {
            const int sx = m_aa * x + i, sy = m_aa * y + j;
            if (sx > lastX || sy > lastY || sx < 0 || sy < 0)
                return;
            uint8_t* p = StoredRow(sy) + size_t(sx) * 3;
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
}

void TPixels::ReadPixelAA(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) const
{
    // Outside the canvas r, g and b keep whatever the caller put in them.
    if (x < 0 || y < 0 || x >= m_w || y >= m_h)
        return;
    if (m_aa == 1) {
        ReadPixel(x, y, r, g, b);
        return;
    }
    // The window reaches one subpixel past the block: clip it to the store so
    // the last pixel of a row or column never reads outside.
    const int sw = StoredWidth(), sh = StoredHeight();
    unsigned sr = 0, sg = 0, sb = 0;
    for (int j = 1; j <= m_aa; ++j) {
        // With AA 2, pixel y = 3 averages stored rows 7 and 8, although its own block is rows 6
        // and 7.
        const int sy = std::min(m_aa * y + j, sh - 1);
        const uint8_t* row = StoredRow(sy);
        for (int i = 1; i <= m_aa; ++i) {
            const uint8_t* p = row + size_t(std::min(m_aa * x + i, sw - 1)) * 3;
            sb += p[0];
            sg += p[1];
            sr += p[2];
        }
    }
    const unsigned n = unsigned(m_aa) * unsigned(m_aa);
    r = uint8_t(sr / n);
    g = uint8_t(sg / n);
    b = uint8_t(sb / n);
}

bool TPixels::DownSample()
{
    if (m_aa == 1)
        return true;
    // The code below reads column w - 3 and copies row h - 2, so smaller canvases must be turned
    // away before anything changes.
    if (m_w < 3 || m_h < 2)
        return false;
    // A separate buffer is needed because ReadPixelAA still reads the supersampled data while
    // results are being stored.
    std::vector<uint8_t> out(size_t(m_w) * size_t(m_h) * 3);
    const int w = m_w, h = m_h;
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = out.data() + (size_t(y) * size_t(w) + size_t(x)) * 3;
        p[0] = b;
        p[1] = g;
        p[2] = r;
    };
    qv::ParallelFor(h - 1, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t r = 0, g = 0, b = 0;
            for (int x = 0; x <= w - 2; ++x) {
                ReadPixelAA(x, y, r, g, b);
                put(x, y, r, g, b);
            }
            // Replaces the value just stored for column w - 2, whose window reaches into the last
            // block, where the writers leave subpixels unpainted. With w = 10, columns 8 and 9
            // both take the value of column 7.
            ReadPixelAA(w - 3, y, r, g, b);
            put(w - 2, y, r, g, b);
            put(w - 1, y, r, g, b);
        }
    });
    // The last row repeats the one above, its last two pixels included.
    std::copy(out.begin() + ptrdiff_t(size_t(h - 2) * size_t(w) * 3), out.begin() + ptrdiff_t(size_t(h - 1) * size_t(w) * 3),
              out.begin() + ptrdiff_t(size_t(h - 1) * size_t(w) * 3));
    // Data and m_aa must change together, since StoredRow works out its offsets from m_aa.
    m_data = std::move(out);
    m_aa = 1;
    return true;
}

bool TPixels::SaveBMP(TBitmap32& bmp)
{
    // Down-sampling changes this canvas itself to AA 1, so a second save goes straight to the
    // copy.
    if (m_aa != 1 && !DownSample())
        return false;
    // Uninitialized pixels are fine here because the loop below sets all of them.
    if (bmp.Width() != m_w || bmp.Height() != m_h)
        bmp.SetSizeUninitialized(m_w, m_h);
    TColor32* const bits = bmp.Bits();
    qv::ParallelFor(m_h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* s = StoredRow(y);
            TColor32* d = bits + size_t(y) * size_t(m_w);
            for (int x = 0; x < m_w; ++x, s += 3)
                d[x] = Color32(s[2], s[1], s[0]);
        }
    });
    return true;
}

// ---- labelling --------------------------------------------------------------

int LabelRegions(TBinaryMask& mask, TIndexMask& labels)
{
    const int W = mask.Width(), H = mask.Height();
    labels.ChangeResolution(W, H, 0);
    const size_t total = size_t(W) * size_t(H);
    uint8_t* const m = mask.Data();
    int* const lab = labels.Row(0);
    // Frontier lists grow as a piece needs: a wide piece on a large picture
    // must not overrun them.
    std::vector<TMosaicPoint> A, B;
    A.reserve(10001);
    B.reserve(10001);
    int k = 0;
    size_t pos = 0;
    for (;;) {
        // Raised before the search, so the value returned is one above the last label given: 1 for
        // no pieces, 3 for two.
        ++k;
        if (total == 0)
            return k;
        // Cells between (0, 0) and pos are already false, so the scan can go on from pos. Since
        // pos is below total, the start is at most the end of the data.
        const uint8_t* found = std::find_if(m + pos + 1, m + total, [](uint8_t c) { return c != 0; });
        if (pos + 1 >= total || found == m + total)
            return k;
        pos = size_t(found - m);
        const int label = k;
        auto claim = [&](int x, int y, std::vector<TMosaicPoint>& list) {
            const size_t i = size_t(y) * size_t(W) + size_t(x);
            // Turning the cell false as it is claimed keeps it from entering a list twice, which
            // is what makes the fill end.
            if (m[i]) {
                m[i] = 0;
                lab[i] = label;
                list.push_back({x, y});
            }
        };
        B.clear();
        // On an all-true mask the first seed is (1, 0). It claims (0, 0), (1, 1) and (2, 0) in
        // that order, which is how the skipped first cell gets a label.
        claim(int(pos % size_t(W)), int(pos / size_t(W)), B);
        std::vector<TMosaicPoint>* src = &B;
        std::vector<TMosaicPoint>* tgt = &A;
        for (;;) {
            tgt->clear();
            bool first = true;
            for (const TMosaicPoint p : *src) {
                if (first) {
                    first = false;
                    if (p.x > 0)
                        claim(p.x - 1, p.y, *tgt);
                }
                if (p.y + 1 < H)
                    claim(p.x, p.y + 1, *tgt);
                if (p.x + 1 < W)
                    claim(p.x + 1, p.y, *tgt);
            }
            if (tgt->empty())
                break;
            // Swapping pointers reuses both lists and their memory; the old source is cleared at
            // the top of the next round.
            std::swap(src, tgt);
        }
    }
}

void FillUnlabelled(TIndexMask& labels)
{
    int running = 0;
    const size_t total = size_t(labels.Width()) * size_t(labels.Height());
    int* p = total ? labels.Row(0) : nullptr;
    for (size_t i = 0; i < total; ++i) {
        // Labels 0 0 1 0 2 become 0 0 1 1 2. The run carries over row ends, so a line cell at the
        // start of a row takes the label that ended the row above.
        if (p[i] <= 0)
            p[i] = running;
        running = p[i];
    }
}

void PaintRegionAverages(int n, const TIndexMask& labels, const TPixels& source, TPixels& output)
{
    // Only the area common to all three is averaged and painted, so differing sizes do not cause
    // reads or writes outside.
    const int W = std::min({labels.Width(), source.Width(), output.Width()});
    const int H = std::min({labels.Height(), source.Height(), output.Height()});
    if (W <= 0 || H <= 0 || n < 0)
        return;
    // One slot more than n, so labels 0 to n can all be used as an index.
    const size_t labelSlots = size_t(n) + 1;
    struct TSum {
        uint64_t r = 0, g = 0, b = 0, count = 0;
    };
    // One set of sums per band, added up afterwards: integer sums, so the
    // result is the same on any number of threads.
    const int bands = std::max(1, std::min(qv::ParallelThreadCount(), H / 64));
    std::vector<std::vector<TSum>> partial(static_cast<size_t>(bands));
    const int sa = source.AA();
    qv::ParallelFor(bands, [&](int b0, int b1) {
        for (int band = b0; band < b1; ++band) {
            std::vector<TSum>& sums = partial[size_t(band)];
            sums.assign(labelSlots, TSum{});
            // Each band ends where the next begins. For H = 200 in 3 bands the rows are 0 to 65,
            // 66 to 132 and 133 to 199.
            const int ya = int(int64_t(H) * band / bands), yb = int(int64_t(H) * (band + 1) / bands);
            for (int y = ya; y < yb; ++y) {
                const int* l = labels.Row(y);
                // Reads the top-left subpixel of each block, which stands for the whole pixel when
                // the source was filled by LoadBMP.
                const uint8_t* s = source.StoredRow(sa * y);
                for (int x = 0; x < W; ++x) {
                    const int id = l[x];
                    if (id <= 0 || id > n)
                        continue;
                    const uint8_t* p = s + size_t(sa) * size_t(x) * 3;
                    TSum& t = sums[size_t(id)];
                    t.b += p[0];
                    t.g += p[1];
                    t.r += p[2];
                    ++t.count;
                }
            }
        }
    }, 1);
    // Averages as blue, green, red bytes; label 0 (and unused ones) black.
    std::vector<uint8_t> avg(labelSlots * 3, 0);
    for (size_t id = 1; id < labelSlots; ++id) {
        TSum t;
        for (const auto& part : partial) {
            t.r += part[id].r;
            t.g += part[id].g;
            t.b += part[id].b;
            t.count += part[id].count;
        }
        // Labels without pixels must be skipped to avoid dividing by zero. Slot n is one of these
        // after LabelRegions, which returns one more than it used.
        if (t.count > 0) {
            avg[id * 3] = uint8_t(t.b / t.count);
            avg[id * 3 + 1] = uint8_t(t.g / t.count);
            avg[id * 3 + 2] = uint8_t(t.r / t.count);
        }
    }
    const int aa = output.AA();
    const int lastX = aa * output.Width() - 2, lastY = aa * output.Height() - 2;
    qv::ParallelFor(H, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const int* l = labels.Row(y);
            if (aa == 1) {
                uint8_t* d = output.StoredRow(y);
                for (int x = 0; x < W; ++x, d += 3) {
                    const int id = (l[x] > 0 && l[x] <= n) ? l[x] : 0;
                    const uint8_t* c = avg.data() + size_t(id) * 3;
                    d[0] = c[0];
                    d[1] = c[1];
                    d[2] = c[2];
                }
                continue;
            }
            // What WritePixelAA writes, block by block: full rows of the block
            // while its columns fit, else the first row up to the last
            // writable column and nothing after.
            const int rowsInBlock = std::min(aa, lastY - aa * y + 1);
            for (int x = 0; x < W; ++x) {
                const int id = (l[x] > 0 && l[x] <= n) ? l[x] : 0;
                const uint8_t* c = avg.data() + size_t(id) * 3;
                const int cols = std::min(aa, lastX - aa * x + 1);
                // cols falls short only in the last block of a full-width row, and then one row at
                // most is painted. This must stay in step with WritePixelAA.
                const int rows = cols < aa ? std::min(1, rowsInBlock) : rowsInBlock;
                for (int j = 0; j < rows; ++j) {
                    uint8_t* d = output.StoredRow(aa * y + j) + size_t(aa) * size_t(x) * 3;
                    for (int i = 0; i < cols; ++i, d += 3) {
                        d[0] = c[0];
                        d[1] = c[1];
                        d[2] = c[2];
                    }
                }
            }
        }
    });
}

// Each call draws one number from rng, so the order of calls decides the picture for a given
// generator state. A Side other than 1, 2 or 3 gives the left edge.
TMosaicPoint RandomBorderPoint(int W, int H, int Side, TNoiseRandom& rng)
{
    switch (Side) {
    case 1:
        return {RandomRange(rng, 0, W - 1), 0};
    case 2:
        return {W - 1, RandomRange(rng, 0, H - 1)};
    case 3:
        return {RandomRange(rng, 0, W - 1), H - 1};
    default:
        return {0, RandomRange(rng, 0, H - 1)};
    }
}

TMosaicPoint RotatePointAround(TMosaicPoint p, TMosaicPoint c, double angle)
{
    // Rows count downwards, so a positive angle turns clockwise on screen: (10, 0) about (5, 5) by
    // 90 degrees becomes (10, 10).
    const double t = angle * 3.14159265358979323846 / 180.0;
    const double dx = double(p.x) - c.x, dy = double(p.y) - c.y;
    const double cs = std::cos(t), sn = std::sin(t);
    return {c.x + RoundHalfEven(cs * dx - sn * dy), c.y + RoundHalfEven(sn * dx + cs * dy)};
}

// ---- the two generators -----------------------------------------------------

namespace {

// Checks the same limits as DownSample before any work is done, so that SaveBMP in PaintPieces is
// not refused at the end.
bool SizeAllows(const TBitmap32& bmp, bool antiAlias)
{
    if (bmp.Empty())
        return false;
    return !antiAlias || (bmp.Width() >= 3 && bmp.Height() >= 2);
}

TMosaicPoint Add(TMosaicPoint a, TMosaicPoint b) { return {a.x + b.x, a.y + b.y}; }

// Labels the pieces cut by the lines of mask and paints their averages.
void PaintPieces(TBitmap32& bmp, TBinaryMask& mask, bool fillLines, bool antiAlias)
{
    TPixels source, output;
    source.LoadBMP(bmp, 1);
    // The 255 fill shows in subpixels that PaintRegionAverages leaves out. At AA 2 these lie in
    // the last blocks, and DownSample replaces the pixels that would have read them.
    output.CreateEmpty(bmp.Width(), bmp.Height(), 255, antiAlias ? 2 : 1);
    TIndexMask labels;
    const int n = LabelRegions(mask, labels);
    // Without this step line cells keep label 0 and come out black.
    if (fillLines)
        FillUnlabelled(labels);
    PaintRegionAverages(n, labels, source, output);
    output.SaveBMP(bmp);
}

}  // namespace

bool DrawMosaicGrid(TBinaryMask& mask, int W, int H, int Count, int Angle, int Shape, int Width)
{
    if (Count < 1 || W <= 0 || H <= 0)
        return false;
    // Done before the shape is looked at, so a Shape other than 0 or 1 returns true with an uncut
    // mask.
    mask.ChangeResolution(W, H, true);
    // Pixels per cell, worked out in double so W * H cannot overflow. A 400 x 300 picture with
    // Count 100 gives 1200, hence squares of side 35.
    const double A = double(W) * double(H) / Count;
    if (Shape == 0) {
        const int s = RoundHalfEven(std::sqrt(A));
        if (s < 1)
            return false;
        const TMosaicPoint c{s / 2, s / 2};
        const TMosaicPoint P0 = RotatePointAround({0, 0}, c, Angle), P1 = RotatePointAround({s, 0}, c, Angle),
                           P2 = RotatePointAround({s, s}, c, Angle), P3 = RotatePointAround({0, s}, c, Angle);
        // Steps to the next cell along each edge, taken from corners already turned and rounded.
        // Whole-number steps keep the lattice regular, with no rounding error building up over
        // many cells.
        const TMosaicPoint e1{P1.x - P0.x, P1.y - P0.y}, e2{P3.x - P0.x, P3.y - P0.y};
        // For 400 x 300 and s = 35 this is 23, so 47 cells each way. Many fall outside the
        // picture, where DrawLine returns early.
        const int K = RoundHalfEven(2.0 * std::max(W, H) / s);
        for (int t = -K; t <= K; ++t)
            for (int p = -K; p <= K; ++p) {
                const TMosaicPoint off{p * e1.x + t * e2.x, p * e1.y + t * e2.y};
                const TMosaicPoint a = Add(P0, off), b = Add(P1, off), d = Add(P2, off);
                // Two edges per cell are enough, because the neighbouring cells draw the other
                // two.
                mask.DrawLine(a.x, a.y, b.x, b.y, Width, false);
                mask.DrawLine(b.x, b.y, d.x, d.y, Width, false);
            }
    } else if (Shape == 1) {
        // Solves the hexagon area 3 * sqrt(3) / 2 * s * s = A for the side s. An area of 1200
        // gives 21.
        const int s = RoundHalfEven(std::sqrt(2.0 * A / (3.0 * std::sqrt(3.0))));
        if (s < 1)
            return false;
        const int half = s / 2;
        const int hgt = RoundHalfEven(std::sqrt(3.0) * s / 2.0);
        // Corners in order from the top left, V4 and V5 completing the six. For s = 21 they are
        // (10, 0), (31, 0), (42, 18), (31, 36), (10, 36) and (0, 18).
        TMosaicPoint V[4] = {{half, 0}, {half + s, 0}, {2 * s, hgt}, {half + s, 2 * hgt}};
        TMosaicPoint V4{half, 2 * hgt}, V5{0, hgt};
        const TMosaicPoint c{s + half / 2, hgt};
        for (TMosaicPoint& v : V)
            v = RotatePointAround(v, c, Angle);
        V4 = RotatePointAround(V4, c, Angle);
        V5 = RotatePointAround(V5, c, Angle);
        // e1 leads to the neighbour whose V5 falls on this cell's V[1], e2 to the one below.
        // Unturned with s = 21 they are (31, -18) and (0, 36).
        const TMosaicPoint e1{V[1].x - V5.x, V[1].y - V5.y}, e2{V4.x - V[0].x, V4.y - V[0].y};
        const int K = RoundHalfEven(std::sqrt(2.0) * std::max(W, H) / s);
        for (int t = -K - 1; t <= K - 1; ++t)
            for (int p = -K - 1; p <= K - 1; ++p) {
                const TMosaicPoint off{p * e1.x + t * e2.x - half, p * e1.y + t * e2.y - hgt};
                // Draws three edges, V[0] to V[3]; the opposite three are drawn by neighbouring
                // cells. V4 and V5 serve only to find the steps.
                for (int i = 0; i < 3; ++i) {
                    const TMosaicPoint a = Add(V[i], off), b = Add(V[i + 1], off);
                    mask.DrawLine(a.x, a.y, b.x, b.y, Width, false);
                }
            }
    }
    return true;
}

void MosaicByGrid(TBitmap32& Bitmap, int Count, int Angle, int Shape, int Width, bool AntiAlias)
{
    if (!SizeAllows(Bitmap, AntiAlias))
        return;
    TBinaryMask mask;
    // Painting is skipped when no lattice can be drawn, which leaves Bitmap as it was.
    if (!DrawMosaicGrid(mask, Bitmap.Width(), Bitmap.Height(), Count, Angle, Shape, Width))
        return;
    PaintPieces(Bitmap, mask, Width < 1, AntiAlias);
}

void MosaicByRandomLines(TBitmap32& Bitmap, int Lines, int Width, bool AntiAlias, TNoiseRandom& rng)
{
    if (!SizeAllows(Bitmap, AntiAlias))
        return;
    const int W = Bitmap.Width(), H = Bitmap.Height();
    TBinaryMask mask;
    mask.ChangeResolution(W, H, true);
    for (int i = 0; i < Lines; ++i) {
        // The upper bound is left out of the draw, so a is 1 to 4 and b below is 1 to 3.
        const int a = RandomRange(rng, 1, 5);
        const TMosaicPoint p1 = RandomBorderPoint(W, H, a, rng);
        const int b = RandomRange(rng, 1, 4);
        // Shifting b past a puts the two ends on different sides, each of the other three being
        // possible: for a = 2, the values 1, 2, 3 become 1, 3, 4.
        const TMosaicPoint p2 = RandomBorderPoint(W, H, b >= a ? b + 1 : b, rng);
        mask.DrawLine(p1.x, p1.y, p2.x, p2.y, std::max(Width, 1), false);
    }
    // Tests the Width passed in, not the widened one used for drawing, so that 0 still draws
    // one-cell cuts and then fills them.
    PaintPieces(Bitmap, mask, Width <= 0, AntiAlias);
}
