// The join window's photo layers: building them from files, the small
// previews of the choice page, the shuffle keeping its parallel lists in
// step, unreadable photos, and the placement on the edge page.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <deque>

#include <exiv2/exiv2.hpp>

#include "compositions/join/ImageLayerManager.h"
#include "platform/gr32/TImgView32.h"

#include "JoinTestPhotos.h"

namespace {

using jointest::ColorAt;
using jointest::Near;
using jointest::WritePhoto;
using C = TJoinComposition;

const QColor kColors[4] = {QColor(220, 30, 30), QColor(30, 30, 220), QColor(30, 200, 30), QColor(230, 200, 20)};

struct JoinLayers : ::testing::Test {
    QTemporaryDir dir;
    TImgView32 view;
    TImageLayerManager manager{&view};

    // Adds photos of the given sizes, photo i in kColors[i].
    void AddPhotos(const std::vector<QSize>& sizes)
    {
        for (size_t i = 0; i < sizes.size(); ++i)
            ASSERT_GE(manager.AddLayerAsPreview(WritePhoto(dir, QString("p%1.jpg").arg(i), sizes[i].width(),
                                                           sizes[i].height(), kColors[i])),
                      0);
    }
    // Which photo (by colour) a bitmap shows at its middle; -1 for none.
    static int PhotoOf(const TBitmap32& b, int x, int y)
    {
        const QColor c = ColorAt(b, x, y);
        for (int i = 0; i < 4; ++i)
            if (Near(c, kColors[i]))
                return i;
        return -1;
    }
    static int PhotoOf(const TBitmap32& b) { return b.Empty() ? -1 : PhotoOf(b, b.Width() / 2, b.Height() / 2); }
    int LayerPhoto(int slot) const
    {
        const TClipImageLayer* layer = manager.Slot(slot).Layer;
        return layer ? PhotoOf(layer->Bitmap()) : -1;
    }
};

TEST_F(JoinLayers, RowOfTwoBuildsLayersCellsAndPreviews)
{
    AddPhotos({{400, 300}, {300, 400}});
    ASSERT_TRUE(manager.CreateLayersFromPreview());
    EXPECT_EQ(manager.JoinComposition, C::jocoHoriz);
    EXPECT_TRUE(manager.Choice.Horiz);
    EXPECT_EQ(manager.MassSizes, (std::vector<TSizeRecord>{{400, 300}, {300, 400}}));
    // 400 x 300 and 225 x 300 side by side.
    EXPECT_EQ(view.Bitmap().Width(), 625);
    EXPECT_EQ(view.Bitmap().Height(), 300);
    ASSERT_EQ(view.Layers().Count(), 2);
    const auto rects = manager.LayerRects();
    EXPECT_DOUBLE_EQ(rects[0].Right, 400);
    EXPECT_DOUBLE_EQ(rects[1].Left, 400);
    EXPECT_DOUBLE_EQ(rects[1].Right, 625);
    EXPECT_EQ(LayerPhoto(0), 0);
    EXPECT_EQ(LayerPhoto(1), 1);
    EXPECT_EQ(manager.Slot(1).Layer->FileName(), manager.Slot(1).FileName);

    // The row preview: 150 wide, photo 0 on the left, photo 1 on the right.
    const TBitmap32& row = manager.Preview(TJoinPreviewKind::Horiz);
    EXPECT_EQ(row.Width(), 150);
    EXPECT_EQ(row.Height(), 72);
    EXPECT_EQ(PhotoOf(row, 40, 36), 0);
    EXPECT_EQ(PhotoOf(row, 130, 36), 1);
    // Its partner, the column, is drawn too: photo 0 on top.
    const TBitmap32& col = manager.Preview(TJoinPreviewKind::Vert);
    ASSERT_FALSE(col.Empty());
    EXPECT_EQ(col.Height(), 150);
    EXPECT_EQ(PhotoOf(col, col.Width() / 2, 20), 0);
    EXPECT_EQ(PhotoOf(col, col.Width() / 2, 130), 1);
    EXPECT_EQ(manager.PreviewThumbs(0).size(), 2u);
    EXPECT_EQ(manager.PreviewThumbs(1).size(), 2u);
    EXPECT_TRUE(manager.Preview(TJoinPreviewKind::Crop).Empty());

    // Choosing the column lays the layers one above the other.
    manager.Choice = {false, true, false, false};
    manager.ReCalcPageSizes();
    manager.SetClipLayerLocationForAll(true);
    EXPECT_EQ(manager.JoinComposition, C::jocoVert);
    const auto col2 = manager.LayerRects();
    EXPECT_DOUBLE_EQ(col2[1].Top, col2[0].Bottom);
    EXPECT_EQ(view.Bitmap().Width(), 400);
}

TEST_F(JoinLayers, FourPhotosFillAndFitPreviews)
{
    AddPhotos({{400, 300}, {300, 400}, {400, 400}, {200, 400}});
    ASSERT_TRUE(manager.CreateLayersFromPreview());
    EXPECT_EQ(manager.JoinComposition, C::jocoSquareFit);
    // "Заполнить": four equal cells, each a quarter of its preview, each
    // photo cut to it.
    const auto& crop = manager.PreviewThumbs(1);
    ASSERT_EQ(crop.size(), 4u);
    const TBitmap32& cropPreview = manager.Preview(TJoinPreviewKind::Crop);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(crop[size_t(i)].Dest.width(), cropPreview.Width() / 2.0, 1) << i;
        EXPECT_NEAR(crop[size_t(i)].Dest.height(), cropPreview.Height() / 2.0, 1) << i;
        EXPECT_EQ(PhotoOf(cropPreview, crop[size_t(i)].Dest.center().x(), crop[size_t(i)].Dest.center().y()), i);
    }
    // "Уместить": every cell keeps its photo's proportions.
    const auto& fit = manager.PreviewThumbs(0);
    ASSERT_EQ(fit.size(), 4u);
    const double ratios[4] = {400 / 300.0, 300 / 400.0, 1.0, 0.5};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(double(fit[size_t(i)].Dest.width()) / fit[size_t(i)].Dest.height(), ratios[i], 0.08) << i;

    // Filling: every layer is exactly a quarter of the page.
    manager.Choice.SquareCrop = true;
    manager.ReCalcPageSizes();
    manager.SetClipLayerLocationForAll(true);
    EXPECT_EQ(manager.JoinComposition, C::jocoSquareCrop);
    for (const TLayerRect& r : manager.LayerRects()) {
        EXPECT_DOUBLE_EQ(r.Width(), manager.Page.PageWidth / 2);
        EXPECT_DOUBLE_EQ(r.Height(), manager.Page.PageHeight / 2);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(LayerPhoto(i), i);
}

TEST_F(JoinLayers, ShuffleKeepsSizesLayersAndPreviewsInStep)
{
    AddPhotos({{400, 300}, {300, 400}, {500, 250}});
    ASSERT_TRUE(manager.CreateLayersFromPreview());
    const auto sizes = manager.MassSizes;
    // d = 0, e = 2, Random(2) = 0: every photo one place towards the start.
    auto draws = std::make_shared<std::deque<int>>(std::deque<int>{0, 2, 0});
    manager.Random = [draws](int) {
        const int v = draws->front();
        draws->pop_front();
        return v;
    };
    manager.Shuffle();
    EXPECT_TRUE(draws->empty());
    const std::vector<int> expected{1, 2, 0};
    for (int pos = 0; pos < 3; ++pos) {
        const int photo = expected[size_t(pos)];
        EXPECT_EQ(manager.MassSizes[size_t(pos)], sizes[size_t(photo)]) << pos;
        EXPECT_EQ(LayerPhoto(pos), photo) << pos;
        EXPECT_EQ(PhotoOf(manager.PreviewThumbs(0)[size_t(pos)].Bitmap), photo) << pos;
        EXPECT_EQ(PhotoOf(manager.PreviewThumbs(1)[size_t(pos)].Bitmap), photo) << pos;
        // The file names stay in list order; the layers carry their own.
        EXPECT_EQ(manager.Slot(pos).FileName, dir.filePath(QString("p%1.jpg").arg(pos)));
        EXPECT_EQ(manager.Slot(pos).Layer->FileName(), dir.filePath(QString("p%1.jpg").arg(photo)));
    }
    // The layers sit in their new cells, left to right, and the previews show the new order.
    const auto rects = manager.LayerRects();
    EXPECT_DOUBLE_EQ(rects[1].Left, rects[0].Right);
    EXPECT_DOUBLE_EQ(rects[2].Left, rects[1].Right);
    const TBitmap32& row = manager.Preview(TJoinPreviewKind::Horiz);
    EXPECT_EQ(PhotoOf(row, 3, row.Height() / 2), 1);
    EXPECT_EQ(PhotoOf(row, row.Width() - 3, row.Height() / 2), 0);
    EXPECT_EQ(manager.Page.MaxPageW, TJoinPage::kEditLimit);
}

TEST_F(JoinLayers, TwoShufflesOfTwoPhotosRestoreTheOrder)
{
    AddPhotos({{400, 300}, {300, 400}});
    ASSERT_TRUE(manager.CreateLayersFromPreview());
    manager.Shuffle();
    EXPECT_EQ(LayerPhoto(0), 1);
    EXPECT_EQ(manager.MassSizes[0], (TSizeRecord{300, 400}));
    manager.Shuffle();
    EXPECT_EQ(LayerPhoto(0), 0);
    EXPECT_EQ(LayerPhoto(1), 1);
    EXPECT_EQ(manager.MassSizes[0], (TSizeRecord{400, 300}));
}

TEST_F(JoinLayers, UnreadablePhotosAreRemovedAndNamed)
{
    AddPhotos({{400, 300}, {300, 400}});
    const QString broken = dir.filePath("broken.jpg");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    ASSERT_EQ(manager.AddLayerAsPreview(broken), 2);
    const QString gone = WritePhoto(dir, "gone.png", 50, 50, Qt::white);
    ASSERT_EQ(manager.AddLayerAsPreview(gone), 3);
    EXPECT_EQ(manager.AddLayerAsPreview(WritePhoto(dir, "fifth.png", 50, 50, Qt::white)), -1);
    EXPECT_EQ(manager.LayersNilCount(), 0);
    QFile::remove(gone);

    QStringList unreadable;
    ASSERT_TRUE(manager.CreateLayersFromPreview(&unreadable));
    EXPECT_EQ(unreadable, (QStringList{broken, gone}));
    ASSERT_EQ(manager.LayersCount(), 2);
    // Slots and layers stay paired.
    EXPECT_EQ(LayerPhoto(0), 0);
    EXPECT_EQ(LayerPhoto(1), 1);
    EXPECT_EQ(view.Layers().Count(), 2);
    EXPECT_EQ(manager.JoinComposition, C::jocoHoriz);
}

// A photo stored sideways joins by its upright size, and its layer shows it upright.
TEST_F(JoinLayers, SidewaysPhotosJoinUpright)
{
    AddPhotos({{400, 300}});
    const QString sideways = WritePhoto(dir, "sideways.jpg", 400, 300, kColors[1]);
    {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(sideways).toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = uint16_t(6);
        image->writeMetadata();
    }
    ASSERT_EQ(manager.AddLayerAsPreview(sideways), 1);
    ASSERT_TRUE(manager.CreateLayersFromPreview());
    EXPECT_EQ(manager.MassSizes[1], (TSizeRecord{300, 400}));
    const TClipImageLayer* layer = manager.Slot(1).Layer;
    EXPECT_LT(layer->ScreenCopy.Width(), layer->ScreenCopy.Height());
    EXPECT_NEAR(layer->Location().Width() / layer->Location().Height(), 0.75, 1e-9);
}

TEST_F(JoinLayers, EdgePagePlacementAndBack)
{
    AddPhotos({{400, 300}, {400, 300}});
    ASSERT_TRUE(manager.CreateLayersFromPreview());
    manager.SaveRectsAndStack();
    EXPECT_EQ(view.Layers().IndexOf(manager.Slot(0).Layer), 1);  // photo 0 raised for the soft join
    TJoinFields f;
    f.Left = f.Right = f.Top = f.Bottom = 10;
    f.OffsetV = 5;
    manager.AddFieldsAndOffsets(f, false);
    manager.RefreshForEdgePage();
    EXPECT_EQ(view.Bitmap().Width(), 800 + 20 + 5);
    EXPECT_EQ(view.Bitmap().Height(), 320);
    const auto rects = manager.LayerRects();
    EXPECT_DOUBLE_EQ(rects[0].Left, 10);
    EXPECT_DOUBLE_EQ(rects[1].Left, 415);
    EXPECT_EQ(LayerPhoto(1), 1);
    EXPECT_EQ(ColorAt(view.Bitmap(), 2, 2), QColor(Qt::white));

    manager.BackToChoicePage();
    EXPECT_EQ(view.Bitmap().Width(), 800);
    EXPECT_DOUBLE_EQ(manager.LayerRects()[1].Left, 400);
}

}  // namespace
