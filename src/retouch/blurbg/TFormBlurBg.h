#pragma once

// The blur background dialog: the outline on the picture, the blur of the
// background and an optional effect on the background, the object or the
// whole photo, shown 300 ms after each change; Apply redoes the work at full
// size with the outline scaled.

#include <QPoint>
#include <QString>

#include <vector>

#include "platform/gr32/TBitmap32.h"
#include "retouch/background/BgDialogFrame.h"
#include "retouch/blurbg/BlurBgOps.h"

class QCheckBox;
class QListWidget;
class QRadioButton;
class QSlider;
class QTimer;

class TFormBlurBg : public TBgDialogFrame {
    Q_OBJECT
public:
    explicit TFormBlurBg(QWidget* parent = nullptr);

    // Takes the photo; the working copy is shrunk to workingSize when the
    // photo is larger both ways.
    void Prepare(const TBitmap32& photo, QSize workingSize);

    QSlider* BorderBlurBar = nullptr;
    QSlider* BGBlurBar = nullptr;
    QListWidget* EffectListBox = nullptr;
    QRadioButton* EffectBGRB = nullptr;
    QRadioButton* EffectSelRB = nullptr;
    QRadioButton* EffectAllRB = nullptr;
    QCheckBox* BlurBeforeCB = nullptr;
    QTimer* RedrawTimer = nullptr;

    bool SavedWas = false;
    QString PhotoPath;
    TBitmap32* Result = nullptr;  // the full-size result on OK
    double RealSizeKoefX = 1.0;
    double RealSizeKoefY = 1.0;

    // The list's index; an empty or stray selection selects item 0.
    int GetIdxFromComponents();
    TBlurBgParams CurrentParams();
    bool EffectingBG() const;
    bool EffectingSelection() const;
    bool BluringBeforeAction() const;

    // One run on the working copy; false without an outline.
    bool SetBackground();
    void LetsSelectAndEffect();
    void DeselectBtnClick() override;
    bool OutlineInForce() const override { return !m_outline.empty(); }
    void ButtonApplyClick();
    bool ButtonSaveClick();
    const std::vector<QPoint>& Outline() const { return m_outline; }
    const TBitmap32& Shown() const { return m_shown; }
    void LoadFromRegistry();
    void SaveToRegistry();

protected:
    void done(int r) override;

private:
    // behindNotice: the work runs on a thread of its own behind the wait
    // notice (none may be up already), the windows drawn meanwhile.
    bool Run(const TBitmap32& photo, const std::vector<QPoint>& outline, bool fullPass, TBitmap32& out,
             bool behindNotice = false);
    void Show(const TBitmap32& picture);
    TBlurBgContext Context(bool fullPass) const;

    TBitmap32 m_full;   // the photo at full size
    TBitmap32 m_work;   // the working copy
    TBitmap32 m_shown;
    TBitmap32 m_plasma;
    bool m_plasmaRead = false;
    std::vector<QPoint> m_outline;  // working-copy coordinates
    bool m_running = false;
};
