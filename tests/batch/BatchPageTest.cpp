// The batch page in the photo browser with a main window: the list, saved
// lists, the viewer's "Добавить фото в пакет", and runs with a macro.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include <functional>

#include <exiv2/exiv2.hpp>

#include "automation/MacrosManager.h"
#include "automation/batch/TBatchPage.h"
#include "automation/panel/TMacrosPanel.h"
#include "corrections/resize/TRasm.h"
#include "document/recent/ListForms.h"
#include "output/browser/TForm1.h"
#include "platform/fs/FolderRead.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "shell/Globals.h"
#include "shell/dialogs/TFinaBatch.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"
#include "platform/win/TRegistry.h"
#include "shell/userdata/FirstCopyData.h"
#include "document/open/FileMessages.h"
#include "platform/rawproc/RawProcess.h"
#include "support/HelperStandIns.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

struct ShowHook {
    explicit ShowHook(TModalShowHook hook) { SetModalShowHook(std::move(hook)); }
    ~ShowHook() { SetModalShowHook({}); }
};

class BatchPageTest : public qvtest::MainFormFixture {
protected:
    QTemporaryDir in, out;
    TForm1* browser = nullptr;
    TBatchPage* page = nullptr;

    void SetUp() override
    {
        qvtest::PrepareProgramRun();
        TFirstCopyData copy;
        copy.CheckAndCopy(QStringLiteral("/SFrames/"));
        form = std::make_unique<TMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
        browser = BrowserForm(form.get());
        ASSERT_TRUE(browser);
        page = TBatchPage::Of(browser);
        ASSERT_TRUE(page);
        TFinaBatch::OpenFolderHook() = [](const QString&) {};
    }
    void TearDown() override
    {
        TFinaBatch::OpenFolderHook() = {};
        TBatchPage::FileDoneHook() = {};
        qvtest::MainFormFixture::TearDown();
    }

    QString Photo(const QString& name, int w, int h, int seed)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t((x * 3 + seed * 11) % 256), uint8_t((y * 2 + seed) % 256),
                             uint8_t((x * y + seed * 7) % 256));
        const QString path = in.filePath(name);
        TImageIOParams p;
        p.JPEG_Quality = 95;
        EXPECT_TRUE(SaveImageFile(path, bmp, p, nullptr));
        return path;
    }

    // A macro of the user category: brightness and contrast, then a frame.
    TMacros* BrightnessAndFrameMacro()
    {
        TMacrosCategory* category = MacrosManager->UserCategory();
        EXPECT_TRUE(category);
        TMacros* macros = category->CreateNewMacros(QStringLiteral("Ярче с рамкой"), 3);
        EXPECT_TRUE(macros);
        macros->AddOperation(6, QStringLiteral("25/|\\10/|\\"), true);
        macros->AddOperation(4, QStringLiteral("0/|\\7/|\\True/|\\"), true);
        EXPECT_TRUE(macros->Save());
        return macros;
    }

    // Shows the window on the batch page with the script, as the command does.
    void OnBatchPage(const std::function<void()>& script)
    {
        ShowHook hook([&](QDialog& dialog) {
            if (&dialog != browser)
                return;
            script();
            dialog.reject();
        });
        browser->ShowModal(TForm1::kBatchPage);
    }
};

}  // namespace

// Chooses the combo box's item with the keyboard, as a user may (the page
// answers the user's choice, not a change made by the program).
void ChooseWithKeys(QComboBox* box, int index)
{
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
}

// The "Просмотр" item of the list's context menu.
QAction* ViewItem(TBatchPage* page) { return page->BatchMenu->actions().value(2); }

TEST_F(BatchPageTest, ShowingPresetsTheBoxesAndTheRulesFollowTheChoices)
{
    OnBatchPage([&] {
        EXPECT_EQ(browser->MTabs->currentIndex(), 1);
        EXPECT_EQ(page->BatchFormat->currentText(), QStringLiteral("JPEG"));
        EXPECT_EQ(page->BatchFilter->currentIndex(), 4);
        EXPECT_FALSE(page->BaDir->text().isEmpty());
        EXPECT_TRUE(page->AddPhotoCentreBtn->isVisibleTo(page));
        EXPECT_TRUE(page->JQ->isEnabled());
        page->BatchFormat->setCurrentIndex(3);
        EXPECT_FALSE(page->JQ->isEnabled());
        page->ResEn->setChecked(true);
        EXPECT_TRUE(page->ResizeGroup->isVisibleTo(page));
        EXPECT_TRUE(page->BWD->isEnabled());
        EXPECT_FALSE(page->BHT->isEnabled());
        page->ALH->setChecked(true);
        EXPECT_FALSE(page->BWD->isEnabled());
        EXPECT_TRUE(page->BHT->isEnabled());
        page->OnlyName->setChecked(true);
        EXPECT_FALSE(page->ResEn->isEnabled());
        EXPECT_FALSE(page->ResizeGroup->isVisibleTo(page));
        page->NameSame->setChecked(true);
        EXPECT_FALSE(page->OnlyName->isEnabled());
        EXPECT_FALSE(page->OnlyName->isChecked());
        EXPECT_TRUE(page->ResEn->isEnabled());
        // Typed and pasted forbidden characters never reach the name.
        page->NameSeq->setChecked(true);
        page->AddSeq->setEditText(QStringLiteral("Отпуск: день/ночь"));
        EXPECT_EQ(page->AddSeq->currentText(), QStringLiteral("Отпуск деньночь"));
        QTest::keyClicks(page->AddWord->lineEdit(), QStringLiteral("a?b"));
        EXPECT_FALSE(page->AddWord->currentText().contains(QLatin1Char('?')));
    });
    // Shown again: the format and folder are preset again; the category
    // chosen here is remembered at close and chosen again.
    page->BaDir->setText(out.path());
    int chosen = -1;
    OnBatchPage([&] {
        EXPECT_EQ(page->BatchFormat->currentIndex(), 1);
        EXPECT_NE(page->BaDir->text(), out.path());
        ASSERT_GE(page->MacrosCategoryCB->count(), 2);
        chosen = page->MacrosCategoryCB->count() - 1;
        ChooseWithKeys(page->MacrosCategoryCB, chosen);
        ASSERT_EQ(page->MacrosCategoryCB->currentIndex(), chosen);
    });
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MacCategoryPocket12_0")), chosen);
    OnBatchPage([&] { EXPECT_EQ(page->MacrosCategoryCB->currentIndex(), chosen); });
}

TEST_F(BatchPageTest, ListAddingDeletingClearingAndViewerPhotos)
{
    const QStringList photos = {Photo("a.jpg", 30, 20, 1), Photo("b.jpg", 30, 20, 2), Photo("c.jpg", 30, 20, 3)};
    QFile notPicture(in.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notPicture.open(QIODevice::WriteOnly));
    notPicture.close();
    qvtest::ScriptedDialogs dialogs;
    OnBatchPage([&] {
        EXPECT_EQ(page->AddFiles({photos[0], in.filePath(QStringLiteral("notes.txt"))}), 1);
        EXPECT_FALSE(page->AddPhotoCentreBtn->isVisibleTo(page));
        page->AddFolder(in.path());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->FoldersPending(); }, 10000));  // read on a worker
        EXPECT_EQ(page->Files(), QStringList({photos[0], photos[0], photos[1], photos[2]}));
        EXPECT_EQ(page->BatchView->SelectedRow(), 1);  // the first added
        page->DelSelectedSB->click();
        EXPECT_EQ(page->Files(), QStringList({photos[0], photos[1], photos[2]}));
        // "Просмотр" goes to the viewer only with a selection.
        ViewItem(page)->trigger();
        EXPECT_EQ(browser->MTabs->currentIndex(), 0);
        browser->MTabs->setCurrentIndex(1);
        dialogs.Message(IDNO).Message(IDYES);
        page->ClearSB->click();
        EXPECT_EQ(page->Files().size(), 3);
        page->ClearSB->click();
        EXPECT_TRUE(page->Files().isEmpty());
        EXPECT_TRUE(page->AddPhotoCentreBtn->isVisibleTo(page));
        ViewItem(page)->trigger();
        EXPECT_EQ(browser->MTabs->currentIndex(), 1);

        // The viewer's selected photos come to the list with the message.
        browser->MTabs->setCurrentIndex(0);
        browser->OpenFolder(in.path());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->ListingPending(); }, 20000));
        EXPECT_TRUE(browser->AddBatch->isEnabled());
        browser->ImageEnMView1->selectAll();
        dialogs.Message(IDOK);
        browser->AddBatch->click();
        EXPECT_EQ(page->Files().size(), 3);
        EXPECT_EQ(dialogs.LastText(), MSG_ADD_TO_POCKET_SUCCESS);
    });
    EXPECT_EQ(dialogs.Pending(), 0u);
}

// Folders slow to read: the window answers while they are read, the status
// bar says so, and their photos come in the order the folders were added;
// a list cleared meanwhile takes nothing of a folder read before.
TEST_F(BatchPageTest, FoldersSlowToReadComeInOrderAndAreSaid)
{
    ASSERT_TRUE(QDir(in.path()).mkpath(QStringLiteral("one")));
    ASSERT_TRUE(QDir(in.path()).mkpath(QStringLiteral("two")));
    const QString a = Photo("one/a.jpg", 30, 20, 1), b = Photo("two/b.jpg", 30, 20, 2), c = Photo("two/c.jpg", 30, 20, 3);
    OnBatchPage([&] {
        const int onWindowThread = FolderReadsOnWindowThreadForTest();
        HoldFolderReadsForTest(60000);
        auto release = qScopeGuard([] { HoldFolderReadsForTest(0); });
        page->AddFolder(in.filePath(QStringLiteral("one")));
        page->AddFolder(in.filePath(QStringLiteral("two")));
        ASSERT_TRUE(QTest::qWaitFor([] { return FolderReadsHeldForTest() == 2; }, 10000));
        bool timerRan = false;
        QTimer::singleShot(0, page, [&] { timerRan = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 10000));
        EXPECT_TRUE(page->Files().isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return browser->STM->currentMessage() == FolderReadingText(); }, 10000));
        HoldFolderReadsForTest(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->FoldersPending(); }, 10000));
        EXPECT_EQ(page->Files(), (QStringList{a, b, c}));
        EXPECT_NE(browser->STM->currentMessage(), FolderReadingText());

        HoldFolderReadsForTest(60000);
        page->AddFolder(in.filePath(QStringLiteral("two")));
        ASSERT_TRUE(QTest::qWaitFor([] { return FolderReadsHeldForTest() == 1; }, 10000));
        page->N21Click();
        page->AddFolder(in.filePath(QStringLiteral("one")));
        ASSERT_TRUE(QTest::qWaitFor([] { return FolderReadsHeldForTest() == 2; }, 10000));
        HoldFolderReadsForTest(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->FoldersPending(); }, 10000));
        EXPECT_EQ(page->Files(), QStringList{a});
        EXPECT_EQ(FolderReadsOnWindowThreadForTest(), onWindowThread);
    });
}

// Three photos chosen at once in the "Добавить фото" file dialog (from the
// tool button and from the button over the empty list) all come to the list,
// in the order chosen, the first of them selected.
TEST_F(BatchPageTest, ThreePhotosChosenAtOnceInTheFileDialogAllComeToTheList)
{
    const QStringList photos = {Photo("c.jpg", 30, 20, 3), Photo("a.jpg", 30, 20, 1), Photo("b.jpg", 30, 20, 2)};
    TDialogAnswer three;
    three.result = mrOk;
    three.files = photos;
    qvtest::ScriptedDialogs dialogs;
    dialogs.Answer(three).Answer(three);
    OnBatchPage([&] {
        ASSERT_TRUE(page->AddPhotoCentreBtn->isVisible());
        qvtest::Click(page->AddPhotoCentreBtn);
        qvtest::Settle(100);
        EXPECT_EQ(page->Files(), photos);
        EXPECT_EQ(page->BatchView->SelectedRow(), 0);
        qvtest::Click(page->OpenPhotoSB);
        qvtest::Settle(100);
        EXPECT_EQ(page->Files(), photos + photos);
        EXPECT_EQ(page->BatchView->SelectedRow(), 3);  // the first of those added
    });
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].kind, TDialogRequest::OpenFile);
    EXPECT_EQ(dialogs.Seen()[0].caption, QStringLiteral("Добавить фото"));
    EXPECT_EQ(dialogs.Pending(), 0u);
}

TEST_F(BatchPageTest, SavedListsGoThroughTheNameDialogAndComeBackThroughTheListWindow)
{
    const QStringList photos = {Photo("a.jpg", 30, 20, 1), Photo("b.jpg", 30, 20, 2)};
    qvtest::ScriptedDialogs dialogs;
    OnBatchPage([&] {
        dialogs.Message(IDOK);
        page->SavePockSB->click();  // nothing to save
        EXPECT_EQ(dialogs.LastText(), MSG_POCKET_NO_IMAGES);
        page->AddFiles(photos);
        int shown = 0;
        {
            ShowHook name([&](QDialog& d) {
                auto* save = qobject_cast<TPocketSaveDlg*>(&d);
                ASSERT_TRUE(save);
                ++shown;
                EXPECT_EQ(save->SName->text(), MSG_NEW_POCKET);
                save->SName->clear();
                dialogs.Message(IDOK);
                save->SOK->click();
                EXPECT_EQ(dialogs.LastText(), MSG_NIL_NAME_POCKET);
                EXPECT_TRUE(save->isVisible());
                qvtest::TypeKeys(save->SName, QStringLiteral("../вне"));
                dialogs.Message(IDOK);
                save->SOK->click();
                EXPECT_TRUE(save->isVisible());
                qvtest::TypeKeys(save->SName, QStringLiteral("Море"));
                dialogs.Message(IDOK);
                save->SOK->click();
            });
            page->SavePockSB->click();
        }
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(dialogs.LastText(), MSG_POCKET_SAVE_SUCCESS);
        QFile::remove(photos[1]);
        page->BatchMenu->actions().value(1)->trigger();  // "Очистить список"
        {
            ShowHook list([&](QDialog& d) {
                auto* bats = qobject_cast<TBatList*>(&d);
                ASSERT_TRUE(bats);
                bats->RefreshList();
                const QList<QListWidgetItem*> rows = bats->FLD->findItems(QStringLiteral("Море"), Qt::MatchExactly);
                ASSERT_EQ(rows.size(), 1);
                bats->FLD->setCurrentItem(rows[0]);
                bats->SOK->click();
            });
            dialogs.Message(IDOK);
            page->LoadPockSB->click();
        }
        EXPECT_EQ(page->Files(), QStringList{photos[0]});
        EXPECT_TRUE(dialogs.LastText().contains(QDir::toNativeSeparators(photos[1])));
    });
    EXPECT_EQ(dialogs.Pending(), 0u);
}

// On a narrow page the list buttons turn into pictures of opening and
// saving, never into a bare arrow; their captions stay their tool tips and
// spoken names.
TEST_F(BatchPageTest, NarrowListButtonsShowPicturesNotGlyphs)
{
    OnBatchPage([&] {
        const struct {
            int width;
            bool loadCaption, saveCaption;
        } cases[] = {{700, true, true}, {600, true, false}, {500, false, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.width);
            page->ToolPanel->resize(c.width, page->ToolPanel->height());
            const struct {
                QToolButton* button;
                bool caption;
                const char* text;
            } buttons[] = {{page->LoadPockSB, c.loadCaption, "Загрузить пакет"},
                           {page->SavePockSB, c.saveCaption, "Сохранить пакет"}};
            for (const auto& b : buttons) {
                EXPECT_EQ(b.button->text(), QString::fromUtf8(b.text));
                EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.text));
                EXPECT_EQ(b.button->toolButtonStyle(), b.caption ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
                if (!b.caption) {
                    EXPECT_FALSE(b.button->icon().isNull());
                    EXPECT_EQ(b.button->width(), 40);
                }
            }
        }
    });
}

TEST_F(BatchPageTest, TwentyPhotosWithAMacroMatchTheSameWorkByHand)
{
    QStringList photos;
    for (int i = 0; i < 20; ++i)
        photos.append(Photo(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), 1200, 900, i));
    form->OpenNewFile(Photo(QStringLiteral("main.png"), 50, 40, 99));
    ImageModified = false;
    const TBitmap32 mainBefore = form->ImgView->Bitmap();
    const int historyBefore = form->HList->count();
    TMacros* macros = BrightnessAndFrameMacro();
    ASSERT_TRUE(macros);

    QString finished;
    OnBatchPage([&] {
        page->AddFiles(photos);
        page->BaDir->setText(out.path());
        page->ResEn->setChecked(true);
        page->BWD->setValue(800);
        page->JQ->setValue(80);
        page->UseMacrosChBox->setChecked(true);
        const int category = page->MacrosCategoryCB->findText(TMacrosManager::UserCategoryName());
        ASSERT_GE(category, 0);
        ChooseWithKeys(page->MacrosCategoryCB, category);
        ASSERT_EQ(page->MacrosCategoryCB->currentIndex(), category);
        QList<QListWidgetItem*> rows = page->MacrosListBox->findItems(QStringLiteral("Ярче с рамкой"), Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        page->MacrosListBox->setCurrentItem(rows[0]);
        ASSERT_EQ(page->SelectedMacros(), macros);
        ShowHook fina([&](QDialog& d) {
            auto* f = qobject_cast<TFinaBatch*>(&d);
            ASSERT_TRUE(f);
            finished = f->Label1->text();
            EXPECT_EQ(f->ResultLink->text(), out.path());
            f->ButtonClose->click();
        });
        qvtest::Click(page->BitBtn1);  // "Старт"
    });
    const TBatchResult& r = page->LastResult();
    ASSERT_FALSE(r.Failed) << r.Reason.toStdString();
    ASSERT_EQ(r.Written, 20);
    EXPECT_EQ(finished, QStringLiteral("Фотографии сохранены."));
    // The main picture and its history are as they were.
    EXPECT_EQ(form->ImgView->Bitmap().Width(), mainBefore.Width());
    EXPECT_EQ(form->ImgView->Bitmap().Pixel(10, 10), mainBefore.Pixel(10, 10));
    EXPECT_EQ(form->HList->count(), historyBefore);
    EXPECT_FALSE(form->PocketProcesing);

    // By hand on photo 7: load, resize, the macro in the main window, save at 80.
    TBatchSettings s;
    s.Resize = true;
    s.Width = 800;
    TBitmap32 picture;
    TImageIOParams params;
    QString error;
    ASSERT_TRUE(TBatchRun::LoadPicture(photos[7], picture, &params, &error));
    BatchResize(picture, s);
    form->ImgView->Bitmap() = picture;
    form->BaseBitmap = picture;
    ASSERT_TRUE(form->PlayMacros(*macros, &error)) << error.toStdString();
    params.JPEG_Quality = 80;
    params.EXIF_Software = TBatchRun::SoftwareText();
    const QString byHand = out.filePath(QStringLiteral("by hand.jpg"));
    ASSERT_TRUE(SaveBitmap32AsJpeg(byHand, form->ImgView->Bitmap(), params, &error));
    TBitmap32 a, b;
    ASSERT_TRUE(LoadImageFile32(byHand, a, nullptr, &error, TImageLoadOptions()));
    ASSERT_TRUE(LoadImageFile32(out.filePath(QStringLiteral("Фото №008.jpg")), b, nullptr, &error,
                                TImageLoadOptions()));
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    EXPECT_GT(a.Width(), 800);  // the frame grew it
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
}

TEST_F(BatchPageTest, ADamagedPhotoStopsTheRunAndTheFinishedWindowSaysSo)
{
    QStringList photos;
    for (int i = 0; i < 6; ++i)
        photos.append(Photo(QStringLiteral("p%1.jpg").arg(i), 60, 40, i));
    QFile damaged(photos[3]);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    damaged.resize(damaged.size() / 3);
    damaged.close();
    form->OpenNewFile(Photo(QStringLiteral("main.png"), 50, 40, 99));
    ImageModified = false;
    const TColor32 mainPixel = form->ImgView->Bitmap().Pixel(3, 3);
    QString finished;
    qvtest::ScriptedDialogs dialogs;
    OnBatchPage([&] {
        dialogs.Message(IDOK);
        qvtest::Click(page->BitBtn1);
        EXPECT_EQ(dialogs.LastText(), MSG_NO_IMAGES_FOR_PROGRESS);
        page->AddFiles(photos);
        page->BaDir->setText(out.path());
        ShowHook fina([&](QDialog& d) {
            if (auto* f = qobject_cast<TFinaBatch*>(&d)) {
                finished = f->Label1->text();
                f->ButtonClose->click();
            }
        });
        qvtest::Click(page->BitBtn1);  // "Старт"
    });
    EXPECT_TRUE(finished.contains(QStringLiteral("p3.jpg"))) << finished.toStdString();
    EXPECT_TRUE(finished.contains(QStringLiteral("Сохранено файлов: 3"))) << finished.toStdString();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(form->ImgView->Bitmap().Pixel(3, 3), mainPixel);
}

TEST_F(BatchPageTest, CancelInTheProgressWindowStopsAfterTheCurrentFile)
{
    QStringList photos;
    for (int i = 0; i < 5; ++i)
        photos.append(Photo(QStringLiteral("p%1.jpg").arg(i), 40, 30, i));
    TBatchPage::FileDoneHook() = [](TBatchProgressDlg* progress, int index) {
        if (index == 1)
            progress->ButtonCancel->click();
    };
    QString finished;
    OnBatchPage([&] {
        page->AddFiles(photos);
        page->BaDir->setText(out.path());
        ShowHook fina([&](QDialog& d) {
            if (auto* f = qobject_cast<TFinaBatch*>(&d)) {
                finished = f->Label1->text();
                f->ButtonClose->click();
            }
        });
        qvtest::Click(page->BitBtn1);
    });
    EXPECT_TRUE(page->LastResult().Cancelled);
    EXPECT_EQ(page->LastResult().Written, 2);
    EXPECT_TRUE(finished.contains(QStringLiteral("прервана"))) << finished.toStdString();
}

// The progress window is on the screen, drawn, before the first photo is
// done: the run holds the interface thread from one photo to the next.
TEST_F(BatchPageTest, TheProgressWindowIsDrawnBeforeTheFirstPhotoIsDone)
{
    const QStringList photos = {Photo(QStringLiteral("a.jpg"), 40, 30, 1), Photo(QStringLiteral("b.jpg"), 40, 30, 2)};
    // Paints of the progress window, seen by the application.
    class TPaintWatch : public QObject {
    public:
        int paints = 0;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("BatchProgressDlg"))
                ++paints;
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    const auto remove = qScopeGuard([&] { qApp->removeEventFilter(&watch); });
    int paintsAtFirstDone = -1;
    TBatchPage::FileDoneHook() = [&](TBatchProgressDlg*, int index) {
        if (index == 0)
            paintsAtFirstDone = watch.paints;
    };
    OnBatchPage([&] {
        page->AddFiles(photos);
        page->BaDir->setText(out.path());
        ShowHook fina([&](QDialog& d) {
            if (auto* f = qobject_cast<TFinaBatch*>(&d))
                f->ButtonClose->click();
        });
        qvtest::Click(page->BitBtn1);
    });
    EXPECT_EQ(page->LastResult().Written, 2);
    EXPECT_GT(paintsAtFirstDone, 0) << "the progress window was still undrawn when the first photo was done";
}

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TBitmap32 Load(const QString& path)
{
    TBitmap32 b;
    QString error;
    EXPECT_TRUE(LoadImageFile32(path, b, nullptr, &error, TImageLoadOptions())) << error.toStdString();
    return b;
}

// Opens "Пакетная обработка" through its menu item and works the page.
void ThroughTheMenu(TMainForm& form, TForm1* browser, const std::function<void()>& work)
{
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(form, QStringLiteral("N189")); },
                           [&](QWidget& window) {
                               ASSERT_EQ(&window, browser);
                               ASSERT_EQ(browser->MTabs->currentWidget(), browser->BatchPage);
                               work();
                           });
}

// Presses " Начать обработку" and returns what the finished window says.
QString StartAndRead(TBatchPage* page)
{
    QString finished;
    ShowHook fina([&](QDialog& d) {
        if (auto* f = qobject_cast<TFinaBatch*>(&d)) {
            finished = f->Label1->text();
            f->ButtonClose->click();
        }
    });
    qvtest::Click(page->BitBtn1);
    return finished;
}

}  // namespace

// Twenty photos of mixed formats, written as PNG "name копия" into their own
// folder: two pairs of sources map to one name and one source has the name
// another's output would take. Every file is processed, no file is
// replaced, and the finished window says which outputs were renamed.
TEST_F(BatchPageTest, CollidingNamesAreRenamedAndNoSourceIsOverwritten)
{
    QDir(in.path()).mkpath(QStringLiteral("more"));
    QStringList photos;
    // First the source whose name another output would take, then the two pairs.
    photos << Photo(QStringLiteral("cake.jpg"), 30, 20, 1) << Photo(QStringLiteral("cake копия.png"), 30, 20, 2)
           << Photo(QStringLiteral("coffee.jpg"), 30, 20, 3) << Photo(QStringLiteral("coffee.bmp"), 30, 20, 4)
           << Photo(QStringLiteral("tea.png"), 30, 20, 5) << Photo(QStringLiteral("more/tea.tif"), 30, 20, 6);
    const char* kinds[] = {"jpg", "png", "bmp", "tif", "gif"};
    for (int i = 0; photos.size() < 20; ++i)
        photos << Photo(QStringLiteral("photo%1.%2").arg(i).arg(QString::fromLatin1(kinds[i % 5])), 24, 18, 10 + i);
    QList<QByteArray> sources;
    for (const QString& p : photos)
        sources << Bytes(p);
    const int filesBefore = int(QDir(in.path()).entryList(QDir::Files).size());

    QString finished;
    ThroughTheMenu(*form, browser, [&] {
        page->AddFiles(photos);
        qvtest::TypeKeys(page->BaDir, in.path());
        qvtest::Click(page->NameAdd, QPoint(8, page->NameAdd->height() / 2));  // on its round button
        ASSERT_TRUE(page->NameAdd->isChecked());
        ASSERT_EQ(page->AddWord->currentText(), QStringLiteral("копия"));
        qvtest::TypeKeys(page->BatchFormat, QStringLiteral("P"), false);
        ASSERT_EQ(page->BatchFormat->currentText(), QStringLiteral("PNG"));
        finished = StartAndRead(page);
    });
    const TBatchResult& r = page->LastResult();
    ASSERT_FALSE(r.Failed) << r.Reason.toStdString();
    EXPECT_EQ(r.Written, 20);
    for (int i = 0; i < photos.size(); ++i)
        EXPECT_EQ(Bytes(photos[i]), sources[i]) << photos[i].toStdString();
    // Every output lands in the folder (one source lies in "more").
    EXPECT_EQ(int(QDir(in.path()).entryList(QDir::Files).size()), filesBefore + 20);
    for (const char* name : {"cake копия (2).png", "cake копия копия.png", "coffee копия.png", "coffee копия (2).png",
                             "tea копия.png", "tea копия (2).png"})
        EXPECT_TRUE(QFileInfo::exists(in.filePath(QString::fromUtf8(name)))) << name;
    EXPECT_TRUE(finished.startsWith(QStringLiteral("Фотографии сохранены.\n"))) << finished.toStdString();
    for (const char* line : {"cake.jpg» → «cake копия (2).png»", "coffee.bmp» → «coffee копия (2).png»",
                             "more/tea.tif» → «tea копия (2).png»"}) {
        const QString expected = QStringLiteral("«") + QDir::toNativeSeparators(in.filePath(QString::fromUtf8(line)));
        EXPECT_TRUE(finished.contains(expected)) << expected.toStdString() << "\n" << finished.toStdString();
    }
    EXPECT_EQ(r.Renamed.size(), 3);
}

// Six "photo.jpg" from six folders into a folder that already holds an
// unrelated "photo.jpg" and "photo (2).jpg": the first output replaces
// "photo.jpg" as any output of a plain name does, the renamed ones take
// names free on disk, and the finished window tells their sources apart by
// their folders.
TEST_F(BatchPageTest, RenamedOutputsTakeNamesFreeOnDisk)
{
    QStringList photos;
    for (int i = 0; i < 6; ++i) {
        QDir(in.path()).mkpath(QStringLiteral("f%1").arg(i));
        photos << Photo(QStringLiteral("f%1/photo.jpg").arg(i), 30, 20, i + 1);
    }
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QByteArray unrelated("a file that has nothing to do with the run");
    write(out.filePath(QStringLiteral("photo.jpg")), "old");
    write(out.filePath(QStringLiteral("photo (2).jpg")), unrelated);

    QString finished;
    ThroughTheMenu(*form, browser, [&] {
        page->AddFiles(photos);
        qvtest::TypeKeys(page->BaDir, out.path());
        qvtest::Click(page->NameSame, QPoint(8, page->NameSame->height() / 2));
        ASSERT_TRUE(page->NameSame->isChecked());
        ASSERT_EQ(page->BatchFormat->currentText(), QStringLiteral("JPEG"));
        finished = StartAndRead(page);
    });
    const TBatchResult& r = page->LastResult();
    ASSERT_FALSE(r.Failed) << r.Reason.toStdString();
    EXPECT_EQ(r.Written, 6);
    EXPECT_EQ(Bytes(out.filePath(QStringLiteral("photo (2).jpg"))), unrelated);
    EXPECT_EQ(Load(out.filePath(QStringLiteral("photo.jpg"))).Width(), 30);
    QStringList names = {QStringLiteral("photo.jpg")};
    for (int n = 3; n <= 7; ++n)
        names << QStringLiteral("photo (%1).jpg").arg(n);
    for (const QString& name : names)
        EXPECT_EQ(Load(out.filePath(name)).Width(), 30) << name.toStdString();
    EXPECT_EQ(int(QDir(out.path()).entryList(QDir::Files).size()), 7);
    ASSERT_EQ(r.Renamed.size(), 5);
    for (int i = 1; i < 6; ++i) {
        const QString line = QStringLiteral("«%1» → «%2»").arg(QDir::toNativeSeparators(photos[i]), names[i]);
        EXPECT_TRUE(finished.contains(line)) << line.toStdString() << "\n" << finished.toStdString();
    }
}

// The default output folder (the Pictures folder) is made when a new
// account has none; a folder the user typed that does not exist still
// ends the run before the first file.
TEST_F(BatchPageTest, TheDefaultFolderIsMadeAndAChosenMissingOneRefused)
{
    const QString pictures = BatchDefaultOutputDir();
    ASSERT_FALSE(pictures.isEmpty());
    ASSERT_TRUE(pictures.startsWith(QDir::homePath()));  // the test's own home
    QDir(pictures).removeRecursively();
    const QStringList photos = {Photo(QStringLiteral("a.png"), 20, 10, 1), Photo(QStringLiteral("b.png"), 20, 10, 2)};
    QString first, second;
    const QString typed = out.filePath(QStringLiteral("no-such-folder"));
    ThroughTheMenu(*form, browser, [&] {
        EXPECT_EQ(QDir::fromNativeSeparators(page->BaDir->text()), pictures);
        page->AddFiles(photos);
        first = StartAndRead(page);
        qvtest::TypeKeys(page->BaDir, typed);
        second = StartAndRead(page);
    });
    EXPECT_EQ(first, QStringLiteral("Фотографии сохранены.")) << first.toStdString();
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(second.contains(QStringLiteral("не существует"))) << second.toStdString();
    EXPECT_FALSE(QFileInfo::exists(typed));
}

// A size recorded through the resize dialog comes out again when the step
// replays on a picture of the same size, in the main window and in the
// batch, also where the picture's sides do not divide evenly (the side
// worked out is rounded; the one typed must stay as typed).
TEST_F(BatchPageTest, ARecordedResizeReplaysItsSizeInTheMainWindowAndTheBatch)
{
    const struct {
        int w, h;
        bool typedWidth;
        int typed;
        QSize size;
    } cases[] = {
        {1000, 333, true, 100, {100, 33}},
        {333, 1000, false, 701, {233, 701}},
        {1366, 768, true, 999, {999, 562}},
    };
    auto resetHook = qScopeGuard([] { SetRasmModalHook({}); });
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.typedWidth ? " width " : " height ") << c.typed);
        ++n;
        form->OpenNewFile(Photo(QStringLiteral("rec%1.png").arg(n), c.w, c.h, n));
        ASSERT_EQ(form->ImgView->Bitmap().Width(), c.w);
        form->StartMacroRecording();
        SetRasmModalHook([&c](TRasm& d) {
            (c.typedWidth ? d.PxW : d.PxH)->setValue(c.typed);
            return int(QDialog::Accepted);
        });
        form->Command(QStringLiteral("N89"))->trigger();
        SetRasmModalHook({});
        std::unique_ptr<TMacros> recorded = form->StopMacroRecording();
        ASSERT_TRUE(recorded);
        ASSERT_EQ(recorded->OperationsCount(), 1);
        ASSERT_EQ(QSize(form->ImgView->Bitmap().Width(), form->ImgView->Bitmap().Height()), c.size);

        // The main window, on another photo of the recorded size.
        form->OpenNewFile(Photo(QStringLiteral("again%1.png").arg(n), c.w, c.h, n + 10));
        QString error;
        ASSERT_TRUE(form->PlayMacros(*recorded, &error)) << error.toStdString();
        EXPECT_EQ(QSize(form->ImgView->Bitmap().Width(), form->ImgView->Bitmap().Height()), c.size);
        ImageModified = false;

        // The batch, with the step as a macro of the user's.
        TMacrosCategory* category = MacrosManager->UserCategory();
        ASSERT_TRUE(category);
        const QString name = QStringLiteral("Размер %1").arg(n);
        TMacros* macros = category->CreateNewMacros(name, 3);
        ASSERT_TRUE(macros);
        macros->AddOperation(recorded->Operation(0)->ID, recorded->Operation(0)->Parametrs, true);
        ASSERT_TRUE(macros->Save());
        QTemporaryDir batchOut;
        const QString source = Photo(QStringLiteral("batch%1.jpg").arg(n), c.w, c.h, n + 20);
        OnBatchPage([&] {
            page->AddFiles({source});
            page->BaDir->setText(batchOut.path());
            page->UseMacrosChBox->setChecked(true);
            const int index = page->MacrosCategoryCB->findText(TMacrosManager::UserCategoryName());
            ASSERT_GE(index, 0);
            ChooseWithKeys(page->MacrosCategoryCB, index);
            QList<QListWidgetItem*> rows = page->MacrosListBox->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1);
            page->MacrosListBox->setCurrentItem(rows[0]);
            ASSERT_EQ(page->SelectedMacros(), macros);
            ShowHook fina([&](QDialog& d) {
                if (auto* f = qobject_cast<TFinaBatch*>(&d))
                    f->ButtonClose->click();
            });
            qvtest::Click(page->BitBtn1);  // "Старт"
        });
        const TBatchResult& r = page->LastResult();
        ASSERT_FALSE(r.Failed) << r.Reason.toStdString();
        // The list keeps the photos of the runs before: this one is the last.
        ASSERT_EQ(r.Outputs.size(), n);
        TBitmap32 out;
        ASSERT_TRUE(LoadImageFile32(r.Outputs.last(), out, nullptr, &error, TImageLoadOptions())) << error.toStdString();
        EXPECT_EQ(QSize(out.Width(), out.Height()), c.size);
    }
}

// The helper process missing from the program folder: the run says, before
// it starts, that camera files and the photos' camera data cannot be read
// or kept (once in a run), and the photos are still written.
TEST_F(BatchPageTest, AMissingHelperIsSaidBeforeTheRunOnceInTheRun)
{
    const QString installed = TRawDecoderProcess::Program();
    auto restore = qScopeGuard([&] { TRawDecoderProcess::SetProgram(installed); });
    TRawDecoderProcess::SetProgram(in.filePath(QStringLiteral("no-such-helper")));
    TRawDecoderProcess::EndIdleHelpers();
    ForgetHelperMissingTold();
    QStringList photos;
    for (int i = 0; i < 2; ++i)
        photos.append(Photo(QStringLiteral("p%1.jpg").arg(i), 60, 40, i));
    qvtest::ScriptedDialogs dialogs;
    int runs = 0;
    OnBatchPage([&] {
        page->AddFiles(photos);
        page->BaDir->setText(out.path());
        ShowHook fina([&](QDialog& d) {
            if (auto* f = qobject_cast<TFinaBatch*>(&d)) {
                ++runs;
                f->ButtonClose->click();
            }
        });
        dialogs.Message(IDOK);
        qvtest::Click(page->BitBtn1);  // "Старт"
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, MSG_HELPER_MISSING);
        page->BaDir->setText(out.filePath(QStringLiteral("again")));
        QDir().mkpath(out.filePath(QStringLiteral("again")));
        qvtest::Click(page->BitBtn1);
        EXPECT_EQ(dialogs.Seen().size(), 1u);
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 2);
}

// A helper that lies in the answers that go into the written photos (text
// for the EXIF block, another photo's block, a malformed block, a crash, a
// silence, a trickle, an answer past its bound): as without a helper, the
// run writes the photos without the camera data it could not get and says
// so once; no byte of the lie is written, the XMP and IPTC stay.
TEST_F(BatchPageTest, ALyingHelperPutsNothingIntoThePhotosAndTheRunSaysSo)
{
    const QString installed = TRawDecoderProcess::Program();
    auto restore = qScopeGuard([&] {
        TRawDecoderProcess::SetTimeLimit(60000);
        TRawDecoderProcess::SetProgram(installed);
        TRawDecoderProcess::EndIdleHelpers();
    });
    const QString photo = Photo(QStringLiteral("tagged.jpg"), 60, 40, 1);
    {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(photo).toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Make"] = std::string("Camco");
        Exiv2::XmpData xmp;
        xmp["Xmp.dc.creator"] = "Тестовый автор";
        image->setXmpData(xmp);
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.City"] = "Harbourtown";
        image->setIptcData(iptc);
        image->writeMetadata();
    }
    for (const QString& lie : qvtest::HelperLies()) {
        SCOPED_TRACE(lie.toStdString());
        const QString folder = out.filePath(lie);
        QDir().mkpath(folder);
        TRawDecoderProcess::SetProgram(qvtest::LyingHelper(in.path(), lie));
        TRawDecoderProcess::EndIdleHelpers();
        TRawDecoderProcess::SetTimeLimit(400);
        qvtest::ScriptedDialogs dialogs;
        OnBatchPage([&] {
            page->N21Click();  // the list emptied: this photo alone
            page->AddFiles({photo});
            page->BaDir->setText(folder);
            ShowHook fina([&](QDialog& d) {
                if (auto* f = qobject_cast<TFinaBatch*>(&d))
                    f->ButtonClose->click();
            });
            dialogs.Message(IDOK);
            qvtest::Click(page->BitBtn1);  // "Старт"
        });
        EXPECT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("без них"))) << dialogs.LastText().toStdString();
        const QStringList written = QDir(folder).entryList(QDir::Files);
        ASSERT_EQ(written.size(), 1);
        QFile f(QDir(folder).filePath(written[0]));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains("Hello from the helper"));
        EXPECT_FALSE(bytes.contains("Othercam"));
        EXPECT_FALSE(bytes.contains(QByteArray("II*\0\xF0\xFF\xFF\x7F", 8)));
        try {
            auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                                   long(bytes.size()));
            image->readMetadata();
            EXPECT_TRUE(image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Make")) == image->exifData().end());
            EXPECT_FALSE(image->xmpData().empty());
            EXPECT_FALSE(image->iptcData().empty());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the written photo cannot be read: " << e.what();
        }
        TRawDecoderProcess::SetTimeLimit(60000);
        TRawDecoderProcess::SetProgram(installed);
    }
}
