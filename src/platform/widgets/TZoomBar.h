#pragma once

// The zoom bar of the windows with a picture view (montage, its cut-out and
// mask dialogs, join, save for the web): "Уместить" and "100%" buttons, the
// percent label, zoom-out and zoom-in buttons and a slider over the 26 zoom
// steps. It drives any view through three calls, keeps the zoom value the
// dialogs share (CurrentZoom) in step, and turns the view's wheel proposals
// the other way round.

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;
class QToolButton;

class TZoomBar : public QWidget {
    Q_OBJECT
public:
    // The view the bar zooms: its zoom in percent, setting it, fitting it.
    // PhotoShare, when set, gives the photo's scale in the view's pictures
    // (a reduced copy: below 1): the label shows the photo's scale on the
    // screen, while the steps stay the view's.
    struct TTarget {
        std::function<double()> Zoom;
        std::function<void(double)> SetZoom;
        std::function<void()> Fit;
        std::function<double()> PhotoShare = {};
    };

    explicit TZoomBar(QWidget* parent = nullptr);
    void SetTarget(TTarget target) { m_target = std::move(target); }

    QToolButton* FitButton = nullptr;
    QToolButton* Scale100Button = nullptr;
    QLabel* ScaleLabel = nullptr;
    QToolButton* ScaleDownButton = nullptr;
    QSlider* ScaleTrackBar = nullptr;  // 1..26, start 13 (100 %)
    QToolButton* ScaleUpButton = nullptr;
    // Lets a change of the slider zoom the view; cleared while the bar itself
    // moves the slider to follow a zoom.
    bool CanZoom = true;

    bool FitButtonDown() const;
    // "Уместить": the view fitted, the shared zoom taken from it.
    void FitenButton();
    // "100%": the view at 100 %, the shared zoom taken from it.
    void Scale100ButtonClick();
    // The slider: the view at the slider's step (only while CanZoom).
    void ScaleTrackBarChange();
    void ScaleUpButtonClick();
    void ScaleDownButtonClick();
    // The view's wheel asks for `proposed`: the view takes the mirrored zoom
    // (MirrorWheelZoom), fit is released and the slider follows.
    void ViewZoomProposed(double proposed);
    // A resize of the window: the view is fitted again while fit is down.
    void Refit();
    // The view's zoom changed by other means (a fit of its own, a new
    // picture): the label and the slider show it; the view is left as it is.
    void ViewZoomChanged();
    // Refits while fit is down whenever this widget (a view's viewport)
    // changes size, also when the window keeps its size: the view is laid
    // out after the window, and scroll bars come and go.
    void WatchView(QWidget* viewport);
    // 2 x current - proposed, limited to 1..1200 %.
    static double MirrorWheelZoom(double current, double proposed);

signals:
    void ZoomChanged(double percent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowZoom(double zoom);
    void ShowLabel(double zoom);
    double ViewZoom() const;
    TTarget m_target;
    int m_refitDepth = 0;
};
