#pragma once
// A picture shown whole: scaled down to fit and centred (never enlarged),
// the result views of the vignette and lens dialogs.
#include <QWidget>

#include "platform/gr32/TBitmap32.h"

class TFitImage : public QWidget {
public:
    explicit TFitImage(QWidget* parent = nullptr) : QWidget(parent) {}
    TBitmap32& Bitmap() { return m_bitmap; }
    const TBitmap32& Bitmap() const { return m_bitmap; }
    void Changed() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBitmap32 m_bitmap;
};
