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
    ScaleTrackBar->setValue(13);
    ScaleUpButton = new QToolButton(this);
    ScaleUpButton->setObjectName(QStringLiteral("ScaleUpButton"));
    ScaleUpButton->setText(QStringLiteral("+"));
    ScaleUpButton->setToolTip(QStringLiteral("Увеличить масштаб фото"));
    ScaleTrackBar->setAccessibleName(QStringLiteral("Масштаб"));
    qv::SpeakValueFrom(ScaleTrackBar, ScaleLabel);
    Scale100Button->setAccessibleName(QStringLiteral("Масштаб 100%"));
    l->addWidget(FitButton);
    l->addWidget(Scale100Button);
    l->addWidget(new QLabel(QStringLiteral("Масштаб:"), this));
    l->addWidget(ScaleLabel);
    l->addWidget(ScaleDownButton);
    l->addWidget(ScaleTrackBar, 1);
    l->addWidget(ScaleUpButton);

    connect(FitButton, &QToolButton::clicked, this, [this] { FitenButton(); });
    connect(Scale100Button, &QToolButton::clicked, this, [this] { Scale100ButtonClick(); });
    connect(ScaleTrackBar, &QSlider::valueChanged, this, [this] { ScaleTrackBarChange(); });
    connect(ScaleUpButton, &QToolButton::clicked, this, [this] { ScaleUpButtonClick(); });
    connect(ScaleDownButton, &QToolButton::clicked, this, [this] { ScaleDownButtonClick(); });
}

double TZoomBar::MirrorWheelZoom(double current, double proposed)
{
    return std::clamp(2.0 * current - proposed, 1.0, 1200.0);
}

bool TZoomBar::FitButtonDown() const { return FitButton->isChecked(); }

double TZoomBar::ViewZoom() const { return m_target.Zoom ? m_target.Zoom() : CurrentZoom; }

void TZoomBar::ShowZoom(double zoom)
{
    // ZoomStepIndexOf also makes the zoom the shared one.
    const int step = std::max(1, ZoomStepIndexOf(zoom));
    CanZoom = false;
    ScaleTrackBar->setValue(step);
    CanZoom = true;  // also when the slider stood there already
    ShowLabel(zoom);
    emit ZoomChanged(zoom);
}

void TZoomBar::ShowLabel(double zoom)
{
    const double share = m_target.PhotoShare ? m_target.PhotoShare() : 1.0;
    ScaleLabel->setText(QString::number(std::lround(zoom * (share > 0 ? share : 1.0))) + QLatin1Char('%'));
}

void TZoomBar::FitenButton()
{
    Scale100Button->setChecked(false);
    FitButton->setChecked(true);
    if (m_target.Fit)
        m_target.Fit();
    ShowZoom(ViewZoom());
}

void TZoomBar::Scale100ButtonClick()
{
    Scale100Button->setChecked(true);
    FitButton->setChecked(false);
    if (m_target.SetZoom)
        m_target.SetZoom(100);
    ShowZoom(ViewZoom());
}

void TZoomBar::ScaleTrackBarChange()
{
    if (CanZoom) {
        const double z = ZoomStepValue(ScaleTrackBar->value());
        if (m_target.SetZoom)
            m_target.SetZoom(z);
        CurrentZoom = z;
        FitButton->setChecked(false);
        Scale100Button->setChecked(std::lround(z) == 100);
        ShowLabel(z);
        emit ZoomChanged(z);
    }
    CanZoom = true;
}

void TZoomBar::ScaleUpButtonClick()
{
    CanZoom = true;
    CurrentZoom = ViewZoom();
    const int pos = ScaleTrackBar->value();
    if (NextZoomStepDiffers(pos) && pos < ScaleTrackBar->maximum())
        ScaleTrackBar->setValue(pos + 1);
    else
        ScaleTrackBarChange();
}

void TZoomBar::ScaleDownButtonClick()
{
    CanZoom = true;
    CurrentZoom = ViewZoom();
    const int pos = ScaleTrackBar->value();
    if (PrevZoomStepDiffers(pos) && pos > ScaleTrackBar->minimum())
        ScaleTrackBar->setValue(pos - 1);
    else
        ScaleTrackBarChange();
}

void TZoomBar::ViewZoomProposed(double proposed)
{
    const double z = MirrorWheelZoom(ViewZoom(), proposed);
    if (m_target.SetZoom)
        m_target.SetZoom(z);
    FitButton->setChecked(false);
    ShowZoom(z);
    Scale100Button->setChecked(std::lround(z) == 100);
}

void TZoomBar::Refit()
{
    // A fit that shows or hides scroll bars resizes the view once more and
    // is fitted again; a view that kept flipping would stop there.
    if (!FitButtonDown() || m_refitDepth > 1)
        return;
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
    return QWidget::eventFilter(watched, event);
}

void TZoomBar::ViewZoomChanged()
{
    if (m_target.Zoom)
        ShowZoom(m_target.Zoom());
}
