/*
 * Applies the photo frame, mask, borders and drop shadow to a bitmap in place; an empty picture is
 * left alone and counts as success. The three operations that enlarge the picture work out the new
 * size, have SizeAllowed check it, compose into a separate bitmap and move that over the picture
 * last, so a refusal changes nothing. The mask keeps the size and rewrites the pixels directly.
 * Rows are composed in parallel from tables prepared beforehand and only read by the workers.
 * Frame, border and shadow thicknesses all derive from the picture's width, so a reduced copy gets
 * roughly the same proportions.
 */
#include "compositions/decor/DecorOps.h"

#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// Round to nearest, halves to even, as everywhere in the program.
int Round(double v) { return int(std::nearbyint(v)); }

// The sides come in as 64-bit, so a caller can add borders to them without overflow before asking.
bool SizeAllowed(qint64 w, qint64 h, QString* error)
{
    QString why;
    if (w > 0 && h > 0 && CheckImageSize(w, h, &why))
        return true;
    if (error)
        *error = why.isEmpty() ? QStringLiteral("Слишком большой размер изображения: %1 x %2").arg(w).arg(h) : why;
    return false;
}

// nh tiles side by side (or stacked when vertical), as one strip.
TBitmap32 Strip(const TBitmap32& tile, int count, bool vertical)
{
    count = std::max(1, count);
    // The tile must be square: its width is the step in both directions.
    const int s = tile.Width();
    TBitmap32 strip(vertical ? s : s * count, vertical ? s * count : s);
    for (int i = 0; i < count; ++i)
        tile.DrawTo(strip, vertical ? 0 : i * s, vertical ? i * s : 0);
    return strip;
}

void DrawStretched(const TBitmap32& src, TBitmap32& dst, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    TBitmap32 sized;
    ResizeBitmap32(src, sized, w, h, TDraftResampler());
    sized.SetDrawMode(TDrawMode::dmOpaque);
    sized.DrawTo(dst, x, y);
}

// Where each destination column (or row) samples the frame canvas: pixel
// centres mapped, the two neighbours and the weight of the second (0..256).
struct TAxisMap {
    std::vector<int> i0, i1, w1;
    int skipBegin = 0, skipEnd = 0;  // destinations whose samples both lie inside
};

// Maps pixel centres, so the image does not shift by half a pixel. With dstLen 4 and srcLen 8, d =
// 1 gives s = 2.5, which is samples 2 and 3 at weight 128 each. If the inside is [2, 6), d = 1 and
// d = 2 fall wholly in it, so skipBegin is 1 and skipEnd 3. With no such d both stay at dstLen, an
// empty run.
TAxisMap MapAxis(int dstLen, int srcLen, int insideBegin, int insideEnd)
{
    TAxisMap m;
    m.i0.resize(size_t(dstLen));
    m.i1.resize(size_t(dstLen));
    m.w1.resize(size_t(dstLen));
    const double scale = double(srcLen) / double(dstLen);
    m.skipBegin = dstLen;
    m.skipEnd = dstLen;
    bool inRun = false;
    for (int d = 0; d < dstLen; ++d) {
        double s = (d + 0.5) * scale - 0.5;
        // When enlarging, the first centre falls below 0 (a scale of 0.5 gives -0.25) and the last
        // one past the end; clamping repeats the edge pixel there.
        s = std::clamp(s, 0.0, double(srcLen - 1));
        const int a = std::min(int(s), srcLen - 1);
        const int b = std::min(a + 1, srcLen - 1);
        m.i0[size_t(d)] = a;
        m.i1[size_t(d)] = b;
        // The weight can round up to 256, so the first neighbour's share is taken as 256 minus
        // this and may be 0.
        m.w1[size_t(d)] = Round((s - a) * 256.0);
        // Both neighbours must be inside: a destination that touches even one frame pixel still
        // has to be drawn.
        const bool inside = a >= insideBegin && b < insideEnd;
        if (inside && !inRun && m.skipBegin == dstLen) {
            m.skipBegin = d;
            inRun = true;
        }
        if (!inside && inRun) {
            m.skipEnd = d;
            inRun = false;
        }
    }
    if (m.skipBegin == dstLen)
        m.skipEnd = dstLen;
    return m;
}

// The frame canvas premultiplied by its alpha, four channels per pixel, so
// that transparent pixels bring no colour into the interpolated edges.
std::vector<std::array<uint16_t, 4>> Premultiplied(const TBitmap32& F)
{
    std::vector<std::array<uint16_t, 4>> p(F.PixelCount());
    const TColor32* s = F.ConstBits();
    for (size_t i = 0; i < p.size(); ++i) {
        const uint32_t a = AlphaComponent(s[i]);
        p[i] = {uint16_t((RedComponent(s[i]) * a + 127) / 255), uint16_t((GreenComponent(s[i]) * a + 127) / 255),
                uint16_t((BlueComponent(s[i]) * a + 127) / 255), uint16_t(a)};
    }
    return p;
}

}  // namespace

// The lowest byte is red: 10467325 is $9FB7FD, which gives red FD, green B7 and blue 9F. The top
// byte is ignored.
TColor32 PlatformColorToColor32(int color)
{
    const uint32_t c = uint32_t(color);
    return Color32(uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF));
}

int Color32ToPlatformColor(TColor32 color)
{
    return int(RedComponent(color)) | (int(GreenComponent(color)) << 8) | (int(BlueComponent(color)) << 16);
}

// ---- Photo frame --------------------------------------------------------------------

TFrameGeometry FrameGeometry(int W, int H, int tile, int widthPercent, bool saveProportions)
{
    TFrameGeometry g;
    const int s = std::max(1, tile);
    // A picture a few pixels wide still gets a frame one pixel thick (a zero
    // thickness would divide by zero below).
    g.t = std::max(1, Round(widthPercent / 100.0 * W));
    if (saveProportions) {
        g.v = g.t;
        // The canvas is the result scaled by s / t, so a frame t thick maps to one tile. W = 400,
        // H = 300, tile 100 and 10 percent give t = 40, a result of 480 x 380 and a canvas of 1200
        // x 950.
        g.canvas = QSize(Round(double(s) / g.t * (2 * g.t + W)), Round(double(s) / g.t * (2 * g.t + H)));
        g.result = QSize(2 * g.t + W, 2 * g.t + H);
        g.photoAt = QPoint(g.t, g.t);
        g.photoOnTop = true;
    } else {
        // H must not be 0 here; SuperFraming returns on an empty picture before it asks for the
        // geometry.
        const double aspect = double(W) / double(H);
        g.v = std::max(1, Round(g.t / aspect));
        if (W < H) {
            // A portrait's frame is thinned by 1.3, and v has to be derived again from the new t.
            // At 300 x 400 and 10 percent, t goes from 30 to 23 and v from 40 to 31. The canvas is
            // then scaled by v instead of t.
            g.t = std::max(1, Round(g.t / 1.3));
            g.v = std::max(1, Round(g.t / aspect));
            g.canvas = QSize(Round(double(s) / g.v * (2 * g.t + W)), Round(double(s) / g.v * (2 * g.v + H)));
            g.result = QSize(2 * g.t + W, 2 * g.v + H);
        } else {
            g.canvas = QSize(Round(double(s) / g.t * (2 * g.t + W)), Round(double(s) / g.t * (2 * g.v + H)));
            // Two columns fewer match photoAt, which starts one column early: for W = 400 and t =
            // 40, 39 + 400 + 39 = 478, so the photo stays centred.
            g.result = QSize(2 * g.t + W - 2, 2 * g.v + H);
        }
        g.photoAt = QPoint(g.t - 1, g.v);
        g.photoOnTop = false;
    }
    // The edges need some length between the corners.
    g.canvas = g.canvas.expandedTo(QSize(2 * s + 1, 2 * s + 1));
    return g;
}

// The tile must be square and the size at least twice its side each way, or the corners would run
// into each other; FrameGeometry ensures 2 * s + 1. The edges are drawn first, then the corners
// are written pixel by pixel.
void BuildFrameCanvas(const TBitmap32& tile, QSize size, TBitmap32& F)
{
    const int s = tile.Width();
    F.SetSize(size.width(), size.height());
    F.Clear(0);
    F.SetDrawMode(TDrawMode::dmBlend);
    const int hl = F.Width() - 2 * s, vl = F.Height() - 2 * s;
    // The number of repeats comes from the full side, but the strip is squeezed into the length
    // between the corners: at 1200 with a tile of 100, twelve tiles share 1000 pixels.
    const int nh = Round(double(F.Width()) / s), nv = Round(double(F.Height()) / s);

    TBitmap32 P = tile;
    P.SetDrawMode(TDrawMode::dmOpaque);
    TBitmap32 down = P, cw = P, ccw = P;
    FlipVertical(down);
    Rotate90(cw);
    Rotate270(ccw);

    DrawStretched(Strip(P, nh, false), F, s, 0, hl, s);
    DrawStretched(Strip(down, nh, false), F, s, s + vl, hl, s);
    DrawStretched(Strip(cw, nv, true), F, s + hl, s, s, vl);
    DrawStretched(Strip(ccw, nv, true), F, 0, s, s, vl);

    // Corners mitred on the diagonal: the top edge owns the diagonal at the
    // top corners, the side edges at the bottom ones.
    for (int r = 0; r < s; ++r) {
        TColor32* tl = F.ScanLine(r);
        TColor32* tr = tl + s + hl;
        TColor32* bl = F.ScanLine(s + vl + r);
        TColor32* br = bl + s + hl;
        for (int c = 0; c < s; ++c) {
            tl[c] = c >= r ? P.Pixel(c, r) : ccw.Pixel(c, r);
            tr[c] = c + r <= s - 1 ? P.Pixel(c, r) : cw.Pixel(c, r);
            br[c] = c >= r ? cw.Pixel(c, r) : down.Pixel(c, r);
            bl[c] = c + r <= s - 1 ? ccw.Pixel(c, r) : down.Pixel(c, r);
        }
    }
}

bool SuperFraming(TBitmap32& picture, const TBitmap32& tileIn, int widthPercent, bool saveProportions,
                  QString* error)
{
    if (picture.Empty())
        return true;
    if (tileIn.Empty()) {
        if (error)
            *error = QStringLiteral("Пустая рамка");
        return false;
    }
    TBitmap32 tile = tileIn;
    // The quarter turns and the corner loops rely on equal sides, so a tile of 100 x 60 is
    // stretched to 100 x 100 first.
    if (tile.Width() != tile.Height())
        ResizeBitmap32(tileIn, tile, tileIn.Width(), tileIn.Width(), TDraftResampler());
    const int W = picture.Width(), H = picture.Height();
    const TFrameGeometry g = FrameGeometry(W, H, tile.Width(), widthPercent, saveProportions);
    if (!SizeAllowed(g.result.width(), g.result.height(), error))
        return false;

    TBitmap32 F;
    BuildFrameCanvas(tile, g.canvas, F);
    const int s = tile.Width();
    const int Rw = g.result.width(), Rh = g.result.height();
    const QRect photo(g.photoAt, QSize(W, H));
    const QRect photoInR = photo.intersected(QRect(0, 0, Rw, Rh));

    // Only the ring where the frame shows is sampled: in checked mode the
    // photo covers the inside, otherwise the inside samples are transparent.
    const TAxisMap mx = MapAxis(Rw, F.Width(), s, F.Width() - s);
    const TAxisMap my = MapAxis(Rh, F.Height(), s, F.Height() - s);
    int skipX0 = mx.skipBegin, skipX1 = mx.skipEnd, skipY0 = my.skipBegin, skipY1 = my.skipEnd;
    if (g.photoOnTop) {
        skipX0 = photoInR.left();
        skipX1 = photoInR.right() + 1;
        skipY0 = photoInR.top();
        skipY1 = photoInR.bottom() + 1;
    }
    const auto pm = Premultiplied(F);
    const int Fw = F.Width();
    const bool over = !g.photoOnTop;

    TBitmap32 R;
    R.SetSizeUninitialized(Rw, Rh);
    TColor32* out = R.Bits();
    const TColor32* src = picture.ConstBits();
    qv::ParallelFor(Rh, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* d = out + size_t(y) * size_t(Rw);
            // The photo first (or nothing where it does not reach).
            std::fill(d, d + Rw, TColor32(0xFF000000u));
            if (y >= photoInR.top() && y <= photoInR.bottom()) {
                const TColor32* s0 = src + size_t(y - photo.top()) * size_t(W) + (photoInR.left() - photo.left());
                TColor32* dp = d + photoInR.left();
                for (int x = 0; x < photoInR.width(); ++x)
                    dp[x] = s0[x] | 0xFF000000u;
            }
            const bool rowInside = y >= skipY0 && y < skipY1;
            const int sy0 = my.i0[size_t(y)], sy1 = my.i1[size_t(y)];
            const uint32_t wy1 = uint32_t(my.w1[size_t(y)]), wy0 = 256 - wy1;
            const auto* r0 = pm.data() + size_t(sy0) * size_t(Fw);
            const auto* r1 = pm.data() + size_t(sy1) * size_t(Fw);
            auto frame = [&](int xa, int xb) {
                for (int x = xa; x < xb; ++x) {
                    const int a0 = mx.i0[size_t(x)], a1 = mx.i1[size_t(x)];
                    const uint32_t wx1 = uint32_t(mx.w1[size_t(x)]), wx0 = 256 - wx1;
                    // The four weights add up to 256 * 256 = 65536, so adding 32768 and shifting
                    // by 16 rounds to nearest, and 255 * 65536 still fits in 32 bits.
                    const uint32_t w00 = wx0 * wy0, w01 = wx1 * wy0, w10 = wx0 * wy1, w11 = wx1 * wy1;
                    uint32_t c[4];
                    for (int k = 0; k < 4; ++k)
                        c[k] = (r0[a0][k] * w00 + r0[a1][k] * w01 + r1[a0][k] * w10 + r1[a1][k] * w11 + 32768) >> 16;
                    const uint32_t a = c[3];
                    // A fully transparent sample leaves the photo or the black fill as it is, and
                    // keeps the division by a below from meeting 0.
                    if (a == 0)
                        continue;
                    uint32_t rgb[3];
                    if (a >= 255) {
                        rgb[0] = c[0], rgb[1] = c[1], rgb[2] = c[2];
                    } else if (over) {
                        // premultiplied frame over the photo
                        const TColor32 b = d[x];
                        // The frame colour already carries its alpha, so only the photo is scaled:
                        // c = 100 at a = 128 over a photo value of 200 gives 100 + 100 = 200.
                        const uint32_t ia = 255 - a;
                        rgb[0] = c[0] + (RedComponent(b) * ia + 127) / 255;
                        rgb[1] = c[1] + (GreenComponent(b) * ia + 127) / 255;
                        rgb[2] = c[2] + (BlueComponent(b) * ia + 127) / 255;
                    } else {
                        // the frame's own colour where it thins out
                        for (int k = 0; k < 3; ++k)
                            rgb[k] = (c[k] * 255 + a / 2) / a;
                    }
                    // Colour and alpha are rounded separately, so a sum could pass 255; without
                    // the limit it would carry into the neighbouring channel.
                    d[x] = 0xFF000000u | (std::min(rgb[0], 255u) << 16) | (std::min(rgb[1], 255u) << 8) |
                           std::min(rgb[2], 255u);
                }
            };
            if (rowInside) {
                // Only the parts left and right of the skipped run are drawn. When the axis map
                // found nothing to skip, skipX0 equals Rw: the first call does the whole row and
                // the second nothing.
                frame(0, std::min(skipX0, Rw));
                frame(std::max(skipX1, 0), Rw);
            } else {
                frame(0, Rw);
            }
        }
    });
    // R replaces the picture object, so the draw mode and master alpha have to be carried over
    // before the move.
    R.SetDrawMode(picture.DrawMode());
    R.SetMasterAlpha(picture.MasterAlpha());
    MakeOpaque(R);
    picture = std::move(R);
    return true;
}

// ---- Mask -------------------------------------------------------------------------------

bool AdvMask(TBitmap32& picture, const TBitmap32& mask, TMaskBackground background, TColor32 color, QString* error)
{
    if (picture.Empty())
        return true;
    if (mask.Empty()) {
        if (error)
            *error = QStringLiteral("Пустая маска");
        return false;
    }
    const int W = picture.Width(), H = picture.Height();
    TBitmap32 M0 = mask;
    MakeOpaque(M0);
    TBitmap32 M;
    ResizeBitmap32(M0, M, W, H, TDraftResampler());
    // Zero marks the plain background, where the photo is not blended into the colour at all. 50
    // and 80 out of 255 let it show at about 20 and 31 percent.
    const uint8_t master = background == TMaskBackground::Translucent ? 50
                           : background == TMaskBackground::Toned     ? 80
                                                                      : 0;
    const TColor32 bg = color | 0xFF000000u;
    const TColor32* m = M.ConstBits();
    TColor32* p = picture.BitsKeepingAlpha();
    qv::ParallelFor(H, [&](int y0, int y1) {
        const size_t a = size_t(y0) * size_t(W), b = size_t(y1) * size_t(W);
        for (size_t i = a; i < b; ++i) {
            const TColor32 photo = p[i];
            const TColor32 under = master ? BlendOver(photo, bg, master) : bg;
            const TColor32 k = m[i];
            // The weights sum to 256, so white gives (255 * 256) >> 8 = 255 and a grey of 128
            // gives 128. This value replaces the photo's own alpha in the final blend.
            const uint32_t alpha = (61u * RedComponent(k) + 174u * GreenComponent(k) + 21u * BlueComponent(k)) >> 8;
            p[i] = BlendOver((photo & 0x00FFFFFFu) | (alpha << 24), under);
        }
    });
    return true;
}

// ---- Borders ----------------------------------------------------------------------

TBorderPixels BorderPixels(const TBorderParams& p, int width)
{
    // Values outside 0..1000 are clamped. For a width of 800, n = 20 gives 20 / 400 * 800 = 40
    // pixels.
    auto px = [width](int n) { return Round(std::clamp(n, 0, 1000) / 400.0 * width); };
    TBorderPixels b;
    b.top = px(p.up);
    b.bottom = px(p.down);
    b.left = px(p.left);
    b.right = px(p.right);
    b.contour = p.contour > 0 ? px(p.contour) : 0;
    return b;
}

bool DrawBorder(TBitmap32& picture, const TBorderParams& p, QString* error)
{
    if (picture.Empty())
        return true;
    const int W = picture.Width(), H = picture.Height();
    const TBorderPixels b = BorderPixels(p, W);
    // The sums are done in 64 bits, so the size check sees the true size even for very wide
    // borders.
    const qint64 nw = qint64(b.left) + W + b.right, nh = qint64(b.top) + H + b.bottom;
    if (!SizeAllowed(nw, nh, error))
        return false;
    TBitmap32 R;
    R.SetSizeUninitialized(int(nw), int(nh));
    const TColor32 border = p.color | 0xFF000000u, contour = p.contourColor | 0xFF000000u;
    const QRect photo(b.left, b.top, W, H);
    const QRect cont = b.contour > 0 ? photo.adjusted(-b.contour, -b.contour, b.contour, b.contour) : QRect();
    TColor32* out = R.Bits();
    const TColor32* src = picture.ConstBits();
    qv::ParallelFor(int(nh), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* d = out + size_t(y) * size_t(nw);
            // Painted in layers, border, contour, then photo: each covers the middle of the one
            // before, so the order must stay.
            std::fill(d, d + nw, border);
            if (!cont.isEmpty() && y >= cont.top() && y <= cont.bottom()) {
                // A contour wider than the border reaches past the canvas and is cut: a left
                // border of 10 with a contour of 20 starts at -10, so x0 becomes 0. Rows need no
                // such limit, as y stays on the canvas.
                const int x0 = std::max(0, cont.left()), x1 = std::min(int(nw), cont.right() + 1);
                std::fill(d + x0, d + x1, contour);
            }
            if (y >= photo.top() && y <= photo.bottom()) {
                const TColor32* s = src + size_t(y - b.top) * size_t(W);
                TColor32* dp = d + b.left;
                for (int x = 0; x < W; ++x)
                    dp[x] = s[x] | 0xFF000000u;
            }
        }
    });
    R.SetDrawMode(picture.DrawMode());
    R.SetMasterAlpha(picture.MasterAlpha());
    MakeOpaque(R);
    picture = std::move(R);
    return true;
}

// ---- Drop shadow ------------------------------------------------------------------

int ShadowRadius(int width) { return Round(width / 70.0); }
// A picture 700 wide has radius 10 and offset 8; radius 1 still gives offset 1.
int ShadowOffset(int radius) { return Round(radius * 0.8); }

namespace {

// The soft shadow's weights: Gaussian of sigma r / 2 cut at r, 16-bit fixed point.
std::vector<uint32_t> ShadowWeights(int r)
{
    // The weights are scaled to add up to about 65536, which stands for full strength. For r = 1
    // sigma is 0.5 and they are 6980, 51576 and 6980. The lower limit on sigma keeps the division
    // valid at r = 0.
    std::vector<double> w(size_t(2 * r + 1));
    const double sigma = std::max(0.5, r / 2.0);
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += w[size_t(i + r)] = std::exp(-(i * i) / (2 * sigma * sigma));
    std::vector<uint32_t> fixed(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        fixed[i] = uint32_t(std::lround(w[i] / sum * 65536.0));
    return fixed;
}

// The summed weights that fall on [begin, end) from each position of a line
// `len` long (the blur of a full-strength run, clipped at the line's ends).
std::vector<uint32_t> RunProfile(int len, int begin, int end, int r, const std::vector<uint32_t>& k)
{
    std::vector<uint32_t> prof(size_t(len), 0);
    for (int x = 0; x < len; ++x) {
        uint32_t sum = 0;
        // The bounds keep i within the kernel and x + i within both the line and the run; if they
        // cross, the sum stays 0. With r = 1 and a long run from begin = 2, x = 0 gets 0, x = 1
        // gets 6980, x = 2 gets 58556 and x = 3 the full 65536.
        for (int i = std::max({-r, -x, begin - x}); i <= std::min({r, len - 1 - x, end - 1 - x}); ++i)
            sum += k[size_t(i + r)];
        prof[size_t(x)] = sum;
    }
    return prof;
}

}  // namespace

bool AddDropShadow(TBitmap32& picture, QString* error)
{
    if (picture.Empty())
        return true;
    const int W = picture.Width(), H = picture.Height();
    const int r = std::max(0, ShadowRadius(W));
    const int o = ShadowOffset(r);
    // Widths up to 35 round to radius 0, so such a picture gets no shadow and keeps its size; it
    // is only made opaque.
    if (o == 0) {
        MakeOpaque(picture);
        return true;
    }
    // The margins just hold the blur. For W = 700, r = 10 and o = 8 they are 2 and 18: the shadow
    // runs from 10 to 710 and its blur from 0 to 720, the full canvas width.
    const int before = std::max(0, r - o), after = o + r;
    const int gw = W + before + after, gh = H + before + after;
    if (!SizeAllowed(gw, gh, error))
        return false;

    // The shadow is the opaque rectangle moved by o and blurred: its strength
    // is the product of a row profile and a column profile, rounded as the
    // two passes of the blur round it.
    std::vector<uint32_t> across(static_cast<size_t>(gw)), down(static_cast<size_t>(gh));
    if (r > 0) {
        const auto k = ShadowWeights(r);
        const auto hx = RunProfile(gw, before + o, before + o + W, r, k);
        // The row profile is rounded to 0..255 here, while the column profile keeps its 16-bit
        // scale. Their product is rounded a second time for each pixel, so bringing both to 8 bits
        // would change the result.
        for (int x = 0; x < gw; ++x)
            across[size_t(x)] = std::min<uint32_t>(255, (255u * hx[size_t(x)] + 32768) >> 16);
        down = RunProfile(gh, before + o, before + o + H, r, k);
    } else {
        for (int x = 0; x < gw; ++x)
            across[size_t(x)] = x >= before + o && x < before + o + W ? 255 : 0;
        for (int y = 0; y < gh; ++y)
            down[size_t(y)] = y >= before + o && y < before + o + H ? 65536 : 0;
    }
    // Black at strength m over white.
    std::array<TColor32, 256> onWhite;
    // There are only 256 possible strengths, so each is blended once here and then looked up for
    // each pixel.
    for (int m = 0; m < 256; ++m)
        onWhite[size_t(m)] = m ? BlendOver(TColor32(m) << 24, clWhite32) : clWhite32;

    TBitmap32 R;
    R.SetSizeUninitialized(gw, gh);
    TColor32* out = R.Bits();
    const TColor32* src = picture.ConstBits();
    qv::ParallelFor(gh, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* __restrict d = out + size_t(y) * size_t(gw);
            const uint32_t v = down[size_t(y)];
            for (int x = 0; x < gw; ++x) {
                // In the middle of the shadow 255 * 65536 gives back 255; near a corner, 128
                // across and 32768 down give 64.
                const uint32_t m = std::min<uint32_t>(255, (across[size_t(x)] * v + 32768) >> 16);
                d[x] = onWhite[m];
            }
            // before is the photo's top margin as well as its left one. Rows outside the photo
            // keep the shadow alone; in the others the photo is copied over it.
            const int sy = y - before;
            if (sy < 0 || sy >= H)
                continue;
            const TColor32* __restrict s = src + size_t(sy) * size_t(W);
            TColor32* __restrict p = d + before;
            for (int x = 0; x < W; ++x)
                p[x] = s[x] | 0xFF000000u;
        }
    });
    R.SetDrawMode(picture.DrawMode());
    R.SetMasterAlpha(picture.MasterAlpha());
    MakeOpaque(R);
    picture = std::move(R);
    return true;
}
