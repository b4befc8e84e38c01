#include "automation/panel/TMacrosInfoDlg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/widgets/KeyboardReach.h"
#include "shell/Globals.h"
#include "shell/util/ShellUtils.h"

namespace {

// Link colours: the palette's link colour at rest (blue on the usual
// palette), darker under the mouse where the window is light, lighter where
// it is dark.
const QString kLinkStyle = QStringLiteral("QPushButton { border: none; text-align: left; color: %1; }");
const QColor kLinkHover(0x00, 0x40, 0x80);

QString LinkColour(const QWidget* link, bool hover)
{
    if (!hover)
        return QStringLiteral("palette(link)");
    const QPalette& p = link->palette();
    return p.color(QPalette::Window).lightness() >= 128 ? kLinkHover.name()
                                                         : p.color(QPalette::Link).lighter(115).name();
}

void OpenPage(QWidget* parent, const QString& target)
{
    if (TMacrosInfoDlg::OpenPageHook())
        TMacrosInfoDlg::OpenPageHook()(target);
    else
        OpenHelpPage(parent, target);
}

QPushButton* MakeLink(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(kLinkStyle.arg(LinkColour(b, false)));
    return b;
}

}  // namespace

TMacrosInfoDlg::TMacrosInfoDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MacrosInfoDlg"));
    setWindowTitle(QStringLiteral("О сценариях"));
    auto* column = new QVBoxLayout(this);
    // Nothing here grows: the window keeps the size of its texts and offers
    // no resize border (whose grips under the window read as a cut row).
    column->setSizeConstraint(QLayout::SetFixedSize);
    HeadingLbl = new QLabel(QStringLiteral("Узнайте больше о применении сценариев"), this);
    HeadingLbl->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12pt"));
    column->addWidget(HeadingLbl);
    TextLbl = new QLabel(QStringLiteral("Сценарии - это удобная функция, позволяющая сохранить и применять сразу "
                                        "несколько операций обработки фотографий.\n\n"
                                        "Например, вы можете подогнать яркость, контраст и цветовой баланс на примере "
                                        "одного снимка, а затем автоматически обработать все остальные фото."),
                         this);
    TextLbl->setWordWrap(true);
    TextLbl->setMinimumWidth(420);
    column->addWidget(TextLbl);
    BasicsActionsLbl = new QLabel(
        QStringLiteral("Посмотрите наглядные видеоуроки о работе с функцией \"Сценарии\""), this);
    BasicsActionsLbl->setObjectName(QStringLiteral("BasicsActionsLbl"));
    BasicsActionsLbl->setWordWrap(true);
    column->addWidget(BasicsActionsLbl);
    sSpeedButton1 = MakeLink(this, QStringLiteral("sSpeedButton1"), QStringLiteral("Основы работы со сценариями"));
    sSpeedButton2 = MakeLink(this, QStringLiteral("sSpeedButton2"), QStringLiteral("Сценарии и пакетная обработка"));
    for (QPushButton* b : {sSpeedButton1, sSpeedButton2}) {
        b->installEventFilter(this);
        column->addWidget(b);
    }

    // The close button stays centred in the bottom panel.
    BtnPanel = new QWidget(this);
    BtnPanel->setObjectName(QStringLiteral("BtnPanel"));
    auto* bottom = new QHBoxLayout(BtnPanel);
    CloseBtn = new QPushButton(QStringLiteral("Закрыть"), BtnPanel);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // The window opens on its close button: Enter closes it, as the user
    // expects, and never follows a link (the links come first in the order).
    CloseBtn->setDefault(true);
    CloseBtn->setFocus();
    setProperty(qv::kKeepsOwnFocus, true);
    bottom->addStretch(1);
    bottom->addWidget(CloseBtn);
    bottom->addStretch(1);
    column->addWidget(BtnPanel);

    connect(sSpeedButton1, &QPushButton::clicked, this, &TMacrosInfoDlg::sSpeedButton1Click);
    connect(sSpeedButton2, &QPushButton::clicked, this, &TMacrosInfoDlg::sSpeedButton2Click);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QString TMacrosInfoDlg::BasicsPage()
{
    return ProgramDir + QStringLiteral("Help/actions-basics.html");
}

QString TMacrosInfoDlg::BatchPage()
{
    return ProgramDir + QStringLiteral("Help/actions-batch.html");
}

std::function<int(TMacrosInfoDlg&)>& TMacrosInfoDlg::ShowHook()
{
    static std::function<int(TMacrosInfoDlg&)> hook;
    return hook;
}

std::function<void(const QString&)>& TMacrosInfoDlg::OpenPageHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

void TMacrosInfoDlg::sSpeedButton1Click()
{
    OpenPage(this, BasicsPage());
}

void TMacrosInfoDlg::sSpeedButton2Click()
{
    OpenPage(this, BatchPage());
}

bool TMacrosInfoDlg::eventFilter(QObject* watched, QEvent* event)
{
    auto* link = qobject_cast<QPushButton*>(watched);
    if (link && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const bool hover = event->type() == QEvent::Enter && link->isEnabled();
        link->setStyleSheet(kLinkStyle.arg(LinkColour(link, hover)));
    }
    return QDialog::eventFilter(watched, event);
}
