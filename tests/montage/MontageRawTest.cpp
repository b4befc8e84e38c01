// A camera RAW file added to the montage through the RAW dialog itself
// (simple opening): OK gives a layer with its development settings and one
// undo point, Cancel gives neither.
#include <gtest/gtest.h>

#include <QPushButton>

#include "support/WindowDriver.h"

#include <QDialog>
#include <QTemporaryDir>

#include "compositions/montage/MontageHistory.h"
#include "compositions/montage/MontageModel.h"
#include "document/raw/TFormOpenRAW.h"
#include "platform/dialogs/Dialogs.h"
#include "raw/BayerDng.h"

namespace {

// The test runs the real RAW dialog against a generated DNG file. SetShowHook puts a callback in
// place of the dialog's modal loop, and TMontageModel::AddLayer then adds or drops the layer by
// the result the callback returns. TearDown clears the hook because it is static and would outlive
// the test, whose local variables the callback refers to.
class MontageRawTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void TearDown() override { TFormOpenRAW::SetShowHook({}); }
};

TEST_F(MontageRawTest, DialogOkAddsTheDevelopedLayerAndCancelAddsNothing)
{
    const QString path = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(path));
    TMontageModel m(QSize(1920, 1080));

    // Starts at a value other than the expected rawofSimple, so the check below also fails if the
    // hook is not called.
    TRAWOpeningFor mode = TRAWOpeningFor::rawofPocket;
    TFormOpenRAW::SetShowHook([&](TFormOpenRAW* dlg) {
        mode = dlg->RAWOpening;
        return int(mrCancel);
    });
    QString error;
    EXPECT_FALSE(m.AddLayer(path, TAddFileLocation::aflExplorer, &error));
    EXPECT_EQ(mode, TRAWOpeningFor::rawofSimple);
    EXPECT_EQ(m.Canvas.LayersCount(), 0);
    EXPECT_EQ(m.History().GetItemsCount(), 0);

    int gamma = 0;
    TFormOpenRAW::SetShowHook([&](TFormOpenRAW* dlg) {
        // This time the hook shows the dialog itself, since a real click on its open button needs
        // a visible window.
        dlg->show();
        EXPECT_TRUE(qvtest::WaitShown(dlg));
        qvtest::Click(dlg->ButtonOpen);
        // Read while the dialog still exists, to compare later with the gamma stored in the
        // layer's record.
        gamma = dlg->S.Gamma;
        return dlg->result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
    });
    ASSERT_TRUE(m.AddLayer(path, TAddFileLocation::aflExplorer, &error)) << error.toStdString();
    EXPECT_EQ(m.History().GetItemsCount(), 1);
    ASSERT_EQ(m.ImgMass.size(), 1u);
    const TTagBitmap& r = *m.ImgMass[0];
    EXPECT_TRUE(r.DasRAW);
    EXPECT_EQ(m.Canvas.Layers[0].Bitmap.Width(), 64);
    EXPECT_EQ(m.Canvas.Layers[0].Bitmap.Height(), 48);
    ASSERT_TRUE(r.MontagePresetRAW);
    EXPECT_EQ(r.MontagePresetRAW->Gamma, gamma);
    EXPECT_TRUE(r.FLoadingFile.endsWith(QStringLiteral("/shot0.jpg")));
}

}  // namespace
