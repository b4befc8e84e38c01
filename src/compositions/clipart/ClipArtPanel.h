#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <vector>

#include "compositions/clipart/ClipArtOps.h"

class QComboBox;
class QFrame;
class QPushButton;
class TImageLayer;
class TLayerCollection;
class TMainForm;
class TRegistry;
class TThumbnailGrid;

// The clip-art function "Украшение фото" and its side panel `PanelClipArt`:
// the user picks a group, double-clicks or drags thumbnails onto the photo,
// where each becomes a picture layer moved and scaled (proportionally)
// with the rubber band; OK merges them into the picture as one step,
// Cancel puts the photo back. A child object of the main window.
class TClipArtPanel : public QObject {
    Q_OBJECT
public:
    explicit TClipArtPanel(TMainForm* form);
    static TClipArtPanel* Of(TMainForm* form);

    QFrame* PanelClipArt = nullptr;  // the side-column widget "ClipArtPanel"
    QComboBox* ClipartGroupsBox = nullptr;
    TThumbnailGrid* ClipartList = nullptr;
    QPushButton* AddClipArtButton = nullptr;
    QPushButton* ButtonClipArtOK = nullptr;
    QPushButton* ButtonClipArtCancel = nullptr;

    // The clips OK records while a macro is being recorded, or a replayed
    // step's places (picture pixels).
    std::vector<TRecClipArt> MassClipArt;

    // The command: shows the panel and holds the picture. False when the
    // picture is empty or another function keeps it.
    bool ClipArtMIClick();
    // The group stored under "<form>_ClipArtCategory" (clamped to the list,
    // the first without one), then its thumbnails.
    void LoadClipArtCategory();
    void LoadClipArtCategory(TRegistry& registry);
    void SaveClipArtCategory();
    void ClipartGroupsBoxChange();

    // Places a clip: a picture layer marked as clip art, in the replayed
    // place of MassClipArt[massClipArtItemNom] when there is one, else in the
    // centred third, the clip's proportion fitted in. A file that is gone is
    // passed over; one that cannot be read is named in the status bar.
    TImageLayer* AddClipartFromClick(const QString& fileName, int massClipArtItemNom);
    void ClipartListDblClick();
    void AddClipArtButtonClick();

    // Dragging from the grid (positions in the grid's viewport; the drop in
    // screen coordinates). The drag starts once the pointer has moved more
    // than 3 pixels with the left button held.
    void ClipartListMouseDown(const QPoint& pos);
    // True while a drag is armed (the list's own move handling is skipped).
    bool ClipartListMouseMove(const QPoint& pos, Qt::MouseButtons buttons, const QPoint& globalPos);
    void ClipartListMouseUp(const QPoint& globalPos);
    // A clip dropped at a screen point: placed under the pointer as the
    // drag held it, kept inside the picture; nothing outside the view.
    // grabX, grabY: the grab point as fractions of the thumbnail.
    TImageLayer* DropClipArt(const QString& fileName, const QPoint& globalPos, double grabX, double grabY);

    void ButtonClipArtOKClick();
    void ButtonClipArtCancelClick();

    // Operation 45: the parameter text of the step OK commits, and its player.
    QString AddSeveralParametrForClipArt() const;
    bool PlayClipArt(const QStringList& pieces, QString* error);

    // The clip-art function holds the picture.
    bool Holding() const;
    // A new picture arrived while the panel was open: its layers are dropped
    // and the picture is let go without putting the old one back.
    void DropPanel();

private:
    void BuildPanel();
    void ClosePanel();
    void Report(const QString& text);

    TMainForm* m_form;
    bool m_replaying = false;
    int m_recordedWidth = 0;  // the picture's width when MassClipArt was filled
    QString m_dragFile;       // the thumbnail a drag started on
};

// One record per picture layer of the collection, bottom first: its file
// and its place.
std::vector<TRecClipArt> ClipArtRecords(TLayerCollection& layers);
