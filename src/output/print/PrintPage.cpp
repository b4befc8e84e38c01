/*
 * Runs the page preview on which photos are placed, fitted, turned and prepared for printing. The
 * page is the view's bitmap, and the photos, the margin lines and the selection frame are layers
 * over it. Photos enter through AddImgToPrintImg, are loaded by LoadPhoto as small screen copies,
 * and are read at full size by ReloadForPrint. Commands act on m_selection, then refresh the
 * margin colours and after them the interface state, which is derived from those colours. Layers
 * are held by plain pointers in several members and sets, so each deletion must clear these first.
 */
#include "output/print/PrintPage.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPen>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "document/layers/ImageLayer.h"
#include "document/open/FileMessages.h"
#include "document/raw/TFormOpenRAW.h"
#include "output/print/PhotoCopies.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"

namespace {

int RoundEven(double v) { return int(std::nearbyint(v)); }

// The selection frame of the page: the platform's frame with the size label.
class TPageRubberband : public TVqRubberbandLayer {
public:
    using TVqRubberbandLayer::TVqRubberbandLayer;
    // Runs after the frame has painted itself, so the label lies on top of it.
    std::function<void(TBitmap32&, const TLayerMapping&)> Extra;
    void Paint(TBitmap32& buffer, const TLayerMapping& mapping) override
    {
        TVqRubberbandLayer::Paint(buffer, mapping);
        if (Extra)
            Extra(buffer, mapping);
    }
};

// A4 when no paper format is selected, so the page still shows.
const TPageFormat& BuiltInA4()
{
    // Static, because ResizePage holds it by reference.
    static const TPageFormat a4 = [] {
        TPageFormat f;
        f.FormatGroup = 6;
        f.FormatName = QStringLiteral("A4");
        f.PageUnits = TPageUnits::puMm;
        f.PageWidth = 210;
        f.PageHeight = 297;
        f.PageDpi = 300;
        return f;
    }();
    return a4;
}

bool IsRawName(const QString& fileName)
{
    // The question is put as an extension with its dot, and only the last suffix counts; the file
    // itself is not opened.
    return TMainForm::GetTypeRAW(QStringLiteral(".") + QFileInfo(fileName).suffix()) != 0;
}

}  // namespace

// The margin layer refuses hits, so presses reach the photos beneath it even though it is raised
// above them.
bool TFieldLayer::HitTest(double x, double y) const
{
    (void)TPositionedLayer::HitTest(x, y);
    return false;
}

TPrintPage::TPrintPage(TImgView32* view, QObject* parent) : QObject(parent), PrintImg(view)
{
    RawTempFolder = GetUserDataPath(QStringLiteral("/PrintRAWTempFolder/"));
    // Leftovers of an earlier run go first, so DevelopRaw normally starts its numbering at 0.png
    // again.
    ClearRawTempFolder();
    FieldLayer = new TFieldLayer(&PrintImg->Layers());
    FieldLayer->Tag = kFieldLayerTag;
    FieldLayer->Scaled = true;
    FieldLayer->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
    // The margin lines are drawn as part of this layer's paint, which also rechecks the photos'
    // edges during a drag.
    FieldLayer->OnPaint = [this](TCustomLayer*, TBitmap32& buffer, const TLayerMapping& mapping) {
        PaintSimpleCrop(buffer, mapping);
    };
    FieldLayer->SendToBack();
    // Errors are reported here, never carried into the view's event handling.
    connect(PrintImg, &TImgView32::MouseDown, this, [this](Qt::MouseButton b, Qt::KeyboardModifiers, const QPoint& p) {
        DeliverReportingErrors([&] {
            ViewMouseDown(b, p);
            return true;
        });
    });
    connect(PrintImg, &TImgView32::MouseUp, this, [this](Qt::MouseButton b, const QPoint& p) {
        DeliverReportingErrors([&] {
            ViewMouseUp(b, p);
            return true;
        });
    });
}

TPrintPage::~TPrintPage()
{
    // The developed RAW pictures end with the page, so a layer naming one of them cannot be read
    // again afterwards.
    ClearRawTempFolder();
}

void TPrintPage::ClearRawTempFolder() const
{
    // This guard matters: QDir takes an empty path for the working directory, and the loop below
    // would delete the files there.
    if (RawTempFolder.isEmpty())
        return;
    QDir dir(RawTempFolder);
    // Only the files this page wrote live here; links are removed, never followed.
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        QFile::remove(fi.absoluteFilePath());
}

// ---- page and margins ----------------------------------------------------

void TPrintPage::ResizePage()
{
    // Lays the page out for the present view and paper, then carries margins and photos over to
    // the new scale. It has to run after a change of the format, the orientation, a margin or the
    // view's size.
    const TPageFormat& f = Format ? *Format : BuiltInA4();
    const QSize vs = PrintImg->viewport()->size();
    const TPageLayout l = LayoutPage(vs.width(), vs.height(), f.PageWidth, f.PageHeight, Landscape);
    ScaleKoef = l.ScaleKoef;
    PageW = l.PageW;
    PageH = l.PageH;
    TBitmap32& page = PrintImg->Bitmap();
    // At least one pixel per side, as the layout gives 0 x 0 for a view without room or a paper
    // without size.
    page.SetSize(std::max(1, l.BitmapW), std::max(1, l.BitmapH));
    page.Clear(0xFFFFFFFFu);
    PrintImg->Changed();
    FieldLayer->SetLocation({0, 0, PageW, PageH});
    FieldLayer->SetLocation(MarginRect(PageW, PageH, ScaleKoef, FieldLeft, FieldTop, FieldRight, FieldBottom));
    FieldLayer->SendToBack();

    const std::vector<TImageLayer*> photos = PhotoLayers();
    // A lone fitted photo on a free page is fitted to the new margins instead of being scaled, so
    // it follows a change of paper shape. It must be selected first, since the fit command works
    // on the selection.
    if (ActiveComposition.isEmpty() && !LoadFromMainForm && photos.size() == 1 && Fited(photos[0])) {
        SetSelection(photos[0]);
        FitLayerBtnClick();
    } else if (ScaleKoef != 0 && OldScaleKoef != 0) {
        // Positions are in preview pixels, so the ratio of the scales keeps their millimetres:
        // from scale 2 to 3 a photo spanning 100 to 300 moves to 150 to 450.
        const double k = ScaleKoef / OldScaleKoef;
        for (TImageLayer* p : photos) {
            const TLayerRect r = p->Location();
            p->SetLocation({r.Left * k, r.Top * k, r.Right * k, r.Bottom * k});
        }
    }
    // Stored after the photos have moved; a value of 0 marks that there was no earlier layout, and
    // nothing is scaled then.
    OldScaleKoef = ScaleKoef;
    // Selecting the same layer again makes the frame take up the photo's new rectangle.
    SetSelection(m_selection);
    PaintFieldCrop0();
    UpdateInterface();
    PrintImg->viewport()->update();
}

TLayerRect TPrintPage::MarginRectangle() const { return FieldLayer->Location(); }

void TPrintPage::PaintFieldCrop0()
{
    // The colours are rebuilt from nothing each time, so an edge returns to normal once no photo
    // reaches it.
    FieldColor = FieldColorL = FieldColorR = FieldColorT = FieldColorB = kFieldColorNormal;
    std::vector<TLayerRect> rects;
    for (TImageLayer* p : PhotoLayers())
        rects.push_back(p->Location());
    const TEdgeFlags e = EdgesReached(MarginRectangle(), rects);
    if (e.Left)
        FieldColorL = kFieldColorReached;
    if (e.Top)
        FieldColorT = kFieldColorReached;
    if (e.Right)
        FieldColorR = kFieldColorReached;
    if (e.Bottom)
        FieldColorB = kFieldColorReached;
}

void TPrintPage::PaintSimpleCrop(TBitmap32& buffer, const TLayerMapping& mapping)
{
    // The last published state is compared with the colours just computed, because a drag can
    // reach or leave a margin without a command having run. The timer is bound to this object, so
    // a destroyed page gets no late call.
    const bool wasWarning = m_state.WarningVisible;
    PaintFieldCrop0();
    const bool warning = FieldColorL == kFieldColorReached || FieldColorT == kFieldColorReached ||
                         FieldColorR == kFieldColorReached || FieldColorB == kFieldColorReached;
    if (warning != wasWarning)  // the window's controls change after this paint, never during it
        QTimer::singleShot(0, this, [this] {
            DeliverReportingErrors([this] {
                UpdateInterface();
                return true;
            });
        });

    const TLayerRect m = FieldLayer->GetAdjustedLocation(mapping);
    // The lines span the whole page, past the corners of the margin rectangle, so the page's own
    // corners are mapped as well.
    const QPointF p0 = mapping.ToBuffer(0, 0);
    const QPointF p1 = mapping.ToBuffer(PrintImg->Bitmap().Width(), PrintImg->Bitmap().Height());
    QImage image = buffer.ImageView();
    QPainter painter(&image);
    const auto line = [&](TColor32 c, const QPointF& a, const QPointF& b) {
        QPen pen(QColor::fromRgba(c));
        pen.setWidth(1);
        pen.setCapStyle(Qt::FlatCap);
        // Ten pixels of colour, ten clear, the pattern entered two pixels in.
        pen.setDashPattern({10, 10});
        pen.setDashOffset(2);
        painter.setPen(pen);
        painter.drawLine(a, b);
    };
    // Rounding places the one-pixel lines on whole pixel positions.
    const double top = std::round(m.Top), left = std::round(m.Left);
    const double bottom = std::round(m.Bottom), right = std::round(m.Right);
    line(FieldColorT, {p0.x(), top}, {p1.x(), top});
    line(FieldColorL, {left, p0.y()}, {left, p1.y()});
    line(FieldColorB, {p0.x(), bottom}, {p1.x(), bottom});
    line(FieldColorR, {right, p0.y()}, {right, p1.y()});
}

bool TPrintPage::IsImageLayer(const TCustomLayer* layer) const
{
    // Null gives false, so callers can pass the result of a dynamic_cast without testing it first.
    // Both frames and the margin layer are ruled out by identity.
    return layer && layer != RBLayer && layer != RBLayerEnter && layer != FieldLayer &&
           dynamic_cast<const TImageLayer*>(layer) != nullptr;
}

bool TPrintPage::IsPlaceholder(const TImageLayer* layer) const
{
    // A placeholder is known by its file name alone, so giving it another name turns it into a
    // photo. With no placeholder name set there are none; otherwise unnamed layers would match.
    return layer && !ZaglushkaFN.isEmpty() && layer->FileName() == ZaglushkaFN;
}

std::vector<TImageLayer*> TPrintPage::PhotoLayers() const
{
    // Built in layer order from the bottom up. It is a separate list, so callers may reorder or
    // delete layers while walking it, but must not touch an entry they have deleted.
    std::vector<TImageLayer*> out;
    TLayerCollection& layers = PrintImg->Layers();
    for (int i = 0; i < layers.Count(); ++i)
        if (IsImageLayer(layers.Items(i)))
            out.push_back(static_cast<TImageLayer*>(layers.Items(i)));
    return out;
}

// The mark is kept by address. It has to be erased before the layer is deleted, or a new layer at
// the same address would inherit it.
void TPrintPage::SetFited(const TImageLayer* layer, bool on)
{
    if (on)
        m_fited.insert(layer);
    else
        m_fited.erase(layer);
}

void TPrintPage::SetSelection(TPositionedLayer* layer)
{
    // Callers pass remembered pointers, as AllFit and ResizePage do; one no longer among the
    // layers is treated as no selection.
    if (layer && !PrintImg->Layers().Contains(layer))
        layer = nullptr;
    // The frame is first detached, hidden and closed to the mouse, which is also the final state
    // when nothing is selected.
    if (RBLayer) {
        RBLayer->SetChildLayer(nullptr);
        RBLayer->SetVisible(false);
        RBLayer->SetLayerOptions(RBLayer->LayerOptions() & ~LOB_MOUSE_EVENTS);
        PrintImg->viewport()->update();
    }
    m_selection = layer;
    if (!layer)
        return;
    // One frame serves for each selection in turn: it is created on first use and from then on
    // only raised and given another child.
    if (RBLayer) {
        RBLayer->BringToFront();
    } else {
        auto* rb = new TPageRubberband(&PrintImg->Layers());
        rb->MinWidth = 1.0;
        rb->MinHeight = 1.0;
        rb->Extra = [this](TBitmap32& buffer, const TLayerMapping& mapping) { SelectionPaint(buffer, mapping); };
        rb->OnResizing = [this](TRubberbandLayer* s, const TLayerRect& o, TLayerRect& n, TDragState d,
                                Qt::KeyboardModifiers k) { SelectionResizing(s, o, n, d, k); };
        // Tag 1 stands for a press in progress. SelectionPaint shows the size label only then, and
        // ViewMouseUp sets it back to 0.
        rb->OnMouseDown = [this](TCustomLayer* l, Qt::MouseButton, Qt::KeyboardModifiers, QPointF) {
            l->Tag = 1;
            m_rbDragging = true;
        };
        RBLayer = rb;
    }
    RBLayer->SetChildLayer(layer);
    // Undoes the hiding done above for a reused frame.
    RBLayer->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
}

void TPrintPage::SelectionResizing(TRubberbandLayer* sender, const TLayerRect& oldRect, TLayerRect& newRect,
                                   TDragState state, Qt::KeyboardModifiers)
{
    TPositionedLayer* child = sender->ChildLayer();
    // The margins cannot be dragged: the proposal is replaced by the old rectangle.
    if (child == FieldLayer) {
        newRect = oldRect;
        return;
    }
    // Records whether this step left the rectangle as it was. Together with an active template
    // that switches the photo's composition mode on, while a real change switches it off.
    CompNoChange = newRect == oldRect;
    auto* photo = dynamic_cast<TImageLayer*>(child);
    if (photo)
        photo->CompositionMode = !ActiveComposition.isEmpty() && CompNoChange;
    if (state == TDragState::Move)
        PrintImg->viewport()->setCursor(Qt::SizeAllCursor);
    const bool resize = state != TDragState::None && state != TDragState::Move;
    if (NotPropChecked) {
        if (photo) {
            // The crop is computed from the layer's location, so the proposed rectangle is lent to
            // the photo for the calculation and taken back. At this point it is still only a
            // proposal.
            const TLayerRect kept = photo->Location();
            photo->SetLocation(newRect);
            photo->CalcAutoCrop(photo->CompositionMode);
            photo->SetLocation(kept);
            if (resize)
                m_resized.insert(photo);
            else
                m_resized.erase(photo);
        }
        return;
    }
    if (resize) {
        if (photo)
            m_resized.insert(photo);
        // newRect is passed by reference, so this replaces what the frame will apply. The mark in
        // m_resized tells ViewMouseUp to repaint the photo when the button is released.
        newRect = ProportionalResize(oldRect, newRect, state);
    } else if (state == TDragState::None && photo) {
        m_resized.erase(photo);
    }
}

void TPrintPage::SelectionPaint(TBitmap32& buffer, const TLayerMapping& mapping)
{
    if (!RBLayer || RBLayer->Tag != 1 || !RBLayer->Visible())
        return;
    const TLayerRect r = RBLayer->GetAdjustedLocation(mapping);
    const double scale = mapping.Scale > 0 ? mapping.Scale : 1.0;
    // Dividing by the view's scale returns to page pixels before going to millimetres: 400 pixels
    // at zoom 2 are 200 on the page, and with ScaleKoef 2 the label says 100.
    const QString text = SizeLabelText(r.Width() / scale, r.Height() / scale, ScaleKoef, SM_Checked);
    // Measured on the screen size, so the text grows with the zoom.
    const int size = SizeLabelFontSize(r.Width(), r.Height());
    if (size <= 0)
        return;
    QImage image = buffer.ImageView();
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(size);
    painter.setFont(font);
    const QFontMetrics fm(font);
    const double x0 = r.Right - fm.horizontalAdvance(text), y0 = r.Bottom - fm.height();
    // The text is drawn in by a hundredth of its own coordinates, so x0 of 500 moves 5 pixels
    // left.
    const int tx = int(x0) - RoundEven(x0 * 0.01), ty = int(y0) - RoundEven(y0 * 0.01);
    // The black band under the text, at master alpha 100.
    painter.fillRect(QRectF(r.Left, ty, r.Width(), r.Bottom - ty), QColor(0, 0, 0, 100));
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(QPointF(tx, ty + fm.ascent()), text);
}

TPrintInterfaceState TPrintPage::UpdateInterface()
{
    // The state is computed from the layers, the selection and the margin colours. PaintFieldCrop0
    // must therefore run first where photos have moved, or the warning reflects their former
    // places.
    TPrintInterfaceState s;
    const std::vector<TImageLayer*> photos = PhotoLayers();
    s.ListLblVisible = photos.empty();
    s.SelectionCommands = m_selection != nullptr;
    auto* photo = dynamic_cast<TImageLayer*>(m_selection);
    // A placeholder can be selected and deleted, but it does not enable the commands meant for
    // photos.
    s.PhotoCommands = photo && IsImageLayer(photo) && !IsPlaceholder(photo);
    s.WarningVisible = FieldColorL == kFieldColorReached || FieldColorT == kFieldColorReached ||
                       FieldColorR == kFieldColorReached || FieldColorB == kFieldColorReached;
    s.OffsetsEnabled = !ActiveComposition.isEmpty();
    NotPropChecked = !FitChecked;
    for (TImageLayer* p : photos)
        p->CompositionMode = !ActiveComposition.isEmpty() && CompNoChange;
    // Stored before the signal, so the next paint compares its warning with this state.
    m_state = s;
    Q_EMIT InterfaceChanged();
    return s;
}

// ---- photos ----------------------------------------------------------------

void TPrintPage::ShowCannotOpen(const QString& fileName)
{
    MessageBox(DialogParent, CannotOpenFileMessage(fileName), QStringLiteral("Внимание!"), MB_OK | MB_ICONERROR);
}

QString TPrintPage::DevelopRaw(const QString& fileName, bool& cancelled)
{
    cancelled = false;
    TFormOpenRAW dialog(DialogParent);
    dialog.RAWOpening = TRAWOpeningFor::rawofSimple;
    // A file the dialog cannot open counts as cancelled too. An empty result with cancelled false
    // means the PNG could not be saved; AddImgToPrintImg treats both alike.
    if (!dialog.OpenFile(fileName, false) || dialog.ShowModal() != mrOk) {
        cancelled = true;
        return QString();
    }
    QDir().mkpath(RawTempFolder);
    // Kept as PNG under a name that says so: loaders go by the extension.
    for (int n = 0;; ++n) {
        const QString name = QDir(RawTempFolder).filePath(QString::number(n) + QStringLiteral(".png"));
        // Names in use are skipped, because layers refer to their developed picture by file name
        // and print from it later.
        if (QFileInfo::exists(name))
            continue;
        if (!SaveBitmap32ToFile(dialog.Bitmap(), name))
            return QString();
        return name;
    }
}

void TPrintPage::SetupPhotoLayer(TImageLayer* layer)
{
    // Shared by photos, placeholders and duplicates, so they react to the mouse alike: pressing
    // one selects it.
    layer->AutoCrop = true;
    layer->Bitmap().SetDrawMode(TDrawMode::dmBlend);
    layer->Cropped = true;
    layer->Scaled = true;
    layer->IsClipart = false;
    layer->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
    layer->OnMouseDown = [this](TCustomLayer* l, Qt::MouseButton, Qt::KeyboardModifiers, QPointF) {
        SetSelection(static_cast<TPositionedLayer*>(l));
        UpdateInterface();
    };
}

// Loads the layer's picture. The view draws from the 800 x 800 copy; the
// file is read again at full size only for printing.
bool TPrintPage::LoadPhoto(TImageLayer* layer, bool fromMemory)
{
    // For the screen, one decoding fills both held bitmaps with separate copies. Pictures from
    // memory already have theirs, and printing reads the file instead.
    if (!fromMemory && !layer->ForPrint) {
        auto copy = std::make_unique<TBitmap32>();
        QString error;
        if (!LoadPrintCopy(layer->FileName(), *copy, &error))
            return false;
        layer->ReSourceBitmap = std::make_unique<TBitmap32>(*copy);
        layer->ReSourceLittleBitmap = std::move(copy);
    }
    // True makes the layer use the bitmaps it holds. It is false only for a file being read for
    // printing.
    layer->LoadReSource = fromMemory || !layer->ForPrint;
    layer->RepaintBitmap(true);
    // Success needs no load error, a known size and, where held bitmaps are used, the one
    // required: ReSourceBitmap for printing, ReSourceLittleBitmap for the screen.
    return layer->LoadError().isEmpty() && layer->LoadOriginalW > 0 && layer->LoadOriginalH > 0 &&
           !(layer->LoadReSource && !(layer->ForPrint ? layer->ReSourceBitmap : layer->ReSourceLittleBitmap));
}

TImageLayer* TPrintPage::FirstPlaceholder() const
{
    for (TImageLayer* p : PhotoLayers())
        if (IsPlaceholder(p))
            return p;
    return nullptr;
}

// Adds or refills photo layers and returns the last one that worked, or null. A duplicate, the
// main form's picture, a dragged file and a placeholder each mean a single pass; otherwise the
// names from SelectedFiles are used. Negative x and y mean that there is no drop point.
TImageLayer* TPrintPage::AddImgToPrintImg(bool dublicate, int x, int y)
{
    const bool dragged = CurAddedDragFileCount > 0 && AddedDragInAir;
    TImageLayer* result = nullptr;
    // Each way out goes through here. Zaglushka and LoadFromMainForm apply to one call, and left
    // set they would make the next call add the wrong thing.
    const auto finish = [&] {
        if (result)
            UpdateInterface();
        PrintImg->viewport()->update();
        Zaglushka = false;
        if (!LoadFromMainForm && !PrintProcessed)
            PrintImg->setFocus();
        LoadFromMainForm = false;
        FieldLayer->BringToFront();
        PaintFieldCrop0();
        UpdateInterface();
    };
    // A dropped item that is no file or has no image extension is passed over without a message.
    if (dragged && (!QFileInfo(CurAddedDragFileName).isFile() || !IsOpenableImageName(CurAddedDragFileName))) {
        finish();
        return nullptr;
    }
    CompNoChange = CompNoChange || RBLayerEnter != nullptr;
    TImageLayer* hover = HoverPhoto();
    const bool single = LoadFromMainForm || dublicate || dragged || Zaglushka;
    const QStringList selected = single || !SelectedFiles ? QStringList() : SelectedFiles();
    const int count = single ? 1 : int(selected.size());
    auto* selectedPhoto = dynamic_cast<TImageLayer*>(m_selection);
    if (dublicate && !(selectedPhoto && IsImageLayer(selectedPhoto))) {
        finish();
        return nullptr;
    }
    const bool templateActive = !ActiveComposition.isEmpty();

    for (int i = 0; i < count; ++i) {
        QString file;
        if (!dublicate && !LoadFromMainForm && !Zaglushka) {
            file = dragged ? CurAddedDragFileName : selected[i];
            if (IsRawName(file)) {
                bool cancelled = false;
                const QString developed = DevelopRaw(file, cancelled);
                if (cancelled || developed.isEmpty()) {
                    // Counts the files after this one: at i = 2 of 5 there are 2. Answering no
                    // ends the loop but keeps the photos already added, and with none left the
                    // question is not asked.
                    const int left = count - 1 - i;
                    if (left > 0 &&
                        MessageBox(DialogParent,
                                   QStringLiteral("Хотите добавить оставшиеся файлы(%1)?").arg(left),
                                   QStringLiteral("Внимание!"), MB_YESNO | MB_ICONQUESTION) != IDYES)
                        break;
                    continue;
                }
                file = developed;
            }
        }

        // The target layer.
        TImageLayer* layer = nullptr;
        // The photo under the pointer is refilled first; in a template the selected placeholder
        // comes next, then the first one found. Only without any of these is a new layer made, and
        // a duplicate never refills one here.
        bool refilled = false;
        if (hover && !dublicate) {
            layer = hover;
            refilled = true;
        } else if (templateActive && !dublicate) {
            auto* sel = dynamic_cast<TImageLayer*>(m_selection);
            layer = IsPlaceholder(sel) ? sel : FirstPlaceholder();
            // The frame lets go of the placeholder before its content changes; it is selected
            // again at the end.
            if (layer == sel && layer)
                SetSelection(nullptr);
            refilled = layer != nullptr;
        }
        const TLayerRect keptRect = layer ? layer->Location() : TLayerRect{};
        bool fresh = false;
        if (!layer) {
            layer = new TImageLayer(&PrintImg->Layers());
            fresh = true;
        }
        if (refilled)
            layer->LoadReSource = false;
        layer->ForPrint = false;

        if (dublicate) {
            TImageLayer* from = selectedPhoto;
            SetupPhotoLayer(layer);
            layer->SetLocation(from->Location());
            // The bitmaps are copied, not shared, so either layer can be reloaded or deleted
            // without affecting the other.
            if (from->ReSourceBitmap)
                layer->ReSourceBitmap = std::make_unique<TBitmap32>(*from->ReSourceBitmap);
            if (from->ReSourceLittleBitmap)
                layer->ReSourceLittleBitmap = std::make_unique<TBitmap32>(*from->ReSourceLittleBitmap);
            layer->CopyFrom(from, true);
            layer->LoadReSource = true;
            layer->RepaintBitmap(true);
            layer->SetFlipVert(from->FlipVert());
            layer->SetFlipHoriz(from->FlipHoriz());
            // Set once more after the copy and the mirrors, so the rectangle is the source's
            // whatever those calls did to it.
            layer->SetLocation(from->Location());
            layer->RepaintBitmap(false);
            // A duplicate of a memory picture must also print from memory, since it has no file of
            // its own to rely on.
            if (m_fromMemory.count(from))
                m_fromMemory.insert(layer);
            // In a template the duplicate takes over the first empty cell, with its rectangle and
            // number, and the placeholder is deleted. On a free page, or with no cell left, it is
            // shifted aside from its source.
            TImageLayer* cell = templateActive ? FirstPlaceholder() : nullptr;
            if (cell) {
                layer->SetLocation(cell->Location());
                layer->PorNo = cell->PorNo;
                m_fited.erase(cell);
                PrintImg->Layers().Delete(cell);
            } else {
                layer->SetLocation(DuplicateRect(layer->Location(), PageW, PageH));
            }
        } else if (fresh) {
            SetupPhotoLayer(layer);
            bool fromMemory = false;
            if (LoadFromMainForm && MainPicture && !MainPicture->Empty()) {
                // The full picture is kept for printing and a reduced one for the screen, so later
                // changes in the main window do not reach this photo.
                layer->ReSourceBitmap = std::make_unique<TBitmap32>(*MainPicture);
                layer->ReSourceLittleBitmap = std::make_unique<TBitmap32>();
                MakePrintCopy(*MainPicture, *layer->ReSourceLittleBitmap);
                layer->SetFileName(MainPictureName);
                fromMemory = true;
            } else if (Zaglushka) {
                layer->SetFileName(ZaglushkaFN);
            } else {
                layer->SetFileName(file);
            }
            // The first rectangle: the picture's proportions, longest side 1024.
            layer->SetLocation({0, 0, 1024, 1024});
            if (!LoadPhoto(layer, fromMemory)) {
                // The name is copied out first, because the layer is gone by the time the message
                // is shown. The remaining files are still tried.
                const QString name = layer->FileName();
                PrintImg->Layers().Delete(layer);
                ShowCannotOpen(name);
                continue;
            }
            if (fromMemory)
                m_fromMemory.insert(layer);
            const double pw = layer->LoadOriginalW, ph = layer->LoadOriginalH;
            if (LoadFromMainForm) {
                const TLayerRect m = MarginRectangle();
                // One pixel inside the margins: exactly on them, the photo would count as touching
                // and colour the edges as reached.
                layer->SetLocation({m.Left + 1, m.Top + 1, m.Right - 1, m.Bottom - 1});
            } else {
                // One coordinate above -1 is enough to count as a drop point, which is then
                // converted from the view to page coordinates.
                const bool hasPoint = x > -1 || y > -1;
                const QPointF p = hasPoint ? PrintImg->ViewportToBitmap(QPointF(x, y)) : QPointF();
                layer->SetLocation(FirstPhotoRect(pw, ph, PageW, PageH, hasPoint, p.x(), p.y()));
            }
        } else {
            // A placeholder or a photo refilled with the new file; its rectangle stays.
            const TLayerRect kept = layer->Location();
            layer->SetFileName(Zaglushka ? ZaglushkaFN : file);
            // The layer now comes from a file, so printing must no longer look for its picture in
            // memory.
            m_fromMemory.erase(layer);
            if (!LoadPhoto(layer, false)) {
                // Before the layer is deleted, the hover frame, the fitted mark and the selection
                // let go of it.
                if (layer == hover)
                    RemoveHoverFrame();
                m_fited.erase(layer);
                if (m_selection == layer)
                    SetSelection(nullptr);
                const QString name = layer->FileName();
                PrintImg->Layers().Delete(layer);
                // This local was read before the loop, so it needs clearing separately, or the
                // next file would be loaded into a deleted layer.
                hover = nullptr;
                ShowCannotOpen(name);
                continue;
            }
            layer->SetLocation(kept);
        }

        layer->AutoCrop = true;
        layer->CalcAutoCrop(layer->CompositionMode);
        layer->RepaintBitmap(false);
        if (refilled)
            layer->SetLocation(keptRect);
        // Only a layer without a number gets the next one; a refilled cell or a duplicate in a
        // cell keeps the cell's.
        if (layer->PorNo == 0)
            layer->PorNo = ++MaxPorNo;
        SetSelection(layer);
        const bool onPhoto = refilled && layer == hover;
        // With proportions kept the new photo is fitted at once. A picture from the main form is
        // fitted either way, as it was given the whole margin rectangle.
        if (!NotPropChecked || (LoadFromMainForm && fresh) ||
            (onPhoto && !NotPropChecked && !IsPlaceholder(layer) && templateActive))
            FitLayer(layer, true);
        result = layer;
    }
    finish();
    return result;
}

TImageLayer* TPrintPage::AddPlaceholderLayer()
{
    auto* layer = new TImageLayer(&PrintImg->Layers());
    SetupPhotoLayer(layer);
    layer->ForPrint = false;
    layer->SetFileName(ZaglushkaFN);
    // A square for loading only: on success the layer is returned with it, and its place on the
    // page is still to be set.
    layer->SetLocation({0, 0, 1024, 1024});
    if (ZaglushkaFN.isEmpty() || !LoadPhoto(layer, false)) {
        PrintImg->Layers().Delete(layer);
        ShowCannotOpen(ZaglushkaFN);
        return nullptr;
    }
    layer->AutoCrop = true;
    layer->PorNo = ++MaxPorNo;
    FieldLayer->BringToFront();
    return layer;
}

void TPrintPage::DeletePhotoLayer(TImageLayer* layer)
{
    // Asked before the pointer is used, so a layer already deleted is ignored.
    if (!layer || !PrintImg->Layers().Contains(layer))
        return;
    // The selection, the hover frame and the three sets are cleared while the layer still exists;
    // deleting it first would leave them pointing at freed memory.
    if (m_selection == layer)
        SetSelection(nullptr);
    if (m_hover == layer)
        RemoveHoverFrame();
    m_fited.erase(layer);
    m_resized.erase(layer);
    m_fromMemory.erase(layer);
    PrintImg->Layers().Delete(layer);
}

void TPrintPage::AddDroppedFiles(const QStringList& files)
{
    for (const QString& f : files) {
        // AddImgToPrintImg takes a dragged file from these members and needs both a positive count
        // and the flag, so they are set anew for each file.
        CurAddedDragFileName = f;
        AddedDragInAir = true;
        CurAddedDragFileCount = int(files.size());
        AddImgToPrintImg(false, -1, -1);
    }
    // Reset afterwards, or the next ordinary addition would be taken for a drop.
    CurAddedDragFileName.clear();
    CurAddedDragFileCount = -1;
    AddedDragInAir = false;
}

void TPrintPage::ReloadForPrint()
{
    PrintProcessed = true;
    TLayerCollection& layers = PrintImg->Layers();
    // Runs from the top down because a photo that fails is deleted: that shifts only the indices
    // above it, which are done.
    for (int i = layers.Count() - 1; i >= 0; --i) {
        auto* layer = dynamic_cast<TImageLayer*>(layers.Items(i));
        if (!IsImageLayer(layer))
            continue;
        PrintLayerIdx = i;
        const TLayerRect kept = layer->Location();
        // Makes LoadPhoto skip the screen copy and use the file itself, or the full bitmap for a
        // picture from memory.
        layer->ForPrint = true;
        const bool fromMemory = m_fromMemory.count(layer) != 0;
        // Angle, then the vertical and the horizontal mirror are applied
        // again to the picture read at full size.
        if (!LoadPhoto(layer, fromMemory)) {
            // A photo that cannot be read in full is reported and removed, and the others are
            // still prepared.
            m_fited.erase(layer);
            m_resized.erase(layer);
            if (m_selection == layer)
                SetSelection(nullptr);
            const QString name = layer->FileName();
            layers.Delete(layer);
            ShowCannotOpen(name);
            continue;
        }
        // Loading may disturb the rectangle, so the photo is put back where the preview showed it.
        layer->SetLocation(kept);
    }
    PrintProcessed = false;
    PrintLayerIdx = -1;
}

TImageLayer* TPrintPage::PhotoAtViewPoint(const QPoint& p) const
{
    const QPointF q = PrintImg->ViewportToBitmap(QPointF(p));
    const std::vector<TImageLayer*> photos = PhotoLayers();
    // The list runs from bottom to top, so walking it backwards finds the photo seen at that
    // point. Right and bottom edges are excluded, which gives a point between two adjoining photos
    // to one of them; min and max also cover rectangles with swapped edges.
    for (auto it = photos.rbegin(); it != photos.rend(); ++it) {
        const TLayerRect r = (*it)->Location();
        if (q.x() >= std::min(r.Left, r.Right) && q.x() < std::max(r.Left, r.Right) &&
            q.y() >= std::min(r.Top, r.Bottom) && q.y() < std::max(r.Top, r.Bottom))
            return *it;
    }
    return nullptr;
}

void TPrintPage::ShowHoverFrame(TImageLayer* photo)
{
    if (!photo) {
        RemoveHoverFrame();
        return;
    }
    // Returning early avoids rebuilding the frame while the pointer moves within one photo.
    if (m_hover == photo)
        return;
    // The photo left behind becomes opaque again before the new one is drawn at about half
    // strength.
    if (m_hover)
        m_hover->Bitmap().SetMasterAlpha(255);
    if (!RBLayerEnter) {
        RBLayerEnter = new TVqRubberbandLayer(&PrintImg->Layers());
        RBLayerEnter->MinWidth = 1.0;
        RBLayerEnter->MinHeight = 1.0;
        // Visible but without mouse events, so the frame does not catch the pointer in place of
        // the photo.
        RBLayerEnter->SetLayerOptions(LOB_VISIBLE);
        RBLayerEnter->OnResizing = [this](TRubberbandLayer* s, const TLayerRect& o, TLayerRect& n, TDragState d,
                                          Qt::KeyboardModifiers k) { SelectionResizing(s, o, n, d, k); };
    }
    m_hover = photo;
    photo->Bitmap().SetMasterAlpha(127);
    RBLayerEnter->SetChildLayer(photo);
    RBLayerEnter->BringToFront();
    PrintImg->viewport()->update();
}

void TPrintPage::RemoveHoverFrame()
{
    // The photo may have been deleted in the meantime, so its bitmap is touched only if it is
    // still among the layers.
    if (m_hover && PrintImg->Layers().Contains(m_hover))
        m_hover->Bitmap().SetMasterAlpha(255);
    m_hover = nullptr;
    // Deleted rather than hidden, because AddImgToPrintImg takes an existing frame as a sign that
    // a photo is being hovered.
    if (RBLayerEnter) {
        PrintImg->Layers().Delete(RBLayerEnter);
        RBLayerEnter = nullptr;
    }
    PrintImg->viewport()->update();
}

TImageLayer* TPrintPage::HoverPhoto() const
{
    return m_hover && PrintImg->Layers().Contains(m_hover) ? m_hover : nullptr;
}

// ---- fitting and editing ---------------------------------------------------

void TPrintPage::FitLayer(TImageLayer* layer, bool repaint)
{
    if (!layer)
        return;
    // The fit works through the selection frame, so selecting comes first: it creates the frame if
    // needed and gives it the layer's rectangle. The layer must belong to the view, and the
    // selection stays changed afterwards.
    SetSelection(layer);
    const TLayerRect r = RBLayer->Location();
    const TLayerRect fitted = FitPhotoRect(r, layer->LoadOriginalW, layer->LoadOriginalH, layer->Angle());
    RBLayer->SetLocation(fitted);
    if (repaint) {
        layer->CalcAutoCrop(layer->CompositionMode);
        layer->RepaintBitmap(true);
        // The repaint may alter the location, so the fitted rectangle is applied again last.
        layer->SetLocation(fitted);
    }
}

void TPrintPage::FitLayerBtnClick()
{
    auto* photo = dynamic_cast<TImageLayer*>(m_selection);
    if (!IsImageLayer(photo))
        return;
    // The mark makes RotateLayer and ResizePage fit the photo again later, until it is resized by
    // hand.
    m_fited.insert(photo);
    CompNoChange = false;
    const TLayerRect m = MarginRectangle(), p = photo->Location();
    // A lone photo on a free page grows to the margins. Any other starts from its own rectangle,
    // unless that is wider or taller than the margins allow.
    if ((ActiveComposition.isEmpty() && PhotoLayers().size() == 1) || m.Width() < p.Width() ||
        m.Height() < p.Height())
        photo->SetLocation({m.Left + 1, m.Top + 1, m.Right - 1, m.Bottom - 1});
    FitLayer(photo, true);
    PaintFieldCrop0();
    UpdateInterface();
    PrintImg->viewport()->update();
}

void TPrintPage::AllFit()
{
    // FitLayer selects each photo it handles, so the former selection is remembered and restored.
    TPositionedLayer* kept = m_selection;
    for (TImageLayer* p : PhotoLayers())
        FitLayer(p, true);
    SetSelection(kept);
    PaintFieldCrop0();
    UpdateInterface();
}

void TPrintPage::FitMenuToggle()
{
    auto* photo = dynamic_cast<TImageLayer*>(m_selection);
    if (!IsImageLayer(photo))
        return;
    // Switching off only forgets the mark; the photo keeps its present rectangle.
    if (Fited(photo))
        m_fited.erase(photo);
    else
        FitLayerBtnClick();
}

void TPrintPage::FitCheckBoxClick(bool checked)
{
    // The two flags are opposites and are set together; UpdateInterface derives the second from
    // the first again.
    FitChecked = checked;
    NotPropChecked = !checked;
    for (TImageLayer* p : PhotoLayers())
        p->CompositionMode = !ActiveComposition.isEmpty() && CompNoChange;
    // Layout templates re-lay their cells themselves; a free page fits its
    // photos when proportions are to be kept.
    if (checked)
        AllFit();
    UpdateInterface();
}

void TPrintPage::RotateLayer(int direction)
{
    auto* photo = dynamic_cast<TImageLayer*>(m_selection);
    if (!IsImageLayer(photo))
        return;
    CompNoChange = false;
    // A right turn takes 0 to -90, or to 90 when one mirror is active, so the photo turns the
    // expected way on screen.
    photo->SetAngle(photo->Angle() + RotateStep(direction, photo->FlipVert(), photo->FlipHoriz()));
    photo->AngleChanged = true;
    photo->RepaintBitmap(false);
    RBLayer->SetChildLayer(photo);
    photo->RepaintBitmap(false);
    // A quarter turn swaps the displayed sides, so a fitted photo needs a new rectangle.
    if (Fited(photo))
        FitLayerBtnClick();
    PaintFieldCrop0();
    UpdateInterface();
}

void TPrintPage::FlipHorizClick()
{
    auto* photo = dynamic_cast<TImageLayer*>(m_selection);
    if (!IsImageLayer(photo))
        return;
    // Mirroring leaves the rectangle alone, so the margin colours need no update.
    photo->SetFlipHoriz(!photo->FlipHoriz());
    photo->RepaintBitmap(false);
    PrintImg->viewport()->update();
}

void TPrintPage::FlipVertClick()
{
    auto* photo = dynamic_cast<TImageLayer*>(m_selection);
    if (!IsImageLayer(photo))
        return;
    photo->SetFlipVert(!photo->FlipVert());
    photo->RepaintBitmap(false);
    PrintImg->viewport()->update();
}

void TPrintPage::DelLayerBtnClick()
{
    TPositionedLayer* layer = m_selection;
    if (!layer || layer == FieldLayer)
        return;
    if (RBLayer) {
        RBLayer->SetChildLayer(nullptr);
        RBLayer->SetVisible(false);
    }
    // Cleared before the deletion below, together with the sets and the hover frame, so nothing
    // refers to the layer once it is gone.
    m_selection = nullptr;
    if (auto* photo = dynamic_cast<TImageLayer*>(layer)) {
        m_fited.erase(photo);
        m_resized.erase(photo);
        m_fromMemory.erase(photo);
        if (m_hover == photo)
            RemoveHoverFrame();
    }
    PrintImg->Layers().Delete(layer);
    CompNoChange = false;
    PaintFieldCrop0();
    UpdateInterface();
    PrintImg->viewport()->update();
}

void TPrintPage::BringToFront()
{
    if (!m_selection)
        return;
    // Raised to the top, then lowered by one so the selection frame stays above it; the margin
    // layer goes last. From A, B, margins, frame with A selected this gives B, A, frame, margins.
    m_selection->BringToFront();
    m_selection->SetIndex(m_selection->Index() - 1);
    FieldLayer->BringToFront();
    PrintImg->viewport()->update();
}

void TPrintPage::SendToBack()
{
    if (!m_selection)
        return;
    // Index 0 is the bottom. ResizePage leaves the margin layer down there, so it is raised again
    // to keep its lines above the photos.
    m_selection->SetIndex(0);
    FieldLayer->BringToFront();
    PrintImg->viewport()->update();
}

void TPrintPage::LevelUp()
{
    if (!m_selection)
        return;
    const int pos = m_selection->Index();
    // Among five layers, positions 0 to 2 can move up; higher ones stay.
    if (CanLevelUp(pos, PrintImg->Layers().Count()))
        m_selection->SetIndex(pos + 1);
    PrintImg->viewport()->update();
}

void TPrintPage::LevelDown()
{
    if (!m_selection)
        return;
    const int pos = m_selection->Index();
    if (CanLevelDown(pos))
        m_selection->SetIndex(pos - 1);
    PrintImg->viewport()->update();
}

// ---- pointer ---------------------------------------------------------------

void TPrintPage::ViewMouseDown(Qt::MouseButton, const QPoint&)
{
    PrintImg->setFocus();
    TCustomLayer* hit = PrintImg->PressedLayer();
    // A press on a photo selects it through the layer's own handler and one on the frame begins a
    // drag, so only a press elsewhere clears the selection.
    if (!hit || (!IsImageLayer(hit) && hit != RBLayer)) {
        SetSelection(nullptr);
        UpdateInterface();
    }
}

void TPrintPage::ViewMouseUp(Qt::MouseButton button, const QPoint& pos)
{
    auto* photo = dynamic_cast<TImageLayer*>(m_selection);
    if (RBLayer && m_rbDragging) {
        m_rbDragging = false;
        RBLayer->Tag = 0;
        // A resized photo is repainted only now, at its final size, and loses its fitted mark
        // because its rectangle was chosen by hand. A plain move skips this and stays fitted.
        if (photo && m_resized.count(photo)) {
            photo->RepaintBitmap(true);
            m_fited.erase(photo);
            m_resized.erase(photo);
        }
        PrintImg->viewport()->unsetCursor();
    }
    PaintFieldCrop0();
    UpdateInterface();
    PrintImg->viewport()->update();
    if (button != Qt::RightButton || !IsImageLayer(photo))
        return;
    // The test is made in page coordinates, where the photo's rectangle lies, while the signal
    // passes on the position in the view.
    const QPointF q = PrintImg->ViewportToBitmap(QPointF(pos));
    const TLayerRect r = photo->Location();
    if (q.x() >= r.Left && q.x() <= r.Right && q.y() >= r.Top && q.y() <= r.Bottom)
        Q_EMIT LayerPopupRequested(pos);
}
