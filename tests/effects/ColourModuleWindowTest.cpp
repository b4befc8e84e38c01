// "Магия цвета" from the Image menu: the module's window, OK and Cancel,
// presets kept across runs, and a damaged preset file.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTemporaryDir>

#include <algorithm>

#include "effects/colourmodule/ColourModule.h"
#include "effects/colourmodule/TColorMagicWindow.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "online/tracking/TTrackingAPI.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class ColourModuleWindowTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        SetModalShowHook({});
        MainFormFixture::TearDown();
    }

    void OpenPhoto(int w, int h, bool pureBlue = false)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (pureBlue)
                    bmp.SetPixel(x, y, 0, 0, 255);
                else
                    bmp.SetPixel(x, y, uint8_t(x * 4), uint8_t(100 + y), uint8_t(200 - x));
            }
        const QString path = dir.filePath(QStringLiteral("c%1x%2_%3.png").arg(w).arg(h).arg(pureBlue));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    // Runs the menu item; `work` acts on the module's window.
    void RunModule(const std::function<void(TColorMagicWindow&)>& work)
    {
        bool shown = false;
        SetModalShowHook([&](QDialog& d) {
            auto* w = qobject_cast<TColorMagicWindow*>(&d);
            ASSERT_NE(w, nullptr);
            shown = true;
            work(*w);
        });
        form->Command(QStringLiteral("ColorMagicMI"))->trigger();
        SetModalShowHook({});
        EXPECT_TRUE(shown);
        EXPECT_FALSE(form->BlockProcess());
    }

    TBitmap32& Picture() { return form->ImgView->Bitmap(); }
    int Steps() const { return form->HList->count(); }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(ColourModuleWindowTest, BluePictureRoundTripsAndOkAddsOneStep)
{
    TrackingAPI().InitSDK("QRVLINK", "17.0", QString(), QString(), QString(), "0");
    OpenPhoto(30, 20, true);
    const TBitmap32 original = Picture();
    const int before = Steps();
    RunModule([](TColorMagicWindow& w) {
        // The module sees the picture as it is: its preview is pure blue.
        EXPECT_EQ(w.PreviewBitmap().Pixel(3, 4), Color32(0, 0, 255));
        w.OkButton->click();
    });
    EXPECT_EQ(Picture(), original);
    ASSERT_EQ(Steps(), before + 1);
    EXPECT_EQ(form->HList->item(Steps() - 1)->text(), CAPTION_COLOR_MAGIC);
    const QStringList& messages = TrackingAPI().Messages();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const QString& m) {
        return m.contains(QStringLiteral("EventName=Магия цвета")) && m.contains(QStringLiteral("Value1=Главное меню"));
    }));
}

TEST_F(ColourModuleWindowTest, OkAppliesTheSettingsToTheWholePictureAndCancelAddsNothing)
{
    OpenPhoto(900, 700);  // larger than the preview copy
    const TBitmap32 original = Picture();
    const int before = Steps();
    RunModule([](TColorMagicWindow& w) {
        w.Saturation->setValue(40);
        w.Temperature->setValue(-30);
        w.CancelButton->click();
    });
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Picture(), original);

    TColorMagicParams used;
    RunModule([&](TColorMagicWindow& w) {
        w.Saturation->setValue(40);
        w.Temperature->setValue(-30);
        w.UpdatePreview();
        EXPECT_LE(w.PreviewBitmap().Width(), w.Preview->contentsRect().width());
        EXPECT_LE(w.PreviewBitmap().Height(), w.Preview->contentsRect().height());
        used = w.Params();
        w.OkButton->click();
    });
    ASSERT_EQ(Steps(), before + 1);
    TBitmap32 want = original;
    ApplyColorMagic(want, used);
    EXPECT_EQ(Picture(), want);
    qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
    EXPECT_EQ(Picture(), original);
}

TEST_F(ColourModuleWindowTest, PreviewIsMadeForTheRoomTheWindowGivesIt)
{
    OpenPhoto(1200, 900);
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    bool inspected = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("ColorMagicMI")); }, [&](QWidget& win) {
        auto* w = qobject_cast<TColorMagicWindow*>(&win);
        ASSERT_NE(w, nullptr);
        // The picture fits the label and fills it one way (the photo is larger).
        auto expectFitted = [&] {
            const QSize room = w->Preview->contentsRect().size();
            const QSize shown = w->Preview->pixmap().size();
            EXPECT_LE(shown.width(), room.width()) << room.width() << "x" << room.height();
            EXPECT_LE(shown.height(), room.height()) << room.width() << "x" << room.height();
            EXPECT_TRUE(shown.width() >= room.width() - 2 || shown.height() >= room.height() - 2)
                << shown.width() << "x" << shown.height() << " in " << room.width() << "x" << room.height();
            EXPECT_EQ(shown, QSize(w->PreviewBitmap().Width(), w->PreviewBitmap().Height()));
        };
        expectFitted();
        const QSize before = w->Preview->size();
        w->resize(w->minimumSizeHint());
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->Preview->size() != before; }, 3000));
        // The preview is made again for the new room.
        (void)QTest::qWaitFor(
            [&] {
                const QSize room = w->Preview->contentsRect().size();
                const QSize shown = w->Preview->pixmap().size();
                return shown.width() <= room.width() && shown.height() <= room.height() &&
                       (shown.width() >= room.width() - 2 || shown.height() >= room.height() - 2) &&
                       shown == QSize(w->PreviewBitmap().Width(), w->PreviewBitmap().Height());
            },
            5000);
        expectFitted();
        inspected = true;
    });
    EXPECT_TRUE(inspected);
}

TEST_F(ColourModuleWindowTest, SavedPresetSurvivesARestart)
{
    OpenPhoto(40, 30);
    RunModule([](TColorMagicWindow& w) {
        w.Hue->setValue(25);
        w.Vibrance->setValue(-15);
        w.BalanceRange->setCurrentIndex(0);
        w.BalanceBlue->setValue(12);
        w.CurveMidtones->setValue(150);
        qvtest::TypeKeys(w.PresetName, QStringLiteral("Мой вечер"));
        w.SavePresetButton->click();
        EXPECT_EQ(w.PresetBox->currentText(), QStringLiteral("Мой вечер"));
        w.CancelButton->click();
    });
    // A new main window, as after a restart: the preset is read from the user's file.
    form.reset();
    qvtest::PrepareProgramRun();
    form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    OpenPhoto(40, 30);
    RunModule([](TColorMagicWindow& w) {
        const int at = w.PresetBox->findText(QStringLiteral("Мой вечер"));
        ASSERT_GT(at, 0);
        qvtest::ChooseItem(w.PresetBox, at);
        const TColorMagicParams p = w.Params();
        EXPECT_EQ(p.hue.degrees, 25);
        EXPECT_EQ(p.saturation.vibrance, -15);
        EXPECT_EQ(p.balance.shadows[2], 12);
        EXPECT_EQ(ToneCurveTable(p.curve)[128], 150);
        EXPECT_EQ(w.BalanceBlue->value(), 0);  // the midtones are shown first
        w.BalanceRange->setCurrentIndex(0);
        EXPECT_EQ(w.BalanceBlue->value(), 12);
        w.CancelButton->click();
    });
}

TEST_F(ColourModuleWindowTest, DamagedPresetFileIsSetAsideWithAMessage)
{
    OpenPhoto(40, 30);
    const QString path = GetUserDataPath(QStringLiteral("preset.conf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Broken]\ntemperature=hot\n");
    f.close();
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    RunModule([](TColorMagicWindow& w) {
        EXPECT_EQ(w.Presets(), BuiltInColourPresets());
        w.CancelButton->click();
    });
    EXPECT_EQ(dialogs.Pending(), 0u);
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("повреждён")));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".damaged")));
}
