// Building the main window's areas: tool bar, client panel with the tool
// panel, the view, the photo bar and the start panel, side column and status
// bar.
#include <QEvent>
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "platform/widgets/SpokenNames.h"
#include "platform/widgets/TScrollColumn.h"
#include "platform/gr32/TImgView32.h"
#include "shell/Globals.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/TImageList.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/VQButton.h"
#include "shell/controls/ZoomSteps.h"
#include "shell/mainform/TMainForm.h"
#include "shell/mainform/TOtherMainForm.h"

namespace {

// The frame is owned by the given parent through Qt's parent chain, so callers never delete it.
// The object name matters beyond lookup: BuildStartPanel's style sheet picks its panel out by that
// name, so renaming a panel there drops its look without any error.
QFrame* MakePanel(QWidget* parent, const QString& name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    return panel;
}

// Cuts a strip of equally sized square pictures into an image list; a
// missing strip leaves the list empty (the buttons then show no picture).
TImageList* LoadStrip(const QString& fileName, int size, QObject* owner, const QString& name)
{
    auto* list = new TImageList(size, size, owner);
    list->setObjectName(name);
    const QPixmap strip(ProgramDir + QStringLiteral("Resources/Images/Tools/") + fileName);
    // Stops as soon as a whole picture no longer fits. A strip 100 pixels wide cut at size 32
    // gives pictures at 0, 32 and 64, and the last 4 pixels are ignored. A strip that failed to
    // load has width 0, so the loop body never runs.
    for (int x = 0; x + size <= strip.width(); x += size)
        list->Add(strip.copy(x, 0, size, size));
    return list;
}

// Shared by the photo bar and the side column's header. Arrow buttons pass an empty text and get
// their arrow from the caller afterwards. Auto-raise leaves the border undrawn until the mouse is
// over the button.
QToolButton* MakeFlatButton(QWidget* parent, const QString& name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    // Tab reaches the photo bar's buttons; a click leaves the focus alone.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// The margins of a control in a hand-laid row (set by the photo bar's
// layout rules, read when the row is laid out).
int MarginLeft(const QWidget* w) { return w->property("marginLeft").toInt(); }
// A control with no such property yields an invalid variant, which converts to 0, so an unset
// margin simply takes no room.
int MarginRight(const QWidget* w) { return w->property("marginRight").toInt(); }

}  // namespace

// The order of the steps matters. The menus come first because commands are looked up by name near
// the end, TLPanel must exist before the photo bar and the start panel are parented to it, and the
// view before the hint panel that floats on it. The event filters go on once the start panel is
// built, since the resize handling reads it.
void TMainForm::BuildWindow()
{
    setObjectName(QStringLiteral("MainForm"));
    BuildMenus();
    BuildToolBar();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralWidget"));
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Client panel: tool panel on the left, the view, the photo bar below.
    TLPanel = new QWidget(central);
    TLPanel->setObjectName(QStringLiteral("TLPanel"));
    auto* tl = new QGridLayout(TLPanel);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    CoolBar = new QWidget(TLPanel);
    CoolBar->setObjectName(QStringLiteral("CoolBar"));
    CoolBar->setAutoFillBackground(true);
    ImgView = new TImgView32(TLPanel);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    ImgView->SetBackground(QColor(0x80, 0x80, 0x80));
    ImgView->SetWheelZooms(true);
    tl->addWidget(CoolBar, 0, 0);
    tl->addWidget(ImgView, 0, 1);
    BuildPhotoBar();
    // Row 1 spans both columns, so the photo bar runs under the tool panel as well as under the
    // view.
    tl->addWidget(pnlImage, 1, 0, 1, 2);
    // Column 1 and row 0 take all the spare room, so growing the window enlarges the view while
    // the tool panel keeps its width and the photo bar its height.
    tl->setColumnStretch(1, 1);
    tl->setRowStretch(0, 1);

    // The tool panel's pictures in two sizes and three states.
    ToolNormalBigImgList = LoadStrip(QStringLiteral("ToolNormalBig.png"), 32, this, QStringLiteral("ToolNormalBigImgList"));
    ToolMoveBigImgList = LoadStrip(QStringLiteral("ToolMoveBig.png"), 32, this, QStringLiteral("ToolMoveBigImgList"));
    ToolDownBigImgList = LoadStrip(QStringLiteral("ToolDownBig.png"), 32, this, QStringLiteral("ToolDownBigImgList"));
    ToolNormalSmallImgList =
        LoadStrip(QStringLiteral("ToolNormalSmall.png"), 24, this, QStringLiteral("ToolNormalSmallImgList"));
    ToolMoveSmallImgList = LoadStrip(QStringLiteral("ToolMoveSmall.png"), 24, this, QStringLiteral("ToolMoveSmallImgList"));
    ToolDownSmallImgList = LoadStrip(QStringLiteral("ToolDownSmall.png"), 24, this, QStringLiteral("ToolDownSmallImgList"));

    // Pairs the address of a member pointer with the texts for it. The loop below creates the
    // button and writes it back through that address, so a new tool needs a member and one line in
    // the table.
    struct Tool {
        TImageButtonIndex** field;
        const char* name;
        const char* hint;
    };
    const Tool tools[] = {
        {&mtArrow, "mtArrow", "Просмотр"},        {&mtHand, "mtHand", "Навигация"},
        {&mtZoom, "mtZoom", "Лупа"},              {&BtBrush, "BtBrush", "Кисть"},
        {&btBluren, "btBluren", "Размытие"},      {&btSharpen, "btSharpen", "Резкость"},
        {&btStamp, "btStamp", "Штамп"},           {&btContrast, "btContrast", "Контраст"},
        {&BtLight, "BtLight", "Осветление"},      {&BtDark, "BtDark", "Затемнение"},
        {&btSat, "btSat", "Насыщенность"},        {&btColorize, "btColorize", "Перекрашивание"},
        {&btLastik, "btLastik", "Кисть отмены"},  {&BtCrop, "BtCrop", "Кадрирование"},
    };
    for (const Tool& t : tools) {
        auto* b = new TImageButtonIndex(CoolBar);
        b->setObjectName(QString::fromLatin1(t.name));
        // The tooltip stays empty on purpose of the "hint" property: the text is kept there
        // instead, so Qt pops up no tooltip of its own for a tool.
        b->setToolTip(QString());
        b->setProperty("hint", QString::fromUtf8(t.hint));
        // Said as a tool: a side panel's "Просмотр" button or "Контраст"
        // slider is another thing of the same window.
        b->setAccessibleName(QStringLiteral("Инструмент «%1»").arg(QString::fromUtf8(t.hint)));
        b->setProperty(TImageButton::kLatches, true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::TabFocus);
        // Tools without a command stay disabled until their subsystem binds them.
        b->setEnabled(false);
        *t.field = b;
    }
    // Same scheme as the tool table: the loop stores its separators in the three members through
    // their addresses, while the object names count from 1.
    QFrame** splitters[3] = {&SplitterCool1, &SplitterCool2, &SplitterCool3};
    for (int i = 0; i < 3; ++i) {
        auto* s = new QFrame(CoolBar);
        s->setObjectName(QStringLiteral("SplitterCool%1").arg(i + 1));
        s->setFrameShape(QFrame::HLine);
        s->setFrameShadow(QFrame::Sunken);
        *splitters[i] = s;
    }

    // The hint panel floats over the view's left edge.
    ToolBarHintPnl = new QWidget(ImgView);
    ToolBarHintPnl->setObjectName(QStringLiteral("ToolBarHintPnl"));
    auto* hintLayout = new QHBoxLayout(ToolBarHintPnl);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    ToolHintLbl = new QLabel(ToolBarHintPnl);
    ToolHintLbl->setObjectName(QStringLiteral("ToolHintLbl"));
    ToolHintLbl->setAlignment(Qt::AlignCenter);
    ToolHintLbl->setStyleSheet(QStringLiteral("QLabel { background: #5999CC; color: white; padding: 0 10px; }"));
    hintLayout->addWidget(ToolHintLbl);
    ToolBarHintPnl->hide();

    // The start panel floats over the client panel, centred by TLPanelResize,
    // so it never forces a minimum window size; where the client panel is
    // lower than it (a netbook at a larger font) it scrolls.
    BuildStartPanel();
    // These filters lead to eventFilter, where a resize of TLPanel ends in TLPanelResize. That
    // method uses ActionPanel and ActionScroll without a null test, so the filters must not be
    // installed before BuildStartPanel has made them.
    TLPanel->installEventFilter(this);
    CoolBar->installEventFilter(this);
    pnlImage->installEventFilter(this);
    row->addWidget(TLPanel, 1);

    BuildSideColumn();
    row->addWidget(SidePanel);
    setCentralWidget(central);

    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusBar1_%1").arg(i));
        StatusPanels[i]->setContentsMargins(6, 0, 6, 0);
        // Stretch factors 3, 1 and 1 give the first field about three fifths of the row and the
        // other two a fifth apiece.
        statusBar()->addWidget(StatusPanels[i], i == 0 ? 3 : 1);
    }
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    // "Сглаживать при просмотре" in the View menu, with its hidden twin.
    MIInterpolate = new QAction(QStringLiteral("Сглаживать при просмотре"), this);
    MIInterpolate->setObjectName(QStringLiteral("MIInterpolate"));
    MIInterpolate->setCheckable(true);
    // The item goes in just before N11. If that command is not found, Qt appends to the end of the
    // menu when given a null position. If the menu itself is missing, the action still exists as a
    // child of the window, so MIInterpolate stays usable.
    if (QMenu* view = Menu(QStringLiteral("N9")))
        view->insertAction(Command(QStringLiteral("N11")), MIInterpolate);
    ImageInterpolate = new QCheckBox(QStringLiteral("Сглаживание"), pnlImage);
    ImageInterpolate->setObjectName(QStringLiteral("ImageInterpolate"));
    ImageInterpolate->setChecked(true);
    // An explicit hide is needed: a child that was never hidden by hand would appear as soon as
    // pnlImage is shown.
    ImageInterpolate->hide();
}

// Creates the bar's controls without giving most of them a place; LayoutScalePanels positions them
// when the bar is resized. It must run after TLPanel exists and before BuildWindow puts pnlImage
// into the grid.
void TMainForm::BuildPhotoBar()
{
    pnlImage = new QWidget(TLPanel);
    pnlImage->setObjectName(QStringLiteral("pnlImage"));
    pnlImage->setFixedHeight(42);
    pnlImage->setAutoFillBackground(true);

    DelCurrentPhotoBtn = new QPushButton(QStringLiteral("Удалить фото"), pnlImage);
    DelCurrentPhotoBtn->setObjectName(QStringLiteral("DelCurrentPhotoBtn"));
    DelCurrentPhotoBtn->setToolTip(QStringLiteral("Удалить текущее фото в корзину"));
    DelCurrentPhotoBtn->setFocusPolicy(Qt::TabFocus);
    DelCurrentPhotoBtn->setEnabled(false);

    PanelNexPhoto = new QWidget(pnlImage);
    PanelNexPhoto->setObjectName(QStringLiteral("PanelNexPhoto"));
    auto* nav = new QHBoxLayout(PanelNexPhoto);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(4);
    OpenPrevPhotoBtn = MakeFlatButton(PanelNexPhoto, QStringLiteral("OpenPrevPhotoBtn"), QString(),
                                      QStringLiteral("Предыдущее фото"));
    OpenPrevPhotoBtn->setArrowType(Qt::LeftArrow);
    OpenNextPhotoBtn = MakeFlatButton(PanelNexPhoto, QStringLiteral("OpenNextPhotoBtn"), QString(),
                                      QStringLiteral("Следующее фото"));
    OpenNextPhotoBtn->setArrowType(Qt::RightArrow);
    for (QToolButton* b : {OpenPrevPhotoBtn, OpenNextPhotoBtn}) {
        b->setFixedSize(34, 30);
        b->setEnabled(false);
        nav->addWidget(b);
    }
    // Matches the layout inside: two buttons of 34 plus the spacing of 4 make 72. Changing a
    // button's size or the spacing means changing this too.
    PanelNexPhoto->setFixedSize(72, 30);

    LeftScalePanel = new QWidget(pnlImage);
    LeftScalePanel->setObjectName(QStringLiteral("LeftScalePanel"));
    FitButton = MakeFlatButton(LeftScalePanel, QStringLiteral("FitButton"), QStringLiteral("Уместить"),
                               QStringLiteral("Уместить страницу в окне"));
    Scale100Button = MakeFlatButton(LeftScalePanel, QStringLiteral("Scale100Button"), QStringLiteral("100%"),
                                    QStringLiteral("Масштаб 100%"));
    // Both buttons can stay pressed, but no exclusive group ties them together, so checking one
    // does not release the other by itself.
    for (QToolButton* b : {FitButton, Scale100Button}) {
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }

    RightScalePanel = new QWidget(pnlImage);
    RightScalePanel->setObjectName(QStringLiteral("RightScalePanel"));
    ScaleLbl = new QLabel(QStringLiteral("Масштаб:"), RightScalePanel);
    ScaleLbl->setObjectName(QStringLiteral("ScaleLbl"));
    ScaleLabel = new QLabel(QStringLiteral("100%"), RightScalePanel);
    ScaleLabel->setObjectName(QStringLiteral("ScaleLabel"));
    ScaleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ScaleDownButton = MakeFlatButton(RightScalePanel, QStringLiteral("ScaleDownButton"), QStringLiteral("−"),
                                     QStringLiteral("Уменьшить масштаб"));
    ScaleUpButton = MakeFlatButton(RightScalePanel, QStringLiteral("ScaleUpButton"), QStringLiteral("+"),
                                   QStringLiteral("Увеличить масштаб"));
    for (QToolButton* b : {ScaleDownButton, ScaleUpButton}) {
        QFont f = b->font();
        f.setPointSizeF(f.pointSizeF() * 1.4);
        f.setBold(true);
        b->setFont(f);
    }
    ScaleTrackBar = new TSlimTrackBar(Qt::Horizontal, RightScalePanel);
    ScaleTrackBar->setObjectName(QStringLiteral("ScaleTrackBar"));
    ScaleTrackBar->setFocusPolicy(Qt::TabFocus);
    // The slider counts positions from 1 to 26 and starts at 13; its position is not a percentage.
    // The percentage text is kept in ScaleLabel.
    ScaleTrackBar->SetMin(1);
    ScaleTrackBar->SetMax(26);
    ScaleTrackBar->SetPosition(13);
    ScaleTrackBar->setAccessibleName(QStringLiteral("Масштаб"));
    qv::SpeakValueFrom(ScaleTrackBar, ScaleLabel, QList<int>(ZoomSteps.begin(), ZoomSteps.end()));
    Scale100Button->setAccessibleName(QStringLiteral("Масштаб 100%"));
    pnlImage->hide();
}

// Lays out the photo bar by the margins its layout rule gave each control
// (the right zoom panel at its present width, its hidden parts left out):
// the delete button at the left, the two zoom panels at the right, and the
// previous/next panel wherever SetPanelNexPhotoSize put it.
void TMainForm::LayoutScalePanels()
{
    const int h = pnlImage->height();
    const int bh = 30;
    // Centres the row vertically: with the bar's height of 42 and controls of 30, the top is 6.
    const int by = (h - bh) / 2;
    DelCurrentPhotoBtn->setGeometry(4, by, DelCurrentPhotoBtn->width(), bh);

    const int rw = RightScalePanel->width();
    // The panel's width is taken as it stands and anchored 4 pixels from the right edge. In a bar
    // 1000 wide, a panel of 300 starts at 696.
    RightScalePanel->setGeometry(pnlImage->width() - rw - 4, 0, rw, h);
    int x = 0;
    // Controls a narrow bar hid take no room.
    const auto place = [&](QWidget* w, int width) {
        // Tests isHidden rather than isVisible, because isVisible is also false while a parent is
        // hidden. With that test, a layout done before the bar is shown would leave every control
        // out.
        if (w->isHidden())
            return;
        x += MarginLeft(w);
        w->setGeometry(x, (h - bh) / 2, width, bh);
        // The running position x is shared by all the calls. Starting at 0 with a left margin of
        // 5, a width of 28 and a right margin of 3, the control sits at 5 and the next one is
        // measured from 36.
        x += width + MarginRight(w);
    };
    place(ScaleLbl, ScaleLbl->sizeHint().width());
    // Measured for a fixed text of four digits and the percent sign, not for the current one, so
    // the controls after the label do not shift as the zoom value gains or loses digits.
    place(ScaleLabel, ScaleLabel->fontMetrics().horizontalAdvance(QStringLiteral("1200%")) + 2);
    place(ScaleDownButton, 28);
    const int upWidth = 28;
    // From here the row is laid out from the right edge: the plus button is pinned there and the
    // slider fills what is left. With a panel of 300, no margins and x at 150, the button starts
    // at 272 and the slider gets 122.
    const int upLeft = rw - MarginRight(ScaleUpButton) - upWidth;
    const int trackLeft = x + MarginLeft(ScaleTrackBar);
    const int trackRight = upLeft - MarginLeft(ScaleUpButton) - MarginRight(ScaleTrackBar);
    // The lower bound of 10 keeps the width positive when a narrow panel leaves no gap, or a
    // negative one, between the two buttons.
    ScaleTrackBar->setGeometry(trackLeft, (h - 24) / 2, std::max(10, trackRight - trackLeft), 24);
    // Without the slider there is nothing to fill the gap, so the plus button moves up next to the
    // controls already placed instead of staying at the far edge.
    ScaleUpButton->setGeometry(ScaleTrackBar->isHidden() ? x + MarginLeft(ScaleUpButton) : upLeft, by, upWidth, bh);

    // Restarts the running position for the left zoom panel. After the two calls it holds the
    // total width of the shown buttons and serves as the panel's own width; with both hidden it is
    // 0 and the panel takes no room.
    x = 0;
    place(FitButton, FitButton->sizeHint().width() + 8);
    place(Scale100Button, Scale100Button->sizeHint().width() + 8);
    // The left zoom panel ends exactly where the right one begins. When the right one is hidden,
    // the left takes over its place, with the same gap of 4 at the edge.
    const int rightStart = RightScalePanel->isHidden() ? pnlImage->width() - 4 : RightScalePanel->x();
    LeftScalePanel->setGeometry(rightStart - x, 0, x, h);
    PanelNexPhoto->move(PanelNexPhoto->x(), (h - PanelNexPhoto->height()) / 2);
}

// Everything inside the panel has fixed coordinates, so it does not adapt to the window;
// TLPanelResize sizes and moves the scroll area around it instead. Whether it is shown is decided
// by SetVisibleActionPanel.
void TMainForm::BuildStartPanel()
{
    // The start panel: four big buttons, the recent photos and the search box.
    ActionPanel = MakePanel(TLPanel, QStringLiteral("ActionPanel"));
    ActionPanel->setFixedSize(616, 601);
    ActionScroll = new TScrollColumn(ActionPanel, TLPanel);
    ActionScroll->setObjectName(QStringLiteral("ActionScroll"));
    // A screen narrower than the panel as well scrolls it from side to side.
    ActionScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The selector names the panel because QLabel is itself a QFrame: a plain QFrame rule would
    // draw the border and rounded corners around the captions and recent photos too.
    ActionPanel->setStyleSheet(QStringLiteral(
        "QFrame#ActionPanel { background: #fbfbfb; border: 1px solid #d4d8de; border-radius: 8px; }"
        // Its captions are dark on its own light background under any palette.
        "QFrame#ActionPanel QLabel { color: #202020; }"));
    SubActionPanel = new QWidget(ActionPanel);
    SubActionPanel->setObjectName(QStringLiteral("SubActionPanel"));
    // Centred in the panel: 68 + 480 + 68 is the width of 616, and 62 + 477 + 62 the height of
    // 601.
    SubActionPanel->setGeometry(68, 62, 480, 477);

    // The member is typed as a plain QPushButton, so the second caption and the picture have to be
    // set through the loop's own pointer before the button is stored.
    struct Big {
        QPushButton** field;
        const char* name;
        const char* caption;
        const char* caption2;
        const char* picture;
        int top;
    };
    // The tops are 76 apart, a button of 65 plus a gap of 11. The last one ends at 313, just above
    // the recent photos' caption at 326, so a fifth button would need the lower half moved down.
    const Big buttons[] = {
        {&NewButton2, "NewButton2", "Открыть фотографию", "Откройте фото с диска, чтобы начать работу", "Open", 20},
        {&OpenButton2, "OpenButton2", "Обработать фотографию", "Все функции обработки в одном каталоге", "Process", 96},
        {&VQButton1, "VQButton1", "Создать изделие из фото", "Открытки, календари, коллажи", "Create", 172},
        {&VQButton2, "VQButton2", "Печать фотографий ", "Фотографии нужного размера на бумаге", "Print", 248},
    };
    for (const Big& b : buttons) {
        auto* button = new TVQButton(SubActionPanel);
        button->setObjectName(QString::fromLatin1(b.name));
        button->SetCaption(QString::fromUtf8(b.caption));
        button->SetCaption2(QString::fromUtf8(b.caption2));
        button->SetPicture(QPixmap(ProgramDir + QStringLiteral("Resources/Images/Start/") +
                                   QLatin1String(b.picture) + QStringLiteral(".png")));
        button->setGeometry(16, b.top, 449, 65);
        button->setCursor(Qt::PointingHandCursor);
        button->setEnabled(false);
        *b.field = button;
    }

    OldProjectsLabel = new QLabel(QStringLiteral("Недавние фото:"), SubActionPanel);
    OldProjectsLabel->setObjectName(QStringLiteral("OldProjectsLabel"));
    OldProjectsLabel->setGeometry(16, 326, 155, 16);
    // Left edges within SubActionPanel for boxes 50 wide. The last box ends at 462, the same right
    // edge that the link below keeps.
    const int lefts[6] = {13, 93, 173, 254, 334, 412};
    for (int i = 0; i < 6; ++i) {
        Recent[i] = new QLabel(SubActionPanel);
        Recent[i]->setObjectName(QStringLiteral("Recent%1").arg(i + 1));
        Recent[i]->setGeometry(lefts[i], 353, 50, 50);
        Recent[i]->setFrameShape(QFrame::StyledPanel);
    }
    OldProjectLabel4 = new QLabel(QStringLiteral("<u>Показать больше недавних фотографий</u>"), SubActionPanel);
    OldProjectLabel4->setObjectName(QStringLiteral("OldProjectLabel4"));
    // Right edge as designed; wider when the font needs more room.
    const int linkWidth = std::max(239, OldProjectLabel4->sizeHint().width());
    // The left edge moves so that the right one stays at 462. A link that needs 300 pixels starts
    // at 162 instead of 223.
    OldProjectLabel4->setGeometry(223 + 239 - linkWidth, 411, linkWidth, std::max(16, OldProjectLabel4->sizeHint().height()));
    OldProjectLabel4->setStyleSheet(QStringLiteral("color: blue"));

    PanelSearch = new QWidget(SubActionPanel);
    PanelSearch->setObjectName(QStringLiteral("PanelSearch"));
    // Leaves 6 pixels on both sides and below: 480 - 12 is the width of 468, and the top comes to
    // 439. GetBlockProcess and SetLongProcessStarted later talk to this widget through dynamic
    // properties.
    PanelSearch->setGeometry(6, 477 - 6 - 32, 468, 32);
}

// Stacks two parts in a column of fixed width: the history and scenario tabs on top, and below
// them a scroll area holding the panels of the single functions. BuildWindow adds the finished
// column to the right of the client panel.
void TMainForm::BuildSideColumn()
{
    SidePanel = new QWidget(this);
    SidePanel->setObjectName(QStringLiteral("SidePanel"));
    SidePanel->setFixedWidth(350);
    auto* column = new QVBoxLayout(SidePanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    TopSidePanel = new QWidget(SidePanel);
    TopSidePanel->setObjectName(QStringLiteral("TopSidePanel"));
    TopSidePanel->setFixedHeight(187);
    auto* top = new QVBoxLayout(TopSidePanel);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);

    // The header: a title section and a section that collapses the panel.
    HeaderControlTopSidePanel = new QWidget(TopSidePanel);
    HeaderControlTopSidePanel->setObjectName(QStringLiteral("HeaderControlTopSidePanel"));
    HeaderControlTopSidePanel->setFixedHeight(25);
    auto* header = new QHBoxLayout(HeaderControlTopSidePanel);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    HeaderTopSideTitle = MakeFlatButton(HeaderControlTopSidePanel, QStringLiteral("HeaderTopSideTitle"),
                                        QStringLiteral("История и сценарии"), QString());
    HeaderTopSideTitle->setFixedWidth(300);
    HeaderTopSideTitle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    HeaderTopSideTitle->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding-left: 6px; font-weight: bold; }"));
    HeaderTopSideTitle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    HeaderTopSideToggle = MakeFlatButton(HeaderControlTopSidePanel, QStringLiteral("HeaderTopSideToggle"),
                                         QString(), QString());
    HeaderTopSideToggle->setArrowType(Qt::UpArrow);
    HeaderTopSideToggle->setAccessibleName(QStringLiteral("Свернуть или развернуть панель истории и сценариев"));
    HeaderTopSideToggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    header->addWidget(HeaderTopSideTitle);
    header->addWidget(HeaderTopSideToggle);
    connect(HeaderTopSideTitle, &QToolButton::clicked, this, &TMainForm::HeaderControlTopSidePanelSectionClick);
    connect(HeaderTopSideToggle, &QToolButton::clicked, this, &TMainForm::HeaderControlTopSidePanelSectionClick);
    top->addWidget(HeaderControlTopSidePanel);

    NavigationMacrosPC = new QTabWidget(TopSidePanel);
    NavigationMacrosPC->setObjectName(QStringLiteral("NavigationMacrosPC"));
    Imagos = new QWidget(NavigationMacrosPC);
    Imagos->setObjectName(QStringLiteral("Imagos"));
    auto* hist = new QVBoxLayout(Imagos);
    hist->setContentsMargins(0, 0, 0, 0);
    HList = new QListWidget(Imagos);
    HList->setObjectName(QStringLiteral("HList"));
    hist->addWidget(HList);
    NavigationMacrosPC->addTab(Imagos, QStringLiteral("История"));
    MacrosTS = new QWidget(NavigationMacrosPC);
    MacrosTS->setObjectName(QStringLiteral("MacrosTS"));
    NavigationMacrosPC->addTab(MacrosTS, QStringLiteral("Сценарии"));
    top->addWidget(NavigationMacrosPC);
    column->addWidget(TopSidePanel);
    // Connected after both tabs are added, because adding the first tab to an empty tab widget
    // already signals a change of page. The handler would otherwise run in the middle of building.
    connect(NavigationMacrosPC, &QTabWidget::currentChanged, this, [this](int) {
        NavigationMacrosPC->show();
        // The header takes 25 of either height, which leaves 162 for the history page and 242 for
        // the scenarios. The call to show above brings the tabs back if they were hidden when the
        // page changes.
        TopSidePanel->setFixedHeight(NavigationMacrosPC->currentWidget() == MacrosTS ? 267 : 187);
    });

    ScrollBox1 = new QScrollArea(SidePanel);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setWidgetResizable(true);
    // The column only holds the panels: Tab goes to their controls, never to
    // the column itself (an empty box while no panel is open).
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    ScrollBoxContent = new QWidget(ScrollBox1);
    ScrollBoxContent->setObjectName(QStringLiteral("ScrollBoxContent"));
    auto* panels = new QVBoxLayout(ScrollBoxContent);
    // The column has no horizontal scroll bar: the panels get the width
    // left beside the vertical one and lay out for it, never wider.
    ScrollBoxContent->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panels->setSizeConstraint(QLayout::SetNoConstraint);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(0);
    StartPanel = MakePanel(ScrollBoxContent, QStringLiteral("StartPanel"));
    StartPanel->setFixedHeight(273);
    panels->addWidget(StartPanel);
    // This panel is not entered through RegisterSidePanel here, and CloseOtherPanels hides it by a
    // test of its own after going through the registered ones.
    StartPanel->hide();

    // The edit panel: its pages come with the corrections; the frame keeps
    // its heights and the crop page's button strip.
    EditPanel = MakePanel(ScrollBoxContent, QStringLiteral("EditPanel"));
    EditPanel->setFixedHeight(235);
    auto* edit = new QVBoxLayout(EditPanel);
    edit->setContentsMargins(0, 0, 0, 0);
    edit->setSpacing(0);
    auto* editHeader = new QLabel(QStringLiteral("Редактирование"), EditPanel);
    editHeader->setObjectName(QStringLiteral("HeaderControlEditPanel"));
    editHeader->setFixedHeight(25);
    editHeader->setContentsMargins(6, 0, 6, 0);
    editHeader->setStyleSheet(QStringLiteral("font-weight: bold"));
    edit->addWidget(editHeader);
    EditMTab = new QTabWidget(EditPanel);
    EditMTab->setObjectName(QStringLiteral("EditMTab"));
    // Comes to 146. With the header of 25 and the button strip of 40 that makes 211 of the panel's
    // 235; the stretch takes the remainder and keeps the strip at the bottom.
    EditMTab->setFixedHeight(235 - 89);
    edit->addWidget(EditMTab);
    edit->addStretch(1);
    EditPnlBtns = new QWidget(EditPanel);
    EditPnlBtns->setObjectName(QStringLiteral("EditPnlBtns"));
    EditPnlBtns->setFixedHeight(40);
    edit->addWidget(EditPnlBtns);
    CropPnlBtn = new QWidget(EditPanel);
    CropPnlBtn->setObjectName(QStringLiteral("CropPnlBtn"));
    // Holds the size row of 41 and a button row with the remaining 33, which is just enough for
    // the reset button: it starts at 1 and is 32 high.
    CropPnlBtn->setFixedHeight(74);
    auto* crop = new QVBoxLayout(CropPnlBtn);
    crop->setContentsMargins(0, 0, 0, 0);
    crop->setSpacing(0);
    CropSizeSidePnl = new QWidget(CropPnlBtn);
    CropSizeSidePnl->setObjectName(QStringLiteral("CropSizeSidePnl"));
    CropSizeSidePnl->setFixedHeight(41);
    CropWidthLbl = new QLabel(QStringLiteral("Ширина:"), CropSizeSidePnl);
    CropWidthLbl->setObjectName(QStringLiteral("CropWidthLbl"));
    CropHeightLbl = new QLabel(QStringLiteral("Высота:"), CropSizeSidePnl);
    CropHeightLbl->setObjectName(QStringLiteral("CropHeightLbl"));
    CropWidthEdit = new QSpinBox(CropSizeSidePnl);
    CropWidthEdit->setObjectName(QStringLiteral("CropWidthEdit"));
    CropHeightEdit = new QSpinBox(CropSizeSidePnl);
    CropHeightEdit->setObjectName(QStringLiteral("CropHeightEdit"));
    for (QSpinBox* e : {CropWidthEdit, CropHeightEdit}) {
        // A spin box stops at 99 unless told otherwise, too little for a size in pixels. The lower
        // limit of 1 keeps a zero width or height from being entered.
        e->setRange(1, 100000);
        // This row has no layout, so the fields and labels get their sizes here. Their places are
        // left to ResizeCropPanelSides, which eventFilter calls when the row is resized.
        e->resize(72, 24);
    }
    for (QLabel* l : {CropWidthLbl, CropHeightLbl})
        l->resize(l->sizeHint());
    CropSizeSidePnl->installEventFilter(this);
    crop->addWidget(CropSizeSidePnl);
    auto* cropButtons = new QWidget(CropPnlBtn);
    cropButtons->setObjectName(QStringLiteral("CropBtnRow"));
    CropResetBtn = new QPushButton(QStringLiteral("Сбросить"), cropButtons);
    CropResetBtn->setObjectName(QStringLiteral("CropResetBtn"));
    CropResetBtn->setFlat(true);
    // A flat button draws no focus of its own: it gets a frame while it has it.
    CropResetBtn->setStyleSheet(QStringLiteral("QPushButton:focus { border: 1px solid palette(highlight); border-radius: 3px; }"));
    CropResetBtn->setGeometry(8, 1, 100, 32);
    crop->addWidget(cropButtons, 1);
    edit->addWidget(CropPnlBtn);
    CropPnlBtn->hide();
    panels->addWidget(EditPanel);
    EditPanel->hide();
    // The stretch sits before the last two widgets, so the panels above stay packed at the top
    // while pnlBitmapLayer and the progress bar are pushed to the bottom of the column.
    panels->addStretch(1);

    pnlBitmapLayer = new QWidget(ScrollBoxContent);
    pnlBitmapLayer->setObjectName(QStringLiteral("pnlBitmapLayer"));
    pnlBitmapLayer->hide();
    panels->addWidget(pnlBitmapLayer);
    Waita = new QProgressBar(ScrollBoxContent);
    Waita->setObjectName(QStringLiteral("Waita"));
    // Shown under the panels between operations with nothing to report: it
    // then draws no box of its own, only the chunk of a running task.
    Waita->setTextVisible(false);
    Waita->setFixedHeight(8);
    Waita->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                        "QProgressBar::chunk { background: palette(highlight); }"));
    Waita->hide();
    panels->addWidget(Waita);
    // Done once the content has its layout and children: QScrollArea expects the layout to be in
    // place when it takes over the widget.
    ScrollBox1->setWidget(ScrollBoxContent);
    // The viewport is watched, not the scroll area, because it also changes size when the vertical
    // scroll bar comes or goes while the area itself keeps its size.
    ScrollBox1->viewport()->installEventFilter(this);
    column->addWidget(ScrollBox1, 1);
}

// False as well while the view has not been created, so UpdateComponents can ask at any time.
bool TMainForm::HasPicture() const { return ImgView && !ImgView->Bitmap().Empty(); }

// Switches between two exclusive states of the window: the start panel alone, or the view with its
// tool bar, tool panel and side column.
void TMainForm::SetVisibleActionPanel(bool value)
{
    ActionScroll->setVisible(value);
    ActionPanel->setVisible(value);
    if (value) {
        ActionScroll->raise();
        // Must follow the two setVisible calls, because the placing is skipped while ActionPanel
        // is not visible.
        TLPanelResize();
    }
    SidePanel->setVisible(!value);
    CoolBar2->setVisible(!value);
    // A tool panel switched off through ToolPanelHidden stays off when the start panel closes.
    // When it does appear, its Show event makes eventFilter place the tool buttons.
    CoolBar->setVisible(!value && !ToolPanelHidden);
    ImgView->setVisible(!value);
    // Enables the picture commands again by whether a picture is loaded. UpdateComponents also
    // sets GlobalCanClose, so that happens on each return to the view.
    if (!value)
        UpdateComponents();
}

// Runs on a resize of the client panel and when the start panel is opened. The previous/next panel
// is adjusted in both cases, even if the start panel is hidden.
void TMainForm::TLPanelResize()
{
    if (ActionPanel->isVisible()) {
        // As large as the panel where there is room, centred; where there is
        // not, as large as the client panel, with a scroll bar beside (or
        // under) the panel.
        const QSize panel = ActionPanel->size();
        const int bar = ActionScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ActionScroll);
        // Room for a vertical bar is added when the height falls short, and for a horizontal one
        // when the width does. With a bar of 16, a client panel of 1000 by 500 gives 632 by 500 at
        // (184, 0), and one of 500 by 800 gives 500 by 617 at (0, 91).
        const int wanted = panel.width() + (TLPanel->height() < panel.height() ? bar : 0);
        const int width = std::min(wanted, TLPanel->width());
        const int height = std::min(panel.height() + (width < wanted ? bar : 0), TLPanel->height());
        // Neither size can exceed the client panel's, so the centring offsets never turn negative.
        ActionScroll->setGeometry((TLPanel->width() - width) / 2, (TLPanel->height() - height) / 2, width, height);
    }
    if (OtherMainForm)
        OtherMainForm->SetPanelNexPhotoSize();
}

// Gathers the layout reactions of several child widgets in one place, so they need no subclasses
// of their own. Tests for OtherMainForm and ScrollBox1 are needed because filters are already
// active before the side column is built.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // Placing on Show as well as on Resize covers a tool panel that reappears at its old size and
    // so gets no resize event.
    if (watched == CoolBar && event->type() == QEvent::Show && OtherMainForm)
        OtherMainForm->PlaceToolButtons();
    if (event->type() == QEvent::Resize) {
        if (watched == TLPanel)
            TLPanelResize();
        else if (watched == pnlImage)
            LayoutScalePanels();
        else if (watched == CoolBar && OtherMainForm)
            OtherMainForm->PlaceToolButtons();
        else if (watched == CropSizeSidePnl && OtherMainForm)
            OtherMainForm->ResizeCropPanelSides();
        else if (ScrollBox1 && watched == ScrollBox1->viewport())
            KeepSidePanelInSight(false);
    }
    // The event is passed on rather than swallowed, so the watched widget still handles its own
    // resize or show.
    return QMainWindow::eventFilter(watched, event);
}

// The stage's number is the index into m_hooks, so a new stage must have a slot there. Adding the
// same hook twice makes it run twice.
void TMainForm::AddHook(TMainFormStage stage, std::function<void()> hook)
{
    m_hooks[int(stage)].push_back(std::move(hook));
}

// Hooks run in the order they were added and stay registered, so a second call runs them again. An
// exception from one skips the rest. A hook must not add another to the stage being run, since the
// loop is walking that very list.
void TMainForm::RunHooks(TMainFormStage stage)
{
    for (const auto& hook : m_hooks[int(stage)])
        hook();
}
