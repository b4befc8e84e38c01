/*
 * Builds the print wizard around a page window whose controls it moves into places of its own, and
 * feeds that page with photos from the folder and recent lists. The constructor takes the controls
 * over first and only then applies the stored settings, because these are set on finished widgets.
 * Filter changes restart single-shot timers, which refill the lists; the folder list is read on a
 * worker and a fill number discards outdated results. The first show adds the main window's
 * picture, and closing by any button writes the settings back.
 */
#include "output/print/wizard/TPrintDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/fs/FolderRead.h"
#include "platform/fs/ReachableName.h"
#include "document/layers/ImageLayer.h"
#include "document/recent/TRecents.h"
#include "online/prompts/PromptSettings.h"
#include "output/print/PrintPage.h"
#include "output/print/PrintPageWindow.h"
#include "output/print/PrinterBackend.h"
#include "output/print/TemplateLayout.h"
#include "output/print/wizard/TFieldsOffsetsDlg.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/thumbs/ThumbDecode.h"
#include "platform/widgets/KeyboardReach.h"
#include "platform/win/TRegistry.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

constexpr int kThumbSide = 102;
constexpr int kFormatBoxDropWidth = 400;

// Commands of buttons and timers: an error is reported, never carried into
// Qt's event handling.
void Run(const std::function<void()>& command)
{
    DeliverReportingErrors([&] {
        command();
        return true;
    });
}

// Searches nested layouts too and reports whether the widget was found. Only the layout item is
// deleted; the widget lives on with its old parent. A null layout ends the recursion, as an item
// that holds a widget has no layout. Returning right after takeAt matters, since the later indexes
// have shifted.
bool RemoveFromLayout(QLayout* layout, QWidget* w)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) {
            delete layout->takeAt(i);
            return true;
        }
        if (RemoveFromLayout(item->layout(), w))
            return true;
    }
    return false;
}

// Takes a control of the page window out of its place there, for a place of
// the wizard's own.
template <typename W>
W* Take(W* w)
{
    // The widget still belongs to its old parent afterwards. The caller has to give it a new one,
    // either with setParent or by adding it to a layout that is already installed on a widget.
    if (w->parentWidget())
        RemoveFromLayout(w->parentWidget()->layout(), w);
    return w;
}

// A filter list; with a drop-down width it may be narrower than its items
// (the format names are long and drop down wide), without one it is never
// narrower than its longest item.
QComboBox* FilterBox(QWidget* parent, const QStringList& items, int dropWidth)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentIndex(0);
    if (dropWidth > 0) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
        box->view()->setMinimumWidth(dropWidth);
    } else {
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    return box;
}

QDateEdit* DateEdit(QWidget* parent)
{
    auto* e = new QDateEdit(parent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setDateRange(PrintMinDate(), PrintMaxDate());
    // The width is measured on a text one digit longer than a real date, plus 20 pixels, so the
    // date stays readable when the panel is narrow.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 20);
    return e;
}

QString DefaultPicturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The system can name a pictures folder that does not exist; the home folder then takes its
    // place.
    return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

QDate Today() { return QDate::currentDate(); }

// The empty-list label, centred over the view when shown.
void PlaceEmptyLabel(QLabel* label, TPrintThumbGrid* view, bool show)
{
    // The label is a child of the view's viewport, so the position is worked out in the viewport's
    // coordinates. It is resized first because its text may just have changed.
    label->setVisible(show);
    if (!show)
        return;
    label->adjustSize();
    const QSize area = view->viewport()->size();
    label->move((area.width() - label->width()) / 2, (area.height() - label->height()) / 2);
}

}  // namespace

std::function<std::shared_ptr<TPrinterBackend>()>& TPrintDlg::PrinterBackendFactory()
{
    // One factory for the whole program, empty until someone assigns it. It has to be set before a
    // wizard is constructed, as the constructor asks for it once.
    static std::function<std::shared_ptr<TPrinterBackend>()> factory;
    return factory;
}

TPrintDlg::TPrintDlg(const QString& programDir, QWidget* parent, std::shared_ptr<TPrinterBackend> printers,
                     const TBitmap32* mainPicture, const QString& mainPictureName)
    : QDialog(parent), m_printers(std::move(printers)), m_mainPicture(mainPicture), m_mainPictureName(mainPictureName)
{
    setObjectName(QStringLiteral("PrintDlg"));
    setWindowTitle(QStringLiteral("Мастер печати"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    setAcceptDrops(true);
    // A backend passed by the caller comes first, then the factory's, and the system printers only
    // when there is no factory.
    if (!m_printers) {
        auto& factory = PrinterBackendFactory();
        m_printers = factory ? factory() : std::shared_ptr<TPrinterBackend>(MakeSystemPrinterBackend());
    }
    AllTimer.setSingleShot(true);
    AllTimer.setInterval(kListTimerMs);
    RETimer.setSingleShot(true);
    RETimer.setInterval(kListTimerMs);

    // The page, its tool bar, the printing and the template work come from
    // the page window; the wizard lays its controls out in its own places.
    PageArea = new TPrintPageWindow(programDir, this, m_printers);
    PrintImg = PageArea->PrintImg;
    PrintImg->setMinimumSize(kMinPageViewSide, kMinPageViewSide);
    PageArea->SourceTabs->hide();
    PageArea->AddBtn->hide();

    BuildSourcePanel();
    BuildSettingsArea();

    MainSplitter = new QSplitter(Qt::Horizontal, this);
    MainSplitter->setChildrenCollapsible(false);
    MainSplitter->addWidget(FilesPageControl);
    auto* right = new QWidget(MainSplitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(PageArea, 1);
    rightLayout->addWidget(OkCancelPnl2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    CloseBtn = new QPushButton(QStringLiteral("Отмена"), right);
    PrintBtn = Take(PageArea->PrintBtn);
    PrintBtn->setParent(right);
    buttons->addWidget(CloseBtn);
    buttons->addWidget(PrintBtn);
    rightLayout->addLayout(buttons);
    MainSplitter->addWidget(right);
    // Extra width goes to the page side, so the source panel keeps its width when the window
    // grows.
    MainSplitter->setStretchFactor(1, 1);

    StampInfoPanel = new QFrame(this);
    StampInfoPanel->setFrameShape(QFrame::StyledPanel);
    auto* info = new QHBoxLayout(StampInfoPanel);
    info->setContentsMargins(8, 2, 2, 2);
    info->addWidget(new QLabel(QStringLiteral("Как распечатать фотографии?"), StampInfoPanel));
    InfoLinkBtn = new QPushButton(QStringLiteral("Обучающее видео"), StampInfoPanel);
    qv::MarkAsLink(InfoLinkBtn);
    InfoLinkBtn->setFlat(true);
    InfoLinkBtn->setCursor(Qt::PointingHandCursor);
    // A link of the desktop's palette, readable on the panel it shares.
    InfoLinkBtn->setStyleSheet(QStringLiteral("color: palette(link); text-decoration: underline"));
    info->addWidget(InfoLinkBtn);
    info->addStretch(1);
    InfoCloseBtn = new QToolButton(StampInfoPanel);
    InfoCloseBtn->setText(QStringLiteral("✕"));
    InfoCloseBtn->setAccessibleName(QStringLiteral("Закрыть"));
    qv::MarkAsLink(InfoCloseBtn);
    InfoCloseBtn->setAutoRaise(true);
    info->addWidget(InfoCloseBtn);  // stays at the bar's right end

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->addWidget(StampInfoPanel);
    root->addWidget(MainSplitter, 1);

    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(InfoLinkBtn, &QPushButton::clicked, this, [this] { Run([this] { InfoLinkClick(); }); });
    connect(InfoCloseBtn, &QToolButton::clicked, this, [this] { Run([this] { InfoCloseClick(); }); });
    connect(FieldsShowBtn, &QPushButton::clicked, this, [this] { Run([this] { FieldsShowBtnClick(); }); });
    connect(&AllTimer, &QTimer::timeout, this, [this] {
        Run([this] { FillAllList(TreeFolder()); });
    });
    connect(&RETimer, &QTimer::timeout, this, [this] { Run([this] { FillRecientList(); }); });

    // Runs after everything is built and connected: it applies the settings to the widgets and
    // starts the list timers, whose handlers are needed by then.
    FormCreate(programDir);
    // Many controls come from the page window and are made before the
    // wizard's own: Tab follows the window as it is laid out instead.
    qv::OrderTabStopsByLayout(this);
}

TPrintDlg::~TPrintDlg()
{
    AllTimer.stop();
    RETimer.stop();
}

TPrintPage* TPrintDlg::Page() const { return PageArea->Page(); }
TPrintTemplates* TPrintDlg::Templates() const { return PageArea->Templates(); }

void TPrintDlg::BuildSourcePanel()
{
    FilesPageControl = new QTabWidget(this);
    FilesPageControl->setObjectName(QStringLiteral("FilesPageControl"));
    // Agrees with SourcePanelWidth, which accepts a stored width from 90 on.
    FilesPageControl->setMinimumWidth(90);
    // The tabs share the panel's width (ResizeSourcePanel); they must never
    // widen the panel themselves.
    FilesPageControl->setUsesScrollButtons(true);
    FilesPageControl->setElideMode(Qt::ElideRight);

    // "Все файлы".
    AllFilesTS = new QWidget(FilesPageControl);
    auto* all = new QVBoxLayout(AllFilesTS);
    all->setContentsMargins(2, 2, 2, 2);
    AllSplitter = new QSplitter(Qt::Vertical, AllFilesTS);
    AllSplitter->setChildrenCollapsible(false);
    m_treeModel = new QFileSystemModel(this);
    // Only folders and drives appear in the tree; the files of the chosen folder are listed in the
    // grid below.
    m_treeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_treeModel->setRootPath(QDir::rootPath());
    AllTreeView = new QTreeView(AllSplitter);
    AllTreeView->setModel(m_treeModel);
    // Column 0 holds the name; the model's other columns are hidden, which leaves a plain folder
    // tree.
    for (int c = 1; c < m_treeModel->columnCount(); ++c)
        AllTreeView->hideColumn(c);
    AllTreeView->header()->hide();
    connect(m_treeModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        // Each folder on the way that is read moves the rows; for a moment
        // after the folder was chosen the view follows it.
        const QString loaded = QDir::cleanPath(path);
        // Follows only while the folder just read is the chosen one or lies above it. For
        // "/home/a/pics" the loading of "/home/a" counts and that of "/home/ab" does not, thanks
        // to the added slash. The root is tested separately, since "/" plus a slash would match
        // nothing. After 3 seconds the view is left where the user scrolled it.
        if (m_scrollToFolder.isEmpty() || m_scrollSince.hasExpired(3000) ||
            !(m_scrollToFolder == loaded || m_scrollToFolder.startsWith(loaded + QLatin1Char('/')) || loaded == QLatin1String("/")))
            return;
        AllTreeView->scrollTo(AllTreeView->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    AllEnMView = new TPrintThumbGrid(AllSplitter, kThumbSide);
    NilLbl0 = new QLabel(QStringLiteral("(пусто)"), AllEnMView->viewport());
    AllSplitter->addWidget(AllTreeView);
    AllSplitter->addWidget(AllEnMView);
    all->addWidget(AllSplitter, 1);
    auto* formats0 = new QGroupBox(QStringLiteral("Фильтрация по формату:"), AllFilesTS);
    auto* f0 = new QHBoxLayout(formats0);
    // Has no PDF entry. FilterToAll reads the index of this box on the same terms, so the two must
    // be changed together.
    ExComboBox0 = FilterBox(formats0, PrintFormatCaptions(false), kFormatBoxDropWidth);
    OrientationComboBox0 = FilterBox(formats0, PrintOrientationCaptions(), 0);
    ExComboBox0->setAccessibleName(QStringLiteral("Формат файла"));
    OrientationComboBox0->setAccessibleName(QStringLiteral("Ориентация"));
    f0->addWidget(ExComboBox0, 1);
    f0->addWidget(OrientationComboBox0);
    all->addWidget(formats0);
    auto* dates = new QGroupBox(QStringLiteral("Фильтрация по дате:"), AllFilesTS);
    auto* d0 = new QHBoxLayout(dates);
    DateFromDateEdit0 = DateEdit(dates);
    DateToDateEdit0 = DateEdit(dates);
    DateFromDateEdit0->setAccessibleName(QStringLiteral("Дата с"));
    DateToDateEdit0->setAccessibleName(QStringLiteral("Дата по"));
    ResetDatesBtn = new QPushButton(QStringLiteral("Сброс"), dates);
    d0->addStretch(1);  // the date row stays centred
    d0->addWidget(DateFromDateEdit0);
    d0->addWidget(new QLabel(QStringLiteral("-"), dates));
    d0->addWidget(DateToDateEdit0);
    d0->addWidget(ResetDatesBtn);
    d0->addStretch(1);
    all->addWidget(dates);
    AddFileBtn = new QPushButton(QStringLiteral("Добавить фото на печать"), AllFilesTS);
    all->addWidget(AddFileBtn);
    FilesPageControl->addTab(AllFilesTS, QStringLiteral("Все файлы"));

    // "Недавние".
    RecentsFilesTS = new QWidget(FilesPageControl);
    auto* rec = new QVBoxLayout(RecentsFilesTS);
    rec->setContentsMargins(2, 2, 2, 2);
    RecEnMView = new TPrintThumbGrid(RecentsFilesTS, kThumbSide);
    NilLbl = new QLabel(QStringLiteral("(пусто)"), RecEnMView->viewport());
    rec->addWidget(RecEnMView, 1);
    auto* byName = new QGroupBox(QStringLiteral("Фильтрация по имени:"), RecentsFilesTS);
    auto* n = new QHBoxLayout(byName);
    SearchByNameEdit = new QLineEdit(byName);
    n->addWidget(SearchByNameEdit);
    rec->addWidget(byName);
    auto* formats = new QGroupBox(QStringLiteral("Фильтрация по формату:"), RecentsFilesTS);
    auto* f = new QHBoxLayout(formats);
    // With the PDF entry, as FilterRecentEntry expects when it reads the index.
    ExComboBox = FilterBox(formats, PrintFormatCaptions(true), kFormatBoxDropWidth);
    OrientationComboBox = FilterBox(formats, PrintOrientationCaptions(), 0);
    ExComboBox->setAccessibleName(QStringLiteral("Формат файла"));
    OrientationComboBox->setAccessibleName(QStringLiteral("Ориентация"));
    f->addWidget(ExComboBox, 1);
    f->addWidget(OrientationComboBox);
    rec->addWidget(formats);
    sBitBtn1 = new QPushButton(QStringLiteral("Добавить фото на печать"), RecentsFilesTS);
    rec->addWidget(sBitBtn1);
    FilesPageControl->addTab(RecentsFilesTS, QStringLiteral("Недавние"));

    // "Шаблоны": the page window's template list, one selection.
    PatternsTS = new QWidget(FilesPageControl);
    auto* pat = new QVBoxLayout(PatternsTS);
    pat->setContentsMargins(2, 2, 2, 2);
    CompEnMView = Take(PageArea->CompEnMView);
    CompEnMView->setParent(PatternsTS);
    CompEnMView->setToolTip(QStringLiteral("Выберите шаблон двойным кликом"));
    NilLbl1 = PageArea->CompEmptyLbl;
    pat->addWidget(CompEnMView, 1);
    // Changing a widget's parent hides it, so the list is shown again explicitly.
    CompEnMView->show();
    FilesPageControl->addTab(PatternsTS, QStringLiteral("Шаблоны"));

    // The page takes the photos of the active tab.
    Page()->SelectedFiles = [this] { return SelectedSourceFiles(); };

    // The selection model exists only once the tree has its model. The old folder's pictures
    // vanish at once, while the new ones come after the timer.
    connect(AllTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        AllEnMView->SetFiles({});
        RestartAllList();
    });
    for (QComboBox* box : {ExComboBox0, OrientationComboBox0})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { RestartAllList(); });
    connect(DateFromDateEdit0, &QDateEdit::dateChanged, this, [this] { RestartAllList(); });
    // A change made while the settings are being applied does not count as set by hand; one made
    // by the user does, and is remembered for the next start.
    connect(DateToDateEdit0, &QDateEdit::dateChanged, this, [this] {
        if (!ActProcessing)
            HandChangeDateToRec = true;
        RestartAllList();
    });
    connect(ResetDatesBtn, &QPushButton::clicked, this, [this] { Run([this] { ResetDatesClick(); }); });
    for (QComboBox* box : {ExComboBox, OrientationComboBox})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { RestartRecentList(); });
    // Reacts to typing only; text set by the program does not trigger a refill.
    connect(SearchByNameEdit, &QLineEdit::textEdited, this, [this] { RestartRecentList(); });
    connect(AddFileBtn, &QPushButton::clicked, this, [this] { Run([this] { AddFileBtnClick(); }); });
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { Run([this] { AddFileBtnClick(); }); });
    // The activated file's name is not used: the page asks SelectedSourceFiles for the selection
    // of the active tab instead.
    for (TPrintThumbGrid* view : {AllEnMView, RecEnMView})
        connect(view, &TThumbnailGrid::FileActivated, this,
                [this](const QString&) { Run([this] { Page()->AddImgToPrintImg(false, -1, -1); }); });
    // Connected after the three tabs are added. The first addTab already changes the current tab,
    // and UpdateComponents would then reach for views that do not exist yet.
    connect(FilesPageControl, &QTabWidget::currentChanged, this, [this] {
        SizeActiveView();
        UpdateComponents();
    });
    // The filters go in last, because eventFilter and the methods it calls use the views and
    // labels made above.
    FilesPageControl->installEventFilter(this);
    for (TPrintThumbGrid* view : {AllEnMView, RecEnMView, CompEnMView})
        view->viewport()->installEventFilter(this);
}

void TPrintDlg::BuildSettingsArea()
{
    OkCancelPnl2 = new QWidget(this);
    OkCancelPnl2->setObjectName(QStringLiteral("OkCancelPnl2"));
    auto* row = new QHBoxLayout(OkCancelPnl2);
    row->setContentsMargins(0, 0, 0, 0);

    auto* printer = new QGroupBox(QStringLiteral("Принтер"), OkCancelPnl2);
    auto* p = new QGridLayout(printer);
    // These three need no setParent: adding them to the group's installed layout moves them over
    // to it.
    CountPageEdit = Take(PageArea->CountPageEdit);
    PrintersBox = Take(PageArea->PrintersBox);
    PrinterSettingsButton = Take(PageArea->PrinterSettingsButton);
    // The page window's own caption of the copies box stays behind; hide it.
    for (QLabel* l : PageArea->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->text() == QStringLiteral("Число копий:") || l->text() == QStringLiteral("Поля, мм:"))
            l->hide();
    p->addWidget(new QLabel(QStringLiteral("Число копий:"), printer), 0, 0);
    p->addWidget(CountPageEdit, 0, 1);
    p->addWidget(PrintersBox, 1, 0, 1, 2);
    p->addWidget(PrinterSettingsButton, 2, 0, 1, 2);
    row->addWidget(printer);

    auto* paper = new QGroupBox(QStringLiteral("Бумага:"), OkCancelPnl2);
    auto* pp = new QVBoxLayout(paper);
    // Lists paper sizes, in spite of its name; the file formats are in the two ExComboBox lists.
    FormatsBox = Take(PageArea->PaperCB);
    FormatsBox->setParent(paper);
    pp->addWidget(FormatsBox);
    LandscapeRB = new QRadioButton(QStringLiteral("Альбомная"), paper);
    PortraitRB = new QRadioButton(QStringLiteral("Книжная"), paper);
    pp->addWidget(LandscapeRB);
    pp->addWidget(PortraitRB);
    row->addWidget(paper);
    PageArea->OrientationCB->hide();

    FieldsGroup = new QGroupBox(QStringLiteral("Поля:"), OkCancelPnl2);
    auto* fg = new QGridLayout(FieldsGroup);
    FieldLeft = Take(PageArea->FieldLeft);
    FieldTop = Take(PageArea->FieldTop);
    FieldRight = Take(PageArea->FieldRight);
    FieldBottom = Take(PageArea->FieldBottom);
    const std::pair<const char*, QSpinBox*> margins[] = {
        {"Слева:", FieldLeft}, {"Сверху:", FieldTop}, {"Справа:", FieldRight}, {"Снизу:", FieldBottom}};
    for (int i = 0; i < 4; ++i) {
        // Fills two rows and two blocks of three columns: left at row 0, column 0, top at row 1,
        // column 0, right at row 0, column 3, and bottom at row 1, column 3.
        fg->addWidget(new QLabel(QString::fromUtf8(margins[i].first), FieldsGroup), i % 2, (i / 2) * 3);
        margins[i].second->setParent(FieldsGroup);
        fg->addWidget(margins[i].second, i % 2, (i / 2) * 3 + 1);
        fg->addWidget(new QLabel(QStringLiteral("мм"), FieldsGroup), i % 2, (i / 2) * 3 + 2);
    }
    row->addWidget(FieldsGroup);

    // The page window's gap group, with the labels of the wizard.
    OffsetsGroup = Take(PageArea->OffsetsGroupBox);
    OffsetsGroup->setParent(OkCancelPnl2);
    FieldOffsetH = PageArea->FieldOffsetH;
    FieldOffsetV = PageArea->FieldOffsetV;
    // A widget holds one layout at a time, so the old one must go before the new grid can be
    // installed. Deleting a layout does not delete the controls in it; they remain children of the
    // group.
    delete OffsetsGroup->layout();
    auto* og = new QGridLayout(OffsetsGroup);
    og->addWidget(new QLabel(QStringLiteral("По горизонтали:"), OffsetsGroup), 0, 0);
    og->addWidget(FieldOffsetH, 0, 1);
    og->addWidget(new QLabel(QStringLiteral("мм"), OffsetsGroup), 0, 2);
    og->addWidget(new QLabel(QStringLiteral("По вертикали:"), OffsetsGroup), 1, 0);
    og->addWidget(FieldOffsetV, 1, 1);
    og->addWidget(new QLabel(QStringLiteral("мм"), OffsetsGroup), 1, 2);
    row->addWidget(OffsetsGroup);

    row->addStretch(1);
    FieldsShowBtn = new QPushButton(QStringLiteral("Поля и отступы"), OkCancelPnl2);
    row->addWidget(FieldsShowBtn);
    // ApplySettingsWidth has to run whenever this area changes its width, and the resize is
    // noticed through this filter.
    OkCancelPnl2->installEventFilter(this);
    // The area takes the width it is given; its groups follow that width,
    // never the other way round.
    OkCancelPnl2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // But never less than the printer, the paper and the button that stands
    // for the margins need (a narrow screen): "Число копий" stays whole.
    OkCancelPnl2->setMinimumWidth(printer->minimumSizeHint().width() + paper->minimumSizeHint().width() +
                                  FieldsShowBtn->minimumSizeHint().width() + 3 * std::max(0, row->spacing()));

    // One connection covers both directions: the two buttons share a parent and exclude each
    // other, so choosing portrait switches this one off. Index 1 of the page window's box is
    // landscape and 0 is portrait.
    connect(LandscapeRB, &QRadioButton::toggled, this, [this](bool landscape) {
        // The page window lays the page out, refills the templates and
        // restarts the relayout timer.
        PageArea->OrientationCB->setCurrentIndex(landscape ? 1 : 0);
    });
    // The printer's properties may turn the page: the buttons follow.
    connect(PageArea->OrientationCB, &QComboBox::currentIndexChanged, this, [this](int i) {
        // With the signals blocked, following the page window does not send the orientation back
        // to it.
        const QSignalBlocker b1(LandscapeRB), b2(PortraitRB);
        (i == 1 ? LandscapeRB : PortraitRB)->setChecked(true);
    });
}

// Goes from plain page state to the stored settings and then to the layout: the templates, the tab
// widths and the page are worked out only after the paper, the orientation and the margins are in
// place.
void TPrintDlg::FormCreate(const QString& programDir)
{
    Q_UNUSED(programDir);
    TPrintPage* page = Page();
    // Steps the page and its window have done: the RAW folder emptied, the
    // papers read with the third selected, the placeholder, the empty
    // templates, the margin layer, the page laid out and the printers listed.
    page->ScaleKoef = page->OldScaleKoef = 1.0;
    page->CompNoChange = true;
    page->SM_Checked = true;
    page->Landscape = false;
    const QDate today = Today();

    // The settings, read with the list timers silent.
    ActProcessing = true;
    {
        // While ActProcessing is set, the Restart methods do nothing, so applying the settings
        // causes no fills. The guard then starts both timers once, even when reading the settings
        // fails, and so both lists get their first fill.
        const auto done = qScopeGuard([this] {
            ActProcessing = false;
            AllTimer.start();
            RETimer.start();
        });
        // The defaults stay in force when the program's key cannot be opened, as on a first start.
        TPrintWizardSettings s = DefaultPrintWizardSettings(today);
        TRegistry reg;
        reg.SetRootKey(TRootKey::HKEY_CURRENT_USER);
        if (reg.OpenKeyReadOnly(ProgramRegistryKey))
            s = ReadPrintWizardSettings(reg, today);
        ApplySettings(s);
    }

    PageArea->FillTemplates();
    ResizeSourcePanel();
    page->ResizePage();
    UpdateComponents();
}

// Expects ActProcessing to be set by the caller; otherwise setting the To date here would restart
// the list for nothing.
void TPrintDlg::ApplySettings(const TPrintWizardSettings& s)
{
    TPrintPage* page = Page();
    StampInfoPanel->setVisible(!s.HidePrintInfoPanel);
    FilesPageControl->setCurrentIndex(s.ActiveTab);
    DateFromDateEdit0->setDate(s.DateFrom);
    DateToDateEdit0->setDate(s.DateTo);
    HandChangeDateToAll = s.HandChangeDateToAll;
    // Cleared after the To date has been set, so that it marks only a change made in this session.
    // An earlier one is already contained in HandChangeDateToAll, where the reader merges both
    // flags.
    HandChangeDateToRec = false;
    // The window has not got its final size yet. The second part is kept at 1 or more, so a 300
    // pixel window with a stored 315 asks for 315 and 1 and not for a negative size.
    MainSplitter->setSizes({s.LPanelW, std::max(1, width() - s.LPanelW)});
    // Only kept for now; ResizeSourcePanel uses it once the splitter is tall enough.
    m_storedViewH = s.AllEnMViewH;
    SetTreeFolder(s.AllTreeViewPath.isEmpty() ? DefaultPicturesFolder() : s.AllTreeViewPath);

    PageArea->FitCheckBox->setChecked(s.FitImg);
    // The page's two flags are set directly as well, because a check box that already has the
    // wanted state sends no signal. They must remain opposites.
    page->FitChecked = s.FitImg;
    page->NotPropChecked = !s.FitImg;
    // Landscape by default: the page window starts portrait, so the first
    // check always lays the page out.
    (s.Landscape ? LandscapeRB : PortraitRB)->setChecked(true);
    // Checking the portrait button does not toggle the landscape one, which was off already, so
    // its handler stays silent and the page window has to be told here.
    if (!s.Landscape)
        PageArea->OrientationCB->setCurrentIndex(0);
    // The stored paper whenever the list still has it.
    if (s.FormatsBox && *s.FormatsBox < FormatsBox->count())
        FormatsBox->setCurrentIndex(*s.FormatsBox);
    page->SM_Checked = s.SM_Checked;
    // The settings are stored as fractions while the boxes hold whole millimetres: 12.5 becomes
    // 13. A value above a box's maximum is clamped by the box.
    FieldLeft->setValue(int(std::lround(s.FLeft)));
    FieldTop->setValue(int(std::lround(s.FTop)));
    FieldRight->setValue(int(std::lround(s.FRight)));
    FieldBottom->setValue(int(std::lround(s.FBottom)));
    FieldOffsetH->setValue(int(std::lround(s.FOffsetH)));
    FieldOffsetV->setValue(int(std::lround(s.FOffsetV)));

    const TWindowPlacement d = DecidePrintWizardPlacement(s, WindowScreenArea(parentWidget() ? parentWidget() : this), pos());
    // A stored size smaller than the layout needs is raised to the minimum, each side on its own.
    resize(d.Size.expandedTo(minimumSizeHint()));
    if (d.Move)
        move(d.TopLeft);
    // Set after the normal size and position, so the window has those to return to when it is
    // restored.
    if (d.Maximize)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// Takes a snapshot of the widgets for FormClose to store. It starts from the defaults, so the
// optional values that are not filled in below stay empty, and the writer leaves their stored
// counterparts alone.
TPrintWizardSettings TPrintDlg::CurrentSettings() const
{
    const TPrintPage* page = Page();
    TPrintWizardSettings s = DefaultPrintWizardSettings(Today());
    s.HidePrintInfoPanel = StampInfoPanel->isHidden();
    s.ActiveTab = FilesPageControl->currentIndex();
    s.DateFrom = DateFromDateEdit0->date();
    s.DateTo = DateToDateEdit0->date();
    // A To date set by hand in an earlier session keeps its mark, even if this session did not
    // touch it.
    s.HandChangeDateToAll = HandChangeDateToAll || HandChangeDateToRec;
    s.HandChangeDateToRec = HandChangeDateToRec;
    if (AllSplitter->sizes().size() == 2)
        s.SplitterHoriz = AllSplitter->sizes().at(0);
    s.SplitterVert = MainSplitter->sizes().value(0);
    s.LPanelW = FilesPageControl->width();
    s.AllEnMViewH = AllEnMView->height();
    s.AllTreeViewPath = TreeFolder();
    s.FitImg = PageArea->FitCheckBox->isChecked();
    s.Landscape = LandscapeRB->isChecked();
    // An empty paper list has index -1, which must not replace the stored choice.
    if (FormatsBox->currentIndex() >= 0)
        s.FormatsBox = FormatsBox->currentIndex();
    s.SM_Checked = page->SM_Checked;
    s.FLeft = FieldLeft->value();
    s.FTop = FieldTop->value();
    s.FRight = FieldRight->value();
    s.FBottom = FieldBottom->value();
    s.FOffsetH = FieldOffsetH->value();
    s.FOffsetV = FieldOffsetV->value();
    const Qt::WindowStates state = windowState();
    s.FormPrintMaximized = state & Qt::WindowMaximized;
    // Only a normal window shows the size worth keeping. The width of a maximised window would
    // otherwise come back as its normal width.
    if (!(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        s.FormPrintW = width();
        s.FormPrintH = height();
    }
    return s;
}

void TPrintDlg::FormClose()
{
    // The settings are written once, however often closing is asked for. The mark is set before
    // the work starts, so a failed write is not tried again.
    if (m_closed)
        return;
    m_closed = true;
    // From here on no timer may start another fill or relayout for a window that is going away.
    AllTimer.stop();
    RETimer.stop();
    Templates()->OffsetsTimer.stop();
    TRegistry reg;
    if (OpenProgramRegistryKey(&reg))
        WritePrintWizardSettings(reg, CurrentSettings());
}

// Every way of closing saves the settings, the cancel button included. If saving fails, the error
// is reported and the dialog closes all the same.
void TPrintDlg::done(int result)
{
    DeliverReportingErrors([this] {
        FormClose();
        return true;
    });
    QDialog::done(result);
}

void TPrintDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown again after it was hidden; the first photo must not be added a second
    // time.
    if (m_shown)
        return;
    m_shown = true;
    // Repeated here because the sizes known during construction were not yet those of the laid-out
    // window.
    ResizeSourcePanel();
    Run([this] {
        TPrintPage* page = Page();
        page->ResizePage();
        // The main window's picture is the first photo, fitted to the margins.
        if (m_mainPicture && !m_mainPicture->Empty()) {
            // The picture is borrowed, not copied here: whoever opens the wizard must keep the
            // bitmap alive for as long as the dialog exists.
            page->MainPicture = m_mainPicture;
            page->MainPictureName = m_mainPictureName;
            page->LoadFromMainForm = true;
            // No layer comes back when the picture could not be added, and then there is nothing
            // to select or fit.
            if (TImageLayer* layer = page->AddImgToPrintImg(false, -1, -1)) {
                page->SetSelection(layer);
                page->SetFited(layer, true);
                page->UpdateInterface();
            }
        } else {
            UpdateComponents();
        }
    });
}

void TPrintDlg::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag that carries URLs is accepted here; dropEvent sorts out those that are not local
    // files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TPrintDlg::dropEvent(QDropEvent* event)
{
    // The list can end up empty, when none of the dropped URLs is a local file.
    QStringList files;
    for (const QUrl& u : event->mimeData()->urls())
        if (u.isLocalFile())
            files << ReachableLocalFile(u);
    event->acceptProposedAction();
    Run([this, &files] { Page()->AddDroppedFiles(files); });
}

// ---- source panel ----------------------------------------------------------

QString TPrintDlg::TreeFolder() const
{
    const QModelIndex i = AllTreeView->currentIndex();
    // An empty string means that no folder is chosen, and FillAllList turns it into an empty list.
    return i.isValid() ? m_treeModel->filePath(i) : QString();
}

void TPrintDlg::SetTreeFolder(const QString& folder)
{
    const QModelIndex i = m_treeModel->index(folder);
    // A folder the model does not know leaves the current choice as it is.
    if (!i.isValid())
        return;
    // Triggers the tree's change handler, which empties the grid and asks for a new fill, except
    // while the settings are being applied.
    AllTreeView->setCurrentIndex(i);
    AllTreeView->scrollTo(i);
    AllTreeView->expand(i);
    // The model reads folders in the background: scroll again once the
    // folder itself has been read.
    m_scrollToFolder = QDir::cleanPath(m_treeModel->filePath(i));
    // Starts the 3 seconds during which the view follows the folders being loaded.
    m_scrollSince.start();
}

void TPrintDlg::RestartAllList()
{
    if (ActProcessing)
        return;
    // Starting a running timer begins its interval anew, so a quick series of changes ends in one
    // fill after the last of them.
    AllTimer.start();
}

void TPrintDlg::RestartRecentList()
{
    if (ActProcessing)
        return;
    RETimer.start();
}

// Works in two halves: the filter values are collected here, and the worker returns finished items
// that are put into the grid only if no newer fill has begun.
void TPrintDlg::FillAllList(const QString& folder)
{
    // Numbers this fill. If fill 3 starts while 2 is still reading, the result of 2 finds 3 in
    // m_allFill and is dropped, and the loading text stays until 3 arrives.
    const quint64 fill = ++m_allFill;
    m_allPending = true;
    AllEnMView->SetFiles({});
    UpdateComponents();  // "(загружаю)" on the emptied list, nothing to add
    // The boxes are read before the worker starts, since widgets may be used only in the GUI
    // thread. The worker gets its own copy of the filter.
    TPrintAllFilter filter;
    filter.Format = ExComboBox0->currentIndex();
    filter.Orientation = OrientationComboBox0->currentIndex();
    filter.From = DateFromDateEdit0->date();
    filter.To = DateToDateEdit0->date();
    // The names, their dates and (for the orientation) the pictures' sizes
    // are read on a worker: a slow folder never holds the window.
    ReadFolderOffThread(
        this,
        [folder, filter] {
            std::vector<TThumbnailItem> items;
            if (folder.isEmpty())
                return items;
            FolderReadStarts();
            // Only this folder, not its subfolders.
            const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System,
                                                                     QDir::Name | QDir::IgnoreCase);
            for (const QFileInfo& fi : entries) {
                // A file that disappeared after the folder was listed has no date; FilterToAll
                // then uses the From date for it.
                const std::optional<QDateTime> date =
                    fi.exists() ? std::optional<QDateTime>(fi.lastModified()) : std::nullopt;
                if (FilterToAll(fi.absoluteFilePath(), date, filter,
                                [](const QString& f) { return ReadPictureSize(f); }))
                    items.push_back({fi.absoluteFilePath(), QLatin1Char(' ') + fi.fileName()});
            }
            return items;
        },
        [this, fill](std::vector<TThumbnailItem> items) {
            if (fill != m_allFill)
                return;  // another folder or filter was asked for meanwhile
            m_allPending = false;
            // The pending mark is cleared before this point so that the following update shows
            // "(пусто)" and not the loading text if nothing matched.
            AllEnMView->SetFiles(items);
            ++m_fillCount;
            UpdateComponents();
        });
}

// Unlike the folder list, this one is filtered directly in the window's thread. Picture sizes are
// read only when an orientation is chosen and the other checks have passed.
void TPrintDlg::FillRecientList()
{
    TRecentList& list = RecentFilesList();
    TPrintRecentFilter filter;
    filter.Format = ExComboBox->currentIndex();
    filter.Orientation = OrientationComboBox->currentIndex();
    filter.Search = SearchByNameEdit->text();
    // The day comes from the recent list itself, so its entries are compared with that list's own
    // idea of today.
    const QDate today = list.Today();
    std::vector<TThumbnailItem> items;
    for (const TRecientElement& e : list.ReMass)
        if (FilterRecentEntry(e.FileName, e.FileDate, today, filter, [](const QString& f) { return ReadPictureSize(f); }))
            items.push_back({e.FileName, QLatin1Char(' ') + QFileInfo(e.FileName).fileName()});
    RecEnMView->SetFiles(items);
    UpdateComponents();
}

// Brings the Add buttons and the empty-list labels in line with the lists. It changes no list, so
// it can be called after any fill, tab change or resize.
void TPrintDlg::UpdateComponents()
{
    const QWidget* tab = FilesPageControl->currentWidget();
    const TPrintThumbGrid* view = tab == AllFilesTS ? AllEnMView : tab == RecentsFilesTS ? RecEnMView : CompEnMView;
    // The buttons depend on whether the active tab lists anything, not on whether something is
    // selected.
    const bool has = view->Model()->rowCount() > 0;
    AddFileBtn->setEnabled(has);
    sBitBtn1->setEnabled(has);
    // Tells a list that is still being read from one that turned out empty.
    NilLbl0->setText(m_allPending ? QStringLiteral("(загружаю)") : QStringLiteral("(пусто)"));
    NilLbl->setText(QStringLiteral("(пусто)"));
    PlaceEmptyLabel(NilLbl0, AllEnMView, AllEnMView->Model()->rowCount() == 0);
    PlaceEmptyLabel(NilLbl, RecEnMView, RecEnMView->Model()->rowCount() == 0);
}

// Only the recent tab has a source of its own; with the templates tab in front, the selection of
// the folder list is used.
QStringList TPrintDlg::SelectedSourceFiles() const
{
    return FilesPageControl->currentWidget() == RecentsFilesTS ? RecEnMView->SelectedFiles()
                                                               : AllEnMView->SelectedFiles();
}

void TPrintDlg::ResetDatesClick()
{
    DateFromDateEdit0->setDate(PrintResetFromDate());
    {
        // Without the blocker this date would be taken for one set by hand.
        const QSignalBlocker b(DateToDateEdit0);
        DateToDateEdit0->setDate(Today().addDays(kPrintDateSpanDays));
    }
    // The To date follows today again.
    HandChangeDateToAll = HandChangeDateToRec = false;
    ExComboBox0->setCurrentIndex(0);
    OrientationComboBox0->setCurrentIndex(0);
    // Needed because the To date changed silently, and the other controls send no signal when they
    // already hold their reset values.
    RestartAllList();
}

void TPrintDlg::AddFileBtnClick()
{
    if (FilesPageControl->currentWidget() == PatternsTS)
        Templates()->AddCompositionToPrintImg(CompEnMView->SelectedFile());
    else
        Page()->AddImgToPrintImg(false, -1, -1);
}

void TPrintDlg::ResizeSourcePanel()
{
    const int tabs = FilesPageControl->count();
    // With the default panel of 315 pixels and three tabs, each tab becomes 102 pixels wide.
    const int w = PrintTabWidth(FilesPageControl->width(), tabs);
    FilesPageControl->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { width: %1px; height: 36px; padding: 0px; }").arg(std::max(1, w)));
    SizeActiveView();
    // Waits for a splitter taller than the stored height. With 600 pixels and a stored 250 it asks
    // for 350 and 250, then forgets the value, so later resizes do not undo what the user has
    // dragged.
    if (m_storedViewH && AllSplitter->height() > *m_storedViewH) {
        AllSplitter->setSizes({AllSplitter->height() - *m_storedViewH, *m_storedViewH});
        m_storedViewH.reset();
    }
}

void TPrintDlg::SizeActiveView()
{
    // The grid lays its columns out to its width; only the labels follow.
    UpdateComponents();
}

// ---- settings area -------------------------------------------------------------

void TPrintDlg::ApplySettingsWidth()
{
    // At 810 pixels and above the groups are visible, at 809 the button replaces them. The area
    // ignores its contents' preferred width, so switching them does not change the width that
    // decided it.
    const bool inline_ = SettingsInline(OkCancelPnl2->width());
    FieldsGroup->setVisible(inline_);
    OffsetsGroup->setVisible(inline_);
    FieldsShowBtn->setVisible(!inline_);
}

void TPrintDlg::FieldsShowBtnClick()
{
    // A new dialog for each use, so its OK mark starts out false, and the values are loaded before
    // it is shown.
    TFieldsOffsetsDlg dialog(this);
    dialog.LoadFromWizard();
    ExecDialog(dialog);
}

void TPrintDlg::InfoLinkClick()
{
    OpenSitePage(this, QStringLiteral("udobnaya-pechat-foto.php"));
}

void TPrintDlg::InfoCloseClick()
{
    // The choice is stored at once, because WritePrintWizardSettings does not include this value.
    StampInfoPanel->hide();
    TRegistry reg;
    if (OpenProgramRegistryKey(&reg))
        reg.WriteBool(QStringLiteral("HidePrintInfoPanel"), true);
}

bool TPrintDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Only observes: the event is passed on, so the watched widget still handles its own resize.
    if (event->type() == QEvent::Resize) {
        if (watched == OkCancelPnl2)
            ApplySettingsWidth();
        else if (watched == FilesPageControl)
            ResizeSourcePanel();
        else if (watched == AllEnMView->viewport() || watched == RecEnMView->viewport())
            UpdateComponents();
    }
    return QDialog::eventFilter(watched, event);
}
