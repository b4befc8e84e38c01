#pragma once

// The outline-and-cut-out controller of the replace-background dialog: the
// working copy of the photo (shrunk to the screen when the photo exceeds it
// both ways), the outline, the deferred 300 ms run, the cut-out cache and the
// full-size pass of Apply and save. It knows no widget: the dialog hands it
// the settings and shows the picture it gives back.

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>

#include <functional>
#include <vector>

#include "platform/gr32/TBitmap32.h"
#include "retouch/background/ReplaceBgOps.h"

class TReplaceBgEngine : public QObject {
    Q_OBJECT
public:
    explicit TReplaceBgEngine(QObject* parent = nullptr);

    // Takes the photo: TmpMainImg keeps it whole; the working copy is shrunk
    // to fit workingSize when the photo is larger both ways.
    void Open(const TBitmap32& photo, QSize workingSize);

    // The dialog's settings of the next run; the picture of kinds 3 and 4 is
    // asked for only when such a run needs it (false: no picture).
    std::function<TReplaceBgParams()> Params;
    std::function<bool(TReplaceBgParams&)> LoadPicture;
    // "Фигура не выделена".
    std::function<void()> NoOutline;
    // The picture to show changed (also its size, for "Без фона").
    std::function<void()> PictureChanged;

    // A polygon was closed on the view (working-copy coordinates).
    void SelectionClosed(const std::vector<QPoint>& points);
    // True when a new outline may start now (no run, no closing click pending).
    bool CanStartOutline() const { return !BackgroundProcessing && !StopDoubleSelect; }
    void ViewClicked() { StopDoubleSelect = BackgroundProcessing; }
    // "Выделить другую область", Esc, Backspace, Delete, keypad ".".
    void Deselect();
    // A setting changed: back to preview size, run 300 ms later.
    void LetsSelectAndEffect();
    // The feather, the inversion or the outline changed: the cut-out is redone.
    void MarkSelectChange() { SelectChange = true; }
    // Stops a pending run (a slider released on its old value).
    void StopTimer() { m_timer.stop(); }
    bool TimerActive() const { return m_timer.isActive(); }
    // Fires the pending run at once (tests, and the dialog's close).
    void FlushTimer();

    // One run at the current size. False without an outline or background.
    bool SetBackground();
    // Redoes the run on the full-size photo with the outline scaled; the
    // picture then stays at full size until the next change.
    bool RunFullSize();
    // Apply: the full-size run flattened on white. False when there was no
    // outline (the dialog then ends with Cancel).
    bool Apply(TBitmap32& out);

    const TBitmap32& Picture() const { return m_picture; }
    const TBitmap32& TmpMainImg() const { return m_full; }
    const TBitmap32& MainImage() const { return m_main; }
    const std::vector<QPoint>& Outline() const { return m_outline; }
    bool HasOutline() const { return !SelectionDeleted && m_outline.size() >= 3; }
    int CutsMade() const { return m_cutsMade; }

    double RealSizeKoefX = 1.0;
    double RealSizeKoefY = 1.0;
    bool WithoutResize = true;
    bool SelectionDeleted = true;
    bool BackgroundProcessing = false;
    bool StopDoubleSelect = false;
    bool AnyBarMouseDown = false;
    bool Finished = false;
    bool SelectChange = true;
    bool NeedFitAfterNilBG = false;
    // The picture just shown must be fitted into the view: every run after
    // the first one, and the untouched photo after a deselect.
    bool FitRequested() const { return m_fitRequested; }

    static constexpr int RedrawDelayMs = 300;

private:
    void BackToPreviewSize();

    TBitmap32 m_full;     // TmpMainImg
    TBitmap32 m_main;     // the main window's image: working or full size
    TBitmap32 m_picture;  // what the view shows
    std::vector<QPoint> m_outline;     // in m_main's coordinates
    std::vector<QPoint> m_massPOld;    // the working-size outline kept over a full-size pass
    TReplaceBgCutOut m_selLayer;       // cut-out cache
    bool m_hasSelLayer = false;
    int m_cutsMade = 0;
    bool m_fitRequested = false;
    QTimer m_timer;
};
