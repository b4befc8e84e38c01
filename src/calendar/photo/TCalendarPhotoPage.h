#pragma once

// The "Фотография" page of the calendar panel: the photo file, the fitting,
// the frame or mask and the hand crop, with the page's handlers. The panel
// hands in what belongs to the main window through THost.

#include <QWidget>

#include <functional>

#include "calendar/photo/CalendarPhoto.h"
#include "platform/gr32/TBitmap32.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TCalendarPhotoPage : public QWidget {
    Q_OBJECT
public:
    struct THost {
        std::function<QString()> statusText;            // the first status-bar panel
        std::function<void()> addAutoPhoto;             // places the photo now
        std::function<void()> flatten;                  // merges the layers
        std::function<bool(const QString&)> isImageExt;
        std::function<QString()> openImageFileName;     // the image open dialog; empty when cancelled
        std::function<int()> execFrameDialog;           // the frame dialog, mrOk / mrCancel
        std::function<int()> execMaskDialog;
        std::function<int()> execCropDialog;            // the crop window
    };

    explicit TCalendarPhotoPage(THost host, QWidget* parent = nullptr);

    QRadioButton* NoPhoto = nullptr;
    QRadioButton* AutoPhoto = nullptr;
    QLineEdit* AddFilename = nullptr;
    QPushButton* Button4 = nullptr;      // "Выбрать"
    QRadioButton* CaAuto = nullptr;
    QRadioButton* CaStretch = nullptr;   // "Растягивание"
    QRadioButton* ManualCrop = nullptr;
    QPushButton* Cadros = nullptr;       // "Кадрировать фото"
    QRadioButton* DSimple = nullptr;
    QRadioButton* DFrame = nullptr;
    QRadioButton* DMask = nullptr;
    QPushButton* AddDFrame = nullptr;    // "Выбрать рамку"
    QPushButton* AddDMask = nullptr;     // "Выбрать маску"

    // The frame dialog's last result was OK.
    bool FrameDialogOk = false;
    // The crop window's last result, used while ManualCrop is checked.
    TBitmap32 ManualCropResult;

    void Button4Click();
    void AddDFrameClick();
    void DSimpleClick();
    void AddDMaskClick();
    void ManualCropClick();
    void CadrosClick();
    void NoPhotoClick();

    // The fitting the radios choose.
    TPhotoFit Fit() const;

private:
    THost m_host;
    // Places the photo again unless a new calendar is still being set up.
    void PlaceAgain();
};
