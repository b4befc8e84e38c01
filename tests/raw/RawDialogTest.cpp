// The RAW development dialog: with a fake decoder for its own behaviour, and
// with the decoder process on a DNG of our own through the main window's open road.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>
#include <QTimer>

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>

#include <dirent.h>
#include <unistd.h>

#include "corrections/common/ToningPresetNameDlg.h"
#include "document/raw/RawDecoder.h"
#include "document/save/SaveFormats.h"
#include "document/raw/RawPresets.h"
#include "document/raw/TFormOpenRAW.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "output/jpeg/JpegForms.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/win/TRegistry.h"
#include "raw/BayerDng.h"
#include "raw/FakeRawDecoder.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/VqSpinEdit.h"
#include "shell/lang/QovLocalization.h"
#include "shell/project/ProjectFile.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/userdata/UserDataPath.h"
#include "shell/errors/ApplicationErrors.h"
#include "support/HelperStandIns.h"
#include "support/MainFormFixture.h"
#include "support/RawDevelopSteps.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"
#include "support/ZoomBarChecks.h"

namespace {

using rawtest::FakeDecoder;
using rawtest::FakeState;

class RawDialogTest : public qvtest::MainFormFixture {
protected:
    FakeState fake;
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        fake.data.pre_mul[0] = 2.0f;
        fake.data.pre_mul[1] = 1.0f;
        fake.data.pre_mul[2] = 1.5f;
        fake.data.iso_speed = 100;
        fake.data.shutter = 0.01f;
        fake.data.aperture = 8;
        fake.data.focal_len = 50;
        fake.data.width = 40;
        fake.data.height = 30;
        SetRawDecoderFactory([this] { return std::make_unique<FakeDecoder>(fake); });
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg))
            reg.DeleteValue(QStringLiteral("RAW_HalfSize"));
        QFile::remove(GetUserDataPath(DlgOpenRAW::ProjectFileNameXML()));
    }
    void TearDown() override
    {
        SetRawDecoderFactory({});
        TFormOpenRAW::SetShowHook({});
        TToningPresetNameDlg::SetShowHook({});
        qvtest::MainFormFixture::TearDown();
    }
    std::unique_ptr<TFormOpenRAW> Opened()
    {
        auto dlg = std::make_unique<TFormOpenRAW>(form.get());
        FormOpenRAW = dlg.get();
        EXPECT_TRUE(dlg->OpenFile(QStringLiteral("/nowhere/shot.dng"), false));
        return dlg;
    }
    bool WaitDevelopments(size_t n) { return QTest::qWaitFor([&] { return fake.developed.size() >= n; }, 3000); }
};

TEST_F(RawDialogTest, OpenReadsTheFileAndDevelopsAtHalfSize)
{
    auto dlg = Opened();
    ASSERT_EQ(fake.developed.size(), 1u);
    EXPECT_EQ(fake.developed[0].half_size, 1);  // the first open previews at half size
    EXPECT_EQ(dlg->Bitmap().Width(), 20);
    EXPECT_EQ(dlg->S.WhiteBalanceRed, 30000);
    EXPECT_EQ(dlg->S.WhiteBalanceGreen, 15000);
    EXPECT_EQ(dlg->SpinEditBlue->text(), QStringLiteral("225"));
    EXPECT_EQ(dlg->LblInfo->text(), QStringLiteral("f/8  1/100 сек  ISO-100  50мм"));
    EXPECT_TRUE(dlg->LblInfo2->text().startsWith(QStringLiteral("Размер: 40x30")));
    EXPECT_FALSE(dlg->ProgressBarLoading->isVisible());
    EXPECT_FALSE(TFormOpenRAW::Busy());
}

TEST_F(RawDialogTest, ChangesRedevelopAfterTheDelay)
{
    auto dlg = Opened();
    dlg->TrackbarExpoShift->SetPosition(4);
    dlg->TrackbarExpoShift->SetPosition(8);  // restarts the delay: one development
    EXPECT_TRUE(dlg->TimerRAW->isActive());
    EXPECT_EQ(dlg->TimerRAW->interval(), 500);
    EXPECT_EQ(dlg->PresetSetCB->currentIndex(), dlg->PresetSetCB->count() - 1);  // "Ручная настройка"
    ASSERT_TRUE(WaitDevelopments(2));
    // Nothing more to come: the delay has run out and no development is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->TimerRAW->isActive() && !TFormOpenRAW::Busy(); }, 3000));
    EXPECT_EQ(fake.developed.size(), 2u);
    EXPECT_FLOAT_EQ(fake.developed[1].exp_shift, 4.0f);

    dlg->BtnRotateRight->click();
    ASSERT_TRUE(WaitDevelopments(3));
    EXPECT_EQ(fake.developed[2].user_flip, 6);
    EXPECT_EQ(dlg->Bitmap().Width(), 15);
    dlg->BtnRotateLeft->click();
    dlg->BtnRotateLeft->click();
    ASSERT_TRUE(WaitDevelopments(4));
    EXPECT_EQ(fake.developed[3].user_flip, 5);

    dlg->RadioButtonWhiteBalanceManual->click();
    EXPECT_TRUE(dlg->TrackBarWhiteBalanceRed->isEnabled());
    dlg->TrackBarWhiteBalanceRed->SetPosition(150);
    ASSERT_TRUE(WaitDevelopments(5));
    EXPECT_EQ(fake.developed[4].use_auto_wb, 0);
    EXPECT_FLOAT_EQ(fake.developed[4].user_mul[0], 1.5f);
}

TEST_F(RawDialogTest, ContinueDevelopsAtFullSizeAndStoresTheChoice)
{
    auto dlg = Opened();
    dlg->show();
    ASSERT_TRUE(qvtest::WaitShown(dlg.get()));
    qvtest::Click(dlg->ButtonOpen);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(fake.developed.size(), 2u);
    EXPECT_EQ(fake.developed[1].half_size, 0);
    EXPECT_EQ(dlg->Bitmap().Width(), 40);
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("RAW_HalfSize")));

    // With the preview at full size, "Продолжить" closes at once.
    auto again = std::make_unique<TFormOpenRAW>(form.get());
    again->FirstStartHalf = false;
    again->ReStartDefaultHalf = true;
    again->S.HalfSize = false;
    ASSERT_TRUE(again->OpenFile(QStringLiteral("/nowhere/shot.dng"), false));
    const size_t before = fake.developed.size();
    EXPECT_EQ(fake.developed.back().half_size, 0);
    again->show();
    ASSERT_TRUE(qvtest::WaitShown(again.get()));
    qvtest::Click(again->ButtonOpen);
    EXPECT_EQ(fake.developed.size(), before);
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("RAW_HalfSize")));
}

TEST_F(RawDialogTest, ContinueDuringADevelopmentStillGivesFullSize)
{
    auto dlg = Opened();
    dlg->show();
    ASSERT_TRUE(qvtest::WaitShown(dlg.get()));
    dlg->TrackBarGamma->SetPosition(300);
    fake.duringProcess = [&] { qvtest::Click(dlg->ButtonOpen); };  // pressed while the preview develops
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->result() == QDialog::Accepted; }, 3000));
    EXPECT_EQ(fake.developed.back().half_size, 0);
    EXPECT_EQ(dlg->Bitmap().Width(), 40);
}

// "Отмена" pressed while a development runs stops the decoder at once and
// closes the window with nothing developed.
TEST_F(RawDialogTest, CancelDuringADevelopmentStopsTheDecoder)
{
    auto dlg = Opened();
    const size_t before = fake.developed.size();
    dlg->show();
    ASSERT_TRUE(qvtest::WaitShown(dlg.get()));
    dlg->TrackBarGamma->SetPosition(300);
    fake.duringProcess = [&] { qvtest::Click(dlg->ButtonCancel); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->isVisible(); }, 3000));
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_TRUE(fake.stopped);
    EXPECT_EQ(fake.developed.size(), before);
    EXPECT_FALSE(TFormOpenRAW::Busy());
}

TEST_F(RawDialogTest, ChangeDuringADevelopmentIsDevelopedNext)
{
    auto dlg = Opened();
    dlg->TrackBarGamma->SetPosition(300);
    fake.duringProcess = [&] { dlg->TrackbarExpoShift->SetPosition(-4); };
    ASSERT_TRUE(WaitDevelopments(2));
    EXPECT_FLOAT_EQ(fake.developed[1].exp_shift, 1.0f);
    ASSERT_TRUE(WaitDevelopments(3));
    EXPECT_FLOAT_EQ(fake.developed[2].exp_shift, 0.5f);
}

TEST_F(RawDialogTest, AFailedOpenSaysWhyAndKeepsThePicture)
{
    fake.failOpen = true;
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    TFormOpenRAW dlg(form.get());
    EXPECT_FALSE(dlg.OpenFile(QStringLiteral("/nowhere/bad.dng"), false));
    EXPECT_EQ(dialogs.LastText(), MSG_FILE_NOT_OPEN + QStringLiteral("\n/nowhere/bad.dng\n"
                                                                     "Файл повреждён: декодер RAW не смог его прочитать."));
    EXPECT_TRUE(dlg.Bitmap().Empty());
    dlg.ApplyRAW();  // nothing to develop
    EXPECT_TRUE(fake.developed.empty());
}

TEST_F(RawDialogTest, PresetsSaveListApplyDeleteAndPersist)
{
    QStringList proposals;
    TToningPresetNameDlg::SetShowHook([&](TToningPresetNameDlg* d) {
        proposals << d->EditPresetName->text();
        return int(mrOk);
    });
    {
        auto dlg = Opened();
        dlg->show();
        EXPECT_EQ(dlg->PresetSetCB->count(), 2);
        dlg->TrackBarGamma->SetPosition(150);
        dlg->PresetSave();
        dlg->TrackBarGamma->SetPosition(300);
        dlg->PresetSave();
        EXPECT_EQ(proposals, (QStringList{QStringLiteral("Новый пресет"), QStringLiteral("Новый пресет_2")}));
        ASSERT_EQ(dlg->PresetSetCB->count(), 4);
        EXPECT_EQ(dlg->PresetSetCB->itemText(1), QStringLiteral("Новый пресет"));
        EXPECT_EQ(dlg->PresetSetCB->itemText(3), QStringLiteral("Ручная настройка"));
        EXPECT_EQ(dlg->PresetSetCB->currentIndex(), 2);
        EXPECT_TRUE(dlg->PresetDelBtn->isEnabled());

        // Applying the first keeps it selected and develops it.
        const size_t before = fake.developed.size();
        dlg->PresetSetCB->setCurrentIndex(1);
        EXPECT_EQ(dlg->S.Gamma, 150);
        EXPECT_EQ(dlg->SpinEditGamma->text(), QStringLiteral("150"));
        ASSERT_TRUE(WaitDevelopments(before + 1));
        EXPECT_EQ(dlg->PresetSetCB->currentIndex(), 1);

        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDYES);
        dlg->PresetSetCB->setCurrentIndex(2);
        ASSERT_TRUE(qvtest::WaitShown(dlg.get()));
        qvtest::Click(dlg->PresetDelBtn);
        EXPECT_EQ(dlg->PresetSetCB->count(), 3);
        EXPECT_EQ(dlg->PresetSetCB->currentIndex(), 2);
        EXPECT_FALSE(dlg->PresetDelBtn->isEnabled());
        dlg->reject();  // closing writes the library
    }
    auto next = Opened();
    ASSERT_EQ(next->PresetManager.length(), 1);
    EXPECT_EQ(next->PresetManager.List[0].NamePreset, QStringLiteral("Новый пресет"));
    EXPECT_EQ(next->PresetManager.List[0].Gamma, 150);
    EXPECT_FALSE(next->PresetManager.List[0].BlackLevelAuto);
}

// A preset saved while the file's own black level was in use comes back from
// the library without the mode: applied to a file, its slider position is an
// offset from that file's level, so the decoder gets the file's level plus
// the offset and the offsets per channel, not "the file's own levels".
TEST_F(RawDialogTest, APresetReadBackAppliesItsBlackLevelAsAnOffset)
{
    fake.data.black = 50;
    fake.data.cblack[0] = 1;
    fake.data.cblack[1] = 2;
    fake.data.cblack[2] = 3;
    TToningPresetNameDlg::SetShowHook([](TToningPresetNameDlg*) { return int(mrOk); });
    {
        auto dlg = Opened();
        dlg->show();
        ASSERT_TRUE(qvtest::WaitShown(dlg.get()));
        ASSERT_TRUE(dlg->S.BlackLevelAuto);
        EXPECT_EQ(fake.developed.back().user_black, -1);
        dlg->PresetSave();
        dlg->reject();  // closing writes the library
    }
    const QString library = GetUserDataPath(DlgOpenRAW::ProjectFileNameXML());
    TProjectFile file;
    file.SetFileName(library);
    file.OpenFile(true);
    EXPECT_FALSE(file.SimploXML()->AsString().contains(QStringLiteral("BlackLevel")));

    auto next = Opened();
    next->show();
    ASSERT_TRUE(qvtest::WaitShown(next.get()));
    ASSERT_EQ(next->PresetSetCB->count(), 3);
    const size_t before = fake.developed.size();
    next->PresetSetCB->setCurrentIndex(1);
    ASSERT_TRUE(WaitDevelopments(before + 1));
    const TRawOutputParams& p = fake.developed.back();
    EXPECT_EQ(p.user_black, 50);  // the file's level, offset 0
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(p.user_cblack[c], 0) << c;
    next->reject();
}

// A library that cannot be read is named once the window is up (not before,
// where it would read as a broken photo), set aside, and an empty one takes
// its place: a preset saved with "+" is then kept.
TEST_F(RawDialogTest, ADamagedLibraryIsSetAsideAndNamedOnceTheWindowShows)
{
    const QString library = GetUserDataPath(DlgOpenRAW::ProjectFileNameXML());
    {
        QFile f(library);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("damaged library");
    }
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(shot));
    QStringList told;
    bool windowWasUp = false;
    SetDialogHandler([&](const TDialogRequest& r) {
        TDialogAnswer a;
        if (r.kind == TDialogRequest::OpenFile) {
            a.result = mrOk;
            a.files = {shot};
        } else if (r.kind == TDialogRequest::Message) {
            told << r.text;
            windowWasUp = FormOpenRAW && FormOpenRAW->isVisible();
            a.result = IDOK;
        }
        return a;
    });
    auto restore = qScopeGuard([] { SetDialogHandler({}); });
    TToningPresetNameDlg::SetShowHook([](TToningPresetNameDlg*) { return int(mrOk); });
    EXPECT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N68")); },
                                       [&](QWidget& window) {
                                           auto* raw = qobject_cast<TFormOpenRAW*>(&window);
                                           ASSERT_NE(raw, nullptr);
                                           ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 3000));
                                           EXPECT_TRUE(windowWasUp);
                                           EXPECT_EQ(told, QStringList{MSG_FILE_NOT_OPEN + QLatin1Char('\n') + library +
                                                                       QStringLiteral("\nФайл повреждён.")});
                                           qvtest::Click(raw->PresetSaveBtn);
                                           EXPECT_EQ(raw->PresetSetCB->count(), 3);
                                           qvtest::CloseWindow(raw);
                                       }));
    EXPECT_EQ(told.size(), 1);
    QFile aside(library + QStringLiteral(".damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("damaged library"));
    DlgOpenRAW::TPresetManager kept;
    ASSERT_EQ(DlgOpenRAW::LoadRawPresetLibrary(library, kept, nullptr), DlgOpenRAW::TRawPresetLoad::Loaded);
    ASSERT_EQ(kept.length(), 1);
    EXPECT_EQ(kept.List[0].NamePreset, QStringLiteral("Новый пресет"));
}

// A folder in the library's place is named with its cause and left alone:
// "+" keeps no preset and says why again.
TEST_F(RawDialogTest, AFolderInTheLibrarysPlaceIsNamedWithItsCauseAndLeftAlone)
{
    const QString library = GetUserDataPath(DlgOpenRAW::ProjectFileNameXML());
    ASSERT_TRUE(QDir().mkpath(library));
    auto removeFolder = qScopeGuard([&] { QDir(library).removeRecursively(); });
    QTemporaryDir dir;
    const QString shot = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(shot));
    QStringList told;
    SetDialogHandler([&](const TDialogRequest& r) {
        TDialogAnswer a;
        if (r.kind == TDialogRequest::OpenFile) {
            a.result = mrOk;
            a.files = {shot};
        } else if (r.kind == TDialogRequest::Message) {
            told << r.text;
            a.result = IDOK;
        }
        return a;
    });
    auto restore = qScopeGuard([] { SetDialogHandler({}); });
    TToningPresetNameDlg::SetShowHook([](TToningPresetNameDlg*) { return int(mrOk); });
    const QString message = MSG_FILE_NOT_OPEN + QLatin1Char('\n') + library + QStringLiteral("\nЭто папка, а не файл.");
    EXPECT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N68")); },
                                       [&](QWidget& window) {
                                           auto* raw = qobject_cast<TFormOpenRAW*>(&window);
                                           ASSERT_NE(raw, nullptr);
                                           ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 3000));
                                           EXPECT_EQ(told, QStringList{message});
                                           const int presets = raw->PresetSetCB->count();
                                           qvtest::Click(raw->PresetSaveBtn);
                                           EXPECT_EQ(told, QStringList({message, message}));
                                           EXPECT_EQ(raw->PresetSetCB->count(), presets);
                                           qvtest::CloseWindow(raw);
                                       }));
    EXPECT_TRUE(QFileInfo(library).isDir());
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral(".damaged")));
}

TEST_F(RawDialogTest, ResetOpensTheFileAgainWithTheDecoderDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(path));  // only its existence matters to the fake
    TFormOpenRAW dlg(form.get());
    ASSERT_TRUE(dlg.OpenFile(path, false));
    dlg.show();
    ASSERT_TRUE(qvtest::WaitShown(&dlg));
    dlg.TrackBarGamma->SetPosition(300);
    dlg.TimerRAW->stop();
    const size_t before = fake.developed.size();
    qvtest::Click(dlg.LblSetDefualt);
    EXPECT_EQ(dlg.S.Gamma, 222);
    EXPECT_EQ(dlg.SpinEditGamma->text(), QStringLiteral("222"));
    ASSERT_EQ(fake.developed.size(), before + 1);
    EXPECT_EQ(fake.developed.back().half_size, 1);  // the half-size choice stays
    EXPECT_EQ(dlg.PresetSetCB->currentIndex(), 0);

    // With the file gone, only the controls change.
    QFile::remove(path);
    dlg.TrackBarGamma->SetPosition(300);
    dlg.TimerRAW->stop();
    qvtest::Click(dlg.LblSetDefualt);
    EXPECT_EQ(fake.developed.size(), before + 1);
    EXPECT_EQ(dlg.S.Gamma, 300);
}

TEST_F(RawDialogTest, PreviewModeOnlyTakesTheThumbnail)
{
    qvtest::ScriptedDialogs dialogs;  // no message expected
    TFormOpenRAW dlg(form.get());
    EXPECT_TRUE(dlg.OpenFile(QStringLiteral("/nowhere/shot.dng"), true));
    EXPECT_TRUE(dlg.Bitmap().Empty());
    EXPECT_TRUE(fake.developed.empty());
    EXPECT_TRUE(dlg.LblInfo->text().isEmpty());
}

TEST_F(RawDialogTest, ZoomAndPlacement)
{
    auto dlg = Opened();
    // The designed 900x750 at least, yet on a 768-pixel screen low enough to
    // leave room for the window's title bar: framed, it lies on the screen.
    dlg->show();
    ASSERT_TRUE(qvtest::WaitShown(dlg.get()));
    const QRect area = dlg->screen()->availableGeometry();
    const auto frame = [&] { return dlg->windowHandle()->frameGeometry(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->geometry().top() > frame().top() && area.contains(frame()); },
                                qvtest::kWindowWaitMs))
        << "framed at " << frame().x() << "," << frame().y() << " " << frame().width() << "x" << frame().height();
    EXPECT_GE(dlg->width(), 900);
    EXPECT_GE(dlg->height(), std::min(750, area.height() - (frame().height() - dlg->height())));
    dlg->hide();
    dlg->FitButton->setChecked(false);
    dlg->SetZoom(100);
    dlg->ScaleTrackBar->SetPosition(13);
    dlg->ZoomStep(false);
    EXPECT_EQ(dlg->ScaleLabel->text(), QStringLiteral("90%"));
    dlg->ZoomStep(true);
    EXPECT_EQ(dlg->ScaleLabel->text(), QStringLiteral("100%"));
    EXPECT_FALSE(dlg->CheckBoxForAll->isVisibleTo(dlg.get()));
    dlg->RAWOpening = TRAWOpeningFor::rawofPocket;
    dlg->show();
    EXPECT_TRUE(dlg->CheckBoxForAll->isVisible());
    dlg->resize(1000, 800);
    dlg->reject();
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("FormOpenRAWFirstOpen")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("FormOpenRAWW")), 1000);
}

// The zoom controls tell the photo's zoom: the first development is a
// half-size preview (20x15 of a 40x30 photo), so "100%" draws it twice as
// large, and the fit, which draws the preview one to one, says 50%.
// Developed at full size, the photo keeps the zoom the label shows.
TEST_F(RawDialogTest, ZoomLabelTellsThePhotosZoomOverAHalfSizePreview)
{
    auto dlg = Opened();
    dlg->show();
    ASSERT_TRUE(qvtest::WaitShown(dlg.get()));
    ASSERT_EQ(dlg->Bitmap().Width(), 20);
    qvtest::Click(dlg->FitButton);
    EXPECT_DOUBLE_EQ(dlg->Img32->Scale(), 1.0);  // the preview fits the view as it is
    EXPECT_EQ(dlg->ScaleLabel->text(), QStringLiteral("50%"));
    qvtest::Click(dlg->Scale100Button);
    EXPECT_DOUBLE_EQ(dlg->Img32->Scale(), 2.0);
    EXPECT_EQ(dlg->ScaleLabel->text(), QStringLiteral("100%"));

    dlg->CheckBoxHalfSize->click();  // full size from now on
    ASSERT_TRUE(WaitDevelopments(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->Bitmap().Width() == 40; }, 3000));
    EXPECT_DOUBLE_EQ(dlg->Img32->Scale(), 1.0);
    EXPECT_EQ(dlg->ScaleLabel->text(), QStringLiteral("100%"));
    dlg->reject();
}

// Over the half-size preview of a 40x30 photo the zoom bar follows the zoom
// table: after "100%" the slider stands on 100 %, so "+" gives 120 %.
TEST_F(RawDialogTest, ZoomBarFollowsTheZoomTable)
{
    auto dlg = Opened();
    dlg->show();
    ASSERT_TRUE(qvtest::WaitShown(dlg.get()));
    ASSERT_EQ(dlg->Bitmap().Width(), 20);
    TFormOpenRAW* d = dlg.get();
    qvtest::CheckZoomTable({d->FitButton, d->Scale100Button, d->ScaleLabel, d->ScaleDownButton, d->ScaleTrackBar,
                            d->ScaleUpButton, [d] { return 100.0 * d->Img32->ScaledSize().width() / 40; },
                            d->Img32->viewport()});
    dlg->reject();
}

// The real decoder through the main window's open road.
class RawOpenRoadTest : public qvtest::MainFormFixture {
protected:
    QTemporaryDir dir;
    void TearDown() override
    {
        TFormOpenRAW::SetShowHook({});
        qvtest::MainFormFixture::TearDown();
    }
};

using qvtest::HelperChildren;

// "Отмена" while the real helper develops a large photo: the window closes at
// once and the helper is ended, so no core stays busy with a development
// nobody waits for.
TEST_F(RawOpenRoadTest, CancelDuringARealDevelopmentEndsTheHelperAtOnce)
{
    const QString path = dir.filePath(QStringLiteral("large.dng"));
    ASSERT_TRUE(qvtest::WriteSlowDng(path, 6000, 4000));
    std::vector<pid_t> developing;
    QElapsedTimer sinceCancel;
    qint64 closedAfter = -1;
    TFormOpenRAW::SetShowHook([&](TFormOpenRAW* dlg) {
        dlg->show();
        EXPECT_TRUE(qvtest::WaitShown(dlg));
        // Cancel as soon as the full-size development is under way.
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!TFormOpenRAW::Busy() || sinceCancel.isValid())
                return;
            developing = HelperChildren();
            sinceCancel.start();
            qvtest::Click(dlg->ButtonCancel);
        });
        watch.start();
        // A full-size preview: the slow development a user may give up on.
        EXPECT_TRUE(dlg->isVisible());
        qvtest::StartFullSizePreview(*dlg);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->isVisible(); }, 60000));
        closedAfter = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        return int(mrCancel);
    });
    form->OpenNewFile(path);
    ASSERT_TRUE(closedAfter >= 0) << "no development was seen to start";
    EXPECT_LT(closedAfter, 1000);
    ASSERT_EQ(developing.size(), 1u);
    // Ended and reaped: no such process any more.
    EXPECT_TRUE(::kill(developing[0], 0) != 0 && errno == ESRCH);
    EXPECT_FALSE(form->HasPicture());
}

TEST_F(RawOpenRoadTest, ContinuePutsTheFullSizePictureInWithOneHistoryPoint)
{
    const QString path = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(path));
    QString shownInfo;
    TFormOpenRAW::SetShowHook([&](TFormOpenRAW* dlg) {
        shownInfo = dlg->LblInfo2->text();
        EXPECT_EQ(FormOpenRAW, dlg);
        dlg->show();
        EXPECT_TRUE(qvtest::WaitShown(dlg));
        qvtest::Click(dlg->ButtonOpen);
        return dlg->result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
    });
    form->OpenNewFile(path);
    EXPECT_TRUE(shownInfo.startsWith(QStringLiteral("Размер: 64x48"))) << shownInfo.toStdString();
    EXPECT_EQ(FormOpenRAW, nullptr);
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 64);
    EXPECT_EQ(form->ImgView->Bitmap().Height(), 48);
    EXPECT_EQ(form->HList->count(), 1);
}

// A colour profile whose header the metadata library and libpng accept:
// its size, "mntr", "RGB ", "XYZ ", "acsp" and the D50 illuminant; the rest
// is filler.
QByteArray TestIccProfile()
{
    QByteArray icc(256, '\0');
    for (int i = 132; i < icc.size(); ++i)
        icc[i] = char(i * 7);
    const auto be32 = [&](int at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            icc[at + k] = char(v >> (24 - 8 * k));
    };
    be32(0, uint32_t(icc.size()));
    icc.replace(12, 12, "mntrRGB XYZ ");
    icc.replace(36, 4, "acsp");
    be32(68, 0xF6D6);  // D50: X 0.9642, Y 1.0, Z 0.8249 in s15.16
    be32(72, 0x10000);
    be32(76, 0xD32D);
    return icc;
}

// A developed photo saved through "Сохранить как" carries what its RAW file
// says of the camera, in every format that holds camera data. The file's
// colour profile describes the camera's colours: it goes along only with a
// development that leaves them, never with one into standard colours.
TEST_F(RawOpenRoadTest, ADevelopedPhotoKeepsItsCameraDataInEverySavedFormat)
{
    SetJpegModalHook([](QDialog&) { return int(QDialog::Accepted); });
    auto noHook = qScopeGuard([] { SetJpegModalHook({}); });
    rawtest::TDngSpec spec;
    spec.make = "Qtest";
    spec.model = "QModel1";
    spec.iccProfile = TestIccProfile();
    const QString path = dir.filePath(QStringLiteral("camera.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(path, spec));
    for (const int outputColour : {1, 0}) {
        SCOPED_TRACE(outputColour);
        TFormOpenRAW::SetShowHook([&](TFormOpenRAW* dlg) {
            dlg->S.OutputColor = outputColour;
            dlg->show();
            EXPECT_TRUE(qvtest::WaitShown(dlg));
            qvtest::Click(dlg->ButtonOpen);
            return dlg->result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
        });
        form->OpenNewFile(path);
        ASSERT_EQ(form->ImgView->Bitmap().Width(), 64);
        for (const char* ext : {"jpg", "png", "tif", "psd"}) {
            SCOPED_TRACE(ext);
            const QString out = dir.filePath(QStringLiteral("developed-%1.%2").arg(outputColour).arg(QLatin1String(ext)));
            qvtest::ScriptedDialogs dialogs;
            dialogs.File(out, SaveFilterIndexForExt(QLatin1String(ext)) - 1);
            ASSERT_TRUE(form->mnSaveAsByExt(-1));
            auto image = Exiv2::ImageFactory::open(QFile::encodeName(out).toStdString());
            image->readMetadata();
            const Exiv2::ExifData& exif = image->exifData();
            const auto text = [&](const char* key) {
                const auto it = exif.findKey(Exiv2::ExifKey(key));
                return it == exif.end() ? std::string() : it->toString();
            };
            EXPECT_EQ(text("Exif.Image.Make"), "Qtest");
            EXPECT_EQ(text("Exif.Image.Model"), "QModel1");
            EXPECT_EQ(text("Exif.Image.Software"), "Quarvelink");
            // The sensor's description stays with the RAW file.
            EXPECT_EQ(text("Exif.Image.DNGVersion"), "");
            EXPECT_EQ(text("Exif.Image.ColorMatrix1"), "");
            // The program's reader finds the profile in every format (the
            // metadata library reads none from a PSD).
            TIEBitmap back;
            TImageIOParams params;
            ASSERT_TRUE(LoadImageFile(out, back, &params, nullptr));
            EXPECT_EQ(params.Camera.Make, QStringLiteral("Qtest"));
            EXPECT_EQ(params.IccProfile, outputColour == 0 ? spec.iccProfile : QByteArray());
        }
    }
}

TEST_F(RawOpenRoadTest, CancelOrATruncatedFileKeepsTheCurrentPicture)
{
    const QString path = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(path));
    TFormOpenRAW::SetShowHook([](TFormOpenRAW* dlg) {
        dlg->show();
        EXPECT_TRUE(qvtest::WaitShown(dlg));
        qvtest::Click(dlg->ButtonOpen);
        return int(mrOk);
    });
    form->OpenNewFile(path);
    ASSERT_EQ(form->ImgView->Bitmap().Width(), 64);

    QFile full(path);
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray bytes = full.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut.dng"));
    QFile c(cut);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write(bytes.left(300));
    c.close();
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    form->OpenNewFile(cut);
    // Named in the program's words: no "Input/output error".
    EXPECT_TRUE(dialogs.LastText().startsWith(MSG_FILE_NOT_OPEN + QLatin1Char('\n') + QDir::toNativeSeparators(cut) +
                                              QStringLiteral("\nФайл повреждён")))
        << dialogs.LastText().toStdString();
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 64);
    EXPECT_NE(form->CurrentFileName, cut);

    TFormOpenRAW::SetShowHook([](TFormOpenRAW*) { return int(mrCancel); });
    rawtest::TDngSpec turned;
    turned.flip = 6;
    const QString other = dir.filePath(QStringLiteral("other.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(other, turned));
    form->OpenNewFile(other);
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 64);
}

// The helper killed from outside while it develops: the window names what
// happened in the program's words (not a damaged file, no error report),
// keeps the picture it showed, and "Продолжить" develops in a new helper.
TEST_F(RawOpenRoadTest, AHelperKilledDuringADevelopmentIsNamedAndContinueDevelopsInANewOne)
{
    const QString path = dir.filePath(QStringLiteral("large.dng"));
    ASSERT_TRUE(qvtest::WriteSlowDng(path, 3000, 2000));
    QStringList reports;
    ShowErrorFormHook = [&](TErrorForm&) { reports << QStringLiteral("error report"); };
    auto restore = qScopeGuard([] { ShowErrorFormHook = {}; });
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    std::vector<pid_t> killed;
    int startedBefore = 0;
    TFormOpenRAW::SetShowHook([&](TFormOpenRAW* dlg) {
        dlg->show();
        EXPECT_TRUE(qvtest::WaitShown(dlg));
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!TFormOpenRAW::Busy() || !killed.empty())
                return;
            killed = HelperChildren();
            startedBefore = TRawDecoderProcess::HelpersStarted();
            for (pid_t pid : killed)
                ::kill(pid, SIGKILL);
        });
        watch.start();
        // The full-size preview, killed while it develops.
        qvtest::StartFullSizePreview(*dlg);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !killed.empty() && !TFormOpenRAW::Busy(); }, 60000));
        watch.stop();
        EXPECT_TRUE(dlg->isVisible());
        qvtest::Click(dlg->ButtonOpen);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->isVisible(); }, 60000));
        return dlg->result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
    });
    form->OpenNewFile(path);
    ASSERT_EQ(killed.size(), 1u) << "no development was seen to start";
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, MSG_HELPER_ENDED);
    EXPECT_TRUE(reports.isEmpty());
    // Reaped, and a new helper developed the full-size picture.
    EXPECT_TRUE(::kill(killed[0], 0) != 0 && errno == ESRCH);
    EXPECT_GT(TRawDecoderProcess::HelpersStarted(), startedBefore);
    EXPECT_EQ(form->ImgView->Bitmap().Width(), 3000);
    EXPECT_EQ(form->ImgView->Bitmap().Height(), 2000);
}

}  // namespace
