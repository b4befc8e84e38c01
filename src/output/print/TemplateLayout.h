#pragma once

// Layout templates applied to the print page: opening a template moves the
// photos into its cells in the order they were added and fills the cells
// left with placeholders; a change of paper, orientation, margins or gaps
// lays it out again after a short pause, asking first when photos were
// moved by hand or would be dropped.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class TPrintPage;

class TPrintTemplates : public QObject {
    Q_OBJECT
public:
    explicit TPrintTemplates(TPrintPage* page, QObject* parent = nullptr);

    static constexpr int kOffsetsTimerMs = 500;

    // State of the last layout.
    QString LastComposition;
    int Row0 = 0, Col0 = 0;
    double OldWidth = 0, OldHeight = 0;      // cell size, preview pixels
    double OldShHoriz0 = 0, OldShVert0 = 0;  // gaps, mm
    double OldFLeft = 0, OldFTop = 0;        // margin rectangle's corner, preview pixels
    bool OrientationChanged = false;
    bool ChangePrintersParam = false;
    bool LoadCompositionProcessed = false;
    QTimer OffsetsTimer;

    // Shows or hides the "please wait" panel over the page.
    std::function<void(bool)> WaitPanel;

    // Lays the template's text file out on the page; with reload the
    // photos the template has no cell for leave the page. False when the
    // file could not be used (the user was told why).
    bool OpenComposition(const QString& file, bool reload);
    // Moves the template's photos from the last layout's grid onto the
    // current one.
    void RecalcOffsets();
    // Applies the chosen template preview (empty: none chosen); the empty
    // template clears the active one and its placeholders.
    void AddCompositionToPrintImg(const QString& previewFile);
    // Whether the template may be applied: with more photos than cells the
    // user decides; otherwise only a template whose name gives a cell count.
    bool ColLayerInCompNoMore(const QString& file, bool orientationChanged);

    // What restarts the relayout timer.
    void PaperChanged();
    void OrientationChangedByUser();
    void MarginsOrGapsChanged();
    // The proportions box was clicked.
    void FitCheckBoxClick(bool checked);
    void OffsetsTimerTimer();

Q_SIGNALS:
    // Applying a template by hand unchecks "keep proportions".
    void ProportionsUnchecked();

private:
    void DeletePlaceholders();
    void UpdateMarginRect();

    TPrintPage* m_page;
};
