/*
 * Keeps a view's zoom, the zoom controls and the shared CurrentZoom in step. Presses and slider
 * moves end in Fit, Scale100 or ZoomTo, which set the fit button, change the view, read the zoom
 * back from it and pass that to Show. Show updates the controls and emits ZoomChanged. Zooms are
 * the photo's here; PhotoShare converts them where the view is read or set.
 */
#include "platform/widgets/TZoomRule.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QLabel>

#include <algorithm>
#include <cmath>

#include "platform/widgets/SpokenNames.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/errors/ApplicationErrors.h"

namespace {

// No exception of a view leaves a control's signal.
template <typename F>
auto Guarded(F f)
{
    // The generic parameters swallow the checked argument of clicked, so f takes none.
    return [f](auto&&...) {
        try {
            f();
        } catch (...) {
            ReportCurrentException();
        }
    };
}

bool At100(double zoom) { return std::fabs(zoom - 100.0) < 1e-6; }

// A view keeps its scale to a few decimals, and a reduced copy turns the
// photo's zoom into another number and back: a zoom within a hundredth of a
// percent of a step stands on that step.
double Snapped(double zoom)
{
    // 99.996 becomes 100; unsnapped, a step up from it would land on 100, which the label already
    // shows.
    for (int step : ZoomSteps)
        if (std::fabs(zoom - step) < 0.01)
            return step;
    return zoom;
}

}  // namespace

TZoomRule::TZoomRule(const TControls& controls, QObject* parent) : QObject(parent), m_c(controls)
{
    if (m_c.Fit)
        connect(m_c.Fit, &QAbstractButton::clicked, this, Guarded([this] { Fit(); }));
    if (m_c.Scale100)
        connect(m_c.Scale100, &QAbstractButton::clicked, this, Guarded([this] { Scale100(); }));
    if (m_c.Down)
        connect(m_c.Down, &QAbstractButton::clicked, this, Guarded([this] { StepDown(); }));
    if (m_c.Up)
        connect(m_c.Up, &QAbstractButton::clicked, this, Guarded([this] { StepUp(); }));
    if (m_c.Bar) {
        // The slider has its own try block because Guarded would drop the position.
        connect(m_c.Bar, &QAbstractSlider::valueChanged, this, [this](int position) {
            try {
                BarMoved(position);
            } catch (...) {
                ReportCurrentException();
            }
        });
        QList<int> percents(ZoomSteps.begin(), ZoomSteps.end());
        if (m_c.Label)
            qv::SpeakValueFrom(m_c.Bar, m_c.Label, percents);
    }
}

double TZoomRule::PhotoShare() const
{
    // A missing function and a zero, negative or non-finite share all count as 1, as the share is
    // also a divisor.
    const double share = m_view.PhotoShare ? m_view.PhotoShare() : 1.0;
    return share > 0 && std::isfinite(share) ? share : 1.0;
}

// CurrentZoom is a photo zoom, so the fallback divides by the share and Zoom() multiplies it back.
double TZoomRule::ViewZoom() const { return m_view.Zoom ? m_view.Zoom() : CurrentZoom / PhotoShare(); }

double TZoomRule::Zoom() const { return Snapped(ViewZoom() * PhotoShare()); }

bool TZoomRule::FitDown() const { return m_c.Fit && m_c.Fit->isChecked(); }

void TZoomRule::SetViewZoom(double zoom)
{
    if (m_view.SetZoom)
        m_view.SetZoom(zoom / PhotoShare());
}

void TZoomRule::Show(double zoom)
{
    if (m_c.Bar) {
        // setValue emits valueChanged at once; without the flag BarMoved would pull a fitted zoom
        // between two steps onto a step and release fit.
        m_quiet = true;
        m_c.Bar->setValue(std::max(1, ZoomStepIndexOf(zoom)));  // also the shared zoom
        m_quiet = false;
    } else {
        CurrentZoom = zoom;
    }
    const long percent = std::lround(zoom);
    if (m_c.Label)
        m_c.Label->setText(QString::number(percent) + QLatin1Char('%'));
    // Fit wins when it happens to land on 100 %. Setting the state here also puts the button back
    // down after a click on it while down has toggled it up.
    if (m_c.Scale100)
        m_c.Scale100->setChecked(!FitDown() && At100(zoom));
    // The slider's own value is a step position, so the event carries the percent instead.
    if (m_c.Bar && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(m_c.Bar, QVariant::fromValue(int(percent)));
        QAccessible::updateAccessibility(&event);
    }
    emit ZoomChanged(zoom);
}

void TZoomRule::Fit()
{
    if (m_c.Fit)
        m_c.Fit->setChecked(true);
    if (m_c.Scale100)
        m_c.Scale100->setChecked(false);
    if (m_view.Fit)
        m_view.Fit();
    // The view decides what a fit comes to, so the zoom is read back only afterwards.
    Show(Zoom());
}

void TZoomRule::Scale100()
{
    if (m_c.Fit)
        m_c.Fit->setChecked(false);
    // With a photo share of 0.5 the view itself is set to 200.
    SetViewZoom(100);
    Show(Zoom());
}

void TZoomRule::ZoomTo(double zoom)
{
    if (m_c.Fit)
        m_c.Fit->setChecked(false);
    SetViewZoom(zoom);
    Show(Zoom());
}

void TZoomRule::StepUp() { ZoomTo(ZoomStepAbove(Zoom())); }

void TZoomRule::StepDown() { ZoomTo(ZoomStepBelow(Zoom())); }

void TZoomRule::BarMoved(int position)
{
    if (!m_quiet)
        ZoomTo(ZoomStepValue(position));
}

void TZoomRule::ViewZoomChanged() { Show(Zoom()); }
