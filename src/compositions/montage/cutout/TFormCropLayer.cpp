/*
 * Lets the user mark part of a layer's picture and cuts it out, either in a dialog or at once from
 * a stored selection stream. In the dialog, mouse presses, moves and releases edit m_selection,
 * and ImagaSelectionChange then redraws the outlines and rebuilds the faded preview from Source,
 * which itself is not altered. Source, SelectionStream and SelKoef have to be set before the
 * dialog is first shown, because FormShow reads them once. Apply writes the selection back to
 * SelectionStream and puts the picture in Result, which TCropLayerCutOut::Run hands on only after
 * the dialog was accepted.
 */
#include "compositions/montage/cutout/TFormCropLayer.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <type_traits>
#include <new>
#include <utility>

#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/GuardedHandler.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/widgets/TZoomBar.h"
#include "platform/win/TRegistry.h"
#include "platform/windows/OwnerCentring.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

// Loading and saving the window placement must use this same key, or a stored placement is not
// found again.
const QString kFormName = QStringLiteral("FormCropLayer");
// The program's number of the selection cursor.
constexpr int kSelectionCursor = 1785;

}  // namespace

// The picture with the outlines being drawn or selected over it.
class TCropView : public TImgView32 {
public:
    using TImgView32::TImgView32;
    // The form fills these four fields and then calls update() on the viewport; changing them
    // alone repaints nothing.
    std::vector<std::vector<QPoint>> Outlines;  // picture corners
    std::vector<QPoint> Open;                   // a polygon still being drawn
    QPoint Hover{-1, -1};                       // where its next edge would end
    bool HasHover = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The picture is painted first, and the outlines go over it with a painter of their own on
        // the same viewport.
        TImgView32::paintEvent(event);
        if (Outlines.empty() && Open.empty())
            return;
        QPainter p(viewport());
        // Points are converted to viewport coordinates before drawing, so the lines stay one pixel
        // wide at any zoom.
        auto toView = [this](const QPoint& pt) { return BitmapToViewport(QPointF(pt)); };
        QPen white(Qt::white, 1), black(Qt::black, 1, Qt::DashLine);
        // A solid white line under a dashed black one stays visible on both light and dark parts
        // of the picture.
        for (const QPen& pen : {white, black}) {
            p.setPen(pen);
            for (const auto& outline : Outlines) {
                QPolygonF poly;
                for (const QPoint& pt : outline)
                    poly << toView(pt);
                p.drawPolygon(poly);
            }
            if (!Open.empty()) {
                QPolygonF line;
                for (const QPoint& pt : Open)
                    line << toView(pt);
                if (HasHover)
                    line << toView(Hover);
                // A polyline is not closed, unlike drawPolygon above, so the unfinished shape
                // shows a gap between its first corner and the mouse.
                p.drawPolyline(line);
            }
        }
    }
};

TFormCropLayer::TFormCropLayer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormCropLayer"));
    setWindowTitle(QStringLiteral("Обрезка слоя"));
    setMinimumSize(800, 600);
    // The controls must exist before the placement is restored: a change of size leads to
    // resizeEvent, which uses ZoomBar.
    BuildControls();
    LoadFromRegistry();
}

TFormCropLayer::~TFormCropLayer() = default;

void TFormCropLayer::BuildControls()
{
    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    root->addLayout(left, 1);
    m_view = new TCropView(this);
    Imaga = m_view;
    Imaga->setObjectName(QStringLiteral("Imaga"));
    Imaga->SetBackground(QColor(0xC0, 0xC0, 0xC0));
    Imaga->SetSmoothDisplay(true);
    Imaga->SetWheelZooms(true);
    // Without tracking, Qt reports moves only while a button is held, and the next edge of a free
    // polygon could not follow the mouse between clicks.
    Imaga->viewport()->setMouseTracking(true);
    left->addWidget(Imaga, 1);
    ZoomBar = new TZoomBar(this);
    // The zoom bar works in percent and the view in factors, hence the 100 in both directions. The
    // limits 1 to 1200 percent here equal 0.01 to 12.0 in the fit function below, so change them
    // together.
    ZoomBar->SetTarget({[this] { return Imaga->Scale() * 100.0; },
                        [this](double z) { Imaga->SetScale(std::clamp(z, 1.0, 1200.0) / 100.0); },
                        [this] {
                            const TBitmap32& b = Imaga->Bitmap();
                            if (b.Empty())
                                return;
                            const QSize v = Imaga->viewport()->size();
                            // The smaller ratio makes the whole picture fit, with 4 pixels left
                            // free each way. A viewport of 804 x 604 and a picture of 1600 x 1000
                            // give min(0.5, 0.6) = 0.5. A viewport under 4 pixels gives a negative
                            // value, which the clamp below raises to 0.01.
                            const double s = std::min(double(v.width() - 4) / b.Width(), double(v.height() - 4) / b.Height());
                            Imaga->SetScale(std::clamp(s, 0.01, 12.0));
                        }});
    ZoomBar->FitButton->setChecked(true);
    left->addWidget(ZoomBar);

    auto* right = new QVBoxLayout;
    root->addLayout(right);
    auto* shapes = new QGroupBox(QStringLiteral("Форма обрезки:"), this);
    auto* shapesLayout = new QVBoxLayout(shapes);
    auto* group = new QButtonGroup(this);
    auto shapeButton = [&](QToolButton*& b, const char* name, const char* text, TCutOutShape tool) {
        b = new QToolButton(shapes);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(b);
        shapesLayout->addWidget(b);
        // clicked comes only from the user; setChecked does not emit it, so BtnRectClick can check
        // a button without calling itself again.
        connect(b, &QToolButton::clicked, this, [this, tool] { BtnRectClick(tool); });
    };
    shapeButton(BtnMagic, "BtnMagic", "Волшебная палочка", TCutOutShape::Magic);
    shapeButton(BtnRect, "BtnRect", "Прямоугольник", TCutOutShape::Rect);
    shapeButton(BtnCircle, "BtnCircle", "Овал", TCutOutShape::Circle);
    shapeButton(BtnPolygon, "BtnPolygon", "Произвольная форма", TCutOutShape::Polygon);
    // Must agree with the starting value of m_tool, since checking the button here does not run
    // BtnRectClick.
    BtnRect->setChecked(true);
    right->addWidget(shapes);

    auto* blur = new QGroupBox(QStringLiteral("Размытие границ:"), this);
    auto* blurLayout = new QVBoxLayout(blur);
    BorderBlurBar = new QSlider(Qt::Horizontal, blur);
    BorderBlurBar->setObjectName(QStringLiteral("BorderBlurBar"));
    BorderBlurBar->setRange(1, 11);
    // Set before valueChanged is connected, so the starting value does not start the blur timer.
    BorderBlurBar->setValue(2);
    blurLayout->addWidget(BorderBlurBar);
    right->addWidget(blur);

    ButtonClear = new QPushButton(QStringLiteral("Сбросить выделение"), this);
    ButtonClear->setObjectName(QStringLiteral("ButtonClear"));
    right->addWidget(ButtonClear);
    right->addStretch(1);
    ButtonApply = new QPushButton(QStringLiteral("Применить"), this);
    ButtonApply->setObjectName(QStringLiteral("ButtonApply"));
    ButtonApply->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    right->addWidget(ButtonApply);
    right->addWidget(ButtonCancel);

    BorderBlurTimer = new QTimer(this);
    BorderBlurTimer->setSingleShot(true);
    // Single shot, restarted by each slider change: the preview is rebuilt once the slider has
    // rested for 300 ms, not at each step of a drag.
    BorderBlurTimer->setInterval(300);

    connect(BorderBlurBar, &QSlider::valueChanged, this, [this] { BorderBlurBarChange(); });
    connect(BorderBlurTimer, &QTimer::timeout, this, Guarded(this, [this] { BorderBlurTimerTimer(); }));
    connect(ButtonClear, &QPushButton::clicked, this, Guarded(this, [this] { DeselectBtnClick(); }));
    connect(ButtonApply, &QPushButton::clicked, this, Guarded(this, [this] {
        // If the cut-out throws, accept() is not reached and the dialog stays open with the
        // selection intact.
        ButtonApplyClick();
        accept();
    }));
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Imaga, &TImgView32::MouseDown, this,
            Guarded(this, [this](Qt::MouseButton b, Qt::KeyboardModifiers, const QPoint& pos) { ImagaMouseDown(b, pos); }));
    connect(Imaga, &TImgView32::MouseMove, this, [this](Qt::MouseButtons, const QPoint& pos) { ImagaMouseMove(pos); });
    connect(Imaga, &TImgView32::MouseUp, this,
            Guarded(this, [this](Qt::MouseButton b, const QPoint& pos) { ImagaMouseUp(b, pos); }));
    connect(Imaga, &TImgView32::DoubleClicked, this, Guarded(this, [this](const QPoint& pos) { ImagaDoubleClick(pos); }));
    connect(Imaga, &TImgView32::MouseWheel, this, [this](bool up, const QPoint&) {
        const double z = Imaga->Scale() * 100.0;
        // Steps are multiplied, so one notch down undoes one notch up: 100 to 120 percent and back
        // to 100. The request goes through the zoom bar instead of setting the view's scale
        // directly.
        ZoomBar->ViewZoomProposed(up ? z * 1.2 : z / 1.2);
    });
}

void TFormCropLayer::LoadFromRegistry()
{
    // Must come before the centring, which replaces the stored position of a window that is not
    // maximized.
    LoadFormPlacement(this, kFormName);
    // The dialog opens in the middle of its screen.
    if (!isMaximized())
        PlaceInScreenMiddle(this);
}

void TFormCropLayer::SaveToRegistry()
{
    SaveFormPlacement(this, kFormName);
}

// Accepting and rejecting both end here, so the placement is saved either way. The timer is
// stopped first so that no late preview runs on a closed dialog.
void TFormCropLayer::done(int r)
{
    BorderBlurTimer->stop();
    SaveToRegistry();
    QDialog::done(r);
}

void TFormCropLayer::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can get further show events; running FormShow again would load the stored selection
    // over the user's changes.
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TFormCropLayer::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    ZoomBar->Refit();
}

void TFormCropLayer::SetCursor() { Imaga->SetCursorId(kSelectionCursor, QCursor(Qt::CrossCursor)); }

// Changing the tool abandons a drag or a half-drawn polygon but keeps the finished selection. The
// button is checked here as well because this method can be called from code, without a click.
void TFormCropLayer::BtnRectClick(TCutOutShape tool)
{
    m_tool = tool;
    m_drag = TDrag::None;
    m_polygon.clear();
    m_view->Open.clear();
    QToolButton* down = tool == TCutOutShape::Magic    ? BtnMagic
                        : tool == TCutOutShape::Circle  ? BtnCircle
                        : tool == TCutOutShape::Polygon ? BtnPolygon
                                                     : BtnRect;
    down->setChecked(true);
    SetCursor();
    Imaga->viewport()->update();
}

void TFormCropLayer::LoadOriginalImage()
{
    Imaga->Bitmap() = Source;
    Imaga->Changed();
}

void TFormCropLayer::SetSelection(const TMontageSelection& selection)
{
    m_selection = selection;
    ImagaSelectionChange();
}

// Loads the original first, so that a picture is there when no selection is stored or the stream
// is refused; a valid selection then replaces it with the preview. Fitting comes last because it
// needs the size of the loaded picture.
void TFormCropLayer::FormShow()
{
    LoadOriginalImage();
    if (!SelectionStream.isEmpty()) {
        TMontageSelection stored;
        QString error;
        if (ReadSelectionStream(SelectionStream, stored, &error)) {
            // The stored points belong to a smaller picture when SelKoef is above 1: with 2.5, a
            // corner at (100, 40) moves to (250, 100). From here on m_selection is in pixels of
            // Source.
            ResizeSelection(stored, SelKoef);
            m_selection = std::move(stored);
            CropSelection();
        } else {
            // A damaged selection is dropped; the whole picture stays.
            SelectionStream.clear();
            MessageBox(this, error, QStringLiteral("Внимание!"), MB_OK | MB_ICONWARNING);
        }
    }
    OldWidth = Imaga->Bitmap().Width();
    OldHeight = Imaga->Bitmap().Height();
    ShowOutlines();
    ZoomBar->FitenButton();
}

// Builds the preview from Source each time, not from the picture on view, so fading and feathering
// do not pile up. With an empty selection it leaves the view as it is; ImagaSelectionChange
// restores the original in that case.
void TFormCropLayer::CropSelection()
{
    if (m_selection.Empty())
        return;
    CropInAction = true;
    // The guard lowers the flag on any way out, also when building the preview throws.
    const auto done = qScopeGuard([this] { CropInAction = false; });
    Imaga->Bitmap() = CutOutPreview(Source, m_selection, BorderBlurBar->value());
    Imaga->Changed();
}

// Called when a drag or a new polygon starts, so the user draws on the unfaded picture. If the
// view already shares its pixels with Source, it shows the original and needs no reload.
void TFormCropLayer::ImagaSelectionChanging()
{
    if (!Imaga->Bitmap().SharesPixelsWith(Source))
        LoadOriginalImage();
}

// The common end of an edit: call it after m_selection has changed, so that the outlines and the
// picture match it again.
void TFormCropLayer::ImagaSelectionChange()
{
    ShowOutlines();
    if (m_selection.Empty())
        LoadOriginalImage();
    else
        CropSelection();
}

// start() on a running timer begins the interval anew, so only the last of several quick changes
// leads to a rebuild.
void TFormCropLayer::BorderBlurBarChange() { BorderBlurTimer->start(); }

void TFormCropLayer::BorderBlurTimerTimer()
{
    if (!m_selection.Empty())
        CropSelection();
}

void TFormCropLayer::ButtonApplyClick()
{
    // A pending blur change needs no preview any more, as the slider is read directly below; a
    // late timeout would put the faded preview over the result.
    BorderBlurTimer->stop();
    // m_selection was already grown by SelKoef in FormShow, so the stream written here holds
    // points in pixels of Source, not of the smaller picture the stored stream was made for.
    SelectionStream = WriteSelectionStream(m_selection);
    Result = CutOutPicture(Source, m_selection, BorderBlurBar->value());
    Imaga->Bitmap() = Result;
    Imaga->Changed();
}

void TFormCropLayer::DeselectBtnClick()
{
    m_selection.Clear();
    m_polygon.clear();
    m_drag = TDrag::None;
    m_view->Open.clear();
    SelectionStream.clear();
    ShowOutlines();
    LoadOriginalImage();
}

void TFormCropLayer::ShowOutlines()
{
    m_view->Outlines.clear();
    // Polygons() returns a copy, so its parts can be moved out without touching m_selection.
    // Shapes of fewer than three points select nothing and are not drawn. A wand area has no
    // polygons and so shows no outline, only the preview.
    for (auto& poly : m_selection.Polygons())
        if (poly.size() >= 3)
            m_view->Outlines.push_back(std::move(poly));
    Imaga->viewport()->update();
}

// Rounds to the nearest pixel corner and clamps to the picture. The upper limits are the width and
// height themselves, not one less: in a picture 100 pixels wide, x = 100 is its right edge. A drag
// that leaves the picture thus stops at its border.
QPoint TFormCropLayer::PicturePoint(const QPoint& viewportPos) const
{
    const QPointF p = Imaga->ViewportToBitmap(QPointF(viewportPos));
    const TBitmap32& b = Source;
    // Outline points lie on pixel corners inside the picture.
    return QPoint(std::clamp(int(std::lround(p.x())), 0, b.Width()), std::clamp(int(std::lround(p.y())), 0, b.Height()));
}

void TFormCropLayer::ImagaMouseDown(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::LeftButton || Source.Empty())
        return;
    const QPoint pt = PicturePoint(pos);
    switch (m_tool) {
    case TCutOutShape::Rect:
    case TCutOutShape::Circle:
        // An existing outline takes the press first; only a press away from its box corners and
        // its inside starts a new shape. The old selection stays in m_selection until the button
        // is released.
        if (GrabSelection(pos))
            break;
        m_drag = TDrag::Draw;
        m_dragStart = pt;
        ImagaSelectionChanging();
        break;
    case TCutOutShape::Polygon:
        // Grabbing is tried only before the first corner. Once a polygon is begun, a press inside
        // the old selection has to add a corner, not move that selection.
        if (m_polygon.empty() && GrabSelection(pos))
            break;
        if (m_polygon.empty())
            ImagaSelectionChanging();
        // A second press on the same spot adds no corner, so repeated clicks cannot bring a
        // polygon up to the three points FinishPolygon asks for.
        if (m_polygon.empty() || m_polygon.back() != pt)
            m_polygon.push_back(pt);
        m_view->Open = m_polygon;
        Imaga->viewport()->update();
        break;
    case TCutOutShape::Magic: {
        const QPointF p = Imaga->ViewportToBitmap(QPointF(pos));
        // The wand needs the pixel under the mouse, not the nearest corner: x = 10.7 lies in pixel
        // 10, while PicturePoint would give corner 11. The point is not clamped, so a click beside
        // the picture yields an empty mask and the old selection stays.
        const QPoint pixel(int(std::floor(p.x())), int(std::floor(p.y())));
        TMontageSelection s;
        s.WandMask = MagicWandMask(Source, pixel);
        if (!s.WandMask.Empty()) {
            m_selection = std::move(s);
            ImagaSelectionChange();
        }
        break;
    }
    }
}

void TFormCropLayer::ImagaMouseMove(const QPoint& pos)
{
    const QPoint pt = PicturePoint(pos);
    if (m_drag == TDrag::Move || m_drag == TDrag::Size) {
        // Each move starts again from the selection as it was at the press and applies the whole
        // distance since then. Rounding errors therefore do not add up over a long drag.
        m_selection = m_dragOrigin;
        if (m_drag == TDrag::Move) {
            MoveOutlines(m_selection, pt - m_dragStart);
        } else {
            const QRect box = OutlineBounds(m_dragOrigin);
            // The corner pressed follows the mouse; the box keeps at least
            // two pixels each way.
            const QPoint grabbed(box.left() + box.right() - m_anchor.x(), box.top() + box.bottom() - m_anchor.y());
            QPoint to = grabbed + (pt - m_dragStart);
            // Keeps the box from collapsing to no width or height, always on the side the corner
            // came from. With the anchor at x = 10 and the corner taken from x = 50, a mouse at 11
            // or 9 gives 12.
            if (std::abs(to.x() - m_anchor.x()) < 2)
                to.setX(m_anchor.x() + (grabbed.x() >= m_anchor.x() ? 2 : -2));
            if (std::abs(to.y() - m_anchor.y()) < 2)
                to.setY(m_anchor.y() + (grabbed.y() >= m_anchor.y() ? 2 : -2));
            // The anchor keeps its side of the box, whichever corner was taken. A corner dragged
            // past it gives a box whose right is less than its left, and this is passed to
            // FitOutlines without being normalized.
            const QRect target(QPoint(grabbed.x() >= m_anchor.x() ? m_anchor.x() : to.x(),
                                      grabbed.y() >= m_anchor.y() ? m_anchor.y() : to.y()),
                               QPoint(grabbed.x() >= m_anchor.x() ? to.x() : m_anchor.x(),
                                      grabbed.y() >= m_anchor.y() ? to.y() : m_anchor.y()));
            FitOutlines(m_selection, box, target);
        }
        // During the drag only the outlines are redrawn; the costlier preview waits for
        // ImagaMouseUp.
        ShowOutlines();
    } else if (m_drag == TDrag::Draw) {
        const QRect r = QRect(m_dragStart, pt).normalized();
        m_view->Open.clear();
        m_view->Outlines = {m_tool == TCutOutShape::Circle ? EllipsePolygon(r) : RectanglePolygon(r)};
        Imaga->viewport()->update();
    } else if (m_tool == TCutOutShape::Polygon && !m_polygon.empty()) {
        m_view->Hover = pt;
        m_view->HasHover = true;
        Imaga->viewport()->update();
    }
}

void TFormCropLayer::ImagaMouseUp(Qt::MouseButton button, const QPoint& pos)
{
    if (button != Qt::LeftButton || m_drag == TDrag::None)
        return;
    const TDrag drag = m_drag;
    // Cleared before the selection is processed, so the drag is over even if rebuilding the
    // preview throws.
    m_drag = TDrag::None;
    if (drag != TDrag::Draw) {
        ImagaSelectionChange();
        return;
    }
    const QPoint pt = PicturePoint(pos);
    // The outline runs round the pixels between the two corners.
    const QRect r(QPoint(std::min(m_dragStart.x(), pt.x()), std::min(m_dragStart.y(), pt.y())),
                  QPoint(std::max(m_dragStart.x(), pt.x()) - 1, std::max(m_dragStart.y(), pt.y()) - 1));
    // The limit holds for each direction: a drag 1 pixel wide and 200 high also counts as a click.
    if (r.width() < 2 || r.height() < 2) {
        // A plain click drops the selection.
        m_selection.Clear();
    } else {
        m_selection.Clear();
        m_selection.AddPolygon(m_tool == TCutOutShape::Circle ? EllipsePolygon(r) : RectanglePolygon(r));
    }
    ImagaSelectionChange();
}

// Decides whether a press takes hold of the existing outlines, and if so records the start of the
// drag for ImagaMouseMove. It returns false with nothing changed when there are no polygons, as
// with a wand area, or when the press misses; the caller may then begin a new shape.
bool TFormCropLayer::GrabSelection(const QPoint& viewportPos)
{
    if (!m_selection.HasPolygons())
        return false;
    const QRect box = OutlineBounds(m_selection);
    const QPointF at = Imaga->ViewportToBitmap(QPointF(viewportPos));
    // A corner of the box within a few screen pixels sizes the selection.
    const QPoint corners[4] = {box.topLeft(), QPoint(box.right(), box.top()), box.bottomRight(),
                               QPoint(box.left(), box.bottom())};
    // Corners are tested before the inside, because those of an ellipse's box lie outside its
    // outline. The distance is measured in the viewport, so the 6 pixel reach is the same at any
    // zoom.
    for (int i = 0; i < 4; ++i) {
        const QPointF c = Imaga->BitmapToViewport(QPointF(corners[i]));
        if (std::abs(c.x() - viewportPos.x()) <= 6 && std::abs(c.y() - viewportPos.y()) <= 6) {
            m_drag = TDrag::Size;
            // The corners are listed clockwise from the top left, so two steps on is the opposite
            // one: taking corner 3 (bottom left) fixes corner 1 (top right).
            m_anchor = corners[(i + 2) % 4];
            m_dragStart = PicturePoint(viewportPos);
            m_dragOrigin = m_selection;
            ImagaSelectionChanging();
            return true;
        }
    }
    if (!OutlineContains(m_selection, at))
        return false;
    m_drag = TDrag::Move;
    m_dragStart = PicturePoint(viewportPos);
    m_dragOrigin = m_selection;
    ImagaSelectionChanging();
    return true;
}

void TFormCropLayer::ImagaDoubleClick(const QPoint&)
{
    if (m_tool == TCutOutShape::Polygon)
        FinishPolygon();
}

void TFormCropLayer::FinishPolygon()
{
    std::vector<QPoint> poly;
    // Swapping empties m_polygon at once, so the next press starts a new polygon whether or not
    // this one is kept.
    poly.swap(m_polygon);
    m_view->Open.clear();
    m_view->HasHover = false;
    // Fewer than three corners make no area: the old selection stays.
    if (poly.size() >= 3) {
        m_selection.Clear();
        m_selection.AddPolygon(poly);
    }
    // Needed even when the polygon was dropped: the first corner had switched the view to the
    // original picture, and this brings back the preview of the old selection.
    ImagaSelectionChange();
}

// Returns true only with a finished picture; on false, result has not been written to. That covers
// a cancelled dialog, a refused stream and, without a window, a lack of memory.
bool TCropLayerCutOut::Run(const TTagBitmap& record, const TBitmap32& source, bool showModal, TCutOutResult& result)
{
    if (!showModal) {
        // The stored selection cut out at once: the dialog's apply step
        // without a window, also for the full-size render (which reports a
        // failed cut-out and puts the montage back).
        TBitmap32 out;
        try {
            if (!CutOutFromStream(source, record.SelectionStream, record.SelKoef, record.BorderBlurBarPosition, out))
                return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
        result.Picture = std::move(out);
        // The selection goes back exactly as stored, not grown, so it still belongs together with
        // the record's SelKoef.
        result.SelectionStream = record.SelectionStream;
        result.BorderBlurBarPosition = record.BorderBlurBarPosition;
        return true;
    }
    TFormCropLayer dialog(m_parent);
    dialog.Source = source;
    dialog.SelectionStream = record.SelectionStream;
    dialog.SelKoef = record.SelKoef;
    // A position below 1 is outside the slider's range and leaves its starting value of 2.
    if (record.BorderBlurBarPosition >= 1)
        dialog.BorderBlurBar->setValue(record.BorderBlurBarPosition);
    // Setting the slider may have started the timer. FormShow builds the first preview with this
    // position anyway, so the extra rebuild is called off.
    dialog.BorderBlurTimer->stop();
    dialog.SetCursor();
    if (ExecDialog(dialog) != QDialog::Accepted || dialog.Result.Empty())
        return false;
    result.Picture = dialog.Result;
    result.SelectionStream = dialog.SelectionStream;
    result.BorderBlurBarPosition = dialog.BorderBlurBar->value();
    return true;
}
