// The soft join and the finish: which photos fade and where, the strips, the
// turned mask, the merged bottom row, the seam rectangles of the result, and
// the joined picture made by the window at its full size.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "compositions/join/JoinFinish.h"
#include "compositions/join/JoinSoftMask.h"
#include "compositions/join/TFormJoinImages.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"

#include "JoinTestPhotos.h"

namespace {

using C = TJoinComposition;
using E = TSoftEdge;

TEST(JoinSoftMask, EdgesOfEveryLayout)
{
    struct Case {
        C c;
        int n, idx;
        std::vector<TSoftEdgeOf> edges;
    };
    const Case cases[] = {
        {C::jocoHoriz, 2, 0, {{E::Right, 1}}},
        {C::jocoHoriz, 2, 1, {}},
        {C::jocoHoriz, 3, 1, {{E::Right, 2}, {E::Left, 0}}},
        {C::jocoHoriz, 3, 0, {}},
        {C::jocoVert, 2, 0, {{E::Bottom, 1}}},
        {C::jocoVert, 3, 1, {{E::Bottom, 2}, {E::Top, 0}}},
        {C::jocoVert, 3, 2, {}},
        {C::jocoSquareFit, 4, 1, {{E::Left, 0}}},
        {C::jocoSquareCrop, 4, 3, {{E::Left, 2}}},
        {C::jocoSquareCrop, 4, 2, {}},
        {C::jocoSquareCrop, 4, 0, {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(SoftMaskEdges(k.c, k.n, k.idx), k.edges) << int(k.c) << " " << k.n << " " << k.idx;
}

TEST(JoinSoftMask, StripsAlongEachEdge)
{
    struct Case {
        E edge;
        int w, h, nw, nh, p;
        QRect strip;
    };
    const Case cases[] = {
        {E::Right, 400, 300, 600, 300, 20, QRect(320, 0, 80, 300)},   // the narrower photo counts
        {E::Right, 400, 300, 250, 300, 20, QRect(350, 0, 50, 300)},
        {E::Left, 400, 300, 600, 300, 25, QRect(0, 0, 100, 300)},
        {E::Bottom, 400, 300, 400, 200, 10, QRect(0, 280, 400, 20)},
        {E::Top, 400, 300, 400, 500, 50, QRect(0, 0, 400, 150)},
        {E::Right, 10, 10, 10, 10, 25, QRect(8, 0, 2, 10)},  // 2.5 rounds to the even 2
    };
    for (const Case& k : cases)
        EXPECT_EQ(GetSoftMaskRect(k.edge, k.w, k.h, k.nw, k.nh, k.p), k.strip) << int(k.edge);
}

// The mask's intensity near a point.
int Level(const TBitmap32& b, int x, int y)
{
    return MaskIntensity(b.Pixel(x, y));
}

TEST(JoinSoftMask, TurnedMaskIsDarkTowardsTheNeighbour)
{
    const TBitmap32 ramp = JoinMaskRamp(64, 8);
    EXPECT_EQ(Level(ramp, 0, 0), 255);
    EXPECT_EQ(Level(ramp, 63, 0), 0);
    const TBitmap32 left = TurnSoftMask(ramp, E::Left);
    EXPECT_LT(Level(left, 0, 3), Level(left, 63, 3));
    const TBitmap32 bottom = TurnSoftMask(ramp, E::Bottom);
    ASSERT_EQ(bottom.Width(), 8);
    ASSERT_EQ(bottom.Height(), 64);
    EXPECT_GT(Level(bottom, 3, 0), Level(bottom, 3, 63));
    const TBitmap32 top = TurnSoftMask(ramp, E::Top);
    EXPECT_LT(Level(top, 3, 0), Level(top, 3, 63));

    // Two strips of a middle photo: white in the middle, dark at both ends.
    const TBitmap32 mask = BuildSoftMask(ramp, 100, 20, {{E::Right, QRect(80, 0, 20, 20)}, {E::Left, QRect(0, 0, 20, 20)}});
    EXPECT_EQ(Level(mask, 50, 10), 255);
    EXPECT_LT(Level(mask, 99, 10), 20);
    EXPECT_LT(Level(mask, 0, 10), 20);
    EXPECT_GT(Level(mask, 81, 10), 200);
}

TEST(JoinSoftMask, BottomRowMergesPhotosTwoAndThree)
{
    TBitmap32 two(100, 50), three(100, 50);
    two.Clear(Color32(255, 0, 0));
    three.Clear(Color32(0, 0, 255));
    const TBitmap32 merged = MergeBottomRow(two, three, 100, 50, 100, 50, 20);
    ASSERT_EQ(merged.Width(), 180);
    ASSERT_EQ(merged.Height(), 50);
    EXPECT_EQ(merged.Pixel(10, 25), Color32(255, 0, 0));
    EXPECT_EQ(merged.Pixel(170, 25), Color32(0, 0, 255));
    EXPECT_EQ(merged.Pixel(170, 25) >> 24, 255u);
}

TEST(JoinDrawRects, SeamRulesCloseTheGaps)
{
    // 2 x 2 "Заполнить", cells with fractional edges and no spacing: the
    // rectangles tile the page.
    const std::vector<TLayerRect> cells = {
        {0, 0, 100.4, 80.6}, {100.7, 0.2, 200, 80.6}, {0.3, 80.9, 100.2, 160}, {100.6, 80.7, 200, 160}};
    const auto crop = JoinDrawRects(C::jocoSquareCrop, cells, false, false);
    EXPECT_EQ(crop[0], QRect(QPoint(0, 0), QPoint(99, 80)));
    EXPECT_EQ(crop[1], QRect(QPoint(101, 0), QPoint(199, 80)));  // round(100.7 - 100.4) <= 1: its own left
    EXPECT_EQ(crop[2], QRect(QPoint(0, 81), QPoint(99, 159)));
    EXPECT_EQ(crop[3], QRect(QPoint(100, 81), QPoint(199, 159)));
    // With spacing the cells keep their own gaps.
    const auto spaced = JoinDrawRects(C::jocoSquareCrop, cells, false, true);
    EXPECT_EQ(spaced[2].top(), 81);
    EXPECT_EQ(spaced[3].left(), 101);
    // "Уместить": photo 3 starts where photo 2 ends.
    const std::vector<TLayerRect> fit = {{0, 0, 100, 80}, {104, 0, 200, 80}, {0, 80, 120, 160}, {118, 80, 200, 160}};
    const auto f = JoinDrawRects(C::jocoSquareFit, fit, false, false);
    EXPECT_EQ(f[1].left(), 100);  // a gap of 4 with no spacing is closed
    EXPECT_EQ(f[3].left(), 120);
    // With the soft join every layer keeps its own rectangle.
    const auto soft = JoinDrawRects(C::jocoSquareFit, fit, true, false);
    EXPECT_EQ(soft[1].left(), 104);
    // A row shares the lowest layer's top and bottom; a column its sides.
    const std::vector<TLayerRect> row = {{0, 0, 100, 50.4}, {100, 0.3, 180, 50}};
    EXPECT_EQ(JoinDrawRects(C::jocoHoriz, row, false, false)[1], QRect(QPoint(100, 0), QPoint(179, 49)));
    const std::vector<TLayerRect> col = {{0, 0, 100.6, 50}, {0.4, 50, 100, 90}};
    EXPECT_EQ(JoinDrawRects(C::jocoVert, col, false, false)[1], QRect(QPoint(0, 50), QPoint(100, 89)));
}

// ---- The finish through the window -------------------------------------------------

struct JoinFinish : ::testing::Test {
    QTemporaryDir dir;
    qvtest::ScriptedDialogs dialogs;

    void SetUp() override { qvtest::PrepareProgramRun(); }

    QStringList Photos(int n, int w, int h)
    {
        const QColor colors[4] = {Qt::red, Qt::blue, Qt::green, Qt::yellow};
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << jointest::WritePhoto(dir, QString("big%1.jpg").arg(i), w, h, colors[i]);
        return out;
    }

    void ToEdgePage(TFormJoinImages& form, const QStringList& files)
    {
        TDialogAnswer a;
        a.result = mrOk;
        a.files = files;
        dialogs.Answer(a);
        form.BtnAddImage->click();
        form.NextButton->click();
        ASSERT_EQ(form.AcivePageNum(), 1);
    }

    TBitmap32 Finish(TFormJoinImages& form)
    {
        TBitmap32 result;
        QString error;
        form.OnFinish = [&](TFormJoinImages& f) { return RunJoinFinish(f, result, &error); };
        form.NextButton->click();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        return result;
    }
};

TEST_F(JoinFinish, TwoPhotosInARowGiveTheLimitedResult)
{
    TFormJoinImages form;
    ToEdgePage(form, Photos(2, 4000, 3000));
    form.NextButton->click();
    ASSERT_EQ(form.AcivePageNum(), 2);
    const TBitmap32 result = Finish(form);
    EXPECT_EQ(result.Width(), 5000);
    EXPECT_EQ(result.Height(), 1875);
    EXPECT_TRUE(jointest::Near(jointest::ColorAt(result, 100, 900), Qt::red));
    EXPECT_TRUE(jointest::Near(jointest::ColorAt(result, 4900, 900), Qt::blue));
}

TEST_F(JoinFinish, MarginsKeepTheWholeResultNearTheLimit)
{
    TFormJoinImages form;
    ToEdgePage(form, Photos(2, 4000, 3000));
    form.NextButton->click();
    for (QSpinBox* box : {form.FieldTop, form.FieldBottom, form.FieldLeft, form.FieldRight})
        box->setValue(10);
    form.TimerAddFieldsAndOffsetsTimer();
    const TBitmap32 result = Finish(form);
    EXPECT_NEAR(result.Width(), 5000, 1);
    EXPECT_TRUE(jointest::Near(jointest::ColorAt(result, 2, 2), Qt::white));
}

TEST_F(JoinFinish, SoftJoinNarrowsTheCanvasAndBlendsTheSeam)
{
    TFormJoinImages form;
    ToEdgePage(form, Photos(2, 4000, 3000));
    form.NextButton->click();
    for (QSpinBox* box : {form.FieldTop, form.FieldBottom, form.FieldLeft, form.FieldRight, form.FieldOffsetAll})
        box->setValue(0);
    form.TimerAddFieldsAndOffsetsTimer();
    const double plain = form.Manager().Placement.CanvasW;
    EXPECT_NEAR(plain, 2000, 1e-9);
    form.OffsetSoftUse->click();
    ASSERT_TRUE(form.OffsetSoftUse->isChecked());
    ASSERT_EQ(form.FieldOffsetSoftAll->value(), 20);
    // 20 % of the narrower photo (a cell of half the canvas) overlaps.
    EXPECT_NEAR(form.Manager().Placement.CanvasW, plain - 0.2 * plain / 2, 1);
    const TBitmap32 result = Finish(form);
    EXPECT_NEAR(result.Width(), 5000, 1);
    // Across the seam the row runs monotonically from red to blue, without
    // a jump of more than a few levels.
    const int y = result.Height() / 2;
    int red = 256, blue = -1, steps = 0;
    for (int x = 0; x < result.Width(); ++x) {
        const QColor c = jointest::ColorAt(result, x, y);
        EXPECT_LE(c.red(), red + 8) << x;
        EXPECT_GE(c.blue(), blue - 8) << x;
        if (c.red() > 20 && c.red() < 235)
            ++steps;
        red = std::min(red, c.red());
        blue = std::max(blue, c.blue());
    }
    EXPECT_GT(steps, 200);  // a wide blend, not a hard seam
    EXPECT_TRUE(jointest::Near(jointest::ColorAt(result, 10, y), Qt::red));
    EXPECT_TRUE(jointest::Near(jointest::ColorAt(result, result.Width() - 10, y), Qt::blue));
}

TEST_F(JoinFinish, SquareFillWithSoftJoinLeavesNoUncoveredStrip)
{
    TFormJoinImages form;
    ToEdgePage(form, Photos(4, 800, 600));
    form.RBPreviewCrop->click();
    form.NextButton->click();
    form.OffsetSoftUse->click();
    const TBitmap32 result = Finish(form);
    ASSERT_FALSE(result.Empty());
    // No white (the background) anywhere inside: every pixel is covered.
    int white = 0;
    for (int y = 0; y < result.Height(); y += 7)
        for (int x = 0; x < result.Width(); x += 7)
            if (jointest::Near(jointest::ColorAt(result, x, y), Qt::white, 20))
                ++white;
    EXPECT_EQ(white, 0);
    // The top row blends from red into blue without a hard step, and the
    // bottom row from green into yellow.
    auto smooth = [&](int y, auto channel) {
        int worst = 0;
        for (int x = 1; x < result.Width(); ++x)
            worst = std::max(worst, std::abs(channel(jointest::ColorAt(result, x, y)) -
                                             channel(jointest::ColorAt(result, x - 1, y))));
        return worst;
    };
    EXPECT_LT(smooth(result.Height() / 8, [](QColor c) { return c.red(); }), 20);
    EXPECT_LT(smooth(result.Height() * 7 / 8, [](QColor c) { return c.green(); }) +
                  smooth(result.Height() * 7 / 8, [](QColor c) { return c.red(); }),
              40);
    // Down the middle column the top row fades into the bottom row.
    int worst = 0;
    for (int y = 1; y < result.Height(); ++y)
        worst = std::max(worst, std::abs(jointest::ColorAt(result, 5, y).green() -
                                         jointest::ColorAt(result, 5, y - 1).green()));
    EXPECT_LT(worst, 20);
    // The corners keep their photos.
    EXPECT_TRUE(jointest::Near(jointest::ColorAt(result, 5, 5), Qt::red, 30));
    EXPECT_TRUE(jointest::Near(jointest::ColorAt(result, result.Width() - 5, result.Height() - 5), Qt::yellow, 30));
}

TEST_F(JoinFinish, SquareFillWithoutSpacingShowsNoBackgroundLine)
{
    TFormJoinImages form;
    ToEdgePage(form, Photos(4, 803, 601));
    form.RBPreviewCrop->click();
    form.NextButton->click();
    form.FieldOffsetAll->setValue(0);
    form.TimerAddFieldsAndOffsetsTimer();
    const TBitmap32 result = Finish(form);
    ASSERT_FALSE(result.Empty());
    int white = 0;
    for (int y = 0; y < result.Height(); ++y)
        for (int x : {result.Width() / 2 - 1, result.Width() / 2, result.Width() / 2 + 1})
            if (jointest::Near(jointest::ColorAt(result, x, y), Qt::white, 20))
                ++white;
    for (int x = 0; x < result.Width(); ++x)
        for (int y : {result.Height() / 2 - 1, result.Height() / 2, result.Height() / 2 + 1})
            if (jointest::Near(jointest::ColorAt(result, x, y), Qt::white, 20))
                ++white;
    EXPECT_EQ(white, 0);
}

}  // namespace
