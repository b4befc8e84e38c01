#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "automation/MacroOperationTable.h"
#include "automation/MacrosManager.h"
#include "corrections/CorrectionOperations.h"
#include "corrections/filters/FilterOps.h"
#include "corrections/filters/PictureCommand.h"
#include "corrections/filters/TColorForm.h"
#include "corrections/autofix/TENH.h"
#include "corrections/lighting/TSveMod.h"
#include "effects/oneclick/OneClickEffects.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/gr32/TImgView32.h"
#include "shell/controls/ImageButton.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/controls/TrackBar.h"
#include "shell/lang/QovLocalization.h"
#include "shell/dialogs/TWaitForm.h"
#include "support/HeavyWork.h"
#include "support/HeldWork.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class ImageFilterCommandsTest : public qvtest::MainFormFixture {
protected:
    void TearDown() override
    {
        SetCorrectionModalHook({});
        MainFormFixture::TearDown();
    }

    void OpenPhoto(int w = 48, int h = 36, bool flat = false)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (flat)
                    bmp.SetPixel(x, y, 90, 120, 150);
                else
                    bmp.SetPixel(x, y, uint8_t(x * 5), uint8_t(30 + y * 4), uint8_t((x * y) % 200));
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }

    void Trigger(const char* item)
    {
        QAction* a = form->Command(QString::fromLatin1(item));
        ASSERT_TRUE(a) << item;
        ASSERT_TRUE(a->isEnabled()) << item;
        a->trigger();
    }

    // Dialogs answer through this: set controls, then accept or reject.
    void AnswerDialogs(std::function<int(QDialog&)> answer) { SetCorrectionModalHook(std::move(answer)); }

    int Steps() const { return form->HList->count(); }
    QString LastStep() const { return form->HList->item(form->HList->count() - 1)->text(); }
    const TBitmap32& Picture() const { return form->ImgView->Bitmap(); }

    QTemporaryDir dir;
};

// The dialog put on screen in place of its modal loop; `drive` works its
// controls with the mouse as a user does, and the dialog's own buttons close
// it (one still open is cancelled).
template <class D>
std::function<int(QDialog&)> OnScreen(std::function<void(D&)> drive)
{
    return [drive](QDialog& dialog) {
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        EXPECT_TRUE(qvtest::WaitShown(&dialog));
        drive(static_cast<D&>(dialog));
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    };
}

struct MenuCase {
    const char* item;
    QString caption;
    int operation;
    std::function<int(QDialog&)> dialog;  // empty: no dialog
};

std::vector<MenuCase> MenuCases()
{
    return {
        {"N150", CAPTION_SM_MONO, 10, {}},
        {"N152", CAPTION_SM_INVERT, 12, {}},
        {"N155", CAPTION_SM_SHARP, 13, {}},
        {"N154", CAPTION_SM_SHARPHARD, 14, {}},
        {"N156", CAPTION_SM_BLUR, 16, {}},
        {"N153", CAPTION_SM_BLURHARD, 17, {}},
        {"N164", CAPTION_SM_UNSHARPMASKCLARITY_CYR, 28, {}},
        {"N82", CAPTION_SM_NOISEBUST, 29, {}},
        {"N161", CAPTION_SM_HUEPALE, 30, {}},
        {"N165", CAPTION_SM_AUTOBALANCE, 31, {}},
        {"N159", CAPTION_SM_SHADHI, 25, {}},
        {"N160", CAPTION_SM_SHADHI, 25, {}},
        {"N93", CAPTION_SM_AUTOCONTRAST, 8, {}},
        {"N79", CAPTION_SM_AUTOLEVELS, 9, {}},
        {"N151", CAPTION_SM_COLORIZE, 11,
         OnScreen<TColorForm>([](TColorForm& c) {
             qvtest::SlideTo(c.eHue, 40);
             qvtest::Click(c.btbtnOK);
         })},
        {"N215", CAPTION_SM_SHADHISVE, 24,
         OnScreen<TSveMod>([](TSveMod& s) {
             qvtest::ChooseItem(s.ColorPres, 5);
             qvtest::SlideTo(s.gCR, 70);
             qvtest::Click(s.btbtnOK);
         })},
        {"N111", CAPTION_SM_AUTOENHANCE, 27,
         OnScreen<TENH>([](TENH& e) {
             qvtest::ClickRow(e.MV1, 3);
             qvtest::Click(e.btbtnOK);
         })},
    };
}

}  // namespace

// Every item adds exactly one step under its caption; recorded into a macro
// and replayed on the same photo, the step gives the same pixels.
TEST_F(ImageFilterCommandsTest, EachCommandAddsOneStepAndReplaysToTheSamePixels)
{
    for (const MenuCase& c : MenuCases()) {
        SCOPED_TRACE(c.item);
        OpenPhoto(120, 90);  // wide enough for a noise window of 2 x 2
        const TBitmap32 original = Picture();
        AnswerDialogs(c.dialog);
        form->StartMacroRecording();
        const int before = Steps();
        Trigger(c.item);
        ASSERT_EQ(Steps(), before + 1);
        EXPECT_EQ(LastStep(), c.caption);
        EXPECT_NE(Picture(), original);
        const TBitmap32 byHand = Picture();
        std::unique_ptr<TMacros> macros = form->StopMacroRecording();
        ASSERT_TRUE(macros);
        ASSERT_EQ(macros->OperationsCount(), 1);
        EXPECT_EQ(macros->Operation(0)->ID, c.operation);

        AnswerDialogs([](QDialog&) {
            ADD_FAILURE() << "a replay shows no dialog";
            return int(QDialog::Rejected);
        });
        OpenPhoto(120, 90);
        QString error;
        EXPECT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
        EXPECT_TRUE(Picture() == byHand);
    }
}

TEST_F(ImageFilterCommandsTest, NegativeTwiceIsTheIdentityAndSharpenKeepsFlatPhotos)
{
    OpenPhoto();
    const TBitmap32 original = Picture();
    Trigger("N152");
    Trigger("N152");
    EXPECT_TRUE(Picture() == original);
    OpenPhoto(20, 20, true);
    const TBitmap32 flat = Picture();
    Trigger("N155");
    Trigger("N154");
    EXPECT_TRUE(Picture() == flat);
    EXPECT_EQ(LastStep(), CAPTION_SM_SHARPHARD);
}

TEST_F(ImageFilterCommandsTest, TinyPicturesGoThroughEveryCommand)
{
    for (int side : {1, 2}) {
        OpenPhoto(side, side);
        for (const MenuCase& c : MenuCases()) {
            SCOPED_TRACE(c.item);
            AnswerDialogs(c.dialog);
            const int before = Steps();
            Trigger(c.item);
            EXPECT_EQ(Steps(), before + 1);
        }
    }
}

// A change that fails leaves the picture and the history as they were and
// says why; nothing is committed as if it had worked. A long change runs
// behind the wait notice on a thread of its own: its failure comes back all
// the same.
TEST_F(ImageFilterCommandsTest, AFailedChangeCommitsNothing)
{
    OpenPhoto();
    const TBitmap32 original = Picture();
    const int before = Steps();
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "long" : "short");
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrOk);
        EXPECT_FALSE(RunPictureCommand(form.get(), {CAPTION_SM_NOISEBUST, QString(), QString(), wait}, [](TBitmap32& b) {
            NegativeBitmap(b);
            throw std::runtime_error("filter failed");
        }));
        EXPECT_EQ(Steps(), before);
        EXPECT_TRUE(Picture() == original);
        EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("filter failed")));
        EXPECT_FALSE(form->BlockProcess());

        QString error;
        EXPECT_FALSE(RunPictureCommand(form.get(), {CAPTION_SM_NOISEBUST, QString(), QString(), wait},
                                       [](TBitmap32&) { throw std::bad_alloc(); }, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("Недостаточно памяти"))) << error.toStdString();
        EXPECT_EQ(Steps(), before);
        EXPECT_TRUE(Picture() == original);
    }
}

// On a large photo a command that is quick on an ordinary one ("Резкость",
// "Барельеф") works off the window's thread: its work held at the end, the
// window's timers keep running, the wait notice comes up after its delay
// and the timers run on under it; once let go the command lands as one
// history step with the pixels of its function, undone in one step, and a
// macro of it replays to the same pixels. A quick command there ("Негатив")
// ends before the notice would show.
TEST_F(ImageFilterCommandsTest, OnALargePhotoTheWindowAnswersWhileACommandWorks)
{
    OpenPhoto(3400, 2400);
    ASSERT_TRUE(IsLargePicture(Picture()));
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    ASSERT_NE(WaitForm(), nullptr);
    const TBitmap32 original = Picture();
    struct Case {
        const char* item;
        QString caption;
        std::function<void(TBitmap32&)> change;
    };
    const Case cases[] = {
        {"N155", CAPTION_SM_SHARP,
         [](TBitmap32& p) { FindCorrectionOperation(TMacroOperationId::Sharp)->apply(p, {}, false, nullptr); }},
        {"N173", CAPTION_SM_EFFECTDRAW,
         [](TBitmap32& p) {
             TOneClickRun run;
             ApplyOneClickEffect(173, p, LibraryOneClickOps(), run);
         }},
    };
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> shownAt{-1};
    SetWaitNoticeHook([&](QWidget&, bool shown) {
        if (shown && shownAt < 0)
            shownAt = clock.elapsed();
    });
    const auto unhook = qScopeGuard([] { SetWaitNoticeHook({}); });
    // The window's timer ticks, and whether the command held the picture then.
    std::vector<std::pair<qint64, bool>> ticks;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticks.emplace_back(clock.elapsed(), form->BlockProcess()); });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TBitmap32 expected = original;
        c.change(expected);
        const int before = form->HList->currentRow();
        shownAt = -1;
        ticks.clear();
        std::atomic<qint64> releasedAt{-1};
        {
            qvtest::THeldWork held;
            std::thread releaser([&] {
                const auto release = qScopeGuard([&] {
                    releasedAt = clock.elapsed();
                    held.Release();
                });
                const QDeadlineTimer limit(qvtest::kWindowWaitMs);
                while (shownAt < 0 && !limit.hasExpired())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // The window's timers run under the notice too.
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            });
            form->StartMacroRecording();
            ticker.start();
            qvtest::ClickMenuItem(*form, QString::fromLatin1(c.item));
            ticks.emplace_back(clock.elapsed(), false);
            ticker.stop();
            releaser.join();
            // The longest wait of a timer from the command's start to its
            // end (the menus' own opening before it left out), and the
            // ticks while it worked and while the notice was up.
            qint64 longest = 0;
            int whileHeld = 0, underTheNotice = 0;
            for (size_t i = 1; i < ticks.size(); ++i) {
                if (ticks[i - 1].second || ticks[i].second)
                    longest = std::max(longest, ticks[i].first - ticks[i - 1].first);
                whileHeld += ticks[i].second;
                underTheNotice += shownAt >= 0 && ticks[i].first > shownAt && ticks[i].first < releasedAt;
            }
            EXPECT_GE(shownAt, 0) << "the notice never showed";
            EXPECT_GE(whileHeld, 10) << "the window's timers stopped while the command worked";
            EXPECT_LT(longest, 200 * qvtest::kHeavyWorkWaitFactor) << "the window was held while the command worked";
            EXPECT_GE(underTheNotice, 5) << "the timers stopped under the notice";
        }
        EXPECT_FALSE(WaitForm()->isVisible());
        ASSERT_EQ(form->HList->currentRow(), before + 1);
        ASSERT_EQ(Steps(), before + 2);
        EXPECT_EQ(LastStep(), c.caption);
        EXPECT_TRUE(Picture() == expected);
        const std::unique_ptr<TMacros> macros = form->StopMacroRecording();
        ASSERT_TRUE(macros);
        ASSERT_EQ(macros->OperationsCount(), 1);
        qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
        EXPECT_TRUE(Picture() == original);

        // Replayed from a macro, the step takes the same road to the same pixels.
        QString error;
        EXPECT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
        EXPECT_TRUE(Picture() == expected);
        qvtest::ClickMenuItem(*form, QStringLiteral("N2_UndoM"));
        EXPECT_TRUE(Picture() == original);
    }

    shownAt = -1;
    const int before = form->HList->currentRow();
    qvtest::ClickMenuItem(*form, QStringLiteral("N152"));
    EXPECT_EQ(form->HList->currentRow(), before + 1);
    EXPECT_LT(shownAt, 0) << "a quick command flashed the notice";
}

// A long change shows the wait notice while it runs, and only then; it is
// gone afterwards, also when the change fails. The long change runs on a
// thread of its own while the notice is put up: it sees the notice painted
// without touching a widget (it waits, bounded, for the notice's hook).
TEST_F(ImageFilterCommandsTest, LongChangesShowTheWaitNoticeWhileTheyRun)
{
    OpenPhoto();
    ASSERT_NE(WaitForm(), nullptr);
    std::atomic<bool> painted{false};
    SetWaitNoticeHook([&](QWidget&, bool shown) {
        if (shown)
            painted = true;
    });
    const auto unhook = qScopeGuard([] { SetWaitNoticeHook({}); });
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "long" : "short");
        painted = false;
        bool shownDuring = false;
        EXPECT_TRUE(RunPictureCommand(form.get(), {CAPTION_SM_NOISEBUST, QString(), QString(), wait},
                                      [&](TBitmap32&) {
                                          if (!wait) {
                                              shownDuring = WaitForm()->isVisible() || painted;
                                              return;
                                          }
                                          const QDeadlineTimer limit(10000);
                                          while (!painted && !limit.hasExpired())
                                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                          shownDuring = painted;
                                      }));
        EXPECT_EQ(shownDuring, wait);
        EXPECT_FALSE(WaitForm()->isVisible());
    }
    QString error;
    EXPECT_FALSE(RunPictureCommand(form.get(), {CAPTION_SM_NOISEBUST, QString(), QString(), true},
                                   [](TBitmap32&) { throw std::runtime_error("failed"); }, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("failed"))) << error.toStdString();
    EXPECT_FALSE(WaitForm()->isVisible());
}

TEST_F(ImageFilterCommandsTest, CatalogueShowsSixVariantsAndRefusesThePhotoItself)
{
    OpenPhoto();
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    bool stayed = false;
    AnswerDialogs(OnScreen<TENH>([&](TENH& e) {
        EXPECT_EQ(e.MV1->count(), 6);
        EXPECT_EQ(e.Selected(), 1);
        EXPECT_EQ(e.MV1->item(4)->text(), CAPTION_MT_BEST4);
        EXPECT_FALSE(e.Thumbnails()[1] == e.Thumbnails()[0]);
        e.Select(-1);
        EXPECT_FALSE(e.btbtnOK->isEnabled());
        qvtest::ClickRow(e.MV1, 0);
        qvtest::Click(e.btbtnOK);  // the photo itself: a message, and the dialog stays
        stayed = e.isVisible() && e.result() != QDialog::Accepted;
    }));
    const int before = Steps();
    Trigger("N111");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialogs.LastText(), CAPTION_MT_BEST6);
    EXPECT_EQ(Steps(), before);
}

TEST_F(ImageFilterCommandsTest, ColourizePreviewsWithoutCompoundingAndLightingStartsAtPresetZero)
{
    OpenPhoto();
    AnswerDialogs([](QDialog& d) {
        auto& c = static_cast<TColorForm&>(d);
        EXPECT_EQ(c.eHue->Position(), 179);
        c.eHue->SetPosition(90);
        c.eHueMouseUp2();
        const TBitmap32 once = c.Preview();
        c.eHueMouseUp2();
        EXPECT_TRUE(c.Preview() == once);
        EXPECT_EQ(once.Width(), 350);
        return int(QDialog::Rejected);
    });
    const int before = Steps();
    Trigger("N151");
    Trigger("N151");  // opened again: back at the middle of the scale
    EXPECT_EQ(Steps(), before);

    int opened = 0;
    AnswerDialogs(OnScreen<TSveMod>([&](TSveMod& s) {
        EXPECT_EQ(s.ColorPres->currentIndex(), 0);
        EXPECT_EQ(s.gSA->Position(), 20);
        EXPECT_EQ(s.gCI->Position(), 60);
        EXPECT_EQ(s.token.Compression, 50);
        EXPECT_EQ(std::max(s.Preview().Width(), s.Preview().Height()), 600);
        qvtest::ChooseItem(s.ColorPres, 4);
        EXPECT_EQ(s.gHA->Position(), 180);
        ++opened;
    }));
    Trigger("N215");
    Trigger("N215");
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(Steps(), before);
}

TEST_F(ImageFilterCommandsTest, UnsharpMaskPanelPreviewsCommitsAndCancels)
{
    OpenPhoto();
    const TBitmap32 original = Picture();
    const int before = Steps();
    Trigger("N158");
    auto* panel = form->findChild<QFrame*>(QStringLiteral("SharpPanel"));
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    auto* level = panel->findChild<TSlimTrackBar*>(QStringLiteral("UnMaskPos"));
    EXPECT_EQ(level->Position(), 3);
    panel->findChild<QPushButton*>(QStringLiteral("Button17"))->click();
    EXPECT_NE(Picture(), original);
    panel->findChild<QPushButton*>(QStringLiteral("Button22"))->click();
    EXPECT_TRUE(Picture() == original);
    EXPECT_EQ(Steps(), before);
    EXPECT_FALSE(panel->isVisible());

    form->StartMacroRecording();
    Trigger("N158");
    level->SetPosition(6);
    panel->findChild<QPushButton*>(QStringLiteral("Button21"))->click();
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(LastStep(), CAPTION_SM_UNSHARPMASK);
    const TBitmap32 byHand = Picture();
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_EQ(macros->OperationsCount(), 1);
    EXPECT_EQ(macros->Operation(0)->ID, 15);
    OpenPhoto();
    level->SetPosition(1);
    EXPECT_TRUE(form->PlayMacros(*macros));
    EXPECT_TRUE(Picture() == byHand);
}

// The colour-balance defect's commit caption says "баланс" and its
// operation name "баланса": the step is recorded by its id all the same
// and replays.
TEST_F(ImageFilterCommandsTest, AutoBalanceIsRecordedWhateverItsTexts)
{
    OpenPhoto();
    form->StartMacroRecording();
    Trigger("N165");
    EXPECT_EQ(LastStep(), QStringLiteral("Автоматический баланс цвета"));
    std::unique_ptr<TMacros> macros = form->StopMacroRecording();
    ASSERT_EQ(macros->OperationsCount(), 1);
    EXPECT_EQ(macros->Operation(0)->ID, 31);
    EXPECT_EQ(MacroOperationName(31), QStringLiteral("Автоматический баланса цвета"));
    const TBitmap32 byHand = Picture();
    OpenPhoto();
    EXPECT_TRUE(form->PlayMacros(*macros));
    EXPECT_TRUE(Picture() == byHand);
}

// Stored steps with values that are not numbers take the defaults.
TEST_F(ImageFilterCommandsTest, BadMacroValuesTakeTheDefaults)
{
    OpenPhoto();
    TMacros bad;
    bad.AddOperation(11, QStringLiteral("abc/|\\"), true);
    bad.AddOperation(25, QStringLiteral("maybe/|\\"), true);
    bad.AddOperation(27, QStringLiteral("x/|\\"), true);
    bad.AddOperation(24, QStringLiteral("a/|\\b/|\\c/|\\"), true);
    QString error;
    EXPECT_TRUE(form->PlayMacros(bad, &error)) << error.toStdString();

    OpenPhoto();
    TMacros good;
    good.AddOperation(11, QStringLiteral("179/|\\"), true);
    good.AddOperation(25, QStringLiteral("True/|\\"), true);
    good.AddOperation(27, QStringLiteral("1/|\\"), true);
    good.AddOperation(24, QStringLiteral("0/|\\0/|\\0/|\\0/|\\0/|\\0/|\\0/|\\False/|\\"), true);
    const TBitmap32 start = Picture();
    EXPECT_TRUE(form->PlayMacros(good, &error)) << error.toStdString();
    const TBitmap32 byDefaults = Picture();
    OpenPhoto();
    EXPECT_TRUE(form->PlayMacros(bad, &error));
    EXPECT_TRUE(Picture() == byDefaults);
    EXPECT_NE(byDefaults, start);
}

// Red eye hands the work to the saturation brush and commits nothing itself.
TEST_F(ImageFilterCommandsTest, RedEyePressesTheSaturationBrush)
{
    OpenPhoto();
    ASSERT_TRUE(form->btSat);
    int pressed = 0;
    QObject::connect(form->btSat, &TImageButtonIndex::OnClick, form.get(), [&] { ++pressed; });
    const int before = Steps();
    Trigger("N80");
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(Steps(), before);
    EXPECT_TRUE(TrackingAPI().CanSendEventsByUser);
}
