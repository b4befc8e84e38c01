/*
 * Supplies the working parts of a slide show: options kept in an INI section, the order of files,
 * pictures loaded for the screen size, and the painting of one moment of a transition. The options
 * steer a TSlideSequence, whose Next returns a file together with a transition number. That number
 * follows the order of SlideTransitionNames and of the cases in PaintSlideTransition, so the two
 * must stay in step. Painting keeps no state between frames: the same seed must be passed for each
 * frame of one transition.
 */
#include "output/browser/SlideOps.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TIEBitmap.h"
#include "platform/win/TIniFile.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/ConfygIni.h"

namespace {

const QString kSection = QStringLiteral("Slide");

// The colour is held as 0x00RRGGBB without alpha, so a QRgb has to be masked before it is
// compared.
struct TNamedColor {
    const char* name;
    QRgb rgb;
};

// The colour names the options store, with their colours.
constexpr TNamedColor kColorNames[] = {
    {"clBlack", 0x000000},   {"clMaroon", 0x800000}, {"clGreen", 0x008000},  {"clOlive", 0x808000},
    {"clNavy", 0x000080},    {"clPurple", 0x800080}, {"clTeal", 0x008080},   {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},  {"clRed", 0xFF0000},    {"clLime", 0x00FF00},   {"clYellow", 0xFFFF00},
    {"clBlue", 0x0000FF},    {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},  {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0}, {"clCream", 0xFFFBF0}, {"clMedGray", 0xA0A0A4},
};

}  // namespace

// A name's position is its transition number, which is also what the Single option stores;
// reordering the list would change the meaning of saved settings.
const QStringList& SlideTransitionNames()
{
    static const QStringList names = {
        QStringLiteral("Растворение"), QStringLiteral("Интерлейс"),     QStringLiteral("Водопад"),
        QStringLiteral("Выталкивание"), QStringLiteral("Перелистывание"), QStringLiteral("Скручивание"),
        QStringLiteral("Песок"),        QStringLiteral("Блоки"),          QStringLiteral("Часы"),
        QStringLiteral("Замещение"),    QStringLiteral("Диагональ"),
    };
    return names;
}

QString SlideColorToString(const QColor& color)
{
    // QColor::rgb() sets the alpha byte to 255, which would keep any table entry from matching.
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    for (const TNamedColor& c : kColorNames)
        if (c.rgb == rgb)
            return QString::fromLatin1(c.name);
    // The stored number is 0x00BBGGRR.
    const uint bgr = uint(qRed(rgb)) | (uint(qGreen(rgb)) << 8) | (uint(qBlue(rgb)) << 16);
    // Red 255, green 128, blue 0 has no name and becomes "$000080FF", with red in the lowest byte.
    return QStringLiteral("$%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
}

// Accepts a colour name in any case, hex after "$" or "0x", or a decimal number. On false `color`
// is left untouched, so the caller's default stands.
bool SlideColorFromString(const QString& text, QColor& color)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (const TNamedColor& c : kColorNames)
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            color = QColor::fromRgb(c.rgb);
            return true;
        }
    bool ok = false;
    qlonglong n = 0;
    if (t.startsWith(QLatin1Char('$')))
        n = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = t.mid(2).toLongLong(&ok, 16);
    else
        n = t.toLongLong(&ok, 10);
    // System colours (negative, or with a high byte) have no fixed value here.
    if (!ok || n < 0 || n > 0xFFFFFF)
        return false;
    // Red is the lowest byte: "$000080FF" gives 255, 128, 0, and decimal "255" gives pure red.
    color = QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
    return true;
}

TSlideOptions LoadSlideOptions(const TIniFile& ini)
{
    TSlideOptions o;
    o.Repeat = ini.ReadInteger(kSection, QStringLiteral("Repeat"), 0) == 1;
    o.Cursor = ini.ReadInteger(kSection, QStringLiteral("Cursor"), 0) == 1;
    o.Auto = ini.ReadInteger(kSection, QStringLiteral("Auto"), 0) == 1;
    o.Time = ini.ReadInteger(kSection, QStringLiteral("Time"), 0);
    QColor color;
    if (SlideColorFromString(ini.ReadString(kSection, QStringLiteral("Color"), QStringLiteral("clBlack")), color))
        o.Color = color;
    const int single = ini.ReadInteger(kSection, QStringLiteral("Single"), 0);
    // A number outside the known range falls back to transition 0, so a damaged setting cannot
    // select a missing one.
    o.Single = (single >= kSlideRandom && single < kSlideTransitionCount) ? single : 0;
    return o;
}

TSlideOptions LoadSlideOptions()
{
    // The temporary TConfygIni lives until the whole return expression is evaluated, so the values
    // are read before it is destroyed.
    return LoadSlideOptions(TConfygIni().Ini());
}

void StoreSlideOptions(TIniFile& ini, const TSlideOptions& o)
{
    ini.WriteInteger(kSection, QStringLiteral("Repeat"), o.Repeat ? 1 : 0);
    ini.WriteInteger(kSection, QStringLiteral("Cursor"), o.Cursor ? 1 : 0);
    ini.WriteInteger(kSection, QStringLiteral("Auto"), o.Auto ? 1 : 0);
    // Stored as given; the limits are applied only in SlideIntervalMs.
    ini.WriteInteger(kSection, QStringLiteral("Time"), o.Time);
    ini.WriteString(kSection, QStringLiteral("Color"), SlideColorToString(o.Color));
    ini.WriteInteger(kSection, QStringLiteral("Single"), o.Single);
}

bool SaveSlideOptions(const TSlideOptions& options, QString* error)
{
    TIniFile ini(TConfygIni::DefaultFileName());
    StoreSlideOptions(ini, options);
    return ini.UpdateFile(error);
}

int SlideIntervalMs(const TSlideOptions& options)
{
    // Seconds are held to 1..100 before the conversion: a Time of 0, the default when the key is
    // absent, gives 1000 ms, and 250 gives 100000 ms.
    return std::clamp(options.Time, 1, 100) * 1000;
}

// ---- order ------------------------------------------------------------------

TSlideSequence::TSlideSequence(QStringList files, const TSlideOptions& options, TExists exists)
    : m_files(std::move(files)), m_options(options), m_exists(std::move(exists))
{
    // The caller may pass its own existence test; an empty one is replaced here, because Next
    // calls it unchecked.
    if (!m_exists)
        m_exists = [](const QString& f) { return QFileInfo::exists(f); };
    m_seed = QRandomGenerator::global()->generate();
}

bool TSlideSequence::IsPassedOver(const QString& fileName)
{
    // suffix() comes without the dot, so "photo.gif" is compared as ".GIF".
    const QString ext = QStringLiteral(".") + QFileInfo(fileName).suffix().toUpper();
    return ext == QLatin1String(".GIF") || ext == QLatin1String(".PSD") || TMainForm::GetTypeRAW(ext) > 0;
}

int TSlideSequence::ChooseTransition()
{
    if (m_options.Single >= 0)
        return std::min(m_options.Single, kSlideTransitionCount - 1);
    if (m_options.Single == kSlideRandom) {
        // The lowest bits of such a generator repeat after short cycles, so eight are shifted out
        // before the remainder is taken.
        m_seed = m_seed * 1664525u + 1013904223u;
        return int((m_seed >> 8) % kSlideTransitionCount);
    }
    // Any other negative Single plays the transitions in turn, wrapping to 0 after the last.
    if (m_trans >= kSlideTransitionCount)
        m_trans = 0;
    return m_trans++;
}

// m_num is the index of the file to look at next and is moved on before each return that uses up a
// file. `looked` limits one call to a single round: with Repeat and three GIF files, the fourth
// turn wraps to 0, finds looked at 3 and closes instead of looping forever.
TSlideSequence::TStep TSlideSequence::Next()
{
    const int count = int(m_files.size());
    int looked = 0;
    for (;;) {
        if (m_num >= count) {
            if (!m_options.Repeat || count == 0)
                return {TKind::Close, {}, 0};
            m_num = 0;
        }
        // Every file of the list passed over within one step: nothing to show.
        if (looked >= count)
            return {TKind::Close, {}, 0};
        ++looked;
        const QString file = m_files[m_num];
        // A missing file ends the step with Nothing, and the next call goes on with the following
        // file. If it was the last one and Repeat is off, the show closes at once.
        if (!m_exists(file)) {
            ++m_num;
            if (m_num >= count && !m_options.Repeat)
                return {TKind::Close, {}, 0};
            return {TKind::Nothing, {}, 0};
        }
        if (IsPassedOver(file)) {
            ++m_num;
            continue;
        }
        // Chosen only for a file that is shown, so skipped files do not use up a turn of the
        // cycle.
        const int transition = ChooseTransition();
        ++m_num;
        return {TKind::Show, file, transition};
    }
}

// Only moves the position; the picture comes from the following Next. With file 4 shown, m_num is
// 5 and becomes 3.
void TSlideSequence::Back()
{
    // Two back from the next photo is the one before the shown one; never
    // before the first.
    m_num = std::max(0, m_num - 2);
}

// ---- pictures -----------------------------------------------------------------

QImage LoadSlidePicture(const QString& path, QSize screen, QString* error)
{
    // An empty size would leave nothing to fit the picture into.
    if (screen.isEmpty())
        screen = QSize(1920, 1080);
    // A photo (JPEG) decodes reduced into 32-bit rows and is fitted there:
    // no full-size picture, no 24-bit copy, no conversion for the screen.
    if (ImageFormatOfFile(path) == TImageFileFormat::Jpeg)
        return LoadJpegFittedInto(path, screen, error);
    TIEBitmap bitmap;
    TImageIOParams params;
    TImageLoadOptions options;
    options.RequestedWidth = screen.width();
    options.RequestedHeight = screen.height();
    options.RawPreview = true;
    if (!LoadImageFile(path, bitmap, &params, error, options))
        return {};
    QImage image = bitmap.ToQImage();
    // The result is measured again, as the requested size need not have been met exactly. Smaller
    // pictures keep their size.
    if (image.width() > screen.width() || image.height() > screen.height())
        image = image.scaled(screen, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// ---- transitions -------------------------------------------------------------

namespace {

// A fixed shuffled order of n cells for the random-looking transitions.
std::vector<int> CellOrder(int n, quint32 seed)
{
    std::vector<int> order(size_t(std::max(0, n)));
    std::iota(order.begin(), order.end(), 0);
    // The order depends only on n and the seed, so cells revealed in one frame stay revealed in
    // the next.
    quint32 s = seed ? seed : 1;
    for (int i = n - 1; i > 0; --i) {
        s = s * 1664525u + 1013904223u;
        std::swap(order[size_t(i)], order[size_t((s >> 8) % quint32(i + 1))]);
    }
    return order;
}

void CellsReveal(QPainter& p, const QImage& to, double t, int cell, quint32 seed)
{
    const int w = to.width(), h = to.height();
    // Rounded up so that the right and bottom edges are covered: 1920x1080 with cells of 135 gives
    // 15 columns and 8 rows, 120 cells, of which 60 show at t = 0.5.
    const int cols = (w + cell - 1) / cell, rows = (h + cell - 1) / cell;
    const int n = cols * rows;
    const std::vector<int> order = CellOrder(n, seed);
    const int shown = int(std::lround(t * n));
    QPainterPath clip;
    for (int i = 0; i < shown; ++i) {
        const int c = order[size_t(i)];
        clip.addRect((c % cols) * cell, (c / cols) * cell, cell, cell);
    }
    p.save();
    p.setClipPath(clip);
    p.drawImage(0, 0, to);
    p.restore();
}

}  // namespace

// Paints the state at t, from 0 (old picture) to 1 (new one). Width and height are taken from
// `to`, and most cases draw `from` unscaled at the origin, so both pictures should have the same
// size.
void PaintSlideTransition(QPainter& p, int kind, const QImage& from, const QImage& to, double t, quint32 seed)
{
    t = std::clamp(t, 0.0, 1.0);
    const int w = to.width(), h = to.height();
    // The end is drawn whole, so no rounding in the cases below can leave a remnant of the old
    // picture.
    if (t >= 1.0) {
        p.drawImage(0, 0, to);
        return;
    }
    switch (kind) {
    case 0:  // blend: the new picture grows opaque over the old
        p.drawImage(0, 0, from);
        p.setOpacity(t);
        p.drawImage(0, 0, to);
        p.setOpacity(1.0);
        break;
    case 1: {  // interlaced: even lines come down from the top, odd lines up from the bottom
        p.drawImage(0, 0, from);
        const int band = 4;
        const int reach = int(std::lround(t * h));
        QPainterPath clip;
        for (int y = 0; y < h; y += band) {
            const bool even = (y / band) % 2 == 0;
            if ((even && y < reach) || (!even && y >= h - reach))
                clip.addRect(0, y, w, band);
        }
        p.save();
        p.setClipPath(clip);
        p.drawImage(0, 0, to);
        p.restore();
        break;
    }
    case 2: {  // waterfall: columns of the new picture fall in one after another from the left
        p.drawImage(0, 0, from);
        const int cols = 16;
        const double cw = double(w) / cols;
        for (int c = 0; c < cols; ++c) {
            // Each column falls for half the time, with staggered starts: column 8 starts at 0.25
            // and is halfway down at t = 0.5, while the last, 15, lands at about 0.97.
            const double start = 0.5 * c / cols;
            const double local = std::clamp((t - start) / 0.5, 0.0, 1.0);
            // Both edges come from the same formula, so neighbouring columns meet without a gap
            // when w is no multiple of 16.
            const int x0 = int(c * cw), x1 = int((c + 1) * cw);
            const int drop = int(local * h);
            // The lowest `drop` lines of the picture go to the top of the column, which makes it
            // slide down rather than be uncovered.
            if (drop > 0)
                p.drawImage(QRect(x0, 0, x1 - x0, drop), to, QRect(x0, h - drop, x1 - x0, drop));
        }
        break;
    }
    case 3: {  // push: the new picture pushes the old one out to the left
        const int dx = int(std::lround(t * w));
        p.drawImage(-dx, 0, from);
        p.drawImage(w - dx, 0, to);
        break;
    }
    case 4: {  // page: the old picture turns away like a page to the left, its back shaded
        const int edge = int(std::lround((1.0 - t) * w));
        p.drawImage(0, 0, to);
        p.drawImage(QRect(0, 0, edge, h), from, QRect(0, 0, edge, h));
        // The back widens half as fast as the edge retreats: at w = 1200 and t = 0.5 the edge is
        // at 600 and the back covers 300 to 600. From t = 2/3 on it is limited to what is left of
        // the page.
        const int back = std::min(edge, int(std::lround(t * w / 2)));
        if (back > 0) {
            p.fillRect(QRect(edge - back, 0, back, h), QColor(235, 235, 235));
            p.fillRect(QRect(edge - 2, 0, 2, h), QColor(0, 0, 0, 90));
        }
        break;
    }
    case 5: {  // roll: the old picture rolls up to the top, shrinking into its edge
        p.drawImage(0, 0, to);
        const int rest = int(std::lround((1.0 - t) * h));
        if (rest > 0)
            p.drawImage(QRect(0, 0, w, rest), from);
        break;
    }
    case 6:  // fuse: the new picture comes in as fine grains in random order
        p.drawImage(0, 0, from);
        // The grain grows with the picture: a shorter side of 1080 gives 9 pixels, and small
        // pictures stop at 4.
        CellsReveal(p, to, t, std::max(4, std::min(w, h) / 120), seed);
        break;
    case 7:  // block: large blocks in random order
        p.drawImage(0, 0, from);
        CellsReveal(p, to, t, std::max(16, std::min(w, h) / 8), seed);
        break;
    case 8: {  // radial: a clock hand sweeps the new picture in from twelve o'clock
        p.drawImage(0, 0, from);
        const QPointF c(w / 2.0, h / 2.0);
        const double r = std::hypot(w, h);
        QPainterPath clip;
        clip.moveTo(c);
        // Qt counts angles anticlockwise from three o'clock, so 90 is the top and a negative sweep
        // runs clockwise; t = 0.25 reaches three o'clock. The radius is the full diagonal, so the
        // sector extends past the corners.
        clip.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90.0, -360.0 * t);
        clip.closeSubpath();
        p.save();
        p.setClipPath(clip);
        p.drawImage(0, 0, to);
        p.restore();
        break;
    }
    case 9: {  // slide: the new picture slides in from the right over the old
        const int dx = int(std::lround((1.0 - t) * w));
        p.drawImage(0, 0, from);
        p.drawImage(dx, 0, to);
        break;
    }
    default: {  // diagonal: a wipe from the top-left corner to the bottom-right
        p.drawImage(0, 0, from);
        // The triangle covers the picture once d reaches w + h, which is never more than twice the
        // longer side. At 1920x1080 that happens at 3000 of 3840, about t = 0.78.
        const double d = t * 2.0 * std::max(w, h);
        QPolygonF poly;
        poly << QPointF(0, 0) << QPointF(d, 0) << QPointF(0, d);
        p.save();
        p.setClipRegion(QRegion(poly.toPolygon()));
        p.drawImage(0, 0, to);
        p.restore();
        break;
    }
    }
}
