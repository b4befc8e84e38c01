// The main tool bar at the screen's full width and in a narrow window: the
// tutorial button an opened file brings leaves no control lying under another.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "support/MainFormFixture.h"
#include "support/WindowChecks.h"
#include "support/WindowDriver.h"
#include "windows/OpenPicture.h"

namespace {

class ToolBarRoomTest : public qvtest::MainFormFixture {
protected:
    void ExpectNothingCovered(const char* when)
    {
        (void)qvtest::WaitScreenStill(form.get());
        for (const qvtest::TWindowFinding& f : qvtest::CheckCoveredControls({QStringLiteral("main"), {}, {}}, form.get()))
            ADD_FAILURE() << when << ": " << f.Text().toStdString();
    }
};

// The window is maximised on the start panel (the bar out of sight, without
// the tutorial button) and the file opened afterwards, as a user starts.
TEST_F(ToolBarRoomTest, OpeningAFileLeavesTheOverflowButtonOverNoButton)
{
    form->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->isMaximized(); }, qvtest::kWindowWaitMs));
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    QTemporaryDir dir;
    qvtest::OpenGradientPicture(*form, dir);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->CoolBar2->isVisible(); }, qvtest::kWindowWaitMs));
    ExpectNothingCovered("maximised");
    // The whole bar fits the screen's width: no button waits behind "»".
    for (QAction* a : form->CoolBar2->actions()) {
        if (a->isVisible()) {
            EXPECT_TRUE(form->CoolBar2->widgetForAction(a)->isVisible()) << a->objectName().toStdString();
        }
    }

    form->showNormal();
    form->resize(900, 700);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->width() == 900; }, qvtest::kWindowWaitMs));
    ExpectNothingCovered("900 px");
}

}  // namespace
