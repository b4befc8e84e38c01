/*
 * Shows a half-transparent thumbnail that follows the pointer during a drag. Press() arms the drag
 * and records where it began, Move() shows or moves the ghost, and Release() disarms it and hides
 * the window. DragDrop holds the armed state, while visibility tells whether the threshold was
 * passed. On Wayland the form is an ordinary child of its parent, which changes both its opacity
 * and its coordinates.
 */
#include "shell/dialogs/TDragDropForm.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <cstdlib>

#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"

namespace {

constexpr int kThreshold = 3;
constexpr double kGhostOpacity = 125.0 / 255.0;

}  // namespace

TDragDropForm::TDragDropForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DragDropForm"));
    setWindowTitle(QStringLiteral("DragDropForm"));
    // The overlay needs a parent to be drawn in; without one the form stays a window of its own
    // even on Wayland.
    m_overlay = parent && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (m_overlay)
        setWindowFlags(Qt::Widget);
    else
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(kGhostOpacity);
    resize(121, 121);

    Image = new QLabel(this);
    Image->setAlignment(Qt::AlignCenter);
    // The label fills the whole form, so presses land on it and are caught in eventFilter().
    Image->installEventFilter(this);
    if (m_overlay) {
        // Windows' own transparency is not there for child widgets.
        auto* effect = new QGraphicsOpacityEffect(Image);
        effect->setOpacity(kGhostOpacity);
        Image->setGraphicsEffect(effect);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image);
}

void TDragDropForm::Press(const QPoint& listPos, const QPoint& inThumb)
{
    DragDrop = true;
    OldPos = listPos;
    MouseDx = inThumb.x();
    MouseDy = inThumb.y();
}

void TDragDropForm::Move(const QPoint& listPos, Qt::MouseButtons buttons, const QPixmap& thumbnail,
                         const QPoint& globalPos)
{
    if (!DragDrop)
        return;
    // The button was let go without Release() being called, so the drag ends here and the ghost
    // just disappears.
    if (!(buttons & Qt::LeftButton)) {
        Release();
        return;
    }
    if (!isVisible()) {
        // OldPos is still the press position here, so slow movement adds up. An offset of (3, 3)
        // keeps the ghost hidden, (4, 0) shows it.
        if (std::abs(listPos.x() - OldPos.x()) <= kThreshold && std::abs(listPos.y() - OldPos.y()) <= kThreshold)
            return;
        Image->setPixmap(thumbnail);
        resize(thumbnail.isNull() ? QSize(121, 121) : thumbnail.size());
        PlaceAt(globalPos);
        show();
        raise();
    } else {
        PlaceAt(globalPos);
    }
    OldPos = listPos;
}

bool TDragDropForm::Release()
{
    // Visibility has to be read before hide(), or the result would always be false.
    const bool wasShowing = isVisible();
    DragDrop = false;
    hide();
    return wasShowing;
}

void TDragDropForm::PlaceAt(const QPoint& globalPos)
{
    // With the pointer at (500, 300) and a press offset of (20, 10), the ghost goes to (480, 290).
    const QPoint topLeft = GhostTopLeft(globalPos);
    // A child widget is moved in its parent's coordinates, a window in global ones.
    if (m_overlay && parentWidget())
        move(parentWidget()->mapFromGlobal(topLeft));
    else
        move(topLeft);
}

void TDragDropForm::mousePressEvent(QMouseEvent* event)
{
    Release();
    event->accept();
}

bool TDragDropForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image && event->type() == QEvent::MouseButtonPress) {
        Release();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TDragDropForm::changeEvent(QEvent* event)
{
    // The ghost never keeps the focus: it goes back to the main window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_overlay && parentWidget())
        parentWidget()->activateWindow();
    QDialog::changeEvent(event);
}

TDragDropForm* DragDropForm()
{
    static QPointer<TDragDropForm> own;
    if (!MainForm)
        return qobject_cast<TDragDropForm*>(ApplicationForm(QStringLiteral("TDragDropForm")));
    return FormOfTheRun<TDragDropForm>("TDragDropForm", own, MainForm);
}
