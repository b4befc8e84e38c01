#pragma once

// The print page: one sheet of paper in a layered view, the margin layer
// with its dashed edges, the photos on it as picture layers, the selection
// frame with its resize rule and size label, and the commands that add,
// fit, turn, mirror, duplicate, delete and restack photos. The window
// around it (controls, thumbnail source, menus) reads UpdateInterface.

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "output/print/PageFormats.h"
#include "output/print/PageGeometry.h"
#include "platform/gr32/TLayers.h"

class QWidget;
class TImageLayer;
class TImgView32;
class TVqRubberbandLayer;

constexpr int kFieldLayerTag = 1234;
constexpr TColor32 kFieldColorNormal = 0x9F7F7F7Fu;
constexpr TColor32 kFieldColorReached = 0xFFFF0000u;

// The margin layer: it never takes a press, so clicks reach the photos.
class TFieldLayer : public TPositionedLayer {
public:
    explicit TFieldLayer(TLayerCollection* owner) : TPositionedLayer(owner) {}
    bool HitTest(double x, double y) const override;
};

// What the window shows and enables.
struct TPrintInterfaceState {
    bool ListLblVisible = true;    // "drag photos here" over an empty page
    bool SelectionCommands = false;  // rotate, mirror, delete
    bool PhotoCommands = false;      // fit, duplicate
    bool WarningVisible = false;     // a photo reaches the margins
    bool OffsetsEnabled = false;     // template gaps
};

class TPrintPage : public QObject {
    Q_OBJECT
public:
    explicit TPrintPage(TImgView32* view, QObject* parent = nullptr);
    ~TPrintPage() override;

    TImgView32* PrintImg;

    // ---- the paper -------------------------------------------------------
    // The selected format (sizes taken as millimetres); null shows the
    // built-in A4 page, with printing disabled.
    const TPageFormat* Format = nullptr;
    bool Landscape = false;
    double FieldLeft = 5, FieldTop = 5, FieldRight = 5, FieldBottom = 5;  // margins, mm
    double FieldOffsetH = 5, FieldOffsetV = 5;  // gaps of layout templates, mm
    bool PrintingEnabled() const { return Format != nullptr; }

    double PageW = 0, PageH = 0;
    double ScaleKoef = 0;
    double OldScaleKoef = 1.0;

    // ---- state the window shares -----------------------------------------
    bool SM_Checked = true;
    bool FitChecked = true;
    bool NotPropChecked = false;
    bool CompNoChange = false;
    QString ActiveComposition;  // the active layout template (empty: none)
    int MaxPorNo = 0;
    QString ZaglushkaFN;         // the placeholder picture
    bool Zaglushka = false;      // a placeholder is being added
    bool LoadFromMainForm = false;
    bool PrintProcessed = false;  // the print-time full-size reload
    int PrintLayerIdx = -1;
    QString CurAddedDragFileName;
    int CurAddedDragFileCount = -1;
    bool AddedDragInAir = false;

    // The source panel's selected files, in order.
    std::function<QStringList()> SelectedFiles;
    // The main window's photo and the name its status bar shows.
    const TBitmap32* MainPicture = nullptr;
    QString MainPictureName;
    // Parent of the messages and the RAW dialog.
    QWidget* DialogParent = nullptr;
    // Where developed RAW photos are kept (deleted when the page is made and
    // destroyed).
    QString RawTempFolder;

    TColor32 FieldColor = kFieldColorNormal, FieldColorL = kFieldColorNormal, FieldColorR = kFieldColorNormal,
             FieldColorT = kFieldColorNormal, FieldColorB = kFieldColorNormal;

    TFieldLayer* FieldLayer = nullptr;
    TVqRubberbandLayer* RBLayer = nullptr;
    TVqRubberbandLayer* RBLayerEnter = nullptr;
    TPositionedLayer* Selection() const { return m_selection; }

    // ---- page and margins ------------------------------------------------
    void ResizePage();
    TLayerRect MarginRectangle() const;
    // Sets the edge colours from where the photos lie.
    void PaintFieldCrop0();
    bool IsImageLayer(const TCustomLayer* layer) const;
    bool IsPlaceholder(const TImageLayer* layer) const;
    std::vector<TImageLayer*> PhotoLayers() const;
    void SetSelection(TPositionedLayer* layer);
    void SelectionResizing(TRubberbandLayer* sender, const TLayerRect& oldRect, TLayerRect& newRect,
                           TDragState state, Qt::KeyboardModifiers shift);
    void SelectionPaint(TBitmap32& buffer, const TLayerMapping& mapping);
    TPrintInterfaceState UpdateInterface();
    const TPrintInterfaceState& InterfaceState() const { return m_state; }
    bool Fited(const TImageLayer* layer) const { return m_fited.count(layer) != 0; }
    void SetFited(const TImageLayer* layer, bool on);
    bool Resized(const TImageLayer* layer) const { return m_resized.count(layer) != 0; }
    // The photo came from the main window's picture, not from a file.
    bool FromMemory(const TImageLayer* layer) const { return m_fromMemory.count(layer) != 0; }

    // ---- photos ------------------------------------------------------------
    // Adds the selected files (or the drop, the main photo, a placeholder, a
    // duplicate) at a drop point in view pixels (-1, -1: none). Answers the
    // layer made or filled last.
    TImageLayer* AddImgToPrintImg(bool dublicate, int x, int y);
    // A new placeholder of a template cell (never a refill of another one);
    // null, with the message shown, when its picture cannot be read.
    TImageLayer* AddPlaceholderLayer();
    // Removes a photo from the page with everything the page keeps of it.
    void DeletePhotoLayer(TImageLayer* layer);
    // Files dropped from the file manager, one after another.
    void AddDroppedFiles(const QStringList& files);
    // The print-time reload of every photo at full size; photos whose file
    // can no longer be read leave the page.
    void ReloadForPrint();
    // The topmost photo under a view point.
    TImageLayer* PhotoAtViewPoint(const QPoint& p) const;
    void ShowHoverFrame(TImageLayer* photo);
    void RemoveHoverFrame();
    TImageLayer* HoverPhoto() const;

    void FitLayer(TImageLayer* layer, bool repaint);
    void FitLayerBtnClick();
    void AllFit();
    // The menu's toggle "Уместить".
    void FitMenuToggle();
    void FitCheckBoxClick(bool checked);
    void RotateLayer(int direction);
    void FlipHorizClick();
    void FlipVertClick();
    void DelLayerBtnClick();
    void BringToFront();
    void SendToBack();
    void LevelUp();
    void LevelDown();

    // Pointer handling of the page view (connected by the constructor).
    void ViewMouseDown(Qt::MouseButton button, const QPoint& pos);
    void ViewMouseUp(Qt::MouseButton button, const QPoint& pos);

Q_SIGNALS:
    void InterfaceChanged();
    // Right button released on the selected photo or its frame.
    void LayerPopupRequested(const QPoint& viewPos);

private:
    void PaintSimpleCrop(TBitmap32& buffer, const TLayerMapping& mapping);
    void SetupPhotoLayer(TImageLayer* layer);
    bool LoadPhoto(TImageLayer* layer, bool fromMemory);
    QString DevelopRaw(const QString& fileName, bool& cancelled);
    void ClearRawTempFolder() const;
    void ShowCannotOpen(const QString& fileName);
    TImageLayer* FirstPlaceholder() const;

    TPositionedLayer* m_selection = nullptr;
    TPrintInterfaceState m_state;
    std::set<const TImageLayer*> m_fited;
    std::set<const TImageLayer*> m_resized;
    std::set<const TImageLayer*> m_fromMemory;
    bool m_rbDragging = false;
    TImageLayer* m_hover = nullptr;
};
