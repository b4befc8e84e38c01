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
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TImgView32;
class TPrintPage;
class TPrintTemplates;
class TPrinterBackend;
class TProgressForm;
struct TMarginsMm;

// The MIME type of thumbnails dragged onto the page: file names, one a line.
inline const char* kPrintThumbMime = "application/x-quarvelink-print-files";
// The same for a layout template's preview.
inline const char* kPrintTemplateMime = "application/x-quarvelink-print-template";

// The source thumbnails: several may be selected, and a drag carries the
// selected files under the private MIME type.
class TPrintThumbGrid : public TThumbnailGrid {
    Q_OBJECT
public:
    explicit TPrintThumbGrid(QWidget* parent = nullptr, int side = 120);
    QStringList SelectedFiles() const;
    // Dragged files are layout templates.
    bool Templates = false;

protected:
    void startDrag(Qt::DropActions actions) override;
};

class TPrintPageWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the program folder's Resources/formats.ini; prints through the
    // given printers (the system's when none is given).
    explicit TPrintPageWindow(const QString& programDir, QWidget* parent = nullptr,
                              std::shared_ptr<TPrinterBackend> printers = {});
    ~TPrintPageWindow() override;

    TPrintPage* Page() const { return m_page.get(); }
    TPrintTemplates* Templates() const { return m_templates.get(); }
    TPrinterBackend* Printers() const { return m_printers.get(); }
    TImgView32* PrintImg = nullptr;
    QTabWidget* SourceTabs = nullptr;
    TPrintThumbGrid* AllEnMView = nullptr;
    TPrintThumbGrid* CompEnMView = nullptr;  // layout templates
    QLabel* CompEmptyLbl = nullptr;          // "(пусто)"
    QPushButton* AddBtn = nullptr;
    QComboBox* PrintersBox = nullptr;
    QPushButton* PrinterSettingsButton = nullptr;
    QSpinBox* CountPageEdit = nullptr;
    QPushButton* PrintBtn = nullptr;
    QSpinBox* FieldLeft = nullptr;
    QSpinBox* FieldTop = nullptr;
    QSpinBox* FieldRight = nullptr;
    QSpinBox* FieldBottom = nullptr;
    QGroupBox* OffsetsGroupBox = nullptr;
    QSpinBox* FieldOffsetH = nullptr;
    QSpinBox* FieldOffsetV = nullptr;
    QLabel* WaitPanel = nullptr;  // over the page while a template is laid out
    TProgressForm* ProgressForm = nullptr;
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
    QLabel* NoPaperLbl = nullptr;  // why printing is off: no paper format, or no printer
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
    void OrientationChanged(bool landscape);
    // The template list of the page's orientation, the first one selected.
    void FillTemplates();
    // The add button: the selected photos, or the selected template.
    void AddBtnClick();

    // ---- printing ---------------------------------------------------------
    void FillPrinters();
    QString SelectedPrinter() const;
    // Print and properties follow the selection; the printer takes the
    // page's orientation and its unprintable margins become the margins'
    // lower limits.
    void PrintersBoxChange();
    int GetDPI() const;
    // The selected printer's unprintable margins in mm (all 0 without one).
    TMarginsMm GetPrinterMargins() const;
    void PrinterSettingsButtonClick();
    void PrintBtnClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MarginChanged();

    std::unique_ptr<TPrintPage> m_page;
    std::unique_ptr<TPrintTemplates> m_templates;
    std::shared_ptr<TPrinterBackend> m_printers;
};
