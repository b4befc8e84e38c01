#pragma once

// A check box for a narrow column whose caption may need more than one line:
// a QCheckBox cannot wrap its text, so the box itself has none and a
// word-wrapped label beside it carries the caption and toggles the box when
// clicked. The box keeps the caption as its accessible name.

#include <QWidget>

class QCheckBox;
class QLabel;

class TWrappedCheckBox : public QWidget {
public:
    TWrappedCheckBox(const QString& text, QWidget* parent);

    QCheckBox* Box() const { return m_box; }
    QLabel* Caption() const { return m_caption; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCheckBox* m_box;
    QLabel* m_caption;
};
