/*
 * Puts the notices button into the main window and starts the notices when a named file becomes
 * the document. AttachQovEvents hangs a host object on the form, builds the button's bar and hooks
 * the new-document stage. The hook calls StartQovEvents, which counts the run in the registry, has
 * the button create its list and then offers that list the tip for the count. The host carries the
 * state between these steps, and the query functions find it again through the form, so they give
 * empty answers before the attach.
 */
#include "online/notices/QovEventsStart.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QStyle>
#include <QToolBar>

#include "online/notices/QovEvents.h"
#include "online/notices/QovEventsButton.h"
#include "platform/win/TIniFile.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

const QString kCountValue = QStringLiteral("CountRunsAndOpens");
const QString kHostName = QStringLiteral("QovEventsHost");
// A language file may give the tips' texts: [QOVEVENTS] <id>_TITLE, <id>_TEXT.
const QString kLangSection = QStringLiteral("QOVEVENTS");

// The program's own tips, one per counted run.
struct TInternalTip {
    // Also the stem of the language file keys and of the tip's ImageFileName, and the key by which
    // the list's history is searched.
    const char* id;
    const char* title;
    const char* text;
    const char* page;      // under the program's web address
    const char* campaign;  // empty: the link keeps its own tags
    const char* picture;   // in Resources/Events/
};

// The position is the run count that brings the tip: entry 0 belongs to count 0, entry 5 to count
// 5. Moving an entry changes the run it appears in, while changing an id makes the history treat
// it as a new tip.
const TInternalTip kTips[] = {
    {"QOVEVENT_RUN1_TUTORIAL", "Благодарим за установку программы «Кварвелинк»!",
     "Не знаете, с чего начать? Загляните в онлайн-учебник на официальном сайте программы. Перейти сейчас...",
     "tutorial.php", "tutorial", "Run1tutorial.png"},
    {"QOVEVENT_RUN2_POCKET", "Пакетная обработка фото: видеоурок",
     "Улучшайте сотни снимков одновременно! Посмотрите видеоурок на сайте программы, чтобы узнать больше. "
     "Смотреть...",
     "videolesson3.php", "pocket", "Run2pocket.png"},
    {"QOVEVENT_RUN3_JOIN", "Как соединить два фото в одно: простой фотомонтаж",
     "Превращайте фотографии в коллажи за пару кликов. Хотите узнать больше? Читайте эту статью! Перейти на "
     "сайт...",
     "kak-soedinit-dva-foto-v-odno.php", "join", "Run3join.png"},
    {"QOVEVENT_RUN4_WHITEBG", "Нужно заменить фон фотографии на белый?",
     "Это займет не более 3 минут. Ознакомьтесь со статьей на сайте, чтобы узнать обо всех нюансах. Читать...",
     "kak-sdelat-belyi-fon-na-foto.php", "whitebg", "Run4whitebg.png"},
    {"QOVEVENT_RUN5_CHANGEFACE", "Как заменить лицо на фото: самый быстрый способ",
     "Удивите близких, встроив свое лицо в другую фотографию. Подробная инструкция — на сайте программы. "
     "Перейти...",
     "kak-v-foto-vstavit-drugoe-litso.php", "changeface", "Run5changeface.png"},
    {"QOVEVENT_RUN6_SLIDEVORA", "Скопилось много фотографий на компьютере?",
     "Сделайте из них слайд-шоу с музыкой и красивыми переходами в программе «Слайдвора». Узнать больше...",
     "from-soft-special.php?utm_source=cross&utm_medium=quarvelink&utm_campaign=notice", "",
     "Run6slidevora.png"},
};

// State of one main window. It is a child of the form, so it is deleted with it.
class TQovEventsHost : public QObject {
public:
    explicit TQovEventsHost(TMainForm* form) : QObject(form) { setObjectName(kHostName); }
    bool Started = false;
    int CountRunsAndOpens = 0;
    // Not owned: the button belongs to its tool bar. Stays null when the form has no CoolBar2.
    TQovEventsButton* Button = nullptr;
};

// Searches direct children only, which is where the host's constructor puts it. A null form or a
// form without a host gives null.
TQovEventsHost* Host(const TMainForm* form)
{
    // Only this file makes an object of that name.
    QObject* host = form ? form->findChild<QObject*>(kHostName, Qt::FindDirectChildrenOnly) : nullptr;
    return static_cast<TQovEventsHost*>(host);
}

// The built-in text is the default for a missing key as well as the answer when no language file
// is loaded.
QString LangOr(const QString& key, const char* builtIn)
{
    const QString def = QString::fromUtf8(builtIn);
    return LanguageFile ? LanguageFile->ReadString(kLangSection, key, def) : def;
}

QPixmap EventsPicture(const QString& name)
{
    return QPixmap(ProgramDir + QStringLiteral("Resources/Events/") + name);
}

}  // namespace

int LoadCountRunsAndOpens()
{
    // A failing registry must not stop the caller, so any exception ends as count 0, the same
    // answer as a first run.
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return 0;
        if (!reg.ValueExists(kCountValue)) {
            reg.WriteInteger(kCountValue, 0);
            return 0;
        }
        int value = 0;
        // A value that cannot be read as an integer is treated as 0 and then overwritten below
        // with 1, so the counting recovers by itself.
        try {
            value = reg.ReadInteger(kCountValue);
        } catch (const ERegistryException&) {
            value = 0;
        }
        // The first run found no value, wrote 0 and returned 0. The second reads 0, returns 1 and
        // stores 1; the third returns 2. A stored -5 counts as 0 and gives 1.
        const int count = (value < 1 ? 0 : value) + 1;
        reg.WriteInteger(kCountValue, count);
        return count;
    } catch (...) {
        return 0;
    }
}

QString InternalEventIdForRun(int countRuns)
{
    // From the seventh counted run on the count is 6 or more, past the table, and no tip is due.
    if (countRuns < 0 || countRuns >= int(std::size(kTips)))
        return {};
    return QString::fromLatin1(kTips[countRuns].id);
}

QString EventsSiteAddress()
{
    QString site;
    try {
        TRegistry reg;
        if (OpenProgramRegistryKey(&reg))
            site = reg.ReadString(QStringLiteral("WebSiteAddress")).trimmed();
    } catch (...) {
        // A failure halfway must look like an unset address, because callers test for empty.
        site.clear();
    }
    // Page names are appended directly, so the slash has to be there; an empty address stays empty
    // and does not become a lone slash.
    if (!site.isEmpty() && !site.endsWith(QLatin1Char('/')))
        site += QLatin1Char('/');
    return site;
}

std::unique_ptr<TQovEvent> MakeInternalEvent(const QString& id, const QString& siteAddress)
{
    for (const TInternalTip& tip : kTips) {
        if (id != QLatin1String(tip.id))
            continue;
        auto e = std::make_unique<TQovEvent>();
        e->EventID = id;
        e->IsInternalEvent = true;
        e->DateStart = QDateTime::currentDateTime();
        e->DateEnd = EventDateMax();
        e->EventType = int(TEventType::etNews);
        e->EventPriority = int(TEventPriority::epNormal);
        // For the first tip the key is QOVEVENT_RUN1_TUTORIAL_TITLE, and the text below uses the
        // same stem with _TEXT.
        e->Title = LangOr(id + QStringLiteral("_TITLE"), tip.title);
        e->Text = LangOr(id + QStringLiteral("_TEXT"), tip.text);
        // Without a site address the link stays empty. The list window recognises an internal
        // notice with an empty link and tells the user that the address is not set.
        if (!siteAddress.isEmpty()) {
            const QString page = siteAddress + QString::fromLatin1(tip.page);
            // Tests the first character of campaign: an empty one means the page already carries
            // its own query, as in the last tip, and must not get a second set of tags.
            e->EventURL = *tip.campaign ? MakeUtmLink(page, QStringLiteral("insoft"), QString::fromLatin1(tip.campaign))
                                        : page;
        }
        e->PngImage = LoadEventPicture(ProgramDir + QStringLiteral("Resources/Events/") + QString::fromLatin1(tip.picture));
        // The file name is given only to a picture that loaded. With a null image the list window
        // falls back to the picture of the notice's type.
        if (!e->PngImage.isNull())
            e->ImageFileName = id + QStringLiteral(".png");
        return e;
    }
    return nullptr;
}

bool CheckQovEventsInternal(TQovEventList& list, int countRuns, const QString& siteAddress)
{
    // The history is asked before the tip is built, so a tip that was already added costs no
    // picture loading and is not added twice.
    const QString id = InternalEventIdForRun(countRuns);
    if (id.isEmpty() || list.FoundInternalEventInHistory(id))
        return false;
    std::unique_ptr<TQovEvent> e = MakeInternalEvent(id, siteAddress);
    if (!e)
        return false;
    list.AddEvent(std::move(e));
    list.Change();
    return true;
}

void StartQovEvents(TMainForm* form)
{
    TQovEventsHost* host = Host(form);
    if (!host || host->Started)
        return;
    // Set before the work, so a failure below is not tried again at the next opened file and the
    // run is not counted twice.
    host->Started = true;
    try {
        // Counted before the button is looked at, so a window without the button still counts its
        // runs.
        host->CountRunsAndOpens = LoadCountRunsAndOpens();
        if (!host->Button)
            return;
        // Loaded creates the list, so it has to come before EventList is asked for it.
        host->Button->Loaded();
        if (TQovEventList* list = host->Button->EventList())
            CheckQovEventsInternal(*list, host->CountRunsAndOpens, EventsSiteAddress());
    } catch (...) {
        // The notices are a courtesy: nothing here may disturb the open.
    }
}

bool QovEventStarted(const TMainForm* form)
{
    const TQovEventsHost* host = Host(form);
    return host && host->Started;
}

int CountRunsAndOpens(const TMainForm* form)
{
    // A 0 can mean a first run, a start that has not happened or no host; QovEventStarted tells
    // them apart.
    const TQovEventsHost* host = Host(form);
    return host ? host->CountRunsAndOpens : 0;
}

TQovEventsButton* QovEventsButtonOf(const TMainForm* form)
{
    const TQovEventsHost* host = Host(form);
    return host ? host->Button : nullptr;
}

void AttachQovEvents(TMainForm* form)
{
    // Made even when there is no top bar, because StartQovEvents does nothing without a host.
    auto* host = new TQovEventsHost(form);
    if (form->CoolBar2) {
        // The button sits at the right end of the top bar, on a bar of its
        // own beside the tool bar: when the window is too narrow for every
        // tool button, the tool bar folds its last buttons behind its "»"
        // and the notices stay in sight.
        auto* bar = new QToolBar(QStringLiteral("Новости программы"), form);
        bar->setObjectName(QStringLiteral("QovEventsBar"));
        bar->setMovable(false);
        bar->setFloatable(false);
        // Takes the bar out of the tool bars' context menu, so it cannot be switched off there on
        // its own.
        bar->toggleViewAction()->setVisible(false);
        auto* button = new TQovEventsButton(bar);
        button->PictureNormal = EventsPicture(QStringLiteral("ButtonNormal.png"));
        button->PictureWithEvents = EventsPicture(QStringLiteral("ButtonWithEvents.png"));
        const char* types[] = {"TypeArticle.png", "TypeLesson.png", "TypeSale.png",
                               "TypeNews.png",    "TypeTemplates.png", "TypeOthers.png"};
        for (int i = 0; i < 6; ++i)
            button->TypePictures[i] = EventsPicture(QString::fromLatin1(types[i]));
        bar->addWidget(button);
        // Never folded itself: the tool bar beside it gives way instead.
        // The tool bar's layout spends these around and between its items.
        const QStyle* style = bar->style();
        const int margin = style->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, bar) +
                           style->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, bar);
        // Example: a button 32 wide, item margin 2, frame 1, spacing 4 and handle 10 give 32 + 2*3
        // + 2*4 + 10 = 56.
        bar->setMinimumWidth(std::max(button->sizeHint().width(), button->minimumWidth()) + 2 * margin +
                             2 * style->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, bar) +
                             style->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, bar));
        // On the tool bar's own line, after it (other bars may have opened
        // lines of their own below it by now).
        form->insertToolBar(form->CoolBar2, bar);
        // insertToolBar puts its second argument before the first. The call above placed the new
        // bar before CoolBar2; moving CoolBar2 before the new bar leaves both on one line with the
        // notices last.
        form->insertToolBar(bar, form->CoolBar2);
        // Copies the present state once; the connection below then follows later changes, so the
        // two bars show and hide together.
        bar->setVisible(form->CoolBar2->isVisible());
        QObject::connect(form->CoolBar2, &QToolBar::visibilityChanged, bar, &QWidget::setVisible);
        host->Button = button;
    }
    // An opened file starts the notices; a pasted or new picture does not.
    form->AddHook(TMainFormStage::NewDocument, [form] {
        if (!form->CurrentFileName.isEmpty())
            StartQovEvents(form);
    });
}
