/*
 * A tool button that owns the notice list, paints a picture with the number of active notices and
 * opens the list window; beside it stand the helpers that open a notice's web link. A list enters
 * through SetEventList, whose change hook only asks for a repaint, and paintEvent counts afresh
 * each time, so no count is stored.
 */
#include "online/notices/QovEventsButton.h"

#include <QPainter>
#include <QUrl>

#include "online/notices/QovEvents.h"
#include "online/notices/TFormEventsList.h"
#include "platform/widgets/GlyphInk.h"
#include "shell/util/ShellUtils.h"
#include "platform/dialogs/Dialogs.h"

namespace {

std::function<void(const QUrl&)>& LinkOpener()
{
    // Empty until SetEventLinkOpener fills it; while set, it takes the place of the system shell
    // in OpenEventLink.
    static std::function<void(const QUrl&)> opener;
    return opener;
}

}  // namespace

void SetEventLinkOpener(std::function<void(const QUrl&)> opener) { LinkOpener() = std::move(opener); }

QUrl EventLinkToOpen(const QString& eventUrl)
{
    // Tolerant: a blank or another character an address may not hold as it
    // stands is encoded rather than refusing the whole link.
    const QUrl url(eventUrl.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // A link needs a host as well as a web scheme, so a bare "page.html" or a file address gives
    // an empty URL, which OpenEventLink answers with false.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

bool OpenEventLink(const QString& eventUrl, QWidget* parent)
{
    const QUrl url = EventLinkToOpen(eventUrl);
    if (url.isEmpty())
        return false;
    if (LinkOpener())
        LinkOpener()(url);
    else
        ShellOpenOrSay(parent, url.toString(QUrl::FullyEncoded));
    return true;
}

void ShowNoSiteAddress(QWidget* parent)
{
    MessageBox(parent, QStringLiteral("Адрес сайта программы не задан в настройках программы."),
               QStringLiteral("Внимание!"), MB_OK | MB_ICONINFORMATION);
}

TQovEventsButton::TQovEventsButton(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("QovEventsButton"));
    setToolTip(QStringLiteral("Новости программы"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(49, 45);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    f.setBold(true);
    setFont(f);
    connect(this, &QToolButton::clicked, this, [this] { ShowList(); });
}

TQovEventsButton::~TQovEventsButton()
{
    // The window was made with this button as its argument, so it goes while the button and its
    // list are still whole.
    delete m_window.data();
}

void TQovEventsButton::Loaded()
{
    SetEventList(TQovEventList::CreateForUser());
}

void TQovEventsButton::SetEventList(std::unique_ptr<TQovEventList> list)
{
    // The window goes before the list it was opened for is replaced.
    delete m_window.data();
    m_list = std::move(list);
    // The hook may hold `this` because the button owns the list. Changes made while the list was
    // being loaded had no hook yet, hence the update below.
    if (m_list)
        m_list->OnChangeEvents = [this](TQovEventList*) { update(); };
    update();
}

TFormEventsList* TQovEventsButton::ListWindow() const { return m_window.data(); }

void TQovEventsButton::ShowList()
{
    // Only one list window exists at a time; a second click replaces it.
    delete m_window.data();
    auto* window = new TFormEventsList(this);
    m_window = window;
    window->ShowEx();
}

void TQovEventsButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter p(this);
    const int n = m_list ? m_list->GetCountActive() : 0;
    const QPixmap& picture = n > 0 ? PictureWithEvents : PictureNormal;
    if (picture.isNull())
        return;
    // A picture 32 pixels square lands at (8, 6) in the 49 by 45 button.
    const QPoint at((width() - picture.width()) / 2, (height() - picture.height()) / 2);
    // The bell is a glyph: on a dark palette it takes the captions' colour.
    p.drawPixmap(at, GlyphForPalette(picture, palette().color(QPalette::Window), palette().color(QPalette::ButtonText)));
    if (n > 0) {
        p.setFont(font());
        // White on the badge's own red, whatever the palette.
        p.setPen(QColor(Qt::white));
        // CountRect is measured from the picture's corner, so it moves along with it.
        p.drawText(CountRect.translated(at), Qt::AlignCenter | Qt::TextSingleLine, QString::number(n));
    }
}
