#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QVector>
#include <QWidget>

class QFrame;
class QLabel;
class QListWidget;
class TQovEventList;
class TQovEventsButton;

// The drop-down list of notices under the notices button: a borderless
// popup whose panel carries a pointer arrow towards the button. Showing it
// marks every notice seen; a click on a notice opens its link and closes
// the window, as does a click elsewhere.
class TFormEventsList : public QWidget {
public:
    explicit TFormEventsList(TQovEventsButton* button);

    // Fills, places and shows the window (nothing without a list).
    void ShowEx();

    QPoint DstPoint;  // the arrow's tip, in the window's coordinates
    QVector<bool> EventsIsActive;
    QColor ColorBg, ColorSubBg, ColorBorder, ColorMainTitle, ColorTitle, ColorText;
    TQovEventsButton* SenderControl = nullptr;
    TQovEventList* QovEventList = nullptr;

    QWidget* PanelEvents = nullptr;
    QLabel* LabelTitle = nullptr;
    QFrame* ShapeTopSeparator = nullptr;
    QLabel* LabelEmpty = nullptr;
    QListWidget* ListBoxEvents = nullptr;

    // The picture shown for a notice: its own, else its type's (null for
    // none).
    QPixmap PictureFor(int index) const;
    // Clicking the notice at index: marks it clicked, opens its link,
    // repaints the button and closes the window.
    void ListBoxEventsClick(int index);

    static constexpr int kPanelWidth = 472;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Place();
};
