// The picture mix, the named resize, the rings and the tunnel on drawn
// pictures, the papers and masks the data generator lays down, and the files
// the mix must refuse.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "effects/filters/PictureMix.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "shell/Globals.h"
#include "shell/userdata/UserDataPath.h"
#include "support/MainFormFixture.h"
#include "support/TestEnv.h"

namespace {

// Red rises from left to right, green from top to bottom, and blue follows a wrapping pattern, so
// shifts, turns and swapped channels show up. In a picture 60 wide, x = 28 gives red 121. The max
// keeps a side of one pixel from dividing by zero.
TBitmap32 Drawn(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 255 / std::max(1, w - 1)), uint8_t(y * 255 / std::max(1, h - 1)),
                                     uint8_t((x * 7 + y * 13) & 0xFF)));
    return b;
}

TBitmap32 Flat(int w, int h, TColor32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

// PNG is lossless, so papers saved this way allow exact pixel comparisons.
bool SavePng(const TBitmap32& b, const QString& path) { return b.ToQImage().save(path, "PNG"); }

// Encodes in memory first and then writes. A failed encode, a file that cannot be opened and a
// short write all give false. JPEG is lossy, so tests using these files need a tolerance.
bool SaveJpeg(const TBitmap32& b, const QString& path)
{
    QByteArray data;
    TJpegEncodeParams params;
    params.Quality = 95;
    if (!EncodeJpegToMemory(JpegRowsOf(b), params, data))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Drops both the result and the error text of the loader, so callers have to test Empty()
// themselves.
TBitmap32 Load(const QString& path)
{
    TBitmap32 b;
    QString error;
    LoadImageFile32(path, b, nullptr, &error, TImageLoadOptions{});
    return b;
}

// Gives each test its own folder for papers and masks. Settings hold only a path, and Paper
// overwrites the file of the same name, so a mix must run before the next Paper call with that
// name.
struct MixFixture : ::testing::Test {
    QTemporaryDir dir;
    QString Paper(const TBitmap32& b, const char* name = "paper.png")
    {
        const QString p = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(SavePng(b, p));
        return p;
    }
    // Switches off margins and soft edges, leaving only the arithmetic between photo and paper.
    // Tests turn single options back on from here.
    TEffectEngineSettings Plain(const QString& paper)
    {
        TEffectEngineSettings s;
        s.CanvasFileName = paper;
        s.MixPole = 0;
        s.MixBlur = false;
        return s;
    }
};

}  // namespace

TEST_F(MixFixture, PaperOfNeutralGreyKeepsThePrintedPhoto)
{
    const TBitmap32 photo = Drawn(60, 40);
    TBitmap32 bmp = photo;
    // The photo is printed as an offset from 180: result = paper + (photo - 180). On a paper of
    // exactly 180 the two cancel and the photo comes back unchanged. The paper is smaller than the
    // photo, so it must also cover the whole picture.
    ASSERT_TRUE(BlendMix(bmp, 5, 100, 0, Plain(Paper(Flat(30, 20, Color32(180, 180, 180))))));
    EXPECT_EQ(bmp, photo);

    // Monochrome: every channel moves by the red's offset.
    TEffectEngineSettings mono = Plain(Paper(Flat(30, 20, Color32(180, 180, 180))));
    mono.SvitApp = 1;
    TBitmap32 m = photo;
    ASSERT_TRUE(BlendMix(m, 5, 100, 0, mono));
    for (int x = 0; x < 60; x += 7) {
        // At x = 28 red is 121, an offset of -59. Added to the paper's 180 in all three channels,
        // it gives grey 121.
        const uint8_t r = RedComponent(photo.Pixel(x, 11));
        EXPECT_EQ(m.Pixel(x, 11), Color32(r, r, r));
    }
    // Half the amount moves the paper half the way (rounded half to even).
    TBitmap32 half = Flat(4, 4, Color32(181, 100, 255));
    ASSERT_TRUE(BlendMix(half, 5, 50, 0, Plain(Paper(Flat(4, 4, Color32(180, 180, 180))))));
    EXPECT_EQ(half.Pixel(1, 1), Color32(180, 140, 218));  // 0.5 -> 0, -40, 37.5 -> 38
}

TEST_F(MixFixture, MarginsDarkenOrLightenThePaperByTheField)
{
    const QString paper = Paper(Flat(50, 40, Color32(180, 180, 180)));
    for (bool light : {false, true}) {
        TEffectEngineSettings s = Plain(paper);
        s.MixPole = 10;  // inset 10 on a picture 100 wide
        s.MixLa = light;
        TBitmap32 bmp = Flat(100, 80, Color32(10, 20, 30));
        ASSERT_TRUE(BlendMix(bmp, 5, 100, 0, s));
        // The margin takes a fixed field value in place of the photo. On neutral paper that value
        // itself appears: 180 + (128 - 180) = 128 when dark and 180 + (192 - 180) = 192 when
        // light.
        const uint8_t field = light ? 192 : 128;
        EXPECT_EQ(bmp.Pixel(5, 40), Color32(field, field, field));
        EXPECT_EQ(bmp.Pixel(95, 75), Color32(field, field, field));
        EXPECT_EQ(bmp.Pixel(50, 40), Color32(10, 20, 30));
        // Together with the pixel at x = 9 below, this pins the border: 9 is the last column of
        // the margin and 10 the first of the photo.
        EXPECT_EQ(bmp.Pixel(10, 10), Color32(10, 20, 30));
        EXPECT_EQ(bmp.Pixel(9, 40), Color32(field, field, field));
    }
}

TEST_F(MixFixture, TurnedPaperAndSoftEdges)
{
    // The paper's right half (white) comes to the top when it is turned.
    TBitmap32 paper(20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            paper.SetPixel(x, y, x < 10 ? clBlack32 : clWhite32);
    TEffectEngineSettings s = Plain(Paper(paper));
    s.SvitRot = true;
    // A photo of 180 has no offset, so the paper shows through as it is. The picture is twice as
    // high as wide, the shape of the 20 by 10 paper after its turn.
    TBitmap32 bmp = Flat(40, 80, Color32(180, 180, 180));
    ASSERT_TRUE(BlendMix(bmp, 5, 100, 0, s));
    EXPECT_EQ(bmp.Pixel(20, 5), clWhite32);
    EXPECT_EQ(bmp.Pixel(20, 75), clBlack32);

    // Soft edges: the centre mask's black edge shows the field, its white
    // middle the photo.
    QDir(dir.path()).mkpath(QStringLiteral("Area"));
    TBitmap32 mask = Flat(40, 40, clBlack32);
    mask.FillRect(10, 10, 30, 30, clWhite32);
    // The mask is looked up as Area/Center.jpg below the program folder, which the context
    // redirects to the temporary one. The folder has to exist before the file is saved.
    ASSERT_TRUE(SaveJpeg(mask, dir.filePath(QStringLiteral("Area/Center.jpg"))));
    TEffectEngineSettings soft = Plain(Paper(Flat(8, 8, Color32(180, 180, 180)), "grey.png"));
    soft.MixBlur = true;
    TEffectContext ctx;
    ctx.ProgramDir = dir.path();
    // The 40 by 40 mask is stretched to 80 by 80, so its white square covers about 20 to 60. The
    // centre lies well inside it and (1, 1) well outside.
    TBitmap32 photo = Flat(80, 80, Color32(10, 240, 60));
    ASSERT_TRUE(BlendMix(photo, 5, 100, 0, soft, ctx));
    // The mask went through JPEG and scaling, so each channel may be off by up to 2.
    auto near = [](TColor32 got, TColor32 want) {
        return std::abs(RedComponent(got) - RedComponent(want)) <= 2 &&
               std::abs(GreenComponent(got) - GreenComponent(want)) <= 2 &&
               std::abs(BlueComponent(got) - BlueComponent(want)) <= 2;
    };
    EXPECT_TRUE(near(photo.Pixel(40, 40), Color32(10, 240, 60))) << std::hex << photo.Pixel(40, 40);
    // MixLa keeps its default, light, hence the field of 192. MixPole is 0, so the grey comes from
    // the mask and not from a margin.
    EXPECT_TRUE(near(photo.Pixel(1, 1), Color32(192, 192, 192))) << std::hex << photo.Pixel(1, 1);
}

TEST_F(MixFixture, MissingOrDamagedPicturesAreRefusedWithThePictureLeft)
{
    const TBitmap32 photo = Drawn(30, 20);
    TBitmap32 bmp = photo;
    // A path that does not exist asks the user to choose a picture. The loop below covers paths
    // that exist but cannot be read, which get another message naming the path.
    TEffectResult r = BlendMix(bmp, 5, 100, 0, Plain(dir.filePath(QStringLiteral("none.jpg"))));
    EXPECT_FALSE(r);
    EXPECT_EQ(r.Error, QStringLiteral("Пожалуйста, выберите изображение для монтажа."));
    EXPECT_EQ(bmp, photo);

    QFile bad(dir.filePath(QStringLiteral("bad.jpg")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Begins like a JPEG but continues as plain text, so looking at the first bytes alone would
    // not reveal the damage.
    bad.write("\xFF\xD8\xFF\xE0 this is not a picture");
    bad.close();
    QFile empty(dir.filePath(QStringLiteral("empty.png")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // The empty name stands for the temporary folder itself. The same bitmap is used in every
    // round, which works only because each refusal leaves it unchanged.
    for (const QString& name : {QStringLiteral("bad.jpg"), QStringLiteral("empty.png"), QString()}) {
        const QString path = name.isEmpty() ? dir.path() : dir.filePath(name);  // a folder too
        r = BlendMix(bmp, 5, 100, 0, Plain(path));
        EXPECT_FALSE(r) << qPrintable(path);
        EXPECT_TRUE(r.Error.startsWith(QStringLiteral("Невозможно открыть файл.")) && r.Error.contains(path))
            << qPrintable(r.Error);
        EXPECT_EQ(bmp, photo);
    }
    // A missing centre mask is named too.
    TEffectEngineSettings soft = Plain(Paper(Flat(8, 8, Color32(180, 180, 180))));
    soft.MixBlur = true;
    TEffectContext ctx;
    // This folder is never created. The paper is valid, so the refusal can only come from the
    // mask.
    ctx.ProgramDir = dir.filePath(QStringLiteral("nowhere"));
    r = BlendMix(bmp, 5, 100, 0, soft, ctx);
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.Error.contains(QStringLiteral("Area/Center.jpg")));
    EXPECT_EQ(bmp, photo);

    // The montage page: its own file missing asks for a picture; a missing
    // ready picture is named.
    TPictureMixParams p;
    p.MixReady = false;
    p.PictureFile = dir.filePath(QStringLiteral("none.png"));
    r = ApplyPictureMix(bmp, p, ctx);
    EXPECT_EQ(r.Error, QStringLiteral("Пожалуйста, выберите изображение для монтажа."));
    p.MixReady = true;
    // With MixReady set and no path given, the ready picture 7 is looked for below the context's
    // program folder, where it does not exist.
    p.PictureFile.clear();
    r = ApplyPictureMix(bmp, p, ctx);
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.Error.contains(QStringLiteral("Data/Mix/7.jpg")));
    EXPECT_EQ(bmp, photo);
    // Tiny pictures are mixed without reading outside them.
    TBitmap32 one = Flat(1, 1, Color32(1, 2, 3));
    TEffectEngineSettings s = Plain(Paper(Drawn(9, 9)));
    s.MixPole = 15;
    EXPECT_TRUE(BlendMix(one, 5, 100, 0, s));
    EXPECT_EQ(one.Width(), 1);
}

TEST_F(MixFixture, MontageMixByMethod)
{
    const TBitmap32 photo = Drawn(40, 30);
    // Has the photo's size, so no resampling blurs the comparison with the formulas below.
    const TBitmap32 picture = Flat(40, 30, Color32(100, 150, 200));
    TPictureMixParams p;
    p.PictureFile = Paper(picture);
    p.MixBlur = false;
    p.MixPole = 0;
    struct Case {
        int method;
        std::function<uint8_t(uint8_t photo, uint8_t pic)> channel;
    };
    // Expected value of one channel for each method. Method 2 shows the photo alone, 4 the darker
    // and 5 the lighter value. Method 3 is a screen: photo 51 over picture 100 gives 255 - 204 *
    // 155 / 255 = 131. Method 1 is the paper formula around 180: photo 200 on picture 100 gives
    // 120, and sums outside 0 to 255 are clamped.
    const Case cases[] = {
        {2, [](uint8_t a, uint8_t) { return a; }},
        {4, [](uint8_t a, uint8_t b) { return std::min(a, b); }},
        {5, [](uint8_t a, uint8_t b) { return std::max(a, b); }},
        {3, [](uint8_t a, uint8_t b) { return uint8_t(255 - (255 - a) * (255 - b) / 255); }},
        {1, [](uint8_t a, uint8_t b) { return uint8_t(std::clamp(b + a - 180, 0, 255)); }},
    };
    for (const Case& c : cases) {
        p.MixMethod = c.method;
        TBitmap32 bmp = photo;
        ASSERT_TRUE(ApplyPictureMix(bmp, p));
        for (int y = 0; y < 30; y += 7)
            for (int x = 0; x < 40; x += 5) {
                const TColor32 a = photo.Pixel(x, y), got = bmp.Pixel(x, y);
                // A difference of 1 is allowed because the formulas here cut fractions off, while
                // the mix may round them.
                EXPECT_NEAR(RedComponent(got), c.channel(RedComponent(a), 100), 1) << c.method;
                EXPECT_NEAR(BlueComponent(got), c.channel(BlueComponent(a), 200), 1) << c.method;
            }
    }
    // Inset: the picture shows in the margins of the layer methods.
    p.MixMethod = 2;
    p.MixPole = 10;
    TBitmap32 bmp = photo;
    ASSERT_TRUE(ApplyPictureMix(bmp, p));
    EXPECT_EQ(bmp.Pixel(1, 15), Color32(100, 150, 200));
    EXPECT_NE(bmp.Pixel(20, 15), Color32(100, 150, 200));
}

TEST(Resize32, NamedResamplersAndSizes)
{
    TBitmap32 bmp = Drawn(400, 200);
    // A side of -1 is worked out from the other one, keeping the proportions: 400 * 300 / 200 =
    // 600. The next case does the same for the height, 200 * 100 / 400 = 50.
    Resize32(bmp, -1, 300, QStringLiteral("Bicube"));
    EXPECT_EQ(bmp.Width(), 600);
    EXPECT_EQ(bmp.Height(), 300);
    TBitmap32 w = Drawn(400, 200);
    Resize32(w, 100, -1, QStringLiteral("Spline"));
    EXPECT_EQ(w.Height(), 50);

    const TBitmap32 same = Drawn(40, 20);
    TBitmap32 s = same;
    Resize32(s, 40, 20, QStringLiteral("Biline"));
    EXPECT_TRUE(s.SharesPixelsWith(same));  // untouched, not even copied

    TBitmap32 two(2, 1);
    two.SetPixel(0, 0, Color32(10, 20, 30));
    two.SetPixel(1, 0, Color32(200, 100, 0));
    // Doubling the width repeats each pixel, so columns 0 and 1 come from the left one and 2 and 3
    // from the right. An unknown name falls back to the same result.
    for (const QString& name : {QStringLiteral("Nearest"), QStringLiteral("Unknown")}) {
        TBitmap32 n = two;
        Resize32(n, 4, 1, name);
        EXPECT_EQ(n.Pixel(1, 0), two.Pixel(0, 0)) << qPrintable(name);
        EXPECT_EQ(n.Pixel(2, 0), two.Pixel(1, 0)) << qPrintable(name);
    }
    TBitmap32 z = same;
    Resize32(z, -1, 0, QStringLiteral("Nearest"));  // nothing sensible to make
    EXPECT_EQ(z, same);
}

TEST(Butos, RingsAtTheEdgeStrongestOutside)
{
    TBitmap32 bmp = Flat(1000, 600, Color32(128, 128, 128));
    // The ring is 20 rows deep, which matches 2.0 percent of the width of 1000. Row 19 is still
    // raised and row 20 is untouched.
    Butos(bmp, 1, 50, 2.0);
    for (int y = 0; y < 20; ++y)
        EXPECT_GT(RedComponent(bmp.Pixel(500, y)), 128) << y;  // raised: lighter top
    EXPECT_EQ(bmp.Pixel(500, 20), Color32(128, 128, 128));
    EXPECT_LT(RedComponent(bmp.Pixel(500, 599)), 128);  // darker bottom
    // The effect weakens inwards, so the outermost row stands out more than the last row of the
    // ring.
    EXPECT_GT(RedComponent(bmp.Pixel(500, 0)), RedComponent(bmp.Pixel(500, 19)));
    // A negative depth sinks.
    TBitmap32 sunk = Flat(1000, 600, Color32(128, 128, 128));
    Butos(sunk, 1, -50, 2.0);
    EXPECT_LT(RedComponent(sunk.Pixel(500, 0)), 128);
}

TEST(Tonnel, CopiesInsetByTheStep)
{
    // White with a dark frame 3 pixels wide: each copy's frame marks its inset.
    TBitmap32 src = Flat(1000, 800, clWhite32);
    for (int i = 0; i < 3; ++i) {
        src.FillRect(i, 0, i + 1, 800, clBlack32);
        src.FillRect(999 - i, 0, 1000 - i, 800, clBlack32);
        src.FillRect(0, i, 1000, i + 1, clBlack32);
        src.FillRect(0, 799 - i, 1000, 800 - i, clBlack32);
    }
    for (int blur : {0, 2}) {
        TBitmap32 bmp = src;
        // Copy i is inset by 30 * i columns and 24 * i rows, 3 percent of each side per step. The
        // tenth therefore starts at x = 300 and y = 240.
        Tonnel(bmp, 10, blur);
        for (int i = 1; i <= 10; ++i) {
            // The frame shrinks with its copy: at copy 10, 400 pixels wide, 3 pixels become about
            // 1.2. The probe therefore sits exactly on the first column of the inset.
            EXPECT_LT(RedComponent(bmp.Pixel(30 * i, 400)), 128) << "copy " << i << " blur " << blur;
            // Five pixels further out lies the white inside of the copy before, so neighbouring
            // frames must stay separate with either blur.
            EXPECT_GT(RedComponent(bmp.Pixel(30 * i - 5, 400)), 200) << "copy " << i << " blur " << blur;
            EXPECT_LT(RedComponent(bmp.Pixel(500, 24 * i)), 128) << "copy " << i << " blur " << blur;
        }
        EXPECT_GT(RedComponent(bmp.Pixel(500, 400)), 200);
    }
    // The outer rings of blur 3 and the empty cases.
    TBitmap32 rings = Flat(300, 200, Color32(128, 128, 128));
    Tonnel(rings, 3, 3);
    // Smaller copies of a flat picture look the same as the picture, so a changed edge pixel can
    // only come from the extra rings.
    EXPECT_NE(rings.Pixel(0, 100), Color32(128, 128, 128));
    TBitmap32 tiny = Flat(1, 1, Color32(5, 5, 5));
    Tonnel(tiny, 15, 3);
    Tonnel(tiny, 10, 1);
    EXPECT_EQ(tiny.Width(), 1);
}

TEST(MixData, GeneratedPapersMixPicturesAndCentreMaskOpen)
{
    const QString dir = qvtest::BuiltProgramDir() + QLatin1Char('/');
    const TBitmap32 centre = Load(dir + QStringLiteral("Area/Center.jpg"));
    ASSERT_FALSE(centre.Empty());
    // The limits stay short of pure white and black because the mask is a JPEG.
    EXPECT_GT(RedComponent(centre.Pixel(centre.Width() / 2, centre.Height() / 2)), 245);
    EXPECT_LT(RedComponent(centre.Pixel(0, 0)), 10);
    EXPECT_LT(RedComponent(centre.Pixel(centre.Width() - 1, centre.Height() / 2)), 10);
    for (int k = 0; k <= 9; ++k) {
        const TBitmap32 m = Load(MixPicturePath(QString(), k));
        EXPECT_FALSE(m.Empty()) << k;
    }
    for (int k = 1; k <= 5; ++k) {
        const TBitmap32 c = Load(dir + QStringLiteral("Data/Canvas/%1.jpg").arg(k));
        ASSERT_FALSE(c.Empty()) << k;
        EXPECT_GT(c.Width(), c.Height());
        EXPECT_NEAR(c.Width(), 1500, 100);
        // About 180 on average, and grey rather than coloured.
        long long r = 0, g = 0, b = 0;
        // Every fourth pixel in both directions is enough for an average. Sums are kept per
        // channel so that brightness and tint can be checked separately.
        for (int y = 0; y < c.Height(); y += 4)
            for (int x = 0; x < c.Width(); x += 4) {
                r += RedComponent(c.Pixel(x, y));
                g += GreenComponent(c.Pixel(x, y));
                b += BlueComponent(c.Pixel(x, y));
            }
        // Counts the samples, rounding up because each loop starts at 0: a side of 1001 gives 251
        // steps, not 250.
        const double n = double((c.Height() + 3) / 4) * double((c.Width() + 3) / 4);
        // The mix treats 180 as neutral, so a paper averaging near it keeps the overall brightness
        // of the photo.
        EXPECT_NEAR((r + g + b) / (3 * n), 180, 15) << k;
        EXPECT_NEAR(r / n, b / n, 25) << k;
    }
    // The per-user paper path of a kind: copied there from the program folder.
    ProgramDir = qvtest::BuiltProgramDir();
    // Kinds count from 0 and the files from 1, so kind 2 is 3.jpg and kind 4 below is 5.jpg.
    EXPECT_TRUE(CanvasPathForKind(2).endsWith(QStringLiteral("Data/Canvas/3.jpg")));
    EXPECT_TRUE(QFileInfo::exists(CanvasPathForKind(0)));
    // The old scroll as the program runs it: the per-user paper and mask.
    TEffectEngineSettings s;
    s.CanvasFileName = CanvasPathForKind(4);
    TBitmap32 photo = Drawn(300, 200);
    EXPECT_TRUE(BlendMix(photo, 5, 100, 0, s));
    // Checked after the mix because soft edges are on by default, so the mix needed this mask.
    EXPECT_TRUE(QFileInfo::exists(GetUserDataPath(QStringLiteral("Area/Center.jpg"))));
    ProgramDir.clear();
}

TEST(EngineSettings, DefaultsOfTheMainWindowControls)
{
    // Reads the set used without a window. It is returned by reference, so these checks hold only
    // while no other test in the process changes it.
    const TEffectEngineSettings& s = EffectEngineSettings(nullptr);
    EXPECT_EQ(s.MixPole, 3);
    EXPECT_TRUE(s.MixBlur);
    EXPECT_TRUE(s.MixLa);
    EXPECT_EQ(s.SvitKind, 0);
    EXPECT_EQ(s.SvitApp, 0);
    EXPECT_FALSE(s.SvitRot);
}

// The main window holds one set of the settings, which the old scroll fills
// and the mix reads.
class EngineSettingsOfTheWindow : public qvtest::MainFormFixture {};

TEST_F(EngineSettingsOfTheWindow, OneSetPerMainWindowReadByTheMix)
{
    // Has to be bound as a reference: a copy would take the changes below without the window's own
    // set seeing them.
    TEffectEngineSettings& s = EffectEngineSettings(form.get());
    EXPECT_EQ(&EffectEngineSettings(form.get()), &s);
    EXPECT_NE(&EffectEngineSettings(nullptr), &s);
    s.SvitKind = 2;
    // The kind alone names no file, so the paper path is derived from it and stored separately for
    // the mix to read.
    s.CanvasFileName = CanvasPathForKind(s.SvitKind);
    s.MixPole = 0;
    EXPECT_EQ(EffectEngineSettings(form.get()).SvitKind, 2);
    TBitmap32 photo = Drawn(120, 90);
    // Fetches the set again instead of using the local reference, so the mix gets what the window
    // really holds.
    const TEffectResult r = BlendMix(photo, 5, 100, 0, EffectEngineSettings(form.get()));
    EXPECT_TRUE(r) << qPrintable(r.Error);
    EXPECT_EQ(photo.Width(), 120);
}
