#pragma once

// The sticker backing of the text tool: a picture layer under the text
// layer, painted as a solid colour, a tiled texture or a stretchable
// three-part picture, kept around the text as either is moved, resized or
// turned. One per text panel; the panel calls it at the tool's start, in
// each live update, at OK and Cancel, and for its backing controls.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "platform/gr32/TLayers.h"
#include "text/sticker/StickerGeometry.h"
#include "text/sticker/StickerPaint.h"

class TImageLayer;
class TMainForm;
class TMainFormLayers;
class TStickerCreator;
class TStickerForm;
class TTextLayer;
class TTextPanel;

class TStickerBacking : public QObject {
    Q_OBJECT
public:
    TStickerBacking(TTextPanel* panel, TMainForm* form);
    ~TStickerBacking() override;

    // The sticker definition of the backing; made at the tool's start,
    // dropped at its end.
    std::unique_ptr<TStickerCreator> StickerCreator;
    // The catalogue picture to preselect (a full path; empty for none).
    QString StickerSelectedName;
    bool TwiceUsedBaseLayer = false;
    bool notFirstRotateBaseLayer = false;
    bool RotateProcessed = false;
    double koefBaseTxt = 1, koefBaseTxtSimple = 1, picKoef = 1;
    TStickerOffsets Offsets;
    int OldAngle = 0, OldLocationW = -1, OldLocationH = -1, OldBitmapW = -1, OldBitmapH = -1;
    TStickerPaintState PaintState;
    // The detached copy of the backing's place and picture that the
    // recorder reads while OK commits.
    std::unique_ptr<TImageLayer> BaseLayerForMacros;

    // The backing layer on the view (nullptr when there is none).
    TImageLayer* BaseLayer() const;
    // The backing is on: the box ticked and the layer there.
    bool Active() const;
    bool Visible() const;

    // ---- The tool's life ----
    // At the tool's start: fresh state and a new, hidden backing layer.
    void StartTool();
    // At OK and Cancel: the definition and the copies go.
    void EndTool();
    // Drops the backing layer (another command closed the panels).
    void DropLayer();
    void CresateStickerLayer();

    // ---- Catalogue ----
    // Shows the catalogue (or, withoutShowCatalog, takes its preselection as
    // it stands); true when a sticker was accepted.
    bool OpenStickerCatalog(bool withoutShowCatalog);
    int GetStickerSelectedIndexByName(const TStickerForm& form) const;
    // Tests work the catalogue through the modal show hook; this one runs
    // on the catalogue right after it is made (before it shows).
    static std::function<void(TStickerForm&)>& CatalogueMadeHook();

    // ---- Painting ----
    void ApplayStickerToForm();
    void SetBaseLayerParams();
    void NewRotateImageLayer();

    // ---- Geometry ----
    void UpdateStickerLayer();
    void UpdateStickerLocation();
    int GetFontHeight() const;
    void TxtLayerMouseDownKoef();
    void BaseLayerMouseDown();
    void UpdateStickerLocationCentered(const TLayerRect& curLocation);
    bool UpdateStickerTxtLocationCentered(const TLayerRect& curLocation, bool setTextLocation, TLayerRect& result);
    void UpdateStickerLocationCenteredSimple(const TLayerRect& curLocation);
    void UpdateStickerTxtLocationCenteredSimple(const TLayerRect& curLocation);

    // The live update's backing steps; false when the backing could not be
    // applied (ErrorApplay is then set on the panel).
    bool LayoutInLiveUpdate();
    // The check box's work (the user's click and the style loader).
    void BaseLayerChboxClick();
    // The frame's resize handler while the text holds the picture.
    void PairOnResize(TRubberbandLayer* sender, const TLayerRect& newLocation, bool move);
    // After an arrow-key move of the framed layer.
    void PairAfterKeyMove();
    // Rotation is allowed unless the backing is on with a picture sticker.
    bool RotationAllowed() const;

    // A texture or picture file that is missing was already reported in
    // this tool session.
    bool MissingReported = false;

private:
    TMainFormLayers* Layers() const;
    TTextLayer* Text() const;
    void RepaintLayer(TImageLayer* base);
    void ReportMissing(const QString& what);
    void SelectBacking();

    TTextPanel* m_panel;
    TMainForm* m_form;
};
