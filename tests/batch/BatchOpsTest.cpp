// Batch processing without widgets: names, sizes, filters, the page's rules,
// the edge-masked sharpening and the saved lists.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

#include "automation/batch/BatchOps.h"
#include "corrections/toning/ToningOps.h"
#include "document/recent/ListFiles.h"
#include "platform/gr32/ResampleKernels.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TBitmap32.h"

namespace {

// Sets the folder and leaves the other settings at their defaults, which the tests below rely on.
TBatchSettings InFolder(const QString& folder)
{
    TBatchSettings s;
    s.OutputDir = folder;
    return s;
}

// Gives the same picture for the same seed, so a failure can be repeated. The uint32_t arithmetic
// wraps around by definition, and the colours come from the upper three bytes because the lowest
// bits of such a generator repeat after short cycles.
TBitmap32 Noise(int w, int h, uint32_t seed)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            b.SetPixel(x, y, Color32(uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8)));
        }
    return b;
}

}  // namespace

TEST(BatchNames, SequenceNumbersAreThreeDigitsUntilTheyNeedMore)
{
    TBatchSettings s = InFolder(QStringLiteral("/out"));
    for (int i = 0; i < 120; ++i) {
        // The index counts from 0 and the number from 1, so index 0 gives 001 and index 119 gives
        // 120. The source name plays no part. Padding only adds zeros and never cuts, which is why
        // 1000 keeps its four digits.
        const QString expected = QStringLiteral("/out/Фото №") + QString::number(i + 1).rightJustified(3, '0');
        ASSERT_EQ(BatchOutputBase(s, QStringLiteral("/in/IMG_%1.jpg").arg(i), i), expected) << i;
    }
    EXPECT_EQ(BatchNumberText(1000), QStringLiteral("1000"));

    // With this entry neither its text nor a space goes into the name; only the digits remain.
    s.AddSeqEntry = kBatchNumberOnlyEntry;
    s.AddSeq = QStringLiteral("Только номер");
    EXPECT_EQ(BatchOutputBase(s, QStringLiteral("/in/a.jpg"), 0), QStringLiteral("/out/001"));
    EXPECT_EQ(BatchOutputBase(s, QStringLiteral("/in/a.jpg"), 119), QStringLiteral("/out/120"));
}

TEST(BatchNames, SameNameAndAddedWord)
{
    // The folder ends in a slash here and has none in the test above; both must give a single
    // separator.
    TBatchSettings s = InFolder(QStringLiteral("/out/"));
    s.Naming = TBatchNaming::AddWord;
    s.AddWord = QStringLiteral("копия");
    // BatchOutputBase returns the path without an extension. The extension follows the output
    // format, so a .png source ends in .jpg, and the index 7 is not used in this mode.
    EXPECT_EQ(BatchOutputBase(s, QStringLiteral("/in/IMG_0001.png"), 7) + BatchFormatExtension(s.Format),
              QStringLiteral("/out/IMG_0001 копия.jpg"));
    s.Naming = TBatchNaming::Same;
    // Only the last suffix is dropped: my.photo.tif keeps the dot inside its name.
    EXPECT_EQ(BatchOutputBase(s, QStringLiteral("/in/my.photo.tif"), 0), QStringLiteral("/out/my.photo"));
    // A word that got a forbidden character never makes a path of it.
    s.Naming = TBatchNaming::AddWord;
    // Removing both slashes from a/../b leaves a..b, where the dots are ordinary characters of one
    // file name.
    s.AddWord = QStringLiteral("a/../b");
    EXPECT_EQ(BatchOutputBase(s, QStringLiteral("/in/x.jpg"), 0), QStringLiteral("/out/x a..b"));
}

TEST(BatchNames, ForbiddenCharactersAreStripped)
{
    EXPECT_EQ(StripForbiddenNameChars(QStringLiteral("a\\b/c:d*e\"f?g|h<i>j")), QStringLiteral("abcdefghij"));
    for (QChar c : QStringLiteral("\\/:*\"?|<>"))
        EXPECT_TRUE(IsForbiddenNameChar(c)) << c.toLatin1();
    EXPECT_FALSE(IsForbiddenNameChar(QLatin1Char('#')));
    // This sign must stay allowed, since the default sequence names contain it.
    EXPECT_FALSE(IsForbiddenNameChar(QChar(u'№')));
}

TEST(BatchResize, SizesByWidthByHeightAndExact)
{
    TBatchSettings s;
    s.Width = 800;
    s.Height = 600;
    EXPECT_EQ(BatchResizeSize(QSize(4000, 3000), s), QSize(800, 600));
    // The width leads: 4000 * 800 / 3000 = 1066.7, rounded to 1067. The height of 600 in the
    // settings is ignored.
    EXPECT_EQ(BatchResizeSize(QSize(3000, 4000), s), QSize(800, 1067));
    s.AlignWidth = false;
    // Now the height leads: 3000 * 600 / 4000 = 450.
    EXPECT_EQ(BatchResizeSize(QSize(3000, 4000), s), QSize(450, 600));
    // The proportional width would be 6000 * 600 / 10 = 360000. It is held at 15000 while the
    // height stays 600, so the limit wins over the proportions.
    EXPECT_EQ(BatchResizeSize(QSize(6000, 10), s), QSize(15000, 600));  // clamped
    s.KeepProportions = false;
    EXPECT_EQ(BatchResizeSize(QSize(3000, 4000), s), QSize(800, 600));
    // The limits hold for exact sizes too: 0 is raised to 1 and 20000 lowered to 15000.
    s.Width = 0;
    s.Height = 20000;
    EXPECT_EQ(BatchResizeSize(QSize(30, 40), s), QSize(1, 15000));
    s.KeepProportions = true;
    s.AlignWidth = true;
    s.Width = 1;
    // The height works out at 10 * 1 / 4000 = 0.0025, which would round to 0.
    EXPECT_EQ(BatchResizeSize(QSize(4000, 10), s), QSize(1, 1));  // never below one pixel
}

TEST(BatchResize, KernelsFollowTheirDefinitions)
{
    const TTriangleKernel tri;
    const TBellKernel bell;
    const TLanczos3Kernel lanczos;
    EXPECT_DOUBLE_EQ(tri.Filter(0), 1.0);
    EXPECT_DOUBLE_EQ(tri.Filter(0.25), 0.75);
    EXPECT_DOUBLE_EQ(tri.Filter(-1), 0.0);
    EXPECT_DOUBLE_EQ(bell.Filter(0), 0.75);
    EXPECT_DOUBLE_EQ(bell.Filter(1.0), 0.125);
    // The two pieces of the bell meet at 0.5, so a step between them would show here.
    EXPECT_NEAR(bell.Filter(0.5 - 1e-9), bell.Filter(0.5 + 1e-9), 1e-8);  // continuous
    EXPECT_DOUBLE_EQ(bell.Filter(1.5), 0.0);
    EXPECT_DOUBLE_EQ(lanczos.Filter(0), 1.0);
    // Zeros at the whole numbers mean that a sample lying exactly on an output position is not
    // mixed with its neighbours.
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(lanczos.Filter(k), 0.0, 1e-12) << k;
    EXPECT_LT(lanczos.Filter(1.5), 0.0);  // the negative lobe
    EXPECT_DOUBLE_EQ(lanczos.Filter(3.2), 0.0);
    EXPECT_NEAR(lanczos.Filter(0.5), lanczos.Filter(-0.5), 1e-15);
    // Unit integer shifts sum to about one for every kernel (flat stays flat).
    for (const TCustomKernel* k : std::initializer_list<const TCustomKernel*>{&tri, &bell}) {
        for (double t : {0.0, 0.3, 0.5}) {
            double sum = 0;
            for (int j = -4; j <= 4; ++j)
                sum += k->Filter(j + t);
            EXPECT_NEAR(sum, 1.0, 1e-12);
        }
    }
}

TEST(BatchResize, EveryFilterKeepsAFlatPictureFlatAndGivesTheSize)
{
    TBitmap32 flat(97, 61);
    flat.Clear(Color32(40, 120, 200));
    for (int f = 0; f < 8; ++f) {
        TBatchSettings s;
        s.Filter = f;
        s.Width = 40;
        // BatchResize changes its argument, so every filter starts from a fresh copy.
        TBitmap32 shrunk(flat);
        BatchResize(shrunk, s);
        ASSERT_EQ(shrunk.Width(), 40) << f;
        // 61 * 40 / 97 = 25.15, rounded to 25.
        ASSERT_EQ(shrunk.Height(), 25) << f;
        s.Width = 300;
        TBitmap32 grown(flat);
        BatchResize(grown, s);
        ASSERT_EQ(grown.Width(), 300) << f;
        for (const TBitmap32* b : {&shrunk, &grown})
            for (int y = 0; y < b->Height(); ++y)
                for (int x = 0; x < b->Width(); ++x)
                    ASSERT_EQ(b->Pixel(x, y), Color32(40, 120, 200)) << f << " " << x << "," << y;
    }
}

TEST(BatchResize, LanczosIsSharperThanTheBellOnAStep)
{
    // A vertical step grown four times: Lanczos keeps a steeper edge and
    // rings a little; the bell never overshoots.
    TBitmap32 step(20, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x)
            step.SetPixel(x, y, x < 10 ? Color32(50, 50, 50) : Color32(200, 200, 200));
    // Grows the step with one filter and returns the reds of a single line. The rows of the source
    // are all alike, so one from the middle stands for the rest.
    auto row = [&](int filter) {
        TBitmap32 b;
        ResizeBitmap32(step, b, 80, 16, *BatchResampler(filter));
        std::vector<int> r;
        for (int x = 0; x < 80; ++x)
            r.push_back(RedComponent(b.Pixel(x, 8)));
        return r;
    };
    const std::vector<int> lanczos = row(4), bell = row(2);
    // The step between source columns 9 and 10 falls between output columns 39 and 40, so 38 and
    // 41 lie equally far from it on either side.
    EXPECT_GT(lanczos[41] - lanczos[38], bell[41] - bell[38]);
    // The negative lobes push values below the dark side's 50. The bell has no negative weights,
    // so its results are averages and stay within 50..200.
    EXPECT_LT(*std::min_element(lanczos.begin(), lanczos.end()), 50);
    EXPECT_GE(*std::min_element(bell.begin(), bell.end()), 50);
    EXPECT_LE(*std::max_element(bell.begin(), bell.end()), 200);
}

// The resize is the separable convolution with the kernel widened by the
// reduction, edges repeated, weights normalised: computed here directly.
TEST(BatchResize, LanczosResizeIsTheNormalisedKernelSum)
{
    // Noise has no smooth or symmetric areas in which a shifted or mirrored kernel could go
    // unnoticed.
    const TBitmap32 src = Noise(53, 41, 3);
    const TLanczos3Kernel k;
    // Returns one weight per source sample for output position i along one axis; the picture's
    // weights are the products of a row's and a column's.
    auto weights = [&](int srcLen, int dstLen, int i) {
        std::vector<double> w(size_t(srcLen), 0.0);
        // Reducing 53 to 17 gives a scale of 3.118, so the kernel reaches 3 * 3.118 = 9.35 samples
        // to each side. When growing, the stretch stays 1 and the kernel keeps its own width.
        const double scale = double(srcLen) / dstLen, stretch = std::max(1.0, scale);
        // Maps pixel centre to pixel centre: for 53 to 17, position 0 lands at 0.5 * 3.118 - 0.5 =
        // 1.06.
        const double centre = (i + 0.5) * scale - 0.5;
        double sum = 0;
        for (int j = int(std::ceil(centre - 3 * stretch)); j <= int(std::floor(centre + 3 * stretch)); ++j) {
            const double v = k.Filter((j - centre) / stretch);
            // Positions outside the picture add their weight to the nearest edge sample, which is
            // the same as repeating the edge. In the example j runs from -8 to 10, and -8..-1 all
            // count for sample 0.
            w[size_t(std::clamp(j, 0, srcLen - 1))] += v;
            sum += v;
        }
        for (double& v : w)
            v /= sum;
        return w;
    };
    // The first size shrinks both axes and the second grows both, so both branches of the stretch
    // are used.
    for (const QSize size : {QSize(17, 9), QSize(120, 95)}) {
        TBitmap32 out;
        ResizeBitmap32(src, out, size.width(), size.height(), *BatchResampler(4));
        for (int y = 0; y < size.height(); ++y) {
            const std::vector<double> wy = weights(src.Height(), size.height(), y);
            for (int x = 0; x < size.width(); ++x) {
                const std::vector<double> wx = weights(src.Width(), size.width(), x);
                // Blue, green and red in turn; alpha is not compared.
                for (int shift : {0, 8, 16}) {
                    double v = 0;
                    for (int sy = 0; sy < src.Height(); ++sy)
                        for (int sx = 0; sx < src.Width(); ++sx)
                            v += wy[size_t(sy)] * wx[size_t(sx)] * ((src.Pixel(sx, sy) >> shift) & 0xFF);
                    // Clamped once, after both axes are summed, because the negative lobes can
                    // take a sum outside 0..255. The tolerance of 1 below leaves room for rounding
                    // in the resizer.
                    const int expected = int(std::lround(std::clamp(v, 0.0, 255.0)));
                    ASSERT_NEAR(int((out.Pixel(x, y) >> shift) & 0xFF), expected, 1) << x << "," << y;
                }
            }
        }
    }
}

TEST(BatchSharpen, BoxOfThreeIsTheToningSharpen)
{
    const TBitmap32 src = Noise(37, 23, 7);
    for (int intensity : {1, 6, 39}) {
        // Both functions work in place, so each gets its own copy of the same source.
        TBitmap32 a(src), b(src);
        SharpenBox(a, intensity, 3);
        SharpenBox3(b, intensity);
        for (int y = 0; y < src.Height(); ++y)
            for (int x = 0; x < src.Width(); ++x)
                ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << intensity << " " << x << "," << y;
    }
}

TEST(BatchSharpen, EdgeMaskedSharpeningTouchesOnlyEdges)
{
    // 70 x 70: blur radius round(140 / 350) = 0, sharpen intensity
    // round(140 / 68) = 2 over 5 x 5.
    TBitmap32 flat(70, 70);
    flat.Clear(Color32(90, 100, 110));
    TBitmap32 out(flat);
    AISharpen(out);
    // On a flat picture the mean equals the pixel, so v - mean is 0 and nothing may change. The
    // corner checks the same where the 5 x 5 box hangs over the border.
    EXPECT_EQ(out.Pixel(35, 35), Color32(90, 100, 110));
    EXPECT_EQ(out.Pixel(0, 0), Color32(90, 100, 110));

    TBitmap32 step(70, 70);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 70; ++x)
            step.SetPixel(x, y, x < 35 ? Color32(80, 80, 80) : Color32(160, 160, 160));
    // The mask decides how much of the sharpened picture shows at each pixel. Column 34 is the
    // last dark one, right beside the step.
    const TBitmap32 mask = AISharpenMask(step);
    EXPECT_EQ(RedComponent(mask.Pixel(10, 30)), 0);   // no edge: nothing shows
    EXPECT_EQ(RedComponent(mask.Pixel(34, 30)), 255); // on the edge: all of it
    TBitmap32 sharp(step);
    AISharpen(sharp);
    // Sharpened by hand next to the edge: v + (v - mean 5x5) * 2 / 10.
    // Left of it: mean (3 * 80 + 2 * 160) / 5 = 112, 80 - 6.4 -> 74; right of
    // it: mean (2 * 80 + 3 * 160) / 5 = 128, 160 + 6.4 -> 166.
    EXPECT_EQ(RedComponent(sharp.Pixel(34, 30)), 74);
    EXPECT_EQ(RedComponent(sharp.Pixel(35, 30)), 166);
    // A 5 x 5 box reaches two columns, so only 33..36 can see the step; columns 5 and 65 must keep
    // their values exactly.
    EXPECT_EQ(sharp.Pixel(5, 30), Color32(80, 80, 80));
    EXPECT_EQ(sharp.Pixel(65, 30), Color32(160, 160, 160));
    EXPECT_EQ(AlphaComponent(sharp.Pixel(34, 30)), 255);

    // A larger picture blurs the mask: radius round(1400 / 350) = 4.
    TBitmap32 big(700, 700);
    big.Clear(Color32(100, 100, 100));
    const TBitmap32 bigMask = AISharpenMask(big);
    // Blurring an empty mask must leave it empty, so a large flat picture is not sharpened either.
    EXPECT_EQ(RedComponent(bigMask.Pixel(350, 350)), 0);
}

TEST(BatchPage, EnablingRules)
{
    // The third and fourth rows have the same input except for the naming: with Same, OnlyName is
    // off while Resize and UseMacro stay on; with Sequence, OnlyName is on and those two go off
    // together with their groups. While AlignRadios is on, exactly one of the two size edits is
    // on; in the last row the radios are off and both edits are on.
    struct Row {
        TBatchControlsState in;
        TBatchEnabling out;
    };
    using N = TBatchNaming;
    // Fields of TBatchEnabling: AddWord, AddSeq, OnlyName, Resize, UseMacro,
    // ResizeGroupVisible, MacroGroupVisible, WidthEdit, HeightEdit, AlignRadios.
    const Row rows[] = {
        {{N::Sequence, false, false, false, true, true}, {false, true, true, true, true, false, false, true, false, true}},
        {{N::AddWord, false, true, true, true, false}, {true, false, true, true, true, true, true, false, true, true}},
        {{N::Same, true, true, true, true, true}, {false, false, false, true, true, true, true, true, false, true}},
        {{N::Sequence, true, true, true, true, true}, {false, true, true, false, false, false, false, true, false, true}},
        {{N::Sequence, false, true, false, false, true}, {false, true, true, true, true, true, false, true, true, false}},
    };
    // Each field is compared on its own, so a failure names the control as well as the row.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const TBatchEnabling e = BatchEnabling(rows[i].in);
        const TBatchEnabling& x = rows[i].out;
        EXPECT_EQ(e.AddWord, x.AddWord) << i;
        EXPECT_EQ(e.AddSeq, x.AddSeq) << i;
        EXPECT_EQ(e.OnlyName, x.OnlyName) << i;
        EXPECT_EQ(e.Resize, x.Resize) << i;
        EXPECT_EQ(e.UseMacro, x.UseMacro) << i;
        EXPECT_EQ(e.ResizeGroupVisible, x.ResizeGroupVisible) << i;
        EXPECT_EQ(e.MacroGroupVisible, x.MacroGroupVisible) << i;
        EXPECT_EQ(e.WidthEdit, x.WidthEdit) << i;
        EXPECT_EQ(e.HeightEdit, x.HeightEdit) << i;
        EXPECT_EQ(e.AlignRadios, x.AlignRadios) << i;
    }
}

TEST(BatchPage, ListButtonsAtTheWidthBreakpoints)
{
    // The widths sit on both sides of each limit. Save loses its caption first, below 680, and
    // Load follows below 575; a button is 145 wide with its caption and 40 without.
    struct Row {
        int width;
        bool load, save;
        int loadW, saveW;
    } rows[] = {{900, true, true, 145, 145}, {680, true, true, 145, 145}, {679, true, false, 145, 40},
                {575, true, false, 145, 40}, {574, false, false, 40, 40}, {100, false, false, 40, 40}};
    for (const Row& r : rows) {
        const TBatchListButtons b = BatchListButtonsFor(r.width);
        EXPECT_EQ(b.LoadCaption, r.load) << r.width;
        EXPECT_EQ(b.SaveCaption, r.save) << r.width;
        EXPECT_EQ(b.LoadWidth, r.loadW) << r.width;
        EXPECT_EQ(b.SaveWidth, r.saveW) << r.width;
    }
}

TEST(BatchLists, SaveAndLoadWithMissingFilesNamed)
{
    QTemporaryDir photos;
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files.append(photos.filePath(QStringLiteral("фото %1.jpg").arg(i)));
        QFile f(files.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte and no picture: for the list it is enough that the file exists. The Cyrillic
        // names also have to come back unchanged.
        f.write("x");
    }
    QString error;
    ASSERT_TRUE(SaveBatchList(QStringLiteral("Отпуск 2026"), files, &error)) << error.toStdString();
    QStringList loaded, missing;
    // Saving takes a list name but loading takes a path, so BatchListPath turns the one into the
    // other.
    ASSERT_TRUE(LoadBatchList(BatchListPath(QStringLiteral("Отпуск 2026")), loaded, missing, &error));
    EXPECT_EQ(loaded, files);
    EXPECT_TRUE(missing.isEmpty());

    // Saved again under the same name: replaced. One file gone: named apart.
    ASSERT_TRUE(SaveBatchList(QStringLiteral("Отпуск 2026"), files.mid(1), &error));
    // Removed after saving, so the list still names the file. Loading succeeds all the same and
    // sorts the entries into present and missing; the three names left in loaded from the first
    // call must be gone.
    QFile::remove(files[2]);
    ASSERT_TRUE(LoadBatchList(BatchListPath(QStringLiteral("Отпуск 2026")), loaded, missing, &error));
    EXPECT_EQ(loaded, QStringList{files[1]});
    EXPECT_EQ(missing, QStringList{files[2]});

    // A list that does not exist is a failure, unlike a list with missing files.
    EXPECT_FALSE(LoadBatchList(BatchListPath(QStringLiteral("нет такого")), loaded, missing, &error));
}

TEST(BatchLists, NamesThatAreNotPlainFileNamesAreRefused)
{
    // Empty, blank, with separators, the parent folder, a control character and 300 characters
    // long: each stands for its own reason to refuse.
    const QStringList bad = {QString(), QStringLiteral("  "), QStringLiteral("../escape"), QStringLiteral("a/b"),
                             QStringLiteral("a\\b"), QStringLiteral(".."), QStringLiteral("bell\x07"),
                             QString(300, QLatin1Char('x'))};
    for (const QString& name : bad) {
        QString error;
        // The list holds one file, so the refusal comes from the name and not from an empty list.
        EXPECT_FALSE(SaveBatchList(name, {QStringLiteral("/x.jpg")}, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // Refusing has to come before writing: nothing may appear beside the batch folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(BatchFolder()).filePath(QStringLiteral("../escape"))));
    // The counterpart: spaces, brackets and Cyrillic letters are allowed.
    EXPECT_TRUE(CheckBatchListName(QStringLiteral("Новый пакет (2)")));
}
