/*
 * Lets the user draw a line on a working copy of a picture, measures its slope and turns the copy
 * to show the result. The view turns mouse events into a line in bitmap pixels and reports them by
 * signals; the dialog's slots note the drag's direction, switch the view between drawing and
 * editing, and enable the buttons that fit the stage. FormActivate has to load the copy before the
 * window is shown, and FormClose clears the state, since the same dialog object can be shown
 * again. A preview writes the angle into Ugl and saves the bitmap first, so that a reset can bring
 * it back.
 */
#include "corrections/THoras.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

#include "corrections/TForm4.h"
#include "corrections/ops/GeometryOps.h"
#include "shell/forms/ApplicationForms.h"

namespace {

// Used both as the side of the painted grips and as the reach of a press around an end or the
// line, in widget pixels, so grabbing feels the same at any picture scale.
constexpr int kGripSize = 7;
constexpr std::size_t kUndoLimit = 8;

THorizonModalHook& ModalHook()
{
    static THorizonModalHook hook;
    return hook;
}


bool Near(QPointF a, QPointF b, double limit) { return std::hypot(a.x() - b.x(), a.y() - b.y()) <= limit; }

// Distance from p to the segment ab.
double SegmentDistance(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    // t is the place of p's projection along ab, 0 at a and 1 at b. Clamping it makes a point past
    // an end measure to that end: for p (12, 5), a (0, 0), b (10, 0), t is 1.2, becomes 1, and the
    // distance is about 5.39. A segment of no length takes t = 0 and measures to a.
    double t = len2 > 0 ? ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

QRect Bounds(QLine l)
{
    return QRect(QPoint(std::min(l.x1(), l.x2()), std::min(l.y1(), l.y2())),
                 QPoint(std::max(l.x1(), l.x2()), std::max(l.y1(), l.y2())));
}

}  // namespace

// ---- The drawing view -------------------------------------------------------------

TLineDrawView::TLineDrawView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(false);
    setCursor(Qt::CrossCursor);
}

// paintEvent draws the m_shown copy, while the coordinate mapping reads the size of m_bitmap. Call
// this after every change made through Bitmap(), or the old picture stays on show under the new
// mapping.
void TLineDrawView::Changed()
{
    m_shown = m_bitmap.ToQImage();
    update();
}

void TLineDrawView::RemoveAllObjects()
{
    m_hasLine = false;
    m_line = QLine();
    m_drag = TDrag::None;
    update();
}

// The smaller of the two scales lets the whole picture fit, centred. A 680 x 510 bitmap in a 680 x
// 440 view gets 440 / 510, about 0.863, so it is drawn about 587 wide with margins of about 47 at
// the left and right. An empty bitmap gives a unit rectangle, which avoids dividing by zero.
QRectF TLineDrawView::FitRect() const
{
    if (m_bitmap.Width() <= 0 || m_bitmap.Height() <= 0)
        return QRectF(0, 0, 1, 1);
    const double scale = std::min(double(width()) / m_bitmap.Width(), double(height()) / m_bitmap.Height());
    const double w = m_bitmap.Width() * scale;
    const double h = m_bitmap.Height() * scale;
    return QRectF((width() - w) / 2.0, (height() - h) / 2.0, w, h);
}

QPointF TLineDrawView::BitmapToWidget(QPointF p) const
{
    const QRectF r = FitRect();
    const double scale = m_bitmap.Width() > 0 ? r.width() / m_bitmap.Width() : 1.0;
    return r.topLeft() + p * scale;
}

// Rounds to the nearest pixel without clamping, so a position in the grey margin gives coordinates
// outside the picture, possibly negative.
QPoint TLineDrawView::WidgetToBitmap(QPointF p) const
{
    const QRectF r = FitRect();
    const double scale = m_bitmap.Width() > 0 ? r.width() / m_bitmap.Width() : 1.0;
    return ((p - r.topLeft()) / scale).toPoint();
}

void TLineDrawView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::gray);
    if (!m_shown.isNull())
        p.drawImage(FitRect(), m_shown);
    if (!m_hasLine)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::yellow, 3));
    const QPointF a = BitmapToWidget(m_line.p1());
    const QPointF b = BitmapToWidget(m_line.p2());
    p.drawLine(a, b);
    if (m_mode == TMouseMode::SelectObjects) {
        p.setPen(QPen(Qt::red, 1));
        p.setBrush(Qt::white);
        for (const QPointF& c : {a, b})
            p.drawRect(QRectF(c.x() - kGripSize / 2.0, c.y() - kGripSize / 2.0, kGripSize, kGripSize));
    }
}

void TLineDrawView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = WidgetToBitmap(event->position());
    emit MouseDown(pos);
    m_dragFrom = pos;
    if (m_mode == TMouseMode::DrawLine) {
        if (m_hasLine)
            return;
        m_drag = TDrag::Drawing;
        m_line = QLine(pos, pos);
        update();
        return;
    }
    if (!m_hasLine)
        return;
    const QPointF w = event->position();
    // The ends are tested before the body because a press on an end is also at distance zero from
    // the segment and would otherwise move the whole line.
    if (Near(w, BitmapToWidget(m_line.p1()), kGripSize))
        m_drag = TDrag::FirstEnd;
    else if (Near(w, BitmapToWidget(m_line.p2()), kGripSize))
        m_drag = TDrag::SecondEnd;
    else if (SegmentDistance(w, BitmapToWidget(m_line.p1()), BitmapToWidget(m_line.p2())) <= kGripSize)
        m_drag = TDrag::Moving;
}

void TLineDrawView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = WidgetToBitmap(event->position());
    switch (m_drag) {
    case TDrag::None:
        return;
    case TDrag::Drawing:
        m_line.setP2(pos);
        break;
    case TDrag::Moving:
        m_line.translate(pos - m_dragFrom);
        // Each step moves the line by the distance since the last event; without this update the
        // earlier distances would be added again.
        m_dragFrom = pos;
        break;
    case TDrag::FirstEnd:
        m_line.setP1(pos);
        break;
    case TDrag::SecondEnd:
        m_line.setP2(pos);
        break;
    }
    if (m_drag != TDrag::Drawing)
        emit ObjectMoveResize(Bounds(m_line).topLeft());
    update();
}

void TLineDrawView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = WidgetToBitmap(event->position());
    const TDrag drag = std::exchange(m_drag, TDrag::None);
    // Emitted before m_hasLine is set: ImagasMouseUp takes the direction of a drag just while no
    // line exists, so the order here makes it record a newly drawn line and ignore later edits.
    emit MouseUp(pos);
    if (drag != TDrag::Drawing)
        return;
    m_line.setP2(pos);
    if (m_line.p1() == m_line.p2()) {  // a click draws nothing
        update();
        return;
    }
    m_hasLine = true;
    update();
    // Comes last, when HasObject and Line already describe the finished line, because the slot
    // switches the view to editing.
    emit NewObject();
}

// ---- The dialog ---------------------------------------------------------------------

THoras::THoras(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Horas"));
    setWindowTitle(QStringLiteral("Выравнивание горизонта"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(696, 535);

    auto* layout = new QVBoxLayout(this);
    Imagas = new TLineDrawView(this);
    Imagas->setObjectName(QStringLiteral("Imagas"));
    Imagas->setFixedSize(680, 440);
    layout->addWidget(Imagas);

    auto* hint = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Проведите прямую точно вдоль линии горизонта на вашем фото..."), this);
    Button1 = new QPushButton(QStringLiteral("Как провести?"), this);
    Ugl = new QLabel(this);
    // Kept hidden and outside the layouts: the label serves as the carrier of the angle text, not
    // as something to read.
    Ugl->setVisible(false);
    hint->addWidget(Label1, 1);
    hint->addWidget(Button1);
    layout->addLayout(hint);

    auto* buttons = new QHBoxLayout;
    Bn2 = new QPushButton(QStringLiteral("Просмотр"), this);
    Bn3 = new QPushButton(QStringLiteral("Сброс"), this);
    Bn1 = new QPushButton(QStringLiteral("OK"), this);
    btbtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    Bn1->setDefault(true);
    for (QPushButton* b : {Bn1, Bn2, Bn3})
        b->setEnabled(false);
    buttons->addWidget(Bn2);
    buttons->addWidget(Bn3);
    buttons->addStretch(1);
    buttons->addWidget(Bn1);
    buttons->addWidget(btbtnCancel);
    layout->addLayout(buttons);

    connect(Imagas, &TLineDrawView::MouseDown, this, &THoras::ImagasMouseDown);
    connect(Imagas, &TLineDrawView::MouseUp, this, &THoras::ImagasMouseUp);
    connect(Imagas, &TLineDrawView::NewObject, this, &THoras::ImagasNewObject);
    connect(Imagas, &TLineDrawView::ObjectMoveResize, this, &THoras::ImagasObjectMoveResize);
    connect(Bn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(btbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Bn2, &QPushButton::clicked, this, &THoras::Bn2Click);
    connect(Bn3, &QPushButton::clicked, this, &THoras::Bn3Click);
    connect(Button1, &QPushButton::clicked, this, &THoras::Button1Click);
}

// A line with no width would divide by zero, so it counts as 90 degrees. For cat1 = 200 and cat2 =
// 20 the arctangent of 0.1 gives about 5.71, returned as -5.71 when downwards is set.
double THoras::CalcAngle2(float cat1, float cat2, bool downwards)
{
    double angle = 90.0;
    if (cat1 != 0.0f)
        angle = double(std::atan(cat2 / cat1)) * 180.0 / std::numbers::pi;
    return downwards ? -angle : angle;
}

// Leaves the buttons as they are and relies on the constructor or FormClose having disabled them.
void THoras::FormActivate(const TBitmap32& mainImage)
{
    Imagas->RemoveAllObjects();
    m_undo.clear();
    Imagas->SetMouseMode(TLineDrawView::TMouseMode::DrawLine);
    // An opaque working copy, scaled without filtering to the view's width.
    QImage copy = mainImage.ToQImage().convertToFormat(QImage::Format_RGB32);
    if (!copy.isNull() && copy.width() != Imagas->width()) {
        // Both sides shrink or grow by the same factor, so an angle measured here also holds for
        // the main picture: 4000 x 3000 becomes 680 x 510. The lower bound of 1 keeps a very wide,
        // flat picture from losing its last row.
        const int h = std::max(1, int(std::lround(double(copy.height()) * Imagas->width() / copy.width())));
        copy = copy.scaled(Imagas->width(), h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    Imagas->Bitmap().FromQImage(copy);
    Imagas->Changed();
}

void THoras::FormClose()
{
    Imagas->RemoveAllObjects();
    m_undo.clear();
    for (QPushButton* b : {Bn1, Bn2, Bn3})
        b->setEnabled(false);
}

void THoras::ImagasMouseDown(const QPoint& pos) { m_press = pos; }

void THoras::ImagasMouseUp(const QPoint& pos)
{
    if (Imagas->HasObject())
        return;
    const bool right = pos.x() > m_press.x();
    const bool lower = pos.y() > m_press.y();
    // Comparing the two flags makes the result independent of which end was drawn first: right and
    // down, or left and up, both count as falling from left to right. The widths and heights in
    // Bn2Click are absolute, so the sign comes from here alone.
    m_downwards = right == lower;
}

void THoras::ImagasNewObject()
{
    Imagas->SetMouseMode(TLineDrawView::TMouseMode::SelectObjects);
    Bn2->setEnabled(true);
    Bn1->setEnabled(false);
    Bn3->setEnabled(false);
}

void THoras::ImagasObjectMoveResize(const QPoint& topLeft)
{
    setWindowTitle(QStringLiteral("x=%1  y=%2").arg(topLeft.x()).arg(topLeft.y()));
}

void THoras::Bn2Click()
{
    if (!Imagas->HasObject())
        return;
    const QLine line = Imagas->Line();
    const float dy = float(std::abs(line.y1() - line.y2()));
    const float dx = float(std::abs(line.x1() - line.x2()));
    const double angle = CalcAngle2(dx, dy, m_downwards);
    // The text gets a decimal comma, such as -5,71 with more digits, so whoever reads Ugl has to
    // parse it by the same rules.
    QLocale locale(QLocale::Russian);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    Ugl->setText(locale.toString(angle, 'g', 15));

    // Saved before the turn, which changes the bitmap in place. Past kUndoLimit the oldest copy is
    // dropped.
    m_undo.push_back(Imagas->Bitmap());
    if (m_undo.size() > kUndoLimit)
        m_undo.erase(m_undo.begin());
    RotateAndCrop(Imagas->Bitmap(), -angle);
    // The line belonged to the picture before the turn. The view stays in SelectObjects mode with
    // nothing to select, so presses start no drag until Bn3Click returns it to drawing.
    Imagas->RemoveAllObjects();
    Imagas->Changed();
    Bn1->setEnabled(true);
    Bn3->setEnabled(true);
    Bn2->setEnabled(false);
}

// Drops the line and brings back the last saved bitmap, if there is one. Ugl keeps its old text,
// but Bn1 stays disabled until the next preview rewrites it.
void THoras::Bn3Click()
{
    Imagas->RemoveAllObjects();
    for (QPushButton* b : {Bn1, Bn2, Bn3})
        b->setEnabled(false);
    if (!m_undo.empty()) {
        Imagas->Bitmap() = std::move(m_undo.back());
        m_undo.pop_back();
    }
    Imagas->SetMouseMode(TLineDrawView::TMouseMode::DrawLine);
    Imagas->Changed();
}

void THoras::Button1Click() { ShowHorizonModal(*Form4(parentWidget())); }

// ---- Showing ---------------------------------------------------------------------------

void SetHorizonModalHook(THorizonModalHook hook) { ModalHook() = std::move(hook); }

// The hook's return value stands in for the dialog's result code, so callers treat both ways
// alike.
int ShowHorizonModal(QDialog& dialog)
{
    if (ModalHook())
        return ModalHook()(dialog);
    return dialog.exec();
}

THoras* HorasForm(QWidget* mainWindow)
{
    // QPointer turns null when the form is destroyed, for instance together with its owner window,
    // so no dangling pointer is kept between calls.
    static QPointer<THoras> own;
    return FormOfTheRun("THoras", own, mainWindow);
}

TForm4* Form4(QWidget* mainWindow)
{
    static QPointer<TForm4> own;
    return FormOfTheRun("TForm4", own, mainWindow);
}
