#pragma once

#include <QDialog>

#include "platform/gr32/TBitmap32.h"

// Shows one picture scaled to fit, keeping its proportions and centred
// (enlarged as well as reduced), on the widget's background.
class TImage32 : public QWidget {
public:
    explicit TImage32(QWidget* parent = nullptr);

    TBitmap32& Bitmap() { return m_bitmap; }
    const TBitmap32& Bitmap() const { return m_bitmap; }
    void SetSmooth(bool on) { m_smooth = on; }
    bool Smooth() const { return m_smooth; }
    // Where the picture is drawn in the widget.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBitmap32 m_bitmap;
    bool m_smooth = true;
};

// The full-screen view: black, borderless, the picture fitted to the
// screen. Escape or a click on the picture closes it; other keys do nothing.
class TFull : public QDialog {
    Q_OBJECT
public:
    explicit TFull(QWidget* parent = nullptr);

    TImage32* Image321 = nullptr;

    // Showing covers the whole screen the main window is on.
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
