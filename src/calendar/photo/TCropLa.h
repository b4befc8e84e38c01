#pragma once

// "Кадрирование слоя": the user picks the part of the calendar photo that
// goes into the calendar. The photo is shown darkened on a screen-sized copy
// with the crop rectangle bright over it; OK cuts the rectangle out of the
// full-size photo into Result.

#include <QDialog>
#include <QString>

#include "calendar/photo/PhotoCrop.h"
#include "platform/gr32/TBitmap32.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class TImgView32;
class TPositionedLayer;
class TRubberbandLayer;

class TCropLa : public QDialog {
    Q_OBJECT
public:
    // photoFile: the calendar's photo; templateRatio: width / height of the
    // layout's photo area (0: none); maskFolder: the per-user mask folder
    // shown by "Обрезать по маске".
    TCropLa(QWidget* parent, const QString& photoFile, double templateRatio, const QString& maskFolder = {});
    ~TCropLa() override;

    TImgView32* Cropos = nullptr;
    QComboBox* CropMode = nullptr;
    QCheckBox* CMSK = nullptr;
    QListWidget* DAVIS = nullptr;
    QPushButton* Button2 = nullptr;   // OK
    QPushButton* Button4 = nullptr;   // Отмена

    TPositionedLayer* FSelection = nullptr;
    TRubberbandLayer* RBLayer = nullptr;

    // After OK: the chosen part of the full-size photo.
    TBitmap32 Result;
    // Why the photo could not be shown (empty when it was).
    QString LoadError;

    // Loads, darkens and fits the photo and creates the crop layer; false
    // when the photo cannot be read.
    bool FormActivate();
    // Keeps the crop proportion of the chosen mode while a handle is dragged.
    void RBResizing(TLayerRect& newLocation);
    // OK: clamps the rectangle and cuts it out of the undarkened photo.
    void Button2Click();
    // The display copy's size (tests, the crop window's scale).
    QSize DisplaySize() const { return QSize(m_display.Width(), m_display.Height()); }

private:
    // Fits the photo to the view's present size.
    void FitPhoto();
    QString m_photoFile;
    double m_templateRatio = 0;
    double m_keptRatio = 0;
    TBitmap32 m_display;        // the darkened screen-sized copy
    TBitmap32 m_bright;         // the same brightened back, for the crop layer
    void FillMasks(const QString& folder);
};
