// "Наложение маски": the thumbnails of the four mask groups, applying,
// Reset, OK and the zoom, worked through the dialog's controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <functional>

#include "compositions/decor/DecorFiles.h"
#include "compositions/montage/mask/TFormMontageMask.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "shell/userdata/FirstCopyData.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace {

TBitmap32 Layer(int w, int h)
{
    TBitmap32 b(w, h);
    b.Clear(Color32(200, 120, 40));
    return b;
}

int AllMasks()
{
    int n = 0;
    for (int c = 0; c < kMaskCategoryCount; ++c)
        n += int(MaskFiles(c).size());
    return n;
}

class MontageMaskDialogTest : public ::testing::Test {
protected:
    // The masks in the user's folder, as the first-use copy lays them out.
    void SetUp() override
    {
        qvtest::PrepareProgramRun();
        TFirstCopyData copy;
        copy.CheckAndCopy(QStringLiteral("/Masks/"));
    }
    void TearDown() override { SetModalShowHook(nullptr); }

    bool Run(const TTagBitmap& record, const TBitmap32& cutOut, TMaskChoice& choice,
             const std::function<void(TFormMontageMask&)>& work)
    {
        SetModalShowHook([&](QDialog& dlg) {
            auto* d = qobject_cast<TFormMontageMask*>(&dlg);
            ASSERT_NE(d, nullptr);
            work(*d);
        });
        TMontageMaskDialog dialog;
        const bool ok = dialog.Run(record, cutOut, choice);
        SetModalShowHook(nullptr);
        return ok;
    }
};

}  // namespace

TEST_F(MontageMaskDialogTest, GridHoldsEveryGroupAndTheFirstMaskIsApplied)
{
    TFormMontageMask d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Наложение маски"));
    EXPECT_FALSE(d.MaskForm->isVisible());
    EXPECT_EQ(d.MaskForm->count(), 4);
    d.Tempos = Layer(300, 200);
    // Filled as the montage window fills it before showing it.
    d.MaskFormChange();
    ASSERT_GE(AllMasks(), 20);
    EXPECT_EQ(d.SMaska->count(), AllMasks());
    EXPECT_EQ(d.SMaska->iconSize(), QSize(63, 65));
    EXPECT_TRUE(d.SMaska->item(0)->text().isEmpty());
    EXPECT_EQ(d.SelectedIndex(), 0);
    EXPECT_TRUE(d.MaskEnabled);
    EXPECT_EQ(d.MaskIdx, 0);
    EXPECT_EQ(d.MaskCategory, 0);
    EXPECT_EQ(d.MaskFileName, MaskFiles(0).first());
    // A rectangular mask: the corners go, the middle stays.
    EXPECT_EQ(AlphaComponent(d.ImgView->Bitmap().Pixel(0, 0)), 0);
    EXPECT_EQ(AlphaComponent(d.ImgView->Bitmap().Pixel(150, 100)), 255);
}

TEST_F(MontageMaskDialogTest, ChoosingAMaskAndOk)
{
    TTagBitmap record;
    TMaskChoice choice;
    const int rounded = int(MaskFiles(0).size());  // the first of "Закруглённая"
    ASSERT_TRUE(Run(record, Layer(200, 150), choice, [&](TFormMontageMask& d) {
        // A new layer starts unmasked.
        EXPECT_EQ(d.ImgView->Bitmap(), d.Tempos);
        d.SMaska->setCurrentRow(rounded);
        d.ButtonApply->click();
    }));
    EXPECT_TRUE(choice.MaskEnabled);
    EXPECT_EQ(choice.MaskIdx, rounded);
    EXPECT_EQ(choice.MaskFileName, MaskFiles(1).first());
    EXPECT_EQ(AlphaComponent(choice.Picture.Pixel(0, 0)), 0);
    EXPECT_EQ(AlphaComponent(choice.Picture.Pixel(100, 75)), 255);

    // Opened again with that mask: it shows at once; a double click is OK.
    record.MaskEnabled = true;
    record.MaskFileName = choice.MaskFileName;
    record.MaskCategory = 0;
    record.MaskIdx = rounded;
    TMaskChoice again;
    ASSERT_TRUE(Run(record, Layer(200, 150), again, [&](TFormMontageMask& d) {
        EXPECT_EQ(d.SelectedIndex(), rounded);
        EXPECT_EQ(AlphaComponent(d.ImgView->Bitmap().Pixel(0, 0)), 0);
        d.SMaska->setCurrentRow(rounded + 1);
        QListWidgetItem* item = d.SMaska->item(rounded + 1);
        emit d.SMaska->itemDoubleClicked(item);
    }));
    EXPECT_EQ(again.MaskIdx, rounded + 1);
    EXPECT_TRUE(again.MaskEnabled);
}

TEST_F(MontageMaskDialogTest, ResetThenOkDependsOnTheSelectedThumbnail)
{
    TTagBitmap record;
    const TBitmap32 layer = Layer(120, 90);
    TMaskChoice other;
    ASSERT_TRUE(Run(record, layer, other, [](TFormMontageMask& d) {
        d.SMaska->setCurrentRow(3);
        EXPECT_TRUE(d.MaskEnabled);
        d.ButtonClear->click();
        EXPECT_FALSE(d.MaskEnabled);
        d.ButtonApply->click();
    }));
    EXPECT_FALSE(other.MaskEnabled);
    EXPECT_EQ(other.Picture, layer);

    TMaskChoice first;
    ASSERT_TRUE(Run(record, layer, first, [](TFormMontageMask& d) {
        d.SMaska->setCurrentRow(0);
        d.ButtonClear->click();
        d.ButtonApply->click();
    }));
    EXPECT_TRUE(first.MaskEnabled);
    EXPECT_EQ(first.MaskIdx, 0);
    EXPECT_NE(first.Picture, layer);

    TMaskChoice cancelled;
    EXPECT_FALSE(Run(record, layer, cancelled, [](TFormMontageMask& d) { d.ButtonCancel->click(); }));
}

TEST_F(MontageMaskDialogTest, UnreadableMasksAreSkippedAndNoMasksDisableOk)
{
    const QString folder = QFileInfo(MaskFiles(2).first()).absolutePath();
    const int before = AllMasks();
    QFile bad(QDir(folder).filePath(QStringLiteral("zz_broken.jpg")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no picture here");
    bad.close();
    TFormMontageMask d;
    d.Tempos = Layer(50, 50);
    d.MaskFormChange();
    EXPECT_EQ(d.SMaska->count(), before);
    EXPECT_TRUE(d.StatusBar->text().contains(QStringLiteral("zz_broken.jpg")));
    EXPECT_TRUE(d.ButtonApply->isEnabled());

    for (int c = 0; c < kMaskCategoryCount; ++c)
        for (const QString& f : MaskFiles(c))
            ASSERT_TRUE(QFile::remove(f));
    d.MaskFormChange();
    EXPECT_EQ(d.SMaska->count(), 0);
    EXPECT_FALSE(d.ButtonApply->isEnabled());
    qvtest::Click(d.ButtonApply);
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(MontageMaskDialogTest, WheelZoomSnapsToWholePercentsWithinItsLimits)
{
    TFormMontageMask d;
    d.resize(1000, 700);
    d.show();
    QApplication::processEvents();
    d.Tempos = Layer(100, 80);
    d.ShowTempos();
    d.ScaleFitImg();
    EXPECT_DOUBLE_EQ(d.ImgView->Scale(), 1.0);  // fits with room to spare
    d.ImgViewMouseWheel(true);
    EXPECT_DOUBLE_EQ(d.ImgView->Scale(), 1.1);
    EXPECT_EQ(d.ScaleEdit->text(), QStringLiteral("110%"));
    d.ImgViewMouseWheel(true);
    EXPECT_DOUBLE_EQ(d.ImgView->Scale(), 1.21);
    for (int i = 0; i < 60; ++i)
        d.ImgViewMouseWheel(true);
    EXPECT_DOUBLE_EQ(d.ImgView->Scale(), 8.0);
    for (int i = 0; i < 120; ++i)
        d.ImgViewMouseWheel(false);
    EXPECT_DOUBLE_EQ(d.ImgView->Scale(), 0.01);
    EXPECT_EQ(d.ScaleEdit->text(), QStringLiteral("1%"));

    // A picture wider than the view: client width / picture width / 1.1.
    d.Tempos = Layer(5000, 1000);
    d.ShowTempos();
    d.ScaleFitImg();
    const QSize client = d.ImgView->viewport()->size();
    EXPECT_DOUBLE_EQ(d.ImgView->Scale(), std::round(client.width() / 5000.0 / 1.1 * 1000) / 1000);
}
