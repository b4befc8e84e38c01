// Draws the pictures of the main window's tool panel and start panel:
// Resources/Images/Tools/Tool{Normal,Move,Down}{Big,Small}.png are strips of
// the 14 tool pictures (32 or 24 pixels square, in button index order) for
// the normal, hover and pressed states; Resources/Images/Start/*.png are the
// 48-pixel pictures of the start panel's four big buttons. All PNG with alpha.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

#include "tools/datagen/Generators.h"

namespace {

// Paints the icons entirely from vector shapes and saves each finished image as a PNG. A static
// initialiser registers WriteIcons, which creates the two folders, then asks ToolStrip for a strip
// per state and size and StartPicture for each start button. ToolStrip sets up the position, scale
// and ink of each cell and leaves the shape itself to DrawToolGlyph, so one set of glyph
// coordinates serves both sizes and all three states. The count below sets both the strip's width
// and the range of glyph indexes, so it must agree with the cases in DrawToolGlyph.
constexpr int kToolCount = 14;

// The width is in design units and shrinks with the painter's scale: the default 2.2 comes out
// near 1.8 pixels in a 32-pixel cell and 1.35 in a 24-pixel one.
QPen GlyphPen(const QColor& c, double width = 2.2)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// One tool glyph drawn in a 32 x 32 design square.
void DrawToolGlyph(QPainter& p, int index, const QColor& ink)
{
    // Pen and brush are set afresh because ToolStrip may just have used them for the plate. The
    // cases below may change both freely, since the caller restores the painter after each glyph.
    p.setPen(GlyphPen(ink));
    p.setBrush(Qt::NoBrush);
    switch (index) {
    case 0: {  // arrow
        QPainterPath arrow;
        arrow.moveTo(9, 4);
        arrow.lineTo(9, 26);
        arrow.lineTo(14.5, 20.5);
        arrow.lineTo(18.5, 28.5);
        arrow.lineTo(22, 27);
        arrow.lineTo(18, 19);
        arrow.lineTo(25, 19);
        arrow.closeSubpath();
        p.setBrush(ink);
        p.drawPath(arrow);
        break;
    }
    case 1: {  // open hand
        p.setPen(GlyphPen(ink, 2.0));
        for (int i = 0; i < 4; ++i) {
            // The fingers stand at x = 10, 14.2, 18.4 and 22.6; the outer two stop at y = 8, the
            // middle two reach up to 5.
            const double x = 10 + i * 4.2;
            p.drawLine(QPointF(x, 16), QPointF(x, i == 0 || i == 3 ? 8 : 5));
        }
        p.drawLine(QPointF(8, 19), QPointF(4.5, 14.5));
        QPainterPath palm;
        palm.moveTo(8, 16);
        palm.lineTo(8, 21);
        palm.cubicTo(8, 26, 11, 29, 16, 29);
        palm.cubicTo(21, 29, 24, 26, 24, 21);
        palm.lineTo(24, 14);
        p.drawPath(palm);
        break;
    }
    case 2:  // magnifier
        p.setPen(GlyphPen(ink, 2.6));
        p.drawEllipse(QPointF(13, 13), 8, 8);
        p.setPen(GlyphPen(ink, 4.0));
        p.drawLine(QPointF(19, 19), QPointF(27, 27));
        break;
    case 3: {  // brush
        p.setPen(GlyphPen(ink, 3.0));
        p.drawLine(QPointF(27, 5), QPointF(15, 17));
        QPainterPath tip;
        tip.moveTo(14, 15);
        tip.lineTo(17, 18);
        tip.cubicTo(16, 24, 11, 27, 5, 27);
        tip.cubicTo(7, 23, 8, 17, 14, 15);
        p.setPen(GlyphPen(ink, 1.5));
        p.setBrush(ink);
        p.drawPath(tip);
        break;
    }
    case 4: {  // drop (blur)
        QPainterPath drop;
        drop.moveTo(16, 4);
        drop.cubicTo(22, 12, 25, 16, 25, 20);
        drop.cubicTo(25, 25, 21, 28.5, 16, 28.5);
        drop.cubicTo(11, 28.5, 7, 25, 7, 20);
        drop.cubicTo(7, 16, 10, 12, 16, 4);
        p.drawPath(drop);
        p.setPen(GlyphPen(ink, 1.6));
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so this
        // highlight starts at the left and runs 80 degrees down towards the bottom.
        p.drawArc(QRectF(10.5, 16, 8, 9), 180 * 16, 80 * 16);
        break;
    }
    case 5: {  // triangle (sharpen)
        QPainterPath tri;
        tri.moveTo(16, 5);
        tri.lineTo(28, 27);
        tri.lineTo(4, 27);
        tri.closeSubpath();
        p.drawPath(tri);
        // Set only after the outer triangle is drawn, so that one stays an outline and the inner
        // one is filled.
        p.setBrush(ink);
        QPainterPath inner;
        inner.moveTo(16, 13);
        inner.lineTo(22, 24);
        inner.lineTo(10, 24);
        inner.closeSubpath();
        p.drawPath(inner);
        break;
    }
    case 6: {  // stamp
        p.drawEllipse(QPointF(16, 8), 4.5, 4.5);
        p.drawLine(QPointF(14, 12.5), QPointF(13, 18));
        p.drawLine(QPointF(18, 12.5), QPointF(19, 18));
        p.drawRoundedRect(QRectF(6, 18, 20, 5), 1.5, 1.5);
        p.drawLine(QPointF(7, 27), QPointF(25, 27));
        break;
    }
    case 7: {  // contrast circle
        p.drawEllipse(QPointF(16, 16), 11, 11);
        QPainterPath half;
        half.moveTo(16, 5);
        // Unlike drawArc, arcTo takes whole degrees. It starts at the top, where moveTo already
        // stands, and sweeps 180 degrees anticlockwise, so the left half is the filled one.
        half.arcTo(QRectF(5, 5, 22, 22), 90, 180);
        half.closeSubpath();
        p.setBrush(ink);
        p.drawPath(half);
        break;
    }
    case 8:  // sun (lighten)
        p.drawEllipse(QPointF(16, 16), 5.5, 5.5);
        for (int i = 0; i < 8; ++i) {
            // Eight rays, 45 degrees apart, run from radius 9 to 13, clear of the disc of radius
            // 5.5. For i = 0 that is (25, 16) to (29, 16).
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(16 + 9 * std::cos(a), 16 + 9 * std::sin(a)),
                       QPointF(16 + 13 * std::cos(a), 16 + 13 * std::sin(a)));
        }
        break;
    case 9: {  // moon (darken)
        QPainterPath outer;
        outer.addEllipse(QPointF(16, 16), 11, 11);
        QPainterPath bite;
        bite.addEllipse(QPointF(22, 11), 9.5, 9.5);
        p.setBrush(ink);
        // Cutting a disc shifted up and to the right out of the full one leaves a crescent open to
        // the upper right.
        p.drawPath(outer.subtracted(bite));
        break;
    }
    case 10: {  // saturation: three colour discs
        p.setPen(Qt::NoPen);
        const QColor discs[3] = {QColor(230, 60, 60, 200), QColor(60, 180, 75, 200), QColor(60, 110, 230, 200)};
        const QPointF centres[3] = {{16, 10.5}, {10.5, 20}, {21.5, 20}};
        for (int i = 0; i < 3; ++i) {
            p.setBrush(discs[i]);
            p.drawEllipse(centres[i], 7.5, 7.5);
        }
        // The outlines get a pass of their own after all the fills; drawn together with them, a
        // later disc would paint over the edges of an earlier one. The fills keep their colours in
        // every state, and only these outlines follow the ink.
        p.setPen(GlyphPen(ink, 1.4));
        p.setBrush(Qt::NoBrush);
        for (const QPointF& c : centres)
            p.drawEllipse(c, 7.5, 7.5);
        break;
    }
    case 11: {  // palette (recolour)
        QPainterPath pal;
        pal.moveTo(16, 4);
        pal.cubicTo(24, 4, 29, 10, 29, 16);
        pal.cubicTo(29, 21, 25, 22, 22, 21);
        pal.cubicTo(19, 20, 18, 23, 19, 25);
        pal.cubicTo(20, 28, 18, 29, 15, 29);
        pal.cubicTo(8, 29, 3, 23, 3, 16);
        pal.cubicTo(3, 9, 9, 4, 16, 4);
        p.drawPath(pal);
        p.setPen(Qt::NoPen);
        const QColor dots[4] = {QColor(220, 50, 50), QColor(240, 190, 30), QColor(50, 160, 70), QColor(50, 100, 220)};
        const QPointF at[4] = {{10, 12}, {16, 9}, {22, 12}, {9, 19.5}};
        for (int i = 0; i < 4; ++i) {
            p.setBrush(dots[i]);
            p.drawEllipse(at[i], 2.6, 2.6);
        }
        break;
    }
    case 12: {  // eraser
        // The eraser is drawn around the origin so that it turns about the centre of the square.
        // The restore has to come before the ground line, which would otherwise be shifted and
        // tilted too.
        p.save();
        p.translate(16, 16);
        p.rotate(-40);
        p.drawRoundedRect(QRectF(-11, -6, 22, 12), 2, 2);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(-11, -6, 9, 12), 2, 2);
        p.restore();
        p.drawLine(QPointF(6, 28), QPointF(26, 28));
        break;
    }
    // Index 13, the last tool, lands here, as would any index without a case of its own.
    default: {  // crop
        p.setPen(GlyphPen(ink, 2.6));
        // The two L-shaped strokes cross at (9, 9) and (23, 23), which leaves the crop frame
        // between them.
        p.drawPolyline(QPolygonF({QPointF(9, 3), QPointF(9, 23), QPointF(29, 23)}));
        p.drawPolyline(QPolygonF({QPointF(3, 9), QPointF(23, 9), QPointF(23, 29)}));
        break;
    }
    }
}

// Normal has no plate behind the glyph; the other two get a rounded plate and an ink to suit it.
enum class ToolState { Normal, Move, Down };

// Cell i starts at x = i * size, so the strips measure 448 x 32 and 336 x 24 pixels.
QImage ToolStrip(int size, ToolState state)
{
    QImage strip(size * kToolCount, size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; this fill is what makes the unpainted parts
    // transparent.
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    const double k = size / 32.0;
    for (int i = 0; i < kToolCount; ++i) {
        p.save();
        // The shift must come before the scale to count in real pixels. The other way round, the
        // cells of the 24-pixel strip would be only 24 * 0.75 = 18 pixels apart.
        p.translate(i * size, 0);
        p.scale(k, k);
        QColor ink(60, 64, 72);
        if (state != ToolState::Normal) {
            p.setPen(QPen(QColor(40, 100, 170), 1.0));
            p.setBrush(state == ToolState::Down ? QColor(52, 120, 200) : QColor(200, 222, 245));
            // The half-unit inset keeps the one-unit border wholly inside the cell, so it does not
            // spill into its neighbour.
            p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 5, 5);
            ink = state == ToolState::Down ? QColor(Qt::white) : QColor(25, 70, 130);
        }
        // The pictures are drawn a little inside the square.
        p.translate(16, 16);
        // Scaling between the two shifts shrinks the glyph about its centre: x = 4 moves to 6.16
        // and 28 to 25.84. It follows the plate, which therefore keeps the full cell.
        p.scale(0.82, 0.82);
        p.translate(-16, -16);
        DrawToolGlyph(p, i, ink);
        p.restore();
    }
    return strip;
}

// The start panel's button pictures, in a 48 x 48 square.
QImage StartPicture(int which)
{
    QImage img(48, 48, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen outline(QColor(50, 60, 75), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(outline);
    switch (which) {
    case 0: {  // open: a folder with a photo
        p.setBrush(QColor(240, 190, 70));
        QPainterPath back;
        back.moveTo(4, 12);
        back.lineTo(17, 12);
        back.lineTo(21, 16);
        back.lineTo(44, 16);
        back.lineTo(44, 40);
        back.lineTo(4, 40);
        back.closeSubpath();
        p.drawPath(back);
        // The order gives the depth: the photo covers the folder's back, and the front flap, from
        // y = 22 down, then hides the photo's lower part.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(12, 8, 24, 20));
        p.setBrush(QColor(110, 170, 230));
        p.drawRect(QRectF(14.5, 10.5, 19, 15));
        p.setBrush(QColor(255, 210, 90));
        QPainterPath front;
        front.moveTo(2, 22);
        front.lineTo(46, 22);
        front.lineTo(42, 42);
        front.lineTo(6, 42);
        front.closeSubpath();
        p.drawPath(front);
        break;
    }
    case 1: {  // process: a photo with sliders
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(4, 6, 30, 26), 2, 2);
        p.setBrush(QColor(120, 190, 240));
        p.drawRect(QRectF(7, 9, 24, 20));
        p.setBrush(QColor(90, 170, 90));
        QPainterPath hills;
        hills.moveTo(7, 29);
        hills.lineTo(15, 19);
        hills.lineTo(21, 25);
        hills.lineTo(25, 21);
        hills.lineTo(31, 29);
        hills.closeSubpath();
        p.drawPath(hills);
        for (int i = 0; i < 3; ++i) {
            // Tracks lie at y = 30, 36 and 42, with knobs at x = 24, 31 and 38. The first track
            // crosses the photo's lower edge on purpose of the overlap, so the sliders are painted
            // last.
            const double y = 30 + i * 6;
            p.setPen(QPen(QColor(50, 60, 75), 2.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(18, y), QPointF(44, y));
            p.setPen(outline);
            p.setBrush(i == 1 ? QColor(230, 90, 60) : QColor(52, 120, 200));
            p.drawEllipse(QPointF(24 + i * 7, y), 3, 3);
        }
        break;
    }
    case 2: {  // create: a card and a calendar
        p.setBrush(QColor(250, 250, 250));
        // Only the card is tilted; without the restore the calendar would be drawn shifted and
        // turned as well.
        p.save();
        p.translate(16, 26);
        p.rotate(-10);
        p.drawRoundedRect(QRectF(-12, -16, 24, 32), 2, 2);
        p.setBrush(QColor(230, 90, 110));
        p.drawEllipse(QPointF(0, -4), 6, 6);
        p.restore();
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(22, 12, 22, 28), 2, 2);
        p.setBrush(QColor(52, 120, 200));
        p.drawRect(QRectF(22, 12, 22, 7));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(50, 60, 75));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                p.drawRect(QRectF(25 + c * 4.5, 23 + r * 5, 2.5, 2.5));
        break;
    }
    default: {  // print: a printer with a photo
        p.setBrush(Qt::white);
        // The upper sheet comes before the body, which hides its lower end; the lower sheet comes
        // after and lies over the body.
        p.drawRect(QRectF(13, 4, 22, 16));
        p.setBrush(QColor(170, 180, 195));
        p.drawRoundedRect(QRectF(4, 17, 40, 17), 3, 3);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(12, 28, 24, 16));
        p.setBrush(QColor(120, 190, 240));
        p.drawRect(QRectF(15, 31, 18, 10));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(80, 200, 90));
        p.drawEllipse(QPointF(38, 22), 1.8, 1.8);
        break;
    }
    }
    return img;
}

bool Save(const QImage& img, const QString& path)
{
    // QImage::save does not create folders, so WriteIcons must have made them before this is
    // called.
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "datagen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool WriteIcons(const QString& programDir)
{
    const QString tools = QDir(programDir).filePath(QStringLiteral("Resources/Images/Tools")) + QLatin1Char('/');
    const QString start = QDir(programDir).filePath(QStringLiteral("Resources/Images/Start")) + QLatin1Char('/');
    if (!QDir().mkpath(tools) || !QDir().mkpath(start)) {
        std::fprintf(stderr, "datagen: cannot create the picture folders\n");
        return false;
    }
    // Results are gathered with &=, which does not short-circuit: after one failed file the rest
    // are still written, and the function returns false at the end.
    bool ok = true;
    const struct {
        const char* name;
        ToolState state;
    } states[] = {{"Normal", ToolState::Normal}, {"Move", ToolState::Move}, {"Down", ToolState::Down}};
    for (const auto& s : states) {
        // For Move this gives ToolMoveBig.png with 32-pixel cells, and the next line
        // ToolMoveSmall.png with 24-pixel ones.
        ok &= Save(ToolStrip(32, s.state), tools + QStringLiteral("Tool%1Big.png").arg(QLatin1String(s.name)));
        ok &= Save(ToolStrip(24, s.state), tools + QStringLiteral("Tool%1Small.png").arg(QLatin1String(s.name)));
    }
    // The order must match the cases of StartPicture; "Print", index 3, is its default branch.
    const char* startNames[4] = {"Open", "Process", "Create", "Print"};
    for (int i = 0; i < 4; ++i)
        ok &= Save(StartPicture(i), start + QLatin1String(startNames[i]) + QStringLiteral(".png"));
    return ok;
}

// The variable exists for its initialiser, which makes the registering call during static
// initialisation; the attribute silences the warning about an unused name.
[[maybe_unused]] const bool registered = RegisterDataGenerator({"tool pictures", &WriteIcons});

}  // namespace
