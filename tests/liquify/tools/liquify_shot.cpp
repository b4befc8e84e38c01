// Writes a picture of the liquify window after a push and a swell, for
// review: liquify_shot out.png (run with QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

#include "platform/gr32/TImgView32.h"
#include "retouch/liquify/TMainWarpos.h"

// Drives a live window with hand-made mouse events: a checkered picture, a push along row 300, a
// swell held for twenty timer ticks, then a grab of the widget. Returns 2 without a file name, 1
// when saving fails and 0 otherwise.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: liquify_shot out.png\n");
        return 2;
    }
    TBitmap32 chess(900, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 900; ++x)
            chess.SetPixel(x, y, ((x / 40 + y / 40) & 1) ? Color32(230, 200, 60) : Color32(40, 90, 160));
    TMainWarpos d;
    d.Prepare(chess);
    d.resize(1280, 800);
    d.show();
    app.processEvents();
    d.UpdateTimer->stop();
    // Turns a picture position into viewport and global ones. sendEvent delivers before it
    // returns, so the event can live on the stack.
    auto send = [&](QEvent::Type t, QPointF picture, Qt::MouseButton b, Qt::MouseButtons held) {
        const QPointF p = d.DstImg->BitmapToViewport(picture);
        QMouseEvent e(t, p, d.DstImg->viewport()->mapToGlobal(p), b, held, Qt::NoModifier);
        QApplication::sendEvent(d.DstImg->viewport(), &e);
    };
    send(QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 10; ++i)
        send(QEvent::MouseMove, {300.0 + i * 10, 300}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {400, 300}, Qt::LeftButton, Qt::NoButton);
    d.tpZoom->setChecked(true);
    send(QEvent::MouseButtonPress, {650, 250}, Qt::LeftButton, Qt::LeftButton);
    for (int i = 0; i < 20; ++i)
        d.UpdateTimerTimer();
    // A timer still running would be served by the processEvents below and could add a tick to the
    // twenty.
    d.UpdateTimer->stop();
    send(QEvent::MouseButtonRelease, {650, 250}, Qt::LeftButton, Qt::NoButton);
    send(QEvent::MouseMove, {650, 450}, Qt::NoButton, Qt::NoButton);
    app.processEvents();
    return d.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
