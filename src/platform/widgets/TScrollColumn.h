#pragma once

#include <QScrollArea>

// What a scrolling column and a scrolling row share: the contents taken in
// without a frame, showing the window's own background, and what they ask
// of the window asked again when the contents or the scroll bar change.
class TScrollPart : public QScrollArea {
protected:
    // `scrolls`: the direction the contents scroll in.
    TScrollPart(QWidget* content, QWidget* parent, Qt::Orientation scrolls);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The room the scroll bar takes beside (or under) the contents while
    // it shows.
    int ScrollBarRoom() const;

private:
    Qt::Orientation m_scrolls;
};

// A column of settings that keeps the size its contents ask for while the
// window has room for them, and scrolls up and down when it has not (a
// large desktop font on a small screen): the window stays on the screen
// and the buttons laid outside the column stay in sight.
class TScrollColumn : public TScrollPart {
public:
    // Takes `content` (laid out by its own layout) into the column.
    TScrollColumn(QWidget* content, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// A row that scrolls from side to side when the window is narrower than its
// contents (a portrait screen, a netbook at a larger font): as large as its
// contents while there is room, as small as a few words and lines when there
// is not, the rest scrolling.
class TScrollRow : public TScrollPart {
public:
    TScrollRow(QWidget* content, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// Makes the window's contents scroll where its layout needs more height than
// `height` (its frame's share of the screen aside): the part of its layout
// that needs the most height is put into a TScrollColumn, again until the
// layout fits or nothing more can scroll. A row of buttons needs little
// height and so stays where it is, in sight. Going into the rows and columns
// of box and grid layouts; a part that scrolls already is left alone.
// Returns whether the layout now fits.
bool ScrollToFitHeight(QWidget* window, int height);

// The same for width: the part of the layout that needs the most width (a
// row of columns, a wide panel) scrolls from side to side, again until the
// layout fits in `width` or nothing more can scroll. Returns whether it fits.
bool ScrollToFitWidth(QWidget* window, int width);
