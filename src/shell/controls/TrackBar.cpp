/*
 * Filters QSlider's change notifications down to real position changes, sent as OnChange, and
 * reports each mouse release as OnMouseUp.
 */
#include "shell/controls/TrackBar.h"

#include <QMouseEvent>

TSlimTrackBar::TSlimTrackBar(QWidget* parent) : TSlimTrackBar(Qt::Horizontal, parent) {}

TSlimTrackBar::TSlimTrackBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    setRange(0, 10);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    FOldPosition = value();
}

void TSlimTrackBar::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    if (change == SliderValueChange && value() != FOldPosition) {
        // Stored before the signal, so a slot that moves the slider again is compared with the new
        // position.
        FOldPosition = value();
        emit OnChange();
    }
}

void TSlimTrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    emit OnMouseUp();
}
