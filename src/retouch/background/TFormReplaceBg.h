#pragma once

// The replace-background dialog: the outline on the picture, the new
// background (none, colour, gradient, catalogue picture, file) and the
// feather, shown 300 ms after each change; Apply redoes the work at full size.

#include <QString>

#include <functional>

#include "retouch/background/BgDialogFrame.h"
#include "retouch/background/ReplaceBgOps.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QSlider;
class QTimer;
class TBitmap32;
class TReplaceBgEngine;

class TFormReplaceBg : public TBgDialogFrame {
    Q_OBJECT
public:
    explicit TFormReplaceBg(QWidget* parent = nullptr);
    ~TFormReplaceBg() override;

    // Takes the photo (TmpMainImg) and the working size; fits the picture.
    void Prepare(const TBitmap32& photo, QSize workingSize);
    TReplaceBgEngine& Engine() { return *m_engine; }

    QRadioButton* BGNilRB = nullptr;
    QRadioButton* BGSolidRB = nullptr;
    QRadioButton* BGGradRB = nullptr;
    QRadioButton* BGGaleryRB = nullptr;
    QRadioButton* BGFileRB = nullptr;
    QWidget* SCol = nullptr;
    QWidget* GC1 = nullptr;
    QWidget* GC2 = nullptr;
    QComboBox* Grads = nullptr;
    QComboBox* FillPictureCB = nullptr;
    QSlider* BorderBlurBar = nullptr;
    QCheckBox* CBInvertSelection = nullptr;
    QTimer* TimerHelpDailogReplace = nullptr;

    QString BGFileName;
    bool SavedWas = false;
    // Where the user's picture for the path proposed by "Сохранить в файл..." comes from.
    QString PhotoPath;
    // The photo the dialog ended with on OK (full size, flattened on white).
    TBitmap32* Result = nullptr;

    TReplaceBgKind GetIdxFromComponents() const;
    TReplaceBgParams CurrentParams() const;
    TColor32 SColor() const;
    void SetSwatch(QWidget* swatch, TColor32 c);

    void ButtonApplyClick();
    bool ButtonSaveClick();
    void DeselectBtnClick() override;
    bool OutlineInForce() const override;
    void FileBtnClick();
    // Opens the background catalogue to choose a picture (kind catalogue).
    void GaleryBtnClick();
    // The picture file a kind takes: the catalogue's chosen file or BGFileName.
    QString ChosenPictureFile(TReplaceBgKind kind) const;
    void SetKindAndRun(QRadioButton* rb);
    void LoadFromRegistry();
    void SaveToRegistry();

    // The tip window: shown once, 500 ms after the dialog, unless switched off.
    static bool CanShowHelpDailogReplace();
    static void SetShowedHelpDailogReplace(bool value);
    void HelpDailogReplace();
    // Tests see the tip before it runs modally (and may close it).
    static std::function<void(QDialog&)>& HelpShowHook();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void ShowPicture();
    bool LoadPictureFile(TReplaceBgParams& params);
    void SwatchClick(QWidget* swatch, QRadioButton* rb);

    TReplaceBgEngine* m_engine = nullptr;
    QString m_pictureLoadedFrom;
    TBitmap32* m_picture = nullptr;  // decoded picture of m_pictureLoadedFrom
    int m_featherTag = 2;
    bool m_settingsRead = false;
};
