// The montage model without a window: adding layers and their work copies,
// the records, sizing, turning, cutting out, duplicating and deleting.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "compositions/montage/MontageHistory.h"
#include "compositions/montage/MontageModel.h"
#include "compositions/montage/MontageWorkFiles.h"
#include "platform/imagesuite/BitmapConversions.h"

namespace {

// Screen sizes handed to the model, which derives its work-copy limits from them: 1344 x 756 for
// this one. Tests that need a reduced copy use it with large pictures; tests that check exact
// placement on a 1200 x 800 background take the larger screen, since 800 rows exceed 756.
const QSize kScreen(1920, 1080);
// Work-copy limits 1792 x 1008: a 1200 x 800 background is read as it is.
const QSize kLargeScreen(2560, 1440);

TBitmap32 Picture(int w, int h, TColor32 colour = Color32(90, 140, 200))
{
    TBitmap32 bmp(w, h);
    bmp.Clear(colour);
    return bmp;
}

// Keeps source pictures in a temporary folder of its own for each test. The model is not given
// this folder and puts its copies in its work folder, so a path tells whether a layer reads the
// source or a copy.
class MontageModelTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Write(const QString& name, int w, int h, TColor32 colour = Color32(90, 140, 200))
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(SaveBitmap32ToFile(Picture(w, h, colour), path));
        return path;
    }
    // Drops the folder, so that expectations on work files name just the base name, number and
    // extension.
    static QString FileName(const QString& path) { return QFileInfo(path).fileName(); }
};

TEST_F(MontageModelTest, WorkCopyOnlyForPicturesLargerThanTheLimits)
{
    TMontageModel m(kScreen);
    EXPECT_EQ(m.MinPrevWidth(), 1344);
    EXPECT_EQ(m.MinPrevHeight(), 756);
    const QString big = Write("big.jpg", 4000, 3000);
    const QString small = Write("small.png", 1000, 700);
    QString error;
    ASSERT_TRUE(m.AddLayer(big, TAddFileLocation::aflExplorer, &error)) << error.toStdString();
    EXPECT_EQ(m.Canvas.Layers[0].Bitmap.Width(), 1344);
    EXPECT_EQ(m.Canvas.Layers[0].Bitmap.Height(), 1008);
    // The copy's name is the source's base name, a number and the extension. The layer reads this
    // file, while LoadingFile(true) leads back to the 4000 x 3000 source.
    EXPECT_EQ(m.ImgMass[0]->FLoadingFile, m.WorkFolder() + "big0.jpg");
    EXPECT_EQ(m.ImgMass[0]->LoadingFile(true), big);  // the full-size render reads the source
    EXPECT_EQ(m.ImgMass[0]->Name, "big.jpg");
    ASSERT_TRUE(m.AddLayer(small, TAddFileLocation::aflBackground, &error));
    // A layered PSD comes in flattened through the suite's reader.
    const QString psd = Write("flat.psd", 300, 200, Color32(12, 34, 56));
    ASSERT_TRUE(m.AddLayer(psd, TAddFileLocation::aflExplorer, &error)) << error.toStdString();
    EXPECT_EQ(m.Canvas.Layers[2].Bitmap.Pixel(10, 10), Color32(12, 34, 56));
    EXPECT_EQ(m.ImgMass[2]->FLoadingFile, psd);
    EXPECT_EQ(m.ImgMass[1]->FLoadingFile, small);
    // The bitmap keeps the 1000 pixels of its file; fitting a layer to the background changes its
    // shown size, not its pixels.
    EXPECT_EQ(m.Canvas.Layers[1].Bitmap.Width(), 1000);
    EXPECT_EQ(m.ImgMass[1]->Name, "Фон small.png");
}

TEST_F(MontageModelTest, WorkFileNamesTakeTheFirstFreeNumber)
{
    TMontageModel m(kScreen);
    m.MainPicture = Picture(2000, 1500);
    const QString sky = Write("sky.png", 2000, 1000);
    // The name MainImg stands for the picture in memory set above, not for a file on disk. At 2000
    // x 1500 it exceeds the limits, so it gets a work file like any large source.
    ASSERT_TRUE(m.AddLayer("MainImg", TAddFileLocation::aflMain, nullptr));
    ASSERT_TRUE(m.AddLayer(sky, TAddFileLocation::aflClipart, nullptr));
    // The same source again: sky0.png is taken by the previous layer, so the copy goes to sky1.png
    // and does not overwrite it.
    ASSERT_TRUE(m.AddLayer(sky, TAddFileLocation::aflTexture, nullptr));
    ASSERT_EQ(m.ImgMass.size(), 3u);
    EXPECT_EQ(FileName(m.ImgMass[0]->FLoadingFile), "MainImg0.jpg");
    EXPECT_EQ(m.ImgMass[0]->OriginalFile, "MainImg");
    EXPECT_EQ(m.ImgMass[0]->Name, "Исходное фото");
    EXPECT_EQ(FileName(m.ImgMass[1]->FLoadingFile), "sky0.png");
    EXPECT_EQ(FileName(m.ImgMass[2]->FLoadingFile), "sky1.png");
    EXPECT_EQ(m.ImgMass[1]->Name, "Украшение sky.png");
    EXPECT_EQ(m.ImgMass[2]->Name, "Текстура sky.png");
    // The first record's thumbnail is the icon of the main-picture item.
    EXPECT_EQ(m.MainImgIcon.Width(), 32);
    EXPECT_EQ(m.MainImgIcon.Pixel(0, 0), clBlack32);
    // The 2000 x 1500 picture gives a 32 x 24 thumbnail, centred on a black 32 x 32 icon with (32
    // - 24) / 2 = 4 rows above it. Icon row 16 is therefore thumbnail row 12, and (0, 0) lies in
    // the black band.
    EXPECT_EQ(m.MainImgIcon.Pixel(16, 16), m.ImgMass[0]->TagBtmSel.Pixel(16, 16 - (32 - m.ImgMass[0]->TagBtmSel.Height()) / 2));
}

TEST_F(MontageModelTest, ThumbnailsFitThirtyTwoOnBothBackgrounds)
{
    TMontageModel m(kScreen);
    TBitmap32 half = Picture(100, 50, Color32(255, 0, 0, 0));  // transparent
    const QString path = dir.filePath("clear.png");
    ASSERT_TRUE(SaveBitmap32ToFile(half, path));
    ASSERT_TRUE(m.AddLayer(path, TAddFileLocation::aflExplorer, nullptr));
    const TTagBitmap& r = *m.ImgMass[0];
    EXPECT_EQ(r.TagBtmSel.Width(), 32);
    EXPECT_EQ(r.TagBtmSel.Height(), 16);
    // The picture is fully transparent, so what shows is the thumbnail's own background: blue in
    // TagBtmSel and white in TagBtmSimp. The mask drops the alpha byte, which is not part of the
    // check.
    EXPECT_EQ(r.TagBtmSel.Pixel(5, 5) & 0xFFFFFFu, Color32(51, 153, 255) & 0xFFFFFFu);
    EXPECT_EQ(r.TagBtmSimp.Pixel(5, 5) & 0xFFFFFFu, 0xFFFFFFu);
}

TEST_F(MontageModelTest, UpperLayersArePlacedAtHalfTheBackgroundAndCentred)
{
    TMontageModel m(kLargeScreen);
    ASSERT_TRUE(m.AddLayer(Write("bg.png", 1200, 800), TAddFileLocation::aflBackground, nullptr));
    ASSERT_TRUE(m.AddLayer(Write("land.png", 300, 200), TAddFileLocation::aflExplorer, nullptr));
    ASSERT_TRUE(m.AddLayer(Write("port.png", 200, 300), TAddFileLocation::aflExplorer, nullptr));
    const TMontageLayer& bg = m.Canvas.Layers[0];
    EXPECT_TRUE(bg.Locked);
    EXPECT_FALSE(bg.ShowFrame);
    const TMontageLayer& land = m.Canvas.Layers[1];
    // Half the background is a 600 x 400 box. The 300 x 200 picture fills it at twice its size and
    // is centred at (1200 - 600) / 2 = 300 and (800 - 400) / 2 = 200.
    EXPECT_EQ(land.Width, 600);
    EXPECT_EQ(land.Height, 400);
    EXPECT_EQ(land.PosX, 300);
    EXPECT_EQ(land.PosY, 200);
    EXPECT_FALSE(land.Locked);
    const TMontageLayer& port = m.Canvas.Layers[2];
    EXPECT_EQ(port.Height, 400);
    // The upright picture is limited by the box height: 200 * 400 / 300 = 266.7, rounded to 267.
    EXPECT_EQ(port.Width, 267);
    EXPECT_DOUBLE_EQ(m.ImgMass[1]->ResizeIdx, 2.0);
    // Three widths are kept apart: OldW is the shown one, CropW that of the picture after any
    // cut-out, and OriginalW that of the source.
    EXPECT_EQ(m.ImgMass[1]->OldW, 600);
    EXPECT_EQ(m.ImgMass[1]->CropW, 300);
    EXPECT_EQ(m.ImgMass[1]->OriginalW, 300);
    EXPECT_EQ(m.Canvas.CurrentLayer, 2);
}

TEST_F(MontageModelTest, UnreadableInputAddsNoLayerAndNoUndoPoint)
{
    TMontageModel m(kScreen);
    QFile psd(dir.filePath("broken.psd"));
    ASSERT_TRUE(psd.open(QIODevice::WriteOnly));
    // Starts like a PSD header and goes on with 0xFF bytes, so the signature fits but the contents
    // do not. The length is needed because the literal holds zero bytes.
    psd.write(QByteArray("8BPS\0\1\0\0\0\0\0\0\0\3", 14) + QByteArray(20, '\xFF'));
    psd.close();
    int rawCalls = 0;
    m.RawDeveloper = [&](const QString&, TRawDevelopment&, QString*) {
        ++rawCalls;
        return false;  // the dialog was cancelled
    };
    for (const QString& path : {dir.filePath("missing.jpg"), psd.fileName(), dir.filePath("shot.nef")}) {
        QString error;
        EXPECT_FALSE(m.AddLayer(path, TAddFileLocation::aflExplorer, &error)) << path.toStdString();
        // A cancelled development is the user's choice and not a failure to open, so the message
        // is expected for the other two paths alone.
        if (!path.endsWith(".nef")) {
            EXPECT_TRUE(error.startsWith("Невозможно открыть файл.")) << error.toStdString();
        }
        EXPECT_EQ(m.Canvas.LayersCount(), 0);
        EXPECT_TRUE(m.ImgMass.empty());
        EXPECT_EQ(m.History().GetItemsCount(), 0);
    }
    // The .nef path is the one that reaches the developer; the missing picture and the broken PSD
    // fail without it.
    EXPECT_EQ(rawCalls, 1);
    QString error;
    EXPECT_FALSE(m.AddLayer("MainImg", TAddFileLocation::aflMain, &error));  // no main picture
    EXPECT_EQ(m.History().GetItemsCount(), 0);
}

TEST_F(MontageModelTest, RawLayerKeepsItsDevelopmentAndWorkFile)
{
    TMontageModel m(kScreen);
    DlgOpenRAW::TPresetRecord used(QStringLiteral("TestMontage"));
    used.Gamma = 300;
    used.ExpoShift = 2;
    m.RawDeveloper = [&](const QString&, TRawDevelopment& out, QString*) {
        out.Picture = Picture(800, 600, Color32(10, 200, 30));
        out.Preset = used;
        return true;
    };
    const QString raw = dir.filePath("shot.nef");
    ASSERT_TRUE(m.AddLayer(raw, TAddFileLocation::aflExplorer, nullptr));
    const TTagBitmap& r = *m.ImgMass[0];
    EXPECT_TRUE(r.DasRAW);
    EXPECT_EQ(r.OriginalFile, raw);
    EXPECT_EQ(r.Name, "shot.nef");
    // 800 x 600 is within the limits, yet a work file is written, because the developed pixels
    // exist nowhere else.
    EXPECT_EQ(FileName(r.FLoadingFile), "shot0.jpg");
    // Unlike a reduced picture, whose full-size render goes back to the source, a RAW layer is
    // read from its developed file in both cases.
    EXPECT_EQ(r.LoadingFile(true), r.FLoadingFile);
    ASSERT_TRUE(r.MontagePresetRAW);
    EXPECT_EQ(*r.MontagePresetRAW, used);
    EXPECT_EQ(m.History().GetItemsCount(), 1);
    // The developed work file reads back as the same pixels.
    TBitmap32 back;
    ASSERT_TRUE(LoadMontagePicture(r.FLoadingFile, back, nullptr));
    EXPECT_EQ(back.Pixel(5, 5), Color32(10, 200, 30));
}

TEST_F(MontageModelTest, DuplicateMovesTowardsTheMiddleAndCopiesTheRecord)
{
    TMontageModel m(kLargeScreen);
    ASSERT_TRUE(m.AddLayer(Write("bg.png", 1200, 800), TAddFileLocation::aflBackground, nullptr));
    ASSERT_TRUE(m.AddLayer(Write("star.png", 100, 100), TAddFileLocation::aflClipart, nullptr));
    TTagBitmap& src = *m.ImgMass[1];
    src.Angle = 0;
    src.MaskEnabled = true;
    src.MaskFileName = "m.mask";
    src.SelectionStream = "sel";
    // Set by hand so that the duplicate has a preset to copy; the test later wants a second
    // object, since a shared one would let a change in one layer reach the other.
    src.MontagePresetRAW = std::make_unique<DlgOpenRAW::TPresetRecord>(QStringLiteral("p"));
    m.Canvas.Layers[1].PosX = 700;
    m.Canvas.Layers[1].PosY = 100;
    m.Canvas.Layers[1].Operation = 14;
    ASSERT_TRUE(m.DuplicateCurrentLayer());
    ASSERT_EQ(m.Canvas.LayersCount(), 3);
    // The star is shown at 400 x 400, so at (700, 100) its centre is (900, 300), right of and
    // above the background's (600, 400). The copy moves 60 left and 40 down, a twentieth of the
    // background's width and height.
    EXPECT_EQ(m.Canvas.Layers[2].PosX, 640);
    EXPECT_EQ(m.Canvas.Layers[2].PosY, 140);
    EXPECT_EQ(m.Canvas.Layers[2].Operation, 14);
    EXPECT_EQ(m.Canvas.CurrentLayer, 2);
    const TTagBitmap& copy = *m.ImgMass[2];
    EXPECT_EQ(copy.Index, 2);
    // src is still used after ImgMass has grown. It refers to the record behind the stored
    // pointer, not to a slot of the list.
    EXPECT_EQ(copy.Name, src.Name);
    EXPECT_EQ(copy.SelectionStream, "sel");
    EXPECT_EQ(copy.MaskFileName, "m.mask");
    ASSERT_TRUE(copy.MontagePresetRAW);
    EXPECT_NE(copy.MontagePresetRAW.get(), src.MontagePresetRAW.get());
    EXPECT_EQ(m.History().GetItemsCount(), 3);
}

TEST_F(MontageModelTest, DeleteRenumbersAndTheOnlyLayerEmptiesTheView)
{
    TMontageModel m(kScreen);
    ASSERT_TRUE(m.AddLayer(Write("a.png", 400, 300), TAddFileLocation::aflExplorer, nullptr));
    ASSERT_TRUE(m.AddLayer(Write("b.png", 100, 100), TAddFileLocation::aflExplorer, nullptr));
    ASSERT_TRUE(m.AddLayer(Write("c.png", 100, 100), TAddFileLocation::aflExplorer, nullptr));
    ASSERT_TRUE(m.DeleteLayer(1));
    ASSERT_EQ(m.ImgMass.size(), 2u);
    EXPECT_EQ(m.ImgMass[1]->Name, "c.png");
    // Index ties a record to its canvas layer, so c.png must move from 2 to 1 when the layer below
    // it goes; otherwise it would point past the last layer.
    EXPECT_EQ(m.ImgMass[1]->Index, 1);
    EXPECT_EQ(m.Canvas.LayersCount(), 2);
    ASSERT_TRUE(m.DeleteLayer(1));
    ASSERT_TRUE(m.DeleteLayer(0));
    EXPECT_EQ(m.Canvas.LayersCount(), 0);
    // With no layer left the flag says that the background is missing. The next picture then takes
    // that role: it is locked at index 0 and the flag is cleared.
    EXPECT_TRUE(m.FirstLayerMiss);
    ASSERT_TRUE(m.AddLayer(Write("d.png", 100, 80), TAddFileLocation::aflExplorer, nullptr));
    EXPECT_EQ(m.Canvas.LayersCount(), 1);
    EXPECT_EQ(m.ImgMass[0]->Index, 0);
    EXPECT_TRUE(m.Canvas.Layers[0].Locked);
    EXPECT_FALSE(m.FirstLayerMiss);
}

TEST_F(MontageModelTest, ResizedLayerIsNeverSmallerThanThirtyTwo)
{
    TMontageModel m(kScreen);
    ASSERT_TRUE(m.AddLayer(Write("bg.png", 1200, 800), TAddFileLocation::aflExplorer, nullptr));
    ASSERT_TRUE(m.AddLayer(Write("w.png", 100, 50), TAddFileLocation::aflExplorer, nullptr));
    TMontageLayer& l = m.Canvas.Layers[1];
    l.Width = 10;
    l.Height = 5;
    m.LayerResized(1);
    // The shorter side is raised from 5 to 32 and the other follows the 2 : 1 shape to 64.
    // ResizeIdx is the shown width over the picture's own, 64 / 100 = 0.64.
    EXPECT_EQ(l.Height, 32);
    EXPECT_EQ(l.Width, 64);
    EXPECT_DOUBLE_EQ(m.ImgMass[1]->ResizeIdx, 0.64);
    l.Width = 200;
    l.Height = 100;
    // LayerResizing marks a drag in progress and LayerResized ends it, clearing the mark and
    // storing the new width and scale, 200 / 100 = 2.
    m.LayerResizing(1);
    EXPECT_TRUE(m.ImgMass[1]->ResizeInAct);
    m.LayerResized(1);
    EXPECT_FALSE(m.ImgMass[1]->ResizeInAct);
    EXPECT_DOUBLE_EQ(m.ImgMass[1]->ResizeIdx, 2.0);
    EXPECT_EQ(m.ImgMass[1]->OldW, 200);
}

// A cut-out that keeps the left half and a masker that notes what it saw,
// to check the fixed order: cut out, then mask, then turn and scale.
struct HalfCutOut : TLayerCutOut {
    bool answer = true;
    int shownRuns = 0;
    bool Run(const TTagBitmap&, const TBitmap32& source, bool show, TCutOutResult& result) override
    {
        shownRuns += show;
        if (!answer)
            return false;
        result.Picture.SetSize(source.Width() / 2, source.Height());
        for (int y = 0; y < source.Height(); ++y)
            for (int x = 0; x < source.Width() / 2; ++x)
                result.Picture.SetPixel(x, y, source.Pixel(x, y));
        result.SelectionStream = "half";
        result.BorderBlurBarPosition = 4;
        return true;
    }
};
// Leaves the picture as it is and records its size, which tells at what stage the mask was
// applied.
struct NotingMasker : TLayerMasker {
    std::vector<QSize> seen;
    bool Apply(const TTagBitmap&, TBitmap32& picture) override
    {
        seen.emplace_back(picture.Width(), picture.Height());
        return true;
    }
};

TEST_F(MontageModelTest, TurningStartsFromTheCutOutAndMaskedSourceAndKeepsTheCentre)
{
    TMontageModel m(kScreen);
    auto cut = std::make_shared<HalfCutOut>();
    auto masker = std::make_shared<NotingMasker>();
    m.CutOut = cut;
    m.Masker = masker;
    ASSERT_TRUE(m.AddLayer(Write("bg.png", 1200, 800), TAddFileLocation::aflExplorer, nullptr));
    ASSERT_TRUE(m.AddLayer(Write("p.png", 400, 200), TAddFileLocation::aflExplorer, nullptr));
    TTagBitmap& r = *m.ImgMass[1];
    r.MaskEnabled = true;
    ASSERT_TRUE(m.CropLayer(true));
    EXPECT_EQ(cut->shownRuns, 1);
    EXPECT_EQ(r.SelectionStream, "half");
    EXPECT_EQ(r.BorderBlurBarPosition, 4);
    EXPECT_EQ(r.CropW, 200);
    EXPECT_EQ(m.History().GetItemsCount(), 3);
    ASSERT_EQ(masker->seen.size(), 1u);
    // The 400 x 200 picture was halved to 200 x 200 by the cut-out; a size of 400 x 200 here would
    // mean masking came first.
    EXPECT_EQ(masker->seen[0], QSize(200, 200));  // masked before any turn
    const TMontageLayer& l = m.Canvas.Layers[1];
    // Taken before the turn, because turning may change the layer's size and position, and the
    // centre is what has to stay in place.
    const double cx = l.PosX + l.Width / 2, cy = l.PosY + l.Height / 2;

    ASSERT_TRUE(m.SetLayerAngle(90));
    EXPECT_EQ(r.Angle, 90);
    ASSERT_EQ(masker->seen.size(), 2u);
    EXPECT_EQ(masker->seen[1], QSize(200, 200));  // again from the unturned cut-out
    EXPECT_EQ(l.Bitmap.Width(), 200);
    EXPECT_NEAR(l.PosX + l.Width / 2, cx, 1);
    EXPECT_NEAR(l.PosY + l.Height / 2, cy, 1);
    EXPECT_EQ(m.Centr.x(), -10000);

    m.LayerRotated(1, 200);  // turned further with the view's handle
    // 90 + 200 = 290, which is the same turn as -70. The view's own Rotate goes back to 0 because
    // the turn is now in the bitmap; left at 200, it would be applied twice.
    EXPECT_EQ(r.Angle, -70);
    EXPECT_EQ(m.Canvas.Layers[1].Rotate, 0);
    // At -70 degrees the bounds of a 200 x 200 square grow to about 256 pixels, so the turned
    // picture is larger than the unturned one.
    EXPECT_GT(r.DiffRotate, 1.0);

    cut->answer = false;  // Cancel: nothing changes, no undo point
    const int points = m.History().GetItemsCount();
    EXPECT_FALSE(m.CropLayer(true));
    EXPECT_EQ(m.History().GetItemsCount(), points);
}

TEST_F(MontageModelTest, WorkFolderLivesOnlyAsLongAsTheModel)
{
    QString folder;
    {
        TMontageModel first(kScreen);
        folder = first.WorkFolder();
        ASSERT_TRUE(first.AddLayer(Write("big.jpg", 3000, 2000), TAddFileLocation::aflExplorer, nullptr));
        EXPECT_TRUE(QFileInfo::exists(folder + "big0.jpg"));
        {
            // The inner scope closes this file before the model is destroyed, as some systems
            // refuse to delete an open file. The model did not create it, so its removal shows
            // that the whole folder goes.
            QFile stale(folder + "stale.png");
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Rebuilds the folder with a file in it, as a run that ended early could leave it. A new model
    // empties the folder when it starts but keeps the folder itself.
    QDir().mkpath(folder);
    QFile(folder + "left.png").open(QIODevice::WriteOnly);
    TMontageModel second(kScreen);
    EXPECT_FALSE(QFileInfo::exists(folder + "left.png"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

}  // namespace

namespace {

// A mask dialog that darkens the right half and notes what it was shown.
struct HalfMaskDialog : TLayerMaskDialog {
    bool answer = true;
    QSize seen;
    bool Run(const TTagBitmap&, const TBitmap32& cutOut, TMaskChoice& choice) override
    {
        seen = QSize(cutOut.Width(), cutOut.Height());
        if (!answer)
            return false;
        choice.MaskEnabled = true;
        choice.MaskFileName = "Masks/half.mask";
        choice.MaskCategory = 1;
        choice.MaskIdx = 3;
        choice.Picture = cutOut;
        for (int y = 0; y < cutOut.Height(); ++y)
            for (int x = cutOut.Width() / 2; x < cutOut.Width(); ++x)
                choice.Picture.SetPixel(x, y, 0);
        return true;
    }
};

TEST_F(MontageModelTest, MaskHandOffWorksOnTheUnturnedCutOutAndTurnsTheResultAgain)
{
    TMontageModel m(kLargeScreen);
    ASSERT_TRUE(m.AddLayer(Write("bg.png", 1200, 800), TAddFileLocation::aflExplorer, nullptr));
    ASSERT_TRUE(m.AddLayer(Write("p.png", 300, 200), TAddFileLocation::aflExplorer, nullptr));
    ASSERT_TRUE(m.SetLayerAngle(30));
    // A copy of the whole layer, so that later checks compare with the state before the dialog and
    // not with the changing layer.
    const TMontageLayer turned = m.Canvas.Layers[1];
    const int points = m.History().GetItemsCount();

    HalfMaskDialog dialog;
    dialog.answer = false;  // Cancel: nothing recorded, the layer as it was
    EXPECT_FALSE(m.MaskLayer(dialog));
    // 300 x 200 is the size before the 30 degree turn. Given the turned bitmap, the dialog would
    // have seen its larger bounds and masked the transparent corners too.
    EXPECT_EQ(dialog.seen, QSize(300, 200));
    EXPECT_EQ(m.History().GetItemsCount(), points);
    EXPECT_EQ(m.Canvas.Layers[1].Bitmap, turned.Bitmap);
    EXPECT_EQ(m.Canvas.Layers[1].PosX, turned.PosX);
    EXPECT_FALSE(m.ImgMass[1]->MaskEnabled);
    // The flag has to fall on both ways out, after Cancel here and after an accepted mask below.
    EXPECT_FALSE(m.MaskInAction);

    dialog.answer = true;
    EXPECT_TRUE(m.MaskLayer(dialog));
    EXPECT_EQ(m.History().GetItemsCount(), points + 1);  // one undo point only
    const TTagBitmap& r = *m.ImgMass[1];
    EXPECT_TRUE(r.MaskEnabled);
    EXPECT_EQ(r.MaskFileName, "Masks/half.mask");
    EXPECT_EQ(r.MaskIdx, 3);
    const TMontageLayer& l = m.Canvas.Layers[1];
    // Turning 300 x 200 by 30 degrees gives 300 * 0.866 + 200 * 0.5 = 359.8, so 360 columns with
    // or without the mask; an unturned result would be 300 wide.
    EXPECT_EQ(l.Bitmap.Width(), turned.Bitmap.Width());  // turned again
    EXPECT_NE(l.Bitmap, turned.Bitmap);
    EXPECT_NEAR(l.PosX + l.Width / 2, turned.PosX + turned.Width / 2, 1);
    EXPECT_FALSE(m.MaskInAction);
    ASSERT_TRUE(m.History().Undo());
    EXPECT_FALSE(m.ImgMass[1]->MaskEnabled);
    // The one undo point holds the turned layer without its mask, so a single step takes back both
    // the record's mask and the pixels.
    EXPECT_EQ(m.Canvas.Layers[1].Bitmap, turned.Bitmap);
}

}  // namespace

namespace {

TEST_F(MontageModelTest, ReorderingSwapsIndexesNotRecords)
{
    TMontageModel m(kLargeScreen);
    ASSERT_TRUE(m.AddLayer(Write("bg.png", 600, 400), TAddFileLocation::aflExplorer, nullptr));
    ASSERT_TRUE(m.AddLayer(Write("a.png", 100, 100, Color32(255, 0, 0)), TAddFileLocation::aflExplorer, nullptr));
    ASSERT_TRUE(m.AddLayer(Write("b.png", 100, 100, Color32(0, 0, 255)), TAddFileLocation::aflExplorer, nullptr));
    // The canvas layers change places while the records stay where they are in ImgMass and swap
    // their Index values. A position in ImgMass is therefore not a layer number, and code that
    // starts from a layer has to go through GetCurrentImgIndex.
    m.ChangeIndexes(1, 2);
    EXPECT_EQ(m.ImgMass[1]->Name, "a.png");
    EXPECT_EQ(m.ImgMass[1]->Index, 2);
    EXPECT_EQ(m.ImgMass[2]->Index, 1);
    // Layer 2 is now a.png, whose record still stands at position 1. The red pixel below confirms
    // that the picture moved along with the index.
    EXPECT_EQ(m.GetCurrentImgIndex(2), 1);
    EXPECT_EQ(m.Canvas.Layers[2].Bitmap.Pixel(0, 0), Color32(255, 0, 0));
    EXPECT_EQ(m.GetCurrentImgIndex(7), 7);  // no record: the layer itself
}

}  // namespace
