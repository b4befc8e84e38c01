/*
 * Drives a button, a slider, a painted shape and a scrolling column, and compares them with
 * worked-out numbers, counted signals or sampled pixels. Button layouts are read straight from
 * ComputeLayout, while the OK and Close clicks need shown windows, since closing the window is
 * part of what is checked. Drawing is checked by grabbing a widget into an image and reading
 * pixels from it. Each test builds its own widgets, but the help handler belongs to the button
 * class as a whole, so the test that sets it also clears it.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QPainter>
#include <QSignalBlocker>
#include <QTest>

#include "platform/widgets/TScrollColumn.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/VQButton.h"
#include "shell/controls/VQShape.h"

namespace {

QPixmap Solid(QColor color, int w, int h)
{
    QPixmap p(w, h);
    p.fill(color);
    return p;
}

// Whether the colour appears in row y between x0 and x1.
bool RowHas(const QImage& image, int y, int x0, int x1, QColor color)
{
    // Both ends are included, and the match is exact: a pixel blended by smoothing does not count.
    for (int x = x0; x <= x1; ++x)
        if (image.pixel(x, y) == color.rgb())
            return true;
    return false;
}

}  // namespace

TEST(VQButton, WideAndTallArrangements)
{
    TVQButton b;
    b.SetCaption(QStringLiteral("Открыть фотографию"));
    b.SetCaption2(QStringLiteral("с диска"));
    b.SetPicture(Solid(Qt::red, 48, 48));

    // 440 / 82 is about 5.4, above the limit of 3, so the captions stand beside the picture. The
    // 48-pixel picture is centred in height: (82 - 48) / 2 = 17.
    b.resize(440, 82);
    TVQButton::TDrawLayout wide = b.ComputeLayout(false);
    EXPECT_TRUE(wide.Wide);
    EXPECT_EQ(wide.Picture, QPoint(16, 17));
    EXPECT_EQ(wide.Caption.topLeft(), QPoint(16 + 48 + 8, 17 + 3));
    EXPECT_EQ(wide.Caption2.left(), 72);
    // The second caption ends 3 pixels above the picture's bottom edge, mirroring the first, which
    // starts 3 below its top.
    EXPECT_EQ(wide.Caption2.top(), 17 + 48 - wide.Caption2.height() - 3);
    EXPECT_TRUE(wide.CaptionFont.bold());
    EXPECT_EQ(wide.CaptionFont.pointSize(), 12);
    EXPECT_EQ(wide.Caption2Font.pointSize(), 10);
    // Passing true moves the picture one pixel right and down, from (16, 17) to (17, 18).
    EXPECT_EQ(b.ComputeLayout(true).Picture, QPoint(17, 18));

    // 216 / 110 is just under 2, so the captions go below. The picture is centred in width, (216 -
    // 48) / 2 = 84, and the first caption starts 6 pixels under it: 12 + 48 + 6 = 66.
    b.resize(216, 110);
    const TVQButton::TDrawLayout tall = b.ComputeLayout(false);
    EXPECT_FALSE(tall.Wide);
    EXPECT_EQ(tall.Picture, QPoint(84, 12));
    EXPECT_EQ(tall.Caption.top(), 66);
    EXPECT_EQ(tall.Caption.left(), 108 - tall.Caption.width() / 2);
    EXPECT_EQ(tall.Caption2.top(), 66 + tall.Caption2.height() + 8);
    EXPECT_EQ(tall.CaptionFont.pointSize(), 10);
    EXPECT_EQ(tall.Caption2Font.pointSize(), 8);

    b.resize(300, 100);  // exactly 3: tall
    EXPECT_FALSE(b.ComputeLayout(false).Wide);
    // A height of zero leaves no ratio to compute, yet a layout must still come back, and it
    // counts as wide.
    b.resize(300, 0);
    EXPECT_TRUE(b.ComputeLayout(false).Wide);

    // The picture is drawn where the layout says.
    b.resize(440, 82);
    const QImage shot = b.grab().toImage();
    // 24 is half the picture's side, so the sample is its centre and a pixel of drift would not
    // matter.
    EXPECT_EQ(shot.pixelColor(16 + 24, 17 + 24), QColor(Qt::red));
}

TEST(VQButton, KindsAndClicks)
{
    QDialog dialog;
    auto* ok = new TVQButton(&dialog);
    EXPECT_EQ(ok->Spacing(), 4);
    EXPECT_EQ(ok->Margin(), -1);
    ok->SetMargin(-5);  // below -1 is ignored
    EXPECT_EQ(ok->Margin(), -1);

    // Choosing a kind fills in the caption, the modal result and the default flag together.
    ok->SetKind(TBitBtnKind::bkOK);
    EXPECT_EQ(ok->Kind(), TBitBtnKind::bkOK);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->ModalResult(), 1);
    EXPECT_EQ(ok->Caption(), QStringLiteral("ОК"));
    int clicks = 0;
    QObject::connect(ok, &TVQButton::OnClick, [&] { ++clicks; });
    // The dialog has to be visible first, or the check that the click hid it would pass without
    // proving anything.
    dialog.show();
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_FALSE(dialog.isVisible());

    ok->SetPicture(Solid(Qt::blue, 4, 4));  // a changed picture makes it custom
    EXPECT_EQ(ok->Kind(), TBitBtnKind::bkCustom);

    auto* no = new TVQButton(&dialog);
    no->SetKind(TBitBtnKind::bkNo);
    EXPECT_TRUE(no->Cancel());
    EXPECT_EQ(no->ModalResult(), 7);
    // Changing the modal result by hand also drops the kind to custom, just as a new picture does.
    no->SetModalResult(0);
    EXPECT_EQ(no->Kind(), TBitBtnKind::bkCustom);

    // Close closes the window instead of clicking.
    QWidget window;
    auto* close = new TVQButton(&window);
    close->SetKind(TBitBtnKind::bkClose);
    int closeClicks = 0;
    QObject::connect(close, &TVQButton::OnClick, [&] { ++closeClicks; });
    window.show();
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closeClicks, 0);

    // Help goes to the nearest parent's help context.
    QWidget outer;
    outer.setProperty("HelpContext", 42);
    // The inner widget has no HelpContext of its own, so the search has to climb one level further
    // to find 42.
    QWidget inner(&outer);
    auto* help = new TVQButton(&inner);
    help->SetKind(TBitBtnKind::bkHelp);
    int shown = 0;
    TVQButton::HelpContextHandler = [&](int context) { shown = context; };
    help->click();
    // The handler holds a reference to a local variable and would outlive it, so it is cleared
    // before the test ends.
    TVQButton::HelpContextHandler = nullptr;
    EXPECT_EQ(shown, 42);
}

TEST(SlimTrackBar, ChangeFiresOnlyForRealMoves)
{
    TSlimTrackBar bar;
    bar.SetMin(1);
    bar.SetMax(26);
    bar.SetPosition(13);
    int changes = 0;
    // Connected after the starting position is set, so the setup is not counted.
    QObject::connect(&bar, &TSlimTrackBar::OnChange, [&] { ++changes; });
    bar.SetPosition(13);
    EXPECT_EQ(changes, 0);
    bar.SetPosition(14);
    EXPECT_EQ(changes, 1);

    // A drag that ends where it started reports every step on the way.
    bar.setSliderDown(true);
    bar.setSliderPosition(16);
    bar.setSliderPosition(18);
    bar.setSliderPosition(14);
    bar.setSliderDown(false);
    // One change from before plus three steps (16, 18, 14), although the drag ends at 14, where it
    // began.
    EXPECT_EQ(changes, 4);

    // A position set with signals blocked is still the one last reported.
    {
        const QSignalBlocker blocker(&bar);
        bar.SetPosition(20);
    }
    // The silent move to 20 is not counted, but it is what 14 is now compared with, so going back
    // counts as a real move.
    bar.SetPosition(14);
    EXPECT_EQ(changes, 5);
    bar.SetMax(10);  // the range pulls the position along
    EXPECT_EQ(bar.Position(), 10);
    EXPECT_EQ(changes, 6);
}

TEST(VQShape, DisabledCircleIsGreyOnFace)
{
    TVQShape shape;
    shape.resize(80, 60);
    shape.SetShape(TShapeType::stCircle);
    shape.SetPen(QPen(Qt::black, 1));
    shape.SetBrush(QBrush(Qt::yellow));
    // The circle takes the shorter side, 60, and is centred in the width: (80 - 60) / 2 = 10.
    EXPECT_EQ(shape.ShapeRect(), QRect(10, 0, 60, 60));

    QImage enabled = shape.grab().toImage();
    EXPECT_EQ(enabled.pixelColor(40, 30), QColor(Qt::yellow));
    // At half height the outline touches columns 10 and 69. Two columns are searched at each side,
    // as the line may fall on either.
    EXPECT_TRUE(RowHas(enabled, 30, 10, 11, Qt::black));
    EXPECT_TRUE(RowHas(enabled, 30, 68, 69, Qt::black));

    shape.setEnabled(false);
    QImage disabled = shape.grab().toImage();
    EXPECT_EQ(disabled.pixelColor(40, 30), shape.FaceColor());
    EXPECT_TRUE(RowHas(disabled, 30, 10, 11, shape.InactiveBorderColor()));
    EXPECT_NE(disabled.pixel(1, 1), shape.InactiveBorderColor().rgb());  // corners untouched
    // If the two greys were equal, the checks that tell border from filling would prove nothing.
    EXPECT_NE(shape.FaceColor().rgb(), shape.InactiveBorderColor().rgb());

    shape.SetPen(QPen(Qt::black, 4));
    shape.SetShape(TShapeType::stRectangle);
    EXPECT_EQ(shape.ShapeRect(), QRect(0, 0, 80, 60));
    const QImage square = shape.grab().toImage();
    // Points (1, 1) and (78, 58) lie within the 4-pixel border at opposite corners, while (6, 6)
    // is already past it.
    EXPECT_EQ(square.pixel(1, 1), shape.InactiveBorderColor().rgb());
    EXPECT_EQ(square.pixel(78, 58), shape.InactiveBorderColor().rgb());
    EXPECT_EQ(square.pixel(6, 6), shape.FaceColor().rgb());
}

// A scrolling column shows what the window draws behind its contents: a
// panel of another colour taken in (its own palette, as a panel with rounded
// corners drawn by a style sheet has) paints no square of that colour.
TEST(ScrollColumn, ShowsWhatTheWindowDrawsBehindItsContents)
{
    struct TGreenBehind : QWidget {
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::green); }
    } window;
    auto* panel = new QWidget;
    QPalette red = panel->palette();
    red.setColor(QPalette::Window, Qt::red);
    // A colour set on the panel itself is not replaced by the window's, so red would show if the
    // panel filled its background.
    panel->setPalette(red);
    panel->setFixedSize(60, 40);
    auto* column = new TScrollColumn(panel, &window);
    window.resize(100, 100);
    column->setGeometry(0, 0, 100, 100);
    const QImage shown = window.grab().toImage();
    // Names are compared as they hold just the red, green and blue bytes, whatever way each QColor
    // stores them.
    EXPECT_EQ(shown.pixelColor(10, 10).name(), QColor(Qt::green).name()) << "the panel's palette fills a square behind it";
}
