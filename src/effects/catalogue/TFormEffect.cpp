/*
 * Drives a modal window for trying picture effects: the user picks a category, a mode and a
 * thumbnail, previews the result, and an accepted picture goes back to the main form. BaseBmp is
 * what the next preview starts from, Imaga shows the latest result, and Chain records the steps
 * behind it. A preview applies one entry to a copy of BaseBmp and replaces the chain's last entry
 * until the "+" button turns the shown picture into the new base. Undo and redo move picture,
 * chain and efnew together. PrepareForOpening must run before the first preview, because it loads
 * the picture and seeds the chain.
 */
#include "effects/catalogue/TFormEffect.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "effects/catalogue/EffectArea.h"
#include "effects/catalogue/MainFormEffectCatalogue.h"
#include "effects/filters/PictureMix.h"
#include "effects/stylize/TStylizePanels.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/thumbs/FramedSelectionDelegate.h"
#include "platform/widgets/MenuBarFocus.h"
#include "platform/widgets/SpokenNames.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/util/ShellUtils.h"

namespace {

// Side of a thumbnail icon in pixels. The grid and the item sizes are derived from it: 127 + 12 =
// 139 for a grid cell and 127 + 8 = 135 for an item.
constexpr int kThumbSide = 127;

// Indexed by category number, so the order must follow the ec constants. The menu, the tabs and
// the buttons take their captions from here through QString::fromUtf8.
const char* const kCategoryTabs[kEffectCategoryCount] = {"Цветовые", "Световые",   "Геометрические", "Базовые",
                                                         "Составные", "Стилизация", "Природные"};

// The mode texts of each category, from the language texts.
QStringList ModeTexts(int category)
{
    // The position of a text is the mode number later handed to PanelPage and FindEffectMode, so
    // reordering the texts would change which effect is run. An unknown category yields an empty
    // list.
    switch (category) {
    case ecColour: return {CAPTION_MT_COLOR0, CAPTION_MT_COLOR1, CAPTION_MT_COLOR2, CAPTION_MT_COLOR3, CAPTION_MT_COLOR4};
    case ecLight: return {CAPTION_MT_LUMOS0, CAPTION_MT_LUMOS1, CAPTION_MT_LUMOS2, CAPTION_MT_LUMOS3, CAPTION_MT_LUMOS4};
    case ecGeometric: return {CAPTION_MT_GEOM0, CAPTION_MT_GEOM1, CAPTION_MT_GEOM2};
    case ecBasic: return {CAPTION_MT_BASE0, CAPTION_MT_BASE1, CAPTION_MT_BASE2, CAPTION_MT_BASE3, CAPTION_MT_BASE4};
    case ecComposite: return {CAPTION_MT_COMPLEX0, CAPTION_MT_COMPLEX1, CAPTION_MT_COMPLEX2, CAPTION_MT_COMPLEX3};
    case ecStylize:
        return {CAPTION_MT_STYLE0, CAPTION_MT_STYLE1, CAPTION_MT_STYLE2, CAPTION_MT_STYLE3,
                CAPTION_MT_STYLE4, CAPTION_MT_STYLE5, CAPTION_MT_STYLE6};
    case ecNature: return {CAPTION_MT_NATURE0, CAPTION_MT_NATURE1, CAPTION_MT_NATURE2, CAPTION_MT_NATURE3};
    default: return {};
    }
}

// The "Эффекты" menu order of the categories.
constexpr int kMenuOrder[kEffectCategoryCount] = {ecBasic, ecColour, ecLight, ecGeometric, ecStylize, ecComposite,
                                                  ecNature};

// The page of a category's stack that a mode shows: 0 the thumbnails, else its panel.
int PanelPage(int category, int mode)
{
    // Basic modes 3 and 4 have parameter panels: 3 - 2 = 1 is the blur page and 4 - 2 = 2 the
    // noise page, in the order BuildEffectsPage adds them to the stack.
    if (category == ecBasic && (mode == 3 || mode == 4))
        return mode - 2;
    // Composite modes 0 and 1 go to pages 1 (mosaic) and 2 (cubism), again the order in which the
    // panels are added.
    if (category == ecComposite && (mode == 0 || mode == 1))
        return mode + 1;
    // TStylizePanels is built on the stack of this category and keeps its own mapping from modes
    // to pages.
    if (category == ecStylize)
        return TStylizePanels::PageOfMode(mode);
    return 0;
}

// The range is set before the value because QSpinBox clamps a value to the range in force, which
// is 0 to 99 until changed.
QSpinBox* Spin(int lo, int hi, int value, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

// Returns the text unchanged when the prefix is absent. With "Undo blur" and the prefix "Undo" the
// result is "blur", which UndoMClick puts behind the redo word.
QString AfterPrefix(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix) ? text.mid(prefix.size()).trimmed() : text;
}

}  // namespace

// Builds all widgets once and loads no picture. Rng is seeded from the low 32 bits of the steady
// clock's count, so runs of the program differ in their random effects.
TFormEffect::TFormEffect(QWidget* mainWindow)
    : QDialog(mainWindow), Rng(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()))
{
    // Null when the parent is not a TMainForm. PrepareForOpening then works with an empty picture
    // and ProcessFull returns false.
    Main = qobject_cast<TMainForm*>(mainWindow);
    setObjectName(QStringLiteral("FormEffect"));
    setWindowTitle(QStringLiteral("Каталог эффектов"));
    setModal(true);
    resize(941, 658);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    BuildMenu();
    // BuildMenu has just created the bar as a child of this window and keeps no field for it, so
    // it is looked up here. Calling this before BuildMenu would find nothing.
    outer->setMenuBar(findChild<QMenuBar*>());

    auto* body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 4, 4);
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    Imaga = new TImgView32(left);
    Imaga->setObjectName(QStringLiteral("Imaga"));
    Imaga->SetBackground(Qt::gray);
    Imaga->SetSmoothDisplay(true);
    leftLayout->addWidget(Imaga);
    WaitPan = new QLabel(QStringLiteral("Идёт обработка изображения.\nПожалуйста, подождите..."), left);
    WaitPan->setObjectName(QStringLiteral("WaitPan"));
    WaitPan->hide();
    leftLayout->addWidget(WaitPan);
    body->addWidget(left, 1);

    MegaTab = new QStackedWidget(this);
    MegaTab->setObjectName(QStringLiteral("MegaTab"));
    // This width must be set before the pages are built: BuildEffectsPage reads it as
    // maximumWidth() to decide how many category buttons fit in a row.
    MegaTab->setFixedWidth(337);
    EffectsPage = new QWidget(MegaTab);
    MontagePage = new QWidget(MegaTab);
    BuildEffectsPage(EffectsPage);
    BuildMontagePage(MontagePage);
    MegaTab->addWidget(EffectsPage);
    MegaTab->addWidget(MontagePage);
    // At a larger desktop font a page needs more than the column's usual
    // width (a mode's name in its large type): the column takes what its
    // pages need, with room for the scroll bar it shows on a screen too low
    // for it, so nothing in it is cut.
    MegaTab->setFixedWidth(std::max(MegaTab->maximumWidth(),
                                    MegaTab->minimumSizeHint().width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
    body->addWidget(MegaTab);
    outer->addLayout(body, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("Stata"));
    status->setSizeGripEnabled(false);
    const int widths[3] = {620, 150, 50};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(status);
        // The first panel, for messages, takes the spare width with a minimum of 200. The picture
        // size and the zoom panels get minimums of 150 and 50 and do not stretch.
        StatusPanels[i]->setMinimumWidth(i == 0 ? 200 : widths[i]);
        status->addWidget(StatusPanels[i], i == 0 ? 1 : 0);
    }
    WAIT = new QProgressBar(status);
    WAIT->setObjectName(QStringLiteral("WAIT"));
    WAIT->setMaximumWidth(150);
    WAIT->setTextVisible(false);
    WAIT->hide();
    status->addPermanentWidget(WAIT);
    outer->addWidget(status);

    // Zooming or replacing the bitmap from any place refreshes the size and zoom panels through
    // these two signals.
    connect(Imaga, &TImgView32::BitmapChanged, this, [this] { UpdateStatus(); });
    connect(Imaga, &TImgView32::ScaleChanged, this, [this] { UpdateStatus(); });
}

TFormEffect::~TFormEffect() = default;

// Creates the menu bar and its actions. Items that depend on the picture or on settings are
// switched on or off when their menu is about to open, while undo and redo are switched by the
// methods that change the picture.
void TFormEffect::BuildMenu()
{
    auto* bar = new QMenuBar(this);
    qv::ShowKeyboardMenuMark(bar);
    QMenu* file = bar->addMenu(QStringLiteral("Файл"));
    SaveStayM = file->addAction(QStringLiteral("Сохранить эффект и выйти"), this, [this] { SaveAndStay(); });
    CloseNoSaveM = file->addAction(QStringLiteral("Закрыть без сохранения"), this, [this] { CloseWithoutSaving(); });

    QMenu* edit = bar->addMenu(QStringLiteral("Правка"));
    UndoM = edit->addAction(CAPTION_SM_UNDO, this, [this] { UndoMClick(); });
    UndoM->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    RedoM = edit->addAction(CAPTION_SM_REDO, this, [this] { RedoMClick(); });
    RedoM->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    ReturnM = edit->addAction(QStringLiteral("Вернуться к исходному"), this, [this] { ReturnToOriginal(); });
    CopyM = edit->addAction(QStringLiteral("Копировать"), this, [this] { CopyToClipboard(); });
    CopyM->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // There is no step to undo or redo yet. A disabled action also ignores its shortcut, so Ctrl+Z
    // and Ctrl+Y do nothing until SaveTemp or UndoMClick enables them.
    UndoM->setEnabled(false);
    RedoM->setEnabled(false);

    QMenu* effects = bar->addMenu(QStringLiteral("Эффекты"));
    for (int i = 0; i < kEffectCategoryCount; ++i) {
        // The loop runs over menu positions while CategoryM is indexed by category number. The
        // actions are therefore found by category later, whatever their place in the menu.
        const int cat = kMenuOrder[i];
        if (i == 3)
            effects->addSeparator();
        // SelectCategory silences the tab widget's signal, so the thumbnails have to be requested
        // explicitly after it.
        CategoryM[size_t(cat)] = effects->addAction(QString::fromUtf8(kCategoryTabs[cat]), this, [this, cat] {
            SelectCategory(cat);
            StartPreviewOne();
        });
    }
    effects->addSeparator();
    PickerM = effects->addAction(QStringLiteral("Каталог эффектов"), this, [this] { N58Click(); });
    connect(effects, &QMenu::aboutToShow, this, [this] {
        // An empty picture or one at most 2 pixels wide turns the category items off.
        const bool wide = Imaga->Bitmap().Width() > 2;
        for (QAction* a : CategoryM)
            a->setEnabled(wide);
    });

    QMenu* view = bar->addMenu(QStringLiteral("Вид"));
    Zoom100M = view->addAction(QStringLiteral("Масштаб 100%"), this, [this] { Imaga->SetScale(1.0); });
    Zoom100M->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    FitM = view->addAction(QStringLiteral("Уместить в окне"), this, [this] { AdaptiveFit(); });
    FitM->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(view, &QMenu::aboutToShow, this, [this] {
        const bool wide = Imaga->Bitmap().Width() > 2;
        Zoom100M->setEnabled(wide);
        FitM->setEnabled(wide);
    });

    QMenu* help = bar->addMenu(QStringLiteral("Справка"));
    HelpM = help->addAction(QStringLiteral("Справка"), this,
                            [this] { OpenHelpPage(this, ProgramDir + QStringLiteral("Help/effects-catalogue.html")); });
    HelpM->setShortcut(QKeySequence(Qt::Key_F1));
    TutorialM = help->addAction(QStringLiteral("On-line учебник"), this, [this] { OpenMakerPage("EffectsTutorialAddress"); });
    help->addAction(QStringLiteral("О программе"));
    ExamplesM = help->addAction(QStringLiteral("Примеры эффектов"), this, [this] { OpenMakerPage("EffectsExamplesAddress"); });
    SiteM = help->addAction(QStringLiteral("Официальный сайт"), this, [this] { OpenMakerPage("OfficialSiteAddress"); });
    // The maker's pages are settings, empty unless set: with no address the item stays off.
    connect(help, &QMenu::aboutToShow, this, [this] {
        // The settings are read afresh at each opening of the menu, so a changed address is
        // noticed without rebuilding the window. If the key can't be opened, the three items are
        // switched off.
        TRegistry reg;
        const bool open = OpenProgramRegistryKey(&reg);
        TutorialM->setEnabled(open && !reg.ReadString(QStringLiteral("EffectsTutorialAddress")).isEmpty());
        ExamplesM->setEnabled(open && !reg.ReadString(QStringLiteral("EffectsExamplesAddress")).isEmpty());
        SiteM->setEnabled(open && !reg.ReadString(QStringLiteral("OfficialSiteAddress")).isEmpty());
    });
}

// Takes the name of a setting, not an address. The setting is read again here, and a key that
// can't be opened or an empty value ends the call quietly.
void TFormEffect::OpenMakerPage(const char* settingName)
{
    TRegistry reg;
    if (!OpenProgramRegistryKey(&reg))
        return;
    const QString address = reg.ReadString(QString::fromLatin1(settingName));
    if (!address.isEmpty())
        ShellOpenOrSay(this, address);  // http or https only; anything else is refused
}

// Builds the area and opacity rows, the category tabs with their buttons, and the bottom buttons.
// In each category's stack the thumbnail list is page 0 and the parameter panels come after it,
// which is the numbering PanelPage relies on.
void TFormEffect::BuildEffectsPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    auto* areaRow = new QHBoxLayout;
    areaRow->addWidget(new QLabel(QStringLiteral("Обрабатывать"), page));
    AreaBox = new QComboBox(page);
    AreaBox->setObjectName(QStringLiteral("AreaBox"));
    // The index goes into an entry as its process value, so the order matters. Index 0, the whole
    // picture, is the one choice that allows opacity, see AreaBoxChange.
    AreaBox->addItems({QStringLiteral("Полностью"), QStringLiteral("Верхнюю часть"), QStringLiteral("Нижнюю часть"),
                       QStringLiteral("Центр"), QStringLiteral("Овал по центру"), QStringLiteral("Границы"),
                       QStringLiteral("Границы с контуром")});
    areaRow->addWidget(AreaBox, 1);
    v->addLayout(areaRow);
    auto* opasRow = new QHBoxLayout;
    OpasCheck = new QCheckBox(QStringLiteral("Прозрачность"), page);
    OpasBar = new QSlider(Qt::Horizontal, page);
    OpasBar->setAccessibleName(QStringLiteral("Прозрачность, ползунок"));
    OpasBar->setRange(0, 255);
    OpasBar->setEnabled(false);
    opasRow->addWidget(OpasCheck);
    opasRow->addWidget(OpasBar, 1);
    v->addLayout(opasRow);
    connect(AreaBox, &QComboBox::currentIndexChanged, this, [this] { AreaBoxChange(); });
    connect(OpasCheck, &QCheckBox::clicked, this, [this] { OpasCheckClick(); });

    MegaTabs = new QTabWidget(page);
    MegaTabs->setObjectName(QStringLiteral("MegaTabs"));
    // Its own tab bar is hidden (the rows of buttons below stand for it), but
    // the tab widget still counts the bar in its least width: with scroll
    // buttons the bar asks for a few tabs' width, not all seven side by side.
    MegaTabs->setUsesScrollButtons(true);
    QFont modeFont = font();
    modeFont.setPointSize(16);
    for (int cat = 0; cat < kEffectCategoryCount; ++cat) {
        auto* tab = new QWidget(MegaTabs);
        auto* tl = new QVBoxLayout(tab);
        tl->setContentsMargins(2, 2, 2, 2);
        // The mode list and the thumbnail list are stored under the category number, which is also
        // the tab index. ShownCategory depends on the two being the same.
        Modes[size_t(cat)] = new QComboBox(tab);
        Modes[size_t(cat)]->setAccessibleName(QStringLiteral("Вид эффекта"));
        Modes[size_t(cat)]->setFont(modeFont);
        Modes[size_t(cat)]->addItems(ModeTexts(cat));
        tl->addWidget(Modes[size_t(cat)]);
        auto* stack = new QStackedWidget(tab);
        stack->setObjectName(QStringLiteral("Stack%1").arg(cat));
        auto* list = new QListWidget(stack);
        list->setViewMode(QListView::IconMode);
        list->setIconSize(QSize(kThumbSide, kThumbSide));
        list->setGridSize(QSize(kThumbSide + 12, kThumbSide + 12));
        list->setMovement(QListView::Static);
        list->setResizeMode(QListView::Adjust);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        TFramedSelectionDelegate::Install(list, QColor(0x2a, 0x6f, 0xd6));
        Presets[size_t(cat)] = list;
        // The list must be added first to become page 0. Its parent is then the stack, and
        // ModeChanged finds the stack through that parent.
        stack->addWidget(list);
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { OkFilterClick(); });
        tl->addWidget(stack, 1);
        MegaTabs->addTab(tab, QString::fromUtf8(kCategoryTabs[cat]));
        // Connected after the items are in: filling an empty combo box selects its first item, and
        // the signal would call ModeChanged on a page still being built.
        connect(Modes[size_t(cat)], &QComboBox::currentIndexChanged, this, [this, cat] { ModeChanged(cat); });

        if (cat == ecBasic) {
            // The blur panel must be added before the noise panel, since PanelPage expects them as
            // pages 1 and 2.
            BlurPana = new QGroupBox(QStringLiteral("Параметры размытия"), stack);
            auto* g = new QVBoxLayout(BlurPana);
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(QStringLiteral("Уровень"), BlurPana));
            BlurVal = Spin(2, 25, 2, BlurPana);
            row->addWidget(BlurVal);
            g->addLayout(row);
            DeFoc = new QCheckBox(QStringLiteral("Расфокусировка"), BlurPana);
            DeFoc->setChecked(true);
            g->addWidget(DeFoc);
            g->addStretch();
            stack->addWidget(BlurPana);

            NoisePana = new QGroupBox(QStringLiteral("Параметры шума"), stack);
            auto* n = new QVBoxLayout(NoisePana);
            auto* nrow = new QHBoxLayout;
            nrow->addWidget(new QLabel(QStringLiteral("Уровень"), NoisePana));
            NoiseLev = Spin(2, 225, 45, NoisePana);
            nrow->addWidget(NoiseLev);
            n->addLayout(nrow);
            // Radio buttons with the same parent exclude each other, so one of the three kinds
            // stays checked. ReadControls tests black and colour and takes white as the remaining
            // case.
            NoiseW = new QRadioButton(QStringLiteral("Белый"), NoisePana);
            NoiseB = new QRadioButton(QStringLiteral("Чёрный"), NoisePana);
            NoiseC = new QRadioButton(QStringLiteral("Цветной"), NoisePana);
            NoiseW->setChecked(true);
            n->addWidget(NoiseW);
            n->addWidget(NoiseB);
            n->addWidget(NoiseC);
            n->addStretch();
            stack->addWidget(NoisePana);
        } else if (cat == ecComposite) {
            // The mosaic panel has to be page 1 and the cubism panel page 2 for PanelPage to raise
            // the right one.
            MosPanel = new QGroupBox(QStringLiteral("Параметры мозаики"), stack);
            auto* m = new QVBoxLayout(MosPanel);
            auto* r1 = new QHBoxLayout;
            r1->addWidget(new QLabel(QStringLiteral("Элементы"), MosPanel));
            MosEl = Spin(1, 50, 35, MosPanel);
            r1->addWidget(MosEl);
            m->addLayout(r1);
            auto* r2 = new QHBoxLayout;
            r2->addWidget(new QLabel(QStringLiteral("Контуры"), MosPanel));
            MosCont = Spin(0, 10, 1, MosPanel);
            r2->addWidget(MosCont);
            m->addLayout(r2);
            m->addWidget(new QLabel(QStringLiteral("Форма ячеек:"), MosPanel));
            MosQ = new QRadioButton(QStringLiteral("Квадрат"), MosPanel);
            MosR = new QRadioButton(QStringLiteral("Ромб"), MosPanel);
            MosSe = new QRadioButton(QStringLiteral("Шестиугольник"), MosPanel);
            // The hexagon is the starting shape. These three buttons are restored in a special way
            // in WriteControls, because stored values may leave all of them off.
            MosSe->setChecked(true);
            m->addWidget(MosQ);
            m->addWidget(MosR);
            m->addWidget(MosSe);
            m->addWidget(new QLabel(QStringLiteral("Дополнительно"), MosPanel));
            MosAA = new QCheckBox(QStringLiteral("Сглаживание контуров"), MosPanel);
            PodSvet = new QCheckBox(QStringLiteral("Эффект подсветки"), MosPanel);
            MosAA->setChecked(true);
            PodSvet->setChecked(true);
            m->addWidget(MosAA);
            m->addWidget(PodSvet);
            m->addStretch();
            stack->addWidget(MosPanel);

            CubPanel = new QGroupBox(QStringLiteral("Параметры фильтра Кубизм"), stack);
            auto* c = new QVBoxLayout(CubPanel);
            c->addWidget(new QLabel(QStringLiteral("Детализация"), CubPanel));
            CubPos = new QSlider(Qt::Horizontal, CubPanel);
            CubPos->setRange(5, 400);
            CubPos->setValue(200);
            CubPos->setTickInterval(5);
            CubPos->setTickPosition(QSlider::TicksBelow);
            c->addWidget(CubPos);
            auto* note = new QLabel(QStringLiteral("Каждый раз картина генерируется случайным образом"), CubPanel);
            note->setWordWrap(true);
            c->addWidget(note);
            c->addStretch();
            stack->addWidget(CubPanel);
        } else if (cat == ecStylize) {
            Stylize = new TStylizePanels(stack);
            // Both callbacks lead back to this window, so a preview asked for inside a stylize
            // panel takes the same path as the preview button, busy check included.
            Stylize->OnPreview = [this] { OkFilterClick(); };
            Stylize->OnLoadTexture = [this] { LoadTeClick(); };
        }
    }
    // Chosen before the signal is connected, so building the page starts no thumbnail run.
    // PrepareForOpening makes the first one when there is a picture.
    MegaTabs->setCurrentIndex(ecBasic);
    connect(MegaTabs, &QTabWidget::currentChanged, this, [this] { StartPreviewOne(); });
    // Seven tabs do not fit one row of the narrow column: the tabs are laid
    // out as rows of buttons that follow the page control, each row taking
    // as many buttons, in order, as fit the column with their whole captions.
    MegaTabs->tabBar()->hide();
    // The hidden bar (the tab widget's focus proxy) takes no focus.
    MegaTabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    // With both the bar and the tab widget out of the focus chain, the keyboard reaches the
    // categories through the buttons alone.
    MegaTabs->setFocusPolicy(Qt::NoFocus);
    constexpr int kTabSpacing = 2;
    auto* tabRows = new QVBoxLayout;
    tabRows->setSpacing(kTabSpacing);
    const QMargins margins = v->contentsMargins();
    // The width a row may take. At the starting column width of 337 and margins of 9 on both sides
    // this is 319. Buttons 100, 110 and 120 wide then give 100, then 100 + 2 + 110 = 212, then 212
    // + 2 + 120 = 334, which is too much, so the third starts a new row.
    const int room = MegaTab->maximumWidth() - margins.left() - margins.right();
    QHBoxLayout* row = nullptr;
    int rowWidth = 0;
    auto* tabGroup = CategoryButtons = new QButtonGroup(page);
    for (int cat = 0; cat < kEffectCategoryCount; ++cat) {
        auto* b = new QToolButton(page);
        b->setText(QString::fromUtf8(kCategoryTabs[cat]));
        b->setCheckable(true);
        b->setAutoRaise(false);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The button's id is the category number, so idClicked can be fed straight into
        // setCurrentIndex.
        tabGroup->addButton(b, cat);
        const int width = b->sizeHint().width();
        // The first button opens a row because row is still null. A button wider than the whole
        // room still gets a row of its own.
        if (!row || rowWidth + kTabSpacing + width > room) {
            row = new QHBoxLayout;
            row->setSpacing(kTabSpacing);
            tabRows->addLayout(row);
            rowWidth = width;
        } else {
            rowWidth += kTabSpacing + width;
        }
        row->addWidget(b);
    }
    tabGroup->button(MegaTabs->currentIndex())->setChecked(true);
    // The two connections keep buttons and tabs in step without a loop: idClicked comes from a
    // user's click, and setChecked in the second connection does not raise it.
    connect(tabGroup, &QButtonGroup::idClicked, MegaTabs, &QTabWidget::setCurrentIndex);
    connect(MegaTabs, &QTabWidget::currentChanged, tabGroup, [tabGroup](int index) {
        if (QAbstractButton* b = tabGroup->button(index))
            b->setChecked(true);
    });
    v->addLayout(tabRows);
    v->addWidget(MegaTabs, 1);

    auto* buttons = new QHBoxLayout;
    OkFilter = new QPushButton(QStringLiteral("Просмотр"), page);
    OkButa = new QPushButton(QStringLiteral("OK"), page);
    NosButa = new QPushButton(QStringLiteral("Отмена"), page);
    sSpeedButton4 = new QToolButton(page);
    sSpeedButton4->setText(QStringLiteral("+"));
    sSpeedButton4->setToolTip(QStringLiteral("Сохранить эффект для комбинации"));
    // There is nothing to accept until a preview or a montage has succeeded, and those two enable
    // the button.
    OkButa->setEnabled(false);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in a
    // spin box or list would then click one of them.
    OkFilter->setAutoDefault(false);
    OkButa->setAutoDefault(false);
    NosButa->setAutoDefault(false);
    buttons->addWidget(OkFilter);
    buttons->addWidget(sSpeedButton4);
    buttons->addStretch();
    buttons->addWidget(OkButa);
    buttons->addWidget(NosButa);
    v->addLayout(buttons);
    connect(OkFilter, &QPushButton::clicked, this, [this] { OkFilterClick(); });
    // The names cross here: the OK button runs sSpeedButton4Click, while the "+" button called
    // sSpeedButton4 runs sButton30Click.
    connect(OkButa, &QPushButton::clicked, this, [this] { sSpeedButton4Click(); });
    connect(NosButa, &QPushButton::clicked, this, [this] { sSpeedButton3Click(); });
    connect(sSpeedButton4, &QToolButton::clicked, this, [this] { sButton30Click(); });
}

// Builds the photo montage page. Its widgets are not read until sButton6Click collects them, so
// most changes here have no effect until OK is pressed.
void TFormEffect::BuildMontagePage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    auto* tabs = new QTabWidget(page);
    auto* overlay = new QWidget(tabs);
    auto* o = new QVBoxLayout(overlay);
    MixMethod = new QComboBox(overlay);
    // The index of the chosen line is passed on as the MixMethod number, so the order of these
    // texts is part of the effect's parameters.
    MixMethod->addItems({QStringLiteral("Наклеивание на поверхность"), QStringLiteral("Цветное наклеивание"),
                         QStringLiteral("Непрозрачное наложение"), QStringLiteral("Мягкое наложение"),
                         QStringLiteral("Наложение тёмного"), QStringLiteral("Наложение светлого")});
    o->addWidget(MixMethod);
    o->addWidget(new QLabel(QStringLiteral("Прозрачность"), overlay));
    MixOp = new QSlider(Qt::Horizontal, overlay);
    MixOp->setRange(30, 200);
    MixOp->setValue(100);
    MixOp->setTickInterval(10);
    MixOp->setTickPosition(QSlider::TicksBelow);
    o->addWidget(MixOp);
    MixBlur = new QCheckBox(QStringLiteral("Размытие краёв фотографии"), overlay);
    MixBlur->setChecked(true);
    o->addWidget(MixBlur);
    o->addWidget(new QLabel(QStringLiteral("Поля фото"), overlay));
    MixPole = new QSlider(Qt::Horizontal, overlay);
    MixPole->setRange(0, 15);
    MixPole->setValue(3);
    o->addWidget(MixPole);
    MixLa = new QCheckBox(QStringLiteral("Светлые поля"), overlay);
    MixLa->setChecked(true);
    o->addWidget(MixLa);
    MixReady = new QRadioButton(QStringLiteral("Готовое"), overlay);
    MixFile = new QRadioButton(QStringLiteral("Из файла"), overlay);
    MixReady->setChecked(true);
    MixChoose = new QPushButton(QStringLiteral("Выбрать"), overlay);
    MixEdit = new QLineEdit(overlay);
    // The "ready" choice is checked before its toggled signal is connected, so the matching
    // disabled state of the file controls is set by hand here and on the button below.
    MixEdit->setEnabled(false);
    auto* pick = new QPushButton(QStringLiteral("..."), overlay);
    pick->setEnabled(false);
    pick->setAccessibleName(QStringLiteral("Выбрать файл"));
    auto* readyRow = new QHBoxLayout;
    readyRow->addWidget(MixReady);
    readyRow->addWidget(MixChoose);
    o->addLayout(readyRow);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(MixFile);
    fileRow->addWidget(MixEdit, 1);
    fileRow->addWidget(pick);
    o->addLayout(fileRow);
    // Watching one of the two radio buttons is enough: they exclude each other, so choosing the
    // file option switches this one off and sends toggled(false).
    connect(MixReady, &QRadioButton::toggled, this, [this, pick](bool ready) {
        MixChoose->setEnabled(ready);
        MixEdit->setEnabled(!ready);
        pick->setEnabled(!ready);
    });
    connect(MixChoose, &QPushButton::clicked, this, [this] { MixChooseClick(); });
    connect(pick, &QPushButton::clicked, this, [this] {
        const QString f = GetOpenFileName(this, QString(), QFileInfo(MixEdit->text()).path(),
                                          QStringLiteral("Image Files (%1)").arg(FormatPatterns(FinishedPictureFormats())));
        // An empty answer leaves the path already typed in place.
        if (!f.isEmpty())
            MixEdit->setText(f);
    });
    // Two lines as written, each wrapped again where the panel is narrower.
    auto* hint = new QLabel(QStringLiteral("По возможности следует выбирать фотографии,\nимеющие однотонные "
                                           "области и минимум деталей"),
                            overlay);
    hint->setWordWrap(true);
    o->addWidget(hint);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("ОК"), overlay);
    ok->setObjectName(QStringLiteral("sButton6"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), overlay);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    row->addWidget(ok);
    row->addWidget(cancel);
    o->addLayout(row);
    o->addStretch();
    connect(ok, &QPushButton::clicked, this, [this] { sButton6Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { sButton19Click(); });
    tabs->addTab(overlay, QStringLiteral("Наложение"));
    v->addWidget(tabs);
}

// ---- Opening ----------------------------------------------------------------------

void TFormEffect::PrepareForOpening()
{
    // Clears what an earlier opening may have left: the undo, redo and base pictures, the menu
    // captions and the flags.
    OkButa->setEnabled(false);
    UndoBmp.Delete();
    RedoBmp.Delete();
    BaseBmp.Delete();
    UndoM->setEnabled(false);
    RedoM->setEnabled(false);
    UndoM->setText(CAPTION_SM_UNDO);
    RedoM->setText(CAPTION_SM_REDO);
    // The next preview adds an entry to the chain instead of replacing one.
    efnew = true;
    m_pending = false;
    Imaga->Layers().Clear();
    // Without a main form the picture is empty; StartPreviewOne then returns at once and
    // OkFilterClick refuses to run.
    TBitmap32 picture = Main ? Main->ImgView->Bitmap() : TBitmap32();
    MakeOpaque(picture);  // the window works on a 24-bit copy
    // Kept untouched for the whole session, so that ReturnToOriginal can go back to it whatever
    // the effects did.
    m_original = picture;
    // With 1, ProcessFull hands over the picture shown here. With 0, it replays the chain on the
    // main form's picture.
    realfull = 1;
    MegaTab->setCurrentWidget(EffectsPage);
    BaseBmp = picture;
    ShowPicture(picture);
    // The mode texts follow the loaded language, each list keeping its choice;
    // every list with items but no selection gets its first one.
    for (int cat = 0; cat < kEffectCategoryCount; ++cat) {
        QComboBox* box = Modes[size_t(cat)];
        // Without the blocker a changed selection would call ModeChanged and draw thumbnails for a
        // category that may not be visible. StartPreviewOne below fills the visible one.
        const QSignalBlocker block(box);
        const QStringList texts = ModeTexts(cat);
        for (int i = 0; i < box->count() && i < texts.size(); ++i)
            box->setItemText(i, texts[i]);
        if (box->currentIndex() < 0 && box->count() > 0)
            box->setCurrentIndex(0);
    }
    StartPreviewOne();
    StatusPanels[0]->setText(MSG_THIS_EFFECT_USE);
    Chain.Entries.clear();
    // A new seed for this session's random effects; the recorded step keeps it.
    Rng.Random(1);
    // From here on a preview takes its random numbers from this seed and the entry's place in the
    // chain, not from Rng, which goes on serving the thumbnails.
    Chain.Seed = Rng.Seed;
    sSpeedButton4->setEnabled(true);
}

// Turns to a category without drawing its thumbnails, so callers follow it with StartPreviewOne. A
// number out of range is ignored.
void TFormEffect::SelectCategory(int category)
{
    if (category < 0 || category >= kEffectCategoryCount)
        return;
    {
        // The page still switches, but currentChanged stays silent. Otherwise the thumbnails would
        // be drawn for the old mode before StartIdxForSearch is applied.
        const QSignalBlocker block(MegaTabs);
        MegaTabs->setCurrentIndex(category);
    }
    // The connection that normally checks the matching button is silenced as well, so the button
    // is set directly.
    if (QAbstractButton* b = CategoryButtons->button(category))
        b->setChecked(true);
    // A mode requested in advance, with -1 for none. It is used once and then reset even if it
    // doesn't fit: a request for mode 4 in a category with four modes, 0 to 3, changes nothing and
    // is forgotten.
    if (StartIdxForSearch != -1) {
        QComboBox* box = Modes[size_t(category)];
        if (StartIdxForSearch >= 0 && StartIdxForSearch < box->count()) {
            const QSignalBlocker block(box);
            box->setCurrentIndex(StartIdxForSearch);
        }
        StartIdxForSearch = -1;
    }
}

// The fit depends on the viewport's real size, which is settled by the layout when the window is
// shown, so it is computed here and not in PrepareForOpening.
void TFormEffect::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    AdaptiveFit();
}

// ---- Thumbnails ----------------------------------------------------------------------

int TFormEffect::ShownCategory() const { return MegaTabs->currentIndex(); }

void TFormEffect::StartPreviewOne()
{
    // Every picture gets its thumbnails, however small: without them no
    // preset could be chosen and the preview had nothing to apply.
    if (Imaga->Bitmap().Empty())
        return;
    // Going through ModeChanged also raises the right page, so a mode with a parameter panel shows
    // that panel instead of thumbnails.
    ModeChanged(ShownCategory());
}

// Raises the page that belongs to the category's current mode and, when that is the thumbnail
// page, draws one thumbnail for each preset from BaseBmp.
void TFormEffect::ModeChanged(int category)
{
    if (category < 0 || category >= kEffectCategoryCount)
        return;
    const int mode = Modes[size_t(category)]->currentIndex();
    auto* stack = qobject_cast<QStackedWidget*>(Presets[size_t(category)]->parentWidget());
    const int page = PanelPage(category, mode);
    if (stack)
        stack->setCurrentIndex(page);
    if (page != 0)
        return;  // the list keeps its old content under the panel
    // With an unknown mode or no base picture the old thumbnails stay, because the list is cleared
    // further down.
    const TEffectMode* m = FindEffectMode(category, mode);
    QListWidget* list = Presets[size_t(category)];
    if (!m || BaseBmp.Empty())
        return;
    // The list about to be filled again gives the focus to the picture; a
    // control the user is on (the category row turned by the arrows) keeps it.
    if (QWidget* focus = QApplication::focusWidget(); focus && (focus == list || list->isAncestorOf(focus)))
        Imaga->setFocus();
    list->clear();
    // The picture is reduced once, and each variant starts from this same small picture, so the
    // presets do not pile up on one another.
    const TBitmap32 small = ThumbnailBase(BaseBmp);
    // The thumbnails follow the control values at this moment; the list is not redrawn when a
    // value changes later.
    const TEffectControls controls = ReadControls();
    TEffectRun run{controls, {}, Rng};
    for (int v = 0; v < m->Presets; ++v) {
        TBitmap32 thumb = small;
        ApplyEffectThumbnail(thumb, category, mode, v, run);
        MakeOpaque(thumb);
        // Giving the list as parent appends the item, so its row equals the preset number v.
        // CurrentEntry reads that row back as kind, which means the list must not be sorted or
        // filtered. The spoken name counts from 1.
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumb.ToQImage())), QString(), list);
        item->setSizeHint(QSize(kThumbSide + 8, kThumbSide + 8));
        item->setData(Qt::AccessibleTextRole, qv::PictureRowName(QStringLiteral("Вариант"), QString(), v + 1));
    }
    // Selects the last preset: with 9 presets this is row 8. With none it is -1, no selection.
    list->setCurrentRow(m->Presets - 1);
}

// ---- Preview, combination, OK, Cancel -------------------------------------------------

TEffectControls TFormEffect::ReadControls() const
{
    // Starts from the stored Controls, so a value without a widget read below keeps what it last
    // had.
    TEffectControls c = Controls;
    c.Blur.BlurVal = BlurVal->value();
    c.Blur.DeFoc = DeFoc->isChecked();
    c.Noise.NoiseLev = NoiseLev->value();
    c.Noise.Kind = NoiseB->isChecked() ? nkBlack : NoiseC->isChecked() ? nkColour : nkWhite;
    c.Mosaic.MosEl = MosEl->value();
    c.Mosaic.MosCont = MosCont->value();
    c.Mosaic.MosQ = MosQ->isChecked();
    c.Mosaic.MosR = MosR->isChecked();
    c.Mosaic.MosSe = MosSe->isChecked();
    c.Mosaic.MosAA = MosAA->isChecked();
    c.Mosaic.PodSvet = PodSvet->isChecked();
    c.Mosaic.CubPos = CubPos->value();
    // This is the composite list's mode even while another category is shown.
    c.CompModa = Modes[ecComposite]->currentIndex();
    Stylize->Read(c.Stylize);
    return c;
}

// The reverse of ReadControls, used after a replay. CompModa is stored in Controls, but the
// composite mode list is not turned to it.
void TFormEffect::WriteControls(const TEffectControls& c)
{
    Controls = c;
    BlurVal->setValue(c.Blur.BlurVal);
    DeFoc->setChecked(c.Blur.DeFoc);
    NoiseLev->setValue(c.Noise.NoiseLev);
    (c.Noise.Kind == nkBlack ? NoiseB : c.Noise.Kind == nkColour ? NoiseC : NoiseW)->setChecked(true);
    MosEl->setValue(c.Mosaic.MosEl);
    MosCont->setValue(c.Mosaic.MosCont);
    // Radio buttons of one group: none may end up checked, as the stored values say.
    auto* group = new QButtonGroup(this);
    // In an exclusive set Qt refuses to uncheck the checked button. The temporary group lifts that
    // rule so that all three can take their stored values, even all off; deleting it brings back
    // the usual exclusion among buttons of one parent.
    group->setExclusive(false);
    for (QRadioButton* b : {MosQ, MosR, MosSe})
        group->addButton(b);
    MosQ->setChecked(c.Mosaic.MosQ);
    MosR->setChecked(c.Mosaic.MosR);
    MosSe->setChecked(c.Mosaic.MosSe);
    delete group;
    MosAA->setChecked(c.Mosaic.MosAA);
    PodSvet->setChecked(c.Mosaic.PodSvet);
    CubPos->setValue(c.Mosaic.CubPos);
    Stylize->Write(c.Stylize);
}

// Collects the current choice as one chain entry. kind is -1 when no thumbnail is selected, and
// for a mode with a panel it is whatever row the hidden list still has.
TArtos TFormEffect::CurrentEntry() const
{
    TArtos e;
    e.cat = ShownCategory();
    e.subcat = Modes[size_t(e.cat)]->currentIndex();
    e.kind = Presets[size_t(e.cat)]->currentRow();
    e.process = AreaBox->currentIndex();
    // A tick left on a disabled box doesn't count. With the area set to the centre, for example,
    // the box is disabled and opas is false even if it was ticked before, while opas_level still
    // carries the slider's value.
    e.opas = OpasCheck->isChecked() && OpasCheck->isEnabled();
    e.opas_level = OpasBar->value();
    return e;
}

// Links an effect's progress reports to the bar. The callbacks hold this window's pointer, so the
// context must not outlive the window.
TEffectContext TFormEffect::FullSizeContext()
{
    TEffectContext ctx;
    ctx.Progress.Step = [this](int position, int maximum) {
        WAIT->show();
        // A maximum of 0 would turn QProgressBar into its endless busy display, so at least 1 is
        // used.
        WAIT->setRange(0, std::max(1, maximum));
        WAIT->setValue(position);
        // Paint the bar and keep the window alive; clicks wait for the end.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    ctx.Progress.Done = [this] {
        WAIT->setValue(0);
        WAIT->hide();
    };
    return ctx;
}

void TFormEffect::ReportError(const QString& text)
{
    MessageBox(this, text, CAPTION_ATTENTION, MB_OK | MB_ICONWARNING);
}

// Applies the current choice to a copy of BaseBmp and, on success, shows it and records it in the
// chain. Returns false when an effect is already running, when there is no picture or when the
// effect fails.
bool TFormEffect::OkFilterClick()
{
    if (m_busy || BaseBmp.Empty())
        return false;
    // Progress reports process events while the effect runs, so this method could be entered
    // again. The flag stops that, and sButton6Click respects it too.
    m_busy = true;
    OkFilter->setEnabled(false);
    const TArtos entry = CurrentEntry();
    // Runs before the controls are read, so a panel value it changes is picked up by this preview.
    if (entry.cat == ecStylize)
        Stylize->BeforePreview(entry.subcat);
    // Stored in the field and not just in a local, so later calls of ReadControls start from these
    // values. This holds even if the effect then fails.
    Controls = ReadControls();
    TBitmap32 picture = BaseBmp;
    TEffectResult r;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // A busy bar until the routine reports its rows (not every one does).
        WAIT->setRange(0, 0);
        WAIT->show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The generator of the place the entry takes in the chain, as its replay uses.
        const bool replaces = (!efnew || Chain.Full()) && !Chain.Entries.empty();
        TNoiseRandom rng = EffectEntryRandom(Chain.Seed, int(Chain.Entries.size()) - (replaces ? 1 : 0));
        r = ApplyChainEntry(picture, entry, Controls, FullSizeContext(), rng);
        QApplication::restoreOverrideCursor();
    }
    // Reset here as well, because the busy display was started before the effect and would stay if
    // the effect did not call Done.
    WAIT->setValue(0);
    WAIT->hide();
    OkFilter->setEnabled(true);
    m_busy = false;
    if (!r) {
        // The preview stays as it was before; nothing enters the chain.
        ReportError(r.Error);
        return false;
    }
    // The undo point is the base, so the chain it goes back to lacks the
    // entry this preview replaces or adds.
    TEffectChain before = Chain;
    if (!efnew && !before.Entries.empty())
        before.Entries.pop_back();
    // SaveTemp takes its undo picture from Imaga, so the base has to be shown first and the result
    // after it.
    ShowPicture(BaseBmp);
    SetUndoCaption(MSG_UNDO_EFFECT);
    SaveTemp(MSG_UNDO_EFFECT);
    // SaveTemp has just stored the full chain and efnew; both are overwritten here, so these two
    // lines must stay after it.
    m_undoChain = std::move(before);
    // After an undo the base contains no entry awaiting replacement, so the next preview has to
    // add one.
    m_undoEfnew = true;
    ShowPicture(picture);
    // A new entry only while there is room; a full chain's last entry is replaced.
    if ((!efnew || Chain.Full()) && !Chain.Entries.empty())
        Chain.Entries.pop_back();
    // SaveThisEffect: the entry with its category's parameters.
    Chain.Entries.push_back({entry, AddParametrsById(entry.cat, Controls)});
    // Until "+" is pressed, another preview counts as a new attempt at the same step and replaces
    // this entry.
    efnew = false;
    OkButa->setEnabled(true);
    sSpeedButton4->setEnabled(!Chain.Full());
    return true;
}

// Keeps the previewed step: the shown picture becomes the base, and the next preview adds an
// entry. With a full chain it does nothing. The thumbnails keep showing the old base until
// ModeChanged runs again.
void TFormEffect::sButton30Click()
{
    if (Chain.Full())
        return;
    BaseBmp = Imaga->Bitmap();
    efnew = true;
}

// Writes the result to the main form, either the shown picture or a replay of the chain, depending
// on realfull. Returns false without a main form or when the replay fails; the error text is
// handed out if the caller gave a place for it.
bool TFormEffect::ProcessFull(QString* error)
{
    if (!Main)
        return false;
    if (realfull == 1) {
        // The picture is already finished, so no effect runs again. This branch clears m_pending
        // itself, while after a replay that is left to the caller.
        Main->ImgView->Bitmap() = Imaga->Bitmap();
        Main->ImgView->Changed();
        SaveExtSpec(Main);
        m_pending = false;
        return true;
    }
    // A replay: the chain runs on the main picture at full size, the window unseen.
    TBitmap32 picture = Main->ImgView->Bitmap();
    MakeOpaque(picture);
    WaitPan->show();
    // The replay works with this local set of controls, and the set is written back to the widgets
    // afterwards, whether or not the replay succeeded.
    TEffectControls controls = ReadControls();
    const TEffectResult r = ReplayEffectChain(picture, Chain, controls, FullSizeContext(),
                                              [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    WaitPan->hide();
    WAIT->hide();
    WriteControls(controls);
    if (!r) {
        if (error)
            *error = r.Error;
        return false;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The main picture is replaced after the whole chain has succeeded, so a failed step leaves it
    // as it was.
    Main->ImgView->Bitmap() = picture;
    Main->ImgView->Changed();
    SaveExtSpec(Main);
    return true;
}

// The OK button. It writes back if a replay is asked for or an unsaved result is pending; after
// SaveAndStay nothing is pending, so the same picture isn't written twice. The window is accepted
// in either case, and the return value tells whether the writing worked.
bool TFormEffect::sSpeedButton4Click()
{
    bool ok = true;
    if (realfull == 0 || m_pending)
        ok = ProcessFull();
    UndoM->setEnabled(false);
    m_pending = false;
    accept();
    return ok;
}

// The Cancel button. The pending mark is dropped first, so the result is discarded without a
// question and the main picture stays as it is.
void TFormEffect::sSpeedButton3Click()
{
    m_pending = false;
    reject();
}

void TFormEffect::closeEvent(QCloseEvent* event)
{
    // The question is asked when SaveTemp has marked a change that was neither written back nor
    // discarded.
    if (m_pending) {
        const int answer =
            MessageBox(this, QStringLiteral("Применить данный эффект?"), CAPTION_ATTENTION, MB_YESNOCANCEL | MB_ICONQUESTION);
        // A message box closed without a choice counts as Cancel: the window stays open and
        // m_pending stays set, so the next attempt to close asks again.
        if (answer == mrCancel || answer == mrNone) {
            event->ignore();
            return;
        }
        if (answer == mrYes)
            ProcessFull();
        m_pending = false;
        setResult(answer == mrYes ? QDialog::Accepted : QDialog::Rejected);
    }
    QDialog::closeEvent(event);
}

void TFormEffect::keyPressEvent(QKeyEvent* event)
{
    // Escape goes through the close question like the close box.
    if (event->key() == Qt::Key_Escape) {
        // Not passed on, because QDialog's own handler answers Escape with reject().
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Opacity applies to the whole picture alone. Choosing a partial area disables the box but keeps
// its tick, so returning to index 0 brings the slider back as it was.
void TFormEffect::AreaBoxChange()
{
    const bool whole = AreaBox->currentIndex() == 0;
    OpasCheck->setEnabled(whole);
    OpasBar->setEnabled(whole && OpasCheck->isChecked());
}

// Applies the same rule as AreaBoxChange from the other side, when the box is clicked.
void TFormEffect::OpasCheckClick() { OpasBar->setEnabled(OpasCheck->isChecked() && OpasCheck->isEnabled()); }

// ---- View and undo ---------------------------------------------------------------------

void TFormEffect::ShowPicture(const TBitmap32& picture)
{
    // Changes the display alone. Callers that want the picture to be the start of the next preview
    // set BaseBmp themselves.
    Imaga->Bitmap() = picture;
    Imaga->Changed();
    UpdateStatus();
}

void TFormEffect::SetUndoCaption(const QString& undoCaption)
{
    // Remembered because the menu text changes later: UndoMClick derives the redo caption from it
    // and RedoMClick puts it back.
    m_undoCaption = undoCaption;
    UndoM->setEnabled(true);
    UndoM->setText(undoCaption);
}

// Makes the shown picture, the chain and efnew the undo point, so it must be called before the new
// picture is shown. There is one level: a second call overwrites the first point and withdraws any
// redo.
void TFormEffect::SaveTemp(const QString& undoCaption)
{
    // An empty caption leaves the undo item's text and state as they are.
    if (!undoCaption.isEmpty())
        SetUndoCaption(undoCaption);
    UndoBmp = Imaga->Bitmap();
    m_undoChain = Chain;
    m_undoEfnew = efnew;
    RedoM->setEnabled(false);
    RedoM->setText(CAPTION_SM_REDO);
    // Marks a result the main form doesn't have yet. closeEvent, SaveAndStay and
    // sSpeedButton4Click act on it.
    m_pending = true;
}

// Goes back to the undo point and stores the current state for redo. The test of the action's
// state matters when the method is called directly and not through the menu.
void TFormEffect::UndoMClick()
{
    if (!UndoM->isEnabled() || UndoBmp.Empty())
        return;
    RedoBmp = Imaga->Bitmap();
    // The chain follows the picture, so OK records what the picture shows.
    m_redoChain = std::exchange(Chain, m_undoChain);
    m_redoEfnew = std::exchange(efnew, m_undoEfnew);
    // The restored chain may have a different length, so whether "+" is allowed is decided anew.
    // RedoMClick does the same.
    sSpeedButton4->setEnabled(!Chain.Full());
    Imaga->Layers().Clear();
    BaseBmp = UndoBmp;
    ShowPicture(UndoBmp);
    UndoM->setEnabled(false);
    RedoM->setEnabled(true);
    // The step's name moves over whole, whatever the language calls undo.
    RedoM->setText(CAPTION_SM_REDO + QLatin1Char(' ') + AfterPrefix(m_undoCaption, CAPTION_SM_UNDO));
}

// The mirror of UndoMClick: the present picture, chain and efnew become the undo point again, and
// the undo item gets back the caption it had.
void TFormEffect::RedoMClick()
{
    if (!RedoM->isEnabled() || RedoBmp.Empty())
        return;
    UndoBmp = Imaga->Bitmap();
    m_undoChain = std::exchange(Chain, m_redoChain);
    m_undoEfnew = std::exchange(efnew, m_redoEfnew);
    sSpeedButton4->setEnabled(!Chain.Full());
    Imaga->Layers().Clear();
    BaseBmp = RedoBmp;
    ShowPicture(RedoBmp);
    RedoM->setEnabled(false);
    RedoM->setText(CAPTION_SM_REDO);
    UndoM->setEnabled(true);
    UndoM->setText(m_undoCaption);
}

void TFormEffect::ReturnToOriginal()
{
    if (m_original.Empty())
        return;
    SetUndoCaption(MSG_UNDO_BACK_TO_ORIGINAL);
    // Must precede the changes below, since it saves the shown picture and the chain that are
    // about to go. This makes the return itself undoable.
    SaveTemp(MSG_UNDO_BACK_TO_ORIGINAL);
    Imaga->Layers().Clear();
    BaseBmp = m_original;
    ShowPicture(m_original);
    // The chain described the effects now gone.
    Chain.Entries.clear();
    efnew = true;
    sSpeedButton4->setEnabled(true);
}

// Shows a picture that fits at 100% and shrinks a larger one; a small picture is not enlarged.
void TFormEffect::AdaptiveFit()
{
    const TBitmap32& b = Imaga->Bitmap();
    if (b.Empty())
        return;
    const QSize area = Imaga->viewport()->size();
    if (area.width() >= b.Width() && area.height() >= b.Height()) {
        Imaga->SetScale(1.0);
        return;
    }
    const double fit = std::min(double(area.width()) / b.Width(), double(area.height()) / b.Height());
    // The smaller ratio wins, less a hundredth to leave a narrow margin. A 1200 x 1000 picture in
    // a 600 x 400 viewport gives 0.5 and 0.4, so the scale is 0.39 and the picture takes 468 x
    // 390. The lower bound keeps the scale above zero for huge pictures.
    Imaga->SetScale(std::max(0.01, fit - 0.01));
}

// Copies the bitmap at its own size, whatever the zoom, and leaves the clipboard alone when there
// is no picture.
void TFormEffect::CopyToClipboard()
{
    if (!Imaga->Bitmap().Empty())
        QApplication::clipboard()->setImage(Imaga->Bitmap().ToQImage());
}

void TFormEffect::SaveAndStay()
{
    if (m_pending)
        ProcessFull();
    // Written back: a later close has nothing left to ask about.
    m_pending = false;
}

void TFormEffect::CloseWithoutSaving()
{
    m_pending = false;
    reject();
}

void TFormEffect::UpdateStatus()
{
    const TBitmap32& b = Imaga->Bitmap();
    // Without a picture the panels keep their last texts.
    if (b.Empty())
        return;
    StatusPanels[1]->setText(QStringLiteral("%1 x %2").arg(b.Width()).arg(b.Height()));
    // Rounded to whole percent: a scale of 0.394 shows as 39%.
    StatusPanels[2]->setText(QStringLiteral("%1%").arg(std::lround(Imaga->Scale() * 100)));
}

// ---- Montage page ------------------------------------------------------------------------

void TFormEffect::ShowMontagePage() { MegaTab->setCurrentWidget(MontagePage); }

// Lays the montage over a copy of BaseBmp with the page's settings. BaseBmp stays unchanged, so
// another press of OK starts from the same picture instead of adding to the last result. The
// montage gets an undo point but no entry in the chain.
bool TFormEffect::sButton6Click()
{
    if (BaseBmp.Empty() || m_busy)
        return false;
    TPictureMixParams p;
    p.MixMethod = MixMethod->currentIndex();
    p.MixOp = MixOp->value();
    p.MixBlur = MixBlur->isChecked();
    p.MixPole = MixPole->value();
    p.MixLa = MixLa->isChecked();
    p.MixReady = MixReady->isChecked();
    // The ready picture and the typed path come from different places but end in the same field. A
    // path is not checked here; a failure comes back through r.Error.
    p.PictureFile = p.MixReady ? MixPictureFile : MixEdit->text();
    TBitmap32 picture = BaseBmp;
    // Shared with OkFilterClick, because the progress callback processes events and neither
    // operation may start inside the other.
    m_busy = true;
    const TEffectResult r = ApplyPictureMix(picture, p, FullSizeContext());
    m_busy = false;
    WAIT->hide();
    if (!r) {
        ReportError(r.Error);
        return false;
    }
    // Puts the base on screen so that SaveTemp stores it as the undo picture, the same order as in
    // OkFilterClick.
    ShowPicture(BaseBmp);
    SaveTemp(MSG_UNDO_PHOTO_MONTAGE);
    ShowPicture(picture);
    OkButa->setEnabled(true);
    return true;
}

// Drops the layers and shows the base again, which removes an unkept montage from view. The undo
// point and m_pending are left alone.
void TFormEffect::sButton19Click()
{
    Imaga->Layers().Clear();
    if (!BaseBmp.Empty())
        ShowPicture(BaseBmp);
}

TFormEffect* FormEffect(TMainForm* mainForm)
{
    // One pointer for the whole program. QPointer turns null by itself when the window is
    // destroyed, so no stale address is handed to FormOfTheRun.
    static QPointer<TFormEffect> own;
    return FormOfTheRun<TFormEffect>("TFormEffect", own, mainForm);
}
