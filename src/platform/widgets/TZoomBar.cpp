/*
 * Lays out a row of zoom controls and hands them to a TZoomRule, which does the zooming and whose
 * ZoomChanged signal is passed on as the bar's own. What is added here is the view's side. A wheel
 * proposal is mirrored around the current zoom before the rule takes it, and a resize of a watched
 * viewport leads through eventFilter to Refit, which fits again while the fit button is down.
 */
#include "platform/widgets/TZoomBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "platform/widgets/SpokenNames.h"
#include "shell/controls/ZoomSteps.h"

TZoomBar::TZoomBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZoomBar"));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    FitButton = new QToolButton(this);
    FitButton->setObjectName(QStringLiteral("FitButton"));
    FitButton->setText(QStringLiteral("Уместить"));
    FitButton->setToolTip(QStringLiteral("Уместить фото в окне"));
    FitButton->setCheckable(true);
    Scale100Button = new QToolButton(this);
    Scale100Button->setObjectName(QStringLiteral("Scale100Button"));
    Scale100Button->setText(QStringLiteral("100%"));
    Scale100Button->setToolTip(QStringLiteral("Масштаб фото 100%"));
    Scale100Button->setCheckable(true);
    ScaleLabel = new QLabel(QStringLiteral("100%"), this);
    ScaleLabel->setObjectName(QStringLiteral("ScaleLabel"));
    ScaleLabel->setMinimumWidth(44);
    ScaleDownButton = new QToolButton(this);
    ScaleDownButton->setObjectName(QStringLiteral("ScaleDownButton"));
    ScaleDownButton->setText(QStringLiteral("-"));
    ScaleDownButton->setToolTip(QStringLiteral("Уменьшить масштаб фото"));
    ScaleTrackBar = new QSlider(Qt::Horizontal, this);
    ScaleTrackBar->setObjectName(QStringLiteral("ScaleTrackBar"));
    ScaleTrackBar->setRange(1, ZoomStepCount);
    // Set before the rule below connects to the slider, so this start position moves no view.
    ScaleTrackBar->setValue(13);
    ScaleUpButton = new QToolButton(this);
    ScaleUpButton->setObjectName(QStringLiteral("ScaleUpButton"));
    ScaleUpButton->setText(QStringLiteral("+"));
    ScaleUpButton->setToolTip(QStringLiteral("Увеличить масштаб фото"));
    ScaleTrackBar->setAccessibleName(QStringLiteral("Масштаб"));
    Scale100Button->setAccessibleName(QStringLiteral("Масштаб 100%"));
    l->addWidget(FitButton);
    l->addWidget(Scale100Button);
    l->addWidget(new QLabel(QStringLiteral("Масштаб:"), this));
    l->addWidget(ScaleLabel);
    l->addWidget(ScaleDownButton);
    // Only the slider has a stretch factor, so it takes the spare width.
    l->addWidget(ScaleTrackBar, 1);
    l->addWidget(ScaleUpButton);

    // The braces fill TControls by position: exchanging the two step buttons would still compile
    // and reverse them.
    m_rule = new TZoomRule({FitButton, Scale100Button, ScaleLabel, ScaleDownButton, ScaleTrackBar, ScaleUpButton}, this);
    connect(m_rule, &TZoomRule::ZoomChanged, this, &TZoomBar::ZoomChanged);
}

double TZoomBar::MirrorWheelZoom(double current, double proposed)
{
    // At 100 a proposal of 120 gives 80; one of 250 gives -50, which is raised to 1.
    return std::clamp(2.0 * current - proposed, 1.0, 1200.0);
}

// With a photo share of 0.5, a view at 100 and a proposal of 120, the mirrored 80 reaches the rule
// as 40 % of the photo.
void TZoomBar::ViewZoomProposed(double proposed)
{
    // The mirror is taken in the view's own zoom, the one it proposed in.
    m_rule->ZoomTo(MirrorWheelZoom(m_rule->ViewZoom(), proposed) * m_rule->PhotoShare());
}

void TZoomBar::Refit()
{
    // A fit that shows or hides scroll bars resizes the view once more and
    // is fitted again; a view that kept flipping would stop there.
    if (!FitButtonDown() || m_refitDepth > 1)
        return;
    // A fit can resize the viewport and come back here through eventFilter before it returns; the
    // depth lets one nested fit run and stops the next.
    ++m_refitDepth;
    FitenButton();
    --m_refitDepth;
}

void TZoomBar::WatchView(QWidget* viewport)
{
    if (viewport)
        viewport->installEventFilter(this);
}

bool TZoomBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched->isWidgetType())
        Refit();
    // The event is only observed, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

