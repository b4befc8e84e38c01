/*
 * Holds a layer's cut-out selection as outlines plus an optional magic wand mask, stores it as
 * bytes and applies it to a picture. All polygons share one point list divided by separator
 * points, so code that does arithmetic on Points has to step over those. CutOutFromStream shows
 * the full path: the bytes are read and checked, the selection is scaled to the source, rasterized
 * into an 8-bit mask, feathered and used for the cut. Scaling must come before rasterizing, which
 * takes the coordinates as pixels of the target picture.
 */
#include "compositions/montage/cutout/MontageSelection.h"

#include <new>
#include <QDataStream>
#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// "QVSL", then a version byte.
constexpr quint32 kMagic = 0x4C535651u;
// The reader accepts this version alone, so a change of layout needs a new number and a reader for
// the old one.
constexpr quint8 kVersion = 1;
// A stream never holds more than this: far beyond any outline drawn by hand
// and any picture the montage takes.
constexpr quint32 kMaxPoints = 4u * 1024 * 1024;
constexpr qint64 kMaxMaskPixels = 400LL * 1000 * 1000;
constexpr int kMaxMaskSide = 100000;
// A coordinate at this limit still fits an int after growing about 2000 times.
constexpr qint32 kMaxCoordinate = 1000000;

// Only x decides, so an outline point must never have the separator's value as its x.
bool IsSeparator(const QPoint& p) { return p.x() == kSelectionSeparator; }

bool Fail(QString* error, const char* why)
{
    if (error)
        *error = QString::fromUtf8(why);
    return false;
}

}  // namespace

// Bilinear resampling with pixel centres lined up. The column positions and weights are the same
// for every row, so they are worked out once before the parallel loop.
TSelectionMask ResampleSelectionMask(const TSelectionMask& src, int width, int height)
{
    TSelectionMask out(width, height);
    if (src.Empty() || out.Empty())
        return out;
    const int sw = src.Width(), sh = src.Height();
    const float kx = float(sw) / float(width), ky = float(sh) / float(height);
    std::vector<int> x0(static_cast<size_t>(width)), x1(static_cast<size_t>(width));
    std::vector<int> fx(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        // Going from 2 to 4 columns, column 1 lands at 1.5 * 0.5 - 0.5 = 0.25, which is source
        // column 0 with a weight of 64 out of 256 for column 1. The clamp holds the outermost
        // columns on the border pixels.
        const float s = std::clamp((x + 0.5f) * kx - 0.5f, 0.0f, float(sw - 1));
        const int i = std::min(int(s), sw - 1);
        x0[size_t(x)] = i;
        x1[size_t(x)] = std::min(i + 1, sw - 1);
        fx[size_t(x)] = int(std::lround((s - float(i)) * 256.0f));
    }
    qv::ParallelFor(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float s = std::clamp((y + 0.5f) * ky - 0.5f, 0.0f, float(sh - 1));
            const int j = std::min(int(s), sh - 1);
            const int fy = int(std::lround((s - float(j)) * 256.0f));
            const uint8_t* __restrict r0 = src.Row(j);
            const uint8_t* __restrict r1 = src.Row(std::min(j + 1, sh - 1));
            uint8_t* __restrict d = out.Row(y);
            for (int x = 0; x < width; ++x) {
                const int a = r0[x0[size_t(x)]] * (256 - fx[size_t(x)]) + r0[x1[size_t(x)]] * fx[size_t(x)];
                const int b = r1[x0[size_t(x)]] * (256 - fx[size_t(x)]) + r1[x1[size_t(x)]] * fx[size_t(x)];
                // The two weights multiply up to 65536, so adding 32768 before the shift rounds to
                // nearest, and an area of 255 stays exactly 255.
                d[x] = uint8_t((a * (256 - fy) + b * fy + 32768) >> 16);
            }
        }
    });
    return out;
}

void TMontageSelection::Clear()
{
    Points.clear();
    WandMask = TSelectionMask();
}

void TMontageSelection::AddPolygon(const std::vector<QPoint>& polygon)
{
    if (polygon.empty())
        return;
    // The separator goes only between polygons, never before the first.
    if (!Points.empty())
        Points.emplace_back(kSelectionSeparator, kSelectionSeparator);
    Points.insert(Points.end(), polygon.begin(), polygon.end());
}

std::vector<std::vector<QPoint>> TMontageSelection::Polygons() const
{
    // Starting with one empty polygon gives the first point somewhere to go. Leading, trailing or
    // doubled separators leave empty polygons behind, which are dropped at the end.
    std::vector<std::vector<QPoint>> out(1);
    for (const QPoint& p : Points) {
        if (IsSeparator(p))
            out.emplace_back();
        else
            out.back().push_back(p);
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](const auto& v) { return v.empty(); }), out.end());
    return out;
}

std::vector<QPoint> RectanglePolygon(const QRect& r)
{
    const QRect n = r.normalized();
    // QRect's right() and bottom() name the last pixel inside, so 1 is added to reach its outer
    // edge: a 10 by 5 rectangle at the origin gets corners at 0, 10 and 0, 5.
    const int x1 = n.right() + 1, y1 = n.bottom() + 1;
    return {n.topLeft(), QPoint(x1, n.top()), QPoint(x1, y1), QPoint(n.left(), y1)};
}

std::vector<QPoint> EllipsePolygon(const QRect& r)
{
    const QRect n = r.normalized();
    // The outline touches the outer edges of the rectangle's pixels.
    const double rx = n.width() / 2.0, ry = n.height() / 2.0;
    const double cx = n.left() + rx, cy = n.top() + ry;
    if (rx <= 0 || ry <= 0)
        return {};
    // About one point per pixel of the outline: still smooth after growing.
    const double perimeter = M_PI * (3 * (rx + ry) - std::sqrt((3 * rx + ry) * (rx + 3 * ry)));
    // A circle 10 pixels across has a perimeter of about 31.4 and gets 32 points. The lower bound
    // keeps tiny ellipses round, the upper one limits the list for huge ones.
    const int count = std::clamp(int(std::ceil(perimeter)), 16, 20000);
    std::vector<QPoint> points;
    points.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const double t = 2 * M_PI * i / count;
        const QPoint p(int(std::lround(cx + rx * std::cos(t))), int(std::lround(cy + ry * std::sin(t))));
        // Rounding to whole pixels can put neighbouring points on the same spot; repeats are
        // skipped here, and one that closes the ring is removed after the loop.
        if (points.empty() || points.back() != p)
            points.push_back(p);
    }
    if (points.size() > 1 && points.front() == points.back())
        points.pop_back();
    return points;
}

// Covers the outlines only, not the wand mask. The right and bottom of the result are the largest
// coordinates themselves, so the span is right() - left(), one less than width(); FitOutlines
// measures in the same way.
QRect OutlineBounds(const TMontageSelection& selection)
{
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool any = false;
    for (const QPoint& p : selection.Points) {
        if (IsSeparator(p))
            continue;
        if (!any) {
            x0 = x1 = p.x();
            y0 = y1 = p.y();
            any = true;
        }
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return any ? QRect(QPoint(x0, y0), QPoint(x1, y1)) : QRect();
}

// A point inside any one polygon counts, as overlapping polygons add up. The wand mask is not
// asked, and fewer than three points enclose nothing.
bool OutlineContains(const TMontageSelection& selection, QPointF point)
{
    for (const std::vector<QPoint>& poly : selection.Polygons()) {
        if (poly.size() < 3)
            continue;
        QPolygonF outline;
        for (const QPoint& p : poly)
            outline << QPointF(p);
        if (outline.containsPoint(point, Qt::WindingFill))
            return true;
    }
    return false;
}

void MoveOutlines(TMontageSelection& selection, QPoint delta)
{
    for (QPoint& p : selection.Points)
        if (!IsSeparator(p))
            p += delta;
}

void FitOutlines(TMontageSelection& selection, const QRect& from, const QRect& to)
{
    // Points keep their relative place: from 10..20 to 30..50 the factor is 2 and x = 15 moves to
    // 40. An outline with no extent along an axis is only shifted there, which avoids dividing by
    // zero.
    const double fw = from.right() - from.left(), fh = from.bottom() - from.top();
    const double sx = fw > 0 ? (to.right() - to.left()) / fw : 1.0;
    const double sy = fh > 0 ? (to.bottom() - to.top()) / fh : 1.0;
    for (QPoint& p : selection.Points) {
        if (IsSeparator(p))
            continue;
        p = QPoint(int(std::lround(to.left() + (p.x() - from.left()) * sx)),
                   int(std::lround(to.top() + (p.y() - from.top()) * sy)));
    }
}

// The layout is magic, version, point count, the points as pairs of 32-bit numbers, mask width and
// height, then the compressed mask if there is one. ReadSelectionStream must follow the same
// order. An empty selection is written as no bytes at all.
QByteArray WriteSelectionStream(const TMontageSelection& selection)
{
    QByteArray out;
    if (selection.Empty())
        return out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s << kMagic << kVersion << quint32(selection.Points.size());
    for (const QPoint& p : selection.Points)
        s << qint32(p.x()) << qint32(p.y());
    const TSelectionMask& m = selection.WandMask;
    s << qint32(m.Width()) << qint32(m.Height());
    if (!m.Empty()) {
        // Takes the whole mask as one block from row 0, which relies on the rows lying next to
        // each other without padding.
        QByteArray raw(reinterpret_cast<const char*>(m.Row(0)), qsizetype(m.Width()) * m.Height());
        s << qCompress(raw, 6);
    }
    return out;
}

// Everything is read into a local selection and handed over only when complete, so a damaged
// stream leaves the caller's selection empty, not half filled. No bytes means no selection and
// counts as success.
bool ReadSelectionStream(const QByteArray& stream, TMontageSelection& selection, QString* error)
{
    selection.Clear();
    if (stream.isEmpty())
        return true;
    QDataStream s(stream);
    s.setByteOrder(QDataStream::LittleEndian);
    quint32 magic = 0, count = 0;
    quint8 version = 0;
    s >> magic >> version >> count;
    if (s.status() != QDataStream::Ok || magic != kMagic || version != kVersion)
        return Fail(error, "Выделение слоя повреждено.");
    // Each point takes 8 bytes, so a count the stream cannot hold is refused before memory is
    // reserved for it.
    if (count > kMaxPoints || qint64(count) * 8 > stream.size())
        return Fail(error, "Выделение слоя повреждено.");
    TMontageSelection read;
    read.Points.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        qint32 x = 0, y = 0;
        s >> x >> y;
        // Outline points stay far inside what growing them can hold.
        const bool separator = x == kSelectionSeparator;
        if (!separator && (std::abs(x) > kMaxCoordinate || std::abs(y) > kMaxCoordinate))
            return Fail(error, "Выделение слоя повреждено.");
        read.Points.emplace_back(x, y);
    }
    qint32 w = 0, h = 0;
    s >> w >> h;
    // A read past the end stays recorded in the stream's status, so this check also covers the
    // points read above. The sides must both be zero or both positive, and the product is taken in
    // 64 bits so that it cannot overflow.
    if (s.status() != QDataStream::Ok || w < 0 || h < 0 || w > kMaxMaskSide || h > kMaxMaskSide ||
        qint64(w) * h > kMaxMaskPixels || (w == 0) != (h == 0))
        return Fail(error, "Выделение слоя повреждено.");
    if (w > 0) {
        QByteArray packed;
        s >> packed;
        // qUncompress trusts the size in the block's head: check it first.
        if (s.status() != QDataStream::Ok || packed.size() < 4)
            return Fail(error, "Выделение слоя повреждено.");
        // qCompress puts the unpacked size in front, high byte first, whatever byte order the
        // stream uses: 0, 0, 1, 0 means 256.
        const quint32 expected = (quint32(uchar(packed[0])) << 24) | (quint32(uchar(packed[1])) << 16) |
                                 (quint32(uchar(packed[2])) << 8) | quint32(uchar(packed[3]));
        if (qint64(expected) != qint64(w) * h)
            return Fail(error, "Выделение слоя повреждено.");
        const QByteArray raw = qUncompress(packed);
        // A failed unpacking gives an empty array, so this catches it and also makes sure the copy
        // below fills the mask exactly.
        if (raw.size() != qsizetype(w) * h)
            return Fail(error, "Выделение слоя повреждено.");
        read.WandMask = TSelectionMask(w, h);
        std::memcpy(read.WandMask.Row(0), raw.constData(), size_t(raw.size()));
    }
    // The writer stores nothing for an empty selection, so bytes that yield one are not its work.
    if (read.Empty())
        return Fail(error, "Выделение слоя повреждено.");
    selection = std::move(read);
    return true;
}

void ResizeSelection(TMontageSelection& selection, double koef)
{
    // Written as a negation so that a NaN factor is turned away along with zero and negative ones.
    if (!(koef > 0) || koef == 1.0)
        return;
    for (QPoint& p : selection.Points) {
        if (IsSeparator(p))
            continue;
        // Rounding loses a little each time, so repeated resizing of one selection drifts; scaling
        // once from the stored outline does not.
        p = QPoint(int(std::lround(p.x() * koef)), int(std::lround(p.y() * koef)));
    }
    if (!selection.WandMask.Empty()) {
        // At least one pixel remains on each side, or strong shrinking would make the wand mask
        // vanish.
        const int w = std::max(1, int(std::lround(selection.WandMask.Width() * koef)));
        const int h = std::max(1, int(std::lround(selection.WandMask.Height() * koef)));
        selection.WandMask = ResampleSelectionMask(selection.WandMask, w, h);
    }
}

// The result is the union of all polygons and the wand mask, the larger coverage winning where
// they meet. Both must already be in the pixels of the target size, since nothing is scaled here.
TSelectionMask RasterizeSelection(const TMontageSelection& selection, int width, int height)
{
    TSelectionMask mask(width, height);
    if (mask.Empty())
        return mask;
    bool anyPolygon = false;
    QImage img;
    for (const std::vector<QPoint>& poly : selection.Polygons()) {
        if (poly.size() < 3)
            continue;
        // The image is made at the first polygon that encloses something, so a selection of wand
        // mask alone does without it.
        if (!anyPolygon) {
            img = QImage(width, height, QImage::Format_Grayscale8);
            if (img.isNull())
                throw std::bad_alloc();  // Qt's answer to a failed allocation
            img.fill(0);
            anyPolygon = true;
        }
        // Each polygon painted on its own, so overlapping ones add up
        // whichever way round they were drawn.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        QPolygonF outline;
        outline.reserve(qsizetype(poly.size()));
        for (const QPoint& pt : poly)
            outline << QPointF(pt);
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addPolygon(outline);
        path.closeSubpath();
        p.drawPath(path);
    }
    const TSelectionMask& wand = selection.WandMask;
    // A wand mask of another size is used only where it overlaps the target.
    const int ww = std::min(width, wand.Width()), wh = std::min(height, wand.Height());
    qv::ParallelFor(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* __restrict d = mask.Row(y);
            // Rows are copied one at a time because QImage pads each to a multiple of 4 bytes:
            // 1001 pixels take up 1004.
            if (anyPolygon)
                std::memcpy(d, img.constScanLine(y), size_t(width));
            if (y < wh) {
                const uint8_t* __restrict s = wand.Row(y);
                for (int x = 0; x < ww; ++x)
                    d[x] = std::max(d[x], s[x]);
            }
        }
    });
    return mask;
}

// Selects the area connected to the seed through side neighbours. Each pixel is compared with the
// seed's colour, not with its neighbour's, so a gradient cannot carry the fill away; alpha is
// ignored. With a tolerance of 10 and a seed red of 100, reds from 90 to 110 pass. A seed outside
// the picture gives an empty mask.
TSelectionMask MagicWandMask(const TBitmap32& picture, QPoint seed, int tolerance)
{
    const int w = picture.Width(), h = picture.Height();
    if (seed.x() < 0 || seed.y() < 0 || seed.x() >= w || seed.y() >= h)
        return {};
    TSelectionMask mask(w, h);
    const TColor32 c0 = picture.Pixel(seed.x(), seed.y());
    const int r0 = RedComponent(c0), g0 = GreenComponent(c0), b0 = BlueComponent(c0);
    const int tol = std::clamp(tolerance, 0, 255);
    auto near = [&](TColor32 c) {
        return std::abs(RedComponent(c) - r0) <= tol && std::abs(GreenComponent(c) - g0) <= tol &&
               std::abs(BlueComponent(c) - b0) <= tol;
    };
    // Scanline fill: a run is taken whole, then the rows above and below are
    // searched along it for runs still to take.
    std::vector<QPoint> stack{seed};
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        uint8_t* row = mask.Row(p.y());
        const TColor32* pix = picture.ScanLine(p.y());
        // The mask doubles as the record of visited pixels. A waiting point may have been covered
        // by another run since it was pushed, so it is tested again here.
        if (row[p.x()] || !near(pix[p.x()]))
            continue;
        int l = p.x(), r = p.x();
        while (l > 0 && !row[l - 1] && near(pix[l - 1]))
            --l;
        while (r + 1 < w && !row[r + 1] && near(pix[r + 1]))
            ++r;
        std::memset(row + l, 255, size_t(r - l + 1));
        for (const int ny : {p.y() - 1, p.y() + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            const uint8_t* nrow = mask.Row(ny);
            const TColor32* npix = picture.ScanLine(ny);
            bool inRun = false;
            for (int x = l; x <= r; ++x) {
                const bool take = !nrow[x] && near(npix[x]);
                // Only the first pixel of each matching run is pushed. The run may reach beyond l
                // and r; it is widened to its full length when its point is popped.
                if (take && !inRun)
                    stack.emplace_back(x, ny);
                inRun = take;
            }
        }
    }
    return mask;
}

double CutOutFeatherRadius(int pictureWidth, int position)
{
    if (position <= 1 || pictureWidth <= 0)
        return 0.0;
    // The radius grows with the picture, so one slider position softens work copy and full size
    // alike: position 5 gives 10 pixels at a width of 1000 and 40 at 4000. Positions 0 and 1 mean
    // no feathering.
    return double(pictureWidth) / 1000.0 * 2.0 * double(position);
}

namespace {

// The selection's mask for source, feathered by the slider.
TSelectionMask FeatheredMask(const TBitmap32& source, const TMontageSelection& selection, int borderBlurPosition)
{
    TSelectionMask mask = RasterizeSelection(selection, source.Width(), source.Height());
    const double radius = CutOutFeatherRadius(source.Width(), borderBlurPosition);
    if (radius > 0)
        mask.Feather(radius);
    return mask;
}

}  // namespace

TBitmap32 CutOutPicture(const TBitmap32& source, const TMontageSelection& selection, int borderBlurPosition)
{
    // Without a selection the layer is the whole picture, so the source goes back unchanged and
    // the slider has no effect.
    if (source.Empty() || selection.Empty())
        return source;
    TBitmap32 out = LayersCreateFromSelection(source, FeatheredMask(source, selection, borderBlurPosition), nullptr);
    return out.Empty() ? source : out;
}

// Keeps the source's size and shows what lies outside the selection faded, where CutOutPicture
// makes the actual cut.
TBitmap32 CutOutPreview(const TBitmap32& source, const TMontageSelection& selection, int borderBlurPosition)
{
    if (source.Empty() || selection.Empty())
        return source;
    const TSelectionMask mask = FeatheredMask(source, selection, borderBlurPosition);
    TBitmap32 out;
    out.SetSizeUninitialized(source.Width(), source.Height());
    TColor32* bits = out.Bits();
    const int w = source.Width();
    qv::ParallelFor(source.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* __restrict s = source.ScanLine(y);
            const uint8_t* __restrict m = mask.Row(y);
            TColor32* __restrict d = bits + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                // The selected copy over the faded one: both have the same
                // colour, so only the alpha adds up.
                const uint32_t a = s[x] >> 24;
                // For an opaque pixel the alpha comes out as 100 outside the selection and 255
                // inside. At a mask value of 128, top is 128, the faded copy adds 100 * 127 / 255,
                // rounded to 50, and the result is 178.
                const uint32_t top = (a * m[x] + 127) / 255;
                const uint32_t base = (a * 100 + 127) / 255;
                const uint32_t out = top + (base * (255 - top) + 127) / 255;
                d[x] = (s[x] & 0x00FFFFFFu) | (out << 24);
            }
        }
    });
    out.SetDrawMode(TDrawMode::dmBlend);
    return out;
}

bool CutOutFromStream(const TBitmap32& source, const QByteArray& stream, double selKoef, int borderBlurPosition,
                      TBitmap32& out, QString* error)
{
    TMontageSelection selection;
    if (!ReadSelectionStream(stream, selection, error))
        return false;
    // The stored outline is in work-copy pixels; selKoef brings it to the size of source before
    // the cut. An empty stream passes through and yields the whole source.
    ResizeSelection(selection, selKoef);
    out = CutOutPicture(source, selection, borderBlurPosition);
    return !out.Empty();
}
