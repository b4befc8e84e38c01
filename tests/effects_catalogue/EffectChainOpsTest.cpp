// The catalogue's operation table, its area and transparency steps, and the
// chain's text form and replay, without the window.
#include <gtest/gtest.h>

#include <QDir>
#include <QSize>
#include <QTemporaryDir>

#include "automation/MacroParams.h"
#include "effects/catalogue/EffectArea.h"
#include "effects/catalogue/EffectChain.h"
#include "effects/filters/Mosaic.h"
#include "platform/imagesuite/ImageProcOps.h"

namespace {

TBitmap32 Photo(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 7 + y), uint8_t(200 - y * 3), uint8_t((x * y) & 0xFF)));
    return b;
}

QStringList Pieces(const QString& text) { return SplitMacroParams(text); }

}  // namespace

TEST(EffectTable, OperationParametersFollowThePictureSize)
{
    const TWaveValues w = EffectWaveValues(1000, 0);
    EXPECT_EQ(w.Amplitude, 50);
    EXPECT_EQ(w.Wavelength, 714);
    EXPECT_EQ(MosaicCellCount(800, 600, 35), 2067);
    EXPECT_EQ(MosaicLineWidth(800, 1), 1);
    EXPECT_EQ(MosaicLineWidth(800, 0), 0);
}

TEST(EffectTable, PresetCountsPerMode)
{
    struct Row {
        int cat, mode, presets;
        bool panel;
    };
    const Row rows[] = {{0, 0, 14, false}, {0, 4, 14, false}, {1, 0, 18, false}, {1, 4, 14, false},
                        {2, 2, 16, false}, {3, 0, 12, false}, {3, 2, 8, false},  {3, 3, 0, true},
                        {3, 4, 0, true},   {4, 0, 0, true},   {4, 1, 0, true},   {4, 3, 12, false},
                        {5, 2, 12, false}, {5, 6, 0, true},   {6, 3, 12, false}};
    for (const Row& r : rows) {
        const TEffectMode* m = FindEffectMode(r.cat, r.mode);
        ASSERT_NE(m, nullptr) << r.cat << "/" << r.mode;
        EXPECT_EQ(m->Presets, r.presets) << r.cat << "/" << r.mode;
        EXPECT_EQ(m->Panel, r.panel) << r.cat << "/" << r.mode;
    }
    EXPECT_EQ(EffectModeCount(5), 7);
    EXPECT_EQ(FindEffectMode(7, 0), nullptr);
    EXPECT_EQ(FindEffectMode(2, 3), nullptr);
    EXPECT_FALSE(IsEffectInTable(0, 0, 14));
    EXPECT_TRUE(IsEffectInTable(3, 3, 99));  // a panel mode: the panel decides
}

TEST(EffectTable, HuePresetsRotateByThirtyDegreeSteps)
{
    TEffectControls controls;
    TNoiseRandom rng(1);
    for (int k : {0, 6, 7, 13}) {
        TBitmap32 ours = Photo(9, 7), ref = ours;
        TEffectRun run{controls, {}, rng};
        ASSERT_TRUE(ApplyEffectOperation(ours, 0, 0, k, run));
        AdjustTint(ref, k * 30 - 195);
        EXPECT_EQ(ours, ref) << k;
    }
}

TEST(EffectTable, ThumbnailBaseIsTwoHundredOnTheLongSide)
{
    EXPECT_EQ(ThumbnailBase(Photo(400, 300)).Width(), 200);
    EXPECT_EQ(ThumbnailBase(Photo(400, 300)).Height(), 150);
    EXPECT_EQ(ThumbnailBase(Photo(300, 400)).Height(), 200);
    EXPECT_EQ(ThumbnailBase(Photo(300, 400)).Width(), 150);
}

TEST(EffectArea, OutlinedBordersKeepTheCentreAndDrawTheWhiteLine)
{
    const int W = 400, H = 300;
    const TBitmap32 base = Photo(W, H);
    TBitmap32 effect = base;
    effect.Clear(Color32(10, 20, 30));
    TBitmap32 out = effect;
    ASSERT_TRUE(ApplyEffectArea(out, base, eaOutlinedBorders, QString()));
    const int d = EffectBorderInset(W), o = EffectBorderLine(d);
    EXPECT_EQ(d, 28);
    EXPECT_EQ(o, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inner = x >= d && x < W - d && y >= d && y < H - d;
            const bool ring = !inner && x >= d - o && x < W - d + o && y >= d - o && y < H - d + o;
            const TColor32 want = inner ? base.Pixel(x, y) : ring ? 0xFFFFFFFFu : Color32(10, 20, 30);
            ASSERT_EQ(out.Pixel(x, y), want) << x << "," << y;
        }
    // Narrow pictures get no line: d 10 or less gives o = 0.
    EXPECT_EQ(EffectBorderLine(EffectBorderInset(150)), 0);
    EXPECT_EQ(EffectBorderInset(150), 10);
    EXPECT_GE(EffectBorderLine(EffectBorderInset(151)), 1);
}

TEST(EffectArea, TransparencyMixesTheBaseBack)
{
    const TBitmap32 base = Photo(64, 40);
    TBitmap32 effect = base;
    AdjustTint(effect, 120);
    for (int level : {0, 128, 255}) {
        TBitmap32 out = effect;
        ApplyAreaOrTransparency(out, base, eaWhole, true, level, QString());
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x)
                for (int shift : {0, 8, 16}) {
                    const int b = (base.Pixel(x, y) >> shift) & 0xFF, e = (effect.Pixel(x, y) >> shift) & 0xFF;
                    const double want = b * level / 255.0 + e * (1 - level / 255.0);
                    ASSERT_NEAR((out.Pixel(x, y) >> shift) & 0xFF, want, 1.0) << level;
                }
    }
    // Transparency off, or an area chosen, leaves the mix out.
    TBitmap32 off = effect;
    ApplyAreaOrTransparency(off, base, eaWhole, false, 200, QString());
    EXPECT_EQ(off, effect);
}

TEST(EffectArea, MaskAreasKeepWhiteAndShowBlack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Area"))));
    // Top area mask: left half black (effect), right half white (original).
    TBitmap32 mask(40, 20);
    mask.Clear(Color32(0, 0, 0));
    mask.FillRect(20, 0, 40, 20, Color32(255, 255, 255));
    ASSERT_TRUE(mask.ToQImage().save(dir.filePath(QStringLiteral("Area/Down.jpg")), "JPEG", 100));
    const TBitmap32 base = Photo(40, 20);
    TBitmap32 effect = base;
    effect.Clear(Color32(1, 2, 3));
    TBitmap32 out = effect;
    ASSERT_TRUE(ApplyEffectArea(out, base, eaTop, dir.path()));
    for (int shift : {0, 8, 16}) {
        EXPECT_NEAR(int((out.Pixel(3, 5) >> shift) & 0xFF), int((Color32(1, 2, 3) >> shift) & 0xFF), 2);
        EXPECT_NEAR(int((out.Pixel(35, 5) >> shift) & 0xFF), int((base.Pixel(35, 5) >> shift) & 0xFF), 2);
    }

    // A missing mask names its file and leaves the effect as it was.
    TBitmap32 untouched = effect;
    const TEffectResult r = ApplyEffectArea(untouched, base, eaOval, dir.path());
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.Error.contains(QStringLiteral("VinMax.jpg")));
    EXPECT_EQ(untouched, effect);
}

TEST(EffectChain, OneColourPreviewWritesTheElevenTexts)
{
    TEffectChain chain;
    chain.Entries.push_back({TArtos{0, 1, 5, 0, false, 0, 0, 0, 0}, AddParametrsById(0, TEffectControls{})});
    chain.Seed = 12345;
    const QString text = WriteEffectChainParams(chain);
    // The eleven texts, then the seed; an empty chain has none.
    EXPECT_EQ(Pieces(text), (QStringList{"2", "0", "1", "5", "0", "False", "0", "0", "0", "0", "0", "12345"}));
    EXPECT_EQ(Pieces(WriteEffectChainParams(TEffectChain{})), QStringList{"1"});
}

TEST(EffectChain, ParameterCountsAndRoundTrip)
{
    TEffectControls c;
    for (int cat = 0; cat < kEffectCategoryCount; ++cat)
        EXPECT_EQ(int(AddParametrsById(cat, c).size()), EffectParamCount(cat)) << cat;
    EXPECT_EQ(EffectParamCount(0) + EffectParamCount(1) + EffectParamCount(3) + EffectParamCount(4) +
                  EffectParamCount(5) + EffectParamCount(6),
              7 + 2 + 10 + 19 + 3);

    c.Setup.DarkBrid = 55;
    c.Setup.SpotBrid = 90;
    c.Blur.BlurVal = 9;
    c.Mosaic.MosAA = false;
    SetMosaicShape(c.Mosaic, &c.Mosaic.MosR, true);
    c.Stylize.WoodFileName = QStringLiteral("/x/Data/Full/Wood/3.jpg");
    TEffectChain chain;
    chain.Entries.push_back({TArtos{1, 2, 3, 5, true, 77, 4, 5, 6}, AddParametrsById(1, c)});
    chain.Entries.push_back({TArtos{4, 0, 11, 0, true, 10, 0, 0, 0}, AddParametrsById(4, c)});
    chain.Entries.push_back({TArtos{5, 1, 2, 6, false, 0, 0, 0, 0}, AddParametrsById(5, c)});
    chain.Seed = 4000000000u;
    TEffectControls read;
    TEffectChain back;
    QString error;
    ASSERT_TRUE(ReadEffectChainParams(Pieces(WriteEffectChainParams(chain)), read, back, &error)) << error.toStdString();
    EXPECT_EQ(back.Entries, chain.Entries);
    EXPECT_EQ(back.Seed, 4000000000u);
    EXPECT_EQ(read.Setup.DarkBrid, 55);
    EXPECT_FALSE(read.Mosaic.MosAA);
    EXPECT_TRUE(read.Mosaic.MosR);
    EXPECT_FALSE(read.Mosaic.MosSe);
}

TEST(EffectChain, UnreadableParametersTakeTheDefaults)
{
    TEffectControls c;
    c.Mosaic.MosAA = false;
    c.Mosaic.PodSvet = true;
    // Composite: a MosAA text that is no Boolean restores it checked; a list
    // cut after MosEl leaves MosSe checked too; numbers pass the ranges.
    ParseParametrs(4, {QStringLiteral("1"), QStringLiteral("99"), QStringLiteral("x"), QStringLiteral("maybe")}, c);
    EXPECT_EQ(c.Mosaic.MosCont, 10);
    EXPECT_EQ(c.Mosaic.MosEl, 1);
    EXPECT_TRUE(c.Mosaic.MosAA);
    EXPECT_TRUE(c.Mosaic.MosSe);
    EXPECT_FALSE(c.Mosaic.PodSvet);
    ParseParametrs(4, {"0", "1", "35", "False", "200", "True", "False", "False", "200", "True"}, c);
    EXPECT_FALSE(c.Mosaic.MosAA);
    // Light: a text that is no number reads 0 and the slider's minimum holds.
    ParseParametrs(1, {QStringLiteral("abc"), QStringLiteral("30")}, c);
    EXPECT_EQ(c.Setup.DarkBrid, 40);
    EXPECT_EQ(c.Setup.DarkAllBrid, 30);
}

TEST(EffectChain, DamagedStepsAreRefused)
{
    const QString one = QStringLiteral("0/|\\1/|\\5/|\\0/|\\False/|\\0/|\\0/|\\0/|\\0/|\\0/|\\");
    struct Case {
        const char* name;
        QString text;
    } cases[] = {
        {"count above 50", QStringLiteral("52/|\\") + one.repeated(51)},
        {"negative count", QStringLiteral("-1/|\\")},
        {"count beyond the pieces", QStringLiteral("3/|\\") + one},
        {"mode outside", QStringLiteral("2/|\\2/|\\3/|\\0/|\\0/|\\False/|\\0/|\\0/|\\0/|\\0/|\\0/|\\")},
        {"preset outside", QStringLiteral("2/|\\0/|\\0/|\\14/|\\0/|\\False/|\\0/|\\0/|\\0/|\\0/|\\0/|\\")},
        {"area outside", QStringLiteral("2/|\\0/|\\0/|\\1/|\\7/|\\False/|\\0/|\\0/|\\0/|\\0/|\\0/|\\")},
        {"parameters cut short", QStringLiteral("2/|\\6/|\\0/|\\1/|\\0/|\\False/|\\0/|\\0/|\\0/|\\0/|\\3/|\\70/|\\")},
    };
    for (const Case& c : cases) {
        TEffectControls controls;
        TEffectChain chain;
        QString error;
        EXPECT_FALSE(ReadEffectChainParams(Pieces(c.text), controls, chain, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    // Fifty entries fit; a count that is no number means an empty chain.
    TEffectControls controls;
    TEffectChain chain;
    EXPECT_TRUE(ReadEffectChainParams(Pieces(QStringLiteral("51/|\\") + one.repeated(50)), controls, chain, nullptr));
    EXPECT_EQ(chain.efnum(), 51);
    EXPECT_TRUE(ReadEffectChainParams(Pieces(QStringLiteral("x/|\\")), controls, chain, nullptr));
    EXPECT_EQ(chain.efnum(), 1);
}

TEST(EffectChain, ReplayEqualsTheOperationsByHand)
{
    const TBitmap32 photo = Photo(120, 80);
    TEffectControls controls;
    TEffectChain chain;
    chain.Entries.push_back({TArtos{0, 0, 3, 0, true, 128, 0, 0, 0}, {}});
    chain.Entries.push_back({TArtos{3, 1, 4, eaBorders, false, 0, 0, 0, 0}, AddParametrsById(3, controls)});
    TBitmap32 replayed = photo;
    ASSERT_TRUE(ReplayEffectChain(replayed, chain, controls, {}));

    TBitmap32 hand = photo;
    AdjustTint(hand, 3 * 30 - 195);
    ApplyEffectTransparency(hand, photo, 128);
    const TBitmap32 kept = hand;
    WhiteBalance_coef(hand, 1 + 4 / 25.0, 1.4 - 4 / 30.0, 1.7 - 4 / 15.0);
    ASSERT_TRUE(ApplyEffectArea(hand, kept, eaBorders, QString()));
    EXPECT_EQ(replayed, hand);
}

// An entry of an unknown category applies no operation: its parameters are
// passed over, its area step runs against the picture as it stands, and the
// entries after it play as they would alone.
TEST(EffectChain, AnEntryOfNoKnownCategoryRunsOnlyItsAreaStep)
{
    const QString unknown = QStringLiteral("9/|\\0/|\\0/|\\%1/|\\True/|\\128/|\\0/|\\0/|\\0/|\\2/|\\70/|\\5/|\\")
                                .arg(int(eaBorders));
    const QString colour = QStringLiteral("0/|\\0/|\\3/|\\0/|\\False/|\\0/|\\0/|\\0/|\\0/|\\0/|\\");
    TEffectControls controls;
    TEffectChain mixed, alone;
    QString error;
    ASSERT_TRUE(ReadEffectChainParams(Pieces(QStringLiteral("3/|\\") + unknown + colour), controls, mixed, &error))
        << error.toStdString();
    ASSERT_EQ(mixed.efnum(), 3);
    EXPECT_EQ(mixed.Entries[0].Record.cat, 9);
    EXPECT_TRUE(mixed.Entries[0].Params.empty());
    ASSERT_TRUE(ReadEffectChainParams(Pieces(QStringLiteral("2/|\\") + colour), controls, alone, &error));

    const TBitmap32 photo = Photo(60, 40);
    TBitmap32 a = photo, b = photo;
    ASSERT_TRUE(ReplayEffectChain(a, mixed, controls, {}));
    ASSERT_TRUE(ReplayEffectChain(b, alone, controls, {}));
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == photo);
}

TEST(EffectChain, SizeChangingPresetsSkipTheArea)
{
    const TBitmap32 photo = Photo(60, 40);
    TEffectControls controls;
    TNoiseRandom rng(1);
    TBitmap32 pic = photo;
    ASSERT_TRUE(ApplyChainEntry(pic, TArtos{3, 2, 5, eaOutlinedBorders, false, 0, 0, 0, 0}, controls, {}, rng));
    EXPECT_EQ(pic.Width(), 40);
    EXPECT_EQ(pic.Height(), 60);
}

TEST(EffectChain, MissingPicturesFailAndKeepThePicture)
{
    const TBitmap32 photo = Photo(20, 20);
    TEffectControls controls;
    controls.Stylize.PenDSt = true;  // the pencil's hatching paper
    TNoiseRandom rng(1);
    TBitmap32 pic = photo;
    TEffectContext context;
    context.ProgramDir = QStringLiteral("/nonexistent-program-folder");
    EXPECT_FALSE(ApplyChainEntry(pic, TArtos{5, 3, 0, 0, false, 0, 0, 0, 0}, controls, context, rng));
    EXPECT_EQ(pic, photo);
}

// Every preset of the table runs on a small photo with the program's data:
// the thumbnail on its 200-pixel copy and the full-size operation, so a
// preset without its overlay picture shows up here. Each preset changes the
// photo, and no two neighbouring presets of a mode give the same picture.
TEST(EffectTable, EveryPresetRunsChangesThePhotoAndDiffersFromItsNeighbours)
{
    const TBitmap32 photo = Photo(480, 360);
    const TBitmap32 small = ThumbnailBase(photo);
    TEffectControls controls;
    for (int cat = 0; cat < kEffectCategoryCount; ++cat)
        for (int mode = 0; mode < EffectModeCount(cat); ++mode) {
            const TEffectMode* m = FindEffectMode(cat, mode);
            if (!m->Full)
                continue;  // the stylize panels come later
            TBitmap32 previous;
            for (int k = 0; k < std::max(1, m->Presets); ++k) {
                TNoiseRandom rng(3);
                TEffectRun run{controls, {}, rng};
                TBitmap32 full = photo;
                const TEffectResult r = ApplyEffectOperation(full, cat, mode, k, run);
                const std::string name = std::to_string(cat) + "/" + std::to_string(mode) + "/" + std::to_string(k);
                EXPECT_TRUE(r) << name << ": " << r.Error.toStdString();
                EXPECT_FALSE(full.Empty()) << name;
                // The saturation scale runs from grey (-100 %) through the photo
                // itself (preset 5, 0 %) to +160 %: its reference point.
                const bool reference = cat == ecColour && mode == 3 && k == 5;
                if (!reference) {
                    EXPECT_FALSE(full == photo) << name << " leaves the photo as it was";
                }
                if (k > 0) {
                    EXPECT_FALSE(full == previous) << name << " gives the same picture as preset " << k - 1;
                }
                previous = full;
                if (m->Presets == 0)
                    continue;
                TBitmap32 thumb = small;
                const TEffectResult t = ApplyEffectThumbnail(thumb, cat, mode, k, run);
                EXPECT_TRUE(t) << "thumbnail " << name << ": " << t.Error.toStdString();
            }
        }
}

// Every entry of the table, panel modes included, works on the smallest
// pictures the program opens: it succeeds and keeps a picture.
TEST(EffectTable, EveryEntryWorksOnTinyPictures)
{
    TEffectControls controls;
    for (QSize size : {QSize(1, 1), QSize(2, 1), QSize(5, 3), QSize(3, 5)})
        for (int cat = 0; cat < kEffectCategoryCount; ++cat)
            for (int mode = 0; mode < EffectModeCount(cat); ++mode) {
                const TEffectMode* m = FindEffectMode(cat, mode);
                for (int k = 0; k < std::max(1, m->Presets); ++k) {
                    TNoiseRandom rng(7);
                    TEffectRun run{controls, {}, rng};
                    TBitmap32 pic = Photo(size.width(), size.height());
                    const TEffectResult r = ApplyEffectOperation(pic, cat, mode, k, run);
                    EXPECT_TRUE(r) << size.width() << "x" << size.height() << " " << cat << "/" << mode << "/" << k
                                   << ": " << r.Error.toStdString();
                    EXPECT_FALSE(pic.Empty()) << cat << "/" << mode << "/" << k;
                }
            }
}
