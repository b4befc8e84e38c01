// Draws the sticker catalogue of the "Sticker" folder: for each sticker a
// picture (its catalogue thumbnail, and the frame itself for picture
// stickers) and a definition file beside it with the same base name; the
// default sticker picture Sticker/1.jpg; and the default texture
// Textures/1.jpg that texture stickers without a texture name use.
//
// Picture stickers are three-part pictures: a fixed left cap, a stretchable
// middle and a fixed right cap, with the text rectangle given as insets.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

#include "shell/project/ProjectFile.h"
#include "tools/datagen/Generators.h"

namespace {

// Paints the pictures with QPainter and describes them in XML files written through TProjectFile.
// WriteStickers runs it all: it makes the folders, saves the default texture and plaque, then
// walks a table of TStickerDef rows, choosing a drawing function by type and name and passing the
// same row to WriteDefinition. The cap widths in a row and the coordinates in its drawing function
// describe the same picture, so they have to be changed together.
struct TStickerDef {
    const char* name;
    int type;  // 1 solid colour, 2 texture, 3 picture
    // The rows are filled by position and nearly all fields are int, so two swapped numbers still
    // compile. The offsets are written for all three types.
    int offsetLeft, offsetRight, offsetTop, offsetBottom;
    // Written for type 2 only; the other rows hold an empty string.
    const char* textureFile;
    // Written for type 2 only, but WriteStickers also tests it when it picks the thumbnail's
    // texture.
    int texturePercent;
    // In pixels of the 600 pixel wide picture: caps of 120 and 120 leave a middle of 360.
    int capLeft, capRight;
    int txtLeft, txtRight, txtTop, txtBottom;
    int centreType;
};

// Several drawings use plain coordinates such as 600 and 480 that assume this size, and
// WriteDefinition records it for each picture sticker.
constexpr int kPictureW = 600, kPictureH = 200;

// The type decides which fields reach the file: type 1 gets only the offsets and the type, and
// pictureFile is used for type 3 alone. An EProjectFileError becomes a message and false, so the
// caller can go on with the next sticker.
bool WriteDefinition(const QString& path, const TStickerDef& d, const QString& pictureFile)
{
    try {
        TProjectFile pf;
        pf.SetFileName(path);
        pf.OpenFile(false);
        TElementDocXML* root = pf.AddElementXML(QStringLiteral("Sticker"), nullptr);
        pf.WriteInteger(root, QStringLiteral("StickerOffsetLeft"), d.offsetLeft);
        pf.WriteInteger(root, QStringLiteral("StickerOffsetRight"), d.offsetRight);
        pf.WriteInteger(root, QStringLiteral("StickerOffsetTop"), d.offsetTop);
        pf.WriteInteger(root, QStringLiteral("StickerOffsetBottom"), d.offsetBottom);
        pf.WriteInteger(root, QStringLiteral("StickerType"), d.type);
        if (d.type == 2) {
            pf.WriteString(root, QStringLiteral("TextureFileName"), QLatin1String(d.textureFile));
            pf.WriteInteger(root, QStringLiteral("TexturePercent"), d.texturePercent);
        } else if (d.type == 3) {
            pf.WriteString(root, QStringLiteral("PictureFileName"), pictureFile);
            pf.WriteInteger(root, QStringLiteral("PicturePXLeft"), d.capLeft);
            pf.WriteInteger(root, QStringLiteral("PicturePXRight"), d.capRight);
            pf.WriteInteger(root, QStringLiteral("PicturePXLeftTxt"), d.txtLeft);
            pf.WriteInteger(root, QStringLiteral("PicturePXRightTxt"), d.txtRight);
            pf.WriteInteger(root, QStringLiteral("PicturePXTopTxt"), d.txtTop);
            pf.WriteInteger(root, QStringLiteral("PicturePXBottomTxt"), d.txtBottom);
            pf.WriteInteger(root, QStringLiteral("PictureCentreType"), d.centreType);
            pf.WriteInteger(root, QStringLiteral("PictureMainWidth"), kPictureW);
            pf.WriteInteger(root, QStringLiteral("PictureMainHeight"), kPictureH);
        }
        pf.FlushXML();
        pf.CloseFile();
        return true;
    } catch (const EProjectFileError& e) {
        std::fprintf(stderr, "datagen: %s\n", e.what());
        return false;
    }
}

// The fill is needed because a new QImage has undefined pixels. What the drawings leave untouched
// stays transparent in the PNG.
QImage Canvas(int w = kPictureW, int h = kPictureH)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A ribbon banner: notched tails at both ends (the caps), a plain band between.
QImage Ribbon()
{
    // The tails reach x = 120 and start again at x = 480, which matches the 120 pixel caps of
    // Picture1. They are painted first so that the band, from 60 to 540, covers their inner ends.
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath band;
    band.moveTo(0, 40);
    band.lineTo(120, 40);
    band.lineTo(120, 160);
    band.lineTo(0, 160);
    band.lineTo(40, 100);
    band.closeSubpath();
    band.addPolygon(QPolygonF({QPointF(600, 40), QPointF(480, 40), QPointF(480, 160), QPointF(600, 160),
                               QPointF(560, 100), QPointF(600, 40)}));
    p.fillPath(band, QColor(150, 20, 30));
    // The gradient runs from top to bottom only, so stretching the middle sideways does not change
    // its shading.
    QLinearGradient g(0, 25, 0, 175);
    g.setColorAt(0, QColor(236, 70, 70));
    g.setColorAt(1, QColor(176, 30, 40));
    p.setBrush(g);
    p.setPen(QPen(QColor(120, 10, 20), 3));
    p.drawRect(QRectF(60, 25, 480, 150));
    p.setPen(QPen(QColor(255, 220, 200), 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(72, 37, 456, 126));
    return img;
}

// A rounded label with a gold rim; the caps hold the round ends.
QImage Label()
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient rim(0, 0, 0, kPictureH);
    rim.setColorAt(0, QColor(250, 220, 120));
    rim.setColorAt(0.5, QColor(190, 140, 40));
    rim.setColorAt(1, QColor(250, 210, 110));
    p.setPen(Qt::NoPen);
    p.setBrush(rim);
    // The rim starts at x = 4 and its corner radius is 92, so the curve ends at 96, inside the 100
    // pixel cap of Picture2. The inner face ends its curve at 20 + 80 = 100, right at the cap's
    // edge.
    p.drawRoundedRect(QRectF(4, 4, kPictureW - 8, kPictureH - 8), 92, 92);
    p.setBrush(QColor(250, 246, 232));
    p.drawRoundedRect(QRectF(20, 20, kPictureW - 40, kPictureH - 40), 80, 80);
    return img;
}

// A parchment scroll: rolled ends in the caps, paper between.
QImage Scroll()
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient paper(0, 30, 0, 170);
    paper.setColorAt(0, QColor(240, 226, 186));
    paper.setColorAt(1, QColor(214, 190, 140));
    p.setPen(QPen(QColor(140, 110, 60), 2));
    p.setBrush(paper);
    // The paper runs on beneath both rolls, so it has to be painted before them.
    p.drawRect(QRectF(50, 30, 500, 140));
    for (int side = 0; side < 2; ++side) {
        // With a width of 80 the rolls span 10 to 90 and 510 to 590, in line with the 90 pixel
        // caps of Picture3. Gradient coordinates are absolute, so each side needs a gradient of
        // its own.
        const double x = side == 0 ? 10 : 510;
        QLinearGradient roll(x, 0, x + 80, 0);
        roll.setColorAt(0, QColor(150, 110, 60));
        roll.setColorAt(0.5, QColor(236, 214, 166));
        roll.setColorAt(1, QColor(150, 110, 60));
        p.setBrush(roll);
        p.drawRoundedRect(QRectF(x, 10, 80, 180), 36, 36);
    }
    return img;
}

// A speech bubble: round ends in the caps, the tail under the middle of
// the left cap so it keeps its shape when the bubble stretches.
QImage Bubble()
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The body ends at y = 156 and leaves the rest of the height to the tail. That is why Picture4
    // has a bottom text inset of 70 against 30 at the top: the text lies between y = 30 and 130.
    path.addRoundedRect(QRectF(6, 6, kPictureW - 12, 150), 70, 70);
    QPainterPath tail;
    tail.moveTo(60, 140);
    tail.lineTo(40, 194);
    tail.lineTo(110, 146);
    tail.closeSubpath();
    // Joined into one path so that the pen follows the common outline and draws no line where tail
    // and body meet. The tail's upper points lie inside the body, so the two overlap.
    path = path.united(tail);
    p.setPen(QPen(QColor(40, 60, 90), 5));
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(path);
    return img;
}

// A banner with swallow-tailed ends and a darker fold behind each end.
QImage Banner()
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 70, 130));
    // The tails end at x = 110 and begin again at 490, matching the caps of Picture5. The band
    // painted later hides their inner parts from x = 70 and up to 530.
    p.drawPolygon(QPolygonF({QPointF(0, 60), QPointF(110, 60), QPointF(110, 190), QPointF(0, 190), QPointF(35, 125)}));
    p.drawPolygon(QPolygonF({QPointF(600, 60), QPointF(490, 60), QPointF(490, 190), QPointF(600, 190),
                             QPointF(565, 125)}));
    QLinearGradient g(0, 10, 0, 170);
    g.setColorAt(0, QColor(80, 150, 230));
    g.setColorAt(1, QColor(30, 100, 180));
    p.setBrush(g);
    p.drawRect(QRectF(70, 10, 460, 160));
    p.setBrush(QColor(10, 40, 80));
    // The folds fill the step between the band's lower edge at y = 170 and the tails' lower edge
    // at 190.
    p.drawPolygon(QPolygonF({QPointF(70, 170), QPointF(110, 170), QPointF(110, 190)}));
    p.drawPolygon(QPolygonF({QPointF(530, 170), QPointF(490, 170), QPointF(490, 190)}));
    return img;
}

// A price-tag label: a pointed left end with a punched hole, square right end.
QImage Tag()
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(90, 10);
    path.lineTo(590, 10);
    path.lineTo(590, 190);
    path.lineTo(90, 190);
    path.lineTo(10, 100);
    path.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(62, 100), 14, 14);
    // Cut out of the path, not painted over, so the background shows through the hole. Hole and
    // point both end by x = 90, inside the left cap of 100; the plain right end needs only 30.
    path = path.subtracted(hole);
    p.setPen(QPen(QColor(120, 80, 20), 4));
    p.setBrush(QColor(250, 200, 90));
    p.drawPath(path);
    return img;
}

// The palette symbol the catalogue draws over its colour entry.
QImage PaletteSymbol()
{
    QImage img(36, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath board;
    board.addEllipse(QRectF(1, 1, 34, 28));
    QPainterPath thumb;
    thumb.addEllipse(QRectF(20, 17, 8, 7));
    p.setPen(QPen(QColor(80, 60, 40), 1.5));
    p.setBrush(QColor(238, 222, 190));
    p.drawPath(board.subtracted(thumb));
    const QColor dots[] = {QColor(220, 30, 30), QColor(250, 200, 0), QColor(30, 160, 40), QColor(30, 80, 220),
                           QColor(150, 50, 180)};
    // Paired with dots by index; the loop below counts to 5, so both arrays need five entries.
    const QPointF at[] = {{8, 9}, {15, 6}, {23, 7}, {29, 12}, {8, 18}};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        p.setBrush(dots[i]);
        p.drawEllipse(at[i], 3.2, 3.2);
    }
    return img;
}

// Only the catalogue thumbnail: WriteDefinition stores no colour for type 1, so the colour shown
// here does not reach the definition.
QImage Swatch(QColor colour)
{
    QImage img = Canvas(200, 100);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(140), 3));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(4, 4, 192, 92), 10, 10);
    return img;
}

QImage TextureSwatch(const QImage& texture)
{
    QImage img = Canvas(200, 100);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    // Scaled to 50 x 50 so that the 200 x 100 swatch shows the texture repeated, about four times
    // across and twice down.
    p.setBrush(QBrush(texture.scaled(50, 50, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    p.drawRoundedRect(QRectF(4, 4, 192, 92), 10, 10);
    return img;
}

// The default texture: a warm seamless paper with soft diagonal grain.
QImage DefaultTexture()
{
    constexpr int n = 256;
    constexpr double kPi = 3.14159265358979323846;
    QImage img(n, n, QImage::Format_RGB32);
    for (int y = 0; y < n; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < n; ++x) {
            // Both waves make whole numbers of cycles over 256 pixels, 8 and 8 for the first and
            // 12 and 8 for the second in x and y, so opposite edges meet. The product starts with
            // a double, so the division by n is not an integer one.
            const double grain = 0.5 + 0.25 * std::sin(2 * kPi * (x + y) * 8 / n) +
                                 0.25 * std::sin(2 * kPi * (3 * x - 2 * y) * 4 / n);
            // grain lies between 0 and 1, so v is at most 20 and the darkest pixel is (212, 194,
            // 150); no channel can go below zero.
            const int v = int(20 * grain);
            row[x] = qRgb(232 - v, 214 - v, 170 - v);
        }
    }
    return img;
}

// The default picture: a framed plaque filling the whole picture, so the
// JPEG needs no transparency.
QImage Plaque()
{
    QImage img(kPictureW, kPictureH, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wood(0, 0, 0, kPictureH);
    wood.setColorAt(0, QColor(120, 70, 30));
    wood.setColorAt(1, QColor(80, 44, 18));
    // Fills each pixel, which this image needs because it does not come from Canvas and starts
    // undefined.
    p.fillRect(img.rect(), wood);
    QLinearGradient face(0, 20, 0, kPictureH - 20);
    face.setColorAt(0, QColor(252, 240, 200));
    face.setColorAt(1, QColor(230, 210, 160));
    p.setPen(QPen(QColor(200, 160, 60), 4));
    p.setBrush(face);
    p.drawRect(QRectF(22, 22, kPictureW - 44, kPictureH - 44));
    p.setBrush(QColor(200, 160, 60));
    p.setPen(Qt::NoPen);
    // Centred 11 pixels from the edges with radius 6, the studs cover 5 to 17 and stay on the
    // wooden border, which is 20 wide up to the face's outline. They also lie inside the 60 pixel
    // caps.
    for (const QPointF c : {QPointF(11, 11), QPointF(kPictureW - 11, 11), QPointF(11, kPictureH - 11),
                            QPointF(kPictureW - 11, kPictureH - 11)})
        p.drawEllipse(c, 6, 6);
    return img;
}

bool WriteStickers(const QString& programDir)
{
    const QString stickers = QDir(programDir).filePath(QStringLiteral("Sticker")) + QLatin1Char('/');
    const QString textures = QDir(programDir).filePath(QStringLiteral("Textures")) + QLatin1Char('/');
    // The only early return; without the folders none of the later saves could work.
    if (!QDir().mkpath(stickers) || !QDir().mkpath(textures)) {
        std::fprintf(stderr, "datagen: cannot create the sticker folders\n");
        return false;
    }
    // Kept in memory because the thumbnail of Texture1 uses it too, without reading the JPEG back.
    const QImage texture = DefaultTexture();
    bool ok = texture.save(textures + QStringLiteral("1.jpg"), "JPEG", 92);
    // The &= still runs the call on its right when ok is already false, so one failed file does
    // not stop the others, yet the result stays false.
    ok &= Plaque().save(stickers + QStringLiteral("1.jpg"), "JPEG", 92);

    // The default picture is a catalogue entry of its own.
    ok &= WriteDefinition(stickers + QStringLiteral("1.xml"),
                          {"1", 3, 100, 100, 50, 50, "", 0, 60, 60, 10, 10, 40, 40, 1}, QStringLiteral("1.jpg"));

    // The name serves as file name and also selects the drawing, so it must be unique; a repeated
    // one would overwrite the earlier files.
    const TStickerDef defs[] = {
        {"Solid1", 1, 100, 100, 60, 60, "", 0, 0, 0, 0, 0, 0, 0, 0},
        {"Solid2", 1, 40, 40, 20, 20, "", 0, 0, 0, 0, 0, 0, 0, 0},
        {"Texture1", 2, 80, 80, 50, 50, "1.jpg", 3, 0, 0, 0, 0, 0, 0, 0},
        {"Texture2", 2, 60, 60, 40, 40, "Wood.jpg", 6, 0, 0, 0, 0, 0, 0, 0},
        {"Texture3", 2, 60, 60, 40, 40, "Marble.jpg", 2, 0, 0, 0, 0, 0, 0, 0},
        {"Texture4", 2, 60, 60, 40, 40, "Denim.jpg", 4, 0, 0, 0, 0, 0, 0, 0},
        {"Picture1", 3, 100, 100, 50, 50, "", 0, 120, 120, 10, 10, 45, 45, 1},
        {"Picture2", 3, 90, 90, 40, 40, "", 0, 100, 100, 0, 0, 35, 35, 1},
        {"Picture3", 3, 100, 100, 60, 60, "", 0, 90, 90, 10, 10, 40, 40, 2},
        {"Picture4", 3, 100, 100, 40, 40, "", 0, 110, 110, 0, 0, 30, 70, 1},
        {"Picture5", 3, 100, 100, 40, 40, "", 0, 110, 110, 0, 0, 30, 50, 1},
        {"Picture6", 3, 100, 100, 40, 40, "", 0, 100, 30, 0, 10, 30, 30, 1},
    };
    for (const TStickerDef& d : defs) {
        const QString base = QLatin1String(d.name);
        QImage picture;
        // The last branch of each choice takes what is left: a type 1 name other than Solid1 turns
        // blue, and a type 3 name beyond Picture5 gets the tag. A percent of 3 stands for the
        // default texture whatever textureFile says; other rows load their tile from the Textures
        // folder. A new row may therefore need a branch of its own.
        if (d.type == 1)
            picture = Swatch(base == QLatin1String("Solid1") ? QColor(255, 236, 120) : QColor(120, 200, 255));
        else if (d.type == 2)
            picture = TextureSwatch(d.texturePercent == 3 ? texture : QImage(textures + QLatin1String(d.textureFile)));
        else if (base == QLatin1String("Picture1"))
            picture = Ribbon();
        else if (base == QLatin1String("Picture2"))
            picture = Label();
        else if (base == QLatin1String("Picture3"))
            picture = Scroll();
        else if (base == QLatin1String("Picture4"))
            picture = Bubble();
        else if (base == QLatin1String("Picture5"))
            picture = Banner();
        else
            picture = Tag();
        // For types 1 and 2 this picture is just the thumbnail; for type 3 the definition also
        // names it as the frame.
        const QString pictureFile = base + QStringLiteral(".png");
        ok &= picture.save(stickers + pictureFile, "PNG");
        ok &= WriteDefinition(stickers + base + QStringLiteral(".xml"), d, pictureFile);
    }
    const QString images = QDir(programDir).filePath(QStringLiteral("Resources/Images/Sticker"));
    // Here && skips the save when the folder cannot be made.
    ok &= QDir().mkpath(images) && PaletteSymbol().save(images + QStringLiteral("/Palette.png"), "PNG");
    if (!ok)
        std::fprintf(stderr, "datagen: cannot write the stickers\n");
    return ok;
}

// After the texture tiles ("recent-list and texture pictures"): the catalogue
// thumbnail of a wood sticker shows the wood tile.
[[maybe_unused]] const bool registered = RegisterDataGenerator({"stickers", &WriteStickers});

}  // namespace
