#pragma once

// The liquify window "Пластические эффекты": the photo warped through a
// displacement mesh with a round brush (drag to push, hold to swell), a
// level for the whole mesh, and OK to hand the result back.
#include <QDialog>
#include <QSize>

#include <memory>

#include "platform/gr32/TBitmap32.h"

class QAction;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;
class TBrushLayer;
class TImgView32;
class TLiquifyEngine;

// The repeat of the brush while a button is held (about one screen frame).
constexpr int kLiquifyRepeatMs = 16;

// The view scale "Подогнать" gives a picture in a client area: 1 when it fits
// with 50 pixels to spare both ways, else the side that limits it fitted and
// divided by 1.1.
double LiquifyFitScale(QSize picture, QSize client);

class TMainWarpos : public QDialog {
    Q_OBJECT
public:
    explicit TMainWarpos(QWidget* parent = nullptr);
    ~TMainWarpos() override;

    // Set-up from the photo, once per window: Src, the mesh, the brush and
    // the view. The photo is kept (shared, not copied) for "СБРОС".
    void Prepare(const TBitmap32& photo);

    TLiquifyEngine& Engine() { return *m_engine; }
    // The view's bitmap: what OK draws onto the photo.
    const TBitmap32& Result() const;

    QRadioButton* tpWarp = nullptr;
    QRadioButton* tpZoom = nullptr;
    QSlider* SizeBar = nullptr;
    QSlider* ScaleBar = nullptr;
    QPushButton* SpeedButton1 = nullptr;  // "Приблизить"
    QPushButton* SpeedButton2 = nullptr;  // "Отдалить"
    QPushButton* Fito = nullptr;          // "Подогнать"
    QPushButton* Button2 = nullptr;       // "СБРОС"
    QPushButton* SpeedButton3 = nullptr;  // "ОК"
    QPushButton* SpeedButton4 = nullptr;  // "Отмена"
    TImgView32* DstImg = nullptr;
    QTimer* UpdateTimer = nullptr;
    TBrushLayer* BrushLayer = nullptr;
    // The hidden menu: reachable through its shortcuts only.
    QAction* OpenImageAction = nullptr;   // Ctrl+O
    QAction* SaveImageAction = nullptr;   // Ctrl+S
    QAction* ResetMeshAction = nullptr;   // Ctrl+R

    // Handlers (public for tests that drive the window without a mouse).
    void DstImgMouseDown(Qt::MouseButton button, const QPoint& viewportPos);
    void DstImgMouseMove(Qt::MouseButtons buttons, const QPoint& viewportPos);
    void DstImgMouseUp();
    void UpdateTimerTimer();
    void tpWarpClick();
    void SizeBarChange();
    void GaugeMouseUp();
    void ScaleBarMouseUp();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void FitoClick();
    void Button2Click();
    void ResetMeshClick();
    void OpenImageClick();
    void SaveImageClick();
    bool MouseIsDown() const { return m_mouseDown; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ForFormActivate();
    void UpdateBrush();
    void UpdateRingRadius();
    QPoint BrushPosAt(const QPoint& viewportPos) const;
    void SetScaleBarSilently(int value);

    std::unique_ptr<TLiquifyEngine> m_engine;
    TBitmap32 m_photo;
    bool m_prepared = false;
    bool m_shown = false;
    bool m_mouseDown = false;
    // The view was last fitted and not zoomed since (any other scale ends
    // it): it is fitted again whenever its size changes, as the maximised
    // size arrives after the show.
    bool m_fitted = false;
    bool m_fitting = false;
};
