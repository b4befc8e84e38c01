/*
 * Shows one picture over the whole screen and closes on Escape or on a click on the picture.
 * setVisible settles the screen, geometry and window state before Qt shows the dialog. Painting
 * and the click test both use TImage32::PictureRect, so the area that reacts to the mouse is the
 * area that was drawn. Mouse releases go to the child widget and reach the dialog through its
 * event filter.
 */
#include "document/view/TFull.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

TImage32::TImage32(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the widget before painting, so paintEvent must fill the whole rectangle,
    // including the bars beside the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect TImage32::PictureRect() const
{
    if (m_bitmap.Empty() || width() <= 0 || height() <= 0)
        return QRect();
    // The smaller ratio wins so that both sides fit: 4000 x 2000 in 1920 x 1080 gives min(0.48,
    // 0.54) = 0.48, a 1920 x 960 picture 60 pixels from the top.
    const double k = std::min(double(width()) / m_bitmap.Width(), double(height()) / m_bitmap.Height());
    const int w = std::max(1, int(std::lround(m_bitmap.Width() * k)));
    const int h = std::max(1, int(std::lround(m_bitmap.Height() * k)));
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void TImage32::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(backgroundRole()));
    const QRect target = PictureRect();
    if (target.isEmpty())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
    p.drawImage(target, m_bitmap.ImageView());
}

TFull::TFull(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Full"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image321 = new TImage32(this);
    Image321->setObjectName(QStringLiteral("Image321"));
    Image321->setPalette(pal);
    layout->addWidget(Image321);
    Image321->installEventFilter(this);
}

void TFull::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // The window has no content size of its own: without a geometry the
        // window system would never map it. Give it the screen first, then
        // let the window manager make it full screen.
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        QScreen* target = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        if (target) {
            // There is no native window before the first show, so windowHandle() can be null here.
            if (windowHandle())
                windowHandle()->setScreen(target);
            setGeometry(target->geometry());
        }
        setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | Qt::WindowFullScreen);
    }
    QDialog::setVisible(visible);
}

void TFull::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        reject();
    else
        event->accept();  // no key but Escape does anything here
}

bool TFull::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image321 && event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        // The event position and PictureRect share the child's coordinates; a release on the black
        // bars goes on to QDialog.
        if (Image321->PictureRect().contains(me->position().toPoint())) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
