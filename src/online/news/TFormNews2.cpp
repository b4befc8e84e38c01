/*
 * Shows one news picture in a frameless dialog, opens links from its clickable areas and remembers
 * what was shown. The constructor builds the widgets and reads the last shown id; FillNews must
 * then accept the content before the window is worth showing. Mouse events of the child widgets
 * pass through eventFilter, which sends picture clicks to ClickPicture and lets the bars drag the
 * window. The destructor writes the id and the check box back to the registry.
 */
#include "online/news/TFormNews2.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "online/prompts/PromptSettings.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

const QString kLastIdValue = QStringLiteral("QovNews2LastId");
// The same registry value that ShowNewsIfDue reads, so clearing the check box here stops later
// fetches.
const QString kCheckValue = QStringLiteral("QovNews2Check");

}  // namespace

TFormNews2::TFormNews2(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FormNews2"));
    const QString caption = QStringLiteral("Новости ") + MakerName;
    setWindowTitle(caption);
    // ShowNews creates this dialog as a local variable, so Qt must not delete it on closing.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* layout = new QVBoxLayout(this);
    // The one-pixel margin leaves room for the border drawn by the style sheet below.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    setStyleSheet(QStringLiteral("TFormNews2, #FormNews2 { border: 1px solid #8a96a8; background: white; }"));

    PanelTitle = new QWidget(this);
    PanelTitle->setObjectName(QStringLiteral("PanelTitle"));
    PanelTitle->setAutoFillBackground(true);
    auto* title = new QHBoxLayout(PanelTitle);
    title->setContentsMargins(10, 4, 4, 4);
    LabelTitle = new QLabel(caption, PanelTitle);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    // The title comes from the server: shown as text, never as markup.
    LabelTitle->setTextFormat(Qt::PlainText);
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    ButtonCloseSmall = new QToolButton(PanelTitle);
    ButtonCloseSmall->setObjectName(QStringLiteral("ButtonCloseSmall"));
    ButtonCloseSmall->setText(QStringLiteral("✕"));
    ButtonCloseSmall->setAutoRaise(true);
    ButtonCloseSmall->setToolTip(CAPTION_CLOSE);
    title->addWidget(LabelTitle, 1);
    title->addWidget(ButtonCloseSmall);
    layout->addWidget(PanelTitle);

    Image32 = new QLabel;
    Image32->setObjectName(QStringLiteral("Image32"));
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change over an area.
    Image32->setMouseTracking(true);
    // Keeps the picture's corner at the label's corner, so mouse positions in the label are
    // picture pixels, as the areas expect.
    Image32->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(Image32);
    // The label keeps the size FillNews gives it and the view scrolls. Mouse positions stay
    // relative to the label, so scrolling does not shift the areas.
    m_scroll->setWidgetResizable(false);
    layout->addWidget(m_scroll, 1);

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    auto* bottom = new QHBoxLayout(PanelBottom);
    bottom->setContentsMargins(10, 6, 10, 6);
    CheckBoxShowNews = new QCheckBox(PanelBottom);
    CheckBoxShowNews->setObjectName(QStringLiteral("CheckBoxShowNews"));
    CheckBoxShowNews->setChecked(true);
    LabelShowNews = new QLabel(QStringLiteral("Следить за новыми продуктами и акциями"), PanelBottom);
    LabelShowNews->setObjectName(QStringLiteral("LabelShowNews"));
    ButtonClose = new QPushButton(CAPTION_CLOSE, PanelBottom);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    // Keeps Enter from pressing this button just because it is the dialog's automatic default.
    ButtonClose->setAutoDefault(false);
    bottom->addWidget(CheckBoxShowNews);
    bottom->addWidget(LabelShowNews, 1);
    bottom->addWidget(ButtonClose);
    layout->addWidget(PanelBottom);

    connect(ButtonCloseSmall, &QToolButton::clicked, this, &QDialog::reject);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    // The two close buttons and the check box are left out, so they handle their own clicks.
    for (QWidget* w : {PanelTitle, static_cast<QWidget*>(LabelTitle), PanelBottom, static_cast<QWidget*>(LabelShowNews),
                       static_cast<QWidget*>(Image32)})
        w->installEventFilter(this);

    try {
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg) && reg.ValueExists(kLastIdValue))
            FLastShowNewsId = reg.ReadInteger(kLastIdValue);
    } catch (...) {
        // With -1 as the last shown id, any news id from 0 up counts as newer.
        FLastShowNewsId = -1;
    }
}

TFormNews2::~TFormNews2()
{
    // The news is remembered even when the window was closed at once.
    try {
        // An exception must not leave a destructor, so a registry failure only means that nothing
        // is remembered.
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg)) {
            // After a refused FillNews this is still the id the constructor read.
            reg.WriteInteger(kLastIdValue, FLastShowNewsId);
            reg.WriteBool(kCheckValue, CheckBoxShowNews->isChecked());
        }
    } catch (...) {
    }
}

bool TFormNews2::FillNews(const QStringList& lines, const QImage& picture, bool isBTest)
{
    // A null picture is passed as an empty size, which FillNewsContent refuses as NoContent. A
    // refusal returns before any widget or member is changed.
    const TNewsContent news =
        FillNewsContent(lines, picture.isNull() ? QSize() : picture.size(), isBTest, FLastShowNewsId, ProgramNewsAppCode());
    if (news.Refusal != TNewsRefusal::None)
        return false;
    LabelTitle->setText(news.Title);
    Image32->setPixmap(QPixmap::fromImage(picture));
    // The scroll area does not size the label, so without this the picture would be cut off or the
    // label's coordinates would not cover it.
    Image32->resize(picture.size());
    m_areas = news.Areas;
    m_activeABTest = news.TestName;

    // The picture at its own size, the window kept within the screen.
    QSize view = picture.size();
    // The 2 pixels are the margins on both sides. With 1920 by 1080 available and bars of 30 and
    // 40, room is 1918 by 1008, so a 1600 by 1200 picture gets a view of 1600 by 1008 and scrolls.
    // The floor of 100 by 100 keeps the view usable on a tiny screen.
    if (QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size() - QSize(2, 2 + PanelTitle->sizeHint().height() +
                                                                              PanelBottom->sizeHint().height());
        view = view.boundedTo(room.expandedTo(QSize(100, 100)));
    }
    // The fixed view size comes first, because adjustSize derives the window's size from it.
    m_scroll->setFixedSize(view);
    adjustSize();
    FLastShowNewsId = news.NewsId;
    return true;
}

int TFormNews2::AreaAt(const QPoint& point) const
{
    // Where areas overlap, the earlier one in the description wins.
    for (int i = 0; i < m_areas.size(); ++i)
        if (m_areas[i].Rect.Contains(point))
            return i;
    return -1;
}

void TFormNews2::ClickPicture(const QPoint& point)
{
    const int area = AreaAt(point);
    if (area < 0)
        return;
    OpenPromptLink(NewsLink(m_areas[area].Url, ProgramNewsAppCode(), m_activeABTest), this);
    // With a single area the click is the answer and the window closes; with several it stays open
    // for the others.
    if (m_areas.size() == 1)
        accept();
}

bool TFormNews2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image32) {
        if (event->type() == QEvent::MouseMove) {
            const auto* me = static_cast<QMouseEvent*>(event);
            Image32->setCursor(AreaAt(me->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton)
                ClickPicture(me->position().toPoint());
            // The release of any button on the picture is consumed here. This branch also returns
            // before the dragging code, so the picture never moves the window.
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    // Makes the separate label behave like the check box's own caption.
    if (watched == LabelShowNews && event->type() == QEvent::MouseButtonRelease) {
        CheckBoxShowNews->toggle();
        return true;
    }
    // The title bar, its label and the bottom bar move the window.
    if (watched == LabelShowNews)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            m_titleMoving = true;
            // The pointer's offset from the window's corner: a press at (500, 300) on a window at
            // (450, 290) stores (50, 10). Each move passes it on, so the window can keep the same
            // spot under the pointer.
            m_grab = me->globalPosition().toPoint() - frameGeometry().topLeft();
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_titleMoving)
            DragWindowTo(this, static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), m_grab);
        break;
    // Any button's release ends the drag; otherwise later moves would keep pulling the window.
    case QEvent::MouseButtonRelease:
        m_titleMoving = false;
        break;
    default:
        break;
    }
    // Drag events are only observed, not consumed, so the widgets still get them.
    return QDialog::eventFilter(watched, event);
}
