/*
 * Works a zoom bar through a fixed run of clicks, wheel turns and a slider step, and compares it
 * with the scale its view reports. CheckZoomTable reads the scale before a step, gets the expected
 * one from Above or Below, and hands the bar to ExpectAgree afterwards. The steps depend on their
 * order, since most start from the scale the one before left.
 */
#include "support/ZoomBarChecks.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QWheelEvent>

#include <array>
#include <cmath>

#include "support/WindowDriver.h"

namespace qvtest {

namespace {

constexpr std::array<double, 26> kSteps = {1,   2,   5,   10,  20,  30,  40,  50,  60,   70,   80,   90,   100,
                                           120, 150, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200};

// The 0.05 keeps a scale measured a hair under a step from counting as below it: 99.97 gives 120,
// not 100. Past the last step the result stays 1200.
double Above(double zoom)
{
    for (double s : kSteps)
        if (s > zoom + 0.05)
            return s;
    return kSteps.back();
}

double Below(double zoom)
{
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
        if (*it < zoom - 0.05)
            return *it;
    return kSteps.front();
}

// Whether the slider position stands on a step nearest to the zoom (either
// of two equally near ones).
bool NearestPosition(int position, double zoom, double slack)
{
    // Slider positions count from 1, so position 13 stands for kSteps[12], which is 100 %.
    if (position < 1 || position > int(kSteps.size()))
        return false;
    // The position fails only when another step is nearer by more than the slack. At 104 % with
    // slack 1.04, position 14 (120) is 16 away and 100 only 4 away, so it is refused.
    const double distance = std::abs(kSteps[position - 1] - zoom);
    for (double s : kSteps)
        if (std::abs(s - zoom) < distance - slack)
            return false;
    return true;
}

// The measure is a whole number of pixels: a hundredth of the step, and a
// tenth of a percent at the least.
double Slack(double zoom) { return std::max(0.1, zoom / 100.0); }

void ExpectAgree(const ZoomBarParts& z, bool fitted)
{
    const double m = z.measured();
    const QString label = z.label->text();
    ASSERT_TRUE(label.endsWith(QLatin1Char('%'))) << label.toStdString();
    // Half a percent is for the label's rounding to a whole number, the rest for the pixel
    // measure: at 100 % the two may differ by 1.
    EXPECT_NEAR(label.chopped(1).toDouble(), m, 0.5 + Slack(m) / 2) << "label " << label.toStdString();
    EXPECT_TRUE(NearestPosition(z.bar->value(), m, Slack(m))) << "slider at " << z.bar->value() << " for " << m << " %";
    EXPECT_EQ(z.fit->isChecked(), fitted);
    // A fit that happens to land on 100 % must still leave this button unchecked.
    EXPECT_EQ(z.scale100->isChecked(), !fitted && std::abs(m - 100) < 0.5) << "100% at " << m << " %";
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(z.bar);
    ASSERT_TRUE(a && a->valueInterface());
    // The spoken value is the percentage on the label, not the slider's position, which would be
    // 13 at 100 %.
    EXPECT_EQ(a->valueInterface()->currentValue().toInt(), label.chopped(1).toInt()) << "spoken value";
}

void Wheel(QWidget* w, bool up)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

}  // namespace

void CheckZoomTable(const ZoomBarParts& z)
{
    ASSERT_TRUE(z.fit && z.scale100 && z.label && z.down && z.bar && z.up && z.measured && z.wheel);
    auto press = [&](QAbstractButton* b, double expected, const char* row) {
        SCOPED_TRACE(row);
        Click(b);
        EXPECT_NEAR(z.measured(), expected, Slack(expected));
        ExpectAgree(z, false);
    };
    {
        SCOPED_TRACE("fit");
        Click(z.fit);
        ExpectAgree(z, true);
    }
    // Kept because the next press leaves the fit; both rows from the fit start at this scale.
    const double fitted = z.measured();
    press(z.down, Below(fitted), "- from the fit");
    Click(z.fit);
    press(z.up, Above(fitted), "+ from the fit");
    press(z.scale100, 100, "100%");
    press(z.up, 120, "+ from 100%");
    Click(z.scale100);
    press(z.down, 90, "- from 100%");
    for (bool up : {true, false}) {
        SCOPED_TRACE(up ? "wheel up, then +" : "wheel down, then -");
        Click(z.scale100);
        Wheel(z.wheel, up);
        const double turned = z.measured();
        // The wheel may stop between two steps, so only a change is required here, and the press
        // after it is judged from the scale measured.
        EXPECT_NE(std::lround(turned), 100);
        ExpectAgree(z, false);
        press(up ? z.up : z.down, up ? Above(turned) : Below(turned), "after the wheel");
    }
    {
        SCOPED_TRACE("slider one step down");
        // The loop's last pass ended below 100 %. With positions counted from 1, the step under
        // position p is kSteps[p - 2]: position 12 (90) leads to kSteps[10], 80.
        const int position = z.bar->value();
        z.bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_NEAR(z.measured(), kSteps[position - 2], Slack(kSteps[position - 2]));
        ExpectAgree(z, false);
    }
}

}  // namespace qvtest
