// The placement helper the large windows share: first size by the window's
// own rule, the stored size, maximised when it does not fit, moved onto the
// screen otherwise; and the values it keeps under the form's name.
#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/win/TRegistry.h"
#include "platform/windows/WindowPlacement.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

const QRect kScreen(0, 0, 1920, 1080);

TEST(WindowPlacement, DecisionsForEveryStoredState)
{
    // First opening: the screen less 15 % of its longer side (288), nothing read.
    TStoredWindowPlacement first;
    first.W = 500;
    TWindowPlacement d = DecideWindowPlacement(first, kScreen, QPoint(40, 50));
    EXPECT_EQ(d.Size, QSize(1632, 792));
    EXPECT_FALSE(d.Maximize);
    EXPECT_FALSE(d.Move);

    // A window's own first-open rule (join: h = H - round(0.1 M),
    // w = min(round(1.444 h), W - round(0.15 M))).
    auto join = [](const QSize& s) {
        const int m = std::max(s.width(), s.height());
        const int h = s.height() - int(std::nearbyint(0.1 * m));
        return QSize(std::min(int(std::nearbyint(1.444 * h)), s.width() - int(std::nearbyint(0.15 * m))), h);
    };
    EXPECT_EQ(DecideWindowPlacement({}, kScreen, {}, join).Size, QSize(1282, 888));

    struct Case {
        TStoredWindowPlacement stored;
        QPoint designed;
        QSize size;
        bool maximize;
        QPoint topLeft;
    };
    const Case cases[] = {
        {{true, false, 1000, 700}, {1500, -20}, {1000, 700}, false, {920, 0}},  // moved onto the screen
        {{true, false, 1000, 700}, {100, 100}, {1000, 700}, false, {100, 100}},
        {{true, false, 2500, 700}, {0, 0}, {2500, 700}, true, {0, 0}},          // too wide: maximised
        {{true, true, 1000, 700}, {0, 0}, {1000, 700}, true, {0, 0}},           // stored maximised
        {{true, false, std::nullopt, 600}, {0, 0}, {1632, 600}, false, {0, 0}}, // a missing value: the rule's
    };
    for (const Case& c : cases) {
        const TWindowPlacement p = DecideWindowPlacement(c.stored, kScreen, c.designed);
        EXPECT_EQ(p.Size, c.size);
        EXPECT_EQ(p.Maximize, c.maximize);
        if (!c.maximize) {
            EXPECT_EQ(p.TopLeft, c.topLeft);
        }
    }
    EXPECT_EQ(KeepRectOnScreen(QRect(1500, 900, 600, 300), kScreen), QRect(1320, 780, 600, 300));
    EXPECT_EQ(KeepRectOnScreen(QRect(-50, -5, 600, 300), kScreen), QRect(0, 0, 600, 300));
}

TEST(WindowPlacement, KeepsTheValuesUnderTheFormsName)
{
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    QWidget w;
    w.setMinimumSize(800, 666);
    w.resize(900, 700);
    SaveWindowPlacement(&w, reg, QStringLiteral("FormTestPlace"));
    const TStoredWindowPlacement s = ReadWindowPlacement(reg, QStringLiteral("FormTestPlace"));
    EXPECT_TRUE(s.FirstOpen);
    EXPECT_FALSE(s.Maximized);
    EXPECT_EQ(s.W, 900);
    EXPECT_EQ(s.H, 700);
    reg.WriteString(QStringLiteral("FormTestPlaceW"), QStringLiteral("wide"));  // damaged: counts as missing
    EXPECT_FALSE(ReadWindowPlacement(reg, QStringLiteral("FormTestPlace")).W.has_value());
    const TStoredWindowPlacement none = ReadWindowPlacement(reg, QStringLiteral("FormNeverSaved"));
    EXPECT_FALSE(none.FirstOpen);
    QWidget small;
    small.setMinimumSize(800, 666);
    LoadWindowPlacement(&small, reg, QStringLiteral("FormTestPlace"));
    EXPECT_EQ(small.height(), 700);
    EXPECT_GE(small.width(), 800);
}

}  // namespace
