#pragma once

// The old-scroll dialog ("Старинный свиток"): the kind of paper, colour or
// monochrome print and the turned paper, with a preview computed from a
// reduced copy of the picture on every change. It only chooses: the main
// window's command renders the photo at full size with the last choice.

#include <QDialog>

#include "effects/oldscroll/OldScrollOps.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class TImgView32;

class TOldSvitDlg : public QDialog {
    Q_OBJECT
public:
    // base: the picture the opener kept; engine: the main window's settings,
    // which every preview sets to the shown choice.
    TOldSvitDlg(const TBitmap32& base, TEffectEngineSettings& engine, QWidget* parent);

    // The preview's box.
    static constexpr int kPreviewWidth = 474;
    static constexpr int kPreviewHeight = 265;

    // Recomputes the preview from SvitTemp (only while CanRepaint); a paper
    // that cannot be read is named and the preview stays as it was.
    void PrevSvit();
    void SvitKindChange() { PrevSvit(); }
    // The choice the controls show.
    TOldScrollChoice Choice() const;
    // Puts the controls to a choice without a preview.
    void SetChoice(const TOldScrollChoice& c);

    TBitmap32 SvitTemp;     // the reduced base copy
    bool CanRepaint = false;
    int PreviewCount = 0;   // previews computed (for tests)

    QComboBox* SvitKind = nullptr;
    QComboBox* SvitApp = nullptr;
    QCheckBox* SvitRot = nullptr;
    TImgView32* SvitImgView = nullptr;
    QPushButton* ButtonOpen = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TEffectEngineSettings& m_engine;
};
