#include <gtest/gtest.h>

#include <QFontInfo>

#include "calendar/layout/TextMeasure.h"

namespace {

TEST(CalendarTextMeasure, PointSizeAndPixelHeightAsTheLayoutsExpect)
{
    // Points at 96 DPI: the em is size * 4 / 3, rounded half away from zero.
    EXPECT_EQ(CalendarFontEmPixels({"", 0, 12, false}, 1.15), 16);
    EXPECT_EQ(CalendarFontEmPixels({"", 0, 8, false}, 1.15), 11);
    EXPECT_EQ(CalendarFontEmPixels({"", 0, 0, false}, 1.15), 0);
    // A negative size asks for a cell height.
    EXPECT_EQ(CalendarFontEmPixels({"", 0, -3, false}, 1.0), 4);
    // A positive pixel height is the whole cell, a negative one the em.
    EXPECT_EQ(CalendarFontEmPixels({"", 0, 23, true}, 1.15), 20);
    EXPECT_EQ(CalendarFontEmPixels({"", 0, -23, true}, 1.15), 23);
    EXPECT_EQ(CalendarFontEmPixels({"", 0, 1, true}, 1.15), 1);
}

TEST(CalendarTextMeasure, ArialNamesAndMissingFacesMeasureAsLiberationSans)
{
    const TQtCalendarTextMeasurer m;
    const QString text = QString::fromUtf8("Сентябрь 2026");
    const int w = m.TextWidth({"Liberation Sans", 0, 20, false}, text);
    EXPECT_GT(w, 100);
    for (const char* name : {"Arial", "Arial Cyr", "No Such Face Qv"}) {
        EXPECT_EQ(m.TextWidth({name, 0, 20, false}, text), w) << name;
        EXPECT_EQ(QFontInfo(MakeCalendarFont({name, 0, 20, false})).family(), "Liberation Sans") << name;
    }
    // The cell of Liberation Sans is about 1.15 em; the month name drawn by
    // its fitted size as a pixel height comes out smaller than by points.
    const int h = m.TextHeight({"Arial", 0, 12, false}, "16");
    EXPECT_GE(h, 17);
    EXPECT_LE(h, 19);
    EXPECT_LT(m.TextWidth({"Arial", 0, 20, true}, text), m.TextWidth({"Arial", 0, 20, false}, text));
    // Widths grow with the size and bold is wider.
    EXPECT_LT(m.TextWidth({"Arial", 0, 10, false}, "16"), m.TextWidth({"Arial", 0, 11, false}, "16"));
    EXPECT_GT(m.TextWidth({"Arial", fsBold, 40, false}, text), m.TextWidth({"Arial", 0, 40, false}, text));
    EXPECT_EQ(m.TextWidth({"Arial", 0, 0, false}, text), 0);
}

}  // namespace

namespace {

TEST(CalendarTextPainter, AntiAliasingLevelDecidesTheEdges)
{
    for (int level : {0, 1}) {
        TBitmap32 b(200, 60);
        b.Clear(0);
        {
            TCalendarTextPainter p(b, level);
            p.Draw({"Arial", 0, 24, false}, 5, 5, "Вс 31", 0xFFFF0000);
        }
        int inked = 0, partial = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const unsigned a = b.Pixel(x, y) >> 24;
                inked += a == 255;
                partial += a > 0 && a < 255;
                if (a == 255) {
                    ASSERT_EQ(b.Pixel(x, y), 0xFFFF0000u);
                }
            }
        EXPECT_GT(inked, 50) << level;
        if (level == 0) {
            EXPECT_EQ(partial, 0);
        } else {
            EXPECT_GT(partial, 20);
        }
    }
    // The text's cell starts at the point: nothing above y = 5.
    TBitmap32 b(200, 60);
    b.Clear(0);
    TCalendarTextPainter(b, 1).Draw({"Arial", 0, 24, false}, 5, 5, "1", 0xFF000000);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < b.Width(); ++x)
            ASSERT_EQ(b.Pixel(x, y) >> 24, 0u);
}

}  // namespace
