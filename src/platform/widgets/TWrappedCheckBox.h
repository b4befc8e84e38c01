#pragma once

// Radio and check boxes for narrow places whose captions may need more than
// one line: a button's own text never wraps, so the box has none and a
// word-wrapped label beside it carries the caption and presses the box when
// clicked, as a click on the box's own text would. The box keeps the caption
// as the name a screen reader says.

#include <QLabel>
#include <QWidget>

class QAbstractButton;
class QCheckBox;

// The caption laid beside `box`.
class TWrappedCaption : public QLabel {
public:
    TWrappedCaption(const QString& text, QAbstractButton* box, QWidget* parent);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QAbstractButton* m_box;
};

// A check box and its wrapped caption in one row.
class TWrappedCheckBox : public QWidget {
public:
    TWrappedCheckBox(const QString& text, QWidget* parent);

    QCheckBox* Box() const { return m_box; }
    QLabel* Caption() const { return m_caption; }

private:
    QCheckBox* m_box;
    QLabel* m_caption;
};
