#pragma once
// The vignette dialog: mask choice, darkening, depth and blur, a preview on a
// screen-sized copy 300 ms after a change, saving the photo with the effect
// to a file. "Применить" accepts; the command makes the full-size run.

#include <QDialog>
#include <QSize>

#include <array>
#include <functional>

#include "corrections/vignette/VignetteOps.h"
#include "platform/gr32/TBitmap32.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class TFitImage;
class TSlimTrackBar;
class TsVqSpinEdit;

enum class TVignetteMode { vigmodePreview, vigmodeApplay, vigmodeSave };
enum class TClearMode { clmodePreview, clmodeClear };

inline const QString kVignetteFormName = QStringLiteral("FormVignette");

class TFormVignette : public QDialog {
public:
    explicit TFormVignette(QWidget* owner);
    ~TFormVignette() override;

    TVignetteSettings Settings;

    // The preview's source: the photo itself when it fits the screen
    // ("MainForm"), else a shrunk copy written to this copy's preview folder.
    // Then the first preview run. Throws when any of it fails.
    void Prepare(const TBitmap32& photo);
    // One run: the preview (or the save copy) with the current settings.
    void CreateVignetteForMode(TVignetteMode mode);
    void LoadPreview(TVignetteMode mode);
    // The first free "<n>.bmp" of the preview folder.
    QString GetNewFileName() const;
    QString GetVignetteFolder() const { return VignetteFolderApp; }
    TClearMode GetClearMode() const { return FClearMode; }
    void SetClearMode(TClearMode value);
    void LoadFromRegistry();
    void SaveToRegistry();

    QString PreviewImgFileName;
    QString SavedFileName;  // the photo's file, proposing the name to save under
    TVignetteMode VignetteMode = TVignetteMode::vigmodePreview;
    int PreviewRuns = 0;  // finished preview runs
    // The screen the preview must fit; empty takes the real one (tests set it).
    static QSize PreviewScreen;

    TFitImage* Img = nullptr;
    QLabel* HintLbl = nullptr;
    std::array<QRadioButton*, 6> ButtonVignette{};
    std::array<QLabel*, 6> ImageVignette{};
    TSlimTrackBar* TrackBarTransp = nullptr;
    TsVqSpinEdit* SpinEditTransp = nullptr;
    TSlimTrackBar* TrackBarDepth = nullptr;
    TsVqSpinEdit* SpinEditDepth = nullptr;
    QCheckBox* CheckBoxBlurUse = nullptr;
    TSlimTrackBar* TrackBarBlur = nullptr;
    TsVqSpinEdit* SpinEditBlur = nullptr;
    QPushButton* DeselectBtn = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonSave = nullptr;
    QPushButton* ButtonVideo = nullptr;
    QTimer* TimerVignette = nullptr;

    void ButtonSaveClick();
    void DeselectBtnClick();
    void ButtonVignetteClick(int index);

private:
    void RestartTimer();
    void SetVignetteFolder();
    void SyncControls();

    TBitmap32 m_photo;  // the main view's photo (shared memory, never written)
    TClearMode FClearMode = TClearMode::clmodeClear;
    QString VignetteFolderApp;
    bool m_loading = false;
};

// Lets tests work the dialog without a modal loop; returns the dialog's result.
std::function<int(TFormVignette&)>& VignetteDialogShowHook();
