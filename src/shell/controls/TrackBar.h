#pragma once

#include <QSlider>

// A slider whose OnChange fires only when the position really changed since
// it last reported, whoever moved it (the user, the program, a range change).
// Signals blocked while the program sets the position still move the
// reported position along, so unblocking never produces a stale event.
class TSlimTrackBar : public QSlider {
    Q_OBJECT
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
public:
    explicit TSlimTrackBar(QWidget* parent = nullptr);
    explicit TSlimTrackBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    int Position() const { return value(); }
    void SetPosition(int value) { setValue(value); }
    int Min() const { return minimum(); }
    void SetMin(int value) { setMinimum(value); }
    int Max() const { return maximum(); }
    void SetMax(int value) { setMaximum(value); }
    // Distance between tick marks.
    int Frequency() const { return tickInterval(); }
    void SetFrequency(int value) { setTickInterval(value); }

signals:
    void OnChange();
    void OnMouseUp();

protected:
    void sliderChange(SliderChange change) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int FOldPosition = 0;
};
