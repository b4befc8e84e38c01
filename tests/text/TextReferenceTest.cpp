// A rendering checked once by eye and kept as a small reference picture:
// multi-line Russian text with an outline, a gradient fill and a shadow,
// turned by 30 degrees and mirrored. Glyph outlines differ slightly between
// font engine versions, so the comparison allows a small difference.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <cmath>
#include <cstdlib>

#include "text/render/TextRenderer.h"

namespace {

#include "text/TextReference.inc"

TBitmap32 RenderReferenceScene()
{
    TGR32_Text t;
    t.SetFontName(QStringLiteral("Liberation Sans"));
    t.SetFontHeight(34);
    t.SetText(QStringLiteral("Привет,\r\nмир!\r\nТекст"));
    t.SetFillMode(tfmGradient);
    t.FillGradient().SetColor1(0xFFFFE040u);
    t.FillGradient().SetColor2(0xFFD02020u);
    t.SetContureEnable(true);
    t.SetContureLength(8);
    t.SetContureColor(0xFF102080u);
    t.SetShadowEnable(true);
    t.SetShadowColor(0xFF000000u);
    t.SetCoreAngle(30);
    TBitmap32 b(240, 240);
    t.Draw(b, {215, 25, 25, 215});  // mirrored
    return b;
}

TEST(TextReferenceTest, MatchesThePictureCheckedByEye)
{
    const TBitmap32 b = RenderReferenceScene();
    if (const char* out = std::getenv("QV_WRITE_TEXT_REFERENCE")) {
        ASSERT_TRUE(b.ToQImage().save(QString::fromLocal8Bit(out), "PNG"));
        GTEST_SKIP() << "reference written to " << out;
    }
    QImage ref;
    ASSERT_TRUE(ref.loadFromData(QByteArray::fromBase64(QByteArray(kTextReferencePng)), "PNG"));
    ref = ref.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(ref.width(), b.Width());
    ASSERT_EQ(ref.height(), b.Height());
    // Compared over white: colour where the text is, nothing where it is not.
    long long total = 0;
    int bad = 0;
    for (int y = 0; y < b.Height(); ++y) {
        const QRgb* r = reinterpret_cast<const QRgb*>(ref.constScanLine(y));
        for (int x = 0; x < b.Width(); ++x) {
            const TColor32 ours = BlendOver(b.Pixel(x, y), clWhite32);
            const TColor32 theirs = BlendOver(r[x], clWhite32);
            int d = 0;
            for (int shift : {0, 8, 16})
                d = std::max(d, std::abs(int((ours >> shift) & 0xFF) - int((theirs >> shift) & 0xFF)));
            total += d;
            bad += d > 96;
        }
    }
    const double mean = double(total) / (b.Width() * b.Height());
    EXPECT_LT(mean, 3.0);
    EXPECT_LT(bad, b.Width() * b.Height() / 100);
}

}  // namespace
