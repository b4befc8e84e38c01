// Building the main window's areas: tool bar, client panel with the view and
// the start panel, side column and status bar.
#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

#include "platform/gr32/TImgView32.h"
#include "shell/mainform/TMainForm.h"

namespace {

QFrame* MakePanel(QWidget* parent, const QString& name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    return panel;
}

}  // namespace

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
    auto* coolLayout = new QVBoxLayout(CoolBar);
    coolLayout->setContentsMargins(2, 2, 2, 2);
    coolLayout->addStretch(1);
    ImgView = new TImgView32(TLPanel);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    tl->addWidget(CoolBar, 0, 0);
    tl->addWidget(ImgView, 0, 1);
    BuildPhotoBar();
    tl->addWidget(pnlImage, 1, 0, 1, 2);
    tl->setColumnStretch(1, 1);
    tl->setRowStretch(0, 1);
    // The start panel floats over the client panel, centred by TLPanelResize,
    // so it never forces a minimum window size.
    BuildStartPanel();
    TLPanel->installEventFilter(this);
    row->addWidget(TLPanel, 1);

    BuildSideColumn();
    row->addWidget(SidePanel);
    setCentralWidget(central);

    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusBar1_%1").arg(i));
        statusBar()->addWidget(StatusPanels[i], i == 0 ? 3 : 1);
    }
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
}

void TMainForm::BuildPhotoBar()
{
    pnlImage = new QWidget(TLPanel);
    pnlImage->setObjectName(QStringLiteral("pnlImage"));
    pnlImage->setFixedHeight(42);
    auto* bar = new QHBoxLayout(pnlImage);
    bar->setContentsMargins(4, 4, 4, 4);
    bar->addStretch(1);
    pnlImage->hide();
}

void TMainForm::BuildStartPanel()
{
    // The start panel: four big buttons, the recent photos and the search box.
    ActionPanel = MakePanel(TLPanel, QStringLiteral("ActionPanel"));
    ActionPanel->setFixedSize(616, 601);
    SubActionPanel = new QWidget(ActionPanel);
    SubActionPanel->setObjectName(QStringLiteral("SubActionPanel"));
    SubActionPanel->setGeometry(68, 62, 480, 477);

    struct Big {
        QPushButton** field;
        const char* name;
        const char* caption;
        const char* caption2;
        int top;
    };
    const Big buttons[] = {
        {&NewButton2, "NewButton2", "Открыть фотографию", "Откройте фото с диска, чтобы начать работу", 20},
        {&OpenButton2, "OpenButton2", "Обработать фотографию", "Все функции обработки в одном каталоге", 96},
        {&VQButton1, "VQButton1", "Создать изделие из фото", "Открытки, календари, коллажи", 172},
        {&VQButton2, "VQButton2", "Печать фотографий ", "Фотографии нужного размера на бумаге", 248},
    };
    for (const Big& b : buttons) {
        auto* button = new QPushButton(SubActionPanel);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setText(QString::fromUtf8(b.caption) + QLatin1Char('\n') + QString::fromUtf8(b.caption2));
        button->setGeometry(16, b.top, 449, 65);
        button->setEnabled(false);
        *b.field = button;
    }

    OldProjectsLabel = new QLabel(QStringLiteral("Недавние фото:"), SubActionPanel);
    OldProjectsLabel->setObjectName(QStringLiteral("OldProjectsLabel"));
    OldProjectsLabel->setGeometry(16, 326, 155, 16);
    const int lefts[6] = {13, 93, 173, 254, 334, 412};
    for (int i = 0; i < 6; ++i) {
        Recent[i] = new QLabel(SubActionPanel);
        Recent[i]->setObjectName(QStringLiteral("Recent%1").arg(i + 1));
        Recent[i]->setGeometry(lefts[i], 353, 50, 50);
        Recent[i]->setFrameShape(QFrame::StyledPanel);
    }
    OldProjectLabel4 = new QLabel(QStringLiteral("<u>Показать больше недавних фотографий</u>"), SubActionPanel);
    OldProjectLabel4->setObjectName(QStringLiteral("OldProjectLabel4"));
    OldProjectLabel4->setGeometry(223, 411, 239, 16);
    OldProjectLabel4->setStyleSheet(QStringLiteral("color: blue"));

    PanelSearch = new QWidget(SubActionPanel);
    PanelSearch->setObjectName(QStringLiteral("PanelSearch"));
    PanelSearch->setGeometry(6, 477 - 6 - 32, 468, 32);
}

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
    auto* header = new QLabel(QStringLiteral("История и сценарии"), TopSidePanel);
    header->setObjectName(QStringLiteral("HeaderControlTopSidePanel"));
    header->setContentsMargins(6, 3, 6, 3);
    top->addWidget(header);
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
    connect(NavigationMacrosPC, &QTabWidget::currentChanged, this, [this](int) {
        TopSidePanel->setFixedHeight(NavigationMacrosPC->currentWidget() == MacrosTS ? 267 : 187);
    });

    ScrollBox1 = new QScrollArea(SidePanel);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setWidgetResizable(true);
    ScrollBoxContent = new QWidget(ScrollBox1);
    ScrollBoxContent->setObjectName(QStringLiteral("ScrollBoxContent"));
    auto* panels = new QVBoxLayout(ScrollBoxContent);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(0);
    StartPanel = MakePanel(ScrollBoxContent, QStringLiteral("StartPanel"));
    StartPanel->setFixedHeight(273);
    panels->addWidget(StartPanel);
    StartPanel->hide();
    EditPanel = MakePanel(ScrollBoxContent, QStringLiteral("EditPanel"));
    EditPanel->setFixedHeight(235);
    panels->addWidget(EditPanel);
    EditPanel->hide();
    panels->addStretch(1);
    ScrollBox1->setWidget(ScrollBoxContent);
    column->addWidget(ScrollBox1, 1);
}

bool TMainForm::HasPicture() const { return ImgView && !ImgView->Bitmap().Empty(); }

void TMainForm::SetVisibleActionPanel(bool value)
{
    ActionPanel->setVisible(value);
    if (value) {
        ActionPanel->raise();
        TLPanelResize();
    }
    SidePanel->setVisible(!value);
    CoolBar2->setVisible(!value);
    CoolBar->setVisible(!value && !ToolPanelHidden);
    ImgView->setVisible(!value);
    if (!value)
        UpdateComponents();
}

void TMainForm::TLPanelResize()
{
    if (ActionPanel->isVisible())
        ActionPanel->move((TLPanel->width() - ActionPanel->width()) / 2,
                          (TLPanel->height() - ActionPanel->height()) / 2);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TLPanel && event->type() == QEvent::Resize)
        TLPanelResize();
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::AddHook(TMainFormStage stage, std::function<void()> hook)
{
    m_hooks[int(stage)].push_back(std::move(hook));
}

void TMainForm::RunHooks(TMainFormStage stage)
{
    for (const auto& hook : m_hooks[int(stage)])
        hook();
}
