/*
 * Keeps an image layer under the text layer in step with it. The usual path is StartTool, then a
 * choice in the catalogue, then LayoutInLiveUpdate, which places the backing, paints it, turns it
 * if the text is turned and records the width ratios that later drags use. The unturned picture
 * lives in the layer's ReSourceLittleBitmap, and the bitmap on view is rebuilt from it. A size
 * that cannot be painted is signalled through the panel's ErrorApplay, which this class sets but
 * does not clear, so a caller has to test it after painting or turning.
 */
#include "text/sticker/StickerBacking.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

#include "corrections/filters/PictureCommand.h"
#include "document/layers/ImageLayer.h"
#include "document/layers/MainFormLayers.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "shell/controls/TrackBar.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "text/layer/TextLayer.h"
#include "text/panel/TextPanel.h"
#include "text/render/StickerFile.h"
#include "text/sticker/TStickerForm.h"

namespace {

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// NaN and infinity become 0, which the size checks below then refuse, and the clamp keeps the
// conversion to int within range.
int RoundEven(double v) { return std::isfinite(v) ? int(std::clamp(std::nearbyint(v), -1e9, 1e9)) : 0; }

// Keeps painting frozen while the backing and the frames move several times.
class TFreeze {
public:
    // Remembers whether updates were on, so a freeze inside another freeze does not thaw the
    // widget early. A null widget counts as not frozen here.
    explicit TFreeze(QWidget* w) : m_w(w), m_was(w && w->updatesEnabled())
    {
        if (m_was)
            w->setUpdatesEnabled(false);
    }
    ~TFreeze()
    {
        if (m_was && m_w)
            m_w->setUpdatesEnabled(true);
    }
    TFreeze(const TFreeze&) = delete;
    TFreeze& operator=(const TFreeze&) = delete;
    // Makes the destructor do nothing, so a widget frozen here stays frozen after the scope ends
    // and has to be thawed elsewhere.
    void Keep() { m_was = false; }

private:
    QWidget* m_w;
    bool m_was;
};

}  // namespace

TStickerBacking::TStickerBacking(TTextPanel* panel, TMainForm* form) : QObject(panel), m_panel(panel), m_form(form)
{
    setObjectName(QStringLiteral("StickerBacking"));
}

TStickerBacking::~TStickerBacking() = default;

std::function<void(TStickerForm&)>& TStickerBacking::CatalogueMadeHook()
{
    // One hook shared by all instances, created on first use. It is empty until someone assigns
    // it, so it is tested before being called.
    static std::function<void(TStickerForm&)> hook;
    return hook;
}

TMainFormLayers* TStickerBacking::Layers() const { return TMainFormLayers::Of(m_form); }

TTextLayer* TStickerBacking::Text() const { return m_panel->TextLayer(); }

TImageLayer* TStickerBacking::BaseLayer() const
{
    TMainFormLayers* layers = Layers();
    // The cast gives nullptr both for an absent layer and for one of another type, so callers need
    // a single null test.
    return layers ? dynamic_cast<TImageLayer*>(layers->BaseLayer) : nullptr;
}

bool TStickerBacking::Visible() const
{
    TImageLayer* base = BaseLayer();
    return base && base->Visible();
}

bool TStickerBacking::Active() const { return m_panel->BaseLayerChbox->isChecked() && BaseLayer(); }

bool TStickerBacking::RotationAllowed() const
{
    return !(m_panel->BaseLayerChbox->isChecked() && StickerCreator && StickerCreator->StickerType == sttyPicture);
}

// ---- The tool's life --------------------------------------------------------------------

void TStickerBacking::StartTool()
{
    notFirstRotateBaseLayer = false;
    RotateProcessed = false;
    koefBaseTxt = koefBaseTxtSimple = picKoef = 1;
    // -1 means not measured yet; LayoutInLiveUpdate tests OldLocationW for it to recognise its
    // first pass.
    OldLocationW = OldLocationH = OldBitmapW = OldBitmapH = -1;
    OldAngle = 0;
    Offsets = {};
    TwiceUsedBaseLayer = false;
    MissingReported = false;
    PaintState = {};
    CresateStickerLayer();
    if (TTextLayer* text = Text()) {
        // The text layer may outlive this object, so the handler holds a QPointer and does nothing
        // once the backing is gone.
        QPointer<TStickerBacking> self(this);
        text->OnMouseDown = [self](TCustomLayer*, Qt::MouseButton, Qt::KeyboardModifiers, QPointF) {
            if (self)
                RunGuarded(self->m_form, [self] { self->TxtLayerMouseDownKoef(); });
        };
    }
}

void TStickerBacking::EndTool()
{
    // The layer on the view is left alone here; DropLayer is what removes it.
    StickerCreator.reset();
    BaseLayerForMacros.reset();
}

void TStickerBacking::DropLayer()
{
    TMainFormLayers* layers = Layers();
    if (!layers)
        return;
    if (TImageLayer* base = BaseLayer()) {
        // The selection and the frame let go of the layer before it is deleted, otherwise both
        // would keep a dangling pointer.
        if (layers->Selection() == base)
            layers->SetSelection(nullptr);
        if (layers->RBLayer && layers->RBLayer->ChildLayer() == base)
            layers->RBLayer->SetChildLayer(nullptr);
        m_form->ImgView->Layers().Delete(base);
    }
    // Cleared even when BaseLayer() found nothing of the right type, so no stale pointer remains
    // after the call.
    layers->BaseLayer = nullptr;
}

void TStickerBacking::CresateStickerLayer()
{
    // An existing definition is kept, so making a new layer does not lose the sticker already
    // chosen.
    if (!StickerCreator)
        StickerCreator = std::make_unique<TStickerCreator>();
    TMainFormLayers* layers = Layers();
    if (!layers)
        return;
    // Removes the previous backing first, so calling this again replaces the layer instead of
    // adding a second one.
    DropLayer();
    auto* base = new TImageLayer(&m_form->ImgView->Layers());
    base->AutoCrop = false;
    base->IsClipart = false;
    base->LoadReSource = true;
    base->ForPrint = false;
    // Shown by the check box once a sticker is chosen.
    base->SetLayerOptions(LOB_MOUSE_EVENTS);
    // Same guard as for the text layer's handler: the layer belongs to the view's collection and
    // can still get clicks after this object has gone.
    QPointer<TStickerBacking> self(this);
    base->OnMouseDown = [self](TCustomLayer*, Qt::MouseButton, Qt::KeyboardModifiers, QPointF) {
        if (self)
            RunGuarded(self->m_form, [self] { self->BaseLayerMouseDown(); });
    };
    layers->BaseLayer = base;
}

// ---- Catalogue ------------------------------------------------------------------------------

int TStickerBacking::GetStickerSelectedIndexByName(const TStickerForm& form) const
{
    // 0 is the answer for every failure: an empty catalogue, no stored name, a file deleted since,
    // or a name that matches no entry. The comparison is on the exact path string.
    // OpenStickerCatalog stores no name for index 0, so the two agree on it as "no catalogue
    // picture".
    if (form.EntryCount() == 0 || StickerSelectedName.isEmpty() || !QFileInfo(StickerSelectedName).exists())
        return 0;
    for (int i = 0; i < form.EntryCount(); ++i)
        if (form.EntryFile(i) == StickerSelectedName)
            return i;
    return 0;
}

bool TStickerBacking::OpenStickerCatalog(bool withoutShowCatalog)
{
    // Has to exist before the form is built, because the form receives a raw pointer to it.
    if (!StickerCreator)
        StickerCreator = std::make_unique<TStickerCreator>();
    TStickerForm form(StickerCreator.get(), m_form);
    // Declared after the form, so it is destroyed first and painting resumes before the form goes.
    TFreeze freeze(m_form);
    // With TextBegin set the main form stays frozen after this method returns, on the cancelled
    // path as well.
    if (m_panel->TextBegin)
        freeze.Keep();
    const int selected = GetStickerSelectedIndexByName(form);
    // In an empty catalogue 0 < 0 fails and so does the count test, so nothing is selected.
    if (selected < form.EntryCount())
        form.SelectIndex(selected);
    else if (form.EntryCount() > 0)
        form.SelectIndex(0);
    // Runs after the preselection, so the hook can override it, and also when the dialog is not
    // going to be shown.
    if (CatalogueMadeHook())
        CatalogueMadeHook()(form);
    bool accepted = true;
    if (!withoutShowCatalog) {
        form.ScrollToEntry(form.SelectedIndex());
        accepted = ExecDialog(form) == QDialog::Accepted;
    }
    // Cancelling leaves before the stored name, the check box, the selection or the frame are
    // touched.
    if (!accepted)
        return false;
    m_panel->StatringTxt = m_panel->StatringTxtEnabled;
    const int index = form.SelectedIndex();
    // Index 0 and a missing selection both clear the stored name, so the next opening preselects
    // entry 0.
    StickerSelectedName = index >= 1 ? form.EntryFile(index) : QString();
    {
        // Ticking the box from code must not start the slots connected to it, or the box's click
        // work could run again from inside this call.
        const QSignalBlocker block(m_panel->BaseLayerChbox);
        m_panel->BaseLayerChbox->setChecked(true);
    }
    TMainFormLayers* layers = Layers();
    TImageLayer* base = BaseLayer();
    // Until a live update has completed, the new layer has no place of its own and borrows the
    // text's. Afterwards TwiceUsedBaseLayer is true and the backing keeps its place when another
    // sticker is picked.
    if (!TwiceUsedBaseLayer && base)
        if (TTextLayer* text = Text())
            base->SetLocation(text->Location());
    if (base && layers) {
        layers->SetSelection(base);
        if (layers->RBLayer) {
            layers->RBLayer->SetChildLayer(base);
            layers->RBLayer->SetLocation(base->Location());
        }
    }
    m_panel->TimerUpdateText.stop();
    // A picture sticker cannot be combined with a turned text, so the angle control follows the
    // type just chosen. The timer is stopped around the change and then started afresh.
    m_panel->SetEnabledTxtAngle(StickerCreator->StickerType != sttyPicture);
    m_panel->TimerUpdateText.start();
    // From now on ticking the box reuses this choice without showing the dialog; see
    // BaseLayerChboxClick.
    StickerCreator->Loaded = true;
    if (index == 0)
        form.SaveToRegistry();
    return true;
}

// ---- Painting -----------------------------------------------------------------------------------

void TStickerBacking::ReportMissing(const QString& what)
{
    // Live updates repaint again and again, so one message per session is enough. A macro replay
    // returns before the flag is set and does not use that message up.
    if (MissingReported || m_form->MacroIsReplaying())
        return;
    // Set before the modal box opens, because a repaint triggered while it is showing would
    // otherwise raise a second one.
    MissingReported = true;
    MessageBox(m_form, MSG_FILE_NOT_OPEN + QStringLiteral("\n") + what, CAPTION_ATTENTION, MB_OK | MB_ICONWARNING);
}

void TStickerBacking::RepaintLayer(TImageLayer* base)
{
    if (!base || !base->ReSourceLittleBitmap)
        return;
    TBitmap32& bmp = base->Bitmap();
    // The opacity belongs to the layer, not to the source picture, so it is saved and put back
    // around the copy.
    const uint8_t alpha = bmp.MasterAlpha();
    bmp = *base->ReSourceLittleBitmap;
    bmp.SetMasterAlpha(alpha);
    bmp.SetDrawMode(TDrawMode::dmBlend);
    base->Changed();
}

void TStickerBacking::ApplayStickerToForm()
{
    // Paints the source picture at the layer's current size, so the layer has to be placed first;
    // UpdateStickerLocation does that.
    TImageLayer* base = BaseLayer();
    TTextLayer* text = Text();
    if (!base || !StickerCreator || !text)
        return;
    const TStickerCreator& s = *StickerCreator;
    const int W = RoundEven(base->Location().Width()), H = RoundEven(base->Location().Height());
    // Only a backing that cannot be sized fails (the live update then tries
    // a smaller font). A backing reaching past the photo's edge is sound: it
    // is cut at the edge like any layer when the text is merged.
    auto sizeFails = [](int w, int h) { return w <= 0 || h <= 0 || w > MaxTextLayerSide || h > MaxTextLayerSide; };
    if (!base->ReSourceLittleBitmap)
        base->ReSourceLittleBitmap = std::make_unique<TBitmap32>();
    TBitmap32& bmp = *base->ReSourceLittleBitmap;
    // An earlier failure blocks painting until ErrorApplay is cleared by the panel's side.
    if (m_panel->ErrorApplay)
        return;
    // Rounded to a whole number, so an angle of 0.4 counts as unturned here and in
    // LayoutInLiveUpdate.
    const int angle = RoundEven(text->Text.CoreAngle());
    TStickerPaintParams params;
    params.TexturePercent = s.TexturePercent();
    params.PicturePXLeft = s.PicturePXLeft();
    params.PicturePXRight = s.PicturePXRight();
    params.TextLines = text->Text.StringsCount();
    switch (s.StickerType) {
    case sttyColorSolid:
        // Tested before SetSize, so a refused size leaves the previous picture intact.
        if (sizeFails(W, H)) {
            m_panel->ErrorApplay = true;
            return;
        }
        bmp.SetSize(W, H);
        bmp.Clear(TColor32(uint32_t(s.ColorSolidValue)));
        RepaintLayer(base);
        break;
    case sttyTexture: {
        if (sizeFails(W, H)) {
            m_panel->ErrorApplay = true;
            return;
        }
        bmp.SetSize(W, H);
        // Starts fully transparent, so areas the texture does not cover let the photo show
        // through.
        bmp.Clear(0);
        RepaintLayer(base);
        const QString file = s.TextureFullFileName();
        if (!ApplayTexture(file, bmp, params))
            ReportMissing(file.isEmpty() ? s.TextureFileName : file);
        break;
    }
    case sttyPicture: {
        // With the text turned, the layer's height may be that of the turned outline, so it is
        // derived from the width and the last unturned ratio. A picture painted at 300 by 200
        // stores picKoef 1.5, and a width of 300 then gives 200 again. A ratio that is not
        // positive counts as 1.
        const int h = angle == 0 ? H : RoundEven(W / (picKoef > 0 ? picKoef : 1.0));
        if (sizeFails(W, h)) {
            m_panel->ErrorApplay = true;
            return;
        }
        bmp.SetSize(W, h);
        bmp.Clear(0);
        RepaintLayer(base);
        const QString file = s.PictureFullFileName();
        if (!ApplayPicture(file, bmp, params, &PaintState))
            ReportMissing(file.isEmpty() ? s.PictureFileName : file);
        // Recorded from unturned paints alone, since a turned one has just used the ratio to get
        // its height.
        if (angle == 0 && h > 0)
            picKoef = double(W) / h;
        break;
    }
    default: break;
    }
    // The layer is created hidden and first appears here. With no sticker type chosen its
    // visibility is left as it was.
    if (s.StickerType != sttyNone)
        base->SetVisible(true);
    // The earlier call copied the source while it was still blank; this one brings the finished
    // texture or picture onto the layer.
    RepaintLayer(base);
    SetBaseLayerParams();
    TLayerCollection& all = m_form->ImgView->Layers();
    // A layer just added sits last, which is on top of the text, so it is moved to the bottom of
    // the stack. In any other position it is left there.
    if (all.Count() > 0 && all.Items(all.Count() - 1) == base)
        all.Move(all.Count() - 1, 0);
    // The frame must stay above both layers after the reordering.
    if (TMainFormLayers* layers = Layers(); layers && layers->RBLayer)
        layers->RBLayer->BringToFront();
}

void TStickerBacking::SetBaseLayerParams()
{
    // The clamp stops the narrowing to a byte from wrapping, as 256 would become 0 and make the
    // backing invisible.
    if (TImageLayer* base = BaseLayer())
        base->Bitmap().SetMasterAlpha(uint8_t(std::clamp(m_panel->LayerOpacity->Position(), 0, 255)));
}

void TStickerBacking::NewRotateImageLayer()
{
    // Blocks re-entry, as moving layers and the frame below may call back into this code. The
    // scope guard clears the flag on every exit, the early returns included.
    if (RotateProcessed)
        return;
    RotateProcessed = true;
    auto done = qScopeGuard([this] { RotateProcessed = false; });
    TImageLayer* base = BaseLayer();
    TTextLayer* text = Text();
    TMainFormLayers* layers = Layers();
    if (!base || !text || !layers || !base->ReSourceLittleBitmap || base->ReSourceLittleBitmap->Empty())
        return;
    const TLayerRect old = base->Location();
    const int oldL = RoundEven(old.Left), oldT = RoundEven(old.Top);
    const int oldW = RoundEven(old.Width()), oldH = RoundEven(old.Height());
    const int angle = RoundEven(text->Text.CoreAngle());
    // The unrotated picture, turned about its own rectangle as the text is.
    TVqBitmapLayer turned(nullptr);
    turned.Bitmap() = *base->ReSourceLittleBitmap;
    turned.SetLocation({double(oldL), double(oldT), double(oldL + oldW), double(oldT + oldH)});
    // Stretches the source to the layer's rectangle: a 100 pixel wide source in a 200 wide
    // rectangle gives Sx 2.
    turned.Sx = turned.Bitmap().Width() > 0 ? double(oldW) / turned.Bitmap().Width() : 1;
    turned.Sy = turned.Bitmap().Height() > 0 ? double(oldH) / turned.Bitmap().Height() : 1;
    // The layer's turn runs the other way round from the text's angle.
    turned.SetAngle(angle);
    turned.Kostil = true;
    turned.RepaintBitmap(true);
    const int D = RoundEven(turned.Location().Width()), F = RoundEven(turned.Location().Height());
    // Turned, the backing needs room for its corners; only a size that
    // cannot be painted fails, as for the backing unturned.
    if (D <= 0 || F <= 0 || D > MaxTextLayerSide || F > MaxTextLayerSide) {
        m_panel->ErrorApplay = true;
        return;
    }
    TBitmap32& bmp = base->Bitmap();
    const uint8_t alpha = bmp.MasterAlpha();
    // The turned picture goes to the layer's own bitmap alone; ReSourceLittleBitmap stays unturned
    // for the next turn.
    bmp = turned.Bitmap();
    bmp.SetMasterAlpha(alpha);
    bmp.SetDrawMode(TDrawMode::dmBlend);
    // Grows the rectangle evenly about its centre. With oldL 50, oldW 100 and D 140 the left edge
    // becomes 30 and the right 170, so the centre stays at 100. The division is between integers,
    // so an odd difference of 41 shifts by 20 and the edges stay on whole pixels.
    const double left = oldL - (D - oldW) / 2, top = oldT - (F - oldH) / 2;
    base->SetLocation({left, top, left + D, top + F});
    base->Changed();
    if (TVqRubberbandLayer* rb = layers->RBLayer) {
        // The frame has to be fitted again because the turned outline differs in size from the old
        // rectangle. It goes to the backing while the box is ticked, otherwise to the text.
        TPositionedLayer* selected = m_panel->BaseLayerChbox->isChecked() ? static_cast<TPositionedLayer*>(base)
                                                                          : static_cast<TPositionedLayer*>(text);
        layers->SetSelection(selected);
        rb->SetChildLayer(selected);
        rb->SetLocation(selected->Location());
    }
    OldAngle = angle;
    OldLocationW = D;
    OldLocationH = F;
}

// ---- Geometry --------------------------------------------------------------------------------------

void TStickerBacking::UpdateStickerLayer() { UpdateStickerLocation(); }

int TStickerBacking::GetFontHeight() const
{
    // Returns the padding around the text, not the font height itself. A scratch copy of the text
    // layer is laid out unturned with a single "0" in the text's rectangle, and StickerMargin
    // turns its font height into the margin. The real text layer is not changed.
    TTextLayer* text = Text();
    if (!text)
        return 0;
    TTextLayer zero(nullptr);
    zero.CopyFrom(text, true);
    zero.OriginalText = QStringLiteral("0");
    zero.Text.SetCoreAngle(0);
    zero.SetLocation(text->Location());
    zero.RepaintText();
    zero.AdaptiveText(text->Location());
    return StickerMargin(zero.Text.FontHeight());
}

void TStickerBacking::UpdateStickerLocation()
{
    TImageLayer* base = BaseLayer();
    TTextLayer* text = Text();
    if (!base || !text || !StickerCreator)
        return;
    const TStickerShape shape = StickerShapeOf(*StickerCreator);
    double fw = 0, fh = 0;
    int margin = 0;
    // A picture sticker is placed without these measurements, so the extra text layout in
    // GetFontHeight is skipped for it.
    if (shape.Type == sttyColorSolid || shape.Type == sttyTexture) {
        text->Text.FullSize(fw, fh, true);
        margin = GetFontHeight();
    }
    TLayerRect r = base->Location();
    // A false result means there is no new rectangle, and the backing stays where it is.
    if (!StickerAroundText(shape, text->Location(), fw, fh, margin, r))
        return;
    // A placeholder gives the layer something to hold before the first painting;
    // ApplayStickerToForm later resizes it to the real size.
    if (!base->ReSourceLittleBitmap) {
        base->ReSourceLittleBitmap = std::make_unique<TBitmap32>();
        base->ReSourceLittleBitmap->SetSize(100, 100);
        RepaintLayer(base);
    }
    base->SetLocation(r);
}

void TStickerBacking::TxtLayerMouseDownKoef()
{
    TMainFormLayers* layers = Layers();
    TImageLayer* base = BaseLayer();
    TTextLayer* text = Text();
    // With the box off or no frame on the view, the previous ratio is kept.
    if (!m_panel->BaseLayerChbox->isChecked() || !base || !text || !layers || !layers->RBLayer)
        return;
    // Taken when the text is pressed, before a drag changes either width; PairOnResize then uses
    // it to size the backing from the text.
    koefBaseTxt = TextClickKoef(text->Location().Width(), base->Location().Width());
}

void TStickerBacking::BaseLayerMouseDown()
{
    TMainFormLayers* layers = Layers();
    TImageLayer* base = BaseLayer();
    // A press on the backing that is already framed is no change of selection, so the ratio and
    // the frame stay as they are.
    if (!base || !layers || !layers->RBLayer || layers->RBLayer->ChildLayer() == base)
        return;
    // Without a text layer the backing's own width stands in for the ratio.
    koefBaseTxt = base->Location().Width();
    if (TTextLayer* text = Text())
        koefBaseTxt = BackingClickKoef(base->Location().Width(), text->Location().Width());
    // With the box off a press on the backing selects the text instead, and does nothing if there
    // is no text.
    TPositionedLayer* selected = m_panel->BaseLayerChbox->isChecked() ? static_cast<TPositionedLayer*>(base)
                                                                      : static_cast<TPositionedLayer*>(Text());
    if (!selected)
        return;
    layers->SetSelection(selected);
    layers->RBLayer->SetChildLayer(selected);
    layers->RBLayer->SetLocation(selected->Location());
}

void TStickerBacking::UpdateStickerLocationCentered(const TLayerRect&)
{
    // The argument is ignored; the text layer's current location is what counts, so it must be up
    // to date before the call.
    TImageLayer* base = BaseLayer();
    TTextLayer* text = Text();
    if (!base || !text || !StickerCreator)
        return;
    TLayerRect r = base->Location();
    if (StickerByKoef(StickerShapeOf(*StickerCreator), text->Location(), koefBaseTxt, r))
        base->SetLocation(r);
}

bool TStickerBacking::UpdateStickerTxtLocationCentered(const TLayerRect& curLocation, bool setTextLocation,
                                                       TLayerRect& result)
{
    TTextLayer* text = Text();
    if (!text || !StickerCreator)
        return false;
    // The result starts as the text's present place. When the text or the definition is absent,
    // the caller's rectangle is left untouched.
    result = text->Location();
    // Offsets is passed by address here, while UpdateStickerTxtLocationCenteredSimple hands it on
    // for later moves of the backing.
    if (!TextInBacking(StickerShapeOf(*StickerCreator), curLocation, text->Location(), koefBaseTxtSimple, result,
                       &Offsets))
        return false;
    // With setTextLocation false this is a pure calculation, and the caller gets the place without
    // the text moving.
    if (setTextLocation)
        text->SetLocation(result);
    return true;
}

void TStickerBacking::UpdateStickerLocationCenteredSimple(const TLayerRect& curLocation)
{
    if (TImageLayer* base = BaseLayer())
        base->SetLocation(BackingFollowsText(base->Location(), curLocation));
}

void TStickerBacking::UpdateStickerTxtLocationCenteredSimple(const TLayerRect& curLocation)
{
    TTextLayer* text = Text();
    if (!text || !StickerCreator)
        return;
    text->SetLocation(
        TextFollowsBacking(StickerShapeOf(*StickerCreator), curLocation, text->Location(), koefBaseTxtSimple, Offsets));
}

// ---- The live update --------------------------------------------------------------------------------

bool TStickerBacking::LayoutInLiveUpdate()
{
    TImageLayer* base = BaseLayer();
    TTextLayer* text = Text();
    // With no text there is nothing to lay out, which counts as success rather than as a failed
    // backing.
    if (!text)
        return true;
    bool firstPass = false;
    if (base) {
        const int bw = RoundEven(base->Location().Width()), bh = RoundEven(base->Location().Height());
        if (OldLocationW == -1) {
            OldLocationW = bw;
            OldLocationH = bh;
            firstPass = true;
        }
        // Scales the remembered bitmap size by the layer's growth: a location going from 200 to
        // 300 turns a bitmap width of 100 into 150. A zero size is skipped to avoid dividing by
        // it.
        if (OldLocationW != 0 && OldLocationH != 0) {
            OldBitmapW = RoundEven(double(bw) / OldLocationW * OldBitmapW);
            OldBitmapH = RoundEven(double(bh) / OldLocationH * OldBitmapH);
        }
        if (firstPass) {
            OldLocationW = OldBitmapW;
            OldLocationH = OldBitmapH;
        }
    }
    // The order matters: painting takes its size from the place set just before.
    auto apply = [this] {
        UpdateStickerLayer();
        ApplayStickerToForm();
        return !m_panel->ErrorApplay;
    };
    if (!apply())
        return false;
    const bool angled = RoundEven(text->Text.CoreAngle()) != 0;
    // Once the text has been turned in this session the flag stays set, so going back to 0 also
    // comes through here and repaints the backing unturned.
    if (notFirstRotateBaseLayer || angled) {
        // On the first turn the remembered sizes are taken from the source that apply() has just
        // painted.
        if (!notFirstRotateBaseLayer && base && base->ReSourceLittleBitmap) {
            OldLocationW = OldBitmapW = base->ReSourceLittleBitmap->Width();
            OldLocationH = OldBitmapH = base->ReSourceLittleBitmap->Height();
        }
        OldAngle = 0;
        notFirstRotateBaseLayer = true;
        if (angled) {
            // apply() has just renewed the source picture, which is what gets turned.
            NewRotateImageLayer();
            if (m_panel->ErrorApplay)
                return false;
        } else if (!apply()) {
            return false;
        }
    } else if (base) {
        OldAngle = 0;
        OldLocationW = RoundEven(text->Location().Width());
        OldLocationH = RoundEven(text->Location().Height());
    }
    // The ratio is taken from the sizes just laid out, and the next line places the backing again
    // by that ratio.
    TxtLayerMouseDownKoef();
    UpdateStickerLocationCentered(text->Location());
    // Placing may have changed the size, so an unturned backing is painted once more. A turned one
    // must not be, because apply() would put the unturned picture back on the layer.
    if (!angled && !apply())
        return false;
    // Backing width over text width, so 300 over 200 gives 1.5. An empty text keeps the former
    // ratio.
    if (base && text->Location().Width() != 0)
        koefBaseTxtSimple = base->Location().Width() / text->Location().Width();
    TwiceUsedBaseLayer = true;
    return true;
}

void TStickerBacking::SelectBacking()
{
    TMainFormLayers* layers = Layers();
    TImageLayer* base = BaseLayer();
    if (!layers || !base)
        return;
    layers->SetSelection(base);
    if (layers->RBLayer) {
        layers->RBLayer->SetChildLayer(base);
        layers->RBLayer->SetLocation(base->Location());
    }
}

void TStickerBacking::BaseLayerChboxClick()
{
    TMainFormLayers* layers = Layers();
    QCheckBox* box = m_panel->BaseLayerChbox;
    if (box->isChecked()) {
        // A sticker accepted earlier is taken up again without the dialog.
        if (StickerCreator && StickerCreator->Loaded) {
            OpenStickerCatalog(true);
            SelectBacking();
            m_panel->SetEnabledTxtAngle(RotationAllowed());
            m_panel->ApllasClick();
            return;
        }
        if (OpenStickerCatalog(false)) {
            SelectBacking();
            m_panel->SetEnabledTxtAngle(RotationAllowed());
            m_panel->ApllasClick();
            return;
        }
        // The catalogue was cancelled: the box is unticked without signalling, and the rest runs
        // as for a box the user has cleared.
        const QSignalBlocker block(box);
        box->setChecked(false);
    }
    m_panel->SetEnabledTxtAngle(true);
    if (TImageLayer* base = BaseLayer()) {
        base->SetVisible(box->isChecked());
        if (base->Visible()) {
            UpdateStickerLayer();
            ApplayStickerToForm();
            if (m_panel->ErrorApplay)
                return;
        }
    }
    // The frame's place is handed to the panel so the text can take over the area the backing had.
    // Without a frame the rectangle is a default one.
    const TLayerRect frame = layers && layers->RBLayer ? layers->RBLayer->Location() : TLayerRect{};
    m_panel->useOldActualLocationGlobal = true;
    m_panel->oldActualLocationGlobal = frame;
    TTextLayer* text = Text();
    if (m_panel->StatringTxtEnabled && text && text->Location().Height() != 0 && frame.Width() != 0) {
        // Fits the text to the frame's width while keeping its proportions, centred on the frame's
        // middle height. A text of 200 by 50 gives r 4; in a frame 400 wide a is 50, so the new
        // height is 100.
        const double r = text->Location().Width() / text->Location().Height();
        const double a = frame.Width() / r / 2;
        const double cy = (frame.Top + frame.Bottom) / 2;
        if (std::isfinite(a) && r != 0)
            text->SetLocation({frame.Left, cy - a, frame.Right, cy + a});
    }
    if (layers && text) {
        // With the backing off, the selection and the frame return to the text.
        layers->SetSelection(text);
        if (layers->RBLayer) {
            layers->RBLayer->SetChildLayer(text);
            layers->RBLayer->SetLocation(text->Location());
        }
    }
    m_form->ImgView->viewport()->update();
}

void TStickerBacking::PairOnResize(TRubberbandLayer* sender, const TLayerRect& newLocation, bool move)
{
    if (!sender || !m_panel->BaseLayerChbox->isChecked() || !Visible())
        return;
    TImageLayer* base = BaseLayer();
    TTextLayer* text = Text();
    if (!base || !text)
        return;
    // The framed layer leads and the other follows. A move goes to the Simple variants, a resize
    // recomputes the follower from the stored ratios.
    if (sender->ChildLayer() == base) {
        if (move) {
            UpdateStickerTxtLocationCenteredSimple(newLocation);
        } else {
            TLayerRect r;
            // The text is moved by the call itself; the returned rectangle is not needed.
            UpdateStickerTxtLocationCentered(newLocation, true, r);
        }
    } else if (sender->ChildLayer() == text) {
        if (move)
            UpdateStickerLocationCenteredSimple(newLocation);
        else {
            // Uses the frame's new rectangle, where UpdateStickerLocationCentered would read the
            // text layer's own location.
            TLayerRect r = base->Location();
            if (StickerByKoef(StickerShapeOf(*StickerCreator), newLocation, koefBaseTxt, r))
                base->SetLocation(r);
        }
    }
}

void TStickerBacking::PairAfterKeyMove()
{
    TMainFormLayers* layers = Layers();
    if (!layers || !layers->RBLayer || !m_panel->BaseLayerChbox->isChecked() || !Visible())
        return;
    TPositionedLayer* moved = layers->RBLayer->ChildLayer();
    // Visible() has already shown that the backing exists, so a match here cannot be two null
    // pointers. The text has no such check before it, hence the null test in the other branch.
    if (moved == BaseLayer())
        UpdateStickerTxtLocationCenteredSimple(moved->Location());
    else if (moved && moved == Text())
        UpdateStickerLocationCenteredSimple(moved->Location());
}
