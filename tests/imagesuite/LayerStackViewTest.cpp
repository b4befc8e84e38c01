#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QApplication>
#include <QTest>

#include "platform/imagesuite/TLayerStackView.h"

// A picture zoomed past the view scrolls instead of hanging off both sides;
// the scroll never opens a gap, and a middle-button drag pans it.
TEST(LayerStackView, ZoomedPictureScrollsWithinItsEdges)
{
    TLayerStackView v;
    v.resize(200, 100);
    v.SetPicture(TBitmap32(400, 300));
    v.SetZoom(100);
    v.ScrollTo({100, 100});
    EXPECT_EQ(v.ViewToBitmap(QPointF(100, 50)), QPoint(200, 150));
    // Zooming keeps the point in the middle of the view where it was.
    v.SetZoom(200);
    EXPECT_EQ(v.ScrollPos(), QPointF(300, 250));
    EXPECT_EQ(v.ViewToBitmap(QPointF(100, 50)), QPoint(200, 150));
    v.SetZoom(100);

    struct Case { QPointF ask, want; } cases[] = {
        {{-50, -50}, {0, 0}}, {{1000, 1000}, {200, 200}}, {{30, 40}, {30, 40}}};
    for (const Case& c : cases) {
        v.ScrollTo(c.ask);
        EXPECT_EQ(v.ScrollPos(), c.want) << c.ask.x();
        EXPECT_EQ(v.ViewToBitmap(QPointF(0, 0)), c.want.toPoint());
    }

    // A picture smaller than the view stays centred whatever was scrolled.
    v.SetZoom(25);
    EXPECT_EQ(v.BitmapToView(QPointF(0, 0)), QPointF(50, 12.5));

    v.SetZoom(100);
    v.ScrollTo({50, 50});
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 50), QPointF(100, 50), Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 40), QPointF(80, 40), Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(80, 40), QPointF(80, 40), Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &release);
    EXPECT_EQ(v.ScrollPos(), QPointF(70, 60));
    EXPECT_TRUE(v.PolygonPoints().empty());  // panning adds no outline point
}
