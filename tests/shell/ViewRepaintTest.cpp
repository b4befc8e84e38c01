// The picture view is repainted when what it shows changes, and not when a
// dialog merely opens and closes over the main window: each repaint scales
// the photo to the screen again, and one more after a dialog's OK keeps the
// user waiting that long again (on one core, with a screen reader, many
// times the command itself).
#include <gtest/gtest.h>

#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>

#include "platform/gr32/TImgView32.h"
#include "support/MainFormFixture.h"
#include "support/TestFiles.h"
#include "support/WindowDriver.h"

namespace {

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class ViewRepaintTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        form->resize(900, 640);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_TRUE(folder.isValid());
        const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
        ASSERT_TRUE(qvtest::WriteGradientPhoto(photo, 1600, 1200));
        ImageModified = false;
        form->OpenNewFile(photo);
        view = form->ImgView;
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->HasPicture() && view->viewport()->isVisible(); }, 10000));
        view->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([this] { return view->hasFocus(); }, qvtest::kWindowWaitMs));
        // The pointer rests on the photo, as when the user presses a
        // shortcut. Where an earlier test on the same screen left it is no
        // input of this one: over a tool button it shows that tool's hint
        // over the view, which goes while a dialog blocks the window and
        // comes back after it, repainting the photo under it each time.
        QCursor::setPos(view->viewport()->mapToGlobal(view->viewport()->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return view->viewport()->underMouse(); }, qvtest::kWindowWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->ToolBarHintPnl->isVisible(); }, qvtest::kWindowWaitMs));
        // The opened photo's own repaints are over once the view has
        // painted nothing for a while (later on a busy machine): two quiet
        // spells in a row, so one late repaint does not end the wait early.
        PaintCounter settling(view->viewport());
        for (int last = -1, quiet = 0, round = 0; quiet < 2 && round < 60; ++round) {
            quiet = settling.paints == last ? quiet + 1 : 0;
            last = settling.paints;
            QTest::qWait(300);
        }
    }

    QTemporaryDir folder;
    TImgView32* view = nullptr;
};

TEST_F(ViewRepaintTest, ADialogOpenedAndClosedOverTheWindowRepaintsNothingOfThePicture)
{
    PaintCounter counter(view->viewport());
    QDialog dialog(form.get());
    dialog.resize(300, 200);
    // The window manager's part (the dialog made active, the main window
    // again after it) can take seconds on a loaded machine.
    QTimer::singleShot(0, &dialog, [&dialog] {
        (void)QTest::qWaitFor([&dialog] { return dialog.isActiveWindow(); }, qvtest::kWindowWaitMs);
        dialog.accept();
    });
    dialog.exec();
    // Focus back on the view in the active main window, and the uncovered
    // part of the window shown again.
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->isActiveWindow() && view->hasFocus(); }, qvtest::kWindowWaitMs));
    QTest::qWait(300);
    EXPECT_EQ(counter.paints, 0);
}

// Looked at on the screen, not counted in paints: any paint of the view
// (a hint over it, a late one of the photo) is no sign of the frame.
TEST_F(ViewRepaintTest, TheKeyboardsFocusFrameIsStillPaintedAndTakenAway)
{
    QWidget* vp = view->viewport();
    const QRgb highlight = view->palette().color(QPalette::Highlight).rgb() | 0xFF000000u;
    // The middle of each of the view's four edges, where the frame runs.
    const auto edges = [vp] {
        const int w = vp->width();
        const int h = vp->height();
        return std::array<QPoint, 4>{QPoint(1, h / 2), QPoint(w - 2, h / 2), QPoint(w / 2, 1), QPoint(w / 2, h - 2)};
    };
    const auto framed = [&](const QImage& shot) {
        const auto points = edges();
        return std::all_of(points.begin(), points.end(),
                           [&](QPoint p) { return shot.valid(p) && (shot.pixel(p) | 0xFF000000u) == highlight; });
    };
    const auto unframed = [&](const QImage& shot) {
        const auto points = edges();
        return std::none_of(points.begin(), points.end(),
                            [&](QPoint p) { return !shot.valid(p) || (shot.pixel(p) | 0xFF000000u) == highlight; });
    };
    view->clearFocus();
    ASSERT_TRUE(unframed(qvtest::WaitScreen(vp, unframed))) << "a frame without the keyboard's focus";
    view->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(framed(qvtest::WaitScreen(vp, framed))) << "the frame was not painted";
    view->clearFocus();
    EXPECT_TRUE(unframed(qvtest::WaitScreen(vp, unframed))) << "the frame was not taken away";
}

}  // namespace
