#pragma once

// The model under the photo montage window: the layered canvas, the record
// of every layer (ImgMass), the work folder and the montage's own undo
// history. Everything here runs without a window; the window reads its
// controls into these calls and shows what they leave.

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "compositions/montage/LayeredCanvas.h"
#include "compositions/montage/TagBitmap.h"

class THistoryManager;
class THistoryRecord;
class TMontageState;

enum class TAddFileLocation { aflExplorer, aflBackground, aflClipart, aflTexture, aflMain };

// What the cut-out step gives back.
struct TCutOutResult {
    TBitmap32 Picture;
    QByteArray SelectionStream;
    int BorderBlurBarPosition = 0;
};

// The cut-out dialog as the montage sees it: from the layer's source
// picture and record, the cut picture (shown: the user's choice, false on
// Cancel; not shown: the record's own selection applied).
class TLayerCutOut {
public:
    virtual ~TLayerCutOut() = default;
    virtual bool Run(const TTagBitmap& record, const TBitmap32& source, bool showModal, TCutOutResult& result) = 0;
};

// Until the cut-out dialog is built: the whole picture, no selection.
class TWholePictureCutOut : public TLayerCutOut {
public:
    bool Run(const TTagBitmap& record, const TBitmap32& source, bool showModal, TCutOutResult& result) override;
};

// The mask dialog applied without being shown: the record's mask over the
// picture (in place). False leaves the picture unmasked.
class TLayerMasker {
public:
    virtual ~TLayerMasker() = default;
    virtual bool Apply(const TTagBitmap& record, TBitmap32& picture) = 0;
};

// The mask dialog shown for a layer: from the record's mask settings and
// the layer's cut-out (neither masked nor turned), the user's choice and the
// picture it shows. False on Cancel.
struct TMaskChoice {
    bool MaskEnabled = false;
    QString MaskFileName;
    int MaskCategory = -1, MaskIdx = -1;
    TBitmap32 Picture;
};
class TLayerMaskDialog {
public:
    virtual ~TLayerMaskDialog() = default;
    virtual bool Run(const TTagBitmap& record, const TBitmap32& cutOut, TMaskChoice& choice) = 0;
};

// A RAW file developed for a layer: the picture and the settings used.
struct TRawDevelopment {
    TBitmap32 Picture;
    DlgOpenRAW::TPresetRecord Preset{QStringLiteral("TestMontage")};
};
// Develops a RAW file for a new layer; false when the user cancelled (error
// left empty) or the development failed (error says why).
using TRawDeveloper = std::function<bool(const QString& file, TRawDevelopment& out, QString* error)>;
// The RAW dialog for simple opening, shown modally.
bool DevelopRawWithDialog(const QString& file, TRawDevelopment& out, QString* error);
// Develops a RAW file again at full size with stored settings (none: the
// dialog's own), without showing anything; false with the reason.
using TRawPresetDeveloper =
    std::function<bool(const QString& file, const DlgOpenRAW::TPresetRecord* preset, TBitmap32& out, QString* error)>;
bool DevelopRawWithPreset(const QString& file, const DlgOpenRAW::TPresetRecord* preset, TBitmap32& out,
                          QString* error);

// Layer order commands (the tags of the order buttons and menu items).
enum class TLayerOrder { ToBack = 1, ToFront = 2, OneUp = 3, OneDown = 4 };

class TMontageModel {
public:
    // screen: the screen size the work copies are made for (empty: unknown).
    // workFolder: where the work files go (empty: the per-user
    // "PreviewImgMontage"); it is deleted now and when the model goes.
    explicit TMontageModel(QSize screen = {}, QString workFolder = {});
    ~TMontageModel();
    TMontageModel(const TMontageModel&) = delete;
    TMontageModel& operator=(const TMontageModel&) = delete;

    TLayeredCanvas Canvas;
    std::vector<std::unique_ptr<TTagBitmap>> ImgMass;
    TBitmap32 MainPicture;  // the main window's picture ("MainImg")
    // The icon of "Из главного окна редактора": the first record's
    // thumbnail centred on a 32 x 32 button-face square.
    TBitmap32 MainImgIcon;
    bool FirstLayerMiss = false;
    bool MaskInAction = false;
    bool MyCropped = true;
    QPoint Centr{-10000, 0};
    std::shared_ptr<TLayerCutOut> CutOut = std::make_shared<TWholePictureCutOut>();
    std::shared_ptr<TLayerMasker> Masker;  // none: masks are not applied
    TRawDeveloper RawDeveloper = DevelopRawWithDialog;
    TRawPresetDeveloper RawPresetDeveloper = DevelopRawWithPreset;

    const QString& WorkFolder() const { return m_workFolder; }
    int MinPrevWidth() const { return m_minPrev.width(); }
    int MinPrevHeight() const { return m_minPrev.height(); }
    THistoryManager& History() { return *m_history; }

    // Adds a picture as a layer (the first goes into layer 0, the
    // background) with one undo point before it. A file that cannot be read
    // or a cancelled RAW dialog adds nothing; false with the message.
    bool AddLayer(const QString& fileName, TAddFileLocation origin, QString* error);
    // Appends a record for a source and builds its thumbnails.
    TTagBitmap& AddPreview(const QString& originalFileName);
    void UpdatePreview(int idxLayer, int idxPreview);
    // The work copy of a picture; the source name when it cannot be written.
    QString ResizeIEBitmapAndSave(const TBitmap32& picture, const QString& originalFileName);

    // The view's events.
    void LayerResizing(int layer);
    void LayerResized(int layer);
    void LayerRotated(int layer, double viewAngle);

    // The current layer rebuilt: cut out again (withCrop), then turned by
    // its angle and scaled by its ResizeIdx about its centre.
    void RotateLayer(bool withCrop);
    // The cut-out of the current layer from its source; shown: with an
    // undo point on OK. False when nothing was done (no layer, Cancel, a
    // source that cannot be read, a refused undo point).
    bool CropLayer(bool withShowModal, QString* error = nullptr);
    // The angle slider: one undo point, then the layer turned again.
    bool SetLayerAngle(int angle, QString* error = nullptr);
    bool SetLayerTransparency(int percent, QString* error = nullptr);
    bool SetLayerOperation(int op, QString* error = nullptr);
    // The mask hand-off of the current layer: the dialog works on the
    // layer cut out again but neither masked nor turned; OK makes the state
    // from before it one undo point and takes the choice, Cancel puts the
    // old mask back. The layer keeps its place and size and is turned again.
    bool MaskLayer(TLayerMaskDialog& dialog, QString* error = nullptr);
    // Duplicates the current layer on top (one undo point).
    bool DuplicateCurrentLayer(QString* error = nullptr);
    // Deletes layer idx (one undo point); records after it move down.
    bool DeleteLayer(int idx, QString* error = nullptr);
    void DelLayerByIdx(int idx);
    // Swaps the Index values of two records (reordering).
    void ChangeIndexes(int idx0, int idx1);
    // Moves the current layer (one undo point first, also when nothing can
    // move); the background stays at 0. The current layer follows it.
    bool MoveCurrentLayer(TLayerOrder order, QString* error = nullptr);
    // The transparency slider at position 0..100 (percent transparent): the
    // layer's opacity a = round((100 - position) x 2.55) and the record's
    // round(a / 2.55). False when a is what the layer has (no undo point).
    bool SetTransparencyPosition(int position, QString* error = nullptr);
    // A drag: the state before it kept aside (in memory, so a plain click
    // costs nothing), then made one undo point when the drag really changed
    // something. Drop forgets it.
    void CreateBackUpHistory();
    bool ApplayBackUpHistory(QString* error = nullptr);
    void DropBackUpHistory();
    bool HasBackUpHistory() const { return bool(m_backup); }

    // The position in ImgMass of the record of a view layer (the layer
    // itself when no record has it).
    int GetCurrentImgIndex(int currentLayer) const;
    TTagBitmap* RecordOfLayer(int layer);

    // The picture a record's layer is rebuilt from (its work copy).
    bool LoadLayerSource(const TTagBitmap& record, TBitmap32& out, QString* error) const;

private:
    void TakeOverCutOut(TTagBitmap& record, TCutOutResult& result);
    bool AddUndoPoint(QString* error);

    QString m_workFolder;
    QSize m_minPrev;
    std::unique_ptr<THistoryManager> m_history;
    bool m_iconMade = false;
    std::unique_ptr<TMontageState> m_backup;
};

