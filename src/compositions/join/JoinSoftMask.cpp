/*
 * Builds the pixel masks of the soft join and the pictures they act on. SoftMaskEdges says which
 * sides of a photo fade and towards which neighbour, and GetSoftMaskRect turns each side into a
 * strip. BuildSoftMask then paints every strip into a white mask, using TurnSoftMask to bring the
 * stored ramp round to the strip's side. MergeBottomRow flattens the lower two photos of a 2 x 2
 * join into one picture. The functions keep no state between calls; only LoadJoinMaskPicture
 * touches the disk.
 */
#include "compositions/join/JoinSoftMask.h"

#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>

#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/userdata/UserDataPath.h"
#include "platform/imagesuite/ImageIO.h"

std::vector<TSoftEdgeOf> SoftMaskEdges(TJoinComposition c, int n, int idx)
{
    using E = TSoftEdge;
    switch (c) {
    case TJoinComposition::jocoHoriz:
    case TJoinComposition::jocoVert: {
        const bool row = c == TJoinComposition::jocoHoriz;
        if (n == 2 && idx == 0)
            return {{row ? E::Right : E::Bottom, 1}};
        if (n == 3 && idx == 1)
            return {{row ? E::Right : E::Bottom, 2}, {row ? E::Left : E::Top, 0}};
        return {};
    }
    case TJoinComposition::jocoSquareFit:
    case TJoinComposition::jocoSquareCrop:
        if (n == 4 && idx == 1)
            return {{E::Left, 0}};
        if (n == 4 && idx == 3)
            return {{E::Left, 2}};
        return {};
    default:
        return {};
    }
}

QRect GetSoftMaskRect(TSoftEdge edge, int w, int h, int nw, int nh, int p)
{
    // The shorter of the two facing sides counts, so with w 800, nw 600 and p 20 the strip is 120
    // wide. std::max keeps the upper bound from dropping below 0, which std::clamp requires.
    const int sx = std::clamp(JoinRound(p * double(std::min(w, nw)) / 100.0), 0, std::max(0, w));
    const int sy = std::clamp(JoinRound(p * double(std::min(h, nh)) / 100.0), 0, std::max(0, h));
    switch (edge) {
    case TSoftEdge::Right:
        return QRect(w - sx, 0, sx, h);
    case TSoftEdge::Left:
        return QRect(0, 0, sx, h);
    case TSoftEdge::Bottom:
        return QRect(0, h - sy, w, sy);
    case TSoftEdge::Top:
        return QRect(0, 0, w, sy);
    }
    return {};
}

TBitmap32 TurnSoftMask(const TBitmap32& picture, TSoftEdge edge)
{
    if (picture.Empty() || edge == TSoftEdge::Right)
        return picture;
    const int w = picture.Width(), h = picture.Height();
    TBitmap32 out;
    if (edge == TSoftEdge::Left) {
        out.SetSizeUninitialized(w, h);
        for (int y = 0; y < h; ++y) {
            const TColor32* s = picture.ScanLine(h - 1 - y);
            TColor32* d = out.ScanLine(y);
            for (int x = 0; x < w; ++x)
                d[x] = s[w - 1 - x];
        }
        return out;
    }
    // A quarter turn swaps the sides, so the output is h wide and w high.
    out.SetSizeUninitialized(h, w);
    for (int y = 0; y < w; ++y) {
        TColor32* d = out.ScanLine(y);
        for (int x = 0; x < h; ++x)
            // Clockwise: the left column becomes the top row; anticlockwise
            // the left column becomes the bottom row.
            d[x] = edge == TSoftEdge::Bottom ? picture.Pixel(y, h - 1 - x) : picture.Pixel(w - 1 - y, x);
    }
    return out;
}

TBitmap32 BuildSoftMask(const TBitmap32& picture, int w, int h, const std::vector<TSoftStrip>& strips)
{
    TBitmap32 mask(std::max(0, w), std::max(0, h));
    mask.Clear(clWhite32);
    if (picture.Empty())
        return mask;
    for (const TSoftStrip& s : strips) {
        // The clipped rectangle only decides whether anything shows; the stretch below uses the
        // full strip, so a strip that is partly outside keeps its slope.
        const QRect r = s.Rect.intersected(mask.BoundsRect());
        if (r.isEmpty())
            continue;
        TBitmap32 turned = TurnSoftMask(picture, s.Edge);
        MakeOpaque(turned);
        TBitmap32 stretched;
        ResizeBitmap32(turned, stretched, s.Rect.width(), s.Rect.height(), TLinearResampler());
        // Opaque drawing replaces the white below, and where two strips overlap the later one
        // wins.
        stretched.SetDrawMode(TDrawMode::dmOpaque);
        stretched.DrawTo(mask, s.Rect.left(), s.Rect.top());
    }
    return mask;
}

TBitmap32 MergeBottomRow(const TBitmap32& photo2, const TBitmap32& photo3, double w2, double h2, double w3, double h3,
                         int p)
{
    const int mw = std::max(1, JoinRound(w3 + w2 - p / 100.0 * std::min(w2, w3)));
    const int mh = std::max(1, JoinRound(h3));
    TBitmap32 merged(mw, mh);
    merged.Clear(clWhite32);
    // With w2 400, w3 300 and p 20, photo 3 starts at 400 - 60 = 340 and ends at 640, which is the
    // merged width.
    const int f = JoinRound(w2);
    const int down = std::max(JoinRound(h2), JoinRound(h3));
    auto put = [&](const TBitmap32& src, int x, int width) {
        if (src.Empty() || width <= 0 || down <= 0)
            return;
        TBitmap32 s;
        ResizeBitmap32(src, s, width, down, TDraftResampler());
        s.SetDrawMode(TDrawMode::dmBlend);
        s.DrawTo(merged, x, 0);
    };
    put(photo2, 0, f);
    put(photo3, JoinRound(f - p / 100.0 * std::min(double(f), w3)), JoinRound(w3));
    MakeOpaque(merged);
    return merged;
}

TBitmap32 JoinMaskRamp(int w, int h)
{
    TBitmap32 ramp(std::max(1, w), std::max(1, h));
    const int rw = ramp.Width();
    for (int y = 0; y < ramp.Height(); ++y) {
        TColor32* d = ramp.ScanLine(y);
        for (int x = 0; x < rw; ++x) {
            // Adding (rw - 1) / 2 rounds to the nearest step: five columns give 255, 191, 127, 64,
            // 0. A single column stays white, as rw - 1 would divide by zero.
            const int v = rw > 1 ? 255 - (255 * x + (rw - 1) / 2) / (rw - 1) : 255;
            d[x] = Color32(uint8_t(v), uint8_t(v), uint8_t(v), 255);
        }
    }
    return ramp;
}

TBitmap32 LoadJoinMaskPicture(QString* error)
{
    const QString path = GetUserDataPath(QStringLiteral("Masks/MaskJoinForAll.png"));
    QImage img;
    // Only a regular file of sensible size is read.
    const QFileInfo info(path);
    // A failed check leaves img null, so it ends in the same error branch as a failed load.
    if (!path.isEmpty() && info.isFile() && info.size() < (16 << 20) && PngFileChunkLengthsFit(path))
        img.load(path);
    if (img.isNull() || img.width() > 4096 || img.height() > 4096) {
        if (error)
            *error = QStringLiteral("Не удалось прочитать маску мягкого соединения:\n") + path;
        return {};
    }
    TBitmap32 out;
    out.FromQImage(img);
    return out;
}
