/*
 * Builds a fixed-size dialog with an icon and a label on top, a read-only memo in the middle and a
 * button row below. The constructor creates the widgets, then FormCreate fills in their texts and
 * SetSupport_URL decides whether the support button shows. A click on that button hands the stored
 * address to ShellOpenOrSay.
 */
#include "shell/errors/TErrorForm.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include "shell/lang/QovLocalization.h"
#include "shell/util/ShellUtils.h"

namespace {

constexpr int kClientWidth = 476;
constexpr int kClientHeight = 431;
constexpr int kBottomPanelHeight = 49;
constexpr int kMemoMargin = 5;
constexpr int kMemoTop = 64;

}  // namespace

TErrorForm::TErrorForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ErrorForm"));
    setFixedSize(kClientWidth, kClientHeight);

    MainPanel = new QFrame(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    MainPanel->setGeometry(0, 0, kClientWidth, kClientHeight);

    Image1 = new QLabel(MainPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 48, 48);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));

    sLabel7 = new QLabel(MainPanel);
    sLabel7->setObjectName(QStringLiteral("sLabel7"));
    sLabel7->setGeometry(62, 8, 410, 48);
    sLabel7->setWordWrap(true);

    ErrMemo = new QPlainTextEdit(MainPanel);
    ErrMemo->setObjectName(QStringLiteral("ErrMemo"));
    // The memo fills what the label area and the button panel leave: 476 - 10 = 466 wide and 431 -
    // 49 - 64 - 5 = 313 high.
    ErrMemo->setGeometry(kMemoMargin, kMemoTop, kClientWidth - 2 * kMemoMargin,
                         kClientHeight - kBottomPanelHeight - kMemoTop - kMemoMargin);
    ErrMemo->setReadOnly(true);
    ErrMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Both colours are set together so the text stays readable under a dark desktop theme.
    QPalette memoPalette = ErrMemo->palette();
    memoPalette.setColor(QPalette::Base, Qt::white);
    memoPalette.setColor(QPalette::Text, Qt::black);
    ErrMemo->setPalette(memoPalette);

    sPanel1 = new QFrame(MainPanel);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setGeometry(0, kClientHeight - kBottomPanelHeight, kClientWidth, kBottomPanelHeight);
    auto* buttons = new QHBoxLayout(sPanel1);
    buttons->setContentsMargins(4, 4, 4, 4);
    // The stretch keeps the buttons at the right edge, also when the support button is hidden.
    buttons->addStretch(1);

    BitBtn1 = new QPushButton(sPanel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedSize(289, 41);
    // Buttons in a QDialog are auto-default; without this, Enter would press this one while it has
    // focus.
    BitBtn1->setAutoDefault(false);
    buttons->addWidget(BitBtn1);

    sBitBtn2 = new QPushButton(sPanel1);
    sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
    sBitBtn2->setFixedSize(120, 41);
    sBitBtn2->setDefault(true);
    buttons->addWidget(sBitBtn2);

    connect(BitBtn1, &QPushButton::clicked, this, &TErrorForm::BitBtn1Click);
    connect(sBitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // Runs only after the widgets exist, because it dereferences them.
    FormCreate();
    SetSupport_URL(QString());
}

void TErrorForm::FormCreate()
{
    setWindowTitle(CAPTION_ERRORFORM_CAPTION);
    sLabel7->setText(CAPTION_ERRORFORM_LABEL);
    BitBtn1->setText(CAPTION_ERRORFORM_SUPPORT_BTN);
    sBitBtn2->setText(CAPTION_ERRORFORM_CLOSE_BTN);
    // Replaces the whole memo, so calling this slot again discards any report already placed
    // there.
    ErrMemo->setPlainText(CAPTION_ERRORFORM_MEMOITEM);
}

void TErrorForm::SetSupport_URL(const QString& url)
{
    // Trimming makes an address of blanks count as none, which hides the button.
    m_supportURL = url.trimmed();
    BitBtn1->setVisible(!m_supportURL.isEmpty());
}

void TErrorForm::BitBtn1Click()
{
    // Only web addresses and existing documents are handed to the desktop.
    if (!m_supportURL.isEmpty())
        ShellOpenOrSay(this, m_supportURL);
}
