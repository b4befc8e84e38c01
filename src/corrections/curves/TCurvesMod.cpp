/*
 * Runs a modal editor for tone curves. Mouse, key and button input goes to m_editor, which holds
 * the curves; the handlers then redraw the canvases that depend on the change through
 * curves_update and, where the picture should follow, pass the curves to OnRemap through Remap.
 * ForFormShow has to run before the dialog is shown and FormClose after it: between the two
 * m_toolReady is set, and without it mouse input, keys and Remap do nothing. The histogram shares
 * the caller's picture over the same span.
 */
#include "corrections/curves/TCurvesMod.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "corrections/levels/BitmapCanvas.h"
#include "shell/errors/ApplicationErrors.h"

namespace {

// The bitmap gets the same size as the control, so in the 256-wide canvases one column stands for
// one level. The parent owns the canvas.
TBitmapCanvas* Canvas(QWidget* parent, int w, int h)
{
    auto* c = new TBitmapCanvas(parent);
    c->setFixedSize(w, h);
    c->Bitmap.SetSize(w, h);
    c->Bitmap.Clear(clBlack32);  // opaque: the ramps keep the alpha they are drawn on
    return c;
}

}  // namespace

TCurvesMod::TCurvesMod(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CurvesMod"));
    setWindowTitle(QStringLiteral("Кривые"));
    setModal(true);

    cmbbxCurvesChannel = new QComboBox(this);
    // The order matters: ChangeCurvesChannel passes the index straight to the editor as the
    // channel number, 0 for value, then 1 red, 2 green, 3 blue. Channel 4, alpha, is not offered.
    cmbbxCurvesChannel->addItems({QStringLiteral("Яркость"), QStringLiteral("Красный"), QStringLiteral("Зелёный"),
                                  QStringLiteral("Синий")});
    img32Graph = Canvas(this, 256, 256);
    img32Graph->setCursor(Qt::CrossCursor);
    img32XRange = Canvas(this, 256, 12);
    img32YRange = Canvas(this, 12, 256);
    auto* typeBox = new QGroupBox(QStringLiteral("Тип"), this);
    spdbtnSmoothCurve = new QToolButton(typeBox);
    spdbtnSmoothCurve->setText(QStringLiteral("~"));
    spdbtnSmoothCurve->setCheckable(true);
    spdbtnSmoothCurve->setChecked(true);
    spdbtnFreeCurve = new QToolButton(typeBox);
    spdbtnFreeCurve->setText(QStringLiteral("✎"));
    spdbtnFreeCurve->setCheckable(true);
    spdbtnSmoothCurve->setToolTip(QStringLiteral("Плавная кривая"));
    spdbtnSmoothCurve->setAccessibleName(QStringLiteral("Плавная кривая"));
    spdbtnFreeCurve->setToolTip(QStringLiteral("Кривая от руки"));
    spdbtnFreeCurve->setAccessibleName(QStringLiteral("Кривая от руки"));
    // A button group is exclusive by default, so one of the two buttons is always down and
    // ChangneCurvesType needs to ask only the free one.
    auto* group = new QButtonGroup(this);
    group->addButton(spdbtnSmoothCurve);
    group->addButton(spdbtnFreeCurve);
    auto* typeLayout = new QHBoxLayout(typeBox);
    typeLayout->addWidget(spdbtnSmoothCurve);
    typeLayout->addWidget(spdbtnFreeCurve);
    btnCurveChannelRest = new QPushButton(QStringLiteral("Сброс канала"), this);
    btnCurvesResetAllChannels = new QPushButton(QStringLiteral("Сброс настроек"), this);
    btbtnOK = new QPushButton(QStringLiteral("OK"), this);
    btbtnOK->setDefault(true);
    btbtnCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto* channel = new QHBoxLayout;
    channel->addWidget(new QLabel(QStringLiteral("Канал"), this));
    channel->addWidget(cmbbxCurvesChannel);
    channel->addStretch();
    auto* graphRow = new QHBoxLayout;
    graphRow->addWidget(img32YRange);
    graphRow->addWidget(img32Graph);
    auto* xRow = new QHBoxLayout;
    // Skips the 12-pixel vertical ramp and the gap after it, so the horizontal ramp starts exactly
    // under the graph's left edge.
    xRow->addSpacing(12 + graphRow->spacing());
    xRow->addWidget(img32XRange);
    auto* left = new QVBoxLayout;
    left->addLayout(channel);
    left->addLayout(graphRow);
    left->addLayout(xRow);
    auto* right = new QVBoxLayout;
    right->addWidget(btbtnOK);
    right->addWidget(btbtnCancel);
    right->addSpacing(12);
    right->addWidget(typeBox);
    right->addWidget(btnCurveChannelRest);
    right->addWidget(btnCurvesResetAllChannels);
    right->addStretch();
    auto* all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addLayout(right);
    // Nothing here grows (the graph is drawn at its own size): the dialog
    // keeps the size its contents ask for, in any font, and offers no
    // resize border (whose grips at its bottom read as a cut row of buttons).
    all->setSizeConstraint(QLayout::SetFixedSize);

    // activated and clicked are not emitted by setCurrentIndex or setChecked, so ForFormShow can
    // reset these controls without running the handlers.
    connect(cmbbxCurvesChannel, &QComboBox::activated, this, [this] { ChangeCurvesChannel(); });
    connect(spdbtnSmoothCurve, &QToolButton::clicked, this, [this] { ChangneCurvesType(); });
    connect(spdbtnFreeCurve, &QToolButton::clicked, this, [this] { ChangneCurvesType(); });
    connect(btnCurveChannelRest, &QPushButton::clicked, this, [this] { btnCurveChannelRestClick(); });
    connect(btnCurvesResetAllChannels, &QPushButton::clicked, this, [this] { btnCurvesResetAllChannelsClick(); });
    connect(btbtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    img32Graph->OnMouse = [this](TBitmapCanvas::TMouse kind, int x, int y, bool button) {
        GraphMouse(int(kind), x, y, button);
    };
    // The curve is edited with keys too: Tab reaches it, and it says the
    // point it has picked.
    img32Graph->setFocusPolicy(Qt::StrongFocus);
    img32Graph->setAccessibleName(QStringLiteral("Кривая"));
    img32Graph->SpokenValue = [this] { return SpokenPoint(); };
    img32Graph->SpokenNumber = [this]() -> std::optional<int> {
        const int slot = m_editor.PickedSlot();
        if (slot < 0)
            return std::nullopt;
        return m_editor.curves.points[m_editor.Channel()][slot][1];
    };
    // A screen reader setting the number moves the picked point there.
    img32Graph->SetSpokenNumber = [this](int level) {
        const int slot = m_editor.PickedSlot();
        if (!m_toolReady || slot < 0)
            return;
        // MovePicked takes a difference, not a level: for a point at 100 and a requested 130 it is
        // given 30.
        if (m_editor.MovePicked(level - m_editor.curves.points[m_editor.Channel()][slot][1])) {
            curves_update(1 | 4);
            Remap();
        }
        img32Graph->SpokenValueChanged();
    };
    img32Graph->OnKey = [this](QKeyEvent* e) { return GraphKey(e); };
    img32Graph->OnPaintOver = [this](QPainter& p) { PaintPicked(p); };
    setTabOrder(cmbbxCurvesChannel, img32Graph);
}

// Empty slots can lie between points, so the slot index is not spoken; PickedNumber counts the
// points themselves from 1.
QString TCurvesMod::SpokenPoint() const
{
    const int slot = m_editor.PickedSlot();
    if (slot < 0)
        return QStringLiteral("Кривая от руки");
    const int* p = m_editor.curves.points[m_editor.Channel()][slot];
    return QStringLiteral("Точка %1 из %2: вход %3, выход %4")
        .arg(m_editor.PickedNumber())
        .arg(m_editor.PointCount())
        .arg(p[0])
        .arg(p[1]);
}

// Returns true for every key it handles, even when nothing changed, such as Up on a point already
// at 255. Other keys, and all keys on a free curve, return false.
bool TCurvesMod::GraphKey(QKeyEvent* e)
{
    if (!m_toolReady || m_editor.PickedSlot() < 0)
        return false;
    // Only Up and Down use the step; Left and Right go one point at a time with or without Shift.
    const int step = (e->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    bool changed = false;  // the curve
    bool picked = false;   // the pick alone
    switch (e->key()) {
    case Qt::Key_Left: picked = m_editor.PickNeighbour(-1); break;
    case Qt::Key_Right: picked = m_editor.PickNeighbour(1); break;
    case Qt::Key_Up: changed = m_editor.MovePicked(step); break;
    case Qt::Key_Down: changed = m_editor.MovePicked(-step); break;
    case Qt::Key_Insert: changed = m_editor.InsertAfterPicked(); break;
    case Qt::Key_Delete: changed = m_editor.DeletePicked(); break;
    default: return false;
    }
    if (changed) {
        curves_update(1 | 4);
        Remap();
    } else {
        // A new pick moves only the ring, which is painted over the bitmap, so a repaint is enough
        // and the graph need not be drawn again.
        img32Graph->update();
    }
    // A pick alone does not pass through curves_update, so its new value has to be announced here.
    if (changed || picked)
        img32Graph->SpokenValueChanged();
    return true;
}

// The ring never enters the graph's bitmap, so it disappears with the focus without redrawing the
// curve.
void TCurvesMod::PaintPicked(QPainter& p)
{
    const int slot = m_editor.PickedSlot();
    if (slot < 0 || !img32Graph->hasFocus())
        return;
    const int* pt = m_editor.curves.points[m_editor.Channel()][slot];
    // Levels to control pixels, as the mouse maps them the other way.
    const double w = std::max(1, img32Graph->width() - 6), h = std::max(1, img32Graph->height() - 6);
    // The margin of 3 is half a 6 x 6 control point disc. At 256 x 256 the 255 level steps span
    // 250 pixels: point (0, 0) lands at (3, 253) and (255, 255) at (253, 3).
    const QPointF at(3 + pt[0] * w / 255.0, 3 + (255 - pt[1]) * h / 255.0);
    p.setRenderHint(QPainter::Antialiasing);
    // A white ring inside a black one stays visible on light and dark parts of the graph.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, 6, 6);
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(at, 8, 8);
}

// Each showing starts from default curves on the value channel. The histogram is calculated once
// here; a channel change only exposes another channel of it, which is why the picture stays shared
// until FormClose.
void TCurvesMod::ForFormShow(const TBitmap32& picture)
{
    m_editor = TCurvesEditor();
    m_histogram = TGimpHistogram32();
    m_histogram.gimp_histogram_calculate(picture, 0);
    m_histogram.gimp_histogram_view_expose(0);
    m_colorBar = TGimpColorBar32();
    cmbbxCurvesChannel->setCurrentIndex(0);
    spdbtnSmoothCurve->setChecked(true);
    f_CurvesDrawing = false;
    m_toolReady = true;
    curves_update(1 | 2 | 4);
}

// Leaves m_editor alone, because the Curves command reads the curves after closing the dialog.
void TCurvesMod::FormClose()
{
    m_toolReady = false;
    f_CurvesDrawing = false;
    img32Graph->setCursor(Qt::CrossCursor);
    // The closed dialog reads no further channel, and the picture must not
    // stay shared when the commit writes it.
    m_histogram.ReleasePicture();
}

// a_update is a set of bits: 1 redraws the ramp under the graph, 2 the ramp beside it, 4 the
// graph. An edited curve needs 1 | 4; bit 2 is added when the channel changes. Both ramps come
// from the one m_colorBar, so the orientation is set before each is drawn.
void TCurvesMod::curves_update(int a_update)
{
    const int c = m_editor.Channel();
    if (a_update & 1) {
        uint8_t r[256], g[256], b[256];
        CurvesInputRamp(m_editor.curves, c, r, g, b);
        m_colorBar.gimp_color_bar_set_buffers(r, g, b);
        m_colorBar.prty_orientation = 0;
        m_colorBar.gimp_color_bar_expose(img32XRange->Bitmap);
        img32XRange->Changed();
    }
    if (a_update & 2) {
        m_colorBar.set_channel(c);
        m_colorBar.prty_orientation = 1;
        m_colorBar.gimp_color_bar_expose(img32YRange->Bitmap);
        m_colorBar.prty_orientation = 0;
        img32YRange->Changed();
    }
    if (a_update & 4) {
        DrawCurvesGraph(img32Graph->Bitmap, m_histogram.prty_HistogramMap(), m_editor.curves, c);
        img32Graph->Changed();
        // Mouse edits and resets reach a screen reader through this call, as their handlers
        // announce nothing themselves.
        img32Graph->SpokenValueChanged();
    }
}

void TCurvesMod::Remap()
{
    if (!m_toolReady || !OnRemap)
        return;
    // Called from control signals: nothing thrown may cross the event frame.
    try {
        OnRemap(m_editor.curves);
    } catch (...) {
        // The editor keeps its curves after a failure, so the dialog stays usable and the next
        // Remap passes them again.
        ReportCurrentException();
    }
}

void TCurvesMod::ChangeCurvesChannel()
{
    m_editor.SetChannel(cmbbxCurvesChannel->currentIndex());
    // Must come before curves_update, which draws the graph over the histogram map exposed here.
    // There is no Remap, so the preview stays as it was until the next one or OK.
    m_histogram.gimp_histogram_view_expose(m_editor.Channel());
    curves_update(1 | 2 | 4);
}

void TCurvesMod::ChangneCurvesType()
{
    // Going back to smooth rebuilds the curve from points sampled out of the table, so freehand
    // detail between the samples is lost. The preview does not follow until the next Remap or OK.
    m_editor.SetCurveType(spdbtnFreeCurve->isChecked() ? TCurves::kFree : TCurves::kSmooth);
    curves_update(1 | 4);
}

void TCurvesMod::btnCurveChannelRestClick()
{
    m_editor.ResetChannel();
    curves_update(1 | 4);
    // No mouse release follows a button click, so the reset remaps at once.
    Remap();
}

void TCurvesMod::btnCurvesResetAllChannelsClick()
{
    m_editor.ResetAll();
    curves_update(1 | 4);
    Remap();
}

// kind is 0 for a press, 1 for a move and 2 for a release.
void TCurvesMod::GraphMouse(int kind, int X, int Y, bool button)
{
    if (!m_toolReady)
        return;
    int x = 0, y = 0;
    TCurvesEditor::MouseToLevels(X, Y, img32Graph->Bitmap.Width(), img32Graph->Bitmap.Height(), x, y);
    switch (kind) {
    case 0:
        m_editor.MouseDown(x, y);
        f_CurvesDrawing = true;
        curves_update(1 | 4);
        break;
    case 1:
        // A move edits the curve only after a press in the graph, with the button still down and
        // something grabbed; otherwise it is a hover and at most changes the cursor.
        if (f_CurvesDrawing && button && m_editor.Grabbing()) {
            m_editor.MouseDrag(x, y);
            curves_update(1 | 4);
            img32Graph->setCursor(Qt::ArrowCursor);
        } else if (m_editor.CurveType() == TCurves::kSmooth) {
            // The size-all cursor announces that a press here would add a point rather than take
            // hold of an existing one.
            img32Graph->setCursor(m_editor.WouldAddPoint(x) ? Qt::SizeAllCursor : Qt::ArrowCursor);
        }
        break;
    case 2:
        f_CurvesDrawing = false;
        img32Graph->setCursor(Qt::CrossCursor);
        m_editor.MouseUp();
        // Moves redraw only the dialog; the picture is remapped once, at the end of the drag.
        Remap();
        break;
    default: break;
    }
}
