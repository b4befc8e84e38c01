#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

// The painted parts of the colour dialog's form.

// A grid of colour cells, one of which may be selected (-1: none).
class TColorCells : public QWidget {
    Q_OBJECT
public:
    TColorCells(int columns, int rows, QWidget* parent = nullptr);
    int Count() const { return int(m_colors.size()); }
    QColor CellColor(int index) const { return m_colors.value(index); }
    void SetCellColor(int index, const QColor& color);
    const QList<QColor>& Colors() const { return m_colors; }
    int Selected() const { return m_selected; }
    void SetSelected(int index);
    QRect CellRect(int index) const;
    int Columns() const { return m_columns; }
    // Chooses the cell as a click on it does.
    void ClickCell(int index);

Q_SIGNALS:
    void CellClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The arrows, Home and End choose a cell as a click does.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int m_columns;
    QList<QColor> m_colors;
    int m_selected = -1;
};

// 260 x 260: hue 0..360 across the width, saturation 100 % at the top to
// 0 % at the bottom, at full brightness; a ring marks the current point.
class THueSatField : public QWidget {
    Q_OBJECT
public:
    explicit THueSatField(QWidget* parent = nullptr);
    void SetMarker(int hue, int saturation);
    // The hue (0..359) and saturation (0..100) of a point of the field.
    static void ValuesAt(const QPoint& p, int& hue, int& saturation);

Q_SIGNALS:
    void Picked(int hue, int saturation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage m_field;
    int m_hue = 0;
    int m_sat = 0;
};

// 20 x 260: brightness 100 % at the top to 0 % at the bottom for the
// current hue and saturation.
class TBrightnessStrip : public QWidget {
    Q_OBJECT
public:
    explicit TBrightnessStrip(QWidget* parent = nullptr);
    void SetValues(int hue, int saturation, int brightness);
    static int BrightnessAt(int y);

Q_SIGNALS:
    void Picked(int brightness);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int m_hue = 0;
    int m_sat = 0;
    int m_bright = 0;
};
