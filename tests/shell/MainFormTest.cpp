#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "platform/gr32/TImgView32.h"
#include "shell/controls/ImageButton.h"
#include "platform/win/TIniFile.h"
#include "platform/win/TRegistry.h"
#include "platform/windows/XConnection.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/WindowPlacement.h"
#include "shell/userdata/UserDataPath.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace {

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::PrepareProgramRun();
    }

    static void WaitForStartup(TMainForm& form)
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
        (void)form;
    }

    // The window's client rectangle as the X server holds it: where the
    // window manager has put it. Qt tells of a move or resize the program
    // asks for at once, before the window manager has acted on it.
    static QRect ServerGeometry(const QWidget& window)
    {
        xcb_connection_t* c = qv::XConnection();
        if (!c)
            return window.geometry();
        if (!window.testAttribute(Qt::WA_WState_Created))
            return QRect();
        const xcb_window_t w = xcb_window_t(window.internalWinId());
        const std::unique_ptr<xcb_get_geometry_reply_t, qv::TFreeXReply> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        if (!geometry)
            return QRect();
        const std::unique_ptr<xcb_translate_coordinates_reply_t, qv::TFreeXReply> at(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, geometry->root, 0, 0), nullptr));
        if (!at)
            return QRect();
        return QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    }

    static std::string Describe(const QWidget& window)
    {
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        return QStringLiteral("frame %1, window %2, on the X server %3%4")
            .arg(text(window.frameGeometry()), text(window.geometry()), text(ServerGeometry(window)),
                 window.isMaximized() ? QStringLiteral(", maximized") : QString())
            .toStdString();
    }

    // Put back at the place kept: in the normal state, the window manager
    // holding it where the program says it is, its frame `outer` around it.
    static bool PlacedAt(const QWidget& window, const QRect& outer, const QRect& inner)
    {
        return !window.isMaximized() && window.frameGeometry() == outer && window.geometry() == inner &&
               ServerGeometry(window) == inner;
    }
};

}  // namespace

TEST_F(MainFormTest, CloseIsRefusedSilentlyUntilStartupHasFinished)
{
    qvtest::ScriptedDialogs dialogs;  // any dialog would fail the test
    TMainForm form;
    form.show();
    EXPECT_FALSE(StartupFinished);
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    WaitForStartup(form);
    EXPECT_TRUE(dialogs.Seen().empty());
}

TEST_F(MainFormTest, CloseSavesSettingsAndNextStartRestoresPlacement)
{
    QFile::remove(TRegistry::StoreFileName());
    QRect outer;
    {
        TMainForm form;
        form.show();
        WaitForStartup(form);
        form.showNormal();
        form.setGeometry(40, 50, 700, 500);
        // The window manager answers the move asynchronously; under load the
        // frame it reports may lag, so wait until it has framed the new place.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return form.geometry() == QRect(40, 50, 700, 500) && form.frameGeometry() != form.geometry();
        }, 30000));
        outer = form.frameGeometry();
        form.SavaModa = QStringLiteral("2");
        form.ImgView->SetSmoothDisplay(true);
        EXPECT_TRUE(form.close());
    }
    TIniFile confyg(GetUserDataPath(QStringLiteral("Confyg.ini")));
    EXPECT_EQ(confyg.ReadInteger("Base", "SaveMode", -1), 2);
    EXPECT_EQ(confyg.ReadInteger("Form", "Interpolate", -1), 1);
    EXPECT_FALSE(confyg.ValueExists("Form", "Cool"));  // no picture loaded
    EXPECT_TRUE(QFile::exists(GetUserDataPath(QStringLiteral("Fotos.lst"))));

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Qov Software\\Quarvelink")));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("MainFormFirstOpen")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MainForm_WS")), 0);
    // The outer rectangle, frame included, is what is kept.
    EXPECT_EQ(QRect(reg.ReadInteger("MainWindow.X"), reg.ReadInteger("MainWindow.Y"),
                    reg.ReadInteger("MainWindow.CX"), reg.ReadInteger("MainWindow.CY")),
              outer);

    // Every later start puts the window back exactly where it was
    // (scripts/check-window-placement runs ten starts under a window manager).
    const int starts = qEnvironmentVariableIsSet("QV_PLACEMENT_STARTS") ? qEnvironmentVariableIntValue("QV_PLACEMENT_STARTS") : 3;
    for (int start = 0; start < starts; ++start) {
        SCOPED_TRACE(start);
        StartupFinished = false;
        TMainForm again;
        EXPECT_FALSE(again.IsFirstRun);
        again.show();
        WaitForStartup(again);
        EXPECT_TRUE(QTest::qWaitFor([&] { return PlacedAt(again, outer, QRect(40, 50, 700, 500)); }, 30000))
            << Describe(again);
        EXPECT_TRUE(again.close());
    }

    // Closed maximized, it opens maximized over the same normal placement.
    {
        StartupFinished = false;
        TMainForm form;
        form.show();
        WaitForStartup(form);
        form.showMaximized();
        // Maximized once the window manager has given it the whole screen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized() && form.width() > 700; }, 30000));
        EXPECT_TRUE(form.close());
    }
    StartupFinished = false;
    TMainForm maximized;
    maximized.show();
    WaitForStartup(maximized);
    EXPECT_TRUE(QTest::qWaitFor([&] { return maximized.isMaximized(); }, 30000));
    maximized.showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return PlacedAt(maximized, outer, QRect(40, 50, 700, 500)); }, 30000))
        << Describe(maximized);
}

// Maximizing, the window manager may resize the window (and Qt paint it)
// before its word that the window is maximized arrives, most often on a
// loaded machine. That size is not the user's: the normal place kept is
// the one the user gave just before, here a move the window was maximized
// right after.
TEST_F(MainFormTest, AResizeBeforeTheWordOfMaximizingIsNotTheNormalPlace)
{
    // The word comes at once, or seconds late (a busy machine).
    for (const int late : {50, 2000}) {
        SCOPED_TRACE(late);
        qvtest::ResetTestHome();  // each from the first start
        QRect outer;
        {
            StartupFinished = false;
            TMainForm form;
            form.show();
            WaitForStartup(form);
            form.showNormal();
            form.setGeometry(60, 70, 640, 480);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return form.geometry() == QRect(60, 70, 640, 480) && form.frameGeometry() != form.geometry();
            }, 30000));
            outer = form.frameGeometry();
            // The maximizing move and resize, seen while the window is still
            // normal: its frame over the whole of the screen's free area.
            const QRect screen = form.screen()->availableGeometry();
            const QMargins frame(form.geometry().left() - outer.left(), form.geometry().top() - outer.top(),
                                 outer.right() - form.geometry().right(), outer.bottom() - form.geometry().bottom());
            form.setGeometry(screen - frame);
            ASSERT_TRUE(QTest::qWaitFor([&] { return form.width() > 700; }, 30000));
            QTest::qWait(late);
            form.showMaximized();
            ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }, 30000));
            EXPECT_TRUE(form.close());
        }
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Qov Software\\Quarvelink")));
        EXPECT_EQ(QRect(reg.ReadInteger("MainWindow.X"), reg.ReadInteger("MainWindow.Y"),
                        reg.ReadInteger("MainWindow.CX"), reg.ReadInteger("MainWindow.CY")),
                  outer);
    }
}

TEST(WindowPlacement, RestoredWindowStaysOnAScreenThatExists)
{
    const QList<QRect> one = {QRect(0, 0, 1920, 1040)};
    const QList<QRect> two = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 984)};
    // On the second monitor, which is still there: untouched.
    EXPECT_EQ(ClampToScreens(QRect(2000, 100, 800, 600), two), QRect(2000, 100, 800, 600));
    // The second monitor was removed: back onto the first.
    EXPECT_EQ(ClampToScreens(QRect(2000, 100, 800, 600), one), QRect(1120, 100, 800, 600));
    // Partly off the edge of its screen, and larger than it.
    EXPECT_EQ(ClampToScreens(QRect(-50, 900, 800, 600), one), QRect(0, 440, 800, 600));
    EXPECT_EQ(ClampToScreens(QRect(1800, 20, 1500, 1200), two), QRect(1920, 0, 1280, 984));
    EXPECT_EQ(ClampToScreens(QRect(10, 10, 100, 100), {}), QRect(10, 10, 100, 100));

    TWindowPlacement stored;
    stored.firstOpen = true;
    stored.state = 0;
    stored.x = 3000;
    stored.y = 200;
    stored.cx = 1000;
    stored.cy = 700;
    const TMainWindowPlacementDecision d =
        DecideMainWindowPlacement(stored, QRect(0, 0, 640, 480), QRect(0, 0, 1920, 1080), one);
    EXPECT_EQ(d.normalGeometry, QRect(920, 200, 1000, 700));
}

TEST_F(MainFormTest, HolderQuestionRunsTheHoldersHandlers)
{
    TMainForm form;
    int ok = 0;
    int cancel = 0;
    form.RegisterHolderHandlers(QStringLiteral("CAPTION_SM_CROP"), [&] { ++ok; }, [&] { ++cancel; });
    struct Case {
        int answer;
        bool historyJump;
        bool refused;
        int ok;
        int cancel;
        bool stillHeld;
    } cases[] = {
        {IDCANCEL, false, true, 0, 0, true},
        {IDYES, false, false, 1, 0, false},
        {IDNO, false, false, 0, 1, false},
        {IDYES, true, true, 1, 0, false},   // Yes commits and drops the history jump
        {IDNO, true, false, 0, 1, false},   // No discards and lets the jump go on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ok = cancel = 0;
        form.SetBlockProcess(true);
        form.BlockText = CAPTION_SM_CROP;
        form.HListClicked = c.historyJump;
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(c.answer);
        EXPECT_TRUE(form.GetBlockProcess());
        EXPECT_EQ(form.BlockAnotherFunction(form.BlockText), c.refused);
        EXPECT_EQ(dialogs.LastText(), MSG_EDIT_NOT_OVER);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(cancel, c.cancel);
        EXPECT_EQ(form.BlockProcess(), c.stillHeld);
    }
}

TEST_F(MainFormTest, HolderWithoutHandlersIsReleasedAndFailingHandlerStillReleases)
{
    TMainForm form;
    form.RegisterHolderHandlers(QStringLiteral("CAPTION_SM_TEXT"), [] { throw std::runtime_error("boom"); }, {});
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDYES);
        form.SetBlockProcess(true);
        form.BlockText = QStringLiteral("Модальное окно");
        EXPECT_FALSE(form.BlockAnotherFunction(form.BlockText));
        EXPECT_FALSE(form.BlockProcess());
    }
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDYES);
    form.SetBlockProcess(true);
    form.BlockText = CAPTION_SM_TEXT;
    EXPECT_THROW(form.BlockAnotherFunction(form.BlockText), std::runtime_error);
    EXPECT_FALSE(form.BlockProcess());
}

TEST_F(MainFormTest, LimitImageSizeShrinksByOnePercentSteps)
{
    TMainForm form;
    QSize resized;
    form.ResizeImageHook = [&](int w, int h) { resized = QSize(w, h); };
    form.ImgView->Bitmap().SetSize(5000, 5000);
    form.LimitImageSizeForFunction(CAPTION_SM_REFLECT);
    EXPECT_EQ(resized, QSize(3927, 3927));

    resized = QSize();
    form.ImgView->Bitmap().SetSize(3000, 3000);
    form.LimitImageSizeForFunction(CAPTION_SM_REFLECT);
    EXPECT_FALSE(resized.isValid());  // already within the bound
    form.LimitImageSizeForFunction(CAPTION_SM_CROP);
    EXPECT_FALSE(resized.isValid());
}

TEST_F(MainFormTest, MissingFotosListLeavesNoEmptyFileBehind)
{
    // No factory copy in the program folder either.
    QTemporaryDir emptyProgram;
    ProgramDir = emptyProgram.path() + QLatin1Char('/');
    const QString fotos = GetUserDataPath(QStringLiteral("Fotos.lst"));
    QFile::remove(fotos);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        StartupFinished = false;
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        {
            TMainForm form;
            form.show();
            WaitForStartup(form);
            QCoreApplication::processEvents();
            if (!form.closeform_started)
                form.FormClose();
        }
        EXPECT_TRUE(dialogs.LastText().startsWith(QStringLiteral("Один из файлов программы не найден")));
        EXPECT_FALSE(QFileInfo::exists(fotos));  // the next start says it again
    }

    // With a factory copy the next start takes it and goes on silently.
    ProgramDir = qvtest::BuiltProgramDir();
    ASSERT_TRUE(QFileInfo::exists(ProgramDir + "Fotos.lst"));
    StartupFinished = false;
    qvtest::ScriptedDialogs none;
    TMainForm form;
    form.show();
    WaitForStartup(form);
    EXPECT_TRUE(none.Seen().empty());
    EXPECT_FALSE(form.NSN.isEmpty());
}

TEST_F(MainFormTest, MacroCategoryChoiceIsKeptAcrossRuns)
{
    auto addCategories = [](TMainForm& form) {
        auto* list = new QComboBox(form.MacrosTS);
        list->setObjectName(QStringLiteral("MacrosCategoryCB"));
        list->addItems({"a", "b", "c"});
        return list;
    };
    {
        TMainForm form;
        QComboBox* list = addCategories(form);
        form.show();
        WaitForStartup(form);
        list->setCurrentIndex(2);
        EXPECT_TRUE(form.close());
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Qov Software\\Quarvelink")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MacCategoryMain12_0")), 2);

    StartupFinished = false;
    TMainForm again;
    QComboBox* list = addCategories(again);
    again.show();
    WaitForStartup(again);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->currentIndex() == 2; }, 5000)) << list->currentIndex();
}

TEST_F(MainFormTest, ClosingPanelsReturnsToTheArrowUnlessCropOrRetouchIsInUse)
{
    TMainForm form;
    form.show();
    WaitForStartup(form);
    ASSERT_TRUE(qvtest::WaitShown(&form));
    form.ImgView->Bitmap().SetSize(8, 8);  // the hand needs a picture
    qvtest::Click(form.mtHand);
    ASSERT_TRUE(form.mtHand->Down());
    form.CloseOtherPanels();
    EXPECT_TRUE(form.mtArrow->Down());
    EXPECT_FALSE(form.mtHand->Down());
    EXPECT_EQ(form.StatusPanels[2]->text(), CAPTION_SH_ARROW);  // the arrow's command ran, not only its picture

    qvtest::Click(form.mtHand);
    form.BtCrop->SetDown(true);
    form.CloseOtherPanels();
    EXPECT_TRUE(form.mtHand->Down());
    EXPECT_TRUE(form.BtCrop->Down());
}

TEST_F(MainFormTest, PrintPreviewIsNotOfferedInTheFileMenu)
{
    TMainForm form;
    ASSERT_TRUE(form.Command(QStringLiteral("N112")));
    EXPECT_FALSE(form.Command(QStringLiteral("N112"))->isVisible());
}
