/*
 * Runs the toning command from the main window's menu and follows its effects into the document,
 * the step list, the registry and the preset library file. Most tests hand Run a lambda that plays
 * the user inside the dialog, then check the document once Run has returned. The registry and the
 * library are reset once per test, not per Run, so a second Run in the same test sees what the
 * first one stored.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "corrections/common/ToningPresetNameDlg.h"
#include "corrections/toning/TFormToning.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/LayerBlend.h"
#include "platform/win/TRegistry.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

// Keeps photo.png open in the main form, in a temporary folder of its own. The show hooks are set
// through global or static functions and outlive a test, so TearDown clears them before the base
// class takes the form down.
class ToningDialogTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        // Each case starts as a first use: no stored toning, the stock library.
        TRegistry reg;
        ASSERT_TRUE(OpenProgramRegistryKey(&reg));
        for (const QString& name : reg.GetValueNames())
            if (name.startsWith(kToningFormName, Qt::CaseInsensitive))
                reg.DeleteValue(name);
        const QString library = GetUserDataPath(QStringLiteral("\\Presets\\")) + QStringLiteral("PresetToningProject_.xml");
        // Without a library file the dialog falls back on the stock presets. The ".damaged" copy
        // goes too, because one test takes its presence as the sign that a library was set aside.
        QFile::remove(library);
        QFile::remove(library + QStringLiteral(".damaged"));
        // Smaller than the 120 by 80 photo, so a preview bitmap can be told from the full picture
        // by its width.
        TFormToning::PreviewScreen = QSize(64, 48);
        TIEBitmap bmp(120, 80);
        // The largest values are 119 * 2 = 238, 79 * 3 = 237 and 119 + 79 = 198, so no channel
        // wraps.
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 2), uint8_t(y * 3), uint8_t((x + y) % 256));
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
        // Taken from the view after opening, not from bmp, so later comparisons start from what
        // the program itself holds.
        original = form->ImgView->Bitmap();
    }
    void TearDown() override
    {
        SetToningShowHook({});
        TToningPresetNameDlg::SetShowHook({});
        qvtest::MainFormFixture::TearDown();
    }
    // Runs the command; the hook plays the user once the dialog was prepared.
    void Run(const std::function<int(TFormToning*)>& user)
    {
        // The lambda holds user by reference, so the hook is good only until Run returns; the next
        // Run replaces it.
        SetToningShowHook([&](TFormToning* dlg) {
            // On screen, as the user has it; the first-show timer is run at once.
            dlg->show();
            dlg->TimerShowTimer();
            EXPECT_TRUE(qvtest::WaitShown(dlg));
            const int r = user(dlg);
            // A lambda that returns mrCancel has the dialog closed here. If a button has already
            // closed it, result() is set and must not be overwritten.
            if (dlg->result() == 0 && r != mrOk)
                dlg->done(r);
            // The dialog's own result wins; r is passed on where result() is still 0, as after a
            // lambda that returns mrOk without closing the dialog.
            return dlg->result() ? dlg->result() : r;
        });
        qvtest::ClickMenuItem(*form, QStringLiteral("ToningMI"));
    }
    int Steps() const { return form->HList->count(); }

    QTemporaryDir dir;
    TBitmap32 original;
};

TEST_F(ToningDialogTest, StockPresetsAppliedAsOneStep)
{
    const int before = Steps();
    // Copied out of the dialog, because the checks after Run need the preset when the dialog has
    // closed.
    DlgToning::TPresetRecord chosen;
    Run([&](TFormToning* dlg) {
        // The stock library as thumbnails of the photo, the untoned entry first in bold.
        EXPECT_GE(dlg->IENM0->count(), 10);
        EXPECT_TRUE(dlg->IENM0->item(0)->font().bold());
        EXPECT_FALSE(dlg->IENM0->item(1)->font().bold());
        EXPECT_EQ(dlg->PresetManager.GetItem(0)->ID_Preset, -1);
        EXPECT_TRUE(dlg->LblNoPresets->isHidden());
        // Nothing stored yet: the defaults, and nothing to apply or save.
        EXPECT_EQ(dlg->Settings, (TToningSettings{35564, 0, 0, 24, false, -10}));
        // Choice has its own codes: 0 is the untoned start and -1 means settings made by hand,
        // although the untoned entry's ID_Preset is -1. Other values are preset IDs.
        EXPECT_EQ(dlg->Choice.LastIdActivePreset, 0);
        EXPECT_FALSE(dlg->ButtonApply->isEnabled());
        EXPECT_FALSE(dlg->ButtonSave->isEnabled());
        const TBitmap32 untoned = dlg->IEN->Bitmap();
        EXPECT_LE(untoned.Width(), 64);  // the preview works on a screen-sized copy

        dlg->IENM0Choose(1, true);
        chosen = *dlg->PresetManager.GetItem(1);
        EXPECT_EQ(dlg->Choice.LastIdActivePreset, chosen.ID_Preset);
        EXPECT_EQ(dlg->Settings, chosen.Settings());
        EXPECT_NE(dlg->IEN->Bitmap(), untoned);
        EXPECT_TRUE(dlg->ButtonApply->isEnabled());
        EXPECT_TRUE(dlg->ButtonSave->isEnabled());

        // The untoned entry shows the photo and reads 0 %.
        dlg->IENM0Choose(0, true);
        EXPECT_TRUE(dlg->ShowsUntoned());
        EXPECT_EQ(dlg->SpinEditOpaque->text(), QStringLiteral("0%"));
        // Moving the strength brings the preset back at the new strength.
        dlg->TrackBarOpaque->setValue(5);
        // The strip returns to row 1, the preset chosen before the untoned entry; the settings and
        // preview are checked after the toning timer's work has run.
        EXPECT_EQ(dlg->IENM0->currentRow(), 1);
        dlg->TimerToningTimer();
        EXPECT_EQ(dlg->Settings.Opaque, 5);
        EXPECT_FALSE(dlg->ShowsUntoned());

        qvtest::Click(dlg->ButtonApply);
        // The timer's work is run before result() is read. Apply on the untoned entry sets its
        // result without this call, as the next test shows.
        dlg->TimerToningTimer();
        return dlg->result();
    });
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(form->HList->item(form->HList->count() - 1)->text(), CAPTION_TONING);
    // The expected picture is toned from the full-size original, so a document filled from the
    // reduced preview would fail. Only the strength differs from the preset, since only its slider
    // was moved.
    TBitmap32 expected(original);
    TToningSettings s = chosen.Settings();
    s.Opaque = 5;
    ApplyToning(expected, s);
    EXPECT_EQ(form->ImgView->Bitmap(), expected);

    // The choice is stored: the next opening starts from it.
    Run([&](TFormToning* dlg) {
        EXPECT_EQ(dlg->Choice.LastIdActivePreset, chosen.ID_Preset);
        EXPECT_EQ(dlg->Settings.Opaque, 5);
        EXPECT_EQ(dlg->IENM0->currentRow(), 1);
        return int(mrCancel);
    });
    EXPECT_EQ(Steps(), before + 1);
}

TEST_F(ToningDialogTest, UntonedEntryApplyAndCancelChangeNothing)
{
    const int before = Steps();
    Run([&](TFormToning* dlg) {
        dlg->IENM0Choose(2, true);
        dlg->IENM0Choose(0, true);
        qvtest::Click(dlg->ButtonApply);
        // Apply with nothing to tone ends as a cancel, which is why no step is added.
        EXPECT_EQ(dlg->result(), int(mrCancel));
        return dlg->result();
    });
    // Preset 3 is active when this dialog is cancelled; its ID must not replace the stored choice.
    Run([&](TFormToning* dlg) {
        dlg->IENM0Choose(3, true);
        return int(mrCancel);
    });
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(form->ImgView->Bitmap(), original);
    // Closing without applying keeps the stored choice.
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    // The 99 differs from the expected 0, so a 0 cannot be that argument handed back.
    EXPECT_EQ(ReadToningLastIdActivePreset(reg, 99), 0);
}

TEST_F(ToningDialogTest, SaveToFileLeavesDocumentUntouched)
{
    qvtest::ScriptedDialogs dialogs;
    const QString target = dir.filePath(QStringLiteral("toned.png"));
    // Answers are used up in the order they are queued: this path serves the first save and the
    // missing folder the second, whose failed write brings up the message box.
    dialogs.File(target);
    dialogs.File(QStringLiteral("/nonexistent-folder/toned.png"));
    dialogs.Message(mrOk);  // the write error
    const int before = Steps();
    Run([&](TFormToning* dlg) {
        dlg->IENM0Choose(2, true);
        qvtest::Click(dlg->ButtonSave);
        // The file is looked for only after the toning timer's work has run.
        dlg->TimerToningTimer();
        EXPECT_TRUE(QFileInfo::exists(target));
        EXPECT_EQ(dlg->result(), 0);  // still open
        qvtest::Click(dlg->ButtonSave);
        dlg->TimerToningTimer();
        return int(mrCancel);
    });
    EXPECT_EQ(dialogs.Seen().back().flags & MB_ICONERROR, unsigned(MB_ICONERROR));
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(form->ImgView->Bitmap(), original);
    TIEBitmap saved;
    ASSERT_TRUE(LoadImageFile(target, saved, nullptr, nullptr));
    // The saved picture has the photo's 120 pixels of width, not the preview's 64 at most.
    EXPECT_EQ(saved.Width(), original.Width());
}

TEST_F(ToningDialogTest, SavedPresetSurvivesRestartAndCanBeDeleted)
{
    int stockCount = 0;
    // This hook runs inside PresetSave below, when the name dialog opens.
    TToningPresetNameDlg::SetShowHook([](TToningPresetNameDlg* d) {
        EXPECT_EQ(d->EditPresetName->text(), QStringLiteral("Новый пресет"));
        // The typed name has to replace the proposed one, as the next opening expects exactly this
        // text.
        qvtest::TypeKeys(d->EditPresetName, QStringLiteral("Мой тон"));
        return int(mrOk);
    });
    Run([&](TFormToning* dlg) {
        stockCount = dlg->IENM0->count();
        qvtest::Click(dlg->BitBtnOtherSettings);
        // The row is not what gets stored: row 8 stands for ielColor, and Settings holds the
        // operation's code.
        qvtest::ChooseItem(dlg->ComboRender, 8);
        EXPECT_EQ(dlg->Choice.LastIdActivePreset, -1);
        EXPECT_EQ(dlg->Settings.RenderOperaton, int(ielColor));
        dlg->PresetSave();
        EXPECT_EQ(dlg->IENM0->count(), stockCount + 1);
        // A new preset goes to the end, so its row equals the count before saving.
        EXPECT_EQ(dlg->IENM0->currentRow(), stockCount);
        EXPECT_EQ(dlg->Choice.LastIdActivePreset, dlg->PresetManager.GetItem(stockCount)->ID_Preset);
        // Stock presets cannot be deleted.
        EXPECT_FALSE(dlg->BeforeDeletePreset(1, false));
        EXPECT_FALSE(dlg->DeletePresetMI->isEnabled());
        // Cancelling gives up the toning but not the preset, which the next Run finds in the
        // library.
        return int(mrCancel);
    });
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrYes);
    Run([&](TFormToning* dlg) {
        EXPECT_EQ(dlg->IENM0->count(), stockCount + 1);
        // Read only before the deletion below, which removes this record from the manager.
        const DlgToning::TPresetRecord* mine = dlg->PresetManager.GetItem(stockCount);
        EXPECT_EQ(mine->NamePreset, QStringLiteral("Мой тон"));
        EXPECT_EQ(mine->RenderOperaton, int(ielColor));
        EXPECT_FALSE(mine->DefualtPreset);
        dlg->IENM0Choose(stockCount, true);
        EXPECT_TRUE(dlg->BeforeDeletePreset(stockCount, false));
        // "Удалить" in the context menu of the preset's thumbnail.
        dlg->IENM0->scrollToItem(dlg->IENM0->item(stockCount));
        qvtest::ContextClick(dlg->IENM0->viewport(),
                             dlg->IENM0->visualItemRect(dlg->IENM0->item(stockCount)).center());
        // The popup opens through the event loop, so the test waits for it to be visible with its
        // item enabled before clicking.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->DeletePresetMI->isEnabled() && dlg->PopupMenuPresets->isVisible(); }, 3000));
        qvtest::ClickMenuAction(dlg->DeletePresetMI);
        EXPECT_EQ(dialogs.LastText(), MSG_QUEST_PRESET_DEL);
        EXPECT_EQ(dlg->IENM0->count(), stockCount);
        // The deleted preset was the active one; its settings stay in the dialog as hand-made
        // ones.
        EXPECT_EQ(dlg->Choice.LastIdActivePreset, -1);
        return int(mrCancel);
    });
    // A further opening shows that the deletion reached the library and not just the strip.
    Run([&](TFormToning* dlg) {
        EXPECT_EQ(dlg->IENM0->count(), stockCount);
        return int(mrCancel);
    });
}

// A library that cannot be read is named with the cause in the program's
// words (never the reader's own): a damaged one is set aside and the stock
// presets shown; a folder in its place is left alone and the strip is empty.
TEST_F(ToningDialogTest, AnUnreadableLibraryIsNamedWithItsCause)
{
    const QString path = GetUserDataPath(QStringLiteral("\\Presets\\PresetToningProject_.xml"));
    const struct {
        const char* name;
        bool folder;
        const char* cause;
        bool stockShown;
    } cases[] = {
        {"damaged", false, "Файл повреждён.", true},
        {"a folder", true, "Это папка, а не файл.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case can leave a library file at this path, and mkpath cannot make a folder
        // where a file stands.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".damaged"));
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Not XML, so the file opens but cannot be parsed.
            f.write("garbage");
        }
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrOk);
        Run([&](TFormToning* dlg) {
            // The message has already been shown and answered when this lambda starts. Its three
            // lines are the general text, the path and the cause.
            EXPECT_EQ(dialogs.LastText(),
                      MSG_FILE_NOT_OPEN + QLatin1Char('\n') + path + QLatin1Char('\n') + QString::fromUtf8(c.cause));
            if (c.stockShown)
                EXPECT_GE(dlg->IENM0->count(), 10);
            else
                EXPECT_EQ(dlg->IENM0->count(), 0);
            return int(mrCancel);
        });
        // Only the damaged file is renamed; the folder stays where it is under its own name.
        EXPECT_EQ(QFileInfo::exists(path + QStringLiteral(".damaged")), !c.folder);
        EXPECT_EQ(QFileInfo(path).isDir(), c.folder);
        // QFile::remove, which SetUp relies on, cannot delete a folder, so it has to go here. For
        // a plain file this call does nothing.
        QDir(path).removeRecursively();
    }
}

// "Сохранить в файл..." proposes a new name beside the photo: accepting the
// proposal as it stands leaves the original as it was.
TEST_F(ToningDialogTest, SaveToFileProposesANewNameBesideThePhoto)
{
    TIEBitmap bmp(60, 40);
    bmp.Fill(40, 90, 160);
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(SaveImageFile(photo, bmp, TImageIOParams{}, nullptr));
    // This local hides the fixture's bitmap of the same name: here original is the JPEG on disk,
    // closed after reading and opened again at the end to compare its bytes.
    QFile original(photo);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    form->OpenNewFile(photo);
    ASSERT_EQ(form->CurrentFileName, photo);
    QString proposed;
    // Answers each dialog request in place of the user. A request other than a save is recorded as
    // a failure and gets a default answer.
    SetDialogHandler([&](const TDialogRequest& r) {
        TDialogAnswer a;
        if (r.kind == TDialogRequest::SaveFile) {
            proposed = QDir(r.directory).filePath(r.fileName);
            a.result = mrOk;
            a.files = {proposed};  // Enter on the proposal
        } else {
            ADD_FAILURE() << r.text.toStdString();
        }
        return a;
    });
    // The handler refers to the local proposed. The guard is declared later and so runs first on
    // every way out, an early ASSERT included.
    auto restore = qScopeGuard([] { SetDialogHandler({}); });
    // Run and its hook are not used here: the dialog opens and its timers fire by themselves, so
    // each step below waits for its effect.
    EXPECT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("ToningMI")); },
                                       [&](QWidget& window) {
                                           auto* dlg = qobject_cast<TFormToning*>(&window);
                                           // A failed ASSERT leaves only this lambda; the checks
                                           // after the window has closed still run.
                                           ASSERT_NE(dlg, nullptr);
                                           // More than two entries are needed because item 2 is
                                           // clicked next.
                                           ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->IENM0->count() > 2; }, 5000));
                                           QListWidget* strip = dlg->IENM0;
                                           qvtest::Click(strip->viewport(),
                                                         strip->visualItemRect(strip->item(2)).center());
                                           ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->ButtonSave->isEnabled(); }, 5000));
                                           qvtest::Click(dlg->ButtonSave);
                                           // The proposal is recorded when the name is asked for
                                           // and the file is written after that, hence two waits.
                                           ASSERT_TRUE(QTest::qWaitFor([&] { return !proposed.isEmpty(); }, 5000));
                                           ASSERT_TRUE(QTest::qWaitFor(
                                               [&] { return QFileInfo::exists(proposed); }, 5000));
                                       }));
    // The name photo.jpg is taken in that folder, so the number is added before the extension.
    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("photo (2).jpg")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), bytes);
}

TEST_F(ToningDialogTest, StoredValuesOutOfRangeAndUnknownBlend)
{
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    SaveToningSettings(reg, {123456, 55, 5, 0, false, 0});
    // With -1 the dialog starts from the stored settings instead of a preset.
    WriteToningLastIdActivePreset(reg, -1);
    Run([&](TFormToning* dlg) {
        EXPECT_EQ(dlg->ComboRender->currentText(), CAPTION_RENDER_0_NORMAL);
        // The stored 5 is no known layer operation, so the blend falls back to 0, normal.
        EXPECT_EQ(dlg->Settings.RenderOperaton, 0);
        // The stored strength of 55 is above the range and comes back as 30.
        EXPECT_EQ(dlg->Settings.Opaque, 30);
        // 123456 is red 64, green 226, blue 1 (64 + 226 * 256 + 65536). It matches no stock
        // colour, so the row after them is selected and the value itself is kept.
        EXPECT_EQ(dlg->ComboBoxColorize->currentIndex(), kToningColourCount);  // "Другой цвет"
        EXPECT_EQ(dlg->Settings.Colorize, 123456);
        EXPECT_EQ(dlg->IENM0->currentRow(), -1);
        // Settings made by hand count as a toning, so they can be applied with no thumbnail
        // selected.
        EXPECT_TRUE(dlg->ButtonApply->isEnabled());
        return int(mrCancel);
    });
}

}  // namespace
