/*
 * Turns photo sizes into rectangles on the joined picture, and also holds the preview, crop,
 * window size and shuffle arithmetic. ReCalcPageSizes settles the composition, lays the photos out
 * at a common scale and reduces the page to its limit. GetClipLayerLocations then cuts that page
 * into cells, and AddFieldsAndOffsets moves the cells apart or over each other and sizes the
 * canvas. TJoinPage carries the state between these steps: SidesParams stays at the size before
 * the limit, while PageWidth and PageHeight are already reduced, so cells taken from SidesParams
 * must be divided by the scale factors.
 */
#include "compositions/join/JoinGeometry.h"

#include <QRect>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

// Follows the current floating-point rounding mode; the default one gives 2 for 2.5 and 4 for 3.5.
int JoinRound(double v) { return int(std::nearbyint(v)); }

TJoinComposition PartnerComposition(TJoinComposition c)
{
    switch (c) {
    case TJoinComposition::jocoHoriz: return TJoinComposition::jocoVert;
    case TJoinComposition::jocoVert: return TJoinComposition::jocoHoriz;
    case TJoinComposition::jocoSquareFit: return TJoinComposition::jocoSquareCrop;
    case TJoinComposition::jocoSquareCrop: return TJoinComposition::jocoSquareFit;
    default: return TJoinComposition::jocoNone;
    }
}

namespace {

// A side of a photo as a divisor: an empty side counts as one pixel.
double Side(int v) { return v > 0 ? double(v) : 1.0; }

// A row of photos: the common height (order-dependent, see the header), the
// photos' sizes at that height and the row's width.
double LayRow(const TSizeRecord* s, int n, TSidesParams* out)
{
    double largestW = 0, height = 0, width = 0;
    for (int i = 0; i < n; ++i) {
        // Equal widths pass too, so a later photo as wide as the widest can still raise the
        // height. Photos of 300x200, 400x100 and 200x900 give a height of 200, since the last is
        // narrower than 400. In reverse order the 200x900 photo comes first and the height is 900.
        if (s[i].W >= largestW) {
            largestW = s[i].W;
            height = std::max(height, double(s[i].H));
        }
    }
    for (int i = 0; i < n; ++i) {
        // Each photo is scaled to the common height with its proportions kept: at height 200 a
        // 400x100 photo becomes 800 wide. Side keeps a zero height from dividing by zero.
        out[i] = {height / Side(s[i].H) * s[i].W, height};
        width += out[i].Width;
    }
    return width;
}

}  // namespace

void SetPageHeightAndWidth(TJoinComposition c, const std::vector<TSizeRecord>& sizes, TJoinPage& page)
{
    const int n = int(sizes.size());
    // Everything is reset first, so a composition that lays out nothing leaves a 0 x 0 page and
    // zero sides rather than values from an earlier call.
    page.SidesParams.assign(size_t(n), {});
    page.PageWidth = 0;
    page.PageHeight = 0;
    switch (c) {
    case TJoinComposition::jocoHoriz:
        page.PageWidth = LayRow(sizes.data(), n, page.SidesParams.data());
        page.PageHeight = n > 0 ? page.SidesParams[0].Height : 0;
        break;
    case TJoinComposition::jocoVert: {
        double largestH = 0;
        // The row rule with the sides exchanged: the common width is raised only by photos at
        // least as tall as the tallest so far.
        for (const TSizeRecord& s : sizes) {
            if (s.H >= largestH) {
                largestH = s.H;
                page.PageWidth = std::max(page.PageWidth, double(s.W));
            }
        }
        for (int i = 0; i < n; ++i) {
            page.SidesParams[size_t(i)] = {page.PageWidth, page.PageWidth / Side(sizes[size_t(i)].W) * sizes[size_t(i)].H};
            page.PageHeight += page.SidesParams[size_t(i)].Height;
        }
        break;
    }
    case TJoinComposition::jocoSquareFit:
    case TJoinComposition::jocoSquareCrop: {
        if (n < 4)
            break;
        TSidesParams* p = page.SidesParams.data();
        // Both rows are laid out independently, each with its own common height; st and sb are
        // their widths, rt and rb their heights.
        const double st = LayRow(sizes.data(), 2, p), rt = p[0].Height;
        const double sb = LayRow(sizes.data() + 2, 2, p + 2), rb = p[2].Height;
        // The narrower row is enlarged in both directions to keep its proportions. With a top row
        // of 600x200 and a bottom row of 400x100, k is 1.5, the bottom row becomes 600x150 and the
        // page 600x350. Either photo of a row can supply its height, as both have the same.
        if (st > sb) {
            const double k = st / sb;
            for (int i : {2, 3})
                p[i] = {p[i].Width * k, p[i].Height * k};
            page.PageWidth = st;
            page.PageHeight = rt + p[3].Height;
        } else if (st == sb) {
            page.PageWidth = st;
            page.PageHeight = rt + rb;
        } else {
            const double k = sb / st;
            for (int i : {0, 1})
                p[i] = {p[i].Width * k, p[i].Height * k};
            page.PageWidth = sb;
            page.PageHeight = rb + p[0].Height;
        }
        break;
    }
    default: break;
    }
}

TJoinComposition SettleComposition(int n, TJoinChoice& choice)
{
    if (n == 4) {
        // If both radios of a pair are set, this one wins, as Vert does below. A default is
        // written back to choice so that the caller's radios agree with the answer.
        if (choice.SquareCrop)
            return TJoinComposition::jocoSquareCrop;
        if (!choice.SquareFit)
            choice.SquareFit = true;
        return TJoinComposition::jocoSquareFit;
    }
    if (choice.Vert)
        return TJoinComposition::jocoVert;
    if (!choice.Horiz)
        choice.Horiz = true;
    return TJoinComposition::jocoHoriz;
}

void ApplyPageLimit(TJoinPage& page)
{
    page.ScaleW = page.ScaleH = 1;
    auto limitW = [&] {
        // Both sides are divided by the same factor, so the page keeps its proportions. The page
        // side is then set to the limit itself rather than to a quotient that might miss it
        // slightly.
        if (page.PageWidth > page.MaxPageW) {
            page.ScaleW = page.PageWidth / page.MaxPageW;
            page.PageHeight /= page.ScaleW;
            page.PageWidth = page.MaxPageW;
        }
    };
    auto limitH = [&] {
        if (page.PageHeight > page.MaxPageH) {
            page.ScaleH = page.PageHeight / page.MaxPageH;
            page.PageWidth /= page.ScaleH;
            page.PageHeight = page.MaxPageH;
        }
    };
    // The second step sees the page already reduced by the first. With limits of 2000 each,
    // 4000x3000 becomes 2000x1500 and the second step does nothing. With a height limit of 1000 it
    // divides by a further 1.5, giving about 1333x1000 and a total reduction of 3.
    if (page.PageWidth > page.PageHeight) {
        limitW();
        limitH();
    } else {
        limitH();
        limitW();
    }
}

TJoinComposition ReCalcPageSizes(const std::vector<TSizeRecord>& sizes, TJoinChoice& choice,
                                 TJoinComposition current, bool keepComposition, TJoinPage& page)
{
    page.ScaleW = page.ScaleH = 1;
    const int n = int(sizes.size());
    if (n == 0)
        return current;
    // Settled even when the current composition is kept, so a missing default radio is still
    // checked in choice.
    TJoinComposition c = SettleComposition(n, choice);
    if (keepComposition && current != TJoinComposition::jocoNone)
        c = current;
    const bool square = c == TJoinComposition::jocoSquareFit || c == TJoinComposition::jocoSquareCrop;
    // A kept composition that does not suit the number of photos lays out nothing new.
    if ((n == 4) == square)
        SetPageHeightAndWidth(c, sizes, page);
    ApplyPageLimit(page);
    return c;
}

TLayerRect GetClipLayerLocation(TJoinComposition c, const TJoinPage& page, int idx, const std::vector<TLayerRect>& placed)
{
    // A photo not placed yet counts as an empty rectangle at the origin, so its edges read as 0.
    // The fallback is static because the lambda returns a reference.
    auto edge = [&](int k) -> const TLayerRect& {
        static const TLayerRect none{};
        return k >= 0 && k < int(placed.size()) ? placed[size_t(k)] : none;
    };
    const bool known = idx >= 0 && idx < int(page.SidesParams.size());
    const TSidesParams side = known ? page.SidesParams[size_t(idx)] : TSidesParams{};
    // The whole reduction of the page: only one factor differs from 1 while
    // both limits are equal, and the product keeps every cell inside the
    // page when the limits differ or the longer side was not the one cut.
    const double scale = page.ScaleW * page.ScaleH;
    double left = 0, top = 0, w = 0, h = 0;
    switch (c) {
    case TJoinComposition::jocoHoriz:
        // Starts at the neighbour's present edge, not at a sum of widths, so a change to an
        // earlier photo's rectangle carries over to this one.
        left = idx == 0 ? 0 : edge(idx - 1).Right;
        w = side.Width / scale;
        h = side.Height / scale;
        break;
    case TJoinComposition::jocoVert:
        top = idx == 0 ? 0 : edge(idx - 1).Bottom;
        w = side.Width / scale;
        h = side.Height / scale;
        break;
    case TJoinComposition::jocoSquareFit:
    case TJoinComposition::jocoSquareCrop:
        if (idx < 0 || idx > 3)
            return {};
        if (idx == 1)
            left = edge(0).Right;
        else if (idx == 2)
            top = edge(0).Bottom;
        else if (idx == 3) {
            // Left comes from the photo beside it and top from the photo above it, because the two
            // rows may split at different widths.
            left = edge(2).Right;
            top = edge(1).Bottom;
        }
        // Equal cells ignore the photos' own sides. The page is already reduced here, so no
        // division by scale is needed: a 2000x1500 page gives cells of 1000x750.
        if (c == TJoinComposition::jocoSquareCrop) {
            w = page.PageWidth / 2;
            h = page.PageHeight / 2;
        } else {
            w = side.Width / scale;
            h = side.Height / scale;
        }
        break;
    default: return {};
    }
    return {left, top, left + w, top + h};
}

std::vector<TLayerRect> GetClipLayerLocations(TJoinComposition c, const TJoinPage& page, int n)
{
    std::vector<TLayerRect> cells;
    // Index order matters: each cell reads the edges of lower-numbered ones, which are already in
    // the list.
    for (int i = 0; i < n; ++i)
        cells.push_back(GetClipLayerLocation(c, page, i, cells));
    return cells;
}

int ClampField(int v) { return std::clamp(v, 0, 10); }
int ClampSoftValue(int v) { return std::clamp(v, 1, 50); }

double FieldPixels(int v, double pageWidth, double pageHeight)
{
    // For example, v = 6 on a 2000x1000 page: one percent of the mean side is 15, times 6 is 90,
    // and a third of that is 30 pixels.
    return ClampField(v) * ((pageWidth + pageHeight) / 2 / 100) / 3;
}

TJoinPlacement AddFieldsAndOffsets(TJoinComposition c, const std::vector<TLayerRect>& R, const TJoinFields& f,
                                   double pageWidth, double pageHeight, bool useMask)
{
    TJoinPlacement out;
    const int n = int(R.size());
    // Exactly one of G and S is 1, so in the formulas below the spacing terms and the overlap
    // terms cancel each other out.
    const double G = f.SoftJoin ? 0 : 1, S = f.SoftJoin ? 1 : 0;
    const double L = f.Left, T = f.Top, gx = f.OffsetV, gy = f.OffsetH, px = f.SoftV, py = f.SoftH;
    auto w = [&](int i) { return R[size_t(i)].Width(); };
    auto h = [&](int i) { return R[size_t(i)].Height(); };
    // The overlap is a percentage of the smaller of the two photos: 20 percent between widths of
    // 500 and 300 is 60. A pair with a missing photo overlaps by 0.
    auto ox = [&](int i, int j) { return i < n && j < n ? px / 100 * std::min(w(i), w(j)) : 0.0; };
    auto oy = [&](int i, int j) { return i < n && j < n ? py / 100 * std::min(h(i), h(j)) : 0.0; };
    auto at = [&](int i, double left, double top) {
        out.Rects[size_t(i)] = {left, top, left + w(i), top + h(i)};
    };

    out.CanvasW = L + pageWidth + f.Right;
    out.CanvasH = T + pageHeight + f.Bottom;
    out.Rects.assign(size_t(n), {});
    switch (c) {
    case TJoinComposition::jocoHoriz:
        // The canvas changes by as much as the last photo is shifted, which preserves the right
        // margin. Three cells of 300 with margins of 10 and a spacing of 5 give a canvas of 930;
        // the third photo starts at 620 and ends at 920. With a soft overlap of 20 percent
        // instead, the canvas is 800 and the third photo ends at 790.
        if (n >= 2)
            out.CanvasW += gx * (n - 1) * G - S * ox(0, 1) - (n == 3 ? S * ox(1, 2) : 0.0);
        for (int i = 0; i < n; ++i)
            at(i, L + R[size_t(i)].Left + i * gx * G - (i >= 1 ? S * ox(0, 1) : 0.0) - (i == 2 ? S * ox(1, 2) : 0.0),
               T + R[size_t(i)].Top);
        break;
    case TJoinComposition::jocoVert:
        if (n >= 2)
            out.CanvasH += gy * (n - 1) * G - S * oy(0, 1) - (n == 3 ? S * oy(1, 2) : 0.0);
        for (int i = 0; i < n; ++i)
            at(i, L + R[size_t(i)].Left,
               T + R[size_t(i)].Top + i * gy * G - (i >= 1 ? S * oy(0, 1) : 0.0) - (i == 2 ? S * oy(1, 2) : 0.0));
        break;
    case TJoinComposition::jocoSquareFit:
    case TJoinComposition::jocoSquareCrop:
        // An incomplete 2 x 2 gets its margins only, since the formulas below read all four cells.
        if (n < 4) {
            for (int i = 0; i < n; ++i)
                at(i, L + R[size_t(i)].Left, T + R[size_t(i)].Top);
            break;
        }
        // The canvas follows the top row's overlap in width and the right column's in height. The
        // bottom row may overlap by another amount and so end at a different width, which the
        // merged row below evens out.
        out.CanvasW += gx * G - S * ox(0, 1);
        out.CanvasH += gy * G - S * oy(1, 3);
        at(0, L + R[0].Left, T + R[0].Top);
        at(1, L + R[1].Left + gx * G - S * ox(0, 1), T + R[1].Top);
        at(2, L + R[2].Left, T + R[2].Top + gy * G - S * oy(0, 2));
        at(3, L + R[3].Left + gx * G - S * ox(2, 3), T + R[3].Top + gy * G - S * oy(1, 3));
        break;
    default:
        for (int i = 0; i < n; ++i)
            at(i, L + R[size_t(i)].Left, T + R[size_t(i)].Top);
        break;
    }
    out.Bitmap = QSize(JoinRound(out.CanvasW), JoinRound(out.CanvasH));

    const bool square = c == TJoinComposition::jocoSquareFit || c == TJoinComposition::jocoSquareCrop;
    if (square && useMask && n >= 4) {
        // The fourth photo's layer holds the whole bottom row, as wide as the
        // top row; its height follows the width's change.
        const double left = L + R[2].Left;
        const double top = T + R[3].Top - py / 100 * std::min(h(1), h(3));
        // The bottom row's own width after its overlap. Say the top row is 500 + 500 with an
        // overlap of 100, so 900 wide, and the bottom row 700 + 300 with an overlap of 60, so 940
        // wide. The factor is 940 / 900, and a row height of 400 becomes about 383.
        const double width0 = R[3].Right - R[2].Left - px / 100 * std::min(w(2), w(3));
        const double rowWidth = out.Rects[1].Right - out.Rects[0].Left;
        // Without two positive widths there is no usable factor, and the four separate rectangles
        // stay as placed above.
        if (width0 > 0 && rowWidth > 0) {
            const double factor = width0 / rowWidth;
            const double height = h(3) / factor;
            out.Rects[3] = {left, top, left + rowWidth, top + height};
            out.Bitmap.setHeight(JoinRound(out.CanvasH + (height - h(3))));
        }
    }
    return out;
}

std::vector<int> SoftJoinRaiseOrder(int n)
{
    switch (n) {
    case 2: return {0};
    case 3: return {1};
    case 4: return {0, 1, 2, 3};
    default: return {};
    }
}

QSize JoinPreviewSize(double canvasW, double canvasH)
{
    // Written as a negation so that NaN is caught as well as zero and negative sizes; the answer
    // is then a full square.
    if (!(canvasW > 0) || !(canvasH > 0))
        return QSize(kJoinPreviewSide, kJoinPreviewSide);
    // The longer side gets the full preview length and the other follows in proportion: 1000x500
    // becomes 150x75. The minimum of 1 keeps a very thin canvas from vanishing.
    if (canvasW > canvasH)
        return QSize(kJoinPreviewSide, std::max(1, JoinRound(canvasH / (canvasW / kJoinPreviewSide))));
    return QSize(std::max(1, JoinRound(canvasW / (canvasH / kJoinPreviewSide))), kJoinPreviewSide);
}

QRect ScaleCellToPreview(const TLayerRect& cell, double k)
{
    const int left = JoinRound(cell.Left * k), top = JoinRound(cell.Top * k);
    // Rounding the width by itself gives equal cells equal pixel sizes wherever they start. The
    // right edge may then differ by a pixel from the rounded one: left 10.4 and width 10.4 end at
    // 20, not 21.
    return QRect(left, top, JoinRound(cell.Width() * k), JoinRound(cell.Height() * k));
}

QRect CenterCropRect(int srcW, int srcH, double cellW, double cellH)
{
    if (srcW <= 0 || srcH <= 0 || !(cellW > 0) || !(cellH > 0))
        return QRect(0, 0, std::max(srcW, 0), std::max(srcH, 0));
    // Source pixels per cell unit, tried by width first. For a 400x300 source and a square cell of
    // 100 the ratio is 4, but 300 / 4 is only 75, so the height decides and the ratio becomes 3.
    // The crop is then 300x300 starting at x = 50. The clamp below keeps rounding from leaving the
    // source.
    double ratio = srcW / cellW;
    if (srcH / ratio < cellH)  // the source is too low for that ratio
        ratio = srcH / cellH;
    const int w = std::clamp(JoinRound(cellW * ratio), 1, srcW), h = std::clamp(JoinRound(cellH * ratio), 1, srcH);
    return QRect((srcW - w) / 2, (srcH - h) / 2, w, h);
}

QSize JoinFirstOpenSize(const QSize& screen)
{
    // On a 1920x1080 screen the height is 1080 - 192 = 888, and the width is the smaller of 1282
    // and 1632, so 1282.
    const int m = std::max(screen.width(), screen.height());
    const int h = screen.height() - JoinRound(0.1 * m);
    const int w = std::min(JoinRound(1.444 * h), screen.width() - JoinRound(0.15 * m));
    return QSize(w, h);
}

// ---- Shuffle ----

TJoinRandom ClockSeededRandom()
{
    // The engine is shared because std::function copies its target: copies of the generator then
    // continue one sequence instead of repeating it. Ranges of one or less answer 0 without a
    // draw, as the distribution needs a valid range.
    auto engine = std::make_shared<std::mt19937>(
        unsigned(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return [engine](int k) { return k <= 1 ? 0 : std::uniform_int_distribution<int>(0, k - 1)(*engine); };
}

std::vector<int> MixPermutation(int n, const TJoinRandom& random)
{
    // Starts as the identity, which is also the answer for any n other than 2, 3 or 4. For those
    // three the order returned always differs from the original.
    std::vector<int> perm(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        perm[size_t(i)] = i;
    // Draws are clamped into range, so a supplied generator that strays cannot index outside perm.
    auto R = [&](int k) { return std::clamp(random(k), 0, k - 1); };
    auto swap = [&](int a, int b) { std::swap(perm[size_t(a)], perm[size_t(b)]); };
    // Position a takes what was at b, b what was at c, c what was at a.
    auto cycle3 = [&](int a, int b, int c) {
        const int keep = perm[size_t(a)];
        perm[size_t(a)] = perm[size_t(b)];
        perm[size_t(b)] = perm[size_t(c)];
        perm[size_t(c)] = keep;
    };
    if (n == 2) {
        swap(0, 1);
    } else if (n == 3) {
        // d = Random(3), e = Random(3): equal draws exchange the two other
        // photos; otherwise all three move one place towards the start
        // (Random(2) = 0) or towards the end.
        const int d = R(3), e = R(3);
        // Photo d stays where it is: d = e = 0 gives the order 0, 2, 1. For d = 0 the two turns
        // below give 1, 2, 0 and 2, 0, 1.
        if (e == d) {
            swap((d + 1) % 3, (d + 2) % 3);
        } else if (R(2) == 0) {
            cycle3(d, (d + 1) % 3, (d + 2) % 3);
        } else {
            cycle3(d, (d + 2) % 3, (d + 1) % 3);
        }
    } else if (n == 4) {
        // c = Random(9): 0..1 one exchange; 2..4 three consecutive places
        // turn one place; 5..8 two exchanges or one turn of all four.
        const int c = R(9);
        if (c <= 1) {
            const int a = R(4);
            int b = R(4);
            // Repeats until the places differ, so the generator must vary its answers; one that
            // returns a constant would never leave this loop.
            while (b == a)
                b = R(4);
            swap(a, b);
        } else if (c <= 4) {
            // Place s keeps its photo and the other three turn. For s = 0, dir = 0 gives 0, 2, 3,
            // 1 and dir = 1 gives 0, 3, 1, 2.
            const int s = R(4), dir = R(2);
            const int p0 = (s + 1) % 4, p1 = (s + 2) % 4, p2 = (s + 3) % 4;
            if (dir == 0)
                cycle3(p0, p1, p2);  // towards the end of the run s+1, s+2, s+3
            else
                cycle3(p2, p1, p0);  // the run ending at s-1, travelled backwards
        } else {
            int i, j, k, l;
            // Draws four places until all are distinct. Only 24 of the 256 possible draws qualify,
            // so several rounds are normal.
            do {
                i = R(4);
                j = R(4);
                k = R(4);
                l = R(4);
            } while (i == j || i == k || i == l || j == k || j == l || k == l);
            // Both branches move all four photos. With i, j, k, l = 0, 1, 2, 3 the two exchanges
            // give 1, 0, 3, 2 and the full turn gives 1, 2, 3, 0.
            if (R(2) == 0) {
                swap(i, j);
                swap(k, l);
            } else {
                const int keep = perm[size_t(i)];
                perm[size_t(i)] = perm[size_t(j)];
                perm[size_t(j)] = perm[size_t(k)];
                perm[size_t(k)] = perm[size_t(l)];
                perm[size_t(l)] = keep;
            }
        }
    }
    return perm;
}
