// The replace-background tip's animation: clicks outlining a shape, the
// outline closed, then the background behind the shape swapped. 602 x 339,
// looping, on a fixed 6 x 7 x 6 colour cube.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "tools/datagen/Generators.h"

namespace {

// Paints thirteen frames with QPainter, reduces each one to the colour cube and encodes them with
// giflib into a byte array that goes to disk only after the encoder has closed without error.
// WriteReplaceBgGif is the entry, WriteAnimation holds the list of steps and drives the encoder,
// and Frame paints one step from the number of clicks, the closed flag and the background. The
// cube exists twice, as the palette in WriteAnimation and as the arithmetic in CubeIndex, so the
// two must change together.
constexpr int kW = 602, kH = 339;

// giflib hands its output over piece by piece; UserData is the QByteArray given to EGifOpen.
// Returning len reports the whole piece as written.
int WriteToBuffer(GifFileType* gif, const GifByteType* data, int len)
{
    auto* out = static_cast<QByteArray*>(gif->UserData);
    out->append(reinterpret_cast<const char*>(data), len);
    return len;
}

QPainterPath Shape()
{
    QPainterPath p;
    p.addEllipse(QPointF(300, 120), 55, 55);  // head of a simple figure
    p.addRoundedRect(QRectF(230, 170, 140, 169), 40, 40);
    return p.simplified();
}

// Clicks in drawing order, clockwise from above the head. Frame shows the first few of them and
// WriteAnimation adds a step per point, so an extra point also lengthens the animation.
const QPointF kOutline[] = {{300, 62}, {352, 95}, {350, 160}, {372, 200}, {372, 339}, {228, 339}, {228, 200}, {250, 160}, {248, 95}};
constexpr int kOutlineCount = int(sizeof(kOutline) / sizeof(kOutline[0]));

// Must cover the whole canvas, because Frame passes a new QImage whose pixels are undefined. The
// figure is painted last and in the same place, so only what lies behind it changes.
void DrawScene(QPainter& p, int background)
{
    if (background == 0) {
        QLinearGradient sky(0, 0, 0, kH);
        sky.setColorAt(0, QColor(120, 180, 240));
        sky.setColorAt(1, QColor(200, 230, 250));
        p.fillRect(0, 0, kW, kH, sky);
        p.fillRect(0, 250, kW, 89, QColor(90, 160, 70));
        p.setBrush(QColor(60, 120, 50));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(90, 220), 60, 80);
        p.drawEllipse(QPointF(520, 210), 70, 90);
    } else if (background == 1) {
        p.fillRect(0, 0, kW, kH, QColor(250, 200, 60));
    } else {
        QLinearGradient g(0, 0, 0, kH);
        g.setColorAt(0, QColor(200, 80, 220));
        g.setColorAt(1, QColor(60, 80, 220));
        p.fillRect(0, 0, kW, kH, g);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 120, 60));
    p.drawPath(Shape());
}

void DrawCursor(QPainter& p, QPointF at)
{
    QPainterPath arrow;
    arrow.moveTo(at);
    arrow.lineTo(at + QPointF(0, 18));
    arrow.lineTo(at + QPointF(5, 13));
    arrow.lineTo(at + QPointF(12, 13));
    arrow.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(arrow);
}

// points may not exceed kOutlineCount. With 0 points, or over backgrounds 1 and 2, the bare scene
// is returned.
QImage Frame(int points, bool closed, int background)
{
    QImage img(kW, kH, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    DrawScene(p, background);
    if (points > 0 && background == 0) {
        QPolygonF poly;
        for (int i = 0; i < points; ++i)
            poly << kOutline[i];
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 2));
        // Drawn twice: the solid white line shows through the gaps of the black dashes, so the
        // outline stands out on light and dark ground.
        closed ? p.drawPolygon(poly) : p.drawPolyline(poly);
        p.setPen(QPen(Qt::black, 2, Qt::DashLine));
        closed ? p.drawPolygon(poly) : p.drawPolyline(poly);
        for (const QPointF& pt : poly) {
            p.setBrush(Qt::white);
            p.drawEllipse(pt, 3, 3);
        }
        if (!closed)
            DrawCursor(p, kOutline[points - 1]);
    }
    return img;
}

// Adding 127 before the division rounds to the nearest level. The figure's (230, 120, 60) gives
// levels 5, 3, 1 and index 5 * 42 + 3 * 6 + 1 = 229, which the palette turns back into (255, 127,
// 51).
GifByteType CubeIndex(QRgb c)
{
    const int r = (qRed(c) * 5 + 127) / 255, g = (qGreen(c) * 6 + 127) / 255, b = (qBlue(c) * 5 + 127) / 255;
    return GifByteType(r * 42 + g * 6 + b);
}

bool WriteAnimation(const QString& path)
{
    std::vector<GifColorType> colors(256);
    // Entries 252 to 255 keep the vector's zeros; they only fill the table up to the power of two
    // that giflib requires.
    for (int i = 0; i < 252; ++i) {
        colors[size_t(i)].Red = GifByteType((i / 42) * 255 / 5);
        colors[size_t(i)].Green = GifByteType(((i / 6) % 7) * 255 / 6);
        colors[size_t(i)].Blue = GifByteType((i % 6) * 255 / 5);
    }
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    if (!map)
        return false;
    QByteArray data;
    int err = 0;
    GifFileType* gif = EGifOpen(&data, WriteToBuffer, &err);
    if (!gif) {
        GifFreeMapObject(map);
        return false;
    }
    // Has to precede the screen descriptor, which writes the version header; the extensions below
    // belong to GIF89a.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, kW, kH, 8, 0, map) == GIF_OK;
    // Loop for ever.
    const char app[] = "NETSCAPE2.0";
    // Sub-block number 1, then the repeat count as two bytes, low byte first; 0 means endless.
    const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK;
    ok = ok && EGifPutExtensionBlock(gif, 11, app) == GIF_OK;
    ok = ok && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK;
    ok = ok && EGifPutExtensionTrailer(gif) == GIF_OK;

    struct Step { int points; bool closed; int bg; int delayCs; };
    std::vector<Step> steps = {{0, false, 0, 100}};
    for (int i = 1; i <= kOutlineCount; ++i)
        steps.push_back({i, false, 0, 45});
    steps.push_back({kOutlineCount, true, 0, 90});
    steps.push_back({0, false, 1, 150});
    steps.push_back({0, false, 2, 200});
    std::vector<GifByteType> line(kW);
    for (const Step& s : steps) {
        if (!ok)
            break;
        const QImage img = Frame(s.points, s.closed, s.bg);
        // Delay in hundredths of a second, low byte first. No transparency or disposal is needed,
        // as each frame covers the whole canvas.
        const GifByteType gce[4] = {0, GifByteType(s.delayCs & 0xFF), GifByteType(s.delayCs >> 8), 0};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) == GIF_OK;
        ok = ok && EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < kH; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < kW; ++x)
                line[size_t(x)] = CubeIndex(row[x]);
            ok = EGifPutLine(gif, line.data(), kW) == GIF_OK;
        }
    }
    // Also reached after a failed step, to release the encoder. It writes the closing byte, so
    // data is complete only from here on.
    if (EGifCloseFile(gif, &err) == GIF_ERROR)
        ok = false;
    GifFreeMapObject(map);
    if (!ok)
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The old file stays until the new bytes have been accepted; it is removed just before the
    // rename because QFile::rename does not overwrite.
    const QString tmp = path + QStringLiteral(".part");
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
        f.remove();
        return false;
    }
    f.close();
    QFile::remove(path);
    return QFile::rename(tmp, path);
}

bool WriteReplaceBgGif(const QString& programDir)
{
    const QString path = programDir + QStringLiteral("/Resources/Gif/ReplaceBgGif.gif");
    // A non-empty file is kept as it is, so after a change to the drawing the old GIF must be
    // deleted to get a new one.
    if (QFileInfo(path).isFile() && QFileInfo(path).size() > 0)
        return true;
    return WriteAnimation(path);
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"replace background tip animation", &WriteReplaceBgGif});

}  // namespace
