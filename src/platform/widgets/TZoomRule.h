#pragma once

// The one zoom rule every zoom bar of a window with a picture view follows:
// "Уместить", "100%", the percent label, the zoom-out and zoom-in buttons and
// a slider over the 26 zoom steps. Everything is said in the zoom the label
// shows, the photo's scale on the screen: "+" and "−" move to the step above
// and below that zoom, the slider stands on the step nearest to it, "100%"
// is down exactly at 100 % and the slider tells assistive tools the label's
// percent. The rule drives the window's own controls, so a window keeps its
// layout and names.

#include <QObject>

#include <functional>

class QAbstractButton;
class QAbstractSlider;
class QLabel;

class TZoomRule : public QObject {
    Q_OBJECT
public:
    struct TControls {
        QAbstractButton* Fit = nullptr;
        QAbstractButton* Scale100 = nullptr;
        QLabel* Label = nullptr;
        QAbstractButton* Down = nullptr;
        QAbstractSlider* Bar = nullptr;  // 1..26
        QAbstractButton* Up = nullptr;
    };
    // The view the bar zooms: its zoom in percent, setting it, fitting it.
    // PhotoShare, when set, gives the photo's scale in the view's picture (a
    // reduced copy: below 1); the rule turns the photo's zoom into the
    // view's and back.
    struct TView {
        std::function<double()> Zoom;
        std::function<void(double)> SetZoom;
        std::function<void()> Fit;
        std::function<double()> PhotoShare = {};
    };

    // Connects the controls' presses and the slider's moves to the rule.
    TZoomRule(const TControls& controls, QObject* parent);
    void SetView(TView view) { m_view = std::move(view); }

    // The photo's scale on the screen, in percent.
    double Zoom() const;
    // The view's own zoom, and the photo's scale in the view's picture.
    double ViewZoom() const;
    double PhotoShare() const;
    bool FitDown() const;

    // "Уместить": fit down, the view fitted.
    void Fit();
    // "100%": the photo shown pixel for pixel.
    void Scale100();
    // "+" and "−": one step from the zoom shown.
    void StepUp();
    void StepDown();
    // A zoom asked for otherwise (the wheel): the view takes it, fit goes up.
    void ZoomTo(double zoom);
    // The view's zoom changed by other means (a fit of its own, a new
    // picture): the controls show it; fit stays as it is.
    void ViewZoomChanged();

signals:
    // After every change of the zoom shown, in percent of the photo.
    void ZoomChanged(double percent);

private:
    void SetViewZoom(double zoom);
    void Show(double zoom);
    void BarMoved(int position);
    TControls m_c;
    TView m_view;
    bool m_quiet = false;  // the rule itself moves the slider
};
