// Draws the pictures of the function catalogue's 24 buttons
// (Resources/Images/Catalogue/<button>.png), the start wizard's 14 buttons
// (Resources/Images/Wizard/<button>.png) and the three marks of the search
// result rows (Resources/Images/Search/Mark0..2.png) with the small function
// icons of those rows (Search/SmallList.png): a plain pictogram of
// the function on a coloured tile; the buttons show their captions under it.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

#include "tools/datagen/Generators.h"

namespace {

// Paints icon files from tables that pair a name with a pictogram and a tile colour. One routine
// draws the pictogram into a given square, and another puts it on a rounded 64-pixel tile; the
// writer saves a tile for each button, choosing the folder by name prefix, then the row marks and
// the icon strip. The strip shrinks the same tiles, so a change to a pictogram shows in both
// places. A new value here needs its own case in DrawGlyph, which has no default and would leave
// the tile bare. The writer stops at the first failure and leaves files already saved in place.
enum class Glyph { Sun, Crop, Balance, Frame, Text, Layers, Wave, Drop, Grid, Card, Scroll, Cube, Join, Eye, Lens, Star, Horizon, Resize, Blur, Magic };

// For the button table the name becomes the file name; ButtonPicture itself reads only the glyph
// and the colour, so in the small icon table the name merely labels the row. The colour is
// 0xAARRGGBB and its alpha is honoured, so a row needs the leading ff to get an opaque tile:
// 0xffe0a020 is red 224, green 160, blue 32.
struct Picture {
    const char* name;
    Glyph glyph;
    QRgb colour;
};

// The name prefix, not the position in this table, decides the folder: TemplateButton3 goes to
// Wizard and ButtonCrop to Catalogue. Names must be unique within a folder, or the later row
// overwrites the earlier file.
const Picture kPictures[] = {
    // The catalogue.
    {"ButtonBCS", Glyph::Sun, 0xffe0a020},        {"ButtonCrop", Glyph::Crop, 0xff3a7bd5},
    {"ButtonSaturation", Glyph::Sun, 0xffd06a2a},  {"ButtonBalance", Glyph::Balance, 0xff4a9a5a},
    {"ButtonBackground", Glyph::Layers, 0xff7a5ac8}, {"ButtonToning", Glyph::Drop, 0xffa0703a},
    {"ButtonText", Glyph::Text, 0xff3b4a6b},       {"ButtonRelef", Glyph::Layers, 0xff2a8a9a},
    {"ButtonPlastic", Glyph::Wave, 0xffc0508a},    {"ButtonColorMagic", Glyph::Magic, 0xff8a3ac0},
    {"ButtonWatermark", Glyph::Drop, 0xff5a7a9a},  {"ButtonCatalog", Glyph::Star, 0xffd08a20},
    {"ButtonHorizont", Glyph::Horizon, 0xff3a8ac8}, {"ButtonJoin", Glyph::Join, 0xff5a9a3a},
    {"ButtonBlur", Glyph::Blur, 0xff6a7a8a},       {"ButtonResize", Glyph::Resize, 0xff3a6ab0},
    {"ButtonLensCorrection", Glyph::Lens, 0xff2a6a8a}, {"ButtonClipArt", Glyph::Star, 0xffc04a4a},
    {"ButtonCard", Glyph::Card, 0xffd05a7a},       {"ButtonHue", Glyph::Balance, 0xffb05ab0},
    {"ButtonHDR", Glyph::Sun, 0xff8a6a2a},         {"ButtonRedEye", Glyph::Eye, 0xffc03030},
    {"ButtonTiltShift", Glyph::Blur, 0xff4a8a6a},  {"ButtonVignette", Glyph::Lens, 0xff5a4a3a},
    // The wizard.
    {"TemplateButton1", Glyph::Grid, 0xff3a7bd5},  {"TemplateButton2", Glyph::Grid, 0xffc05050},
    {"TemplateButton3", Glyph::Frame, 0xffa0703a}, {"TemplateButton4", Glyph::Card, 0xffd05a7a},
    {"TemplateButton5", Glyph::Cube, 0xff5a6ac0},  {"TemplateButton7", Glyph::Scroll, 0xffb08a40},
    {"TemplateButton8", Glyph::Join, 0xff5a9a3a},  {"TemplateButton9", Glyph::Cube, 0xff2a8a9a},
    {"sBitBtn1", Glyph::Balance, 0xff4a9a5a},      {"sBitBtn2", Glyph::Sun, 0xffe0a020},
    {"sBitBtn3", Glyph::Crop, 0xff3a7bd5},         {"sBitBtn6", Glyph::Horizon, 0xff3a8ac8},
    {"sBitBtn5", Glyph::Sun, 0xffd06a2a},          {"sBitBtn4", Glyph::Star, 0xffd08a20},
};

// Sizes are fractions of the square's width, so the pictogram scales with it; a rectangle that is
// not square would distort the layout. The painter's pen and brush are left changed, so a caller
// that draws afterwards must set its own.
void DrawGlyph(QPainter& p, Glyph g, const QRectF& r)
{
    const QPointF c = r.center();
    const double s = r.width();
    // On a button tile s is 44, which makes this pen 2.64 pixels wide. Cases that need another pen
    // or a fill replace it themselves.
    p.setPen(QPen(Qt::white, s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (g) {
    case Glyph::Sun:
        p.drawEllipse(c, s * 0.18, s * 0.18);
        // Eight rays, 45 degrees apart, run from 0.28 to 0.4 of the width and so stay clear of the
        // disc, whose radius is 0.18.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * s * 0.28, c + QPointF(std::cos(a), std::sin(a)) * s * 0.4);
        }
        break;
    case Glyph::Crop:
        // The two angles overlap to enclose the square from 0.25 to 0.75 in both directions, with
        // their arms running past its corners.
        p.drawPolyline(QPolygonF({r.topLeft() + QPointF(s * 0.25, s * 0.05), r.topLeft() + QPointF(s * 0.25, s * 0.75),
                                  r.topLeft() + QPointF(s * 0.95, s * 0.75)}));
        p.drawPolyline(QPolygonF({r.topLeft() + QPointF(s * 0.05, s * 0.25), r.topLeft() + QPointF(s * 0.75, s * 0.25),
                                  r.topLeft() + QPointF(s * 0.75, s * 0.95)}));
        break;
    case Glyph::Balance:
        // The discs are opaque and do not mix where they overlap: blue covers green, and green
        // covers red.
        p.setBrush(QColor(255, 80, 80));
        p.drawEllipse(c + QPointF(-s * 0.12, -s * 0.1), s * 0.2, s * 0.2);
        p.setBrush(QColor(80, 220, 80));
        p.drawEllipse(c + QPointF(s * 0.12, -s * 0.1), s * 0.2, s * 0.2);
        p.setBrush(QColor(80, 120, 255));
        p.drawEllipse(c + QPointF(0, s * 0.12), s * 0.2, s * 0.2);
        break;
    case Glyph::Frame:
        p.drawRect(r.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1));
        p.drawRect(r.adjusted(s * 0.25, s * 0.25, -s * 0.25, -s * 0.25));
        break;
    case Glyph::Text:  // a letter Т, drawn (the generator has no fonts)
        // Flat caps end the strokes exactly at the given points; round ones would lengthen this
        // thick pen by half its width at each end.
        p.setPen(QPen(Qt::white, s * 0.14, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(r.left() + s * 0.15, r.top() + s * 0.18), QPointF(r.right() - s * 0.15, r.top() + s * 0.18));
        p.drawLine(QPointF(c.x(), r.top() + s * 0.18), QPointF(c.x(), r.bottom() - s * 0.1));
        break;
    case Glyph::Layers:
        p.drawRect(QRectF(r.left() + s * 0.1, r.top() + s * 0.1, s * 0.55, s * 0.45));
        // The fill is partly transparent, so the edges of the first sheet still show through the
        // second.
        p.setBrush(QColor(255, 255, 255, 120));
        p.drawRect(QRectF(r.left() + s * 0.35, r.top() + s * 0.4, s * 0.55, s * 0.45));
        break;
    case Glyph::Wave: {
        // Four arcs, each 0.225 of the width, join on the centre line at 0.275, 0.5 and 0.725 and
        // end at 0.95. Even arcs rise and odd ones dip; a quadratic curve reaches half its control
        // point's offset, so the crests are 0.15 of the width high.
        QPainterPath path(QPointF(r.left() + s * 0.05, c.y()));
        for (int i = 0; i < 4; ++i)
            path.quadTo(QPointF(r.left() + s * (0.16 + i * 0.225), c.y() + (i % 2 ? s * 0.3 : -s * 0.3)),
                        QPointF(r.left() + s * (0.275 + i * 0.225), c.y()));
        p.drawPath(path);
        break;
    }
    case Glyph::Drop: {
        // At the bottom both curves have control points level with the end point, so they meet in
        // a smooth round; at the top they meet at an angle and form the tip.
        QPainterPath path(QPointF(c.x(), r.top() + s * 0.08));
        path.cubicTo(QPointF(c.x() + s * 0.4, c.y() + s * 0.1), QPointF(c.x() + s * 0.25, r.bottom() - s * 0.05),
                     QPointF(c.x(), r.bottom() - s * 0.05));
        path.cubicTo(QPointF(c.x() - s * 0.25, r.bottom() - s * 0.05), QPointF(c.x() - s * 0.4, c.y() + s * 0.1),
                     QPointF(c.x(), r.top() + s * 0.08));
        p.drawPath(path);
        break;
    }
    case Glyph::Grid:
        // Cells 0.36 wide at steps of 0.42 leave a gap of 0.06 between them.
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                p.drawRect(QRectF(r.left() + s * (0.1 + i * 0.42), r.top() + s * (0.1 + j * 0.42), s * 0.36, s * 0.36));
        break;
    case Glyph::Card:
        p.drawRect(r.adjusted(s * 0.1, s * 0.2, -s * 0.1, -s * 0.2));
        p.drawLine(QPointF(c.x(), r.top() + s * 0.2), QPointF(c.x(), r.bottom() - s * 0.2));
        break;
    case Glyph::Scroll:
        p.drawRect(r.adjusted(s * 0.2, s * 0.15, -s * 0.2, -s * 0.15));
        // The rolls are half-width 0.34 against 0.3 for the sheet, so they stick out at both
        // sides.
        p.drawEllipse(QPointF(c.x(), r.top() + s * 0.15), s * 0.34, s * 0.06);
        p.drawEllipse(QPointF(c.x(), r.bottom() - s * 0.15), s * 0.34, s * 0.06);
        break;
    case Glyph::Cube: {
        const double a = s * 0.3;
        // The back face lies half a side right and up from the front one. This shift of the front
        // face evens that out: the whole cube spans -0.8a to 0.7a around the centre both ways.
        const QPointF o = c + QPointF(-a * 0.3, a * 0.2);
        p.drawRect(QRectF(o.x() - a / 2, o.y() - a / 2, a, a));
        p.drawRect(QRectF(o.x() - a / 2 + a * 0.5, o.y() - a / 2 - a * 0.5, a, a));
        // Joins each corner of the front face to the same corner of the back face; the offset here
        // must match the shift of the second rectangle.
        for (const QPointF d : {QPointF(-a / 2, -a / 2), QPointF(a / 2, -a / 2), QPointF(-a / 2, a / 2), QPointF(a / 2, a / 2)})
            p.drawLine(o + d, o + d + QPointF(a * 0.5, -a * 0.5));
        break;
    }
    case Glyph::Join:
        p.drawRect(QRectF(r.left() + s * 0.08, r.top() + s * 0.25, s * 0.38, s * 0.5));
        p.drawRect(QRectF(r.left() + s * 0.54, r.top() + s * 0.25, s * 0.38, s * 0.5));
        // The link bridges the gap from 0.46 to 0.54 and reaches a little into both pictures.
        p.drawLine(QPointF(r.left() + s * 0.4, c.y()), QPointF(r.left() + s * 0.6, c.y()));
        break;
    case Glyph::Eye: {
        // The control points sit on the square's top and bottom edges, but the lids reach only
        // halfway there, 11 pixels from the centre when s is 44.
        QPainterPath path(QPointF(r.left() + s * 0.05, c.y()));
        path.quadTo(QPointF(c.x(), r.top()), QPointF(r.right() - s * 0.05, c.y()));
        path.quadTo(QPointF(c.x(), r.bottom()), QPointF(r.left() + s * 0.05, c.y()));
        p.drawPath(path);
        p.setBrush(QColor(255, 60, 60));
        p.drawEllipse(c, s * 0.13, s * 0.13);
        break;
    }
    case Glyph::Lens:
        p.drawEllipse(c, s * 0.38, s * 0.38);
        p.drawEllipse(c, s * 0.2, s * 0.2);
        break;
    case Glyph::Star: {
        QPolygonF star;
        // Ten corners at 36-degree steps, starting straight up, alternate between tips at 0.42 and
        // notches at 0.18 of the width.
        for (int i = 0; i < 10; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 5;
            const double rad = (i % 2 ? 0.18 : 0.42) * s;
            star << c + QPointF(std::cos(a), std::sin(a)) * rad;
        }
        p.drawPolygon(star);
        break;
    }
    case Glyph::Horizon:
        p.drawLine(QPointF(r.left() + s * 0.05, c.y() + s * 0.15), QPointF(r.right() - s * 0.05, c.y() - s * 0.15));
        // The thinner dashed line is the level reference that the solid slanted one is seen
        // against.
        p.setPen(QPen(Qt::white, s * 0.03, Qt::DashLine));
        p.drawLine(QPointF(r.left() + s * 0.05, c.y()), QPointF(r.right() - s * 0.05, c.y()));
        break;
    case Glyph::Resize:
        p.drawRect(QRectF(r.left() + s * 0.1, r.top() + s * 0.4, s * 0.5, s * 0.5));
        p.drawLine(QPointF(r.left() + s * 0.45, r.top() + s * 0.55), QPointF(r.right() - s * 0.1, r.top() + s * 0.1));
        p.drawPolyline(QPolygonF({QPointF(r.right() - s * 0.35, r.top() + s * 0.1),
                                  QPointF(r.right() - s * 0.1, r.top() + s * 0.1),
                                  QPointF(r.right() - s * 0.1, r.top() + s * 0.35)}));
        break;
    case Glyph::Blur:
        // Each ring is larger, thicker and fainter than the last: the alphas are 255, 175 and 95.
        // The formula gives a negative alpha from i = 4 on, so more rings need a smaller step.
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(QColor(255, 255, 255, 255 - i * 80), s * (0.06 + i * 0.05)));
            p.drawEllipse(c, s * (0.15 + i * 0.1), s * (0.15 + i * 0.1));
        }
        break;
    case Glyph::Magic:
        p.drawLine(QPointF(r.left() + s * 0.15, r.bottom() - s * 0.15), QPointF(c.x() + s * 0.1, c.y() - s * 0.1));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(c.x() + s * 0.22, c.y() - s * 0.22), s * 0.1, s * 0.1);
        break;
    }
}

QImage ButtonPicture(const Picture& pic)
{
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, 64, 64);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(pic.colour));
    p.drawRoundedRect(tile, 12, 12);
    // The inset of 10 leaves a 44 x 44 square for the pictogram. It must be drawn after the tile,
    // which would otherwise cover it.
    DrawGlyph(p, pic.glyph, tile.adjusted(10, 10, -10, -10));
    return img;
}

// Any index other than 0 and 1 gives the magnifier; the writer asks for 0 to 2.
QImage Mark(int index)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == 0) {  // a function: a small blue disc
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(51, 120, 220));
        p.drawEllipse(QRectF(3, 3, 10, 10));
    } else if (index == 1) {  // a found row: an arrow to run it
        p.setPen(QPen(QColor(90, 90, 90), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(6, 3), QPointF(11, 8), QPointF(6, 13)}));
    } else {  // nothing found: a magnifier with a cross
        p.setPen(QPen(QColor(160, 60, 60), 1.6));
        p.drawEllipse(QRectF(2, 2, 9, 9));
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
        // The cross is centred on (6.5, 6.5), the middle of the lens.
        p.drawLine(QPointF(4.5, 4.5), QPointF(8.5, 8.5));
        p.drawLine(QPointF(8.5, 4.5), QPointF(4.5, 8.5));
    }
    return img;
}

// The small icons of program functions in the search result rows
// (Resources/Images/Search/SmallList.png): a strip of 16-pixel squares in
// which the function icons stand at the places the function list's icon
// table names; the other places stay transparent.
constexpr int kSmallIcon = 16;
// Makes the strip 736 pixels wide. Places in the table must stay below this count, since an icon
// beyond it would fall outside the image and be clipped.
constexpr int kSmallListCount = 46;
// The first number is the place in the strip: 45, the last, is drawn from x = 720. Row order does
// not matter as long as no place occurs twice.
const std::pair<int, Picture> kSmallList[] = {
    {0, {"text", Glyph::Text, 0xff3b4a6b}},          {5, {"frame", Glyph::Frame, 0xffa0703a}},
    {20, {"contrast", Glyph::Sun, 0xffe0a020}},       {21, {"resize", Glyph::Resize, 0xff3a6ab0}},
    {23, {"balance", Glyph::Balance, 0xff4a9a5a}},    {27, {"calendar", Glyph::Grid, 0xffc05050}},
    {28, {"browser", Glyph::Eye, 0xff3a7bd5}},        {29, {"cards", Glyph::Card, 0xffd05a7a}},
    {30, {"plastic", Glyph::Wave, 0xffc0508a}},       {37, {"background", Glyph::Layers, 0xff7a5ac8}},
    {38, {"clipart", Glyph::Star, 0xffc04a4a}},       {43, {"montage", Glyph::Layers, 0xff2a8a9a}},
    {45, {"join", Glyph::Join, 0xff5a9a3a}},
};

QImage SmallListStrip()
{
    QImage strip(kSmallIcon * kSmallListCount, kSmallIcon, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Each icon is drawn as a full 64-pixel tile and then reduced to a quarter, so fine strokes
    // come out thin: 2.64 pixels become about 0.66.
    for (const auto& [index, pic] : kSmallList)
        p.drawImage(QRect(index * kSmallIcon, 0, kSmallIcon, kSmallIcon),
                    ButtonPicture(pic).scaled(kSmallIcon, kSmallIcon, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return strip;
}

bool WriteCatalogueButtons(const QString& programDir)
{
    const QString images = programDir + QStringLiteral("/Resources/Images/");
    // The folders must exist before any picture is saved, because QImage::save does not create
    // them; mkpath also succeeds when a folder is already there.
    for (const char* sub : {"Catalogue", "Wizard", "Search"})
        if (!QDir().mkpath(images + QLatin1String(sub)))
            return false;
    for (const Picture& pic : kPictures) {
        // The lengths 8 and 7 are those of the prefixes and must change with them. A name that
        // matches neither goes to the catalogue.
        const bool wizard = qstrncmp(pic.name, "Template", 8) == 0 || qstrncmp(pic.name, "sBitBtn", 7) == 0;
        const QString path = images + (wizard ? QStringLiteral("Wizard/") : QStringLiteral("Catalogue/")) +
                             QLatin1String(pic.name) + QStringLiteral(".png");
        if (!ButtonPicture(pic).save(path, "PNG"))
            return false;
    }
    for (int i = 0; i < 3; ++i)
        if (!Mark(i).save(images + QStringLiteral("Search/Mark%1.png").arg(i), "PNG"))
            return false;
    return SmallListStrip().save(images + QStringLiteral("Search/SmallList.png"), "PNG");
}

// The variable exists for its initialiser, which registers the writer before main runs; nothing
// here reads its value.
[[maybe_unused]] const bool registered = RegisterDataGenerator({"catalogue buttons", &WriteCatalogueButtons});

}  // namespace
