/*
 * Manages the layers lying over the picture in the main form's view: selecting, reordering,
 * turning, deleting, adding and merging them. One selection pointer and one rubber-band frame are
 * shared by nearly everything here; selecting a layer makes it the frame's child and puts the
 * frame on top of the collection, and the index arithmetic counts on that. Mouse presses and menu
 * commands change the selection, while drags of the frame pass through the resize rules and then
 * out to hooks that other tools may set. Layers belong to the view's collection, so a handler on
 * it clears the pointers kept here when a layer goes. The attach function at the end creates the
 * object and wires it to the view.
 */
#include "document/layers/MainFormLayers.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/layers/ImageLayer.h"
#include "document/layers/ResizeRules.h"
#include "document/layers/VqLayers.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/TImgView32.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"

void FlattenLayers(const TBitmap32& picture, TLayerCollection& layers, TBitmap32& out)
{
    // The memory may stay uninitialised because the copy below writes every pixel.
    out.SetSizeUninitialized(picture.Width(), picture.Height());
    const size_t w = size_t(picture.Width());
    // Taken before the bands: a writing access inside them takes a lock.
    TColor32* const bits = out.Bits();
    // Each band is copied as one block, which relies on rows lying next to each other without
    // padding. Rows 10 to 19 of a picture 100 wide are 1000 pixels written from pixel 1000 on.
    qv::ParallelFor(picture.Height(), [&](int y0, int y1) {
        std::memcpy(bits + size_t(y0) * w, picture.ScanLine(y0), w * size_t(y1 - y0) * sizeof(TColor32));
    });
    out.SetDrawMode(picture.DrawMode());
    layers.PaintContentTo(out, TLayerMapping{});
}

TMainFormLayers::TMainFormLayers(TMainForm* form) : QObject(form), m_form(form), m_view(form->ImgView)
{
    // Of() finds the object by this name, so the two strings must stay equal.
    setObjectName(QStringLiteral("MainFormLayers"));
    BuildPopup();
    // Any of these pointers may refer to the layer being removed, and one layer can be held by
    // several of them, so each is tested on its own.
    m_form->ImgView->Layers().OnLayerRemoved = [this](TCustomLayer* layer) {
        if (layer == m_selection)
            m_selection = nullptr;
        if (layer == RBLayer)
            RBLayer = nullptr;
        if (layer == TextLayer)
            TextLayer = nullptr;
        if (layer == BaseLayer)
            BaseLayer = nullptr;
    };
}

TMainFormLayers::~TMainFormLayers()
{
    // The handler captures this object and must not be called after it is gone.
    if (m_view)
        m_view->Layers().OnLayerRemoved = nullptr;
}

// Gives null for a null form and for a form that has no layers object attached. Only direct
// children are searched.
TMainFormLayers* TMainFormLayers::Of(TMainForm* form)
{
    return form ? form->findChild<TMainFormLayers*>(QStringLiteral("MainFormLayers"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void TMainFormLayers::BuildPopup()
{
    LayerPopup = new QMenu(m_form);
    LayerPopup->setObjectName(QStringLiteral("LayerPopup"));
    auto item = [this](QMenu* menu, const char* name, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    N46 = item(LayerPopup, "N46", QStringLiteral("Поверх всех слоёв"));
    N47 = item(LayerPopup, "N47", QStringLiteral("Под всеми слоями"));
    LayerPopup->addSeparator();
    N49 = item(LayerPopup, "N49", QStringLiteral("Вверх на один уровень"));
    N50 = item(LayerPopup, "N50", QStringLiteral("Вниз на один уровень"));
    LayerPopup->addSeparator();
    N53 = item(LayerPopup, "N53", QStringLiteral("Удалить"));
    N53->setShortcut(QKeySequence(Qt::Key_Delete));
    LayerPopup->addSeparator();
    QMenu* flip = LayerPopup->addMenu(QStringLiteral("Отразить"));
    // This is the submenu's own entry, so disabling it closes off both mirror commands at once.
    // N58 does the same for the turns.
    N55 = flip->menuAction();
    N55->setObjectName(QStringLiteral("N55"));
    N57 = item(flip, "N57", QStringLiteral("Зеркально"));
    N56 = item(flip, "N56", QStringLiteral("Вертикально"));
    QMenu* turn = LayerPopup->addMenu(QStringLiteral("Повернуть"));
    N58 = turn->menuAction();
    N58->setObjectName(QStringLiteral("N58"));
    N902 = item(turn, "N902", QStringLiteral("На 90 вправо"));
    N901 = item(turn, "N901", QStringLiteral("На 90 влево"));
    N1801 = item(turn, "N1801", QStringLiteral("На 180"));
    // The numbers are the cases of mnReorder, which serves all four commands.
    N46->setData(1);
    N47->setData(2);
    N49->setData(3);
    N50->setData(4);

    // A failing command is reported, never carried out of the menu.
    auto guarded = [this](std::function<void()> command) {
        // The command is moved into the returned closure, so the connection keeps its own copy
        // after this function has ended.
        return [this, command = std::move(command)] {
            try {
                command();
            } catch (...) {
                ReportCurrentException();
            }
        };
    };
    for (QAction* a : {N46, N47, N49, N50})
        connect(a, &QAction::triggered, this, guarded([this, a] { mnReorder(a->data().toInt()); }));
    // The Del shortcut triggers the same action, so it also arrives as TDeleteSender::Menu.
    connect(N53, &QAction::triggered, this, guarded([this] { mnDeleteClick(TDeleteSender::Menu); }));
    connect(N57, &QAction::triggered, this, guarded([this] { mnFlipHorzClick(); }));
    connect(N56, &QAction::triggered, this, guarded([this] { mnFlipVertClick(); }));
    connect(N902, &QAction::triggered, this, guarded([this] { mnRotate90Click(); }));
    connect(N901, &QAction::triggered, this, guarded([this] { mnRotate270Click(); }));
    connect(N1801, &QAction::triggered, this, guarded([this] { mnRotate180Click(); }));
    connect(LayerPopup, &QMenu::aboutToShow, this, &TMainFormLayers::LayerPopupPopup);
}

void TMainFormLayers::RepaintView()
{
    if (m_form->ImgView)
        m_form->ImgView->viewport()->update();
}

// ---- Selection ------------------------------------------------------------------------

void TMainFormLayers::SetSelection(TPositionedLayer* value)
{
    if (value == m_selection)
        return;
    // The frame lets go of the old layer and is hidden, not deleted; the next selection uses it
    // again.
    if (RBLayer) {
        RBLayer->SetChildLayer(nullptr);
        RBLayer->SetLayerOptions(LOB_NO_UPDATE);
        RepaintView();
    }
    m_selection = value;
    // Done before the return for null, so that clearing the selection also disables the commands.
    // The state of N53 matters even with the menu closed, since its shortcut depends on it.
    LayerPopupPopup();
    if (!value)
        return;
    // The frame has to be the topmost layer, both to be seen over the others and because the
    // reordering limits assume it.
    if (RBLayer) {
        RBLayer->BringToFront();
    } else {
        RBLayer = new TVqRubberbandLayer(&m_form->ImgView->Layers());
        RBLayer->UntilInheritedOnly = true;
        RBLayer->MinWidth = 1;
        RBLayer->MinHeight = 1;
    }
    RBLayer->SetChildLayer(value);
    RBLayer->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS | LOB_NO_UPDATE);
    // The handler may rewrite newLocation, which is how the resize rules reach the frame.
    RBLayer->OnResizing = [this](TRubberbandLayer* sender, const TLayerRect& oldLocation, TLayerRect& newLocation,
                                 TDragState dragState, Qt::KeyboardModifiers shift) {
        RBResizing(sender, oldLocation, newLocation, dragState, shift);
    };
    // Cleared on every new selection, because the frame is reused and could still carry the flag
    // from a clipart picture.
    RBLayer->Options &= ~unsigned(roProportional);
    if (auto* image = dynamic_cast<TImageLayer*>(value); image && image->IsClipart)
        RBLayer->Options |= roProportional;
    RepaintView();
}

// Null when nothing is selected or the selected layer has no bitmap. The pointer leads to the
// layer's own bitmap, so commands edit it in place and report the change themselves.
TBitmap32* TMainFormLayers::SelectedBitmap() const
{
    auto* layer = dynamic_cast<TBitmapLayer*>(m_selection);
    return layer ? &layer->Bitmap() : nullptr;
}

// ---- Pop-up menu -----------------------------------------------------------------------

void TMainFormLayers::LayerPopupPopup()
{
    const TLayerCollection& layers = m_form->ImgView->Layers();
    // The count includes the frame on top, so the highest place for a layer is n - 2. With three
    // layers and the frame, n is 4 and the layer at index 2 can go no higher.
    const int n = layers.Count();
    const int i = m_selection ? layers.IndexOf(m_selection) : -1;
    const bool sel = m_selection != nullptr;
    N46->setEnabled(sel && i < n - 2);
    N49->setEnabled(sel && i < n - 2);
    N47->setEnabled(sel && i > 0);
    N50->setEnabled(sel && i > 0);
    N53->setEnabled(sel);
    N55->setEnabled(sel);
    N58->setEnabled(sel);
}

// Tags 1 to 4 mean to the top, to the bottom, one up and one down. The top is n - 2, just under
// the frame, and a step past either end does nothing.
void TMainFormLayers::mnReorder(int tag)
{
    if (!m_selection)
        return;
    const int n = m_form->ImgView->Layers().Count();
    const int i = m_selection->Index();
    switch (tag) {
    case 1: m_selection->SetIndex(n - 2); break;
    case 2: m_selection->SetIndex(0); break;
    case 3: if (i < n - 2) m_selection->SetIndex(i + 1); break;
    case 4: if (i > 0) m_selection->SetIndex(i - 1); break;
    default: break;
    }
    RepaintView();
}

// Mirroring keeps width and height, so the layer's location needs no change; the same holds for
// the vertical mirror and the half turn.
void TMainFormLayers::mnFlipHorzClick()
{
    if (TBitmap32* b = SelectedBitmap()) {
        FlipHorizontal(*b);
        m_selection->Changed();
    }
}

void TMainFormLayers::mnFlipVertClick()
{
    if (TBitmap32* b = SelectedBitmap()) {
        FlipVertical(*b);
        m_selection->Changed();
    }
}

void TMainFormLayers::mnRotate180Click()
{
    if (TBitmap32* b = SelectedBitmap()) {
        Rotate180(*b);
        m_selection->Changed();
    }
}

namespace {

// The frame keeps its centre and swaps width and height.
TLayerRect QuarterTurnedFrame(const TLayerRect& r)
{
    // A frame {10, 20, 110, 60} has its centre at (60, 40) and becomes {40, -10, 80, 90}. Nothing
    // is clamped, so a side may land outside the picture.
    const double cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    const double hw = (r.Right - r.Left) / 2, hh = (r.Bottom - r.Top) / 2;
    return {cx - hh, cy - hw, cx + hh, cy + hw};
}

}  // namespace

void TMainFormLayers::mnRotate90Click() { QuarterTurnSelected(Rotate90); }

void TMainFormLayers::mnRotate270Click() { QuarterTurnSelected(Rotate270); }

// Turns the bitmap in place and then reshapes the location to match; without the second step the
// turned picture would be squeezed into the old proportions.
void TMainFormLayers::QuarterTurnSelected(void (*turn)(TBitmap32&))
{
    TBitmap32* b = SelectedBitmap();
    if (!b)
        return;
    turn(*b);
    const TLayerRect turned = QuarterTurnedFrame(m_selection->Location());
    // While the frame holds this layer the new location is set through the frame, otherwise on the
    // layer directly.
    if (RBLayer && RBLayer->ChildLayer() == m_selection)
        RBLayer->SetLocation(turned);
    else
        m_selection->SetLocation(turned);
    RepaintView();
}

// ---- Delete, flatten, temporary layers -----------------------------------------------------

void TMainFormLayers::mnDeleteClick(TDeleteSender sender)
{
    TLayerCollection& layers = m_form->ImgView->Layers();
    // With the text panel showing, no question is asked and requests from the menu are ignored;
    // other senders delete the selected layer at once.
    if (TextPanelShowing && TextPanelShowing()) {
        if (sender == TDeleteSender::Menu || !m_selection)
            return;
        // The pointer is kept because SetSelection(nullptr) clears m_selection. Deselecting comes
        // first so that the frame no longer refers to the layer when it is deleted.
        TPositionedLayer* layer = m_selection;
        SetSelection(nullptr);
        layers.Delete(layer);
        // The old frame stays hidden in the collection; the next selection
        // makes a new one.
        RBLayer = nullptr;
        RepaintView();
        return;
    }
    if (MessageBox(m_form, MSG_DEL_SELECTED_LAYER, QStringLiteral("Внимание!"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Looked at only after the question, since the selection may have changed while the box was
    // open.
    if (!m_selection)
        return;
    TPositionedLayer* layer = m_selection;
    // A local copy, because the removal handler clears RBLayer while the frame is being deleted.
    TVqRubberbandLayer* frame = RBLayer;
    SetSelection(nullptr);
    layers.Delete(layer);
    if (frame)
        layers.Delete(frame);
    RBLayer = nullptr;
    RepaintView();
    if (layers.Count() == 0)
        m_popupAssigned = false;
}

// Deletes the selected layer if it is a TVqBitmapLayer, picture layers included, and then the
// frame with any child it still has. TextLayer and BaseLayer are only forgotten here, not deleted.
// Callers that want to keep the selected layer must deselect it first.
void TMainFormLayers::FreeAndNillTempLayers()
{
    TLayerCollection& layers = m_form->ImgView->Layers();
    TextLayer = nullptr;
    BaseLayer = nullptr;
    if (auto* temp = dynamic_cast<TVqBitmapLayer*>(m_selection)) {
        SetSelection(nullptr);
        layers.Delete(temp);
    }
    SetSelection(nullptr);
    if (RBLayer) {
        TVqRubberbandLayer* frame = RBLayer;
        // A child is left here only if it was not released through SetSelection, and it is deleted
        // only while the collection still contains it.
        if (TPositionedLayer* child = frame->ChildLayer(); child && layers.Contains(child))
            layers.Delete(child);
        layers.Delete(frame);
        RBLayer = nullptr;
    }
}

// The order matters: deselecting first keeps FreeAndNillTempLayers from deleting the selected
// layer, which would then be absent from the merged picture. That call still removes the frame
// before the layers are painted.
void TMainFormLayers::mnFlattenClick()
{
    SetSelection(nullptr);
    FreeAndNillTempLayers();
    TImgView32* view = m_form->ImgView;
    // Merged into a separate bitmap, since the view's own is the source. The layers are cleared
    // only after they have been painted.
    TBitmap32 merged;
    FlattenLayers(view->Bitmap(), view->Layers(), merged);
    view->Layers().Clear();
    RBLayer = nullptr;
    m_selection = nullptr;
    view->Bitmap() = std::move(merged);
    view->Changed();
    view->SetSmoothDisplay(m_form->GetImageInterpolateCheck());
}

// Adds a 64 x 64 layer in the middle of the visible part of the view and returns it without
// selecting it; null for a null view.
TPositionedLayer* TMainFormLayers::CreatePositionedLayer(TImgView32* view)
{
    if (!view)
        return nullptr;
    // QRect's right and bottom lie one short of the true edge, hence the + 1. The centre is cut to
    // whole pixels: 250.7 becomes 250 and the layer spans 218 to 282.
    const QRect vp = view->viewport()->rect();
    const QPointF c = view->ViewportToBitmap(QPointF((vp.left() + vp.right() + 1) / 2, (vp.top() + vp.bottom() + 1) / 2));
    const double cx = std::trunc(c.x()), cy = std::trunc(c.y());
    auto* layer = new TPositionedLayer(&view->Layers());
    layer->Scaled = true;
    layer->SetLocation({cx - 32, cy - 32, cx + 32, cy + 32});
    layer->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
    layer->OnMouseDown = LayerMouseDown;
    return layer;
}

// Returns the new layer, already selected, or null after telling the user why the picture could
// not be loaded. In that case the layer is removed again and the selection stays as it was.
TImageLayer* TMainFormLayers::AddPictureLayer(const QString& fileName, const TLayerRect& location)
{
    TLayerCollection& layers = m_form->ImgView->Layers();
    auto* layer = new TImageLayer(&layers);
    layer->SetLocation(location);
    layer->SetFileName(fileName);
    layer->RepaintBitmap(true);
    if (!layer->LoadError().isEmpty()) {
        // Copied because LoadError returns a reference into the layer, which is deleted on the
        // next line.
        const QString error = layer->LoadError();
        layers.Delete(layer);
        MessageBox(m_form, error, QStringLiteral("Внимание!"), MB_OK | MB_ICONWARNING);
        return nullptr;
    }
    SetSelection(layer);
    return layer;
}

// ---- Frame resizing --------------------------------------------------------------------------

void TMainFormLayers::RBResizing(TRubberbandLayer* sender, const TLayerRect& oldLocation, TLayerRect& newLocation,
                                 TDragState dragState, Qt::KeyboardModifiers)
{
    // BlockText is only consulted while BlockProcess is true, so a caption alone does not switch
    // on a tool's rules.
    const bool holds = m_form->BlockProcess();
    TResizeContext context;
    context.TextPlacing = holds && m_form->BlockText == CAPTION_SM_TEXT;
    context.CardMaking = holds && m_form->BlockText == CAPTION_SM_CARD;
    // The hook runs after the flags are filled in and before the modes are resolved, so it can add
    // to them or override them.
    if (ResizeHooks.Context)
        ResizeHooks.Context(context);
    const TResizeModes modes = ResolveResizeModes(context);
    const TBitmap32& picture = m_form->ImgView->Bitmap();
    // The rules normally measure against the picture. If the watermark hook returns true its size
    // takes over as W and H, while the picture's real size is still passed separately.
    double W = picture.Width(), H = picture.Height();
    if (ResizeHooks.WatermarkPicture) {
        double ww = 0, wh = 0;
        if (ResizeHooks.WatermarkPicture(ww, wh)) {
            W = ww;
            H = wh;
        }
    }
    const TResizeResult result =
        ResizeRect(oldLocation, newLocation, dragState, modes, W, H, picture.Width(), picture.Height());
    // Written back through the reference, so the hooks below and the frame both get the corrected
    // rectangle and not the one the mouse asked for.
    newLocation = result.Rect;
    if (sender)
        sender->Tag = result.Tag;
    // The crop tool's size fields get whole numbers: a frame 120.4 by 79.8 is shown as 120 by 80.
    if (holds && m_form->BlockText == CAPTION_SM_CROP && ResizeHooks.CropSizeEdits)
        ResizeHooks.CropSizeEdits(int(std::nearbyint(newLocation.Width())), int(std::nearbyint(newLocation.Height())));
    // A move that keeps the size does not start the rotation timers.
    if (!result.SizeKeepingMove) {
        if (context.CardMaking && ResizeHooks.RestartCardRotateTimer)
            ResizeHooks.RestartCardRotateTimer();
        if (context.WatermarkRubberband && ResizeHooks.WatermarkRotateTimer)
            ResizeHooks.WatermarkRotateTimer();
    }
    // With the text style dialog flag set, the sticker pairing is left out and the dialog's values
    // are updated instead.
    if (!context.TextStyleDialog && context.TextPlacing && ResizeHooks.StickerPairing)
        ResizeHooks.StickerPairing(sender, newLocation, result.SizeKeepingMove);
    if (context.TextStyleDialog && ResizeHooks.TextStyleValues)
        ResizeHooks.TextStyleValues(newLocation);
}

// The :: is needed: inside the class the plain name finds this member and hides the free function
// that does the test.
bool TMainFormLayers::IsValidNewLocation(const TLayerRect& r) const
{
    return ::IsValidNewLocation(r, m_form->ImgView->Bitmap().Width(), m_form->ImgView->Bitmap().Height());
}

bool TMainFormLayers::IsValidNewLocationNotEquil(const TLayerRect& r) const
{
    return ::IsValidNewLocationNotEquil(r, m_form->ImgView->Bitmap().Width(), m_form->ImgView->Bitmap().Height());
}

void TMainFormLayers::ImageInterpolateLayers(bool smooth)
{
    const TLayerCollection& layers = m_form->ImgView->Layers();
    for (int i = 0; i < layers.Count() - 1; ++i)
        if (auto* b = dynamic_cast<TBitmapLayer*>(layers.Items(i)))
            b->Smooth = smooth;
    RepaintView();
}

// Acts on the selected layer alone, and does nothing if that has no bitmap.
void TMainFormLayers::LayerInterpolateClick(bool smooth)
{
    if (auto* b = dynamic_cast<TBitmapLayer*>(m_selection)) {
        b->Smooth = smooth;
        b->Changed();
    }
}

// ---- Presses on the view ---------------------------------------------------------------------

void TMainFormLayers::ImgViewMouseDown(Qt::MouseButton)
{
    TCustomLayer* hit = m_form->ImgView->PressedLayer();
    // The second test matters when there is no frame: a press beside all layers then compares null
    // with null and would wrongly count as a press on the frame, leaving the selection in place.
    if (hit == RBLayer && hit)
        return;  // the frame takes its drag; the selection stays
    if (m_form->BlockProcess() && m_form->BlockText == CAPTION_SM_CROP)
        return;  // the crop frame stays selected while the crop tool is open
    if (hit && hit == TextLayer) {
        // The text panel's layer is selected by a press on it (the sticker
        // backing rules belong to the text panel).
        SetSelection(static_cast<TPositionedLayer*>(hit));
    } else {
        SetSelection(nullptr);
    }
    // Only the clipart tool lets a press pick an arbitrary layer. There a hit also allows the
    // pop-up menu and a miss forbids it; elsewhere the flag is left alone here.
    if (!(m_form->BlockProcess() && m_form->BlockText == CAPTION_CLIP_ART))
        return;
    if (hit) {
        if (auto* positioned = dynamic_cast<TPositionedLayer*>(hit))
            SetSelection(positioned);
        m_popupAssigned = true;
    } else {
        m_popupAssigned = false;
    }
}

void TMainFormLayers::ImgViewClick()
{
    // Without a selection the menu flag keeps its value. With one, the clipart and card tools
    // switch it on, having no tool open switches it off, and other tools leave it unchanged.
    if (!m_selection)
        return;
    const bool holds = m_form->BlockProcess();
    if (holds && (m_form->BlockText == CAPTION_CLIP_ART || m_form->BlockText == CAPTION_SM_CARD))
        m_popupAssigned = true;
    else if (!holds)
        m_popupAssigned = false;
}

// ---- Attaching ---------------------------------------------------------------------------------

void AttachDocumentLayers(TMainForm* f)
{
    // The form is the parent and deletes the object. Passing it as context to the connections
    // below ends them with it, so the lambdas never run on a deleted object.
    auto* layers = new TMainFormLayers(f);
    TImgView32* view = f->ImgView;
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click opens the menu only while a press or click has marked it as assigned.
    QObject::connect(view, &QWidget::customContextMenuRequested, layers, [layers, view](const QPoint& pos) {
        if (layers->PopupAssigned())
            layers->LayerPopup->popup(view->viewport()->mapToGlobal(pos));
    });
    QObject::connect(view, &TImgView32::MouseDown, layers,
                     [layers](Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint&) {
                         try {
                             layers->ImgViewMouseDown(button);
                         } catch (...) {
                             ReportCurrentException();
                         }
                     });
    QObject::connect(view, &TImgView32::Clicked, layers, [layers](const QPoint&) { layers->ImgViewClick(); });
    QObject::connect(view, &TImgView32::SmoothDisplayChanged, layers,
                     [layers](bool on) { layers->ImageInterpolateLayers(on); });
    // Del deletes the selected layer while the view has the focus.
    layers->N53->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut context refers to the widgets that own the action, so without this the focus on
    // the view would not count.
    view->addAction(layers->N53);
    layers->LayerPopupPopup();
    // A new picture starts without layers.
    f->AddHook(TMainFormStage::NewDocument, [f, layers] {
        // Deselecting first makes the frame release its layer before the collection is emptied.
        layers->SetSelection(nullptr);
        f->ImgView->Layers().Clear();
    });
}
