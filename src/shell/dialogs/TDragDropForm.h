#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPoint>

class QLabel;

// The ghost of a clip-art thumbnail being dragged from a list onto the
// picture: a see-through copy of the thumbnail that follows the pointer.
// A list drives it: Press() on a thumbnail arms the drag, Move() shows the
// ghost once the pointer has moved more than 3 pixels with the left button
// held and then keeps it under the pointer, Release() ends the drag (true
// when a ghost was showing, so the list may place the clip-art). A click on
// the ghost ends the drag too. Where windows cannot place themselves
// (Wayland) the ghost is drawn inside the main window instead.
class TDragDropForm : public QDialog {
    Q_OBJECT
public:
    explicit TDragDropForm(QWidget* parent = nullptr);

    // listPos: the press in list coordinates; inThumb: the pointer's offset
    // inside the thumbnail.
    void Press(const QPoint& listPos, const QPoint& inThumb);
    void Move(const QPoint& listPos, Qt::MouseButtons buttons, const QPixmap& thumbnail, const QPoint& globalPos);
    bool Release();
    // Where the ghost's top-left goes for a pointer position.
    QPoint GhostTopLeft(const QPoint& globalPos) const { return globalPos - QPoint(MouseDx, MouseDy); }

    bool DragDrop = false;
    QPoint OldPos;
    int MouseDx = 0;
    int MouseDy = 0;
    QLabel* Image = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceAt(const QPoint& globalPos);
    bool m_overlay = false;
};

// The drag ghost of the run (nullptr without a main window).
TDragDropForm* DragDropForm();
