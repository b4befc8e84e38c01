/*
 * Checks the undo-limits window against a real bitmap store holding three small history points.
 * The fixture clears the window's saved registry values and fills the store before each test, and
 * the tests then edit fields, click buttons and compare the labels with the store's own getters.
 * Edits stay in the window until the apply button passes them to the store, while the window's
 * size and optimize tick travel through the registry to the next opening. The window reaches the
 * store through a callback, so a test must delete its window before the fixture drops the store.
 */
#include "document/history/BmpManager.h"
#include "document/history/TFormUndoSetting.h"
#include "platform/win/TRegistry.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

const QString kKey = QStringLiteral("\\Software\\Qov Software\\Quarvelink");

class HistoryUndoSetting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Values left by an earlier test would change the starting tick and size, so they go
        // before any window opens.
        TRegistry reg;
        reg.OpenKey(kKey, true);
        for (const QString& name : reg.GetValueNames())
            if (name.startsWith(QStringLiteral("FormUndoSetting")))
                reg.DeleteValue(name);
        store = std::make_unique<TBmpManager>(dir.path());
        // Limits are set before the first Add, loose enough that all three points stay in memory;
        // the tests count on 0 points on disk at the start.
        store->SetMaxSizeInMemoryMb(500);
        store->SetMinFreePhisicalSizeInMemoryMb(0);
        store->SetMaxPercentOfSizeInMemory(100);
        store->SetMinFreeSpaceOnDiskMb(0);
        for (uint32_t i = 0; i < 3; ++i) {
            TBitmap32 b(300, 200);
            // Opaque greys 0xFF000000, 0xFF101010 and 0xFF202020, so no two points have the same
            // pixels.
            b.Clear(0xFF000000u | (i * 0x101010u));
            ASSERT_TRUE(store->Add(b, QStringLiteral("step %1").arg(i)));
        }
    }

    TFormUndoSetting* Open()
    {
        // The lambda copies the raw pointer, so a window keeps asking for this very store even if
        // the fixture's member were reset.
        TBmpManager* s = store.get();
        return TFormUndoSetting::Open(nullptr, [s] { return s; });
    }

    // Declared before the store so that it is destroyed after it: the directory outlives the
    // manager using it.
    QTemporaryDir dir;
    std::unique_ptr<TBmpManager> store;
};

TEST_F(HistoryUndoSetting, ShowsLimitsFiguresAndChangeState)
{
    TFormUndoSetting* form = Open();
    ASSERT_TRUE(form->isVisible());
    EXPECT_TRUE(form->TimerUndoSetting->isActive());
    EXPECT_EQ(form->TimerUndoSetting->interval(), 1000);
    EXPECT_FALSE(form->PCUndo->tabBar()->isVisible());
    EXPECT_EQ(form->PCUndo->currentWidget(), form->TabSheetSettings);
    EXPECT_EQ(form->MaxSizeInMemoryMb->value(), 500);
    EXPECT_EQ(form->MaxPercentOfSizeInMemory->maximum(), 100);
    EXPECT_TRUE(form->CBOptimize->isChecked());
    // The pixels of three 300 x 200 bitmaps take only 720,000 bytes, yet 3 Mb is expected, so this
    // figure is no plain sum of bytes.
    EXPECT_EQ(form->LblSizeInMemoryNow->text(), QStringLiteral("3 Mb"));
    EXPECT_EQ(form->LblPointsCount->text(), QStringLiteral("3"));
    EXPECT_EQ(form->LblPointsOnDisk->text(), QStringLiteral("0"));
    EXPECT_EQ(form->LblChanged->text(), QStringLiteral("Изменений не было"));
    EXPECT_EQ(form->MaxSizeInMemoryMb->palette().color(QPalette::Base), TFormUndoSetting::GoodColor());

    form->MaxSizeInMemoryMb->setValue(2);
    EXPECT_EQ(form->LblChanged->text(), QStringLiteral("Изменения НЕ сохранены"));
    EXPECT_EQ(form->LblChanged->palette().color(QPalette::WindowText), TFormUndoSetting::BadColor());
    // Called directly to refresh the colours without waiting out the 1000 ms interval.
    form->TimerUndoSettingTimer();
    EXPECT_EQ(form->MaxSizeInMemoryMb->palette().color(QPalette::Base), TFormUndoSetting::BadColor())
        << "3 MB held in memory break a 2 MB limit";
    EXPECT_EQ(store->MaxSizeInMemoryMb(), 500) << "nothing applies before the button";

    form->BtnSetDefault->click();
    EXPECT_EQ(form->MaxSizeInMemoryMb->value(), 800);
    EXPECT_EQ(form->MinFreePhisicalSizeInMemoryMb->value(), 150);
    EXPECT_EQ(form->MaxPercentOfSizeInMemory->value(), 60);
    EXPECT_EQ(form->MinFreeSpaceOnDiskMb->value(), 200);
    // The defaults fill the fields only: the field now says 200 while the store still has 0.
    EXPECT_EQ(store->MinFreeSpaceOnDiskMb(), 0);
    delete form;
}

TEST_F(HistoryUndoSetting, ApplySetsTheLimitsOptimizesAndKeepsThem)
{
    TFormUndoSetting* form = Open();
    // A limit of 0 leaves no room in memory, so optimizing has to move all three points.
    form->MaxSizeInMemoryMb->setValue(0);
    form->MinFreePhisicalSizeInMemoryMb->setValue(0);
    form->MaxPercentOfSizeInMemory->setValue(100);
    form->MinFreeSpaceOnDiskMb->setValue(0);
    form->ButtonClose->click();

    EXPECT_EQ(store->MaxSizeInMemoryMb(), 0);
    EXPECT_EQ(store->GetPointCount(gpcOnDisk), 3) << "ticked optimize sends the points to disk at once";
    EXPECT_EQ(form->PCUndo->currentWidget(), form->TabSheetSettings);
    EXPECT_EQ(form->LblChanged->text(), QStringLiteral("Изменения сохранены"));
    EXPECT_TRUE(form->TimerUndoSetting->isActive());
    EXPECT_TRUE(form->isVisible()) << "the window stays open";
    form->ShowParamsNow();
    EXPECT_EQ(form->LblPointsOnDisk->text(), QStringLiteral("3"));

    // The applied limits are kept for the next store.
    TBmpManager next(dir.path());
    EXPECT_EQ(next.MaxSizeInMemoryMb(), 0);
    EXPECT_EQ(next.MaxPercentOfSizeInMemory(), 100);

    // Unticked, applying only sets the limits.
    form->CBOptimize->setChecked(false);
    form->MaxSizeInMemoryMb->setValue(1);
    // Brings two points back into memory; both still being loaded after the click shows that
    // applying 1 Mb moved nothing out.
    ASSERT_TRUE(store->GetBitmap(1));
    ASSERT_TRUE(store->GetBitmap(2));
    form->ButtonClose->click();
    EXPECT_EQ(store->MaxSizeInMemoryMb(), 1);
    EXPECT_EQ(store->GetPointCount(gpcLoaded), 2);

    form->move(40, 50);
    // The odd increments move the size off its initial value, so a matching width later can't be
    // just the default.
    form->resize(form->width() + 37, form->height() + 23);
    const int width = form->width();
    form->close();
    EXPECT_FALSE(form->TimerUndoSetting->isActive());
    delete form;

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("FormUndoSettingFirstOpen")));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("FormUndoSettingCBOptimize")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("FormUndoSettingW")), width);

    TFormUndoSetting* again = Open();
    EXPECT_FALSE(again->CBOptimize->isChecked());
    EXPECT_EQ(again->width(), width);
    EXPECT_EQ(again->MaxSizeInMemoryMb->value(), 1);
    // Opening again replaces the earlier window.
    QPointer<TFormUndoSetting> first = again;
    TFormUndoSetting* third = Open();
    EXPECT_TRUE(first.isNull());
    delete third;
}

TEST_F(HistoryUndoSetting, ToleratesAMissingStore)
{
    // With a null store, both the apply click and the timer refresh must get by, and the point
    // count reads 0.
    TFormUndoSetting* form = TFormUndoSetting::Open(nullptr, [] { return static_cast<TBmpManager*>(nullptr); });
    form->ButtonClose->click();
    form->TimerUndoSettingTimer();
    EXPECT_EQ(form->LblPointsCount->text(), QStringLiteral("0"));
    delete form;
}

}  // namespace
