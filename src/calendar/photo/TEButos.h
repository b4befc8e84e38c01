#pragma once

// "Эффект кнопки": a modal dialog holding a picture for one layer of the main
// view; OK hands the picture and the layer's place to the main window's
// ReBord, so the layer shows it.

#include <QDialog>

#include <functional>

#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TLayers.h"

class QLabel;
class QPushButton;

class TEButos : public QDialog {
    Q_OBJECT
public:
    // reBord receives the picture, the layer index and the rectangle on OK.
    using TReBord = std::function<void(const TBitmap32&, int, const TLayerRect&)>;
    TEButos(QWidget* parent, TReBord reBord);

    // What OK hands over.
    TBitmap32 Bitmap;
    int LayerIndex = -1;
    TLayerRect Location;

    QLabel* Preview = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void SetPicture(const TBitmap32& bitmap, int layerIndex, const TLayerRect& location);
    void OkButtonClick();

private:
    TReBord m_reBord;
};
