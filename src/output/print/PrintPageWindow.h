#pragma once

// A window around the print page: the photo source (thumbnails of a
// folder's pictures), the paper and orientation choice, the editing
// buttons, the proportions box, the margin warning and the layer menu. The
// print wizard's own window takes its place; this one lets the page be
// seen and worked on its own.

#include <QWidget>

#include <memory>

#include "output/print/PageFormats.h"
#include "platform/thumbs/ThumbnailGrid.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class TImgView32;
class TPrintPage;

// The MIME type of thumbnails dragged onto the page: file names, one a line.
inline const char* kPrintThumbMime = "application/x-quarvelink-print-files";

// The source thumbnails: several may be selected, and a drag carries the
// selected files under the private MIME type.
class TPrintThumbGrid : public TThumbnailGrid {
    Q_OBJECT
public:
    explicit TPrintThumbGrid(QWidget* parent = nullptr);
    QStringList SelectedFiles() const;

protected:
    void startDrag(Qt::DropActions actions) override;
};

class TPrintPageWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the program folder's Resources/formats.ini.
    explicit TPrintPageWindow(const QString& programDir, QWidget* parent = nullptr);
    ~TPrintPageWindow() override;

    TPrintPage* Page() const { return m_page.get(); }
    TImgView32* PrintImg = nullptr;
    TPrintThumbGrid* AllEnMView = nullptr;
    QComboBox* PaperCB = nullptr;
    QComboBox* OrientationCB = nullptr;
    QToolButton* Rotate90Btn = nullptr;
    QToolButton* Rotate270Btn = nullptr;
    QToolButton* FlipHoriztBtn = nullptr;
    QToolButton* FlipVertBtn = nullptr;
    QToolButton* DublicateBtn = nullptr;
    QToolButton* FitLayerBtn = nullptr;
    QToolButton* DelLayerBtn = nullptr;
    QCheckBox* FitCheckBox = nullptr;
    QWidget* ToolBar = nullptr;
    QLabel* WarningPanel = nullptr;
    QLabel* ListLbl = nullptr;
    QLabel* NoPaperLbl = nullptr;
    QMenu* LayerPopupMenu = nullptr;
    QAction* FitMI = nullptr;
    QAction* DublicateMI = nullptr;

    TPageFormatsManager Formats;
    TFormats PaperFormats;  // group 6

    // Shows a folder's pictures in the source list.
    void SetSourceFolder(const QString& folder);
    // The layer menu as it opens: enabled and checked items set.
    void PrepareLayerPopup();
    void ApplyInterface();
    void PaperChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<TPrintPage> m_page;
};
