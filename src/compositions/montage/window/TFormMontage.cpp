/*
 * Runs the photo montage window, where a canvas view, a layer list and a set of controls edit one
 * TMontageModel holding the layers, their records and the undo history. An edit goes to the model
 * first; SetCurrentLayer and ChangedView then bring view, list and controls into line with it.
 * m_quiet marks values set by code, so that refilling a control is not taken for an edit. The
 * transparency and angle sliders reach the model through short one-shot timers. Layer 0 is the
 * background, with its order, delete and angle controls disabled or hidden. Applying renders the
 * montage into the caller's bitmap.
 */
#include "compositions/montage/window/TFormMontage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "compositions/backgrounds/TAlbum.h"
#include "compositions/backgrounds/TFormSelectImage.h"
#include "compositions/montage/MontageHistory.h"
#include "compositions/montage/MontageRender.h"
#include "compositions/montage/cutout/TFormCropLayer.h"
#include "compositions/montage/mask/MontageMask.h"
#include "compositions/montage/mask/TFormMontageMask.h"
#include "compositions/montage/window/TMontageView.h"
#include "online/notices/QovEventsStart.h"
#include "online/prompts/PromptSettings.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/LayerBlend.h"
#include "platform/widgets/TZoomBar.h"
#include "platform/win/TRegistry.h"
#include "platform/windows/WindowPlacement.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/util/ShellUtils.h"
#include "platform/widgets/KeyboardReach.h"

namespace {

const QString kFormName = QStringLiteral("FormMontage");
const QColor kSelectedItem(51, 153, 255);
constexpr int kItemHeight = 34;

// An empty bitmap gives a null image, which the painting code tests for.
QImage ThumbImage(const TBitmap32& b)
{
    if (b.Empty())
        return {};
    // A QImage made over existing memory does not own it. The copy lets the image outlive the
    // bitmap's buffer.
    return QImage(reinterpret_cast<const uchar*>(b.ConstBits()), b.Width(), b.Height(), b.Width() * 4,
                  QImage::Format_ARGB32)
        .copy();
}

// Every item is painted by the window: the thumbnail centred in a 32 x 32
// box 6 pixels in, the name at 44 pixels, the selected item blue with white
// text.
class TLayerItemDelegate : public QStyledItemDelegate {
public:
    explicit TLayerItemDelegate(TFormMontage* form) : QStyledItemDelegate(form), m_form(form) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kItemHeight}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, selected ? kSelectedItem : option.palette.base().color());
        // The items carry no picture of their own: the row is turned into a layer and its record
        // at each paint, so after a reordering a repaint is enough. A row without a record shows
        // only its background.
        const TTagBitmap* r = m_form->Model().RecordOfLayer(m_form->LayerOfItem(index.row()));
        if (!r)
            return;
        const QImage thumb = ThumbImage(selected ? r->TagBtmSel : r->TagBtmSimp);
        const QRect box(option.rect.left() + 6, option.rect.top() + (option.rect.height() - 32) / 2, 32, 32);
        if (!thumb.isNull())
            p->drawImage(QPoint(box.left() + (32 - thumb.width()) / 2, box.top() + (32 - thumb.height()) / 2), thumb);
        p->setPen(selected ? Qt::white : Qt::black);
        const QRect text(option.rect.left() + 44, option.rect.top() + 8, option.rect.width() - 48,
                         option.rect.height() - 8);
        // A long name is cut in the middle, so its beginning and end stay readable.
        p->drawText(text, Qt::AlignLeft | Qt::AlignTop,
                    p->fontMetrics().elidedText(r->Name, Qt::ElideMiddle, text.width()));
    }

private:
    TFormMontage* m_form;
};

// A screen reader hears each row of the layer list by the name the row
// shows.
void NameLayerRows(TFormMontage& form, QListWidget& list)
{
    for (int row = 0; row < list.count(); ++row) {
        const TTagBitmap* r = form.Model().RecordOfLayer(form.LayerOfItem(row));
        const QString name = r ? r->Name : QString();
        // This runs at each refresh of the controls, so rows whose name has not changed are left
        // alone. A row without a record gets an empty name.
        if (list.item(row)->data(Qt::AccessibleTextRole).toString() != name)
            list.item(row)->setData(Qt::AccessibleTextRole, name);
    }
}

QToolButton* SpeedButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

}  // namespace

// Entry i belongs to the caption RenderItemText(i) and to item i of ComboRender. Captions and
// operations must therefore keep the same order and length.
const int TFormMontage::MassRenderAct[9] = {ielNormal, ielAdd, ielSub, ielAverage, ielScreen,
                                            ielOverlay, ielHardLight, ielSoftLight, ielColor};

QString TFormMontage::RenderItemText(int item)
{
    static const char* const texts[9] = {"Нормальное",           "Сложение",           "Инверсия",
                                         "Наложение",            "Мягкое наложение",   "Яркое наложение",
                                         "Контрастное наложение", "Реалистичное наложение", "Наложение по цвету"};
    return item >= 0 && item < 9 ? QString::fromUtf8(texts[item]) : QString();
}

QString TFormMontage::OpenFilter()
{
    // The first entry matches all openable formats at once, the ones after it a single format
    // each; Qt separates filter entries by two semicolons.
    QStringList entries{QStringLiteral("Все графические файлы (%1) (%2)")
                            .arg(FormatExtensionWords(OpenDialogFormats()), FormatPatterns(OpenDialogFormats()))};
    entries << TitledFormatEntries(OpenDialogFormats());
    return entries.join(QStringLiteral(";;"));
}

QString TFormMontage::SaveFilter()
{
    return NamedFormatEntries(QStringLiteral("Формат "), ResultSaveFormats()).join(QStringLiteral(";;"));
}

// An empty function means the window is run in the ordinary way; a set one receives the prepared
// window and supplies its answer. The static inside the function exists from the first call on.
std::function<int(TFormMontage&)>& MontageDialogShowHook()
{
    static std::function<int(TFormMontage&)> hook;
    return hook;
}

// The model is created in the initialiser list because BuildControls gives the view a pointer to
// its canvas. The placement is loaded last, onto finished controls.
TFormMontage::TFormMontage(TMainForm* mainForm, QSize screen, QString workFolder)
    : QDialog(nullptr), m_mainForm(mainForm),
      m_model(std::make_unique<TMontageModel>(screen, std::move(workFolder)))
{
    setObjectName(kFormName);
    setWindowTitle(QStringLiteral("Фотомонтаж"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    setMinimumSize(800, 666);
    resize(984, 628);
    m_model->FirstLayerMiss = true;
    // The layers' cut-out and mask dialogs; the model also runs them without
    // a window to rebuild a layer from its stored selection and mask.
    CutOutDialog = std::make_shared<TCropLayerCutOut>(this);
    MaskDialog = std::make_shared<TMontageMaskDialog>(this);
    m_model->CutOut = CutOutDialog;
    m_model->Masker = std::make_shared<TMontageMasker>();
    BuildControls();
    LoadFromRegistry();
}

TFormMontage::~TFormMontage() = default;

void TFormMontage::BuildControls()
{
    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    root->addLayout(left, 1);

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    VideoLessonBnt = new QPushButton(QStringLiteral("Посмотреть видеоурок"), this);
    qv::MarkAsLink(VideoLessonBnt);
    VideoLessonBnt->setObjectName(QStringLiteral("VideoLessonBnt"));
    top->addWidget(VideoLessonBnt);
    left->addLayout(top);

    IEN = new TMontageView(this);
    IEN->SetCanvas(&m_model->Canvas);
    left->addWidget(IEN, 1);
    // A child of the view but in no layout, so ShowProgress can centre it freely over the canvas.
    ProgressPanel = new QLabel(IEN);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    ProgressPanel->setAutoFillBackground(true);
    ProgressPanel->setFrameShape(QFrame::Box);
    ProgressPanel->setMargin(16);
    ProgressPanel->hide();

    ZoomBar = new TZoomBar(this);
    // The zoom bar knows the view only through these callbacks: read the zoom, set it, fit, and
    // ask at what share of its real width the photo lies on the canvas.
    ZoomBar->SetTarget({[this] { return IEN->Zoom(); }, [this](double z) { IEN->SetZoom(z); }, [this] { IEN->Fit(); },
                        [this] { return PhotoShare(); }});
    ZoomBar->FitButton->setChecked(true);  // the window opens fitted
    // The label shows the zoom the canvas is drawn at, and the canvas stays
    // fitted to the view's real size (scroll bars that go away included).
    ZoomBar->WatchView(IEN->viewport());
    connect(IEN, &TMontageView::ZoomChanged, ZoomBar, [this] { ZoomBar->ViewZoomChanged(); });
    left->addWidget(ZoomBar);

    auto* bottom = new QHBoxLayout;
    ButtonSave = new QPushButton(QStringLiteral("Сохранить в файл..."), this);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonApply = new QPushButton(QStringLiteral("Применить"), this);
    ButtonApply->setObjectName(QStringLiteral("ButtonApply"));
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    bottom->addWidget(ButtonSave);
    bottom->addStretch(1);
    bottom->addWidget(ButtonApply);
    bottom->addWidget(ButtonCancel);
    left->addLayout(bottom);

    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("PanelRight"));
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    root->addWidget(right);

    OpenPopupMenu = new QMenu(this);
    OpenPopupMenu->setObjectName(QStringLiteral("OpenPopupMenu"));
    DialogMI = OpenPopupMenu->addAction(QStringLiteral("Фотографию"));
    BackGrMI = OpenPopupMenu->addAction(QStringLiteral("Каталог фонов"));
    ClipartMI = OpenPopupMenu->addAction(QStringLiteral("Каталог украшений"));
    TekstureMI = OpenPopupMenu->addAction(QStringLiteral("Каталог текстур"));
    MainFormMI = OpenPopupMenu->addAction(QStringLiteral("Из главного окна редактора"));
    // The number is the case DialogMIClick switches on. Each handler captures its own copy, so
    // nothing refers back to this local table after the loop.
    const std::pair<QAction*, int> tags[] = {{DialogMI, 0}, {BackGrMI, 1}, {ClipartMI, 2}, {TekstureMI, 3}, {MainFormMI, 4}};
    for (const auto& [action, tag] : tags) {
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, tag = tag] { DialogMIClick(tag); });
    }
    DialogMI->setObjectName(QStringLiteral("DialogMI"));
    BackGrMI->setObjectName(QStringLiteral("BackGrMI"));
    ClipartMI->setObjectName(QStringLiteral("ClipartMI"));
    TekstureMI->setObjectName(QStringLiteral("TekstureMI"));
    MainFormMI->setObjectName(QStringLiteral("MainFormMI"));

    ButtonAddLayer1 = new QPushButton(QStringLiteral("Добавить слой"), right);
    ButtonAddLayer1->setObjectName(QStringLiteral("ButtonAddLayer1"));
    rl->addWidget(ButtonAddLayer1);

    LBlLayersList = new QListWidget(right);
    LBlLayersList->setObjectName(QStringLiteral("LBlLayersList"));
    LBlLayersList->setSelectionMode(QAbstractItemView::SingleSelection);
    LBlLayersList->setItemDelegate(new TLayerItemDelegate(this));
    LBlLayersList->setContextMenuPolicy(Qt::CustomContextMenu);
    rl->addWidget(LBlLayersList, 1);

    auto* buttons = new QGridLayout;
    SBUndo = SpeedButton(right, QStringLiteral("SBUndo"), QStringLiteral("Отменить"));
    SBRedo = SpeedButton(right, QStringLiteral("SBRedo"), QStringLiteral("Повторить"));
    BtnCopy = SpeedButton(right, QStringLiteral("BtnCopy"), QStringLiteral("Дублировать"));
    BtnDel = SpeedButton(right, QStringLiteral("BtnDel"), QStringLiteral("Удалить"));
    BtnUp = SpeedButton(right, QStringLiteral("BtnUp"), QStringLiteral("Выше"));
    BtnDown = SpeedButton(right, QStringLiteral("BtnDown"), QStringLiteral("Ниже"));
    BtnCrop = SpeedButton(right, QStringLiteral("BtnCrop"), QStringLiteral("Обрезать\nфото"));
    BtnMask = SpeedButton(right, QStringLiteral("BtnMask"), QStringLiteral("Задать\nмаску"));
    // The table fixes the places of the buttons in the grid; the empty last cell is skipped.
    const QToolButton* grid[3][3] = {{SBUndo, SBRedo, BtnCopy}, {BtnDel, BtnUp, BtnDown}, {BtnCrop, BtnMask, nullptr}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (grid[r][c]) {
                auto* b = const_cast<QToolButton*>(grid[r][c]);
                b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
                buttons->addWidget(b, r, c);
            }
    rl->addLayout(buttons);
    ButtonAddLayer2 = new QPushButton(QStringLiteral("Добавить слой"), right);
    ButtonAddLayer2->setObjectName(QStringLiteral("ButtonAddLayer2"));
    ButtonAddLayer2->setAccessibleName(QStringLiteral("Добавить слой под списком"));
    rl->addWidget(ButtonAddLayer2);

    PanelRender = new QWidget(right);
    PanelRender->setObjectName(QStringLiteral("PanelRender"));
    auto* pr = new QVBoxLayout(PanelRender);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->addWidget(new QLabel(QStringLiteral("Режимы смешивания:"), PanelRender));
    ComboRender = new QComboBox(PanelRender);
    ComboRender->setObjectName(QStringLiteral("ComboRender"));
    // The items are added before the change signal is connected, so the first one becoming current
    // does not reach ComboRenderChange.
    for (int i = 0; i < 9; ++i)
        ComboRender->addItem(RenderItemText(i), MassRenderAct[i]);
    pr->addWidget(ComboRender);
    rl->addWidget(PanelRender);

    PanelRotate = new QWidget(right);
    PanelRotate->setObjectName(QStringLiteral("PanelRotate"));
    auto* pa = new QVBoxLayout(PanelRotate);
    pa->setContentsMargins(0, 4, 0, 0);
    LblAngle = new QLabel(QStringLiteral("Угол поворота:"), PanelRotate);
    pa->addWidget(LblAngle);
    auto* angleRow = new QHBoxLayout;
    TrackBarAngle = new QSlider(Qt::Horizontal, PanelRotate);
    TrackBarAngle->setObjectName(QStringLiteral("TrackBarAngle"));
    TrackBarAngle->setRange(-180, 180);
    SpinEditAngle = new QSpinBox(PanelRotate);
    SpinEditAngle->setObjectName(QStringLiteral("SpinEditAngle"));
    SpinEditAngle->setRange(-180, 180);
    SpinEditAngle->setSuffix(QStringLiteral("°"));
    angleRow->addWidget(TrackBarAngle, 1);
    angleRow->addWidget(SpinEditAngle);
    pa->addLayout(angleRow);
    rl->addWidget(PanelRotate);

    PanelTransparency = new QWidget(right);
    PanelTransparency->setObjectName(QStringLiteral("PanelTransparency"));
    auto* pt = new QVBoxLayout(PanelTransparency);
    pt->setContentsMargins(0, 0, 0, 0);
    pt->addWidget(new QLabel(QStringLiteral("Прозрачность: "), PanelTransparency));
    auto* trRow = new QHBoxLayout;
    TrackBarTransparency = new QSlider(Qt::Horizontal, PanelTransparency);
    TrackBarTransparency->setObjectName(QStringLiteral("TrackBarTransparency"));
    TrackBarTransparency->setRange(0, 100);
    SpinEditTransparency = new QSpinBox(PanelTransparency);
    SpinEditTransparency->setObjectName(QStringLiteral("SpinEditTransparency"));
    SpinEditTransparency->setRange(0, 100);
    SpinEditTransparency->setSuffix(QStringLiteral("%"));
    trRow->addWidget(TrackBarTransparency, 1);
    trRow->addWidget(SpinEditTransparency);
    pt->addLayout(trRow);
    rl->addWidget(PanelTransparency);
    // As wide as its widest row needs (the layer buttons' captions in three
    // columns with the font in use), never narrower than designed.
    right->setFixedWidth(std::max(250, right->minimumSizeHint().width()));

    LayerPopupMenu = new QMenu(this);
    LayerPopupMenu->setObjectName(QStringLiteral("LayerPopupMenu"));
    BringItem1 = LayerPopupMenu->addAction(QStringLiteral("Поверх всех слоёв"));
    SendToBackItem1 = LayerPopupMenu->addAction(QStringLiteral("Под всеми слоями"));
    IndexUpItem1 = LayerPopupMenu->addAction(QStringLiteral("Вверх на один уровень"));
    IndexDownItem1 = LayerPopupMenu->addAction(QStringLiteral("Вниз на один уровень"));
    LayerPopupMenu->addSeparator();
    DublicateItem = LayerPopupMenu->addAction(QStringLiteral("Дублировать"));
    DublicateItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    DeleteItem1 = LayerPopupMenu->addAction(QStringLiteral("Удалить"));
    DeleteItem1->setShortcut(QKeySequence(Qt::Key_Delete));
    for (QAction* a : {DublicateItem, DeleteItem1}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);  // the keys work in the whole window
    }

    // The sliders restart these timers at each step, so the model is changed once the slider has
    // rested for 200 ms and not at every step. That matters because each change may redraw the
    // layer and add to the history.
    TimerTransparency = new QTimer(this);
    TimerTransparency->setSingleShot(true);
    TimerTransparency->setInterval(200);
    TimerRotate = new QTimer(this);
    TimerRotate->setSingleShot(true);
    TimerRotate->setInterval(200);
    ResizeFormTimer = new QTimer(this);
    ResizeFormTimer->setSingleShot(true);
    ResizeFormTimer->setInterval(100);

    // The add buttons pop the menu up at their lower left corner.
    for (QPushButton* b : {ButtonAddLayer1, ButtonAddLayer2})
        connect(b, &QPushButton::clicked, this, [this, b] { OpenPopupMenu->popup(b->mapToGlobal(b->rect().bottomLeft())); });
    connect(SBUndo, &QToolButton::clicked, this, [this] { SBUndoClick(); });
    connect(SBRedo, &QToolButton::clicked, this, [this] { SBRedoClick(); });
    connect(BtnCopy, &QToolButton::clicked, this, [this] { BtnCopyClick(); });
    connect(DublicateItem, &QAction::triggered, this, [this] { BtnCopyClick(); });
    connect(BtnDel, &QToolButton::clicked, this, [this] { BtnDelClick(); });
    connect(DeleteItem1, &QAction::triggered, this, [this] { BtnDelClick(); });
    // The numbers are cast to TLayerOrder in BtnDownClick: 1 sends the layer under the others, 2
    // brings it to the top, 3 raises it and 4 lowers it by one level.
    connect(BtnUp, &QToolButton::clicked, this, [this] { BtnDownClick(3); });
    connect(BtnDown, &QToolButton::clicked, this, [this] { BtnDownClick(4); });
    connect(BringItem1, &QAction::triggered, this, [this] { BtnDownClick(2); });
    connect(SendToBackItem1, &QAction::triggered, this, [this] { BtnDownClick(1); });
    connect(IndexUpItem1, &QAction::triggered, this, [this] { BtnDownClick(3); });
    connect(IndexDownItem1, &QAction::triggered, this, [this] { BtnDownClick(4); });
    connect(BtnCrop, &QToolButton::clicked, this, [this] { BtnCropClick(); });
    connect(BtnMask, &QToolButton::clicked, this, [this] { BtnMaskClick(); });
    connect(ComboRender, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_quiet)
            ComboRenderChange();
    });
    // The slider leads: it copies its value into the spin box with the box's signals blocked, then
    // starts the timer. A typed value takes the way through the slider, so both kinds of input end
    // in the same timer start. The angle pair below works alike with its own timer.
    connect(TrackBarTransparency, &QSlider::valueChanged, this, [this](int v) {
        if (m_quiet)
            return;
        const QSignalBlocker block(SpinEditTransparency);
        SpinEditTransparency->setValue(v);
        TimerTransparency->start();
    });
    // A typed value is clamped to the range by the edit itself.
    connect(SpinEditTransparency, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_quiet)
            TrackBarTransparency->setValue(v);
    });
    connect(TrackBarAngle, &QSlider::valueChanged, this, [this](int v) {
        if (m_quiet)
            return;
        const QSignalBlocker block(SpinEditAngle);
        SpinEditAngle->setValue(v);
        TimerRotate->start();
    });
    connect(SpinEditAngle, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_quiet)
            TrackBarAngle->setValue(v);
    });
    connect(TimerTransparency, &QTimer::timeout, this, [this] { TimerTransparencyTimer(); });
    connect(TimerRotate, &QTimer::timeout, this, [this] { TimerRotateTimer(); });
    // When resizing has paused for 100 ms the window is moved so that its frame lies on the
    // screen. A maximised or hidden window is not moved.
    connect(ResizeFormTimer, &QTimer::timeout, this, [this] {
        if (!isMaximized() && isVisible())
            move(KeepRectOnScreen(frameGeometry(), WindowScreenArea(this)).topLeft());
    });
    connect(LBlLayersList, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_quiet)
            LBlLayersListClick();
    });
    // The row under the pointer becomes current before the menu opens, so the menu's commands act
    // on the layer that was clicked. Below the last row there is no item and no menu.
    connect(LBlLayersList, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        const int row = LBlLayersList->row(LBlLayersList->itemAt(p));
        if (row < 0)
            return;
        SetCurrentLayer(LayerOfItem(row));
        RefreshControls();
        LayerPopupMenu->popup(LBlLayersList->viewport()->mapToGlobal(p));
    });
    connect(IEN, &TMontageView::LayerPressed, this, [this](int l, QPointF p) { IENLayerPressed(l, p); });
    connect(IEN, &TMontageView::LayerReleased, this, [this](int l, QPointF p, bool moved) { IENLayerReleased(l, p, moved); });
    connect(IEN, &TMontageView::RightReleased, this, [this](int l, QPoint g) { IENRightReleased(l, g); });
    connect(IEN, &TMontageView::LayerResizing, this, [this](int l) { m_model->LayerResizing(l); });
    connect(IEN, &TMontageView::LayerResized, this, [this](int l) { m_model->LayerResized(l); });
    // The turn was made in the view, so slider and spin box only follow the record. Without the
    // blockers the slider would start TimerRotate and the same turn would be applied a second
    // time.
    connect(IEN, &TMontageView::LayerRotated, this, [this](int l, double angle) {
        m_model->LayerRotated(l, angle);
        if (const TTagBitmap* r = m_model->RecordOfLayer(l)) {
            const QSignalBlocker b1(TrackBarAngle), b2(SpinEditAngle);
            TrackBarAngle->setValue(r->Angle);
            SpinEditAngle->setValue(r->Angle);
        }
        ChangedView();
    });
    connect(IEN, &TMontageView::ZoomProposed, this, [this](double z) { ZoomBar->ViewZoomProposed(z); });
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(VideoLessonBnt, &QPushButton::clicked, this, [this] { VideoLessonBntClick(); });
    // The window has no default button: Enter applies nothing (a dialog
    // would otherwise make its first button the default when it shows).
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
}

// ---- Registry ----------------------------------------------------------------------

void TFormMontage::LoadFromRegistry()
{
    m_placementLoaded = LoadFormPlacement(this, kFormName);
}

void TFormMontage::SaveToRegistry()
{
    SaveFormPlacement(this, kFormName);
}

// The timers stop first, so that no waiting slider change reaches the model once the window has
// ended. Accepting, cancelling and closing all come through here, so the placement is saved each
// time.
void TFormMontage::done(int r)
{
    TimerTransparency->stop();
    TimerRotate->stop();
    ResizeFormTimer->stop();
    SaveToRegistry();
    QDialog::done(r);
}

void TFormMontage::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    RefreshControls();
    RefreshUndos();
    // A fit made before the window was shown used a view that was not laid out yet, so it is
    // repeated while the fit button is down.
    if (ZoomBar->FitButtonDown())
        ZoomBar->FitenButton();
}

void TFormMontage::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // A resize can arrive while the window is still being built. The timer is created after the
    // zoom bar, so once it exists the bar can be used too.
    if (!ResizeFormTimer)
        return;
    ResizeFormTimer->stop();
    ZoomBar->Refit();
    ResizeFormTimer->start();
}

// ---- Layers ------------------------------------------------------------------------

int TFormMontage::CurrentLayer() const
{
    const int c = m_model->Canvas.CurrentLayer;
    return c >= 0 && c < m_model->Canvas.LayersCount() ? c : -1;
}

// The list shows the topmost layer first while the canvas counts from the bottom: with 4 layers,
// row 0 is layer 3 and row 3 is layer 0. The same formula turns a layer back into its row.
int TFormMontage::LayerOfItem(int item) const { return m_model->Canvas.LayersCount() - 1 - item; }

// Makes one layer current in the canvas, the view and the list together; an index out of range
// means none.
void TFormMontage::SetCurrentLayer(int layer)
{
    m_model->Canvas.CurrentLayer = layer >= 0 && layer < m_model->Canvas.LayersCount() ? layer : -1;
    IEN->SetCurrentLayer(m_model->Canvas.CurrentLayer);
    // The earlier value is kept and put back, so that a call from within a quiet section does not
    // end it.
    const bool quiet = std::exchange(m_quiet, true);
    const int row = CurrentLayer() < 0 ? -1 : m_model->Canvas.LayersCount() - 1 - CurrentLayer();
    // After a layer was added or removed the list may still have its old number of rows.
    // RefreshControls evens that out and selects the row again.
    if (row >= 0 && row < LBlLayersList->count())
        LBlLayersList->setCurrentRow(row);
    else
        LBlLayersList->clearSelection();
    m_quiet = quiet;
}

// The last step of an edit. A mere change of selection needs only RefreshControls, but an edit may
// also have changed what can be undone or redone.
void TFormMontage::ChangedView()
{
    IEN->Changed();
    RefreshControls();
    RefreshUndos();
}

// An empty text shows nothing, so a caller can pass its error string on without testing it.
void TFormMontage::ReportError(const QString& text)
{
    if (!text.isEmpty())
        MessageBox(this, text, QStringLiteral("Внимание!"), MB_OK | MB_ICONWARNING);
}

// Adds a file as a new layer, or the editor's photo under the special name MainImg. View, list and
// controls are brought into line after a failure as well, since the model's current layer is read
// back either way.
bool TFormMontage::AddLayer(const QString& fileName, TAddFileLocation origin)
{
    // Without a photo in the main window the request is dropped with no message.
    if (m_mainForm && fileName == QLatin1String("MainImg") && m_model->MainPicture.Empty())
        return false;
    QString error;
    const bool ok = m_model->AddLayer(fileName, origin, &error);
    if (!ok)
        ReportError(error);
    SetCurrentLayer(m_model->Canvas.CurrentLayer);
    // Only the first layer sets the icon: the small picture of the photo then marks the menu item
    // that adds it again.
    if (ok && m_model->ImgMass.size() == 1 && !m_model->MainImgIcon.Empty())
        MainFormMI->setIcon(QIcon(QPixmap::fromImage(ThumbImage(m_model->MainImgIcon))));
    ChangedView();
    return ok;
}

void TFormMontage::DialogMIClick(int tag)
{
    // The guard refreshes the controls on every way out, including the early returns after a
    // cancelled chooser.
    auto refresh = qScopeGuard([this] { RefreshControls(); });
    switch (tag) {
    case 0: {
        const QString dir = PhotoPath.isEmpty() ? QDir::homePath() : QFileInfo(PhotoPath).absolutePath();
        const QString file = GetOpenFileName(this, QStringLiteral("Открыть"), dir, OpenFilter());
        // Cancelling gives an empty name, and a name typed by hand need not exist.
        if (file.isEmpty() || !QFileInfo(file).isFile())
            return;
        // The dialog's filter does not stop a typed name of some other kind, so the type is
        // checked again here.
        if (!IsOpenableImageName(file)) {
            MessageBox(this, QStringLiteral("Выбранный файл не является изображением."), QStringLiteral("Внимание!"),
                       MB_OK | MB_ICONINFORMATION);
            return;
        }
        AddLayer(file, TAddFileLocation::aflExplorer);
        return;
    }
    case 1: {
        TAlbum* album = Album(m_mainForm);
        if (!album)
            return;
        album->CanPainToMainForm = false;
        album->CanShowParams = false;
        if (album->Execute() == QDialog::Accepted) {
            const QString file = album->BackName->text();
            // The path is read from a text field of the album, so it must name an existing file
            // before it becomes a layer.
            if (QFileInfo(file).isFile())
                AddLayer(file, TAddFileLocation::aflBackground);
        }
        return;
    }
    case 2:
    case 3: {
        const bool clipArt = tag == 2;
        TFormSelectImage chooser(this);
        chooser.setWindowTitle(clipArt ? QStringLiteral("Украшение") : QStringLiteral("Текстура"));
        chooser.ChangeOpenDlgType(clipArt ? odtClipArt : odtTexture);
        if (clipArt) {
            chooser.LoadClipArtSettingsFromRegistry();
            // The group used last is remembered between calls but may be gone by now: 6 with only
            // 4 groups becomes 3, and without groups the result is 0.
            const int group = std::clamp(ClipArtSelCat, 0, std::max(0, chooser.ClipartGroupsBox->count() - 1));
            // The signal is blocked because the change of group is handled by the explicit call
            // below, which textures need as well.
            const QSignalBlocker block(chooser.ClipartGroupsBox);
            chooser.ClipartGroupsBox->setCurrentIndex(group);
        }
        chooser.ClipartGroupsBoxChange();
        const int answer = chooser.Execute();
        // Remembered after a cancel too, so the next visit opens on the group last looked at.
        if (clipArt)
            ClipArtSelCat = chooser.ClipartGroupsBox->currentIndex();
        if (answer == QDialog::Accepted && QFileInfo(chooser.FileName).isFile())
            AddLayer(chooser.FileName, clipArt ? TAddFileLocation::aflClipart : TAddFileLocation::aflTexture);
        return;
    }
    case 4:
        AddLayer(QStringLiteral("MainImg"), TAddFileLocation::aflMain);
        return;
    default:
        return;
    }
}

void TFormMontage::BtnDownClick(int tag)
{
    QString error;
    if (!m_model->MoveCurrentLayer(TLayerOrder(tag), &error))
        ReportError(error);
    // The move changes the index of the layer, so the current one is read back from the model
    // instead of being worked out here.
    SetCurrentLayer(m_model->Canvas.CurrentLayer);
    ChangedView();
}

void TFormMontage::BtnCopyClick()
{
    if (CurrentLayer() < 0)
        return;
    QString error;
    if (!m_model->DuplicateCurrentLayer(&error))
        ReportError(error);
    // After a copy the model decides which layer is current, and the window follows it.
    SetCurrentLayer(m_model->Canvas.CurrentLayer);
    ChangedView();
}

void TFormMontage::BtnDelClick()
{
    const int cur = CurrentLayer();
    if (cur <= 0)
        return;  // the background is never deleted from the window
    QString error;
    if (!m_model->DeleteLayer(cur, &error))
        ReportError(error);
    // The layers above the deleted one have each moved down by one index, so the current layer and
    // all the thumbnails are taken from the model anew.
    SetCurrentLayer(m_model->Canvas.CurrentLayer);
    RefreshLayerViewer();
    ChangedView();
}

void TFormMontage::BtnCropClick()
{
    if (CurrentLayer() < 0 || !CutOutDialog)
        return;
    // Set before each use, so the model works with this window's dialog whatever it held before.
    m_model->CutOut = CutOutDialog;
    QString error;
    if (!m_model->CropLayer(true, &error))
        ReportError(error);
    ChangedView();
}

void TFormMontage::BtnMaskClick()
{
    if (CurrentLayer() < 0 || !MaskDialog)
        return;
    QString error;
    m_model->MaskLayer(*MaskDialog, &error);
    // The return value is not needed: ReportError stays silent unless the error text was filled.
    ReportError(error);
    ChangedView();
}

void TFormMontage::SBUndoClick()
{
    QString error;
    // Painting is held back while the history rebuilds the layers, so no half-restored montage is
    // seen.
    setUpdatesEnabled(false);
    const bool ok = m_model->History().Undo(&error);
    setUpdatesEnabled(true);
    if (!ok)
        ReportError(error);
    // A step back can change the number, the order and the look of the layers, so the current
    // layer, the thumbnails and the controls are all read again.
    SetCurrentLayer(m_model->Canvas.CurrentLayer);
    RefreshLayerViewer();
    ChangedView();
}

void TFormMontage::SBRedoClick()
{
    setUpdatesEnabled(false);
    m_model->History().Redo();
    setUpdatesEnabled(true);
    // A repeated step can add, remove or reorder layers just as an undo can, hence the same full
    // refresh.
    SetCurrentLayer(m_model->Canvas.CurrentLayer);
    RefreshLayerViewer();
    ChangedView();
}

void TFormMontage::ComboRenderChange()
{
    const int item = ComboRender->currentIndex();
    // Item -1 means nothing is chosen; the upper bound keeps the index inside MassRenderAct.
    if (item < 0 || item >= 9 || CurrentLayer() < 0)
        return;
    QString error;
    if (!m_model->SetLayerOperation(MassRenderAct[item], &error))
        ReportError(error);
    ChangedView();
}

void TFormMontage::TimerTransparencyTimer()
{
    TimerTransparency->stop();
    QString error;
    // The model is given the slider's own 0 to 100 percent. RefreshControls makes the reverse
    // conversion from the stored value when ChangedView runs.
    if (m_model->SetTransparencyPosition(TrackBarTransparency->value(), &error))
        ChangedView();
    else
        ReportError(error);
}

// Turns the current layer to the slider's angle once the slider has rested. RotateType marks a
// turn in progress, so a call that arrives during one returns at once. The background is not
// turned.
void TFormMontage::TimerRotateTimer()
{
    TimerRotate->stop();
    TimerRotate->setInterval(200);
    if (RotateType == TRotateType::rtBar)
        return;
    RotateType = TRotateType::rtBar;
    // Every exit from here on ends the turn, allows a history record for the next one and
    // refreshes the window.
    auto reset = qScopeGuard([this] {
        RotateType = TRotateType::rtHand;
        CanSaveHistory = true;
        ChangedView();
    });
    TTagBitmap* record = m_model->RecordOfLayer(CurrentLayer());
    if (!record || CurrentLayer() <= 0)
        return;
    QString error;
    // The record is made before the angle changes, so undoing returns to the old angle. If it
    // cannot be made the layer is not turned, and the refresh in the guard puts the slider back to
    // the record's angle.
    if (CanSaveHistory && !m_model->History().AddRecord(&error)) {
        ReportError(error);
        return;
    }
    record->Angle = TrackBarAngle->value();
    m_model->RotateLayer(true);
}

void TFormMontage::LBlLayersListClick()
{
    const int row = LBlLayersList->currentRow();
    // An empty selection changes nothing, so the current layer stays.
    if (row < 0)
        return;
    SetCurrentLayer(LayerOfItem(row));
    RefreshControls();
}

// A press may be the start of a drag, so the position and layer are noted and the state is backed
// up before anything moves. IENLayerReleased decides what becomes of the backup. A press on empty
// canvas clears the selection and needs none.
void TFormMontage::IENLayerPressed(int layer, QPointF point)
{
    MovedLayerInfo = {point, layer, layer >= 0, false};
    SetCurrentLayer(layer);
    if (layer >= 0)
        m_model->CreateBackUpHistory();
    RefreshControls();
}

void TFormMontage::IENLayerReleased(int layer, QPointF point, bool moved)
{
    // A drag counts only if it ends on the layer that was pressed, at another point, and that
    // layer is not the background.
    const bool drag = MovedLayerInfo.Down && layer == MovedLayerInfo.LayerIdx && moved && point != MovedLayerInfo.Pos &&
                      layer > 0;
    MovedLayerInfo.Down = false;
    MovedLayerInfo.Moved = moved;
    QString error;
    if (drag) {
        // Only now does the backup become an undo step, holding the state from before the drag.
        if (!m_model->ApplayBackUpHistory(&error))
            ReportError(error);
    } else {
        // A plain click, or a drag that ends exactly where it began, adds nothing to the history.
        m_model->DropBackUpHistory();
    }
    // This looks at the movement alone, so a layer carried back to its starting point gets a fresh
    // preview too.
    if (moved)
        m_model->UpdatePreview(layer, m_model->GetCurrentImgIndex(layer));
    ChangedView();
}

void TFormMontage::IENRightReleased(int layer, QPoint globalPos)
{
    SetCurrentLayer(layer);
    RefreshControls();
    // A right click on empty canvas clears the selection and opens no menu.
    if (CurrentLayer() >= 0)
        LayerPopupMenu->popup(globalPos);
}

void TFormMontage::RefreshUndos()
{
    SBUndo->setEnabled(m_model->History().UndoActive());
    SBRedo->setEnabled(m_model->History().RedoActive());
}

void TFormMontage::RefreshLayerViewer()
{
    setUpdatesEnabled(false);
    // A record's place in ImgMass is not its place on the canvas. The record's Index names the
    // layer, so UpdatePreview is given both numbers.
    for (size_t i = 0; i < m_model->ImgMass.size(); ++i)
        m_model->UpdatePreview(m_model->ImgMass[i]->Index, int(i));
    setUpdatesEnabled(true);
    NameLayerRows(*this, *LBlLayersList);
    LBlLayersList->viewport()->update();
}

// Loads the list and the controls from the model, the only place where their values are kept. It
// runs quietly, so setting a slider or the combo box here neither starts a timer nor changes a
// layer. The rows are evened out first, because the selection further down needs them.
void TFormMontage::RefreshControls()
{
    const bool quiet = std::exchange(m_quiet, true);
    auto back = qScopeGuard([this, quiet] { m_quiet = quiet; });
    const int count = m_model->Canvas.LayersCount();
    const int cur = CurrentLayer();
    // One list item per layer, topmost first.
    while (LBlLayersList->count() < count)
        new QListWidgetItem(LBlLayersList);
    while (LBlLayersList->count() > count)
        delete LBlLayersList->takeItem(LBlLayersList->count() - 1);
    NameLayerRows(*this, *LBlLayersList);
    // Layer 0 keeps its place at the bottom. With 4 layers, moving up is offered for layers 1 and
    // 2 and moving down for 2 and 3, so layer 1 can never go below the background.
    for (QAction* a : {BringItem1, IndexUpItem1})
        a->setEnabled(cur > 0 && cur < count - 1);
    BtnUp->setEnabled(cur > 0 && cur < count - 1);
    for (QAction* a : {SendToBackItem1, IndexDownItem1})
        a->setEnabled(cur > 1);
    BtnDown->setEnabled(cur > 1);
    BtnDel->setEnabled(cur > 0);
    DeleteItem1->setEnabled(cur > 0);
    DublicateItem->setEnabled(cur >= 0);
    BtnCopy->setEnabled(cur >= 0);
    BtnCrop->setEnabled(cur >= 0 && CutOutDialog);
    BtnMask->setEnabled(cur >= 0 && MaskDialog);
    TrackBarTransparency->setEnabled(cur >= 0);
    SpinEditTransparency->setEnabled(cur >= 0);
    PanelRotate->setEnabled(cur >= 0);
    const int row = cur < 0 ? -1 : count - 1 - cur;
    if (row >= 0)
        LBlLayersList->setCurrentRow(row);
    else
        LBlLayersList->clearSelection();
    // The current layer's thumbnail is renewed at each refresh, as the edits made here act on that
    // layer.
    if (cur >= 0)
        m_model->UpdatePreview(cur, m_model->GetCurrentImgIndex(cur));
    LBlLayersList->viewport()->update();

    const TTagBitmap* record = cur >= 0 ? m_model->RecordOfLayer(cur) : nullptr;
    if (cur >= 0) {
        // The canvas stores opacity from 0 to 255 while the controls show transparency in percent:
        // 255 gives 0, 0 gives 100, and 128 gives 100 - 50.2, rounded to 50.
        const int t = int(std::nearbyint(100 - m_model->Canvas.Layers[size_t(cur)].Transparency / 2.55));
        TrackBarTransparency->setValue(t);
        SpinEditTransparency->setValue(t);
    }
    // The item is found by its operation. A record whose operation is not in the table leaves the
    // combo box as it was.
    if (record)
        for (int i = 0; i < 9; ++i)
            if (MassRenderAct[i] == record->RenderOperation)
                ComboRender->setCurrentIndex(i);
    // The background has neither a blend mode nor an angle to set. With those panels hidden the
    // transparency panel follows the layer buttons directly and gets 8 pixels of space above it.
    const bool upper = cur > 0;
    PanelRender->setVisible(upper);
    PanelRotate->setVisible(upper);
    PanelTransparency->layout()->setContentsMargins(0, upper ? 0 : 8, 0, 0);
    if (upper && record) {
        TrackBarAngle->setValue(record->Angle);
        SpinEditAngle->setValue(record->Angle);
    }
    IEN->SetCurrentLayer(cur);
    IEN->viewport()->update();
}

// ---- Apply, save, video ---------------------------------------------------------------

void TFormMontage::ShowProgress(const QString& what)
{
    ProgressPanel->setText(QStringLiteral("Пожалуйста, подождите, выполняется ") + what);
    ProgressPanel->adjustSize();
    ProgressPanel->move((IEN->width() - ProgressPanel->width()) / 2, (IEN->height() - ProgressPanel->height()) / 2);
    ProgressPanel->raise();
    ProgressPanel->show();
    // The work that follows keeps the event loop from running, so the panel is painted at once; an
    // ordinary update would appear only after the work was done.
    ProgressPanel->repaint();
    // Qt stacks override cursors, so each call needs exactly one HideProgress. The callers tie it
    // to a scope guard, which also covers an exception.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TFormMontage::HideProgress()
{
    ProgressPanel->hide();
    QApplication::restoreOverrideCursor();
}

// Only informs the user: applying and saving both go on afterwards, whatever is returned.
bool TFormMontage::WarnMissingSources()
{
    const std::vector<TMissingSource> missing = MissingSources(*m_model);
    if (missing.empty())
        return false;
    QStringList lines;
    for (const TMissingSource& m : missing)
        lines << QStringLiteral("«%1»: %2").arg(m.Name, QDir::toNativeSeparators(m.File));
    MessageBox(this,
               QStringLiteral("Не найдены исходные файлы слоёв:\n") + lines.join(QLatin1Char('\n')) +
                   QStringLiteral("\nЭти слои будут собраны из уменьшенных рабочих копий."),
               QStringLiteral("Внимание!"), MB_OK | MB_ICONWARNING);
    return true;
}

void TFormMontage::ButtonApplyClick()
{
    // A waiting timer could otherwise fire while the message box of WarnMissingSources runs and
    // change a layer just before the render.
    TimerTransparency->stop();
    TimerRotate->stop();
    ShowProgress(QStringLiteral("обработка"));
    TBitmap32 out;
    QString error;
    bool ok = false;
    {
        // The block ends before the result is looked at, so the panel and the wait cursor are gone
        // when an error message appears.
        auto hide = qScopeGuard([this] { HideProgress(); });
        WarnMissingSources();
        ok = RenderMontageForApply(*m_model, out, &error);
    }
    if (!ok) {
        // The montage is as it was: the user may try again or save.
        ReportError(error);
        ChangedView();
        return;
    }
    // The caller's bitmap is filled before accept(), so it is ready when the dialog returns.
    if (Result)
        *Result = std::move(out);
    accept();
}

bool TFormMontage::ButtonSaveClick()
{
    SavedWas = true;
    // The main photo's path with the extension of the last save (none at
    // the first one; the dialog's default is PNG).
    const QFileInfo photo(PhotoPath);
    const QString dir = PhotoPath.isEmpty() ? QString() : photo.absolutePath();
    // For a photo.jpg last saved as PNG the proposal is photo.png; before the first save it is
    // just photo.
    const QString proposed = PhotoPath.isEmpty() ? QString() : photo.completeBaseName() + m_lastSaveExt;
    int filterIndex = 1;
    QString path = GetSaveFileName(this, QStringLiteral("Сохранить в файл..."), dir, proposed, SaveFilter(), &filterIndex);
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty()) {
        // The chosen entry's first name.
        const TFormatList formats = ResultSaveFormats();
        // The index counts from zero and starts at 1, the entry offered first. Should it lie
        // outside the list, the name gets png.
        const bool listed = filterIndex >= 0 && size_t(filterIndex) < formats.size();
        path += QLatin1Char('.') +
                (listed ? FormatExtensions(formats[size_t(filterIndex)]).value(0) : QStringLiteral("png"));
    }
    ShowProgress(QStringLiteral("сохранение"));
    QString error;
    bool ok = false;
    {
        // The panel must be gone before the error message below can be shown.
        auto hide = qScopeGuard([this] { HideProgress(); });
        WarnMissingSources();
        ok = SaveMontageToFile(*m_model, path, &error);
    }
    // The window is brought into line with the model whether or not the file was written.
    SetCurrentLayer(m_model->Canvas.CurrentLayer);
    RefreshLayerViewer();
    ChangedView();
    if (!ok) {
        ReportError(QStringLiteral("Не удалось сохранить файл %1.\n").arg(QDir::toNativeSeparators(path)) + error);
        return false;
    }
    // Remembered only after a successful save and taken from the final path, so an extension typed
    // by hand counts as well.
    m_lastSaveExt = QLatin1Char('.') + QFileInfo(path).suffix();
    return true;
}

void TFormMontage::VideoLessonBntClick() { OpenSitePage(this, VideoLessonPage()); }

// The width of the photo's layer on the canvas divided by the photo's own width: a 4000 pixel
// photo laid out 1000 wide gives 0.25. The answer is 1.0 if there is no photo or no layer made
// from it.
double TFormMontage::PhotoShare() const
{
    const TMontageModel& model = *m_model;
    if (model.MainPicture.Empty())
        return 1.0;
    for (const auto& record : model.ImgMass) {
        // The first record made from the photo decides; further copies of it are not looked at.
        if (!record || record->OriginalFile != QLatin1String("MainImg"))
            continue;
        if (record->Index < 0 || record->Index >= model.Canvas.LayersCount())
            break;
        const TMontageLayer& layer = model.Canvas.Layers[size_t(record->Index)];
        // A layer without a width of its own counts with the width of its bitmap.
        const double shown = layer.Width > 0 ? layer.Width : layer.Bitmap.Width();
        return shown > 0 ? shown / model.MainPicture.Width() : 1.0;
    }
    return 1.0;
}
