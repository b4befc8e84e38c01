// The benchmarks' clock of a user's wait (bench/support/PaintWatch.h): it
// must run from the click on a dialog's OK to the last repaint of the main
// window that shows the result, so a row counts everything the user waits
// for. Each case delays one part of the wait on purpose and checks that the
// time measured covers the delay.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include <time.h>

#include "bench/support/PaintWatch.h"
#include "platform/gr32/TImgView32.h"
#include "support/MainFormFixture.h"
#include "support/TestFiles.h"

namespace {

using namespace benchsupport;

// Longer than any repaint of the small picture here, and far shorter than
// the quiet time the clock is given: on a loaded machine the delayed part
// still comes before the clock gives up waiting for more.
constexpr int kDelayMs = 150;
constexpr int kQuietForTheTestMs = 3000;

class WaitClockTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        form->resize(900, 640);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        view = form->ImgView;
        ASSERT_TRUE(folder.isValid());
        const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
        ASSERT_TRUE(qvtest::WriteGradientPhoto(photo, 1600, 1200));
        ImageModified = false;
        form->OpenNewFile(photo);
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->HasPicture() && view->viewport()->isVisible(); }, 10000));
        watch.Watch(view);
        g_watch = &watch;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&watch);
        g_watch = nullptr;
        qvtest::MainFormFixture::TearDown();
    }

    double Time(const std::function<void()>& command, bool startsItself = false)
    {
        return TimeToPainted(command, startsItself, kQuietForTheTestMs);
    }

    QTemporaryDir folder;
    TImgView32* view = nullptr;
    TPaintWatch watch;
};

TEST_F(WaitClockTest, EveryDelayedPartOfTheWaitShowsInTheTime)
{
    struct Case {
        const char* what;
        std::function<void(TImgView32*)> command;
    };
    const Case cases[] = {
        {"the result painted late",
         [](TImgView32* v) { QTimer::singleShot(kDelayMs, v, [v] { v->Changed(); }); }},
        {"the result painted, then the view repainted late (a focus come back, a second update)",
         [](TImgView32* v) {
             v->Changed();
             QTimer::singleShot(kDelayMs, v, [v] { v->viewport()->update(); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double s = Time([&] { c.command(view); });
        ASSERT_GE(s, 0) << "never painted";
        EXPECT_GE(s * 1e3, kDelayMs);
    }
}

TEST_F(WaitClockTest, AClickOnOkCountsTheDialogTakenDown)
{
    // A dialog over the view whose OK takes its time before the dialog
    // goes; the command's result is painted once it has gone.
    QDialog dialog(form.get());
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    (new QVBoxLayout(&dialog))->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] {
        QThread::msleep(kDelayMs);
        dialog.accept();
    });
    bool setUp = false;
    int result = -1;
    const double s = Time(
        [&] {
            result = ClickOkWhenShown(dialog, ok, [&] { setUp = true; });
            view->Changed();
        },
        true);
    EXPECT_TRUE(setUp);
    EXPECT_EQ(result, int(QDialog::Accepted));
    ASSERT_GE(s, 0) << "never painted";
    EXPECT_GE(s * 1e3, kDelayMs);
    EXPECT_FALSE(dialog.isVisible());
}

// The clock waits as the program's own event loop does, asleep between
// events: on one core a clock that kept the core busy while it waited would
// take it from the X server and the program's workers, and time its own
// spinning into the row.
TEST_F(WaitClockTest, TheClockSleepsWhileItWaits)
{
    const auto threadCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const double before = threadCpu();
    QElapsedTimer wall;
    wall.start();
    // Painted once at once, then the clock waits out its quiet time.
    const double s = Time([this] { view->Changed(); });
    const double spent = threadCpu() - before, waited = double(wall.elapsed()) / 1e3;
    ASSERT_GE(s, 0) << "never painted";
    ASSERT_GE(waited, kQuietForTheTestMs / 1e3);
    EXPECT_LT(spent, waited / 4) << "the clock's thread ran " << spent << " s of a " << waited << " s wait";
}

}  // namespace
