/*
 * Checks that the navigator attached to the main window governs the step and delete buttons and
 * opens the neighbouring file on a click. The test sets up a shown picture by hand, gives the
 * navigator its own buttons, and replaces the open with a handler that records what it sees.
 * Folder reads end on a worker, so each action is followed by a wait until the navigator is idle.
 * It finishes by deleting the folder, which must close the picture.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "document/navigator/MainFormNavigatorHost.h"
#include "platform/gr32/TImgView32.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"
#include "shell/userdata/UserDataPath.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"

namespace {

// One byte is enough, because the files are never decoded here.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

}  // namespace

TEST(NavigatorMainForm, AttachedNavigatorDrivesThePhotoBarButtons)
{
    qvtest::PrepareProgramRun();
    qvtest::ScriptedDialogs dialogs;  // nothing here asks a question

    QTemporaryDir dir(qvtest::TestHome() + QStringLiteral("/mfXXXXXX"));
    const QString a1 = dir.path() + "/a1.jpg", a2 = dir.path() + "/a2.jpg";
    Touch(a1);

    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
    // A bitmap with a size stands for an open picture, so that the final check for an empty one
    // means something.
    form.ImgView->Bitmap().SetSize(4, 4);
    form.SetVisibleActionPanel(false);
    form.StatusPanels[0]->setText(a1);

    // The main window attaches its navigator when it is created.
    TMainFormNavigatorHost* nav = FolderNavigatorOf(&form);
    ASSERT_TRUE(nav);
    nav->Side().SetNewFileData(a1, dir.path());
    auto* strip = new QFrame(form.pnlImage);
    auto* prev = new QPushButton(strip);
    auto* next = new QPushButton(strip);
    auto* del = new QPushButton(form.pnlImage);
    nav->SetButtons(strip, prev, next, del);
    // The folder is read on a worker.
    const auto settle = [&] { return QTest::qWaitFor([&] { return nav->Side().Idle(); }, 5000); };
    ASSERT_TRUE(settle());
    EXPECT_EQ(del->toolTip(), "Удалить текущее фото в корзину");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(del->isEnabled());

    // A file appears beside the shown one: the refresh timer enables the steps.
    Touch(a2);
    // A short interval keeps the wait for the refresh brief.
    form.TimerNavigator.setInterval(10);
    form.TimerNavigator.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return next->isEnabled() && prev->isEnabled(); }, 2000));
    form.TimerNavigator.stop();

    QString opened;
    bool clicked = false, opener = false;
    // The flags are read inside the handler because they are down again once the step is over. The
    // handler also moves the navigator on to the opened file.
    nav->OpenNewFileHandler = [&](const QString& f) {
        opened = f;
        clicked = (CurrentCommandOrigin() == TCommandOrigin::Navigator);
        opener = form.OtherMainForm->FileNavigatorOpener;
        form.StatusPanels[0]->setText(f);
        nav->Side().SetNewFileData(f, dir.path());
    };
    next->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(opened, a2);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(opener);
    EXPECT_FALSE(CurrentCommandOrigin() == TCommandOrigin::Navigator);
    EXPECT_FALSE(form.OtherMainForm->FileNavigatorOpener);

    // The folder vanishes: the picture is closed and the start panel is back.
    ASSERT_TRUE(dir.remove());
    // click() does nothing on a disabled button, so it is enabled in case a refresh has switched
    // it off.
    prev->setEnabled(true);
    prev->click();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(form.ImgView->Bitmap().Empty());
    EXPECT_TRUE(form.ActionPanel->isVisible());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(del->isEnabled());
    EXPECT_TRUE(dialogs.Seen().empty());
}
