// The old-scroll command and its dialog: the first choice of every opening,
// the preview from the reduced copy, "Применить" as one step, Отмена bit for
// bit, a paper that cannot be read, and macro operation 40 recorded by hand
// and replayed on another photo.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "automation/MacroOperationTable.h"
#include "automation/MacroParams.h"
#include "automation/MacrosManager.h"
#include "corrections/TEditPanel.h"
#include "shell/controls/TrackBar.h"
#include "effects/oldscroll/MainFormOldScroll.h"
#include "effects/oldscroll/TOldSvitDlg.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/lang/QovLocalization.h"
#include "shell/userdata/UserDataPath.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class OldScrollTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        SetModalShowHook({});
        MainFormFixture::TearDown();
    }

    void OpenPhoto(int w, int h, int shade = 0)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t((x * 3 + shade) & 0xFF), uint8_t((y * 2 + 40) & 0xFF),
                             uint8_t((x + y + shade) & 0xFF));
        const QString path = dir.filePath(QStringLiteral("o%1x%2_%3.png").arg(w).arg(h).arg(shade));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    TBitmap32& Picture() { return form->ImgView->Bitmap(); }
    int Steps() const { return form->HList->count(); }

    // Opens "Старинный свиток"; `work` acts on the shown dialog.
    void OpenScroll(const std::function<void(TOldSvitDlg&)>& work)
    {
        bool shown = false;
        SetModalShowHook([&](QDialog& d) {
            auto* dlg = qobject_cast<TOldSvitDlg*>(&d);
            ASSERT_NE(dlg, nullptr);
            shown = true;
            work(*dlg);
        });
        form->Command(QStringLiteral("N181"))->trigger();
        SetModalShowHook({});
        EXPECT_TRUE(shown);
        EXPECT_FALSE(form->BlockProcess());
    }

    static TBitmap32 Scroll(const TBitmap32& picture, const TOldScrollChoice& c)
    {
        TBitmap32 out = picture;
        TEffectEngineSettings engine;
        EXPECT_TRUE(RenderOldScroll(out, c, engine));
        return out;
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(OldScrollTest, DialogPreviewsFromTheReducedCopyAndAppliesOneStep)
{
    TrackingAPI().InitSDK("QRVLINK", "17.0", QString(), QString(), QString(), "0");
    OpenPhoto(1200, 500, 7);  // larger than the preview's box
    const TBitmap32 original = Picture();
    const int before = Steps();
    OpenScroll([&](TOldSvitDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Старинный свиток"));
        EXPECT_EQ(d.size(), QSize(490, 423));
        EXPECT_EQ(d.SvitKind->currentText(), QStringLiteral("Бумажный"));
        EXPECT_EQ(d.SvitApp->currentIndex(), 0);
        EXPECT_FALSE(d.SvitRot->isChecked());
        // The reduced copy fits the preview's box with the photo's proportions.
        EXPECT_LE(d.SvitTemp.Width(), TOldSvitDlg::kPreviewWidth);
        EXPECT_LE(d.SvitTemp.Height(), TOldSvitDlg::kPreviewHeight);
        EXPECT_EQ(d.SvitTemp.Width(), 474);
        EXPECT_EQ(d.SvitTemp.Height(), 198);
        EXPECT_EQ(d.SvitImgView->Bitmap(), Scroll(d.SvitTemp, {}));

        // Every change renders again from the reduced copy, not from the last preview.
        const int previews = d.PreviewCount;
        d.SvitKind->setCurrentIndex(2);
        EXPECT_EQ(d.SvitImgView->Bitmap(), Scroll(d.SvitTemp, {2, 0, false}));
        d.SvitApp->setCurrentIndex(1);
        EXPECT_EQ(d.SvitImgView->Bitmap(), Scroll(d.SvitTemp, {2, 1, false}));
        d.SvitRot->setChecked(true);
        EXPECT_EQ(d.SvitImgView->Bitmap(), Scroll(d.SvitTemp, {2, 1, true}));
        EXPECT_EQ(d.PreviewCount, previews + 3);
        EXPECT_EQ(Picture(), original);  // the photo waits for "Применить"
        d.ButtonOpen->click();
    });
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(form->HList->item(Steps() - 1)->text(), QStringLiteral("Старинный свиток"));
    bool event = false;
    for (const QString& m : TrackingAPI().Messages())
        event = event || (m.contains(QStringLiteral("EventName=Старый свиток")) &&
                          m.contains(QStringLiteral("Value1=Главное меню")));
    EXPECT_TRUE(event);
    EXPECT_EQ(Picture(), Scroll(original, {2, 1, true}));
    EXPECT_EQ(form->MacroParams(int(TMacroOperationId::Svit)),
              WriteMacroParams(int(TMacroOperationId::Svit), {{"SvitKind", 2}, {"SvitApp", 1}, {"SvitRot", true}}));

    // Reopening starts again from the first choice; Отмена gives the photo back bit for bit.
    const TBitmap32 scrolled = Picture();
    OpenScroll([&](TOldSvitDlg& d) {
        EXPECT_EQ(d.SvitKind->currentIndex(), 0);
        EXPECT_EQ(d.SvitApp->currentIndex(), 0);
        EXPECT_FALSE(d.SvitRot->isChecked());
        d.SvitKind->setCurrentIndex(4);
        d.ButtonCancel->click();
    });
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(Picture(), scrolled);
}

// A paper that cannot be read names its file; the preview stays, and
// "Применить" commits nothing.
TEST_F(OldScrollTest, UnreadablePaperIsNamedAndNothingIsCommitted)
{
    OpenPhoto(90, 60, 3);
    const TBitmap32 original = Picture();
    const int before = Steps();
    const QString paper = GetUserDataPath(QStringLiteral("Data/Canvas/4.jpg"));
    QFile f(paper);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("\xFF\xD8\xFF\xE0 damaged");
    f.close();
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk).Message(mrOk);
    OpenScroll([&](TOldSvitDlg& d) {
        const TBitmap32 shown = d.SvitImgView->Bitmap();
        d.SvitKind->setCurrentIndex(3);
        EXPECT_TRUE(dialogs.LastText().contains(paper)) << dialogs.LastText().toStdString();
        EXPECT_EQ(d.SvitImgView->Bitmap(), shown);
        d.ButtonOpen->click();
    });
    EXPECT_TRUE(dialogs.LastText().contains(paper));
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Picture(), original);
    QFile::remove(paper);
}

// "brightness + old scroll" recorded by hand replays on another photo to
// the pixels the same two steps give there by hand.
TEST_F(OldScrollTest, MacroOfBrightnessAndOldScrollReplaysOnAnotherPhoto)
{
    auto brightness = [this] {
        TEditPanel* p = TEditPanel::Of(form.get());
        qvtest::ClickMenuItem(*form, QStringLiteral("N73"));
        p->EBrid->SetPosition(40);
        p->EBridMouseUp2();
        qvtest::Click(p->Button11);  // OK
    };
    auto scroll = [this] {
        OpenScroll([](TOldSvitDlg& d) {
            d.SvitKind->setCurrentIndex(3);
            d.SvitRot->setChecked(true);
            d.ButtonOpen->click();
        });
    };
    OpenPhoto(120, 80, 10);
    form->StartMacroRecording();
    brightness();
    scroll();
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->OperationsCount(), 2);
    EXPECT_EQ(macros->Operation(1)->ID, int(TMacroOperationId::Svit));
    macros->Name = QStringLiteral("Свиток");

    OpenPhoto(100, 70, 90);
    brightness();
    scroll();
    const TBitmap32 byHand = Picture();
    qvtest::ClickRow(form->HList, 0);
    QString error;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), byHand);
    EXPECT_FALSE(form->BlockProcess());
}

// Texts that are not numbers take the defaults: the first paper, colour, not turned.
TEST_F(OldScrollTest, StepWithUnreadableTextsTakesTheDefaults)
{
    OpenPhoto(50, 40, 20);
    const TBitmap32 original = Picture();
    TMacros macros;
    macros.Name = QStringLiteral("Свиток");
    const QString T = kMacroParamTerminator;
    macros.AddOperation(int(TMacroOperationId::Svit), QStringLiteral("бумага") + T + QStringLiteral("x") + T +
                                                          QStringLiteral("может быть") + T,
                        true);
    QString error;
    ASSERT_TRUE(form->PlayMacros(macros, &error)) << error.toStdString();
    EXPECT_EQ(Picture(), Scroll(original, {}));
}
