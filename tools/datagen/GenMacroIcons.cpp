// Draws the macro pictures: Resources/Images/Macros/MacrosIcons16.png and
// MacrosIcons32.png are strips of the 63 macro icons (16 or 32 pixels
// square, in icon number order), and Record.png, Stop.png, Play.png,
// Edit.png and Delete.png are the 16-pixel pictures of the macro panel's
// buttons. All PNG with alpha.
//
// Icons 0 to 31 are a white glyph on a coloured tile; icons 32 to 62 repeat
// glyphs 1 to 31 in colour on a white tile with a coloured rim, so every
// number has its own look. The numbers the shipped macros use mean what
// those macros do (3 turn right, 4 turn left, 5 upside down, 6 mirror,
// 7 black and white, 8 lighter, 9 vivid colours, 10 for the web).
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

#include "tools/datagen/Generators.h"

namespace {

// Renders the pictures from vector shapes in code, with no source images. WriteMacroIcons makes
// the folder, then asks IconStrip for each strip and ButtonPicture for each button, and passes the
// results to Save. IconStrip calls MacroIcon once per number; that paints a tile, sets up the
// coordinates and lets DrawGlyph add the shape. Glyph code works in a 32-unit square whatever the
// pixel size, while the button pictures use plain 16-pixel coordinates. The count below must stay
// 2 * kGlyphCount - 1, here 2 * 32 - 1 = 63, because glyph 0 has no second form.
constexpr int kIconCount = 63;
// Splits the icon numbers into the two styles and must match the cases 0 to 31 in DrawGlyph. A
// number past the last case would give a tile with nothing on it.
constexpr int kGlyphCount = 32;

// Round caps and joins keep line ends and corners soft. The width is in the painter's current
// units, so it shrinks with the icon: 3.0 in a glyph becomes 3.0 * 0.8 * 0.5 = 1.2 pixels in the
// 16-pixel strip.
QPen Pen(const QColor& c, double width)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// An arc with an arrow head at its end; angles in degrees, counter-clockwise
// positive as Qt measures them.
void ArcArrow(QPainter& p, const QColor& ink, double startDeg, double spanDeg)
{
    // A circle of radius 9 around (16, 16), the same centre and radius the tip below is computed
    // from; change them together or the head leaves the arc.
    const QRectF box(7, 7, 18, 18);
    p.setPen(Pen(ink, 3.2));
    p.setBrush(Qt::NoBrush);
    // QPainter::drawArc takes angles in sixteenths of a degree, hence the factor 16.
    p.drawArc(box, int(startDeg * 16), int(spanDeg * 16));
    const double end = (startDeg + spanDeg) * M_PI / 180.0;
    // The sine is subtracted because y grows downwards on the screen while the angles run
    // counter-clockwise. For start 200 and span -250 the end is -50 degrees, which puts the tip at
    // about (21.8, 22.9), to the lower right.
    const QPointF tip(16 + 9 * std::cos(end), 16 - 9 * std::sin(end));
    // Direction of travel along the arc at its end.
    const double dir = spanDeg > 0 ? end + M_PI / 2 : end - M_PI / 2;
    // Unit vector of travel: a quarter turn ahead of the end angle for a positive span, behind it
    // for a negative one. With the end at -50 degrees and a negative span it is about (-0.77,
    // 0.64), down and to the left, so the arrow runs clockwise.
    const QPointF along(std::cos(dir), -std::sin(dir));
    const QPointF across(-along.y(), along.x());
    QPainterPath head;
    // The point lies 5.5 units past the arc's end and the base 1.5 units before it, so the head
    // covers the round cap of the line. The base is 11 units wide.
    head.moveTo(tip + along * 5.5);
    head.lineTo(tip + across * 5.5 - along * 1.5);
    head.lineTo(tip - across * 5.5 - along * 1.5);
    head.closeSubpath();
    // Without a pen the head keeps its exact size; the 3.2 pen would add 1.6 units on each side.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(head);
}

// Fills and outlines with whatever pen and brush the caller has set, so set both first. The
// outline has two vertices per point, alternating between the outer and inner radius.
void Star(QPainter& p, const QPointF& c, double outer, double inner, int points)
{
    QPainterPath star;
    for (int i = 0; i < points * 2; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        // Starts at -90 degrees, which is straight up with y pointing down, so the first point
        // stands upright. Five points give ten vertices 36 degrees apart.
        const double a = -M_PI / 2 + i * M_PI / points;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    p.drawPath(star);
}

// One glyph in a 32 x 32 design square, drawn with ink only.
void DrawGlyph(QPainter& p, int glyph, const QColor& ink)
{
    // Starting state for the cases: an outline pen and no fill. Cases change both freely and
    // restore nothing, which works because MacroIcon uses a new painter for each icon.
    p.setPen(Pen(ink, 3.0));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case 0: {  // a list with a play mark: a macro
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(6, 9 + i * 7), QPointF(16, 9 + i * 7));
        QPainterPath play;
        play.moveTo(19, 8);
        play.lineTo(28, 16);
        play.lineTo(19, 24);
        play.closeSubpath();
        // A thin pen in the fill colour rounds the corners of a solid shape; other cases below do
        // the same.
        p.setPen(Pen(ink, 1.5));
        p.setBrush(ink);
        p.drawPath(play);
        break;
    }
    case 1:  // magic wand
        p.setPen(Pen(ink, 3.6));
        p.drawLine(QPointF(7, 26), QPointF(20, 13));
        p.setPen(Pen(ink, 1.2));
        p.setBrush(ink);
        Star(p, QPointF(23, 9), 7, 2.5, 4);
        break;
    case 2:  // histogram bars
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // The four bars share the baseline y = 27, for example 18 + 9 and 8 + 19. Change a top and
        // its height together.
        p.drawRect(QRectF(5, 18, 5, 9));
        p.drawRect(QRectF(11.5, 8, 5, 19));
        p.drawRect(QRectF(18, 13, 5, 14));
        p.drawRect(QRectF(24.5, 21, 3, 6));
        break;
    case 3:  // turn right
        // The two turn glyphs mirror each other: start 200 reflects to 180 - 200 = -20, and the
        // span changes sign.
        ArcArrow(p, ink, 200, -250);
        break;
    case 4:  // turn left
        ArcArrow(p, ink, -20, 250);
        break;
    case 5: {  // upside down: two triangles over and under a line
        p.setPen(Pen(ink, 2.4));
        p.drawLine(QPointF(4, 16), QPointF(28, 16));
        p.setPen(Pen(ink, 1.2));
        p.setBrush(ink);
        QPainterPath up;
        up.moveTo(16, 4);
        up.lineTo(25, 13);
        up.lineTo(7, 13);
        up.closeSubpath();
        p.drawPath(up);
        p.setBrush(Qt::NoBrush);
        p.setPen(Pen(ink, 2.2));
        QPainterPath down;
        // The outlined triangle starts 3.5 units from the line and the filled one 3, to make up
        // for the wider pen. With half the pen widths taken off, both gaps are 1.2 units. The
        // mirror glyph uses the same distances sideways.
        down.moveTo(16, 28);
        down.lineTo(25, 19.5);
        down.lineTo(7, 19.5);
        down.closeSubpath();
        p.drawPath(down);
        break;
    }
    case 6: {  // mirror: two triangles beside a line
        p.setPen(Pen(ink, 2.4));
        p.drawLine(QPointF(16, 4), QPointF(16, 28));
        p.setPen(Pen(ink, 1.2));
        p.setBrush(ink);
        QPainterPath left;
        left.moveTo(4, 16);
        left.lineTo(13, 7);
        left.lineTo(13, 25);
        left.closeSubpath();
        p.drawPath(left);
        p.setBrush(Qt::NoBrush);
        p.setPen(Pen(ink, 2.2));
        QPainterPath right;
        right.moveTo(28, 16);
        right.lineTo(19.5, 7);
        right.lineTo(19.5, 25);
        right.closeSubpath();
        p.drawPath(right);
        break;
    }
    case 7: {  // black and white: a half-filled circle
        p.setPen(Pen(ink, 2.6));
        p.drawEllipse(QPointF(16, 16), 11, 11);
        QPainterPath half;
        half.moveTo(16, 5);
        // From the top, 180 degrees counter-clockwise passes through the left side to the bottom,
        // and closing the path adds the vertical diameter, so the left half is filled. The box
        // matches the radius 11 circle above.
        half.arcTo(QRectF(5, 5, 22, 22), 90, 180);
        half.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(half);
        break;
    }
    case 8:  // sun: lighter
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(16, 16), 6, 6);
        p.setPen(Pen(ink, 2.6));
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            // The rays run from 9 to 13 units from the centre. Their round caps reach in to 7.7,
            // which leaves a gap around the disc of radius 6.
            p.drawLine(QPointF(16 + 9 * std::cos(a), 16 + 9 * std::sin(a)),
                       QPointF(16 + 13 * std::cos(a), 16 + 13 * std::sin(a)));
        }
        break;
    case 9:  // three overlapping rings: vivid colours
        p.setPen(Pen(ink, 2.6));
        p.drawEllipse(QPointF(16, 11), 7, 7);
        p.drawEllipse(QPointF(11, 20), 7, 7);
        p.drawEllipse(QPointF(21, 20), 7, 7);
        break;
    case 10:  // globe: for the web
        p.setPen(Pen(ink, 2.4));
        p.drawEllipse(QPointF(16, 16), 11.5, 11.5);
        // As tall as the circle, 4.5 to 27.5, so this meridian meets it at the poles.
        p.drawEllipse(QRectF(11, 4.5, 10, 23));
        p.drawLine(QPointF(4.5, 16), QPointF(27.5, 16));
        break;
    case 11:  // crop corners
        p.setPen(Pen(ink, 3.4));
        p.drawPolyline(QPolygonF({QPointF(9, 3), QPointF(9, 23), QPointF(29, 23)}));
        p.drawPolyline(QPolygonF({QPointF(3, 9), QPointF(23, 9), QPointF(23, 29)}));
        break;
    case 12:  // frame: a square inside a square
        p.setPen(Pen(ink, 3.0));
        p.drawRect(QRectF(4.5, 4.5, 23, 23));
        p.setPen(Pen(ink, 2.0));
        p.drawRect(QRectF(11, 11, 10, 10));
        break;
    case 13: {  // text: a capital A
        p.setPen(Pen(ink, 3.6));
        p.drawPolyline(QPolygonF({QPointF(6, 28), QPointF(16, 4), QPointF(26, 28)}));
        // At y = 19 the legs are at x = 9.75 and 22.25, so the bar ends on them.
        p.drawLine(QPointF(10, 19), QPointF(22, 19));
        break;
    }
    case 14: {  // brush
        p.setPen(Pen(ink, 3.2));
        p.drawLine(QPointF(27, 5), QPointF(16, 16));
        QPainterPath tip;
        tip.moveTo(14, 14);
        // The first edge is centred on (16, 16), where the handle ends, and lies at right angles
        // to it.
        tip.lineTo(18, 18);
        tip.cubicTo(17, 25, 11, 28, 4, 28);
        tip.cubicTo(7, 23, 7, 17, 14, 14);
        p.setPen(Pen(ink, 1.2));
        p.setBrush(ink);
        p.drawPath(tip);
        break;
    }
    case 15: {  // drop: soften
        QPainterPath drop;
        drop.moveTo(16, 3);
        drop.cubicTo(20, 10, 26, 15, 26, 20);
        drop.cubicTo(26, 26, 21, 29, 16, 29);
        drop.cubicTo(11, 29, 6, 26, 6, 20);
        drop.cubicTo(6, 15, 12, 10, 16, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(drop);
        break;
    }
    case 16: {  // diamond: sharpen
        QPainterPath d;
        d.moveTo(16, 3);
        d.lineTo(28, 16);
        d.lineTo(16, 29);
        d.lineTo(4, 16);
        d.closeSubpath();
        p.setPen(Pen(ink, 3.0));
        p.drawPath(d);
        p.setPen(Pen(ink, 2.0));
        p.drawLine(QPointF(16, 9), QPointF(16, 23));
        break;
    }
    case 17: {  // heart
        QPainterPath heart;
        heart.moveTo(16, 28);
        heart.cubicTo(4, 20, 3, 13, 5, 9);
        heart.cubicTo(8, 3, 15, 5, 16, 10);
        heart.cubicTo(17, 5, 24, 3, 27, 9);
        heart.cubicTo(29, 13, 28, 20, 16, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(heart);
        break;
    }
    case 18:  // star
        p.setPen(Pen(ink, 1.0));
        p.setBrush(ink);
        Star(p, QPointF(16, 17), 13, 5.5, 5);
        break;
    case 19:  // flower
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int i = 0; i < 5; ++i) {
            const double a = -M_PI / 2 + i * 2 * M_PI / 5;
            // Petal centres are about 8.8 units apart, less than the diameter of 10, so neighbours
            // merge. They stop 2.5 units short of the middle, where the ring below leaves a small
            // open centre.
            p.drawEllipse(QPointF(16 + 7.5 * std::cos(a), 16 + 7.5 * std::sin(a)), 5, 5);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(Pen(ink, 2.0));
        p.drawEllipse(QPointF(16, 16), 3, 3);
        break;
    case 20:  // snowflake
        p.setPen(Pen(ink, 2.6));
        for (int i = 0; i < 3; ++i) {
            const double a = i * M_PI / 3 + M_PI / 2;
            const QPointF d(12 * std::cos(a), 12 * std::sin(a));
            // Each line is a full diameter, so three of them make six arms.
            p.drawLine(QPointF(16, 16) - d, QPointF(16, 16) + d);
        }
        p.setPen(Pen(ink, 2.0));
        for (int i = 0; i < 6; ++i) {
            const double a = i * M_PI / 3 + M_PI / 2;
            const QPointF mid(16 + 8 * std::cos(a), 16 + 8 * std::sin(a));
            for (double s : {-0.7, 0.7}) {
                // Adding half a turn points the barbs back towards the centre, 0.7 radians (about
                // 40 degrees) to either side of the arm.
                const double b = a + M_PI + s;
                p.drawLine(mid, mid + QPointF(4 * std::cos(b), 4 * std::sin(b)));
            }
        }
        break;
    case 21: {  // crescent moon
        QPainterPath moon;
        moon.addEllipse(QPointF(15, 16), 12, 12);
        QPainterPath bite;
        bite.addEllipse(QPointF(21, 12), 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // The bite is cut out of the path instead of being painted over, so the tile shows there;
        // this function knows only the ink colour.
        p.drawPath(moon.subtracted(bite));
        break;
    }
    case 22: {  // camera
        p.setPen(Pen(ink, 2.6));
        p.drawRoundedRect(QRectF(4, 10, 24, 16), 3, 3);
        p.drawEllipse(QPointF(16, 18), 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(11, 6, 10, 5));
        break;
    }
    case 23: {  // eye
        QPainterPath eye;
        eye.moveTo(3, 16);
        eye.quadTo(16, 3, 29, 16);
        eye.quadTo(16, 29, 3, 16);
        p.setPen(Pen(ink, 2.6));
        p.drawPath(eye);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(16, 16), 4.5, 4.5);
        break;
    }
    case 24: {  // leaf
        QPainterPath leaf;
        leaf.moveTo(5, 27);
        leaf.cubicTo(4, 12, 14, 4, 28, 4);
        leaf.cubicTo(28, 18, 20, 28, 5, 27);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(leaf);
        break;
    }
    case 25: {  // lightning
        QPainterPath bolt;
        bolt.moveTo(19, 2);
        bolt.lineTo(7, 18);
        bolt.lineTo(15, 18);
        bolt.lineTo(12, 30);
        bolt.lineTo(25, 13);
        bolt.lineTo(17, 13);
        bolt.closeSubpath();
        p.setPen(Pen(ink, 1.0));
        p.setBrush(ink);
        p.drawPath(bolt);
        break;
    }
    case 26:  // music note
        p.setPen(Pen(ink, 3.0));
        p.drawLine(QPointF(21, 22), QPointF(21, 5));
        p.drawLine(QPointF(21, 5), QPointF(27, 10));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(16, 23), 6, 5);
        break;
    case 27: {  // house
        p.setPen(Pen(ink, 3.0));
        p.drawPolyline(QPolygonF({QPointF(3, 16), QPointF(16, 4), QPointF(29, 16)}));
        p.drawPolyline(QPolygonF({QPointF(8, 13), QPointF(8, 28), QPointF(24, 28), QPointF(24, 13)}));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(13.5, 19, 5, 9));
        break;
    }
    case 28: {  // resize: two arrows pointing out
        p.setPen(Pen(ink, 3.0));
        p.drawLine(QPointF(7, 25), QPointF(25, 7));
        p.setPen(Pen(ink, 1.2));
        p.setBrush(ink);
        QPainterPath a;
        a.moveTo(28, 4);
        a.lineTo(27, 15);
        a.lineTo(17, 5);
        a.closeSubpath();
        // A new subpath in the same path, so one call draws both arrow heads.
        a.moveTo(4, 28);
        a.lineTo(5, 17);
        a.lineTo(15, 27);
        a.closeSubpath();
        p.drawPath(a);
        break;
    }
    case 29: {  // gear
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        QPainterPath gear;
        gear.addEllipse(QPointF(16, 16), 9.5, 9.5);
        for (int i = 0; i < 8; ++i) {
            QPainterPath tooth;
            // Built around the origin, reaching from 7 to 14 units above it. The inner end lies
            // inside the disc of radius 9.5, so no gap opens between tooth and disc.
            tooth.addRect(QRectF(-2.8, -14, 5.6, 7));
            QTransform t;
            // Qt applies the later call to the points first: the tooth turns about the origin and
            // is then moved to the centre. Swapping the two calls would swing the teeth away from
            // the gear.
            t.translate(16, 16);
            t.rotate(i * 45);
            gear.addPath(t.map(tooth));
        }
        QPainterPath hole;
        hole.addEllipse(QPointF(16, 16), 4, 4);
        p.drawPath(gear.simplified().subtracted(hole));
        break;
    }
    case 30:  // check mark
        p.setPen(Pen(ink, 4.4));
        p.drawPolyline(QPolygonF({QPointF(5, 17), QPointF(13, 25), QPointF(27, 7)}));
        break;
    case 31: {  // mountains
        QPainterPath hills;
        hills.moveTo(2, 27);
        hills.lineTo(12, 10);
        hills.lineTo(18, 20);
        hills.lineTo(22, 14);
        hills.lineTo(30, 27);
        hills.closeSubpath();
        p.setPen(Pen(ink, 1.0));
        p.setBrush(ink);
        p.drawPath(hills);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(24, 7), 3.5, 3.5);
        break;
    }
    default:
        break;
    }
}

// Tile colour of a glyph: hues stepped by the golden angle, so neighbours differ.
QColor TileColor(int glyph)
{
    // The remainder keeps the hue within the 0 to 359 that fromHsv accepts. Glyph 1 gets 138,
    // glyph 2 gets 275, and glyph 3 gets 413 - 360 = 53.
    const int hue = int(std::lround(glyph * 137.508)) % 360;
    return QColor::fromHsv(hue, 190, 185);
}

QImage MacroIcon(int index, int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on, coordinates and pen widths are in 32nds of the icon's side, so one set of
    // shapes serves both sizes.
    p.scale(size / 32.0, size / 32.0);
    const bool onColour = index < kGlyphCount;
    // The second style skips glyph 0: index 32 gives glyph 1 and index 62 gives glyph 31.
    const int glyph = onColour ? index : index - kGlyphCount + 1;
    const QColor tile = TileColor(glyph);
    if (onColour) {
        p.setPen(Qt::NoPen);
        p.setBrush(tile);
        p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
    } else {
        p.setPen(Pen(tile.darker(115), 2.4));
        p.setBrush(Qt::white);
        // The inset is half the pen width, so the rim's outer edge falls exactly on the icon's
        // border: 1.2 - 1.2 = 0 and 30.8 + 1.2 = 32.
        p.drawRoundedRect(QRectF(1.2, 1.2, 29.6, 29.6), 6, 6);
    }
    // The glyph keeps to the tile's inside.
    p.translate(16, 16);
    // Between the two moves the scaling is about the centre (16, 16) and not the corner. A point
    // at x = 4 lands at 16 - 12 * 0.8 = 6.4.
    p.scale(0.8, 0.8);
    p.translate(-16, -16);
    DrawGlyph(p, glyph, onColour ? QColor(Qt::white) : tile.darker(140));
    p.end();
    return img;
}

// Icon i starts at x = i * size, so icon 10 of the 16-pixel strip begins at 160. Every icon is
// drawn afresh at the requested size, so the small strip is not a reduced copy of the large one.
QImage IconStrip(int size)
{
    QImage strip(size * kIconCount, size, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int i = 0; i < kIconCount; ++i)
        p.drawImage(i * size, 0, MacroIcon(i, size));
    // Painting has to finish before the image is converted on the next line.
    p.end();
    return strip.convertToFormat(QImage::Format_ARGB32);
}

enum class ButtonArt { Record, Stop, Play, Edit, Delete };

// Picks shape and colours by the enum value. A new value needs a case here, or its picture stays
// transparent, and a row in the table in WriteMacroIcons, or no file is written for it.
QImage ButtonPicture(ButtonArt art)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    switch (art) {
    case ButtonArt::Record:
        p.setPen(QPen(QColor(0x8E, 0x10, 0x10), 1.2));
        p.setBrush(QColor(0xE0, 0x24, 0x24));
        p.drawEllipse(QPointF(8, 8), 6, 6);
        break;
    case ButtonArt::Stop:
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.2));
        p.setBrush(QColor(0x50, 0x50, 0x58));
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
        break;
    case ButtonArt::Play: {
        QPainterPath play;
        play.moveTo(4, 2);
        play.lineTo(14, 8);
        play.lineTo(4, 14);
        play.closeSubpath();
        p.setPen(QPen(QColor(0x1C, 0x6B, 0x1C), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(0x3C, 0xB0, 0x3C));
        p.drawPath(play);
        break;
    }
    case ButtonArt::Edit:
        p.setPen(Pen(QColor(0x30, 0x50, 0x90), 3.0));
        p.drawLine(QPointF(4.5, 11.5), QPointF(12, 4));
        // The thin dark stroke continues the thick one down to the lower left, as the point of the
        // pencil.
        p.setPen(Pen(QColor(0x30, 0x30, 0x30), 1.2));
        p.drawLine(QPointF(2, 14), QPointF(4, 12));
        break;
    case ButtonArt::Delete:
        p.setPen(Pen(QColor(0xC0, 0x20, 0x20), 2.6));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Reports a failure on stderr with the path and returns false, leaving the caller to decide
// whether to go on.
bool Save(const QImage& img, const QString& path)
{
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "datagen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool WriteMacroIcons(const QString& programDir)
{
    // The trailing slash lets the file names below be appended directly.
    const QString folder = QDir(programDir).filePath(QStringLiteral("Resources/Images/Macros")) + QLatin1Char('/');
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "datagen: cannot create %s\n", qPrintable(folder));
        return false;
    }
    bool ok = Save(IconStrip(16), folder + QStringLiteral("MacrosIcons16.png"));
    // &= evaluates its right side even when ok is already false, so one failed file does not stop
    // the others from being written; && after ok would skip them. The result is true only if every
    // save succeeded.
    ok &= Save(IconStrip(32), folder + QStringLiteral("MacrosIcons32.png"));
    // The names become file names with .png added.
    const struct {
        const char* name;
        ButtonArt art;
    } buttons[] = {{"Record", ButtonArt::Record},
                   {"Stop", ButtonArt::Stop},
                   {"Play", ButtonArt::Play},
                   {"Edit", ButtonArt::Edit},
                   {"Delete", ButtonArt::Delete}};
    for (const auto& b : buttons)
        ok &= Save(ButtonPicture(b.art), folder + QLatin1String(b.name) + QStringLiteral(".png"));
    return ok;
}

// Initialising this constant is what registers the generator; no other line here refers to
// WriteMacroIcons. Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool registered = RegisterDataGenerator({"macro pictures", &WriteMacroIcons});

}  // namespace
