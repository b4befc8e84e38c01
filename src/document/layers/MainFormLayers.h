#pragma once

// The main window's layer commands: the selection and its rubber band, the
// layer pop-up menu (stacking, mirrors, quarter turns, delete), merging the
// layers into the picture, dropping the temporary layers, and placing a
// positioned layer in the visible part of a view.

#include <QObject>
#include <QPointer>

#include <functional>

#include "platform/gr32/TLayers.h"

class QAction;
class QMenu;
class TImgView32;
class TMainForm;
class TVqRubberbandLayer;
struct TResizeContext;

// Paints the picture with the content of every visible layer at scale 1
// into out (the picture's size): the user's layers, never a tool's helper
// (brush ring, selection frame and handles, crop frame). The one routine
// by which the picture and its layers become one bitmap (merge, save, full
// screen, print, copy). The picture is copied row-parallel and the layers
// drawn over it, bit-identical for any thread count.
void FlattenLayers(const TBitmap32& picture, TLayerCollection& layers, TBitmap32& out);

// Work that the frame resizing handler leaves to the functions that own
// the frames (crop size edits, card and watermark timers, text pairing).
// Empty hooks do nothing.
struct TLayerResizeHooks {
    // Fills in what the crop preset manager, the text-style dialog and the
    // watermark dialog tell; the holder captions are filled in before.
    std::function<void(TResizeContext&)> Context;
    // The picture whose bounds count while the watermark dialog is open.
    std::function<bool(double& W, double& H)> WatermarkPicture;
    std::function<void(int width, int height)> CropSizeEdits;
    std::function<void()> RestartCardRotateTimer;
    std::function<void()> WatermarkRotateTimer;
    // The text tool's backing pairing, with the frame's new location.
    std::function<void(TRubberbandLayer* sender, const TLayerRect& newLocation, bool sizeKeepingMove)> StickerPairing;
    std::function<void(const TLayerRect&)> TextStyleValues;
};

class TMainFormLayers : public QObject {
    Q_OBJECT
public:
    explicit TMainFormLayers(TMainForm* form);
    ~TMainFormLayers() override;
    // The layer commands of a main window (created by its attach function).
    static TMainFormLayers* Of(TMainForm* form);

    TPositionedLayer* Selection() const { return m_selection; }
    void SetSelection(TPositionedLayer* value);
    TVqRubberbandLayer* RBLayer = nullptr;

    // Layers of other functions this Part drops with the temporary ones.
    TCustomLayer* TextLayer = nullptr;
    TCustomLayer* BaseLayer = nullptr;
    // The text panel is showing (its delete button deletes without asking).
    std::function<bool()> TextPanelShowing;
    // Given to the layers CreatePositionedLayer makes.
    std::function<void(TCustomLayer*, Qt::MouseButton, Qt::KeyboardModifiers, QPointF)> LayerMouseDown;
    TLayerResizeHooks ResizeHooks;

    // The pop-up menu of the view and whether the view shows it.
    QMenu* LayerPopup = nullptr;
    QAction *N46 = nullptr, *N47 = nullptr, *N49 = nullptr, *N50 = nullptr, *N53 = nullptr;
    QAction *N55 = nullptr, *N57 = nullptr, *N56 = nullptr, *N58 = nullptr;
    QAction *N902 = nullptr, *N901 = nullptr, *N1801 = nullptr;
    bool PopupAssigned() const { return m_popupAssigned; }
    void SetPopupAssigned(bool on) { m_popupAssigned = on; }

    void LayerPopupPopup();
    // 1 to the front (under the frame), 2 to the back, 3 one up, 4 one down.
    void mnReorder(int tag);
    void mnFlipHorzClick();
    void mnFlipVertClick();
    void mnRotate90Click();
    void mnRotate270Click();
    void mnRotate180Click();
    enum class TDeleteSender { Menu, TextPanel };
    void mnDeleteClick(TDeleteSender sender = TDeleteSender::Menu);
    void mnFlattenClick();
    void FreeAndNillTempLayers();
    TPositionedLayer* CreatePositionedLayer(TImgView32* view);
    // Places a picture layer from a file at location (picture coordinates)
    // and selects it. A picture that cannot be read is reported with its
    // name and no layer is added (nullptr).
    class TImageLayer* AddPictureLayer(const QString& fileName, const TLayerRect& location);

    // The frame resizing handler of every rubber band of the main view.
    void RBResizing(TRubberbandLayer* sender, const TLayerRect& oldLocation, TLayerRect& newLocation,
                    TDragState dragState, Qt::KeyboardModifiers shift);
    bool IsValidNewLocation(const TLayerRect& r) const;
    bool IsValidNewLocationNotEquil(const TLayerRect& r) const;

    // Smooth display on or off: every bitmap layer but the topmost follows.
    void ImageInterpolateLayers(bool smooth);
    // The text panel's smoothing box for the selected bitmap layer.
    void LayerInterpolateClick(bool smooth);

    // A press on the main view (after the view's own press handling).
    void ImgViewMouseDown(Qt::MouseButton button);
    void ImgViewClick();

private:
    void BuildPopup();
    // Turns the selected layer's bitmap (Rotate90 or Rotate270) and its frame.
    void QuarterTurnSelected(void (*turn)(TBitmap32&));
    TBitmap32* SelectedBitmap() const;
    void RepaintView();

    TMainForm* m_form;
    QPointer<TImgView32> m_view;  // the view may go first when the window closes
    TPositionedLayer* m_selection = nullptr;
    bool m_popupAssigned = true;
};
