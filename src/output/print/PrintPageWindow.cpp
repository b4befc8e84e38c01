#include "output/print/PrintPageWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

#include "document/layers/ImageLayer.h"
#include "output/print/PrintPage.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/errors/ApplicationErrors.h"
#include "shell/lang/QovLocalization.h"

namespace {

// Commands run from buttons, menus and drops: an error is reported, never
// carried into Qt's event handling.
void Run(const std::function<void()>& command)
{
    DeliverReportingErrors([&] {
        command();
        return true;
    });
}

}  // namespace

TPrintThumbGrid::TPrintThumbGrid(QWidget* parent) : TThumbnailGrid(120, parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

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
    mime->setData(QString::fromLatin1(kPrintThumbMime), files.join(QLatin1Char('\n')).toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

TPrintPageWindow::TPrintPageWindow(const QString& programDir, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Печать"));
    resize(1000, 700);
    Formats.ReadFromINI(programDir + QStringLiteral("/Resources/formats.ini"));
    PaperFormats = Formats.GetFormats(6);

    auto* root = new QHBoxLayout(this);
    AllEnMView = new TPrintThumbGrid(this);
    AllEnMView->setMinimumWidth(220);
    AllEnMView->setMaximumWidth(300);
    root->addWidget(AllEnMView);

    auto* right = new QVBoxLayout;
    root->addLayout(right, 1);
    ToolBar = new QWidget(this);
    auto* bar = new QHBoxLayout(ToolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    PaperCB = new QComboBox(ToolBar);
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
    PrintImg->viewport()->installEventFilter(this);
    PrintImg->setAcceptDrops(true);
    right->addWidget(PrintImg, 1);
    ListLbl = new QLabel(QStringLiteral("Перетащите сюда фото из панели слева..."), PrintImg->viewport());
    ListLbl->setAcceptDrops(true);
    ListLbl->installEventFilter(this);

    m_page = std::make_unique<TPrintPage>(PrintImg);
    m_page->DialogParent = this;
    m_page->SelectedFiles = [this] { return AllEnMView->SelectedFiles(); };
    m_page->ZaglushkaFN = programDir + QStringLiteral("/zaglushka.jpg");
    if (!QFileInfo::exists(m_page->ZaglushkaFN))
        m_page->ZaglushkaFN = programDir + QStringLiteral("/placeholder.jpg");
    // With fewer than the usual three papers the first one is taken.
    const int paper = PaperFormats.size() >= 3 ? 2 : (PaperFormats.empty() ? -1 : 0);
    PaperCB->setCurrentIndex(paper);
    m_page->Format = paper >= 0 ? PaperFormats[size_t(paper)] : nullptr;

    LayerPopupMenu = new QMenu(this);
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
    addAction(del);
    del->setShortcutContext(Qt::WindowShortcut);

    connect(Rotate90Btn, &QToolButton::clicked, this, [this] { Run([this] { m_page->RotateLayer(90); }); });
    connect(Rotate270Btn, &QToolButton::clicked, this, [this] { Run([this] { m_page->RotateLayer(270); }); });
    connect(FlipHoriztBtn, &QToolButton::clicked, this, [this] { Run([this] { m_page->FlipHorizClick(); }); });
    connect(FlipVertBtn, &QToolButton::clicked, this, [this] { Run([this] { m_page->FlipVertClick(); }); });
    connect(DublicateBtn, &QToolButton::clicked, this, [this] { Run([this] { m_page->AddImgToPrintImg(true, -1, -1); }); });
    connect(FitLayerBtn, &QToolButton::clicked, this, [this] { Run([this] { m_page->FitLayerBtnClick(); }); });
    connect(DelLayerBtn, &QToolButton::clicked, this, [this] { Run([this] { m_page->DelLayerBtnClick(); }); });
    connect(FitCheckBox, &QCheckBox::clicked, this, [this](bool on) { Run([this, on] { m_page->FitCheckBoxClick(on); }); });
    connect(PaperCB, &QComboBox::currentIndexChanged, this, [this] { Run([this] { PaperChanged(); }); });
    connect(OrientationCB, &QComboBox::currentIndexChanged, this, [this](int i) {
        Run([this, i] {
            m_page->Landscape = i == 1;
            m_page->ResizePage();
        });
    });
    connect(AllEnMView, &TThumbnailGrid::FileActivated, this, [this](const QString&) { Run([this] { m_page->AddImgToPrintImg(false, -1, -1); }); });
    connect(m_page.get(), &TPrintPage::InterfaceChanged, this, [this] { ApplyInterface(); });
    connect(m_page.get(), &TPrintPage::LayerPopupRequested, this, [this](const QPoint& p) {
        PrepareLayerPopup();
        LayerPopupMenu->popup(PrintImg->viewport()->mapToGlobal(p));
    });
    connect(PrintImg, &TImgView32::Resized, this, [this] { Run([this] { m_page->ResizePage(); }); });
    m_page->ResizePage();
}

TPrintPageWindow::~TPrintPageWindow()
{
    PrintImg->viewport()->removeEventFilter(this);
    ListLbl->removeEventFilter(this);
    m_page.reset();
}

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
    m_page->Format = i >= 0 && i < int(PaperFormats.size()) ? PaperFormats[size_t(i)] : nullptr;
    m_page->ResizePage();
}

void TPrintPageWindow::PrepareLayerPopup()
{
    auto* photo = dynamic_cast<TImageLayer*>(m_page->Selection());
    const bool real = m_page->IsImageLayer(photo) && !m_page->IsPlaceholder(photo);
    FitMI->setEnabled(real);
    DublicateMI->setEnabled(real);
    FitMI->setChecked(real && m_page->Fited(photo));
}

void TPrintPageWindow::ApplyInterface()
{
    const TPrintInterfaceState& s = m_page->InterfaceState();
    ListLbl->setVisible(s.ListLblVisible);
    ListLbl->adjustSize();
    ListLbl->move((PrintImg->viewport()->width() - ListLbl->width()) / 2,
                  (PrintImg->viewport()->height() - ListLbl->height()) / 2);
    for (QToolButton* b : {Rotate90Btn, Rotate270Btn, FlipHoriztBtn, FlipVertBtn, DelLayerBtn})
        b->setEnabled(s.SelectionCommands);
    FitLayerBtn->setEnabled(s.PhotoCommands);
    DublicateBtn->setEnabled(s.PhotoCommands);
    WarningPanel->setVisible(s.WarningVisible);
    m_page->FitChecked = FitCheckBox->isChecked();
    m_page->NotPropChecked = !FitCheckBox->isChecked();
}

void TPrintPageWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const TFitCheckBoxLook look = FitCheckBoxLook(ToolBar->width());
    FitCheckBox->setVisible(look.Visible);
    FitCheckBox->setText(look.Caption);
}

bool TPrintPageWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool onLabel = watched == ListLbl;
    if (watched != PrintImg->viewport() && !onLabel)
        return QWidget::eventFilter(watched, event);
    // Drops on the hint label land on the page at the label's offset.
    const QPoint offset = onLabel ? ListLbl->pos() : QPoint();
    const auto overPage = [&](const QPoint& p) {
        const QPointF q = PrintImg->ViewportToBitmap(QPointF(p));
        return q.x() >= 0 && q.y() >= 0 && q.x() < m_page->PageW && q.y() < m_page->PageH;
    };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        const QPoint p = e->position().toPoint() + offset;
        const QMimeData* mime = e->mimeData();
        if (mime->hasFormat(QString::fromLatin1(kPrintThumbMime)) && overPage(p)) {
            m_page->ShowHoverFrame(m_page->PhotoAtViewPoint(p));
            e->acceptProposedAction();
        } else if (mime->hasUrls()) {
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
        Run([&] {
            if (mime->hasFormat(QString::fromLatin1(kPrintThumbMime))) {
                m_page->AddImgToPrintImg(false, p.x(), p.y());
            } else if (mime->hasUrls()) {
                QStringList files;
                for (const QUrl& u : mime->urls())
                    if (u.isLocalFile())
                        files << u.toLocalFile();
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
