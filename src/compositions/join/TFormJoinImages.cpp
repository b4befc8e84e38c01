/*
 * Runs the three-page join wizard: choosing two to four photos, choosing how they are laid out,
 * then margins, background and soft join. The widgets hold what the user entered, while
 * TImageLayerManager holds the photos and renders them into the one ImgView that pages 1 and 2
 * share. Handlers push the radios or CurrentFields into the manager, let it lay out again, and
 * read back what it changed. Page changes go through ChangeActivePage, whose steps must run in
 * order because the masks go on after the margins. The last step calls OnFinish, and only its
 * success saves the settings and closes the window.
 */
#include "compositions/join/TFormJoinImages.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "compositions/join/JoinSoftMask.h"
#include "online/prompts/PromptSettings.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/QovColorDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/FramedSelectionDelegate.h"
#include "platform/thumbs/ThumbDecode.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "platform/windows/WindowPlacement.h"
#include "shell/lang/QovLocalization.h"
#include "shell/Globals.h"
#include "shell/settings/ProgramRegistry.h"
#include "platform/widgets/KeyboardReach.h"

// A small preview of the choice page: shows its bitmap, a click chooses it.
class TJoinPreviewLabel : public QLabel {
public:
    explicit TJoinPreviewLabel(QWidget* parent) : QLabel(parent)
    {
        // Four pixels more than the preview side each way, so that the frame does not cut into the
        // picture.
        setFixedSize(kJoinPreviewSide + 4, kJoinPreviewSide + 4);
        setAlignment(Qt::AlignCenter);
        setFrameShape(QFrame::StyledPanel);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> OnClick;
    void Show(const TBitmap32& b)
    {
        // copy() gives the image pixels of its own, so the label does not depend on b after the
        // call. An empty bitmap clears the label.
        setPixmap(b.Empty() ? QPixmap() : QPixmap::fromImage(b.ImageView().copy()));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        QLabel::mouseReleaseEvent(e);
        // The button must come up inside the label, so dragging off it before letting go cancels
        // the click, as on a push button.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
            OnClick();
    }
};

namespace {

// Draws each photo of the list no larger than the list's icon size, which
// follows the window; the thumbnails are decoded larger than that.
class TJoinThumbDelegate : public TFramedSelectionDelegate {
public:
    explicit TJoinThumbDelegate(QObject* parent) : TFramedSelectionDelegate(QColor(Qt::red), parent) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        TFramedSelectionDelegate::initStyleOption(option, index);
        const auto* view = qobject_cast<const QAbstractItemView*>(option->widget);
        if (!view)
            return;
        const QSize box = view->iconSize();
        // Only shrinks, and keeps the proportions: a 400 x 300 thumbnail in a 200 x 200 box is
        // drawn 200 x 150, while one that already fits is left alone. The box is the icon size
        // that eventFilter sets whenever the list area is resized.
        if (option->decorationSize.width() > box.width() || option->decorationSize.height() > box.height())
            option->decorationSize = option->decorationSize.scaled(box, Qt::KeepAspectRatio);
    }
};

const QString kLessonPage = QStringLiteral("kak-soedinit-dva-foto-v-odno.php");
constexpr int kRelayoutMs = 400;

// Colours are stored as the registry's colour integers ($00BBGGRR).
int ColorToStored(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
// The reverse of ColorToStored, with red in the lowest byte: 0x0080FF gives red 255, green 128,
// blue 0. Bits above the third byte are dropped.
QColor StoredToColor(int v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
TColor32 ToColor32(const QColor& c) { return Color32(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

// The open dialog's filter: every picture type, then one entry per format.
QString JoinOpenFilter()
{
    QStringList parts{QStringLiteral("Все графические файлы (%1)").arg(FormatPatterns(FinishedPictureFormats()))};
    parts << NamedFormatEntries(QStringLiteral("Формат "), ResultSaveFormats());
    return parts.join(QStringLiteral(";;"));
}

QSpinBox* PercentBox(QWidget* parent, int lo, int hi, int value)
{
    auto* box = new QSpinBox(parent);
    // The range comes before the value because setValue clips to the range in force at that
    // moment.
    box->setRange(lo, hi);
    box->setValue(value);
    box->setSuffix(QStringLiteral("%"));
    return box;
}

// A picture of the wizard's own (Data/Join); null when it is missing.
QPixmap JoinPicture(const char* name)
{
    const QString dir = ProgramDir.isEmpty() ? DetectProgramDir() : ProgramDir;  // a window on its own
    return QPixmap(dir + QStringLiteral("Data/Join/") + QString::fromLatin1(name));
}

// A value that is absent and one that throws on reading both give the fallback, so a single bad
// entry cannot stop LoadJoinSettings halfway through.
int ReadInt(const TRegistry& reg, const QString& name, int fallback)
{
    try {
        return reg.ValueExists(name) ? reg.ReadInteger(name) : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

bool ReadBool(const TRegistry& reg, const QString& name, bool fallback)
{
    try {
        return reg.ValueExists(name) ? reg.ReadBool(name) : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

// Also the prefix of the registry value names, as in FormJoinImagesFieldTop, so a change here
// would lose the settings users have saved.
const QString TFormJoinImages::kFormName = QStringLiteral("FormJoinImages");

// The order matters. BuildControls creates the ImgView the manager draws into, the handlers that
// ConnectControls installs use the manager, and LoadJoinSettings ends by writing the radios into
// the manager's Choice.
TFormJoinImages::TFormJoinImages(QWidget* parent) : QDialog(parent)
{
    setObjectName(kFormName);
    setWindowTitle(QStringLiteral("Соединение фотографий"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(800, 700);
    resize(984, 700);
    BuildControls();
    m_manager = std::make_unique<TImageLayerManager>(ImgView);
    // SetBackground has already run inside BuildControls, when there was no manager to take the
    // colour, so it is handed over here.
    m_manager->Background = ToColor32(m_background);
    ConnectControls();
    // The soft join through the layer manager; without its mask picture the
    // soft join is switched off and the user told why.
    ApplySoftMasks = [](TFormJoinImages& f) {
        QString error;
        const TBitmap32 mask = LoadJoinMaskPicture(&error);
        if (mask.Empty()) {
            {
                const QSignalBlocker block(f.OffsetSoftUse);
                f.OffsetSoftUse->setChecked(false);
            }
            // Masks from an earlier strength may still be on the layers; they have to go along
            // with the tick.
            f.Manager().RemoveSoftMasks();
            // The box was cleared with its signals blocked, so the controls that depend on it, and
            // the visibility of the third photo in a 2 x 2 join, are brought into line by hand.
            f.UpdateControls();
            MessageBox(&f, error, CAPTION_ATTENTION, MB_OK | MB_ICONWARNING);
            return;
        }
        f.Manager().ApplySoftMasks(f.CurrentFields(), mask);
    };
    // Both steps are replaceable function members, which is why the places that call them first
    // test whether they are set.
    RemoveSoftMasks = [](TFormJoinImages& f) { f.Manager().RemoveSoftMasks(); };
    // Changes no page by itself, but runs the shared tail that selects the visible page and sets
    // up the controls.
    ChangeActivePage(TActivePageChange::actpNone);
    ChangedParams = true;
    LoadJoinSettings();
    UpdateButtons();
}

TFormJoinImages::~TFormJoinImages()
{
    // The timeout handlers use m_manager, which is null after the reset below, so neither timer
    // may stay pending.
    TimerAddFieldsAndOffsets->stop();
    TimerMask->stop();
    // The manager drops its layers before the view that owns them goes.
    m_manager.reset();
}

// ---- Controls -----------------------------------------------------------------------

QWidget* TFormJoinImages::BuildSelectPage()
{
    // The page has no parent yet. BuildControls adds it to WizardPages, which then owns it
    // together with its children.
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    IENM = new TThumbnailGrid(400, page);
    IENM->setObjectName(QStringLiteral("IENM"));
    IENM->setSelectionMode(QAbstractItemView::ExtendedSelection);
    IENM->setStyleSheet(QStringLiteral("QListView { background: silver; }"));
    IENM->setItemDelegate(new TJoinThumbDelegate(IENM));
    IENM->installEventFilter(this);
    // The grid follows the list's visible area, which has its new size only
    // once the list has laid out its scroll bars: watch that area itself.
    m_listArea = IENM->viewport();
    m_listArea->installEventFilter(this);
    row->addWidget(IENM, 1);

    // Over the list, as the list's sibling: a list's own children are no
    // part of what a screen reader finds in the window.
    PanelAddOneLayer = new QWidget(page);
    auto* panelLayout = new QVBoxLayout(PanelAddOneLayer);
    auto* image1 = new QLabel(PanelAddOneLayer);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(JoinPicture("AddPhotos.png"));
    image1->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(image1);
    BitBtnAddOneLayer = new QPushButton(QStringLiteral("Добавить фотографии"), PanelAddOneLayer);
    BitBtnAddOneLayer->setAccessibleName(QStringLiteral("Добавить фотографии в пустой список"));
    panelLayout->addWidget(BitBtnAddOneLayer);
    // No layout holds this panel, so nothing else would give it a size. eventFilter centres it
    // over the list, and UpdateControls shows it while there are no photos.
    PanelAddOneLayer->adjustSize();
    PanelAddOneLayer->hide();

    auto* buttons = new QVBoxLayout;
    BtnAddImage = new QPushButton(QStringLiteral("Добавить фотографии"), page);
    BtnDelImage = new QPushButton(QStringLiteral("Удалить выделенные"), page);
    BtnUpImage = new QPushButton(QStringLiteral("Вперёд"), page);
    BtnDownImage = new QPushButton(QStringLiteral("Назад"), page);
    BtnClearImage = new QPushButton(QStringLiteral("Очистить список"), page);
    // Apart from the wizard's own "Назад": these move the chosen photo.
    BtnUpImage->setAccessibleName(QStringLiteral("Переместить фото вперёд"));
    BtnDownImage->setAccessibleName(QStringLiteral("Переместить фото назад"));
    // In a dialog a focused auto-default button takes Enter for itself; switching that off leaves
    // Enter to NextButton. The filter passes key releases to eventFilter, so Delete also works
    // while one of these buttons has the focus.
    for (QPushButton* b : {BtnAddImage, BtnDelImage, BtnUpImage, BtnDownImage, BtnClearImage}) {
        b->setAutoDefault(false);
        b->installEventFilter(this);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    row->addLayout(buttons);

    // The list's pop-up items, with their keys: Del and Shift+Del (the keys
    // themselves are taken by the list's key handler below).
    auto* del = new QAction(QStringLiteral("Удалить выделенные"), IENM);
    del->setShortcut(QKeySequence(Qt::Key_Delete));
    // Limits the key to the list's own focus, so Delete typed in a spin box on a later page keeps
    // its usual meaning.
    del->setShortcutContext(Qt::WidgetShortcut);
    connect(del, &QAction::triggered, this, [this] { BtnDelImageClick(); });
    auto* delAll = new QAction(QStringLiteral("Очистить список"), IENM);
    delAll->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    delAll->setShortcutContext(Qt::WidgetShortcut);
    connect(delAll, &QAction::triggered, this, [this] { BtnClearImageClick(); });
    IENM->addAction(del);
    IENM->addAction(delAll);
    return page;
}

QWidget* TFormJoinImages::BuildLayersPage()
{
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    // An empty holder. PlaceMainPanel moves the panel with ImgView between this one and
    // m_bordersSlot, so both pages show the same view and not two copies.
    m_layersSlot = new QWidget(page);
    (new QVBoxLayout(m_layersSlot))->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_layersSlot, 1);

    auto* side = new QVBoxLayout;
    // Builds two radios with a preview under each and hands them back through the references, so
    // one call fills five members. CompositionClick does the excluding within a pair.
    auto pair = [&](QWidget*& panel, QRadioButton*& a, TJoinPreviewLabel*& va, const QString& ca, QRadioButton*& b,
                    TJoinPreviewLabel*& vb, const QString& cb) {
        panel = new QWidget(page);
        auto* l = new QVBoxLayout(panel);
        a = new QRadioButton(ca, panel);
        va = new TJoinPreviewLabel(panel);
        b = new QRadioButton(cb, panel);
        vb = new TJoinPreviewLabel(panel);
        // The pair is kept exclusive by hand, so that neither may be checked.
        a->setAutoExclusive(false);
        b->setAutoExclusive(false);
        // The casts give the elements one common type; without them the braced list of radios and
        // previews has no type to loop over.
        for (QWidget* w : {static_cast<QWidget*>(a), static_cast<QWidget*>(va), static_cast<QWidget*>(b),
                           static_cast<QWidget*>(vb)})
            l->addWidget(w);
        side->addWidget(panel);
    };
    // This pair serves two or three photos and the next one four; UpdateControls shows one of them
    // at a time.
    pair(PanelOneLine, RBPreviewHoriz, ImgViewPreviewHoriz, QStringLiteral("Горизонтально"), RBPreviewVert,
         ImgViewPreviewVert, QStringLiteral("Вертикально"));
    pair(PanelSquare, RBPreviewCrop, ImgViewPreviewCrop, QStringLiteral("Заполнить"), RbPreviewFit,
         ImgViewPreviewFit, QStringLiteral("Уместить"));
    MixButton = new QPushButton(QStringLiteral("Перемешать"), page);
    MixButton->setAutoDefault(false);
    side->addWidget(MixButton);
    side->addStretch();
    row->addLayout(side);
    return page;
}

QWidget* TFormJoinImages::BuildBordersPage()
{
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    m_bordersSlot = new QWidget(page);
    (new QVBoxLayout(m_bordersSlot))->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_bordersSlot, 1);

    auto* side = new QVBoxLayout;
    auto* fields = new QGroupBox(QStringLiteral("Поля:"), page);
    auto* grid = new QGridLayout(fields);
    FieldTop = PercentBox(fields, 0, 10, 0);
    FieldBottom = PercentBox(fields, 0, 10, 0);
    FieldLeft = PercentBox(fields, 0, 10, 0);
    FieldRight = PercentBox(fields, 0, 10, 0);
    FieldOffsetAll = PercentBox(fields, 0, 10, 0);
    LabelOffsetAll = new QLabel(QStringLiteral("Между фото:"), fields);
    // The loop leaves r at 4, the row under the four margins, where the gap between the photos
    // goes.
    int r = 0;
    for (auto [text, box] : {std::pair{"Сверху:", FieldTop}, std::pair{"Снизу:", FieldBottom},
                             std::pair{"Слева:", FieldLeft}, std::pair{"Справа:", FieldRight}}) {
        grid->addWidget(new QLabel(QString::fromUtf8(text), fields), r, 0);
        grid->addWidget(box, r++, 1);
    }
    grid->addWidget(LabelOffsetAll, r, 0);
    grid->addWidget(FieldOffsetAll, r, 1);
    side->addWidget(fields);

    auto* color = new QGroupBox(QStringLiteral("Цвет фона:"), page);
    auto* colorLayout = new QVBoxLayout(color);
    SCol = new QLabel(color);
    SCol->setFixedSize(60, 24);
    SCol->setFrameShape(QFrame::Box);
    SCol->setAutoFillBackground(true);
    SCol->setCursor(Qt::PointingHandCursor);
    // A label has no click signal, so eventFilter catches the button release and opens the colour
    // dialog.
    SCol->installEventFilter(this);
    colorLayout->addWidget(SCol);
    side->addWidget(color);

    auto* mask = new QGroupBox(QStringLiteral("Мягкое соединение:"), page);
    auto* maskLayout = new QGridLayout(mask);
    OffsetSoftUse = new QCheckBox(QStringLiteral("Использовать"), mask);
    LabelOffsetSoftAll = new QLabel(QStringLiteral("Значение:"), mask);
    // The range is the same 1 to 50 that AddSoftOffsetV clamps to, and 20 is also the fallback in
    // LoadJoinSettings. A change to one needs the others changed too.
    FieldOffsetSoftAll = PercentBox(mask, 1, 50, 20);
    maskLayout->addWidget(OffsetSoftUse, 0, 0, 1, 2);
    maskLayout->addWidget(LabelOffsetSoftAll, 1, 0);
    maskLayout->addWidget(FieldOffsetSoftAll, 1, 1);
    side->addWidget(mask);
    side->addStretch();
    row->addLayout(side);
    return page;
}

void TFormJoinImages::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    WizardPages = new QStackedWidget(this);
    TabSheetSelectImg = BuildSelectPage();
    TabSheetLayers = BuildLayersPage();
    TabSheetBorders = BuildBordersPage();
    TabSheetSelectImg->setObjectName(QStringLiteral("TabSheetSelectImg"));
    TabSheetLayers->setObjectName(QStringLiteral("TabSheetLayers"));
    TabSheetBorders->setObjectName(QStringLiteral("TabSheetBorders"));
    // The order of adding is the page number: m_page 0, 1 and 2 go straight into setCurrentIndex,
    // and the steps in IncActivePage and DecActivePage are tied to these numbers.
    WizardPages->addWidget(TabSheetSelectImg);
    WizardPages->addWidget(TabSheetLayers);
    WizardPages->addWidget(TabSheetBorders);
    root->addWidget(WizardPages, 1);

    MainPanel = new QWidget(m_layersSlot);
    auto* mainLayout = new QVBoxLayout(MainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    ImgView = new TImgView32(MainPanel);
    ImgView->SetBackground(QColor(192, 192, 192));
    ImgView->SetSmoothDisplay(true);
    mainLayout->addWidget(ImgView);
    m_layersSlot->layout()->addWidget(MainPanel);

    auto* bottom = new QHBoxLayout;
    VideoLessonBnt = new QPushButton(QStringLiteral("Посмотреть видеоурок"), this);
    qv::MarkAsLink(VideoLessonBnt);
    BackButton = new QPushButton(QStringLiteral("Назад"), this);
    NextButton = new QPushButton(QStringLiteral("Далее"), this);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    bottom->addWidget(VideoLessonBnt);
    bottom->addStretch();
    for (QPushButton* b : {BackButton, NextButton, CancelButton}) {
        b->setAutoDefault(false);
        b->installEventFilter(this);
        bottom->addWidget(b);
    }
    VideoLessonBnt->setAutoDefault(false);
    VideoLessonBnt->installEventFilter(this);
    NextButton->setDefault(true);
    root->addLayout(bottom);

    // Every start() begins the wait again, so a run of quick changes costs one layout. Changes at
    // 0, 200 and 300 ms lead to a single run at about 700 ms.
    TimerAddFieldsAndOffsets = new QTimer(this);
    TimerAddFieldsAndOffsets->setSingleShot(true);
    TimerAddFieldsAndOffsets->setInterval(kRelayoutMs);
    TimerMask = new QTimer(this);
    TimerMask->setSingleShot(true);
    TimerMask->setInterval(kRelayoutMs);
    SetBackground(Qt::white);
}

void TFormJoinImages::ConnectControls()
{
    connect(BtnAddImage, &QPushButton::clicked, this, [this] { BtnAddImageClick(); });
    connect(BitBtnAddOneLayer, &QPushButton::clicked, this, [this] { BtnAddImageClick(); });
    connect(BtnDelImage, &QPushButton::clicked, this, [this] { BtnDelImageClick(); });
    connect(BtnClearImage, &QPushButton::clicked, this, [this] { BtnClearImageClick(); });
    connect(BtnUpImage, &QPushButton::clicked, this, [this] { BtnUpImageClick(); });
    connect(BtnDownImage, &QPushButton::clicked, this, [this] { BtnDownImageClick(); });
    connect(IENM, &TThumbnailGrid::SelectionChanged, this, [this] { UpdateButtons(); });
    // Tied to the selection model the list has now. Giving the list another model would create a
    // new selection model, and this connection would have to be made again.
    connect(IENM->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateButtons(); });
    // clicked comes from the user or from click(), not from setChecked. SyncRadiosFromChoice and
    // LoadJoinSettings can therefore set the radios without starting a layout.
    for (QRadioButton* rb : {RBPreviewHoriz, RBPreviewVert, RBPreviewCrop, RbPreviewFit})
        connect(rb, &QRadioButton::clicked, this, [this, rb] { CompositionClick(rb); });
    // A click on a preview goes through the radio's own click, so both take the same path into
    // CompositionClick. If the way is already chosen nothing is laid out again.
    auto previewClick = [](QRadioButton* rb) {
        return [rb] {
            if (!rb->isChecked())
                rb->click();
        };
    };
    ImgViewPreviewHoriz->OnClick = previewClick(RBPreviewHoriz);
    ImgViewPreviewVert->OnClick = previewClick(RBPreviewVert);
    ImgViewPreviewCrop->OnClick = previewClick(RBPreviewCrop);
    ImgViewPreviewFit->OnClick = previewClick(RbPreviewFit);
    connect(MixButton, &QPushButton::clicked, this, [this] { MixButtonClick(); });
    for (QSpinBox* box : {FieldTop, FieldBottom, FieldLeft, FieldRight, FieldOffsetAll})
        connect(box, &QSpinBox::valueChanged, this, [this] { TimerAddFieldsAndOffsets->start(); });
    connect(FieldOffsetSoftAll, &QSpinBox::valueChanged, this, [this] { TimerMask->start(); });
    connect(TimerAddFieldsAndOffsets, &QTimer::timeout, this, [this] { TimerAddFieldsAndOffsetsTimer(); });
    connect(TimerMask, &QTimer::timeout, this, [this] { TimerMaskTimer(); });
    connect(OffsetSoftUse, &QCheckBox::clicked, this, [this] { OffsetSoftUseClick(); });
    connect(NextButton, &QPushButton::clicked, this, [this] { NextButtonClick(); });
    connect(BackButton, &QPushButton::clicked, this, [this] { BackButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(VideoLessonBnt, &QPushButton::clicked, this, [this] { VideoLessonBntClick(); });
}

// Serves several watched objects: the colour label, the list, the list's viewport and the buttons.
// Returning true consumes the event; whatever is not handled goes on to QDialog.
bool TFormJoinImages::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SCol && event->type() == QEvent::MouseButtonRelease) {
        SColMouseUp();
        return true;
    }
    if (watched == m_listArea) {
        if (event->type() != QEvent::Resize)
            return QDialog::eventFilter(watched, event);
        // Thumbnails of 0.45 of the list's smaller side: a 2 x 2 grid.
        const QSize s = m_listArea->size();
        // A viewport of 700 x 600 gives 0.45 * 600 = 270. The lower bound of 16 keeps a usable
        // icon size when the list is squeezed to almost nothing.
        const int side = std::max(16, int(0.45 * std::min(s.width(), s.height())));
        IENM->setIconSize(QSize(side, side));
        // The list lays its items out leaving room for a vertical scroll bar
        // even while none shows: two cells must fit beside it.
        const int barRoom = IENM->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, IENM->verticalScrollBar());
        // Continuing with 700 x 600 and a bar of 17: cells are (700 - 17) / 2 - 1 = 340 wide, so
        // two take 680 of the 683 left. They are 298 high, or more if the icon, a text line and 8
        // pixels need it.
        IENM->setGridSize(QSize(std::max(side + 4, (s.width() - barRoom) / 2 - 1),
                                std::max(side + IENM->fontMetrics().height() + 8, s.height() / 2 - 2)));
        // The panel and the list are children of the same page, so the list's geometry already is
        // in the panel's coordinates.
        PanelAddOneLayer->move(IENM->geometry().topLeft() +
                               QPoint((IENM->width() - PanelAddOneLayer->width()) / 2,
                                      (IENM->height() - PanelAddOneLayer->height()) / 2));
        PanelAddOneLayer->raise();
    }
    // Delete removes the selected photos, Shift+Delete all: pressed in the
    // list, or released on one of the buttons.
    const bool listKey = watched == IENM && event->type() == QEvent::KeyPress;
    const bool buttonKey = watched != IENM && event->type() == QEvent::KeyRelease;
    if (listKey || buttonKey) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The key is consumed even where the click handlers then do nothing, as on the wizard's
        // buttons on pages 1 and 2.
        if (key->key() == Qt::Key_Delete) {
            if (key->modifiers() & Qt::ShiftModifier)
                BtnClearImageClick();
            else
                BtnDelImageClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormJoinImages::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    ScaleFitImg();
}

void TFormJoinImages::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    ScaleFitImg();
}

// ---- Page 0: the photo list -----------------------------------------------------------

bool TFormJoinImages::AskYesNo(const QString& first, const QString& second)
{
    return MessageBox(this, first + QStringLiteral(" ") + second, CAPTION_ATTENTION, MB_YESNO | MB_ICONINFORMATION) ==
           IDYES;
}

void TFormJoinImages::BtnAddImageClick()
{
    AddImages();
    // Runs whichever way AddImages ended, including a cancelled file dialog.
    UpdateButtons();
}

void TFormJoinImages::AddImages()
{
    const QString limit = QStringLiteral("Можно добавить не более 4-х фотографий.");
    TImageLayerManager& m = *m_manager;
    bool replace = false;
    if (m.LayersCount() >= 4) {
        if (!AskYesNo(limit, QStringLiteral("Заменить текущие?")))
            return;
        replace = true;
    }
    const QStringList files = GetOpenFileNames(this, QString(), QString(), JoinOpenFilter());
    if (files.isEmpty())
        return;
    // The old photos go only after new files have been picked, so cancelling the file dialog keeps
    // them.
    if (replace)
        DelImages(false);
    // Counted after a replacement, so the places just emptied are free too. With 3 free places and
    // 5 files chosen, the question appears, and on yes only the first 3 files are tried.
    const int free = m.LayersNilCount();
    if (files.size() > free && !AskYesNo(limit, QStringLiteral("Продолжить?")))
        return;
    ChangedParams = true;
    QStringList invalid;
    // The first files take the free places, whether they can be read or not.
    for (int i = 0; i < std::min<int>(free, int(files.size())); ++i) {
        const QString& file = files[i];
        const QFileInfo info(file);
        // The tests run from cheap to costly: a regular file, a name of a known type, then the
        // picture size read from the file. A negative result from AddLayerAsPreview counts as a
        // failure as well, and all failures are reported together in one message.
        const bool ok = info.isFile() && IsOpenableImageName(file) && ReadPictureSize(file).has_value();
        if (!ok || m.AddLayerAsPreview(file) < 0)
            invalid << QDir::toNativeSeparators(file);
    }
    UpdatePreviews();
    UpdateControls();
    if (!invalid.isEmpty())
        MessageBox(this, MSG_FILE_NOT_OPEN + QStringLiteral("\n") + invalid.join(QStringLiteral("\n")),
                   CAPTION_ATTENTION, MB_OK | MB_ICONWARNING);
}

// Refills the whole list from the manager. DelImages and MoveImage use a list row as the manager's
// index, so the list has to be refilled after each change to the photos, before the next click.
void TFormJoinImages::UpdatePreviews()
{
    std::vector<TThumbnailItem> items;
    for (const QString& name : m_manager->FileNames())
        items.push_back({name, QFileInfo(name).fileName()});
    IENM->SetFiles(items);
}

// Removes photos and refills the list, but leaves the buttons and wizard controls to its callers.
void TFormJoinImages::DelImages(bool onlySelected)
{
    const int n = m_manager->LayersCount();
    // The selection is copied into flags before the first deletion. Without onlySelected every
    // flag starts true, and the selection is not looked at.
    std::vector<bool> selected(size_t(n), !onlySelected);
    if (onlySelected)
        for (const QModelIndex& i : IENM->selectionModel()->selectedIndexes())
            if (i.row() < n)
                selected[size_t(i.row())] = true;
    // Goes from the end so that a deletion cannot shift an index still to be visited: with rows 0
    // and 2 marked, 2 goes first and 0 still means the same photo.
    for (int i = n - 1; i >= 0; --i)
        if (selected[size_t(i)])
            m_manager->DelClipLayer(i);
    ChangedParams = true;
    UpdatePreviews();
}

void TFormJoinImages::BtnDelImageClick()
{
    // Delete can also arrive here from the wizard's buttons through eventFilter, on pages where
    // the photo list is not showing.
    if (m_page != 0)
        return;
    DelImages(true);
    UpdateControls();
    UpdateButtons();
}

void TFormJoinImages::BtnClearImageClick()
{
    if (m_page != 0)
        return;
    DelImages(false);
    UpdateControls();
    UpdateButtons();
}

// Moves the selected photo by one place. With fewer than two photos, no selection, or a move the
// manager refuses, the list and ChangedParams stay as they were.
void TFormJoinImages::MoveImage(int delta)
{
    const int n = m_manager->LayersCount();
    const int idx = IENM->SelectedRow();
    if (n < 2 || idx < 0 || !m_manager->MoveSlot(idx, idx + delta))
        return;
    ChangedParams = true;
    UpdatePreviews();
    // Refilling the list starts from new items, so the moved photo is selected again in its new
    // row. Repeated clicks then carry the same photo further.
    IENM->SelectRow(idx + delta);
}

void TFormJoinImages::BtnUpImageClick()
{
    MoveImage(-1);
    UpdateButtons();
}

void TFormJoinImages::BtnDownImageClick()
{
    MoveImage(+1);
    UpdateButtons();
}

void TFormJoinImages::UpdateButtons()
{
    const QModelIndexList selected = IENM->selectionModel()->selectedIndexes();
    const int count = m_manager ? m_manager->LayersCount() : 0;
    BtnAddImage->setEnabled(true);
    BtnDelImage->setEnabled(!selected.isEmpty());
    BtnClearImage->setEnabled(count > 0);
    // Moving needs exactly one selected photo; otherwise one is -1 and both move buttons go off.
    // With three photos and row 2 selected, it can move up but not down.
    const int one = selected.size() == 1 ? selected.first().row() : -1;
    BtnUpImage->setEnabled(one > 0);
    BtnDownImage->setEnabled(one >= 0 && one < count - 1);
}

// ---- Page 1: the way of joining -------------------------------------------------------

void TFormJoinImages::SyncChoiceFromRadios()
{
    // The values are given by position, so their order has to follow the fields of TJoinChoice.
    m_manager->Choice = {RBPreviewHoriz->isChecked(), RBPreviewVert->isChecked(), RBPreviewCrop->isChecked(),
                         RbPreviewFit->isChecked()};
}

// The manager may settle on another way than the radios asked for, for instance when shuffling, so
// callers read its Choice back after such steps. The signals are blocked, as this is a display
// update and not a new choice.
void TFormJoinImages::SyncRadiosFromChoice()
{
    const TJoinChoice& c = m_manager->Choice;
    const QSignalBlocker b1(RBPreviewHoriz), b2(RBPreviewVert), b3(RBPreviewCrop), b4(RbPreviewFit);
    RBPreviewHoriz->setChecked(c.Horiz);
    RBPreviewVert->setChecked(c.Vert);
    RBPreviewCrop->setChecked(c.SquareCrop);
    RbPreviewFit->setChecked(c.SquareFit);
}

void TFormJoinImages::ShowPreviews()
{
    // All four previews are refreshed, though UpdateControls leaves only one pair in view.
    ImgViewPreviewHoriz->Show(m_manager->Preview(TJoinPreviewKind::Horiz));
    ImgViewPreviewVert->Show(m_manager->Preview(TJoinPreviewKind::Vert));
    ImgViewPreviewCrop->Show(m_manager->Preview(TJoinPreviewKind::Crop));
    ImgViewPreviewFit->Show(m_manager->Preview(TJoinPreviewKind::Fit));
}

void TFormJoinImages::CompositionClick(QRadioButton* clicked)
{
    // Holds back repainting until everything below is in place. The scope guard turns it on again
    // on every way out, including an exception; otherwise the window would stay frozen.
    setUpdatesEnabled(false);
    const auto unlock = qScopeGuard([this] { setUpdatesEnabled(true); });
    // The partner within the same pair. The other pair is not touched, so a choice made for four
    // photos survives a choice made for two or three.
    QRadioButton* other = clicked == RBPreviewHoriz ? RBPreviewVert
                          : clicked == RBPreviewVert ? RBPreviewHoriz
                          : clicked == RBPreviewCrop ? RbPreviewFit
                                                     : RBPreviewCrop;
    {
        const QSignalBlocker block(other);
        other->setChecked(false);
    }
    if (!clicked->isChecked()) {
        // A checked radio clicked again stays checked: the pair always shows one way.
        const QSignalBlocker block(clicked);
        clicked->setChecked(true);
    }
    // The order counts: the radios go into Choice, the page size is worked out from it, the radios
    // take back what the manager made of it, and only then are the layers placed on the new page.
    SyncChoiceFromRadios();
    m_manager->ReCalcPageSizes(false);
    SyncRadiosFromChoice();
    m_manager->SetClipLayerLocationForAll(true);
    ChangedParams = true;
    ScaleFitImg();
}

void TFormJoinImages::MixButtonClick()
{
    setUpdatesEnabled(false);
    const auto unlock = qScopeGuard([this] { setUpdatesEnabled(true); });
    SyncChoiceFromRadios();
    m_manager->Shuffle();
    // Shuffling can change the way of joining as well as the photos' places, so both the radios
    // and the previews are refreshed.
    SyncRadiosFromChoice();
    ShowPreviews();
    ScaleFitImg();
}

// ---- Page 2: the edges ----------------------------------------------------------------

double TFormJoinImages::FieldValue(QSpinBox* box, int lo, int hi)
{
    // Returns the value held within lo and hi. A correction is also written back to the box, with
    // signals blocked so that it does not start a layout timer.
    const int v = std::clamp(box->value(), lo, hi);
    if (v != box->value()) {
        const QSignalBlocker block(box);
        box->setValue(v);
    }
    return v;
}

// Turns the percentage into pixels. The margins all pass FieldPixels the same two page sides, so
// equal percentages give equal margins on every side. The result follows the manager's current
// page size, so it is worked out anew for each use.
double TFormJoinImages::AddTop()
{
    return FieldPixels(int(FieldValue(FieldTop, 0, 10)), m_manager->Page.PageWidth, m_manager->Page.PageHeight);
}
double TFormJoinImages::AddBottom()
{
    return FieldPixels(int(FieldValue(FieldBottom, 0, 10)), m_manager->Page.PageWidth, m_manager->Page.PageHeight);
}
double TFormJoinImages::AddLeft()
{
    return FieldPixels(int(FieldValue(FieldLeft, 0, 10)), m_manager->Page.PageWidth, m_manager->Page.PageHeight);
}
double TFormJoinImages::AddRight()
{
    return FieldPixels(int(FieldValue(FieldRight, 0, 10)), m_manager->Page.PageWidth, m_manager->Page.PageHeight);
}
double TFormJoinImages::AddOffsetV()
{
    return FieldPixels(int(FieldValue(FieldOffsetAll, 0, 10)), m_manager->Page.PageWidth,
                       m_manager->Page.PageHeight);
}
// One box sets the gap in both directions.
double TFormJoinImages::AddOffsetH() { return AddOffsetV(); }
// Stays a percentage, unlike the margins and gaps above, which are already pixels.
int TFormJoinImages::AddSoftOffsetV() { return int(FieldValue(FieldOffsetSoftAll, 1, 50)); }
int TFormJoinImages::AddSoftOffsetH() { return AddSoftOffsetV(); }

// Takes a snapshot of page 2 for the manager. Units differ within it: Top to OffsetH are pixels,
// SoftV and SoftH are percentages. It reads the page size, so it should be taken after that size
// has been worked out.
TJoinFields TFormJoinImages::CurrentFields()
{
    TJoinFields f;
    f.Top = AddTop();
    f.Bottom = AddBottom();
    f.Left = AddLeft();
    f.Right = AddRight();
    f.OffsetV = AddOffsetV();
    f.OffsetH = AddOffsetH();
    f.SoftV = AddSoftOffsetV();
    f.SoftH = AddSoftOffsetH();
    f.SoftJoin = OffsetSoftUse->isChecked();
    return f;
}

void TFormJoinImages::TimerAddFieldsAndOffsetsTimer()
{
    TimerAddFieldsAndOffsets->stop();
    // The wait may outlast the page: Back pressed within 400 ms of a change leaves the timer
    // running, and the choice page must not get margins.
    if (m_page != 2)
        return;
    m_manager->AddFieldsAndOffsets(CurrentFields(), OffsetSoftUse->isChecked());
    ScaleFitImg();
}

void TFormJoinImages::TimerMaskTimer()
{
    TimerMask->stop();
    if (m_page != 2)
        return;
    // The width of the strips depends on the percentage, so the old masks come off before new ones
    // are made. With the soft join off there is nothing to rebuild, and only the layout below
    // runs.
    if (OffsetSoftUse->isChecked()) {
        if (RemoveSoftMasks)
            RemoveSoftMasks(*this);
        if (ApplySoftMasks)
            ApplySoftMasks(*this);
    }
    // The box is read again here, because ApplySoftMasks clears it when the mask picture cannot be
    // loaded. The layout then falls back to the plain join.
    m_manager->AddFieldsAndOffsets(CurrentFields(), OffsetSoftUse->isChecked());
    ScaleFitImg();
}

void TFormJoinImages::OffsetSoftUseClick()
{
    if (OffsetSoftUse->isChecked()) {
        if (ApplySoftMasks)
            ApplySoftMasks(*this);
    } else if (RemoveSoftMasks) {
        RemoveSoftMasks(*this);
    }
    // As in TimerMaskTimer, the state is read after the masks step and not before it, since that
    // step may have cleared the tick.
    m_manager->AddFieldsAndOffsets(CurrentFields(), OffsetSoftUse->isChecked());
    UpdateControls();
    ScaleFitImg();
}

// Records the colour and shows it in the label, but does not repaint the joined picture. That lets
// it run during construction and loading, when there is nothing to paint.
void TFormJoinImages::SetBackground(const QColor& c)
{
    m_background = c;
    QPalette p = SCol->palette();
    p.setColor(QPalette::Window, c);
    SCol->setPalette(p);
    if (m_manager)
        m_manager->Background = ToColor32(c);
}

void TFormJoinImages::SColMouseUp()
{
    TQovColorDialog cd;
    cd.Color = m_background;
    if (!cd.Execute(this))
        return;
    SetBackground(cd.Color);
    // SetBackground only stores the colour, so the canvas is filled here to make the change
    // visible.
    m_manager->FillCanvas();
}

void TFormJoinImages::VideoLessonBntClick()
{
    OpenSitePage(this, kLessonPage);
}

// ---- Pages ----------------------------------------------------------------------------

void TFormJoinImages::PlaceMainPanel(QWidget* slot)
{
    if (MainPanel->parentWidget() == slot)
        return;
    MainPanel->setParent(slot);
    slot->layout()->addWidget(MainPanel);
    // Qt hides a widget when setParent gives it a new parent, so without this call the picture
    // would be missing from the page.
    MainPanel->show();
}

// Does the work of leaving the current page forwards and returns true if the page changed. m_page
// is set last in each step, so a failure leaves the wizard where it was. The final step returns
// false even on success, because it closes the window and there is no further page.
bool TFormJoinImages::IncActivePage()
{
    TImageLayerManager& m = *m_manager;
    if (m_page == 0) {
        const int n = m.LayersCount();
        if (n < 2 || n > 4)
            return false;
        m.MassSizes.clear();
        // The radios go in before the layers are built and are read back afterwards, since
        // building may settle on a different way.
        SyncChoiceFromRadios();
        QStringList unreadable;
        const bool built = m.CreateLayersFromPreview(&unreadable);
        SyncRadiosFromChoice();
        if (!unreadable.isEmpty()) {
            // The set of photos may have changed while building, so the list is brought up to date
            // before the message names the files.
            UpdatePreviews();
            for (QString& name : unreadable)
                name = QDir::toNativeSeparators(name);
            MessageBox(this, MSG_FILE_NOT_OPEN + QStringLiteral("\n") + unreadable.join(QStringLiteral("\n")),
                       CAPTION_ATTENTION, MB_OK | MB_ICONWARNING);
        }
        // The count is checked again: of two photos, one may have turned out unreadable, and a
        // single photo cannot be joined. The user stays on page 0 with the list.
        if (!built || m.LayersCount() < 2)
            return false;
        ShowPreviews();
        m_page = 1;
        return true;
    }
    if (m_page == 1) {
        // Comes before the margins, so what is saved is the layout as chosen on page 1.
        m.SaveRectsAndStack();
        // Laid out as a plain join first; the masks need the layers in their places with the
        // margins applied.
        m.AddFieldsAndOffsets(CurrentFields(), false);
        m.RefreshForEdgePage();
        // The masks go on last: a later render would take them off again.
        if (OffsetSoftUse->isChecked() && ApplySoftMasks)
            ApplySoftMasks(*this);
        // A second layout, now with the soft state as ApplySoftMasks left it.
        m.AddFieldsAndOffsets(CurrentFields(), OffsetSoftUse->isChecked());
        PlaceMainPanel(m_bordersSlot);
        m_page = 2;
        return true;
    }
    // The last page: the finish step.
    if (OnFinish && !OnFinish(*this))
        return false;
    // Reached only after OnFinish succeeded or when none is set. If it fails, the window stays
    // open for another try and the saved settings are untouched; Cancel does not save them either.
    SaveJoinSettings();
    accept();
    return false;
}

bool TFormJoinImages::DecActivePage()
{
    if (m_page == 1) {
        // UpdateControls is about to disable BackButton, which probably has the focus, so the
        // focus is moved to a button that stays usable.
        NextButton->setFocus();
        m_page = 0;
        return true;
    }
    if (m_page == 2) {
        PlaceMainPanel(m_layersSlot);
        {
            // The soft join belongs to page 2 alone, so going back drops it. The blocked signal
            // means nothing else follows the change, hence the explicit removal of the masks
            // below.
            const QSignalBlocker block(OffsetSoftUse);
            OffsetSoftUse->setChecked(false);
        }
        if (RemoveSoftMasks)
            RemoveSoftMasks(*this);
        // The masks are gone by now, so the manager returns to the choice page with plain layers.
        // The radios and previews are then refreshed from its state.
        SyncChoiceFromRadios();
        m_manager->BackToChoicePage();
        SyncRadiosFromChoice();
        ShowPreviews();
        m_page = 1;
        return true;
    }
    return false;
}

// The single place where the visible page follows m_page. The results of the two steps are not
// needed, since a refused step leaves m_page as it was and the tail simply shows the same page
// again.
void TFormJoinImages::ChangeActivePage(TActivePageChange change)
{
    setUpdatesEnabled(false);
    const auto unlock = qScopeGuard([this] { setUpdatesEnabled(true); });
    if (change == TActivePageChange::actpNext)
        IncActivePage();
    else if (change == TActivePageChange::actpBack)
        DecActivePage();
    m_page = std::clamp(m_page, 0, FinishedPageNum);
    WizardPages->setCurrentIndex(m_page);
    UpdateControls();
    // Comes after the page switch, because the room for the picture depends on the page it is now
    // shown on.
    ScaleFitImg();
}

// Derives the state of the wizard controls from m_page, the number of photos and the soft join
// box. It keeps nothing of its own, so it can be called after any change, in any order.
void TFormJoinImages::UpdateControls()
{
    const int n = m_manager ? m_manager->LayersCount() : 0;
    BackButton->setEnabled(m_page >= 1);
    // Two to four photos are needed to leave page 0; the later pages can only be reached with a
    // valid number.
    NextButton->setEnabled(m_page > 0 || (n >= 2 && n <= 4));
    PanelOneLine->setVisible(n < 4);
    PanelSquare->setVisible(n == 4);
    const bool soft = OffsetSoftUse->isChecked();
    // The strength and the gap exclude each other: a soft join overlaps the photos, so a gap
    // between them has no meaning.
    LabelOffsetSoftAll->setEnabled(soft);
    FieldOffsetSoftAll->setEnabled(soft);
    LabelOffsetAll->setEnabled(!soft);
    FieldOffsetAll->setEnabled(!soft);
    // Slots count from 0, so Slot(2) is the third photo, at the lower left of a 2 x 2 join. It is
    // shown again as soon as the soft join is switched off.
    if (m_page == 2 && n == 4 && m_manager) {
        const TJoinComposition c = m_manager->JoinComposition;
        if (c == TJoinComposition::jocoSquareFit || c == TJoinComposition::jocoSquareCrop)
            if (TClipImageLayer* third = m_manager->Slot(2).Layer)
                third->SetVisible(!soft);  // the soft join draws it inside the fourth
    }
    const bool last = m_page == FinishedPageNum;
    NextButton->setText(last ? QStringLiteral("Завершить") : QStringLiteral("Далее"));
    QFont f = NextButton->font();
    f.setBold(last);
    NextButton->setFont(f);
    NextButton->setIcon(JoinPicture(last ? "Finish.png" : "Next.png"));
    PanelAddOneLayer->setVisible(n == 0);
}

void TFormJoinImages::ScaleFitImg()
{
    // Page 0 shows the list and not the picture, so there is nothing to fit.
    if (m_page < 1 || !ImgView)
        return;
    const TBitmap32& b = ImgView->Bitmap();
    const QSize client = ImgView->viewport()->size();
    if (b.Empty() || client.isEmpty())
        return;
    double zoom = 1;
    // A picture that leaves at least 50 pixels free in both directions is shown at its real size.
    if (b.Width() > client.width() - 50 || b.Height() > client.height() - 50) {
        // The side that fills the view first decides. For 2000 x 1000 in 800 x 600 the ratio 2
        // beats 1.33, so the width counts and z is 0.4.
        const double z = double(b.Width()) / b.Height() >= double(client.width()) / client.height()
                             ? double(client.width()) / b.Width()
                             : double(client.height()) / b.Height();
        // Dividing by 1.1 leaves a rim around the picture, and the result is rounded to
        // thousandths: 0.4 / 1.1 becomes 0.364, so 2000 x 1000 shows as 728 x 364.
        zoom = std::round(z / 1.1 * 1000) / 1000;
    }
    ImgView->SetScale(zoom);
}

// ---- Settings -------------------------------------------------------------------------

void TFormJoinImages::LoadJoinSettings()
{
    TRegistry reg;
    const QString k = kFormName;
    if (!OpenProgramRegistryKey(&reg))
        return;
    // Done before the first-opening test, so the window is placed in either case.
    LoadWindowPlacement(this, reg, k, JoinFirstOpenSize);
    if (!ReadBool(reg, k + QStringLiteral("FirstOpen"), false))
        return;  // first opening: the radios stay unchecked, the fields as designed
    // The values are set with the change handlers quiet, so nothing is laid out.
    const QSignalBlocker b1(FieldTop), b2(FieldBottom), b3(FieldLeft), b4(FieldRight), b5(FieldOffsetAll),
        b6(FieldOffsetSoftAll), b7(OffsetSoftUse);
    // The two pairs are stored as one flag each, and the second radio of a pair is always set to
    // the opposite of the first. Missing values give horizontal and fit.
    const bool horiz = ReadBool(reg, k + QStringLiteral("OrientHoriz"), true);
    const bool crop = ReadBool(reg, k + QStringLiteral("OrientSquareCrop"), false);
    RBPreviewHoriz->setChecked(horiz);
    RBPreviewVert->setChecked(!horiz);
    RBPreviewCrop->setChecked(crop);
    RbPreviewFit->setChecked(!crop);
    // Stored numbers pass through ClampField before they reach the boxes, as the registry can be
    // edited by hand. A missing one counts as 0.
    for (auto [name, box] : {std::pair{"FieldTop", FieldTop}, std::pair{"FieldBottom", FieldBottom},
                             std::pair{"FieldLeft", FieldLeft}, std::pair{"FieldRight", FieldRight},
                             std::pair{"FieldOffsetAll", FieldOffsetAll}})
        box->setValue(ClampField(ReadInt(reg, k + QString::fromLatin1(name), 0)));
    SetBackground(StoredToColor(ReadInt(reg, k + QStringLiteral("SCol"), 0xFFFFFF)));
    // Whether the soft join was in use is not remembered, only its strength, so the wizard opens
    // with a plain join.
    OffsetSoftUse->setChecked(false);
    FieldOffsetSoftAll->setValue(ClampSoftValue(ReadInt(reg, k + QStringLiteral("FieldOffsetSoftAll"), 20)));
    // Brings the manager's Choice into line with the radios just set, which raised no handler.
    SyncChoiceFromRadios();
}

void TFormJoinImages::SaveJoinSettings()
{
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return;
        const QString k = kFormName;
        SaveWindowPlacement(this, reg, k);
        // Written as "not vertical" and, below, "not fit", because a pair may have neither radio
        // checked; it is then stored as horizontal or crop.
        reg.WriteBool(k + QStringLiteral("OrientHoriz"), !RBPreviewVert->isChecked());
        reg.WriteBool(k + QStringLiteral("OrientSquareCrop"), !RbPreviewFit->isChecked());
        reg.WriteInteger(k + QStringLiteral("FieldTop"), FieldTop->value());
        reg.WriteInteger(k + QStringLiteral("FieldBottom"), FieldBottom->value());
        reg.WriteInteger(k + QStringLiteral("FieldLeft"), FieldLeft->value());
        reg.WriteInteger(k + QStringLiteral("FieldRight"), FieldRight->value());
        reg.WriteInteger(k + QStringLiteral("FieldOffsetAll"), FieldOffsetAll->value());
        reg.WriteInteger(k + QStringLiteral("SCol"), ColorToStored(m_background));
        reg.WriteInteger(k + QStringLiteral("FieldOffsetSoftAll"), FieldOffsetSoftAll->value());
    } catch (const std::exception&) {
        // Settings that cannot be kept are not worth stopping the join for.
    }
}
