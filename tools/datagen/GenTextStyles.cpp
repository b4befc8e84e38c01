// Writes the text styles of the "TextStyles" folder: four category folders
// of styles, each a style document and its preview rendered by the program's
// own text renderer from the same settings, a few "<Category> (i).png"
// previews beside the folders, and the default fill texture 01.png (a
// seamless 256 x 256 tile).
#include <QDir>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gr32/TBitmap32.h"
#include "text/render/TextRenderer.h"
#include "text/styles/TextStyle.h"
#include "tools/datagen/Generators.h"

namespace {

constexpr int kPreviewW = 320, kPreviewH = 120;

QImage SeamlessTexture()
{
    QImage img(256, 256, QImage::Format_RGB32);
    // k maps 256 pixels to one full turn, so whole multiples of it repeat at the tile's edge; a
    // fractional factor would show a seam.
    const double k = 2 * M_PI / 256;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Whole periods across the tile, so its edges meet.
            const double v = std::sin(3 * k * x) * 0.5 + std::sin(2 * k * y + std::sin(k * x)) * 0.35 +
                             std::sin(5 * k * (x + y)) * 0.15;
            // The amplitudes 0.5, 0.35 and 0.15 keep v in -1..1 and t in 27..227. The channel
            // offsets can then leave the byte range, up to 287 for red and down to -13 for blue,
            // hence the clamps.
            const int t = int(std::lround(127 + 100 * v));
            img.setPixel(x, y, qRgb(std::clamp(t + 60, 0, 255), std::clamp(t + 20, 0, 255), std::clamp(t - 40, 0, 255)));
        }
    return img;
}

// Converts the style's Windows colours, which are laid out as 0x00BBGGRR, so 0x0000C0 is a dark
// red. ColorSolidValue has another layout and does not go through here.
TColor32 Win(int c)
{
    return WinColorToColor32(TColorWin(uint32_t(c)));
}

// Paints in layers: white or the background colour, then the sticker or a solid panel, then the
// text from its own buffer. The texture and the sticker are taken by path, so both files must be
// written before the call.
QImage Preview(const TTextStyle& s, const QString& texturePath, const QString& stickerFolder)
{
    QImage out(kPreviewW, kPreviewH, QImage::Format_ARGB32);
    out.fill(Qt::white);
    {
        // A QImage takes one active painter at a time, so the inner block must end this one before
        // the text's painter opens on the same picture.
        QPainter p(&out);
        if (!s.AlphaCheck)
            p.fillRect(out.rect(), QColor(Win(s.BcColo) >> 16 & 255, Win(s.BcColo) >> 8 & 255, Win(s.BcColo) & 255));
        // A picture sticker shows its own picture (the stickers are made
        // first), fitted into the preview with a small margin.
        const QImage sticker =
            s.BaseLayerAkaStickerFileName.isEmpty()
                ? QImage()
                : QImage(stickerFolder + QLatin1Char('/') +
                         QString(s.BaseLayerAkaStickerFileName).replace(QStringLiteral(".xml"), QStringLiteral(".png")));
        // A missing or unreadable sticker file gives a null image, and the style then falls back
        // to the rounded panel below.
        if (s.BaseLayerAkaStickerVisible && !sticker.isNull()) {
            const QSize fitted = sticker.size().scaled(kPreviewW - 16, kPreviewH - 12, Qt::KeepAspectRatio);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect((kPreviewW - fitted.width()) / 2, (kPreviewH - fitted.height()) / 2, fitted.width(),
                              fitted.height()),
                        sticker);
        } else if (s.BaseLayerAkaStickerVisible) {
            // This value is already 0xAARRGGBB, and its alpha is dropped: 0xFFFFF3B0 gives the
            // opaque colour (255, 243, 176).
            const uint32_t argb = uint32_t(s.ColorSolidValue);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor((argb >> 16) & 255, (argb >> 8) & 255, argb & 255));
            p.drawRoundedRect(QRectF(12, 14, kPreviewW - 24, kPreviewH - 28), 18, 18);
        }
    }
    TGR32_Text t;
    t.SetFontName(s.FontosName);
    t.SetFontHeight(56);
    TFontStyles style = 0;
    if (s.BoldButton)
        style |= fsBold;
    if (s.ItBut)
        style |= fsItalic;
    t.SetFontStyle(style);
    t.SetCoreHAlign(tahCenter);
    switch (StyleFill(s)) {
    case TTextStyleFill::Texture:
        t.SetFillTextureName(texturePath);
        t.SetFillMode(tfmTexture);
        break;
    case TTextStyleFill::Gradient:
        t.FillGradient().SetColor1(Win(s.ColorSelectGradient1));
        t.FillGradient().SetColor2(Win(s.ColorSelectGradient2));
        t.SetFillMode(tfmGradient);
        break;
    case TTextStyleFill::Solid:
        t.SetFillSolid(Win(s.FoColo));
        t.SetFillMode(tfmSolid);
        break;
    }
    t.SetContureEnable(s.Contas);
    t.SetContureLength(s.SC);
    t.SetContureColor(Win(s.ContColor));
    t.SetShadowEnable(s.Shadas);
    t.SetShadowColor(Win(s.ShadColor));
    if (s.CheckBoxTextAngle)
        t.SetCoreAngle(-s.GaugeBarTextAngle);
    t.SetText(QStringLiteral("Текст"));
    TBitmap32 buffer(kPreviewW, kPreviewH);
    // Starting from zero alpha keeps the buffer clear around the letters, so the backing shows
    // through when the text is laid over it.
    buffer.Clear(0);
    t.Draw(buffer, {0, 0, double(kPreviewW), double(kPreviewH)});
    const QImage text = buffer.ToQImage();
    QPainter p(&out);
    p.drawImage(QRect(0, 0, kPreviewW, kPreviewH), text);
    return out;
}

// c1 and c2 are the gradient ends; with a solid fill c1 is the text colour. StyleFor also picks
// the panel colour and the sticker from c1, even for texture fills, so changing it can change more
// than the text.
struct TStyleSeed {
    const char* font;
    bool bold, italic;
    int fill;  // 0 texture, 1 gradient, 2 solid
    int c1, c2;
    bool outline;
    int outlineWidth, outlineColour;
    bool shadow;
    int angle;
};

// WriteTextStyles indexes this table modulo 8, so adding or removing a row means changing that
// number too.
const TStyleSeed kSeeds[] = {
    {"Liberation Sans", true, false, 2, 0x0000C0, 0, false, 3, 0, true, 0},
    {"Liberation Serif", false, true, 1, 0x00D7FF, 0x0045FF, true, 2, 0x400000, false, 0},
    {"DejaVu Sans", true, false, 0, 0, 0, true, 3, 0x202020, true, 0},
    {"Liberation Sans", true, true, 1, 0xFF8000, 0x800080, false, 3, 0, true, 0},
    {"Liberation Mono", false, false, 2, 0x006400, 0, true, 1, 0xFFFFFF, false, 0},
    {"DejaVu Serif", true, false, 1, 0xFFFFFF, 0xC08040, true, 4, 0x000080, false, 0},
    {"Liberation Serif", true, false, 0, 0, 0, false, 3, 0, true, 10},
    {"DejaVu Sans", false, false, 2, 0x8B008B, 0, true, 2, 0xFFC0FF, true, -8},
};

// Turns a seed into style settings: category 0 is text alone and leaves the sticker fields at
// their defaults, 1 adds a coloured panel, 2 a picture sticker.
TTextStyle StyleFor(const TStyleSeed& seed, int category)
{
    TTextStyle s;
    s.FontosName = QLatin1String(seed.font);
    s.BoldButton = seed.bold;
    s.ItBut = seed.italic;
    s.ToolButton7 = true;
    s.RadioButtonFillTexture = seed.fill == 0;
    s.RadioButtonFillGradient = seed.fill == 1;
    s.RadioButtonFillSolid = seed.fill == 2;
    if (seed.fill == 0)
        s.FillTextureName = QStringLiteral("01.png");
    s.ColorSelectGradient1 = seed.c1;
    s.ColorSelectGradient2 = seed.c2;
    if (seed.fill == 2) {
        s.FoColo = seed.c1;
        s.FoColoGiven = true;
    }
    s.LayerOpacity = 255;
    s.Ratios = 100;
    s.Contas = seed.outline;
    s.SC = seed.outlineWidth;
    s.ContColor = seed.outlineColour;
    s.Shadas = seed.shadow;
    s.CheckBoxTextAngle = seed.angle != 0;
    s.GaugeBarTextAngle = seed.angle;
    if (category == 1) {  // a plain coloured backing
        s.BaseLayerAkaStickerVisible = true;
        static const int colours[] = {int(0xFFFFF3B0u), int(0xFFCDE8FFu), int(0xFFFFD6E0u), int(0xFFD8F5D0u)};
        // The mask keeps the index in 0..3, even for a negative sum. The last seed gives 0x8B008B
        // - 8 = 0x8B0083, and & 3 makes that 3.
        s.ColorSolidValue = colours[(seed.c1 + seed.angle) & 3];
    } else if (category == 2) {  // a picture sticker
        s.BaseLayerAkaStickerVisible = true;
        // 0x0000C0 & 3 is 0 and names Picture1.xml; 0x8B008B & 3 is 3 and names Picture4.xml.
        // Preview looks for the .png of the same name.
        s.BaseLayerAkaStickerFileName = QStringLiteral("Picture%1.xml").arg(1 + (seed.c1 & 3));
        s.ColorSolidValue = int(0xFFFFFFFFu);
        // Text on a picture sticker does not turn.
        s.CheckBoxTextAngle = false;
        s.GaugeBarTextAngle = 0;
    }
    return s;
}

// Rewrites the folder's files on each call. &= does not short-circuit, so later files are still
// tried after a failed save and one message at the end covers them all.
bool WriteTextStyles(const QString& programDir)
{
    const QString root = QDir(programDir).filePath(QStringLiteral("TextStyles"));
    if (!QDir().mkpath(root)) {
        std::fprintf(stderr, "datagen: cannot create the TextStyles folder\n");
        return false;
    }
    const QString texture = root + QStringLiteral("/01.png");
    bool ok = SeamlessTexture().save(texture, "PNG");
    const char* const categories[] = {"1WithoutBackground", "2BackgroundTextures", "3BackgroundPictures", "Misc"};
    for (int c = 0; c < 4; ++c) {
        const QString name = QLatin1String(categories[c]);
        const QString dir = root + QLatin1Char('/') + name;
        ok &= QDir().mkpath(dir);
        for (int i = 0; i < 8; ++i) {
            // The categories start at seeds 0, 3, 6 and 1, so styles with the same number differ
            // between folders, while eight steps still use each seed once per folder.
            const TStyleSeed& seed = kSeeds[(i + c * 3) % 8];
            // Misc mixes the three kinds in turn: styles 1, 4 and 7 are text alone, 2, 5 and 8
            // have a panel, 3 and 6 a sticker.
            TTextStyle s = StyleFor(seed, c == 3 ? i % 3 : c);
            const QString base = dir + QStringLiteral("/Style%1").arg(i + 1);
            const QImage preview = Preview(s, texture, QDir(programDir).filePath(QStringLiteral("Sticker")));
            ok &= preview.save(base + QStringLiteral(".png"), "PNG");
            ok &= WriteTextStyleFile(base + QStringLiteral(".xml"), s);
            // The first two of each category also stand beside the folder.
            if (i < 2) {
                const QString sibling = root + QStringLiteral("/%1 (%2)").arg(name).arg(i + 1);
                ok &= preview.save(sibling + QStringLiteral(".png"), "PNG");
                ok &= WriteTextStyleFile(sibling + QStringLiteral(".xml"), s);
            }
        }
    }
    if (!ok)
        std::fprintf(stderr, "datagen: writing the text styles failed\n");
    return ok;
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"text styles", &WriteTextStyles});

}  // namespace
