#pragma once

// The zoom bar of the windows with a picture view (montage, its cut-out and
// mask dialogs, join, save for the web): "Уместить" and "100%" buttons, the
// percent label, zoom-out and zoom-in buttons and a slider over the 26 zoom
// steps. It drives any view through three calls, keeps the zoom value the
// dialogs share (CurrentZoom) in step, and turns the view's wheel proposals
// the other way round.

#include <QWidget>

#include <functional>

#include "platform/widgets/TZoomRule.h"

class QLabel;
class QSlider;
class QToolButton;

class TZoomBar : public QWidget {
    Q_OBJECT
public:
    // The view the bar zooms: its zoom in percent, setting it, fitting it.
    // PhotoShare, when set, gives the photo's scale in the view's pictures
    // (a reduced copy: below 1): the bar speaks of the photo's scale on the
    // screen (TZoomRule).
    using TTarget = TZoomRule::TView;

    explicit TZoomBar(QWidget* parent = nullptr);
    void SetTarget(TTarget target) { m_rule->SetView(std::move(target)); }

    QToolButton* FitButton = nullptr;
    QToolButton* Scale100Button = nullptr;
    QLabel* ScaleLabel = nullptr;
    QToolButton* ScaleDownButton = nullptr;
    QSlider* ScaleTrackBar = nullptr;  // 1..26, start 13 (100 %)
    QToolButton* ScaleUpButton = nullptr;

    bool FitButtonDown() const { return m_rule->FitDown(); }
    // "Уместить": the view fitted.
    void FitenButton() { m_rule->Fit(); }
    // "100%": the photo at 100 %.
    void Scale100ButtonClick() { m_rule->Scale100(); }
    void ScaleUpButtonClick() { m_rule->StepUp(); }
    void ScaleDownButtonClick() { m_rule->StepDown(); }
    // The view's wheel asks for `proposed` (the view's own zoom): the view
    // takes the mirrored zoom (MirrorWheelZoom), fit is released and the
    // slider follows.
    void ViewZoomProposed(double proposed);
    // A resize of the window: the view is fitted again while fit is down.
    void Refit();
    // The view's zoom changed by other means (a fit of its own, a new
    // picture): the label and the slider show it; the view is left as it is.
    void ViewZoomChanged() { m_rule->ViewZoomChanged(); }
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
    TZoomRule* m_rule = nullptr;
    int m_refitDepth = 0;
};
