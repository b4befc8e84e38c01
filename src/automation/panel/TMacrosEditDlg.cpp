#include "automation/panel/TMacrosEditDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "automation/MacrosManager.h"
#include "automation/panel/MacroPanelRules.h"
#include "automation/panel/MacrosIcons.h"
#include "platform/dialogs/Dialogs.h"
#include "shell/lang/QovLocalization.h"

namespace {

constexpr int kRowHeight = 20;
constexpr int kIconsPerRow = 9;
constexpr int kIconStep = 21;
constexpr int kIconMargin = 5;
constexpr int kIconSize = 16;

}  // namespace

// ------------------------------------------------------------ TMacrosIconImage

TMacrosIconImage::TMacrosIconImage(int index, QWidget* parent) : QLabel(parent), m_index(index)
{
    setFixedSize(kIconSize, kIconSize);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
}

void TMacrosIconImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit Clicked(this);
    QLabel::mousePressEvent(event);
}

void TMacrosIconImage::enterEvent(QEnterEvent* event)
{
    emit MouseEntered(this);
    QLabel::enterEvent(event);
}

void TMacrosIconImage::leaveEvent(QEvent* event)
{
    emit MouseLeft(this);
    QLabel::leaveEvent(event);
}

// -------------------------------------------------------------- TMacrosEditDlg

TMacrosEditDlg::TMacrosEditDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MacrosEditDlg"));
    setWindowTitle(QStringLiteral("Редактор сценария"));
    setModal(true);

    auto* column = new QVBoxLayout(this);
    GroupBox = new QGroupBox(QStringLiteral("Сценарий:"), this);
    GroupBox->installEventFilter(this);
    auto* grid = new QGridLayout(GroupBox);
    grid->addWidget(new QLabel(QStringLiteral("Название сценария:"), GroupBox), 0, 0);
    MacrosNameEdit = new QLineEdit(QStringLiteral("Сценарий"), GroupBox);
    MacrosNameEdit->setObjectName(QStringLiteral("MacrosNameEdit"));
    MacrosNameEdit->installEventFilter(this);
    grid->addWidget(MacrosNameEdit, 1, 0);
    IconsBitBtn = new QPushButton(GroupBox);
    IconsBitBtn->setObjectName(QStringLiteral("IconsBitBtn"));
    IconsBitBtn->setToolTip(QStringLiteral("Выбрать иконку для сценария"));
    IconsBitBtn->setIconSize(QSize(32, 32));
    IconsBitBtn->setFixedSize(42, 42);
    grid->addWidget(IconsBitBtn, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(new QLabel(QStringLiteral("Список операций сценария:"), GroupBox), 2, 0);
    OperationsCheckLB = new QListWidget(GroupBox);
    OperationsCheckLB->setObjectName(QStringLiteral("OperationsCheckLB"));
    OperationsCheckLB->setUniformItemSizes(true);
    OperationsCheckLB->setFixedSize(280, 10 * kRowHeight + 4);
    grid->addWidget(OperationsCheckLB, 3, 0);
    auto* arrows = new QVBoxLayout;
    UpSB = new QToolButton(GroupBox);
    UpSB->setObjectName(QStringLiteral("UpSB"));
    UpSB->setArrowType(Qt::UpArrow);
    DownSB = new QToolButton(GroupBox);
    DownSB->setObjectName(QStringLiteral("DownSB"));
    DownSB->setArrowType(Qt::DownArrow);
    UpSB->setAccessibleName(QStringLiteral("Переместить операцию вверх"));
    DownSB->setAccessibleName(QStringLiteral("Переместить операцию вниз"));
    arrows->addStretch(1);
    arrows->addWidget(UpSB);
    arrows->addWidget(DownSB);
    arrows->addStretch(1);
    grid->addLayout(arrows, 3, 1);
    column->addWidget(GroupBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    SaveBitBtn = new QPushButton(QStringLiteral("Сохранить"), this);
    SaveBitBtn->setObjectName(QStringLiteral("SaveBitBtn"));
    SaveBitBtn->setDefault(true);
    ExitBitBtn = new QPushButton(QStringLiteral("Отмена"), this);
    ExitBitBtn->setObjectName(QStringLiteral("ExitBitBtn"));
    buttons->addWidget(SaveBitBtn);
    buttons->addWidget(ExitBitBtn);
    column->addLayout(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);

    // The icon picker floats over the window below the icon button.
    IconsPanel = new QFrame(this);
    IconsPanel->setObjectName(QStringLiteral("IconsPanel"));
    IconsPanel->setFrameShape(QFrame::Box);
    IconsPanel->setAutoFillBackground(true);
    IconsPanel->setStyleSheet(QStringLiteral("QFrame#IconsPanel { background: white; }"));
    IconsPanel->setFocusPolicy(Qt::StrongFocus);
    IconsPanel->setFixedSize(kIconsPerRow * kIconStep + kIconMargin,
                             ((kMacrosIconCount + kIconsPerRow - 1) / kIconsPerRow) * kIconStep + kIconMargin);
    IconsPanel->installEventFilter(this);
    IconsPanel->hide();
    PseudoSelectImage = new QLabel(IconsPanel);
    PseudoSelectImage->setObjectName(QStringLiteral("PseudoSelectImage"));
    PseudoSelectImage->setFixedSize(kIconSize + 2, kIconSize + 2);
    PseudoSelectImage->setStyleSheet(QStringLiteral("background: #3399FF"));
    PseudoSelectImage->hide();

    ClosePanelTimer.setInterval(50);
    FocusTimer.setInterval(50);

    connect(SaveBitBtn, &QPushButton::clicked, this, &TMacrosEditDlg::SaveBitBtn0Click);
    connect(ExitBitBtn, &QPushButton::clicked, this, &TMacrosEditDlg::ExitBitBtn0Click);
    connect(UpSB, &QToolButton::clicked, this, &TMacrosEditDlg::UpSBClick);
    connect(DownSB, &QToolButton::clicked, this, &TMacrosEditDlg::DownSBClick);
    connect(IconsBitBtn, &QPushButton::clicked, this, &TMacrosEditDlg::ChangeIconSBClick);
    connect(OperationsCheckLB, &QListWidget::itemChanged, this, &TMacrosEditDlg::OperationsCheckLBClickCheck);
    connect(OperationsCheckLB, &QListWidget::currentRowChanged, this, &TMacrosEditDlg::UpdateButtons);
    connect(&ClosePanelTimer, &QTimer::timeout, this, &TMacrosEditDlg::ClosePanelTimerTimer);
    connect(&FocusTimer, &QTimer::timeout, this, &TMacrosEditDlg::FocusTimerTimer);
}

TMacrosEditDlg::~TMacrosEditDlg()
{
    FreeIconImages();
}

std::function<int(TMacrosEditDlg&)>& TMacrosEditDlg::ShowHook()
{
    static std::function<int(TMacrosEditDlg&)> hook;
    return hook;
}

int TMacrosEditDlg::Execute()
{
    FormShow();
    if (ShowHook())
        return ShowHook()(*this);
    return exec();
}

void TMacrosEditDlg::FormShow()
{
    DlgCanClose = true;
    if (TempMacros)
        MacrosNameEdit->setText(TempMacros->Name);
    ShowIconOnButton();
    DelMass.assign(size_t(TempMacros ? TempMacros->OperationsCount() : 0), false);
    LoadOperationsToCheckLB();
    UpdateButtons(OperationsCheckLB->currentRow());
}

void TMacrosEditDlg::ShowIconOnButton()
{
    IconsBitBtn->setIcon(MacrosIcon(TempIconNum, 32));
}

void TMacrosEditDlg::LoadOperationsToCheckLB()
{
    m_filling = true;
    auto done = qScopeGuard([this] { m_filling = false; });
    OperationsCheckLB->clear();
    if (!TempMacros)
        return;
    for (const auto& op : TempMacros->Operations) {
        auto* item = new QListWidgetItem(op->GetOperationName(), OperationsCheckLB);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(op->Checked ? Qt::Checked : Qt::Unchecked);
        item->setSizeHint(QSize(0, kRowHeight));
    }
    if (OperationsCheckLB->count() > 0)
        OperationsCheckLB->setCurrentRow(0);
}

void TMacrosEditDlg::OperationsCheckLBClickCheck(QListWidgetItem* item)
{
    if (m_filling || !TempMacros || !item)
        return;
    // Reaches the file only when the window ends with OK.
    if (TOperation* op = TempMacros->Operation(OperationsCheckLB->row(item)))
        op->Checked = item->checkState() == Qt::Checked;
}

void TMacrosEditDlg::UpdateButtons(int activeIndex)
{
    UpSB->setEnabled(activeIndex > 0);
    DownSB->setEnabled(activeIndex >= 0 && activeIndex < OperationsCheckLB->count() - 1);
}

void TMacrosEditDlg::ReplaceOperations(int num1, int num2)
{
    if (!TempMacros || !TempMacros->Operation(num1) || !TempMacros->Operation(num2))
        return;
    // Step num1 travels to num2 by swaps of neighbours; its mark goes along.
    const int step = num2 > num1 ? 1 : -1;
    for (int i = num1; i != num2; i += step) {
        TempMacros->ReplaceOperations(i, i + step);
        if (size_t(std::max(i, i + step)) < DelMass.size())
            DelMass.swap(DelMass[size_t(i)], DelMass[size_t(i + step)]);
    }
    LoadOperationsToCheckLB();
    OperationsCheckLB->setCurrentRow(num2);
    UpdateButtons(num2);
}

void TMacrosEditDlg::UpSBClick()
{
    const int row = OperationsCheckLB->currentRow();
    if (row > 0 && row < OperationsCheckLB->count())
        ReplaceOperations(row, row - 1);
}

void TMacrosEditDlg::DownSBClick()
{
    const int row = OperationsCheckLB->currentRow();
    if (row >= 0 && row < OperationsCheckLB->count() - 1)
        ReplaceOperations(row, row + 1);
}

// ---- Icon picker ---------------------------------------------------------------

void TMacrosEditDlg::FreeIconImages()
{
    for (TMacrosIconImage* image : ImgMass)
        delete image;
    ImgMass.clear();
}

void TMacrosEditDlg::ChangeIconSBClick()
{
    FreeIconImages();
    const QPoint below = IconsBitBtn->mapTo(this, QPoint(IconsBitBtn->width(), IconsBitBtn->height()));
    IconsPanel->move(std::max(0, std::min(below.x() - IconsPanel->width(), width() - IconsPanel->width())),
                     below.y());
    IconsPanel->show();
    IconsPanel->raise();
    auto finish = qScopeGuard([this] {
        ShowIconOnButton();
        SetPseudoSelectImage();
        if (IconsPanel->isVisible()) {
            IconsPanel->setFocus();
            FocusTimer.start();
            // The click that opened the picker took the focus from the name
            // box; that leaving must not close the picker it opened.
            ClosePanelTimer.stop();
        }
    });
    for (int i = 0; i < kMacrosIconCount; ++i) {
        auto* image = new TMacrosIconImage(i, IconsPanel);
        image->setObjectName(QStringLiteral("IconImage%1").arg(i));
        image->move((i % kIconsPerRow) * kIconStep + kIconMargin, (i / kIconsPerRow) * kIconStep + kIconMargin);
        image->setPixmap(MacrosIcon(i, kIconSize));
        connect(image, &TMacrosIconImage::Clicked, this, &TMacrosEditDlg::CurrentIconImageClick);
        connect(image, &TMacrosIconImage::MouseEntered, this, &TMacrosEditDlg::CurrentIconImageEnter);
        connect(image, &TMacrosIconImage::MouseLeft, this, &TMacrosEditDlg::CurrentIconImageLeave);
        image->show();
        ImgMass.push_back(image);
    }
}

void TMacrosEditDlg::SetPseudoSelectImage()
{
    const int index = MacrosIconIndex(TempIconNum);
    PseudoSelectImage->move((index % kIconsPerRow) * kIconStep + kIconMargin - 1,
                            (index / kIconsPerRow) * kIconStep + kIconMargin - 1);
    PseudoSelectImage->lower();
    PseudoSelectImage->show();
}

void TMacrosEditDlg::CurrentIconImageClick(TMacrosIconImage* image)
{
    TempIconNum = image->Index();
    ShowIconOnButton();
    SetPseudoSelectImage();
    // As if the mouse left the icon and the panel: the picker closes shortly.
    CurrentIconImageLeave(image);
    IconsPanelMouseLeave();
}

void TMacrosEditDlg::CurrentIconImageEnter(TMacrosIconImage*)
{
    MouseInImg = true;
    ClosePanelTimer.stop();
}

void TMacrosEditDlg::CurrentIconImageLeave(TMacrosIconImage*)
{
    MouseInImg = false;
    ClosePanelTimer.stop();
}

void TMacrosEditDlg::IconsPanelMouseLeave()
{
    ClosePanelTimer.start();
}

void TMacrosEditDlg::MacrosNameEditExit()
{
    ClosePanelTimer.start();
}

void TMacrosEditDlg::ClosePanelTimerTimer()
{
    ClosePanelTimer.stop();
    if (!MouseInImg)
        IconsPanel->hide();
}

void TMacrosEditDlg::FocusTimerTimer()
{
    QWidget* active = focusWidget();
    const bool inPicker = active && (active == IconsPanel || qobject_cast<TMacrosIconImage*>(active));
    if (!inPicker)
        DeFocusIconPanel();
}

void TMacrosEditDlg::DeFocusIconPanel()
{
    ClosePanelTimer.stop();
    FocusTimer.stop();
    MouseInImg = false;
    IconsPanel->hide();
}

void TMacrosEditDlg::FormClick()
{
    DeFocusIconPanel();
}

bool TMacrosEditDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == GroupBox && event->type() == QEvent::MouseButtonPress)
        FormClick();
    else if (watched == IconsPanel && event->type() == QEvent::Leave)
        IconsPanelMouseLeave();
    else if (watched == MacrosNameEdit && event->type() == QEvent::FocusOut)
        MacrosNameEditExit();
    return QDialog::eventFilter(watched, event);
}

void TMacrosEditDlg::mousePressEvent(QMouseEvent* event)
{
    FormClick();
    QDialog::mousePressEvent(event);
}

void TMacrosEditDlg::closeEvent(QCloseEvent* event)
{
    if (!DlgCanClose) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- Save and cancel ---------------------------------------------------------------

void TMacrosEditDlg::SaveBitBtn0Click()
{
    DeFocusIconPanel();
    DlgCanClose = true;
    if (!TempMacros)
        return;
    const QString name = MacrosNameEdit->text();
    const QString folder = QFileInfo(TempMacros->FileName).absolutePath();
    QString message;
    DlgCanClose = CheckMacrosFileName(folder, name, TempMacros->FileName, &message) == TMacrosNameCheck::Ok;
    if (!DlgCanClose) {
        MessageBox(this, message, CAPTION_ATTENTION, MB_OK | MB_ICONINFORMATION);
        return;
    }
    TempMacros->Name = name;
    TempMacros->IconNumber = MacrosIconIndex(TempIconNum);
    accept();
}

void TMacrosEditDlg::ExitBitBtn0Click()
{
    DeFocusIconPanel();
    DlgCanClose = true;
    reject();
}
