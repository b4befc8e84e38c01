#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "document/navigator/MainFormNavigatorHost.h"
#include "document/navigator/NavigatorHost.h"
#include "document/navigator/OtherMainFormNavigator.h"
#include "online/tracking/TTrackingAPI.h"
#include "platform/fs/FolderRead.h"
#include "platform/gr32/TImgView32.h"
#include "shell/mainform/TMainForm.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace {

// The main window as the navigator sees it: it records what it was asked,
// in order, and "opens" a file by showing its name, as the open road does.
class FakeHost : public INavigatorHost {
public:
    TOtherMainFormNavigator* side = nullptr;
    bool holderAnswer = true;
    bool saveAnswer = true;
    bool modified = false;
    QString unreadable;  // a file the open road refuses
    QString shown;
    QStringList log;
    bool canStep = false, canDelete = false;
    bool opener = false, clicked = false;
    bool openerDuringOpen = false, clickedDuringOpen = false, trackingDuringOpen = true;

    bool ReleaseHolder() override
    {
        log << "holder";
        return holderAnswer;
    }
    bool AskSaveChanges() override
    {
        log << "save";
        return saveAnswer;
    }
    bool HasUnsavedChanges() const override { return modified; }
    void OpenNewFile(const QString& fileName) override
    {
        log << "open " + QFileInfo(fileName).fileName();
        openerDuringOpen = opener;
        clickedDuringOpen = clicked;
        trackingDuringOpen = TrackingAPI().CanSendEventsByUser;
        if (fileName == unreadable)
            return;
        shown = fileName;
        side->SetNewFileData(fileName, QFileInfo(fileName).path());
    }
    QString ShownFileName() const override { return shown; }
    void ReturnToStartPanel() override
    {
        log << "start panel";
        shown.clear();
    }
    void ShowNavigatorButtons(bool step, bool del) override
    {
        canStep = step;
        canDelete = del;
    }
    bool IsImageExt(const QString& fileName) const override
    {
        const QString ext = QFileInfo(fileName).suffix().toLower();
        return ext == "jpg" || ext == "png" || ext == "emf";
    }
    void SetFileNavigatorOpener(bool value) override { opener = value; }
    void SayFolderReading(bool reading) override { readingSaid = reading; }
    bool readingSaid = false;
    void SetNavigatorOrigin(bool value) override { clicked = value; }
};

class NavigatorStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A local log only (an empty path keeps it in memory).
        TrackingAPI().InitSDK("QRVLINK", "17.0", QString(), QString(), QString(), "0");
        for (const char* name : {"b10.jpg", "b2.jpg", "B_1.png", "memo.txt"})
            Touch(Path(name));
        host.side = &side;
        side.CreateFileNavigator();
        Show("b2.jpg");
    }
    static void Touch(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("picture");
    }
    QString Path(const QString& name) const { return m_dir.path() + u'/' + name; }
    void Show(const QString& name)
    {
        host.shown = Path(name);
        side.SetNewFileData(host.shown, m_dir.path());
        Settle();
        host.log.clear();
    }
    // The navigator reads its folder on a worker: its steps end later.
    void Settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return side.Idle(); }, 10000)) << "the navigator's read never came";
    }
    QString Shown() const { return QFileInfo(host.shown).fileName(); }
    static QString TrashFiles() { return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Trash/files"; }

    QTemporaryDir m_dir{qvtest::TestHome() + QStringLiteral("/stepXXXXXX")};
    FakeHost host;
    TOtherMainFormNavigator side{host};
};

}  // namespace

// The photo bar's buttons of the main window, pressed as a user presses
// them: a photo opened from a folder of three pictures and a text file
// steps through the pictures in name order and wraps around at both ends.
class NavigatorWindowTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        // A local log only (an empty path keeps it in memory).
        TrackingAPI().InitSDK("QRVLINK", "17.0", QString(), QString(), QString(), "0");
    }
    void TearDown() override
    {
        MainFormFixture::TearDown();
        TrackingAPI().FinalSDK();
    }
    // The channel that stands out in the middle of the picture on show.
    char ColourShown() const
    {
        const TBitmap32& b = form->ImgView->Bitmap();
        if (b.Empty())
            return '-';
        const TColor32 c = b.Pixel(b.Width() / 2, b.Height() / 2);
        const int r = RedComponent(c), g = GreenComponent(c), bl = BlueComponent(c);
        if (r > 200 && g < 60 && bl < 60)
            return 'r';
        if (g > 200 && r < 60 && bl < 60)
            return 'g';
        return bl > 200 && r < 60 && g < 60 ? 'b' : '?';
    }
    QString NameShown() const { return QFileInfo(form->CurrentFileName).fileName(); }
    // The navigator has read its folder and done what it was asked.
    bool NavigatorIdle() const { return FolderNavigatorOf(form.get())->Side().Idle(); }
    // Three coloured photos and a text file in a folder of their own, the
    // second photo opened through the menu.
    void OpenMiddleOfThree(const QTemporaryDir& dir)
    {
        const struct {
            const char* name;
            Qt::GlobalColor colour;
        } photos[] = {{"b10.jpg", Qt::red}, {"b2.jpg", Qt::green}, {"B_1.png", Qt::blue}};
        for (const auto& p : photos) {
            QImage img(16, 12, QImage::Format_RGB32);
            img.fill(p.colour);
            ASSERT_TRUE(img.save(dir.filePath(QString::fromLatin1(p.name))));
        }
        QFile memo(dir.filePath(QStringLiteral("memo.txt")));
        ASSERT_TRUE(memo.open(QIODevice::WriteOnly));
        memo.write("not a picture");
        memo.close();
        {
            qvtest::ScriptedDialogs dialogs;
            dialogs.File(dir.filePath(QStringLiteral("b2.jpg")));
            qvtest::ClickMenuItem(*form, QStringLiteral("N68"));  // Файл › Открыть фото
        }
        ASSERT_EQ(NameShown(), QStringLiteral("b2.jpg"));
        ASSERT_EQ(ColourShown(), 'g');
        ASSERT_TRUE(qvtest::WaitShown(form->OpenNextPhotoBtn));
        ASSERT_TRUE(QTest::qWaitFor([&] { return NavigatorIdle(); }, 10000));
    }
};

TEST_F(NavigatorWindowTest, ButtonsWalkTheFolderAndWrapAround)
{
    QTemporaryDir dir(qvtest::TestHome() + QStringLiteral("/walkXXXXXX"));
    OpenMiddleOfThree(dir);

    qvtest::ScriptedDialogs dialogs;  // no step asks anything
    const auto press = [&](QAbstractButton* button) {
        EXPECT_TRUE(button->isEnabled());
        qvtest::Click(button);
        EXPECT_TRUE(QTest::qWaitFor([&] { return NavigatorIdle(); }, 10000));
        return NameShown() + QLatin1Char(' ') + QLatin1Char(ColourShown());
    };
    QStringList seen;
    for (int i = 0; i < 3; ++i)
        seen << press(form->OpenNextPhotoBtn);
    EXPECT_EQ(seen, (QStringList{"b10.jpg r", "B_1.png b", "b2.jpg g"}));
    seen.clear();
    for (int i = 0; i < 3; ++i)
        seen << press(form->OpenPrevPhotoBtn);
    EXPECT_EQ(seen, (QStringList{"B_1.png b", "b10.jpg r", "b2.jpg g"}));
    EXPECT_TRUE(TrackingAPI().Messages().join('\n').contains("Предыдущее фото"));
}

// A folder that is slow to read: the window goes on answering while the
// step waits for it, says that the folder is being read once that takes a
// while, and opens the next photo when the names have come.
TEST_F(NavigatorWindowTest, SlowFolderLeavesTheWindowAnsweringAndIsSaid)
{
    QTemporaryDir dir(qvtest::TestHome() + QStringLiteral("/slowXXXXXX"));
    OpenMiddleOfThree(dir);
    const int onWindowThread = FolderReadsOnWindowThreadForTest();
    HoldFolderReadsForTest(60000);
    auto release = qScopeGuard([] { HoldFolderReadsForTest(0); });

    qvtest::ScriptedDialogs dialogs;  // no step asks anything
    qvtest::Click(form->OpenNextPhotoBtn);
    ASSERT_TRUE(QTest::qWaitFor([] { return FolderReadsHeldForTest() > 0; }, 10000));
    // A timer and a click of the window are handled while the read waits.
    bool timerRan = false;
    QTimer::singleShot(0, form.get(), [&] { timerRan = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 10000));
    qvtest::Click(form->OpenNextPhotoBtn);  // a second press while the first waits is let go
    EXPECT_GT(FolderReadsHeldForTest(), 0);
    EXPECT_EQ(NameShown(), QStringLiteral("b2.jpg"));
    // The read goes on past the notice's delay: the status bar says it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->statusBar()->currentMessage() == FolderReadingText(); }, 10000))
        << "status bar: " << form->statusBar()->currentMessage().toStdString();

    HoldFolderReadsForTest(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return NavigatorIdle(); }, 10000));
    EXPECT_EQ(NameShown() + QLatin1Char(' ') + QLatin1Char(ColourShown()), QStringLiteral("b10.jpg r"));
    EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(form->OpenNextPhotoBtn->isEnabled());
    EXPECT_EQ(FolderReadsOnWindowThreadForTest(), onWindowThread);
}

// The order behind every step, against a host that logs what the main
// window would do: the holder, then the unsaved changes, then the open.
TEST_F(NavigatorStepTest, EachStepAsksTheHolderThenTheChangesThenOpens)
{
    EXPECT_TRUE(host.canStep);
    EXPECT_TRUE(host.canDelete);
    EXPECT_EQ(FileNavigator, side.Navigator());

    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        side.OpenNextPhotoBtnClick();
        Settle();
        seen << Shown();
    }
    EXPECT_EQ(seen, (QStringList{"b10.jpg", "B_1.png", "b2.jpg"}));
    side.OpenPrevPhotoBtnClick();
    Settle();
    side.OpenPrevPhotoBtnClick();
    Settle();
    EXPECT_EQ(Shown(), "b10.jpg");

    // Every step: holder, then unsaved changes, then the open, with both
    // flags set and the open's own usage event switched off.
    EXPECT_EQ(host.log.mid(0, 3), (QStringList{"holder", "save", "open b10.jpg"}));
    EXPECT_TRUE(host.openerDuringOpen);
    EXPECT_TRUE(host.clickedDuringOpen);
    EXPECT_FALSE(host.trackingDuringOpen);
    EXPECT_FALSE(host.opener);
    EXPECT_FALSE(host.clicked);
    EXPECT_TRUE(TrackingAPI().CanSendEventsByUser);
    EXPECT_TRUE(TrackingAPI().Messages().join('\n').contains("Предыдущее фото"));

    side.DestroyFileNavigator();
    EXPECT_EQ(FileNavigator, nullptr);
}

TEST_F(NavigatorStepTest, RefusedQuestionsStopTheStepBeforeAnythingHappens)
{
    struct Case {
        bool holder, save;
        QStringList expectedLog;
    };
    const Case cases[] = {
        {false, true, {"holder"}},
        {true, false, {"holder", "save"}},
    };
    for (const Case& c : cases) {
        host.holderAnswer = c.holder;
        host.saveAnswer = c.save;
        for (auto step : {&TOtherMainFormNavigator::NextFile, &TOtherMainFormNavigator::PrevFile}) {
            host.log.clear();
            (side.*step)();
            Settle();
            EXPECT_EQ(host.log, c.expectedLog);
            EXPECT_EQ(Shown(), "b2.jpg");
        }
        // Deleting asks the holder first (unsaved changes are not asked
        // about); a refusal shows no dialog and moves nothing.
        if (!c.holder) {
            qvtest::ScriptedDialogs dialogs;
            host.log.clear();
            side.DelFile();
            Settle();
            EXPECT_EQ(host.log, c.expectedLog);
            EXPECT_TRUE(QFile::exists(Path("b2.jpg")));
        }
    }
    // The navigator stayed on the shown file: the next step goes on from it.
    host.holderAnswer = host.saveAnswer = true;
    side.NextFile();
    Settle();
    EXPECT_EQ(Shown(), "b10.jpg");
}

TEST_F(NavigatorStepTest, DeleteMovesTheFileToTrashAndOpensTheNextOne)
{
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDNO);
    side.DelCurrentPhotoBtnClick();
    Settle();
    EXPECT_TRUE(QFile::exists(Path("b2.jpg")));
    EXPECT_FALSE(host.log.join(',').contains("open"));

    dialogs.Message(IDYES);
    host.log.clear();
    side.DelCurrentPhotoBtnClick();
    Settle();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen().back().text, NavigatorDeleteQuestion());
    EXPECT_FALSE(QFile::exists(Path("b2.jpg")));
    EXPECT_TRUE(QFile::exists(TrashFiles() + "/b2.jpg"));
    EXPECT_EQ(host.log, (QStringList{"holder", "open b10.jpg"}));
    EXPECT_TRUE(TrackingAPI().Messages().join('\n').contains("Удалить фото"));

    // The last of the folder: the first one follows.
    dialogs.Message(IDYES);
    side.DelFile();
    Settle();
    EXPECT_FALSE(QFile::exists(Path("b10.jpg")));
    EXPECT_EQ(Shown(), "B_1.png");

    // The only file: it goes, its picture stays, every button is off.
    dialogs.Message(IDYES);
    host.log.clear();
    side.DelFile();
    Settle();
    EXPECT_FALSE(QFile::exists(Path("B_1.png")));
    EXPECT_EQ(Shown(), "B_1.png");
    EXPECT_EQ(host.log, (QStringList{"holder"}));
    EXPECT_FALSE(host.canStep);
    EXPECT_FALSE(host.canDelete);
    EXPECT_EQ(dialogs.Pending(), 0u);
}

// Unsaved changes are not asked about: the file goes to the trash, the
// edited picture stays in the view and only the delete button goes off.
TEST_F(NavigatorStepTest, DeletingAnEditedPhotoKeepsThePictureInTheView)
{
    host.modified = true;
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDYES);
    side.DelCurrentPhotoBtnClick();
    Settle();
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.LastText(), NavigatorDeleteQuestion());
    EXPECT_FALSE(QFile::exists(Path("b2.jpg")));
    EXPECT_EQ(Shown(), "b2.jpg");
    EXPECT_EQ(host.log, (QStringList{"holder"}));
    EXPECT_FALSE(host.canDelete);
    EXPECT_TRUE(host.canStep);  // two photos are left to step to
}

TEST_F(NavigatorStepTest, TrashFailureKeepsTheFileOpenAndSaysSo)
{
    // A trash that cannot be made: a plain file stands where its folder goes.
    const QString trash = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Trash";
    QDir(trash).removeRecursively();
    Touch(trash);
    auto restore = qScopeGuard([&] { QFile::remove(trash); });

    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDYES).Message(IDOK);
    side.DelFile();
    Settle();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen().back().text, NavigatorTrashFailedMessage(Path("b2.jpg")));
    EXPECT_TRUE(QFile::exists(Path("b2.jpg")));
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + "/files/b2.jpg"));  // not dropped elsewhere either
    EXPECT_EQ(Shown(), "b2.jpg");
    EXPECT_TRUE(host.canDelete);
    EXPECT_FALSE(host.log.join(',').contains("open"));
}

TEST_F(NavigatorStepTest, UnreadableFileIsPassedOverOnTheNextStep)
{
    host.unreadable = Path("b10.jpg");
    side.NextFile();
    Settle();
    EXPECT_EQ(Shown(), "b2.jpg");
    EXPECT_EQ(side.Navigator()->CurFileName(), Path("b2.jpg"));
    side.NextFile();
    Settle();
    EXPECT_EQ(Shown(), "B_1.png");
}

TEST_F(NavigatorStepTest, VanishedFolderClosesThePictureOnlyAfterTheQuestion)
{
    ASSERT_TRUE(QDir(m_dir.path()).removeRecursively());
    host.saveAnswer = false;
    side.NextFile();
    Settle();
    EXPECT_EQ(host.log, (QStringList{"holder", "save"}));
    host.saveAnswer = true;
    host.log.clear();
    side.NextFile();
    Settle();
    EXPECT_EQ(host.log, (QStringList{"holder", "save", "start panel"}));
    EXPECT_FALSE(host.canStep);
    EXPECT_FALSE(host.canDelete);
}

TEST_F(NavigatorStepTest, NeighbourCountUsesTheOpenCommandsExtensions)
{
    // Metafiles count for the buttons after an open, but the navigator
    // itself steps through none of them.
    for (const char* name : {"b10.jpg", "b2.jpg", "B_1.png"})
        ASSERT_TRUE(QFile::remove(Path(name)));
    Touch(Path("one.jpg"));
    Touch(Path("d1.emf"));
    side.SetInterfaceOfNeighborFiles(Path("one.jpg"));
    Settle();
    EXPECT_EQ(side.GetNeighborFilesCount(Path("one.jpg")), 2);
    EXPECT_TRUE(host.canStep);
    Show("one.jpg");
    EXPECT_FALSE(host.canStep);
    EXPECT_TRUE(host.canDelete);

    side.SetInterfaceOfNeighborFiles(QStringLiteral("Новый проект"));
    Settle();
    EXPECT_FALSE(host.canStep);
    EXPECT_FALSE(host.canDelete);
}
