#pragma once

#include <QDialog>
#include <QImage>
#include <QLine>

#include <functional>
#include <vector>

#include "platform/gr32/TBitmap32.h"

class QLabel;
class QPushButton;

// A picture fitted on a grey background on which the user draws one straight
// line, then may move it (drag it) or move one of its ends (drag a grip).
// Positions are in the picture's pixels.
class TLineDrawView : public QWidget {
    Q_OBJECT
public:
    enum class TMouseMode { DrawLine, SelectObjects };

    explicit TLineDrawView(QWidget* parent = nullptr);

    TBitmap32& Bitmap() { return m_bitmap; }
    // Repaints after the bitmap was replaced.
    void Changed();

    void SetMouseMode(TMouseMode mode) { m_mode = mode; }
    TMouseMode MouseMode() const { return m_mode; }
    bool HasObject() const { return m_hasLine; }
    QLine Line() const { return m_line; }
    void RemoveAllObjects();

    // Fit mapping between the widget and the picture.
    QPointF BitmapToWidget(QPointF p) const;
    QPoint WidgetToBitmap(QPointF p) const;

signals:
    void MouseDown(const QPoint& bitmapPos);
    void MouseUp(const QPoint& bitmapPos);
    void NewObject();
    void ObjectMoveResize(const QPoint& topLeft);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class TDrag { None, Drawing, Moving, FirstEnd, SecondEnd };
    QRectF FitRect() const;

    TBitmap32 m_bitmap;
    QImage m_shown;
    TMouseMode m_mode = TMouseMode::DrawLine;
    bool m_hasLine = false;
    QLine m_line;
    TDrag m_drag = TDrag::None;
    QPoint m_dragFrom;
};

// Straightening: the user draws a line along the horizon; the preview turns
// the working copy so that the line becomes level, OK hands the angle over
// (as the text in Ugl) to the main window, which turns the picture itself.
class THoras : public QDialog {
    Q_OBJECT
public:
    explicit THoras(QWidget* parent = nullptr);

    TLineDrawView* Imagas = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Ugl = nullptr;
    QPushButton* Bn1 = nullptr;
    QPushButton* Bn2 = nullptr;
    QPushButton* Bn3 = nullptr;
    QPushButton* btbtnCancel = nullptr;

    // The angle in degrees of a line cat1 wide and cat2 high; negative when
    // the line runs downwards from its left end to its right end.
    static double CalcAngle2(float cat1, float cat2, bool downwards);

    // Takes a fresh working copy of the main picture, fitted to the view.
    void FormActivate(const TBitmap32& mainImage);
    void FormClose();

public slots:
    void ImagasMouseDown(const QPoint& pos);
    void ImagasMouseUp(const QPoint& pos);
    void ImagasNewObject();
    void ImagasObjectMoveResize(const QPoint& topLeft);
    void Bn2Click();
    void Bn3Click();
    void Button1Click();

private:
    bool m_downwards = false;
    QPoint m_press;
    std::vector<TBitmap32> m_undo;
};

// Shows a horizon window (THoras or TForm4) modally and returns its result.
// A test replaces the modal loop with its own answer; an empty hook shows
// the window again.
using THorizonModalHook = std::function<int(QDialog&)>;
void SetHorizonModalHook(THorizonModalHook hook);
int ShowHorizonModal(QDialog& dialog);

// The forms of the run (the created application form, else one made now and
// owned by mainWindow).
THoras* HorasForm(QWidget* mainWindow);
class TForm4;
TForm4* Form4(QWidget* mainWindow);
