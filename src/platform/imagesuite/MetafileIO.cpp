// Metafiles (WMF, EMF, EMF+) come from the decoder process, which alone
// reads their bytes: a WMF as pixels, an EMF (or the EMF a WMF carries) as
// the SVG its library writes, with the clip states that go with it. Here
// the answer's sizes are checked before anything is allocated, and the SVG
// is drawn with Qt's SVG renderer within the painting bound. Both give a
// picture with its alpha.
#include "platform/imagesuite/MetafileIO.h"

#include "platform/imagesuite/ImageIOInternal.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QtSvg/QSvgRenderer>

#include "platform/text/Encoding.h"
#include "shell/lang/QovLocalization.h"

#include <QHash>
#include <QPaintEngine>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "platform/rawproc/MetafileProcess.h"

namespace {

using imageio::TMetafileKind;

// A metafile is a list of drawing commands: a few megabytes already make a
// very complex picture. Larger files are refused before any parsing.
constexpr qsizetype kMaxMetafileBytes = qsizetype(metafilewire::kMaxMetafileBytes);
// The SVG text the EMF library writes for a file within that size, as much
// as the program reads: the text alone, with the copy the renderer reads it
// into, fits the cost an SVG may have (imageio::kMaxSvgCostBytes).
constexpr size_t kMaxSvgBytes = 48u << 20;

// The little-endian words of a file's first bytes, to know its kind.
uint16_t U16(const QByteArray& d, qsizetype at)
{
    return uint16_t(uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8));
}

uint32_t U32(const QByteArray& d, qsizetype at)
{
    return uint32_t(uint8_t(d[at])) | (uint32_t(uint8_t(d[at + 1])) << 8) | (uint32_t(uint8_t(d[at + 2])) << 16) |
           (uint32_t(uint8_t(d[at + 3])) << 24);
}

constexpr double kScreenDpi = 96;

// A drawing rendered larger than this is refused as oversized pictures are:
// its painting could not be bounded sensibly.
constexpr qint64 kMaxMetafilePixels = 40LL * 1000 * 1000;

// Refuses the render size (and the natural size, for a full-size load) the
// way the other readers refuse oversized pictures.
bool ChooseSize(int naturalWidth, int naturalHeight, const TImageLoadOptions& options, QSize& size, QString& error)
{
    if (naturalWidth <= 0 || naturalHeight <= 0) {
        error = DamagedImageMessage();
        return false;
    }
    // A small version (a thumbnail) says what opening the file would: a
    // drawing refused at its natural size is refused at any size.
    if ((options.RequestedWidth > 0 || options.RequestedHeight > 0) &&
        (naturalWidth > kMaxImageSide || naturalHeight > kMaxImageSide ||
         qint64(naturalWidth) * naturalHeight > kMaxMetafilePixels)) {
        error = QStringLiteral("Изображение слишком велико (%1 x %2)").arg(naturalWidth).arg(naturalHeight);
        return false;
    }
    size = imageio::MetafileRenderSize(naturalWidth, naturalHeight, options.RequestedWidth, options.RequestedHeight);
    if (qint64(size.width()) * size.height() > kMaxMetafilePixels) {
        error = QStringLiteral("Изображение слишком велико (%1 x %2)").arg(size.width()).arg(size.height());
        return false;
    }
    return CheckImageSize(size.width(), size.height(), &error);
}

// The pictures the SVG may carry, all together: the renderer decodes each
// whole when it reads the SVG, whatever size the picture declares.
constexpr qint64 kMaxEmbeddedPixels = 64LL * 1000 * 1000;

// The SVG the EMF library wrote may hold only pictures of its own (data
// addresses), of a size that fits: a reference to anything else (a file on
// this machine) in a hostile metafile's text, or a small compressed picture
// declaring a huge size, is refused before the renderer reads it. pixels
// gets the pictures' pixels, all together.
bool EmbeddedPicturesFit(const char* svg, size_t length, qint64& pixels)
{
    static const char kHref[] = "href=";
    const char* end = svg + length;
    pixels = 0;
    for (const char* p = svg; p < end;) {
        const char* hit = static_cast<const char*>(memmem(p, size_t(end - p), kHref, sizeof kHref - 1));
        if (!hit)
            return true;
        const char* value = hit + sizeof kHref - 1;
        const char quote = value < end ? *value : 0;
        if (quote == '"' || quote == '\'')
            ++value;
        if (size_t(end - value) < 5 || std::memcmp(value, "data:", 5) != 0)
            return false;
        const char* stop = static_cast<const char*>(std::memchr(value, quote == '\'' ? '\'' : '"', size_t(end - value)));
        if (!stop)
            return false;
        const char* comma = static_cast<const char*>(std::memchr(value, ',', size_t(stop - value)));
        if (!comma)
            return false;
        QByteArray encoded = QByteArray::fromRawData(comma + 1, qsizetype(stop - comma - 1));
        QByteArray bytes = QByteArray::fromBase64(encoded);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > kMaxImageSide || size.height() > kMaxImageSide)
            return false;
        pixels += qint64(size.width()) * size.height();
        if (pixels > kMaxEmbeddedPixels)
            return false;
        p = stop;
    }
    return true;
}


// How a clip shape joins the clip in force (the region modes of the format).
enum : int { kRgnAnd = 1, kRgnOr = 2, kRgnXor = 3, kRgnDiff = 4, kRgnCopy = 5 };

// The clip states the decoder process sent with the SVG (see
// metafilewire::TEmfClip), and the state each marker colour stands for.
struct TClipPlan {
    std::vector<metafilewire::TEmfClip> states;   // [0]: no clip
    QHash<QRgb, int> stateOfColor;                // marker colour (0xRRGGBB) -> state
};

// The plan of the states as they came; false for states that do not make
// one (a parent after its child, an unknown mode, a colour used twice).
bool MakeClipPlan(const std::vector<metafilewire::TEmfClip>& states, TClipPlan& plan)
{
    plan = TClipPlan{};
    for (size_t i = 0; i < states.size(); ++i) {
        const metafilewire::TEmfClip& s = states[i];
        const bool first = i == 0;
        if (first ? (s.parent != -1 || s.mode != 0)
                  : (s.parent < 0 || size_t(s.parent) >= i || s.mode < kRgnAnd || s.mode > kRgnCopy))
            return false;
        const QRgb rgb = s.rgb & 0xFFFFFF;
        if (s.rgb > 0xFFFFFF || plan.stateOfColor.contains(rgb))
            return false;
        plan.stateOfColor.insert(rgb, int(i));
    }
    plan.states = states;
    return true;
}

// A paint device over a picture whose painter draws what it is given while
// the painting asked for stays within kMaxMetafilePaintedPixels (each shape
// pays the area its bounds cover on the picture) and nothing after it, and
// which applies the clipping the markers of a clip plan describe (drawing
// no marker). Qt's SVG renderer draws through it: a drawing that asks for
// more painting than any drawing needs stops drawing, and the renderer's
// walk over what is left costs next to nothing. Now and then it asks the
// wait handler whether to go on, so a long drawing can be stopped.
class TBoundedPaintEngine final : public QPaintEngine {
public:
    TBoundedPaintEngine(QImage& image, const std::function<bool()>& keepGoing, const TClipPlan* plan)
        : QPaintEngine(QPaintEngine::AllFeatures), m_image(image), m_keepGoing(keepGoing), m_plan(plan)
    {
        if (m_plan) {
            m_clips.assign(m_plan->states.size(), TClip{false, false, {}});
            m_clips[0] = TClip{};
        }
    }
    bool Exceeded() const { return m_exceeded; }
    bool Stopped() const { return m_stopped; }

    bool begin(QPaintDevice*) override
    {
        if (!m_painter.begin(&m_image))
            return false;
        m_painter.setRenderHint(QPainter::Antialiasing);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
        return true;
    }
    bool end() override { return m_painter.end(); }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        const DirtyFlags flags = state.state();
        if (flags & DirtyTransform) {
            m_transform = state.transform();
            m_painter.setTransform(m_transform);
        }
        if (flags & DirtyPen)
            m_painter.setPen(state.pen());
        if (flags & DirtyBrush)
            m_painter.setBrush(state.brush());
        if (flags & DirtyBrushOrigin)
            m_painter.setBrushOrigin(state.brushOrigin());
        if (flags & DirtyBackground)
            m_painter.setBackground(state.backgroundBrush());
        if (flags & DirtyBackgroundMode)
            m_painter.setBackgroundMode(state.backgroundMode());
        if (flags & DirtyFont)
            m_painter.setFont(state.font());
        if (flags & DirtyHints) {
            const QPainter::RenderHints hints = state.renderHints();
            m_painter.setRenderHints(~hints, false);
            m_painter.setRenderHints(hints, true);
        }
        if (flags & DirtyCompositionMode)
            m_painter.setCompositionMode(state.compositionMode());
        if (flags & DirtyOpacity)
            m_painter.setOpacity(state.opacity());
        if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) {
            if (flags & DirtyClipPath) {
                m_ownClip = state.clipOperation() == Qt::NoClip
                                ? std::optional<QPainterPath>()
                                : std::optional<QPainterPath>(m_transform.map(state.clipPath()));
            } else if (flags & DirtyClipRegion) {
                QPainterPath region;
                region.addRegion(state.clipRegion());
                m_ownClip = state.clipOperation() == Qt::NoClip ? std::optional<QPainterPath>()
                                                                : std::optional<QPainterPath>(m_transform.map(region));
            }
            m_ownClipEnabled = state.isClipEnabled();
            ApplyClip();
        }
    }

    void drawPath(const QPainterPath& path) override
    {
        if (Go(path.controlPointRect()) && !Marker(path))
            m_painter.drawPath(path);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        if (!Go(QPolygonF(QList<QPointF>(points, points + count)).boundingRect(), count))
            return;
        if (mode == PolylineMode) {
            m_painter.drawPolyline(points, count);
            return;
        }
        if (m_plan && IsMarkerBrush()) {
            QPainterPath path;
            path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
            path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
            if (Marker(path))
                return;
        }
        m_painter.drawPolygon(points, count, mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void drawRects(const QRectF* rects, int count) override
    {
        QRectF bounds;
        for (int i = 0; i < count; ++i)
            bounds = bounds.united(rects[i]);
        if (!Go(bounds, count))
            return;
        if (m_plan && IsMarkerBrush()) {
            QPainterPath path;
            for (int i = 0; i < count; ++i)
                path.addRect(rects[i]);
            if (Marker(path))
                return;
        }
        m_painter.drawRects(rects, count);
    }
    void drawLines(const QLineF* lines, int count) override
    {
        QRectF bounds;
        for (int i = 0; i < count; ++i)
            bounds = bounds.united(QRectF(lines[i].p1(), lines[i].p2()).normalized());
        if (Go(bounds, count))
            m_painter.drawLines(lines, count);
    }
    void drawEllipse(const QRectF& r) override
    {
        if (Go(r))
            m_painter.drawEllipse(r);
    }
    void drawPoints(const QPointF* points, int count) override
    {
        if (Go(QRectF(), count))
            m_painter.drawPoints(points, count);
    }
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override
    {
        if (Go(r, qint64(pixmap.width()) * pixmap.height()))
            m_painter.drawPixmap(r, pixmap, source);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& source, Qt::ImageConversionFlags flags) override
    {
        if (Go(r, qint64(image.width()) * image.height()))
            m_painter.drawImage(r, image, source, flags);
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& offset) override
    {
        if (Go(r, qint64(pixmap.width()) * pixmap.height()))
            m_painter.drawTiledPixmap(r, pixmap, offset);
    }

private:
    // Pays for a shape of these bounds (in the painter's coordinates, the
    // pen's width around them) and `extra` pixels more; false once the
    // drawing has asked for more than it may, or was stopped.
    bool Go(const QRectF& bounds, qint64 extra = 0)
    {
        if (m_exceeded || m_stopped)
            return false;
        const double pen = m_painter.pen().style() == Qt::NoPen ? 0 : std::max(1.0, m_painter.pen().widthF());
        const QRectF onPicture =
            m_transform.mapRect(bounds.adjusted(-pen, -pen, pen, pen)).intersected(QRectF(m_image.rect()));
        // A shape only outlined costs its outline, a filled one its area.
        const bool outlineOnly = m_painter.brush().style() == Qt::NoBrush;
        const double area = !onPicture.isValid() ? 0
                            : outlineOnly ? 2 * (onPicture.width() + onPicture.height() + 2) * std::max(1.0, pen)
                                          : (onPicture.width() + 1) * (onPicture.height() + 1);
        m_painted += qint64(std::min(area, double(imageio::kMaxMetafilePaintedPixels))) + std::max<qint64>(extra, 0) + 16;
        if (m_painted > imageio::kMaxMetafilePaintedPixels)
            m_exceeded = true;
        if (m_keepGoing && ++m_shapes % 256 == 0 && !m_keepGoing())
            m_stopped = true;
        return !m_exceeded && !m_stopped;
    }

    bool IsMarkerBrush() const
    {
        const QBrush& brush = m_painter.brush();
        return brush.style() == Qt::SolidPattern && m_painter.pen().style() == Qt::NoPen &&
               m_plan->stateOfColor.contains(brush.color().rgb() & 0xFFFFFF);
    }

    // A marker's shape sets the clip of its state; true when it was one.
    bool Marker(const QPainterPath& path)
    {
        if (!m_plan || !IsMarkerBrush())
            return false;
        const int state = m_plan->stateOfColor.value(m_painter.brush().color().rgb() & 0xFFFFFF);
        if (state > 0 && !m_clips[size_t(state)].known) {
            const metafilewire::TEmfClip& s = m_plan->states[size_t(state)];
            const TClip& parent = m_clips[size_t(std::max(s.parent, 0))];
            QPainterPath shape = m_transform.map(path);
            shape.setFillRule(path.fillRule());
            m_clips[size_t(state)] = Combine(parent, shape, s.mode);
        }
        m_clip = state;
        ApplyClip();
        return true;
    }

    struct TClip {
        bool known = true;          // false until its marker was seen
        bool clipped = false;       // false: the whole page
        QPainterPath path;          // device pixels
    };

    static TClip Combine(const TClip& parent, const QPainterPath& shape, int mode)
    {
        QPainterPath page;
        page.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
        const QPainterPath base = parent.clipped ? parent.path : page;
        switch (mode) {
        case kRgnAnd: return {true, true, base.intersected(shape)};
        case kRgnOr: return parent.clipped ? TClip{true, true, base.united(shape)} : parent;
        case kRgnXor: return {true, true, base.united(shape).subtracted(base.intersected(shape))};
        case kRgnDiff: return {true, true, base.subtracted(shape)};
        default: return {true, true, shape};
        }
    }

    void ApplyClip()
    {
        const TClip* ours = m_plan && m_clip > 0 ? &m_clips[size_t(m_clip)] : nullptr;
        const bool own = m_ownClipEnabled && m_ownClip.has_value();
        if (!(ours && ours->clipped) && !own) {
            m_painter.setClipping(false);
            return;
        }
        QPainterPath clip;
        if (ours && ours->clipped && own)
            clip = ours->path.intersected(*m_ownClip);
        else
            clip = ours && ours->clipped ? ours->path : *m_ownClip;
        m_painter.setTransform(QTransform());
        m_painter.setClipPath(clip);
        m_painter.setTransform(m_transform);
    }

    QImage& m_image;
    QPainter m_painter;
    std::function<bool()> m_keepGoing;
    qint64 m_painted = 0;
    qint64 m_shapes = 0;
    bool m_exceeded = false;
    bool m_stopped = false;
    QTransform m_transform;
    const TClipPlan* m_plan;
    std::vector<TClip> m_clips;   // per state of the plan; [0]: no clip
    int m_clip = 0;
    std::optional<QPainterPath> m_ownClip;   // the SVG's own clip, device pixels
    bool m_ownClipEnabled = false;
};

class TBoundedPaintDevice final : public QPaintDevice {
public:
    TBoundedPaintDevice(QImage& image, const std::function<bool()>& keepGoing, const TClipPlan* plan)
        : m_image(image), m_engine(image, keepGoing, plan)
    {
    }
    ~TBoundedPaintDevice() override = default;
    QPaintEngine* paintEngine() const override { return &m_engine; }
    bool Exceeded() const { return m_engine.Exceeded(); }
    bool Stopped() const { return m_engine.Stopped(); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_image.width();
        case PdmHeight: return m_image.height();
        case PdmWidthMM: return qRound(m_image.width() * 25.4 / kScreenDpi);
        case PdmHeightMM: return qRound(m_image.height() * 25.4 / kScreenDpi);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return int(kScreenDpi);
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    QImage& m_image;
    mutable TBoundedPaintEngine m_engine;
};

// Where the libraries run: the decoder process unless a fuzz harness put
// them in its own.
std::mutex g_librariesMutex;
imageio::TMetafileLibraries& Libraries()
{
    static imageio::TMetafileLibraries libraries;
    return libraries;
}

imageio::TMetafileLibraries CurrentLibraries()
{
    const std::lock_guard lock(g_librariesMutex);
    imageio::TMetafileLibraries libraries = Libraries();
    if (!libraries.Render)
        libraries.Render = [](uint32_t command, const QByteArray& file, const metafilewire::TMetafileRequest& request,
                              const TMetafileProcess::TSizeOk& sizeOk, TMetafileAnswer& answer) {
            TMetafileProcess process;
            return process.Render(command, file, request, sizeOk, answer);
        };
    return libraries;
}

metafilewire::TMetafileRequest RequestFor(const TImageLoadOptions& options)
{
    metafilewire::TMetafileRequest request;
    request.limits = TMetafileProcess::Limits();
    request.requestedWidth = options.RequestedWidth;
    request.requestedHeight = options.RequestedHeight;
    request.maxPixels = kMaxMetafilePixels;
    request.maxSide = kMaxImageSide;
    request.maxOutputBytes = kMaxSvgBytes;
    return request;
}

// The program's words for what the libraries answered.
QString RefusalMessage(int cause, int width = 0, int height = 0)
{
    switch (cause) {
    case metafilewire::refusedTooComplex: return imageio::MetafileTooComplexMessage();
    case metafilewire::refusedTooLarge:
        if (width > 0 && height > 0)
            return QStringLiteral("Изображение слишком велико (%1 x %2)").arg(width).arg(height);
        return QStringLiteral("Изображение слишком велико");
    case metafilewire::refusedOutOfMemory: return QStringLiteral("Недостаточно памяти для изображения");
    case TMetafileProcess::Stopped: return imageio::MetafileStoppedMessage();
    default: return DamagedImageMessage();
    }
}


// Draws the SVG the decoder process made of an EMF at size, applying the
// clip states sent with it. The SVG comes from our own process but is held
// to bounds all the same: its size, the pictures it carries, its elements
// and the painting they ask for.
bool DrawSvg(const QByteArray& svg, const std::vector<metafilewire::TEmfClip>& clips, const QSize& size, QImage& out,
             QString& error)
{
    const QString damaged = DamagedImageMessage();
    TClipPlan plan;
    qint64 embeddedPixels = 0;
    if (svg.isEmpty() || size_t(svg.size()) > kMaxSvgBytes ||
        !EmbeddedPicturesFit(svg.constData(), size_t(svg.size()), embeddedPixels) || !MakeClipPlan(clips, plan)) {
        error = damaged;
        return false;
    }
    // The renderer builds a node for every element before it draws one,
    // holds more for each while it draws, and decodes every picture whole:
    // bounded by the cost the elements, their points and the pictures will
    // have, counted before it reads them.
    if (svg.count(char('<')) > imageio::kMaxSvgElements ||
        imageio::SvgCost(svg) + 4 * embeddedPixels > imageio::kMaxSvgCostBytes) {
        error = imageio::MetafileTooComplexMessage();
        return false;
    }
    // The notice comes up, if the read has been long, before the renderer
    // reads the SVG (which it cannot break off).
    if (!TMetafileProcess::KeepWaiting()) {
        error = imageio::MetafileStoppedMessage();
        return false;
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        error = damaged;
        return false;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        error = QStringLiteral("Недостаточно памяти для изображения");
        return false;
    }
    image.fill(Qt::transparent);
    TBoundedPaintDevice device(image, [] { return TMetafileProcess::KeepWaiting(); },
                               plan.states.empty() ? nullptr : &plan);
    {
        QPainter painter(&device);
        renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    }
    if (device.Stopped()) {
        error = imageio::MetafileStoppedMessage();
        return false;
    }
    if (device.Exceeded()) {
        error = imageio::MetafileTooComplexMessage();
        return false;
    }
    out = std::move(image);
    return true;
}

// Draws the Cyrillic text runs the decoder process left undrawn (each a
// metafilewire::TWmfTextRun and its bytes in the Cyrillic code page) over
// the page, at their base lines, in their fonts and colours.
void DrawWmfTexts(QImage& image, const QByteArray& texts)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype at = 0; at + qsizetype(sizeof(metafilewire::TWmfTextRun)) <= texts.size();) {
        metafilewire::TWmfTextRun run;
        std::memcpy(&run, texts.constData() + at, sizeof run);
        at += qsizetype(sizeof run);
        if (run.bytes > uint64_t(texts.size() - at))
            break;
        const QString text = DecodeCp1251(texts.mid(at, qsizetype(run.bytes)));
        at += qsizetype(run.bytes);
        if (!(std::isfinite(run.x) && std::isfinite(run.y) && std::isfinite(run.angle)) ||
            !(run.height >= 1 && run.height <= kMaxImageSide) || std::abs(run.x) > 1e6 || std::abs(run.y) > 1e6)
            continue;
        run.face[sizeof run.face - 1] = '\0';
        QFont font(QString::fromLatin1(run.face));
        font.setPixelSize(std::max(1, int(std::lround(run.height))));
        font.setWeight(run.weight >= 600 ? QFont::Bold : QFont::Normal);
        font.setItalic(run.italic != 0);
        font.setUnderline(run.underline != 0);
        font.setStrikeOut(run.strikeout != 0);
        painter.setFont(font);
        painter.setPen(QColor::fromRgb(run.rgb & 0xFFFFFF));
        painter.save();
        painter.translate(run.x, run.y);
        painter.rotate(-run.angle);
        painter.drawText(QPointF(0, 0), text);
        painter.restore();
    }
}
}  // namespace

TMetafileKind imageio::MetafileKindOf(const QByteArray& head)
{
    if (head.size() >= 44 && U32(head, 0) == 1 && U32(head, 40) == 0x464D4520u)
        return TMetafileKind::Emf;
    if (head.size() >= 4 && U32(head, 0) == 0x9AC6CDD7u)
        return TMetafileKind::Wmf;
    // The plain header: type 1 (memory) or 2 (disk), nine words long,
    // version 1.0 or 3.0, and a parameter count of zero.
    if (head.size() >= 18) {
        const uint16_t type = U16(head, 0), words = U16(head, 2), version = U16(head, 4);
        if ((type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300) && U16(head, 16) == 0)
            return TMetafileKind::Wmf;
    }
    return TMetafileKind::None;
}

QSize imageio::MetafileRenderSize(int naturalWidth, int naturalHeight, int requestedWidth, int requestedHeight)
{
    int width = 0, height = 0;
    metafilewire::RenderSize(naturalWidth, naturalHeight, requestedWidth, requestedHeight, width, height);
    return {width, height};
}

qint64 imageio::SvgCost(const QByteArray& svg)
{
    // Measured with the renderer over drawings of many paths and of long
    // ones: about 1 KB a node to read and 3 KB more at the peak of drawing
    // it; 25 bytes a number of path data; the text twice more.
    constexpr qint64 kBytesPerElement = 4096;
    constexpr qint64 kBytesPerNumber = 25;
    // A picture's data (a data address) is text, whatever digits it holds:
    // its pixels are counted apart (EmbeddedPicturesFit).
    static const char kData[] = "data:";
    qint64 elements = 0, numbers = 0;
    bool inNumber = false;
    const char* const end = svg.constData() + svg.size();
    for (const char* p = svg.constData(); p < end; ++p) {
        const char c = *p;
        if ((c == '"' || c == '\'') && size_t(end - p) > sizeof kData &&
            std::memcmp(p + 1, kData, sizeof kData - 1) == 0) {
            const char* close = static_cast<const char*>(std::memchr(p + 1, c, size_t(end - p - 1)));
            p = close ? close : end - 1;
            inNumber = false;
            continue;
        }
        const bool digit = (c >= '0' && c <= '9') || c == '.';
        numbers += digit && !inNumber;
        inNumber = digit;
        elements += c == '<';
    }
    return 3 * qint64(svg.size()) + elements * kBytesPerElement + numbers * kBytesPerNumber;
}

QString imageio::MetafileTooComplexMessage()
{
    return MSG_DRAWING_TOO_COMPLEX;
}

QString imageio::MetafileStoppedMessage()
{
    return QStringLiteral("Открытие рисунка остановлено.");
}

void imageio::SetMetafileLibraries(const TMetafileLibraries& libraries)
{
    const std::lock_guard lock(g_librariesMutex);
    Libraries() = libraries;
}
bool imageio::ReadMetafile(const QByteArray& data, TIEBitmap& out, TImageIOParams& params,
                           const TImageLoadOptions& options, QString& error)
{
    out.Clear();
    const TMetafileKind kind = MetafileKindOf(data);
    if (kind == TMetafileKind::None || data.size() > kMaxMetafileBytes) {
        error = kind == TMetafileKind::None ? DamagedImageMessage()
                                            : QStringLiteral("Изображение слишком велико (%1 МБ)").arg(data.size() >> 20);
        return false;
    }
    // The wait the user may see, and may stop, covers the whole read.
    const TMetafileProcess::TWaitScope wait;
    TMetafileAnswer answer;
    QString sizeError;
    const int cause = CurrentLibraries().Render(
        kind == TMetafileKind::Emf ? metafilewire::cmdEmfToSvg : metafilewire::cmdWmfRender, data,
        RequestFor(options),
        [&](const metafilewire::TMetafilePicture& chosen) {
            // The process works the size out as this program would; it is
            // checked here again, with the memory this machine has.
            QSize size;
            return ChooseSize(chosen.naturalWidth, chosen.naturalHeight, options, size, sizeError) &&
                   size == QSize(chosen.width, chosen.height);
        },
        answer);
    if (cause != 0) {
        error = !sizeError.isEmpty() ? sizeError : RefusalMessage(cause, answer.refusal.width, answer.refusal.height);
        return false;
    }
    const QSize size(answer.picture.width, answer.picture.height);
    QImage image;
    if (!answer.svg.isEmpty()) {
        if (!DrawSvg(answer.svg, answer.clips, size, image, error))
            return false;
    } else {
        if (answer.image.isNull() || answer.image.size() != size) {
            error = DamagedImageMessage();
            return false;
        }
        image = std::move(answer.image);
        if (!answer.texts.isEmpty())
            DrawWmfTexts(image, answer.texts);
    }
    out.FromQImage(image);
    if (!out.HasAlphaChannel())
        out.AlphaChannel();
    params.FileType = TImageFileFormat::Metafile;
    params.DpiX = params.DpiY = kScreenDpi;
    return true;
}
