/*
 * Builds the print window and joins its controls to a page model (m_page) and a template model
 * (m_templates), which do the layout work. User commands go through Run into one of the models or
 * into a handler here, the page answers with InterfaceChanged, and ApplyInterface then turns its
 * state into enabled buttons and visible labels. Photos and templates arrive by button, double
 * click or drag, the drags being decoded in eventFilter. Orientation is kept in m_page->Landscape
 * and passed on to the selected printer and the template list. Printing checks the warning state
 * and the printer first, then hands page, backend and progress callbacks to DoPrinting and reports
 * the result.
 */
#include "output/print/PrintPageWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

#include "platform/fs/ReachableName.h"
#include "document/layers/ImageLayer.h"
#include "output/print/PrintPage.h"
#include "output/print/PrinterBackend.h"
#include "output/print/Printing.h"
#include "output/print/ProgressForm.h"
#include "output/print/TemplateLayout.h"
#include "output/print/Templates.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"

namespace {

// Commands run from buttons, menus and drops: an error is reported, never
// carried into Qt's event handling.
void Run(const std::function<void()>& command)
{
    // The lambda must yield a value for DeliverReportingErrors, while the commands return nothing,
    // hence the constant true after the call.
    DeliverReportingErrors([&] {
        command();
        return true;
    });
}

// The printer and paper lists: the selected item on a gradient of the
// highlight colour, an icon at (4, 4) and the text after it.
class TGradientItemDelegate : public QStyledItemDelegate {
public:
    TGradientItemDelegate(QIcon icon, QObject* parent) : QStyledItemDelegate(parent), m_icon(std::move(icon)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        painter->save();
        painter->fillRect(r, option.palette.base());
        // A row under the mouse is drawn like the selected one, so in an open list the gradient
        // follows the pointer as well as the selection.
        const bool selected = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        if (selected) {
            const QColor h = option.palette.highlight().color();
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            // A larger factor gives a darker colour, so the gradient starts dark at the top edge
            // and lightens towards the bottom.
            g.setColorAt(0, h.darker(145));
            g.setColorAt(1, h.darker(110));
            painter->fillRect(r, g);
        }
        int textLeft = r.left() + 8;
        if (!m_icon.isNull()) {
            // The icon is a square with 4 pixels left above and below it. A row 24 high gives a
            // side of 16, an icon from 4 to 20 and text starting at 24. Below a height of 16 the
            // side stays at 8, so the icon never shrinks to nothing.
            const int side = std::max(8, r.height() - 8);
            m_icon.paint(painter, QRect(r.left() + 4, r.top() + 4, side, side));
            textLeft = r.left() + side + 8;
        }
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        painter->drawText(QRect(textLeft, r.top(), r.right() - textLeft, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The floor of 24 leaves room for a 16 pixel icon after the margins taken off in paint,
        // even when the font alone would ask for a lower row.
        s.setHeight(std::max(s.height(), 24));
        return s;
    }

private:
    QIcon m_icon;
};

// Makes a spin box owned by its parent. The range has to be set before the value, because QSpinBox
// clamps a value to the range in force and starts with 0 to 99.
QSpinBox* Spin(QWidget* parent, int min, int max, int value)
{
    auto* s = new QSpinBox(parent);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

}  // namespace

// The grid is a drag source and takes no drops itself; what is dragged from it is received by the
// window's eventFilter over the page view.
TPrintThumbGrid::TPrintThumbGrid(QWidget* parent, int side) : TThumbnailGrid(side, parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

// Returns the selected paths from top to bottom. The selection model gives no such order, so the
// indexes are sorted by row: clicking row 5 and then row 2 still yields 2, 5. Without a selection
// model the list is empty.
QStringList TPrintThumbGrid::SelectedFiles() const
{
    QModelIndexList rows = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList out;
    for (const QModelIndex& i : rows)
        out << Model()->Item(i.row()).FileName;
    return out;
}

void TPrintThumbGrid::startDrag(Qt::DropActions)
{
    const QStringList files = SelectedFiles();
    if (files.isEmpty())
        return;
    auto* mime = new QMimeData;
    // The Templates flag chooses the MIME format, and that format is how the drop side tells a
    // photo from a template. The paths are joined by line feeds in UTF-8, and the template branch
    // of eventFilter splits them the same way, so both ends must change together.
    mime->setData(QString::fromLatin1(Templates ? kPrintTemplateMime : kPrintThumbMime),
                  files.join(QLatin1Char('\n')).toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec returns when the drag is over. The window's eventFilter runs for drag and drop events
    // during this call. The drag object owns the MIME data, and Qt disposes of the drag itself
    // afterwards.
    drag->exec(Qt::CopyAction);
}

// The order of construction matters: widgets first, then the two models that use them, then the
// signal connections, and at the end the calls that fill the lists. A null printers argument
// selects the system backend, while a caller may pass its own.
TPrintPageWindow::TPrintPageWindow(const QString& programDir, QWidget* parent,
                                   std::shared_ptr<TPrinterBackend> printers)
    : QWidget(parent), m_printers(printers ? std::move(printers) : MakeSystemPrinterBackend())
{
    setWindowTitle(QStringLiteral("Печать"));
    resize(1000, 700);
    Formats.ReadFromINI(programDir + QStringLiteral("/Resources/formats.ini"));
    PaperFormats = Formats.GetFormats(6);

    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    root->addLayout(left);
    SourceTabs = new QTabWidget(this);
    SourceTabs->setMinimumWidth(220);
    SourceTabs->setMaximumWidth(300);
    AllEnMView = new TPrintThumbGrid(SourceTabs);
    SourceTabs->addTab(AllEnMView, QStringLiteral("Фото"));
    CompEnMView = new TPrintThumbGrid(SourceTabs);
    CompEnMView->Templates = true;
    CompEnMView->setSelectionMode(QAbstractItemView::SingleSelection);
    CompEnMView->SetShowCaptions(false);
    // The previews' file names ("001_single") say nothing read aloud.
    CompEnMView->Model()->SetSpokenKind(QStringLiteral("Шаблон"));
    SourceTabs->addTab(CompEnMView, QStringLiteral("Шаблоны"));
    // The label is a child of the list's viewport and lies over it outside any layout, so
    // FillTemplates has to size it by hand.
    CompEmptyLbl = new QLabel(QStringLiteral("(пусто)"), CompEnMView->viewport());
    CompEmptyLbl->setAlignment(Qt::AlignCenter);
    CompEmptyLbl->hide();
    left->addWidget(SourceTabs, 1);
    AddBtn = new QPushButton(QStringLiteral("Добавить"), this);
    left->addWidget(AddBtn);

    auto* right = new QVBoxLayout;
    root->addLayout(right, 1);
    ToolBar = new QWidget(this);
    auto* bar = new QHBoxLayout(ToolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    PaperCB = new QComboBox(ToolBar);
    // The rows are added in the order of PaperFormats, so an index of PaperCB is also an index
    // into that vector. PaperChanged and PrintBtnClick rely on this; sorting or filtering the
    // combo box alone would select the wrong paper.
    for (const TPageFormat* f : PaperFormats)
        PaperCB->addItem(f->FormatName);
    OrientationCB = new QComboBox(ToolBar);
    OrientationCB->addItems({QStringLiteral("Книжная"), QStringLiteral("Альбомная")});
    bar->addWidget(PaperCB);
    bar->addWidget(OrientationCB);
    const auto button = [&](const QString& hint, const QString& text) {
        auto* b = new QToolButton(ToolBar);
        b->setText(text);
        b->setToolTip(hint);
        b->setAccessibleName(hint);  // the sign on the button ("2×") says too little
        bar->addWidget(b);
        return b;
    };
    Rotate90Btn = button(QStringLiteral("Повернуть на 90° вправо"), QStringLiteral("↻"));
    Rotate270Btn = button(QStringLiteral("Повернуть на 90° влево"), QStringLiteral("↺"));
    FlipHoriztBtn = button(QStringLiteral("Отразить по горизонтали"), QStringLiteral("⇔"));
    FlipVertBtn = button(QStringLiteral("Отразить по вертикали"), QStringLiteral("⇕"));
    DublicateBtn = button(QStringLiteral("Дублировать выделенное фото"), QStringLiteral("2×"));
    FitLayerBtn = button(QStringLiteral("Уместить выделенное фото"), QStringLiteral("▣"));
    DelLayerBtn = button(QStringLiteral("Удалить"), QStringLiteral("✕"));
    FitCheckBox = new QCheckBox(QStringLiteral("Сохранять пропорции фотографий"), ToolBar);
    FitCheckBox->setChecked(true);
    bar->addWidget(FitCheckBox);
    bar->addStretch(1);
    right->addWidget(ToolBar);

    auto* printBar = new QHBoxLayout;
    PrintersBox = new QComboBox(this);
    // It stands under the copies' caption, which is not its own.
    PrintersBox->setAccessibleName(QStringLiteral("Принтер"));
    PrintersBox->setItemDelegate(new TGradientItemDelegate(QIcon::fromTheme(QStringLiteral("printer")), PrintersBox));
    // The open list may be wider than the closed box, so long printer names stay readable while
    // the box itself asks for room for 18 characters.
    PrintersBox->view()->setMinimumWidth(250);
    PrintersBox->setMinimumContentsLength(18);
    PaperCB->setItemDelegate(new TGradientItemDelegate(QIcon::fromTheme(QStringLiteral("document-page-setup")), PaperCB));
    PrinterSettingsButton = new QPushButton(QStringLiteral("Свойства принтера"), this);
    CountPageEdit = Spin(this, 1, 99, 1);
    PrintBtn = new QPushButton(QStringLiteral("Печать"), this);
    printBar->addWidget(PrintersBox);
    printBar->addWidget(PrinterSettingsButton);
    printBar->addWidget(new QLabel(QStringLiteral("Число копий:"), this));
    printBar->addWidget(CountPageEdit);
    printBar->addWidget(PrintBtn);
    printBar->addStretch(1);
    right->addLayout(printBar);

    auto* fieldsBar = new QHBoxLayout;
    fieldsBar->addWidget(new QLabel(QStringLiteral("Поля, мм:"), this));
    // The margins start with a minimum of 0; PrintersBoxChange later raises the minimum of each
    // box to what the selected printer can manage.
    FieldLeft = Spin(this, 0, 99999, 0);
    FieldTop = Spin(this, 0, 99999, 0);
    FieldRight = Spin(this, 0, 99999, 0);
    FieldBottom = Spin(this, 0, 99999, 0);
    for (QSpinBox* s : {FieldLeft, FieldTop, FieldRight, FieldBottom})
        fieldsBar->addWidget(s);
    OffsetsGroupBox = new QGroupBox(QStringLiteral("Отступы:"), this);
    auto* offsets = new QHBoxLayout(OffsetsGroupBox);
    offsets->setContentsMargins(4, 0, 4, 0);
    FieldOffsetH = Spin(OffsetsGroupBox, 0, 999, 5);
    FieldOffsetV = Spin(OffsetsGroupBox, 0, 999, 5);
    offsets->addWidget(FieldOffsetH);
    offsets->addWidget(FieldOffsetV);
    OffsetsGroupBox->setEnabled(false);
    fieldsBar->addWidget(OffsetsGroupBox);
    fieldsBar->addStretch(1);
    right->addLayout(fieldsBar);

    WarningPanel = new QLabel(MSG_FIELDS_OUT_OF_RANGE, this);
    WarningPanel->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    // The warning keeps its room while hidden: the page view must not change
    // size (and rescale every photo) when a photo reaches the margins.
    QSizePolicy keep = WarningPanel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    WarningPanel->setSizePolicy(keep);
    WarningPanel->hide();
    right->addWidget(WarningPanel);
    NoPaperLbl = new QLabel(QStringLiteral("Не найдено ни одного формата бумаги: печать недоступна."), this);
    NoPaperLbl->setVisible(PaperFormats.empty());
    right->addWidget(NoPaperLbl);

    PrintImg = new TImgView32(this);
    PrintImg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PrintImg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PrintImg->SetSmoothDisplay(true);
    PrintImg->setFocusPolicy(Qt::StrongFocus);
    PrintImg->viewport()->setAcceptDrops(true);
    // A scroll area receives its drag events on the viewport, so the filter is installed there.
    // The filter uses m_page, which is still null here, but no drag event is delivered before the
    // constructor has returned to the event loop.
    PrintImg->viewport()->installEventFilter(this);
    PrintImg->setAcceptDrops(true);
    right->addWidget(PrintImg, 1);
    ListLbl = new QLabel(QStringLiteral("Перетащите сюда фото из панели слева..."), PrintImg->viewport());
    // Dark on the white sheet whatever the desktop's palette.
    ListLbl->setStyleSheet(QStringLiteral("color: #404040; background: transparent"));
    ListLbl->setAcceptDrops(true);
    ListLbl->installEventFilter(this);

    WaitPanel = new QLabel(QStringLiteral("Пожалуйста подождите..."), PrintImg->viewport());
    WaitPanel->setAlignment(Qt::AlignCenter);
    WaitPanel->setStyleSheet(
        QStringLiteral("background: #f0f0f0; color: black; border: 1px solid #909090; padding: 12px"));
    WaitPanel->hide();

    m_page = std::make_unique<TPrintPage>(PrintImg);
    // The page gets the starting values directly, because the spin boxes are not connected yet and
    // their signals could not carry them over.
    m_page->FieldLeft = m_page->FieldTop = m_page->FieldRight = m_page->FieldBottom = 0;
    m_page->FieldOffsetH = FieldOffsetH->value();
    m_page->FieldOffsetV = FieldOffsetV->value();
    // The templates hold a plain pointer to the page, so the page must be created before them and
    // must outlive them; the destructor keeps to this.
    m_templates = std::make_unique<TPrintTemplates>(m_page.get());
    m_templates->WaitPanel = [this](bool on) {
        if (on) {
            // The size must be settled before the label is centred with it: in a viewport 600 wide
            // a label 200 wide goes to x = 200.
            WaitPanel->adjustSize();
            WaitPanel->move((PrintImg->viewport()->width() - WaitPanel->width()) / 2,
                            (PrintImg->viewport()->height() - WaitPanel->height()) / 2);
            WaitPanel->show();
            // repaint draws at once. A plain update would wait for the event loop, which does not
            // run while the work being announced keeps the thread busy.
            WaitPanel->repaint();
        } else {
            WaitPanel->hide();
        }
    };
    ProgressForm = new TProgressForm(this);
    m_page->DialogParent = this;
    m_page->SelectedFiles = [this] { return AllEnMView->SelectedFiles(); };
    m_page->ZaglushkaFN = programDir + QStringLiteral("/zaglushka.jpg");
    if (!QFileInfo::exists(m_page->ZaglushkaFN))
        m_page->ZaglushkaFN = programDir + QStringLiteral("/placeholder.jpg");
    // With fewer than the usual three papers the first one is taken.
    const int paper = PaperFormats.size() >= 3 ? 2 : (PaperFormats.empty() ? -1 : 0);
    // With five papers index 2 is chosen, with two papers index 0, and with none -1 together with
    // a null Format. PaperCB is not connected yet, so no handler runs here and the page's Format
    // is set by hand on the next line.
    PaperCB->setCurrentIndex(paper);
    m_page->Format = paper >= 0 ? PaperFormats[size_t(paper)] : nullptr;

    LayerPopupMenu = new QMenu(this);
    // The menu items and the tool buttons call the same page methods, each through Run. Commands
    // without a drop position pass -1, -1 to AddImgToPrintImg, and its first argument is true
    // where the command duplicates.
    FitMI = LayerPopupMenu->addAction(QStringLiteral("Уместить"), [this] { Run([this] { m_page->FitMenuToggle(); }); });
    FitMI->setCheckable(true);
    DublicateMI = LayerPopupMenu->addAction(QStringLiteral("Дублировать"), [this] { Run([this] { m_page->AddImgToPrintImg(true, -1, -1); }); });
    LayerPopupMenu->addAction(QStringLiteral("На 90° вправо"), [this] { Run([this] { m_page->RotateLayer(90); }); });
    LayerPopupMenu->addAction(QStringLiteral("На 90° влево"), [this] { Run([this] { m_page->RotateLayer(270); }); });
    LayerPopupMenu->addAction(QStringLiteral("По горизонтали"), [this] { Run([this] { m_page->FlipHorizClick(); }); });
    LayerPopupMenu->addAction(QStringLiteral("По вертикали"), [this] { Run([this] { m_page->FlipVertClick(); }); });
    LayerPopupMenu->addAction(QStringLiteral("Поверх всех слоёв"), [this] { Run([this] { m_page->BringToFront(); }); });
    LayerPopupMenu->addAction(QStringLiteral("Под всеми слоями"), [this] { Run([this] { m_page->SendToBack(); }); });
    LayerPopupMenu->addAction(QStringLiteral("Вверх на один уровень"), [this] { Run([this] { m_page->LevelUp(); }); });
    LayerPopupMenu->addAction(QStringLiteral("Вниз на один уровень"), [this] { Run([this] { m_page->LevelDown(); }); });
    auto* del = LayerPopupMenu->addAction(QStringLiteral("Удалить"), [this] { Run([this] { m_page->DelLayerBtnClick(); }); });
    del->setShortcut(QKeySequence::Delete);
    // The action belongs to the menu, but adding it to the window too lets the Delete key work
    // while the menu is closed.
    addAction(del);
    del->setShortcutContext(Qt::WindowShortcut);

    connect(Rotate90Btn, &QToolButton::clicked, this, [this] { Run([this] { m_page->RotateLayer(90); }); });
    connect(Rotate270Btn, &QToolButton::clicked, this, [this] { Run([this] { m_page->RotateLayer(270); }); });
    connect(FlipHoriztBtn, &QToolButton::clicked, this, [this] { Run([this] { m_page->FlipHorizClick(); }); });
    connect(FlipVertBtn, &QToolButton::clicked, this, [this] { Run([this] { m_page->FlipVertClick(); }); });
    connect(DublicateBtn, &QToolButton::clicked, this, [this] { Run([this] { m_page->AddImgToPrintImg(true, -1, -1); }); });
    connect(FitLayerBtn, &QToolButton::clicked, this, [this] { Run([this] { m_page->FitLayerBtnClick(); }); });
    connect(DelLayerBtn, &QToolButton::clicked, this, [this] { Run([this] { m_page->DelLayerBtnClick(); }); });
    // clicked is emitted for the user's clicks and not for setChecked. When the templates emit
    // ProportionsUnchecked, the box is therefore cleared without calling FitCheckBoxClick again.
    connect(FitCheckBox, &QCheckBox::clicked, this, [this](bool on) { Run([this, on] { m_templates->FitCheckBoxClick(on); }); });
    connect(m_templates.get(), &TPrintTemplates::ProportionsUnchecked, this, [this] { FitCheckBox->setChecked(false); });
    connect(PaperCB, &QComboBox::currentIndexChanged, this, [this] {
        // The page must have its new format and size before the templates are told, since they
        // work on that same page.
        Run([this] {
            PaperChanged();
            m_templates->PaperChanged();
        });
    });
    connect(OrientationCB, &QComboBox::currentIndexChanged, this, [this](int i) { Run([this, i] { OrientationChanged(i == 1); }); });
    // The activated file name is dropped on purpose: the photo command takes no path, and the page
    // can ask for the whole selection through its SelectedFiles callback.
    connect(AllEnMView, &TThumbnailGrid::FileActivated, this, [this](const QString&) { Run([this] { m_page->AddImgToPrintImg(false, -1, -1); }); });
    connect(CompEnMView, &TThumbnailGrid::FileActivated, this, [this](const QString& f) { Run([this, f] { m_templates->AddCompositionToPrintImg(f); }); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { Run([this] { AddBtnClick(); }); });
    for (QSpinBox* s : {FieldLeft, FieldTop, FieldRight, FieldBottom})
        connect(s, &QSpinBox::valueChanged, this, [this] { Run([this] { MarginChanged(); }); });
    for (QSpinBox* s : {FieldOffsetH, FieldOffsetV})
        connect(s, &QSpinBox::valueChanged, this, [this] {
            Run([this] {
                m_page->FieldOffsetH = FieldOffsetH->value();
                m_page->FieldOffsetV = FieldOffsetV->value();
                m_templates->MarginsOrGapsChanged();
            });
        });
    connect(PrintersBox, &QComboBox::currentIndexChanged, this, [this] { Run([this] { PrintersBoxChange(); }); });
    connect(PrinterSettingsButton, &QPushButton::clicked, this, [this] { Run([this] { PrinterSettingsButtonClick(); }); });
    connect(PrintBtn, &QPushButton::clicked, this, [this] { Run([this] { PrintBtnClick(); }); });
    connect(m_page.get(), &TPrintPage::InterfaceChanged, this, [this] { ApplyInterface(); });
    connect(m_page.get(), &TPrintPage::LayerPopupRequested, this, [this](const QPoint& p) {
        // The menu entries are brought up to date first, because popup shows them at once and
        // returns without waiting for a choice.
        PrepareLayerPopup();
        LayerPopupMenu->popup(PrintImg->viewport()->mapToGlobal(p));
    });
    connect(PrintImg, &TImgView32::Resized, this, [this] { Run([this] { m_page->ResizePage(); }); });
    // The first layout is made by hand, since no handler has run so far. FillPrinters comes last
    // because it reads the page's orientation and may raise margin minimums, which sends
    // MarginChanged into both models.
    m_page->ResizePage();
    RefreshEmptyTemplates(programDir);
    FillTemplates();
    FillPrinters();
}

// The child widgets live until the QWidget destructor, after this body has run. The timer is
// stopped and the filters are removed first, so neither can reach a model that is gone. The
// templates go before the page they point to, and both go while PrintImg still exists.
TPrintPageWindow::~TPrintPageWindow()
{
    m_templates->OffsetsTimer.stop();
    PrintImg->viewport()->removeEventFilter(this);
    ListLbl->removeEventFilter(this);
    m_templates.reset();
    m_page.reset();
}

// Fills the photo list from one folder, sorted by name and without its subfolders. A folder that
// does not exist gives an empty listing and so clears the list.
void TPrintPageWindow::SetSourceFolder(const QString& folder)
{
    std::vector<TThumbnailItem> items;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        if (IsOpenableImageName(fi.fileName()))
            items.push_back({fi.absoluteFilePath(), fi.fileName()});
    AllEnMView->SetFiles(items);
}

void TPrintPageWindow::PaperChanged()
{
    const int i = PaperCB->currentIndex();
    // An index of -1 or one past the end leaves the page with a null Format, and the layout below
    // is still run so that the view follows.
    m_page->Format = i >= 0 && i < int(PaperFormats.size()) ? PaperFormats[size_t(i)] : nullptr;
    if (i >= 0 && i < int(PaperFormats.size()))
        PaperFormats[size_t(i)]->PageDpi = GetDPI();
    m_page->ResizePage();
}

void TPrintPageWindow::OrientationChanged(bool landscape)
{
    // The new orientation is stored first, because FillTemplates below reads it from the page to
    // pick the template folder.
    m_page->Landscape = landscape;
    const QString printer = SelectedPrinter();
    if (!printer.isEmpty())
        m_printers->SetOrientation(printer, landscape);
    m_page->ResizePage();
    m_templates->OrientationChangedByUser();
    FillTemplates();
}

// One handler serves all four boxes and copies all of them, so it does not matter which one
// changed. It also runs when PrintersBoxChange raises a minimum above the current value, once for
// each box that moves.
void TPrintPageWindow::MarginChanged()
{
    m_page->FieldLeft = FieldLeft->value();
    m_page->FieldTop = FieldTop->value();
    m_page->FieldRight = FieldRight->value();
    m_page->FieldBottom = FieldBottom->value();
    m_page->ResizePage();
    m_templates->MarginsOrGapsChanged();
}

void TPrintPageWindow::FillTemplates()
{
    std::vector<TThumbnailItem> items;
    // Portrait and landscape templates come from different folders, so this must run again after
    // each change of orientation. Captions are left empty.
    for (const QString& f : ListTemplatePreviews(TemplateFolder(m_page->Landscape)))
        items.push_back({f, QString()});
    CompEnMView->SetFiles(items);
    // With the first template selected, the add button has a file to work with straight away.
    if (!items.empty())
        CompEnMView->SelectRow(0);
    CompEmptyLbl->setVisible(items.empty());
    CompEmptyLbl->resize(CompEnMView->viewport()->size());
}

// The open tab decides what the button adds: the selected template, or the selected photos with no
// drop position.
void TPrintPageWindow::AddBtnClick()
{
    if (SourceTabs->currentWidget() == CompEnMView)
        m_templates->AddCompositionToPrintImg(CompEnMView->SelectedFile());
    else
        m_page->AddImgToPrintImg(false, -1, -1);
}

// ---- printing ---------------------------------------------------------------

void TPrintPageWindow::FillPrinters()
{
    // Clearing and refilling the box would fire PrintersBoxChange on half-built contents. The
    // signals are blocked for the whole method, and the handler is called once by hand at the end.
    const QSignalBlocker block(PrintersBox);
    PrintersBox->clear();
    const QStringList names = m_printers->PrinterNames();
    PrintersBox->addItems(names);
    // indexOf gives -1 if the default printer is not in the list; the first printer is then taken,
    // or no selection is made when there are none.
    const int def = names.indexOf(m_printers->DefaultPrinter());
    PrintersBox->setCurrentIndex(def >= 0 ? def : (names.isEmpty() ? -1 : 0));
    // Printing off says why: no paper format, or no printer at all (the
    // print button is disabled then, so its own message could never show).
    NoPaperLbl->setText(PaperFormats.empty() ? QStringLiteral("Не найдено ни одного формата бумаги: печать недоступна.")
                                             : MSG_NO_PRINTERS);
    NoPaperLbl->setVisible(PaperFormats.empty() || names.isEmpty());
    PrintersBoxChange();
}

// An empty string means that no printer is selected, and the callers test for that before they ask
// the backend about a printer.
QString TPrintPageWindow::SelectedPrinter() const
{
    return PrintersBox->currentIndex() >= 0 ? PrintersBox->currentText() : QString();
}

void TPrintPageWindow::PrintersBoxChange()
{
    const QString printer = SelectedPrinter();
    PrintBtn->setEnabled(!printer.isEmpty());
    PrinterSettingsButton->setEnabled(!printer.isEmpty());
    if (printer.isEmpty())
        return;
    // The page's orientation overrides whatever the newly chosen printer had, and it is set before
    // the margins are asked for. Without a printer the method has already returned, and the old
    // minimums stay.
    m_printers->SetOrientation(printer, m_page->Landscape);
    // Raising a minimum can change the value and so lay the page out again: a box at 0 with a new
    // minimum of 5 jumps to 5 and triggers MarginChanged. Lowering it from 5 to 3 leaves the value
    // at 5.
    const TMarginsMm m = GetPrinterMargins();
    // A margin below its new minimum is raised to it by the spin box.
    FieldLeft->setMinimum(MarginMinimumMm(m.Left));
    FieldTop->setMinimum(MarginMinimumMm(m.Top));
    FieldRight->setMinimum(MarginMinimumMm(m.Right));
    FieldBottom->setMinimum(MarginMinimumMm(m.Bottom));
}

TMarginsMm TPrintPageWindow::GetPrinterMargins() const
{
    const QString printer = SelectedPrinter();
    return printer.isEmpty() ? TMarginsMm{} : m_printers->UnprintableMargins(printer);
}

// The resolution depends on both the printer and the paper index, and 0 stands for no printer in
// the call to PrintDpi. PaperChanged and PrintBtnClick store the result in the current paper's
// PageDpi.
int TPrintPageWindow::GetDPI() const
{
    const QString printer = SelectedPrinter();
    return PrintDpi(printer.isEmpty() ? 0 : m_printers->Resolution(printer), PaperCB->currentIndex());
}

void TPrintPageWindow::PrinterSettingsButtonClick()
{
    const QString printer = SelectedPrinter();
    if (printer.isEmpty())
        return;
    QString error;
    switch (m_printers->ShowProperties(printer, this, &error)) {
    case TPrinterPropertiesResult::Failed:
        MessageBox(this, MSG_NO_SETTINGS_PRINTER + QLatin1Char('\n') + error, CAPTION_ATTENTION,
                   MB_OK | MB_ICONINFORMATION);
        return;
    case TPrinterPropertiesResult::Cancelled:
        return;
    case TPrinterPropertiesResult::Accepted:
        break;
    }
    // The page takes the printer's orientation, then is laid out anew.
    const bool landscape = m_printers->Landscape(printer);
    // Changing the combo box runs OrientationChanged at once, which updates the page, the printer
    // and the template list. If the orientation is the same, nothing is emitted.
    if (landscape != m_page->Landscape)
        OrientationCB->setCurrentIndex(landscape ? 1 : 0);
    // The paper index has not changed, so the combo box sends no signal and its two handlers are
    // called directly. They pick up a resolution changed in the dialog, and PrintersBoxChange then
    // reads the margins again.
    PaperChanged();
    m_templates->PaperChanged();
    PrintersBoxChange();
}

void TPrintPageWindow::PrintBtnClick()
{
    // The margins are checked anew and the state refreshed before the warning flag is read, so the
    // question below reflects the page as it is now. Both No and Cancel end the command.
    m_page->PaintFieldCrop0();
    const TPrintInterfaceState state = m_page->UpdateInterface();
    if (state.WarningVisible &&
        MessageBox(this, MSG_FIELDS_OUT_OF_RANGE + QLatin1Char('\n') + MSG_DO_CONTINUE_PRINT, CAPTION_ATTENTION,
                   MB_YESNOCANCEL | MB_ICONINFORMATION) != IDYES)
        return;
    const QString printer = SelectedPrinter();
    if (printer.isEmpty()) {
        if (PrintersBox->count() == 0)
            MessageBox(this, MSG_NO_PRINTERS, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!m_page->PrintingEnabled())
        return;
    // The printer may have gone since it was chosen.
    if (!m_printers->PrinterNames().contains(printer)) {
        MessageBox(this, QStringLiteral("Принтер «%1» больше недоступен. Выберите другой принтер.").arg(printer),
                   CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
        // The list is rebuilt without the lost printer and another one may become selected, but
        // nothing is printed until the user presses the button again.
        FillPrinters();
        return;
    }
    // Choosing another printer does not touch PageDpi, so it is computed again here for the
    // printer that will really be used.
    if (PaperCB->currentIndex() >= 0 && PaperCB->currentIndex() < int(PaperFormats.size()))
        PaperFormats[size_t(PaperCB->currentIndex())]->PageDpi = GetDPI();

    ProgressForm->SetCaption(windowTitle());
    ProgressForm->SetText(MSG_WAIT_FOR_PRINTING);
    // The picture of the page is taken before the progress form is shown.
    ProgressForm->SetImage(PrintImg->viewport()->grab().toImage());
    ProgressForm->ProgressBar->setValue(0);
    ProgressForm->ShowProgress();
    // Lets the form paint itself before the printing work takes over the thread.
    QCoreApplication::processEvents();
    TPrintRequest request;
    request.Printer = printer;
    request.DocumentName = windowTitle();
    request.PaperIndex = PaperCB->currentIndex();
    request.Copies = CountPageEdit->value();
    TPrintProgress progress;
    progress.Start = [this](int total) { ProgressForm->ProgressBar->setMaximum(total); };
    // Returning false asks for printing to stop. Events are processed before Stopped is read, so
    // that a click on the form made during the last step already counts.
    progress.Step = [this](int done) {
        ProgressForm->ProgressBar->setValue(done);
        QCoreApplication::processEvents();
        return !ProgressForm->Stopped;
    };
    TPrintResult result;
    {
        // The guard hides the form even if DoPrinting throws. The inner block ends its life here,
        // so the form is gone before the message boxes below appear.
        const auto hide = qScopeGuard([this] { ProgressForm->HideProgress(); });
        result = DoPrinting(*m_page, *m_printers, request, progress);
    }
    // Photos whose files went away are left out of the print and leave the page.
    if (!result.MissingFiles.isEmpty()) {
        // A layer held in memory does not depend on its file, so it stays on the page even if its
        // name is among the missing ones.
        for (TImageLayer* layer : m_page->PhotoLayers())
            if (!m_page->FromMemory(layer) && result.MissingFiles.contains(layer->FileName()))
                m_page->DeletePhotoLayer(layer);
        MessageBox(this, MSG_FILE_NOT_OPEN + QLatin1Char('\n') + result.MissingFiles.join(QLatin1Char('\n')),
                   CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
        // Removing photos can change the margin warning and which commands are available, so both
        // are worked out again.
        m_page->PaintFieldCrop0();
        m_page->UpdateInterface();
    }
    // A stop by the user takes precedence over a failure, so one message is shown at most.
    // Stopping after two of five copies reports 2 of 5.
    if (result.Stopped)
        MessageBox(this,
                   QStringLiteral("Печать остановлена. Отправлено копий: %1 из %2.")
                       .arg(result.JobsSent)
                       .arg(request.Copies),
                   CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
    else if (result.Failed)
        MessageBox(this,
                   QStringLiteral("Не удалось отправить страницу на принтер «%1». Отправлено копий: %2 из %3.")
                       .arg(printer)
                       .arg(result.JobsSent)
                       .arg(request.Copies),
                   CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
    // When DoPrinting has returned, with success or not, FieldLayer ends up visible on screen
    // again.
    m_page->FieldLayer->SetVisible(true);
    PrintImg->viewport()->update();
}

void TPrintPageWindow::PrepareLayerPopup()
{
    // The cast gives null when nothing or another kind of layer is selected. The later tests are
    // joined by &&, so they run only for a layer that IsImageLayer has accepted.
    auto* photo = dynamic_cast<TImageLayer*>(m_page->Selection());
    const bool real = m_page->IsImageLayer(photo) && !m_page->IsPlaceholder(photo);
    FitMI->setEnabled(real);
    DublicateMI->setEnabled(real);
    // setChecked emits toggled but not triggered, to which the menu command is connected, so
    // showing the state does not run FitMenuToggle.
    FitMI->setChecked(real && m_page->Fited(photo));
}

void TPrintPageWindow::ApplyInterface()
{
    const TPrintInterfaceState& s = m_page->InterfaceState();
    ListLbl->setVisible(s.ListLblVisible);
    // The label is sized to its text before it is centred, because the position is computed from
    // its width and height.
    ListLbl->adjustSize();
    ListLbl->move((PrintImg->viewport()->width() - ListLbl->width()) / 2,
                  (PrintImg->viewport()->height() - ListLbl->height()) / 2);
    for (QToolButton* b : {Rotate90Btn, Rotate270Btn, FlipHoriztBtn, FlipVertBtn, DelLayerBtn})
        b->setEnabled(s.SelectionCommands);
    FitLayerBtn->setEnabled(s.PhotoCommands);
    DublicateBtn->setEnabled(s.PhotoCommands);
    WarningPanel->setVisible(s.WarningVisible);
    OffsetsGroupBox->setEnabled(s.OffsetsEnabled);
    // The page keeps the proportions choice as two opposite flags; both are copied from the one
    // check box here so that they cannot disagree.
    m_page->FitChecked = FitCheckBox->isChecked();
    m_page->NotPropChecked = !FitCheckBox->isChecked();
}

void TPrintPageWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The check box shares the tool bar with the buttons, so the available width decides its
    // caption and whether it is shown at all.
    const TFitCheckBoxLook look = FitCheckBoxLook(ToolBar->width());
    FitCheckBox->setVisible(look.Visible);
    FitCheckBox->setText(look.Caption);
}

// Handles drags over the page view and its hint label. Returning true ends the handling of an
// event here, and the rest goes to the base class. Positions are brought to viewport coordinates
// first: with the label at (200, 150), a point (10, 5) on it becomes (210, 155).
bool TPrintPageWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool onLabel = watched == ListLbl;
    if (watched != PrintImg->viewport() && !onLabel)
        return QWidget::eventFilter(watched, event);
    // Drops on the hint label land on the page at the label's offset.
    const QPoint offset = onLabel ? ListLbl->pos() : QPoint();
    const auto overPage = [&](const QPoint& p) {
        const QPointF q = PrintImg->ViewportToBitmap(QPointF(p));
        // The test is made in page pixels and leaves out the far edges: on a page 600 wide, x =
        // 599.5 is inside and x = 600 is not.
        return q.x() >= 0 && q.y() >= 0 && q.x() < m_page->PageW && q.y() < m_page->PageH;
    };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* e = static_cast<QDragMoveEvent*>(event);
        const QPoint p = e->position().toPoint() + offset;
        const QMimeData* mime = e->mimeData();
        if (mime->hasFormat(QString::fromLatin1(kPrintThumbMime)) && overPage(p)) {
            m_page->ShowHoverFrame(m_page->PhotoAtViewPoint(p));
            e->acceptProposedAction();
        } else if (mime->hasFormat(QString::fromLatin1(kPrintTemplateMime)) && overPage(p)) {
            m_page->RemoveHoverFrame();  // a template never marks a photo
            e->acceptProposedAction();
        } else if (mime->hasUrls()) {
            // Files dragged in as URLs are accepted anywhere in the view, whereas the window's own
            // photos and templates are refused outside the page.
            e->acceptProposedAction();
        } else {
            m_page->RemoveHoverFrame();
            e->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        m_page->RemoveHoverFrame();
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QPoint p = e->position().toPoint() + offset;
        const QMimeData* mime = e->mimeData();
        // An error in the command is reported inside Run, so the hover frame is still removed and
        // the event accepted afterwards.
        Run([&] {
            if (mime->hasFormat(QString::fromLatin1(kPrintThumbMime))) {
                m_page->AddImgToPrintImg(false, p.x(), p.y());
            } else if (mime->hasFormat(QString::fromLatin1(kPrintTemplateMime))) {
                // One template is applied per drop, so the first line of the payload is enough;
                // the template list allows a single selection anyway.
                const QString file = QString::fromUtf8(mime->data(QString::fromLatin1(kPrintTemplateMime))).section(QLatin1Char('\n'), 0, 0);
                m_templates->AddCompositionToPrintImg(file);
            } else if (mime->hasUrls()) {
                QStringList files;
                // URLs that do not name a local file are skipped, so the list passed on may be
                // shorter than the drop, or empty.
                for (const QUrl& u : mime->urls())
                    if (u.isLocalFile())
                        files << ReachableLocalFile(u);
                m_page->AddDroppedFiles(files);
            }
        });
        m_page->RemoveHoverFrame();
        e->acceptProposedAction();
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
