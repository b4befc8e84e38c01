// The start as a user sees it: the main window paints at once, whatever the
// recent list holds; the start panel's thumbnails arrive afterwards and are
// kept in the user's cache folder for the next start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include "document/raw/TFormOpenRAW.h"
#include "document/recent/RecentCommands.h"
#include "document/recent/TRecents.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/rawproc/RawProcess.h"
#include "shell/forms/ApplicationForms.h"
#include "platform/thumbs/ThumbnailCache.h"
#include "platform/thumbs/ThumbnailDiskCache.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "raw/BayerDng.h"
#include "document/open/FileMessages.h"
#include "shell/lang/QovLocalization.h"
#include "support/HeavyWork.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "support/WindowDriver.h"

namespace {

const QString kCannotRead = QStringLiteral("Не удалось прочитать изображение");

// Photos of a camera's size, one colour each, written once for the program.
const QStringList& LargePhotos()
{
    static QTemporaryDir dir;
    static const QStringList photos = [] {
        QStringList out;
        const uint8_t colours[3][3] = {{220, 30, 30}, {30, 200, 40}, {30, 40, 210}};
        for (int i = 0; i < 3; ++i) {
            TIEBitmap bmp(6000, 4000);
            bmp.Fill(colours[i][0], colours[i][1], colours[i][2]);
            out << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            QString error;
            EXPECT_TRUE(SaveImageFile(out.last(), bmp, TImageIOParams{}, &error)) << error.toStdString();
        }
        return out;
    }();
    return photos;
}

class StartPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::PrepareProgramRun();
        QFile::remove(GetUserDataPath(QStringLiteral("RecientLst.xml")));
        ResetRecentFilesList();
        TThumbnailCache::Shared().Clear();
        QDir(CacheFolder()).removeRecursively();
    }
    void TearDown() override
    {
        gate.release(100);
        Stop();  // no worker runs past this
        StartPanelThumbnailHook() = {};
    }

    static QString CacheFolder() { return GetUserCachePath(QStringLiteral("Thumbnails")); }

    static void Remember(const QStringList& files)
    {
        for (const QString& file : files)
            ASSERT_TRUE(RecentFilesList().AddToRecientLst(file));
    }

    // Starts the program's main window as the program does (the window, its
    // application forms, then the show), and waits until it is on screen and
    // start-up has finished. The forms take longer than the start-up timer's
    // 100 ms on a slow machine: the timer then runs before the window is first
    // exposed, as it does here.
    void Start()
    {
        StartupFinished = false;
        form = std::make_unique<TMainForm>();
        CreateApplicationForms(form.get());
        QTest::qSleep(150);
        form->show();
        ASSERT_TRUE(qvtest::WaitShown(form.get()));
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 20000));
    }
    void Stop()
    {
        ImageModified = false;
        ForgetApplicationForms();
        form.reset();
        // What the next process would have in memory: nothing.
        TThumbnailCache::Shared().Clear();
    }
    static bool ThumbnailsArrived()
    {
        return QTest::qWaitFor([] { return !StartPanelThumbnailsPending(); }, 20000 * qvtest::kHeavyWorkWaitFactor);
    }
    QColor Centre(int k) const
    {
        const QImage shown = form->Recent[k]->pixmap().toImage();
        return shown.isNull() ? QColor() : QColor(shown.pixel(shown.width() / 2, shown.height() / 2));
    }

    std::unique_ptr<TMainForm> form;
    QSemaphore gate;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(StartPanelTest, WindowPaintsAtOnceAndTheThumbnailsFillInLater)
{
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    qvtest::WriteFile(huge, qvtest::BlankPng(16000, 16000));
    Remember({huge});
    Remember(LargePhotos());
    // The pictures are held back until the window has been looked at.
    StartPanelThumbnailHook() = [this] { gate.acquire(); };
    Start();

    EXPECT_FALSE(qvtest::AllBlack(qvtest::WaitPainted(form.get())));
    EXPECT_FALSE(qvtest::AllBlack(qvtest::WaitPainted(form->menuBar())));
    EXPECT_FALSE(qvtest::AllBlack(qvtest::WaitPainted(form->ActionPanel)));
    EXPECT_TRUE(StartPanelThumbnailsPending());
    // Start-up has finished: the thumbnails already name their files.
    EXPECT_EQ(form->Recent[0]->toolTip(), QStringLiteral("photo2.jpg"));
    EXPECT_FALSE(Centre(0).isValid());

    gate.release(100);
    ASSERT_TRUE(ThumbnailsArrived());
    const QColor expected[3] = {QColor(30, 40, 210), QColor(30, 200, 40), QColor(220, 30, 30)};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const QColor c = Centre(k);
        EXPECT_NEAR(c.red(), expected[k].red(), 12);
        EXPECT_NEAR(c.green(), expected[k].green(), 12);
        EXPECT_NEAR(c.blue(), expected[k].blue(), 12);
        EXPECT_EQ(form->Recent[k]->toolTip(), QStringLiteral("photo%1.jpg").arg(2 - k));
    }
    // The picture too large to decode whole is read reduced.
    EXPECT_EQ(form->Recent[3]->toolTip(), QStringLiteral("huge.png"));
    EXPECT_FALSE(form->Recent[3]->pixmap().isNull());
    // And the screen shows them.
    auto centre = [](const QImage& shot) { return QColor(shot.pixel(shot.width() / 2, shot.height() / 2)); };
    const QImage onScreen = qvtest::WaitScreen(form->Recent[0], [&](const QImage& shot) {
        return !shot.isNull() && centre(shot).blue() > 180 && centre(shot).red() < 80;
    });
    const QColor shown = centre(onScreen);
    EXPECT_GT(shown.blue(), 180);
    EXPECT_LT(shown.red(), 80);
}

TEST_F(StartPanelTest, NextStartTakesTheThumbnailFromTheCacheAndIgnoresADamagedEntry)
{
    const QString photo = dir.filePath(QStringLiteral("red.jpg"));
    {
        TIEBitmap bmp(600, 400);
        bmp.Fill(220, 30, 30);
        ASSERT_TRUE(SaveImageFile(photo, bmp, TImageIOParams{}, nullptr));
    }
    Remember({photo});
    Start();
    ASSERT_TRUE(ThumbnailsArrived());
    EXPECT_GT(Centre(0).red(), 200);
    Stop();
    const TThumbnailDiskCache cache(CacheFolder());
    const QString entry = cache.EntryPath(photo, 50);
    ASSERT_TRUE(QFileInfo(entry).isFile());

    // The photo's bytes are wiped behind the program's back, its size and
    // time kept: only the kept thumbnail can still show the red picture.
    const QDateTime time = QFileInfo(photo).lastModified();
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        f.write(QByteArray(size, '\0'));
        f.flush();
        f.setFileTime(time, QFileDevice::FileModificationTime);
    }
    Start();
    ASSERT_TRUE(ThumbnailsArrived());
    EXPECT_GT(Centre(0).red(), 200);
    EXPECT_EQ(form->Recent[0]->toolTip(), QStringLiteral("red.jpg"));
    Stop();

    // A damaged entry is passed over: the file is read again (and now
    // cannot be).
    {
        QFile f(entry);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(f.size() - 20);  // inside the picture's data
        f.write("damaged");
    }
    Start();
    ASSERT_TRUE(ThumbnailsArrived());
    EXPECT_EQ(form->Recent[0]->toolTip(), QStringLiteral("red.jpg\n") + kCannotRead);
}

TEST_F(StartPanelTest, MaximisedWindowRestoredAtStartPaintsAllOfItself)
{
    Remember(LargePhotos());
    Start();
    form->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isMaximized(); }, 3000));
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    ASSERT_TRUE(form->close());
    Stop();

    StartPanelThumbnailHook() = [this] { gate.acquire(); };
    Start();
    ASSERT_TRUE(form->isMaximized());
    const QImage screen = qvtest::WaitScreen(form.get(), [](const QImage& shot) {
        return shot.width() > 1100 && shot.height() > 705 && !qvtest::AllBlack(shot.copy(1030, 0, shot.width() - 1030, shot.height())) &&
               !qvtest::AllBlack(shot.copy(0, 705, shot.width(), shot.height() - 705));
    });
    ASSERT_GT(screen.width(), 1100);
    EXPECT_FALSE(qvtest::AllBlack(screen));
    EXPECT_FALSE(qvtest::AllBlack(qvtest::WaitPainted(form->menuBar())));
    // The part beyond the designed 1024 x 700 is drawn too.
    EXPECT_FALSE(qvtest::AllBlack(screen.copy(1030, 0, screen.width() - 1030, screen.height())));
    EXPECT_FALSE(qvtest::AllBlack(screen.copy(0, 705, screen.width(), screen.height() - 705)));
}

// A window lower than the start panel (a netbook at a larger font) scrolls
// the panel: the wheel over it brings the search box at its bottom into
// sight. With room again the panel stands whole in the middle, unscrolled.
TEST_F(StartPanelTest, PanelScrollsInALowWindowAndStandsCentredWhereThereIsRoom)
{
    Start();
    const auto inSight = [this](const QWidget* w) {
        const QRect view(form->TLPanel->mapToGlobal(QPoint(0, 0)), form->TLPanel->size());
        const QRect scroll(form->ActionScroll->viewport()->mapToGlobal(QPoint(0, 0)),
                           form->ActionScroll->viewport()->size());
        return (view & scroll).contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    };
    const QScrollBar* bar = form->ActionScroll->verticalScrollBar();

    form->resize(800, 460);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->maximum() > 0; }, 3000))
        << "a panel " << form->ActionPanel->height() << " px high in a view " << form->TLPanel->height()
        << " px high";
    EXPECT_TRUE(inSight(form->NewButton2));
    EXPECT_FALSE(inSight(form->PanelSearch));
    QWidget* viewport = form->ActionScroll->viewport();
    const QPoint at = viewport->rect().center();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            return inSight(form->PanelSearch);
        },
        3000))
        << "scrolled to " << bar->value() << " of " << bar->maximum();

    form->resize(1200, 720);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 3000))
        << "a panel " << form->ActionPanel->height() << " px high in a view " << form->TLPanel->height()
        << " px high";
    EXPECT_TRUE(inSight(form->NewButton2));
    EXPECT_TRUE(inSight(form->PanelSearch));
    const QPoint panelCentre = form->ActionPanel->mapToGlobal(form->ActionPanel->rect().center());
    const QPoint viewCentre = form->TLPanel->mapToGlobal(form->TLPanel->rect().center());
    EXPECT_LE((panelCentre - viewCentre).manhattanLength(), 2)
        << "panel centre " << panelCentre.x() << "," << panelCentre.y() << ", view centre " << viewCentre.x() << ","
        << viewCentre.y();
}

// A RAW file with no preview of its own, developed in the RAW window and
// opened: at the next start its thumbnail shows the colours the window gave
// it (red, green, blue and white patches in the window's white balance).
TEST_F(StartPanelTest, RawThumbnailHasTheColoursTheRawWindowDevelops)
{
    const QString shot = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(shot));
    Start();
    TFormOpenRAW::SetShowHook([](TFormOpenRAW* dlg) {
        dlg->show();
        EXPECT_TRUE(qvtest::WaitShown(dlg));
        qvtest::Click(dlg->ButtonOpen);
        return dlg->result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
    });
    auto noHook = qScopeGuard([] { TFormOpenRAW::SetShowHook({}); });
    form->OpenNewFile(shot);
    const TBitmap32 developed = form->ImgView->Bitmap();
    ASSERT_EQ(developed.Width(), 64);
    ASSERT_EQ(developed.Height(), 48);
    ImageModified = false;
    Stop();

    // A new start is a new process: no helper of the last one is kept.
    TRawDecoderProcess::EndIdleHelpers();
    Start();
    ASSERT_TRUE(ThumbnailsArrived());
    ASSERT_EQ(form->Recent[0]->toolTip(), QStringLiteral("shot.dng"));
    const QImage thumb = form->Recent[0]->pixmap().toImage();
    ASSERT_FALSE(thumb.isNull());
    ASSERT_NEAR(double(thumb.width()) / thumb.height(), 64.0 / 48.0, 0.1);
    // The middle of each patch, away from the edges the demosaicing blurs.
    for (const QPointF at : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        const QColor window(developed.ScanLine(int(at.y() * 48))[int(at.x() * 64)]);
        const QColor listed(thumb.pixel(int(at.x() * thumb.width()), int(at.y() * thumb.height())));
        EXPECT_NEAR(listed.red(), window.red(), 10);
        EXPECT_NEAR(listed.green(), window.green(), 10);
        EXPECT_NEAR(listed.blue(), window.blue(), 10);
    }
}

// The helper process missing from the program folder: a camera file of the
// recent list shows no thumbnail, and the start says why, once in the run.
TEST_F(StartPanelTest, AMissingHelperIsSaidWhenACameraFileShowsNoThumbnail)
{
    const QString shot = dir.filePath(QStringLiteral("shot.dng"));
    ASSERT_TRUE(rawtest::WriteBayerDng(shot));
    Remember({shot});
    const QString installed = TRawDecoderProcess::Program();
    auto restore = qScopeGuard([&] { TRawDecoderProcess::SetProgram(installed); });
    TRawDecoderProcess::SetProgram(dir.filePath(QStringLiteral("no-such-helper")));
    TRawDecoderProcess::EndIdleHelpers();
    ForgetHelperMissingTold();
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    Start();
    ASSERT_TRUE(ThumbnailsArrived());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.Seen().empty(); }, 5000));
    EXPECT_EQ(dialogs.Seen()[0].text, MSG_HELPER_MISSING);
    EXPECT_EQ(form->Recent[0]->toolTip(), QStringLiteral("shot.dng\n") + kCannotRead);
    // Once in the run: the next start of the panel says nothing more.
    Stop();
    Start();
    ASSERT_TRUE(ThumbnailsArrived());
    QTest::qWait(100);
    EXPECT_EQ(dialogs.Seen().size(), 1u);
}
