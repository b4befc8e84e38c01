// The montage's undo history: snapshots written to the work folder, undo
// and redo through them, the redo tail, and the snapshot text.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "compositions/montage/MontageHistory.h"
#include "compositions/montage/MontageModel.h"
#include "platform/imagesuite/BitmapConversions.h"

namespace {

// Gives each test its own temporary folder for source pictures, removed together with the fixture.
// The tests change a TMontageModel and watch its history through item count, index and the files
// in the model's own work folder.
class MontageHistoryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Uses EXPECT because GoogleTest's ASSERT macros need a function returning void; a failed save
    // is reported and the path still comes back.
    QString Write(const QString& name, int w, int h, TColor32 colour)
    {
        TBitmap32 bmp(w, h);
        bmp.Clear(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(SaveBitmap32ToFile(bmp, path));
        return path;
    }
    static int SnapshotFiles(const QString& folder)
    {
        return int(QDir(folder).entryList({"LAYER_SAVE_NAME*", "Stream*"}, QDir::Files).size());
    }
};

TEST_F(MontageHistoryTest, UndoAndRedoFollowTheSnapshots)
{
    TMontageModel m(QSize(1920, 1080));
    ASSERT_TRUE(m.AddLayer(Write("bg.png", 600, 400, clWhite32), TAddFileLocation::aflExplorer, nullptr));
    THistoryManager& h = m.History();
    EXPECT_EQ(h.GetItemsCount(), 1);
    // A record is taken before each change, so the single item holds the empty montage. An index
    // equal to the count means that the state on screen is not stored yet.
    EXPECT_EQ(h.GetHistoryIndex(), 1);
    EXPECT_TRUE(h.UndoActive());  // back to the empty montage
    ASSERT_TRUE(m.AddLayer(Write("top.png", 100, 100, Color32(200, 0, 0)), TAddFileLocation::aflExplorer, nullptr));
    EXPECT_EQ(h.GetItemsCount(), 2);
    EXPECT_TRUE(h.UndoActive());
    EXPECT_FALSE(h.RedoActive());

    ASSERT_TRUE(h.Undo());
    // With index 2 of 2 the live state is not in the list, so Undo first appends it as item 2 and
    // then restores item 1, the background alone. Without that append Redo would have nothing to
    // return to.
    EXPECT_EQ(h.GetItemsCount(), 3);  // the state on screen was kept first
    EXPECT_EQ(h.GetHistoryIndex(), 1);
    EXPECT_EQ(m.Canvas.LayersCount(), 1);
    EXPECT_EQ(m.ImgMass.size(), 1u);
    EXPECT_TRUE(h.RedoActive());
    h.Redo();
    EXPECT_EQ(h.GetHistoryIndex(), 2);
    EXPECT_FALSE(h.RedoActive());
    ASSERT_EQ(m.Canvas.LayersCount(), 2);
    EXPECT_EQ(m.Canvas.Layers[1].Bitmap.Pixel(50, 50), Color32(200, 0, 0));
    // The background is 600 x 400 and a new layer is fitted into half of it, 300 x 200, so the 100
    // x 100 picture is shown at 200 x 200.
    EXPECT_EQ(m.Canvas.Layers[1].Width, 200);
    EXPECT_EQ(m.ImgMass[1]->Name, "top.png");
    EXPECT_FALSE(m.ImgMass[1]->TagBtmSel.Empty());
    h.Redo();  // nothing later
    EXPECT_EQ(h.GetHistoryIndex(), 2);

    // Back to the empty montage, then a change: the redo tail goes, files too.
    ASSERT_TRUE(h.Undo());
    ASSERT_TRUE(h.Undo());
    EXPECT_EQ(m.Canvas.LayersCount(), 0);
    EXPECT_EQ(h.GetHistoryIndex(), 0);
    ASSERT_TRUE(h.Undo());  // no earlier snapshot: nothing changes
    EXPECT_EQ(h.GetHistoryIndex(), 0);
    // Adding at index 0 drops the stored states from there on and then records the empty montage
    // again, which leaves a count of 1.
    ASSERT_TRUE(m.AddLayer(Write("other.png", 300, 200, clBlack32), TAddFileLocation::aflExplorer, nullptr));
    EXPECT_EQ(h.GetItemsCount(), 1);
    EXPECT_FALSE(h.RedoActive());
    // One snapshot of an empty montage: its layers file and no streams.
    EXPECT_EQ(SnapshotFiles(m.WorkFolder()), 1);
}

TEST_F(MontageHistoryTest, SnapshotRestoresEveryLayerSettingExactly)
{
    TMontageModel m(QSize(1920, 1080));
    // Stands in for the development step, so shot.cr2 need not exist on disk. The preset values
    // are chosen to be found again after the undo.
    m.RawDeveloper = [](const QString&, TRawDevelopment& out, QString*) {
        out.Picture.SetSize(120, 80);
        out.Picture.Clear(Color32(30, 60, 90));
        out.Preset.Gamma = 333;
        out.Preset.WhiteBalanceManual = true;
        out.Preset.ExpoPreserve = 0.5f;
        return true;
    };
    ASSERT_TRUE(m.AddLayer(Write("bg.png", 600, 400, clWhite32), TAddFileLocation::aflExplorer, nullptr));
    ASSERT_TRUE(m.AddLayer(dir.filePath("shot.cr2"), TAddFileLocation::aflExplorer, nullptr));
    ASSERT_TRUE(m.SetLayerTransparency(40));
    ASSERT_TRUE(m.SetLayerOperation(16));
    ASSERT_TRUE(m.SetLayerAngle(30));
    TTagBitmap& r = *m.ImgMass[1];
    r.MaskEnabled = true;
    r.MaskFileName = "Masks/soft.mask";
    r.MaskCategory = 2;
    r.MaskIdx = 5;
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. The thirteenth byte is the literal's own terminator.
    r.SelectionStream = QByteArray("\x00\x01selection\xFF", 13);
    r.ResizeIdx = 1.5;
    r.ImgRectSizes = {1, 2, 3, 4};
    // Copies, not references: the record and the layer are changed below, and the comparison needs
    // their state at the time of the snapshot.
    const TTagBitmap saved = r;
    const TMontageLayer layerBefore = m.Canvas.Layers[1];

    ASSERT_TRUE(m.SetLayerOperation(1));  // the snapshot holds everything above
    // Changed directly on the record after the snapshot was taken, so the flag and the preset can
    // come back through the stored text alone.
    r.MaskEnabled = false;
    m.ImgMass[1]->MontagePresetRAW.reset();
    ASSERT_TRUE(m.History().Undo());

    // Looked up again rather than reached through r, so the checks hold whether undo refills the
    // record or puts a new one in its place.
    const TTagBitmap& back = *m.ImgMass[1];
    EXPECT_EQ(back.Transparency, 40);
    EXPECT_EQ(back.RenderOperation, 16);
    EXPECT_EQ(back.Angle, 30);
    EXPECT_TRUE(back.MaskEnabled);
    EXPECT_EQ(back.MaskFileName, saved.MaskFileName);
    EXPECT_EQ(back.MaskCategory, 2);
    EXPECT_EQ(back.MaskIdx, 5);
    EXPECT_EQ(back.SelectionStream, saved.SelectionStream);
    EXPECT_DOUBLE_EQ(back.ResizeIdx, 1.5);
    EXPECT_DOUBLE_EQ(back.DiffRotate, saved.DiffRotate);
    EXPECT_EQ(back.ImgRectSizes, saved.ImgRectSizes);
    EXPECT_TRUE(back.DasRAW);
    EXPECT_EQ(back.FLoadingFile, saved.FLoadingFile);
    ASSERT_TRUE(back.MontagePresetRAW);
    EXPECT_EQ(*back.MontagePresetRAW, *saved.MontagePresetRAW);
    const TMontageLayer& layer = m.Canvas.Layers[1];
    EXPECT_EQ(layer.Operation, 16);
    EXPECT_EQ(layer.Transparency, layerBefore.Transparency);
    EXPECT_EQ(layer.PosX, layerBefore.PosX);
    EXPECT_EQ(layer.Width, layerBefore.Width);
    EXPECT_EQ(layer.Bitmap, layerBefore.Bitmap);  // alpha of the turned corners too
    EXPECT_EQ(m.Canvas.CurrentLayer, 1);
}

TEST_F(MontageHistoryTest, SnapshotTextUsesMinusOneForTrueAndReadsBothDecimalMarks)
{
    TMontageModel m(QSize(1920, 1080));
    ASSERT_TRUE(m.AddLayer(Write("bg.png", 100, 100, clWhite32), TAddFileLocation::aflExplorer, nullptr));
    ASSERT_TRUE(m.SetLayerTransparency(50));
    // Item 0 is the empty montage stored before AddLayer; item 1 was stored before the
    // transparency change and is the first to describe a layer.
    const THistoryRecord* rec = m.History().Item(1);
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->XMLData.contains("<Active>-1</Active>"));
    EXPECT_TRUE(rec->XMLData.contains("<DasRAW>0</DasRAW>"));

    for (const char* mark : {"1,5", "1.5"}) {
        THistoryRecord r;
        r.XMLData = QStringLiteral("<?xml version=\"1.0\"?><HistoryRoot><LayersCount>1</LayersCount>"
                                   "<Layer0><Name>x</Name><ResizeIdx>%1</ResizeIdx><MaskEnabled>-1</MaskEnabled>"
                                   "</Layer0></HistoryRoot>")
                        .arg(QLatin1String(mark));
        // Each pass pastes into the same model, so a list of one record also shows that pasting
        // replaces the records instead of adding to them.
        r.PasteToForm(m);  // no layers file: the view's layers stay
        ASSERT_EQ(m.ImgMass.size(), 1u);
        EXPECT_DOUBLE_EQ(m.ImgMass[0]->ResizeIdx, 1.5) << mark;
        EXPECT_TRUE(m.ImgMass[0]->MaskEnabled);
        // Missing elements take the read defaults.
        EXPECT_EQ(m.ImgMass[0]->Transparency, 0);
        EXPECT_TRUE(m.ImgMass[0]->UseManualWB);
        EXPECT_EQ(m.ImgMass[0]->MaskCategory, 0);
        EXPECT_DOUBLE_EQ(m.ImgMass[0]->DiffRotate, 1.0);
        EXPECT_EQ(m.Canvas.LayersCount(), 1);
    }
    // Reals are written with the comma.

    {
        TTagBitmap& t = *m.ImgMass[0];
        t.ResizeIdx = 2.25;
        THistoryRecord fresh;
        ASSERT_TRUE(fresh.FillFromForm(m, nullptr));
        EXPECT_TRUE(fresh.XMLData.contains("<ResizeIdx>2,25</ResizeIdx>"));
        // This record was filled outside the history manager, so its files are removed here by
        // hand.
        fresh.RemoveFiles();
    }
}

TEST_F(MontageHistoryTest, SnapshotThatCannotBeWrittenRefusesTheStep)
{
    QTemporaryDir base;
    const QString blocker = base.filePath("file");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The work folder would lie under a plain file: nothing can be written.
    TMontageModel m(QSize(1920, 1080), blocker + "/work");
    QString error;
    // The snapshot of the empty montage belongs to the step. When it cannot be stored, AddLayer
    // returns false with a message, and neither a layer nor a history item is left behind.
    EXPECT_FALSE(m.AddLayer(Write("bg.png", 100, 100, clWhite32), TAddFileLocation::aflExplorer, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(m.Canvas.LayersCount(), 0);
    EXPECT_EQ(m.History().GetItemsCount(), 0);
}

TEST_F(MontageHistoryTest, LockedHistoryTakesNoSnapshotAndDelLastRecordSteps)
{
    TMontageModel m(QSize(1920, 1080));
    THistoryManager& h = m.History();
    h.Lock();
    ASSERT_TRUE(m.AddLayer(Write("bg.png", 100, 100, clWhite32), TAddFileLocation::aflExplorer, nullptr));
    EXPECT_EQ(h.GetItemsCount(), 0);
    h.Unlock();
    // If the surplus call took the lock count below zero, a later Lock would merely bring it back
    // to zero and records would go on being taken.
    h.Unlock();  // not below 0
    ASSERT_TRUE(h.AddRecord());
    ASSERT_TRUE(h.AddRecord());
    EXPECT_EQ(h.GetItemsCount(), 2);
    h.DelLastRecord();
    EXPECT_EQ(h.GetItemsCount(), 1);
    EXPECT_EQ(h.GetHistoryIndex(), 1);
    THistoryRecord copy;
    copy.CopyFromRecord(*h.Item(0));
    EXPECT_EQ(copy.XMLData, h.Item(0)->XMLData);
    // Clearing removes the snapshot files as well as the items. The index becomes -1, distinct
    // from 0, which means standing on the first snapshot.
    h.Clear();
    EXPECT_EQ(h.GetHistoryIndex(), -1);
    EXPECT_EQ(SnapshotFiles(m.WorkFolder()), 0);
}

}  // namespace
