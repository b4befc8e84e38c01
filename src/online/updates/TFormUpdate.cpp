/*
 * Shows the update window and drives its check: FormActivate requests updates.txt, the ShowResult
 * overloads turn the answer into a decision, and one of two panels displays it. The check starts
 * from showEvent for a window opened by the menu, or directly from CheckUpdatesIfDue for one that
 * stays hidden until there is a newer version. Both entries keep their window in g_current and
 * replace a hidden earlier one. The time of the last check that got a usable list is kept in the
 * program's registry key and decides when the automatic one is due.
 */
#include "online/updates/TFormUpdate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "online/net/HttpClient.h"
#include "online/notices/QovEvents.h"
#include "online/prompts/PromptSettings.h"
#include "online/updates/UpdatesFile.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/windows/OwnerCentring.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"

namespace {

const QString kCheckUpdatesValue = QStringLiteral("CheckUpdates");
// Also serves as the button's state: ButtonMiddleClick acts only while the button shows exactly
// this text.
const QString kDownloadCaption = QStringLiteral("Скачать обновление");
// The age assumed when no earlier check is recorded. It must stay above kDueAfterDays, so that
// such a start counts as due.
constexpr int kAbsentAgeDays = 5;
constexpr int kDueAfterDays = 4;
constexpr int kRequestTimeoutMs = 10000;

// A QPointer turns null when the window is destroyed, whether by its owner or by the functions
// below, so it can be tested before use.
QPointer<TFormUpdate> g_current;

QPixmap OnlinePicture(const QString& name) { return QPixmap(ProgramDir + QStringLiteral("Resources/Online/") + name); }

}  // namespace

TFormUpdate::TFormUpdate(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormUpdate"));
    setWindowTitle(QStringLiteral("Обновление"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Nothing here grows: the window keeps the size its shown panel asks
    // for, in any font, and offers no resize border (whose grips at its
    // bottom read as a cut row of buttons).
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The progress and message panel.
    PanelCheck = new QWidget(this);
    PanelCheck->setObjectName(QStringLiteral("PanelCheck"));
    // A width of its own: a message wraps within it, so the window keeps
    // one width from its first showing on.
    PanelCheck->setFixedWidth(440);
    auto* check = new QVBoxLayout(PanelCheck);
    auto* checkRow = new QHBoxLayout;
    ImageWeb = new QLabel(PanelCheck);
    ImageWeb->setObjectName(QStringLiteral("ImageWeb"));
    ImageWeb->setPixmap(OnlinePicture(QStringLiteral("UpdateGlobe.png")));
    ImageWeb->setFixedSize(48, 48);
    LabelCheck = new QLabel(QStringLiteral("Проверка наличия обновлений..."), PanelCheck);
    LabelCheck->setObjectName(QStringLiteral("LabelCheck"));
    LabelCheck->setWordWrap(true);
    checkRow->addWidget(ImageWeb);
    checkRow->addSpacing(12);
    checkRow->addWidget(LabelCheck, 1);
    check->addLayout(checkRow);
    check->addStretch(1);
    PanelBottom = new QWidget(PanelCheck);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    auto* bottom = new QHBoxLayout(PanelBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), PanelBottom);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    bottom->addWidget(ButtonCancel);
    check->addWidget(PanelBottom);
    layout->addWidget(PanelCheck);

    // The new-version panel.
    PanelClient = new QWidget(this);
    PanelClient->setObjectName(QStringLiteral("PanelClient"));
    PanelClient->setMinimumSize(480, 320);
    // A plain child widget does not paint its own Window colour unless told to; without this the
    // white set below would not show.
    PanelClient->setAutoFillBackground(true);
    // Its white, and dark words on it, under any desktop palette.
    QPalette white = PanelClient->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    PanelClient->setPalette(white);
    auto* client = new QVBoxLayout(PanelClient);
    auto* head = new QHBoxLayout;
    Image2 = new QLabel(PanelClient);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(OnlinePicture(QStringLiteral("UpdateHeading.png")));
    LabelVersion = new QLabel(PanelClient);
    LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
    LabelVersion->setTextFormat(Qt::PlainText);  // the server's text
    QFont big = LabelVersion->font();
    big.setBold(true);
    big.setPointSize(24);
    LabelVersion->setFont(big);
    head->addWidget(Image2);
    head->addSpacing(12);
    head->addWidget(LabelVersion, 1);
    client->addLayout(head);
    LabelTitle = new QLabel(ProgramDisplayName, PanelClient);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->hide();
    LabelText = new QLabel(QStringLiteral("Доступна новая версия для скачивания..."), PanelClient);
    LabelText->setObjectName(QStringLiteral("LabelText"));
    QFont bold = LabelText->font();
    bold.setBold(true);
    LabelText->setFont(bold);
    client->addWidget(LabelText);
    for (int i = 0; i < 4; ++i) {
        Labels[i] = new QLabel(PanelClient);
        Labels[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        // The changes come from the server too, so markup in them is shown as plain characters.
        Labels[i]->setTextFormat(Qt::PlainText);
        client->addWidget(Labels[i]);
    }
    client->addStretch(1);
    PanelButtons = new QWidget(PanelClient);
    PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
    auto* buttons = new QHBoxLayout(PanelButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    ButtonMiddle = new QPushButton(kDownloadCaption, PanelButtons);
    ButtonMiddle->setObjectName(QStringLiteral("ButtonMiddle"));
    ButtonClose = new QPushButton(QStringLiteral("Напомнить позже"), PanelButtons);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    buttons->addWidget(ButtonMiddle);
    buttons->addWidget(ButtonClose);
    client->addWidget(PanelButtons);
    layout->addWidget(PanelClient);
    // Hidden before the first showing, so that the fixed size is worked out for the check panel
    // alone.
    PanelClient->hide();

    // Qt makes the buttons of a QDialog auto-default; left so, Enter could press one the user did
    // not choose.
    for (QPushButton* b : {ButtonCancel, ButtonMiddle, ButtonClose})
        b->setAutoDefault(false);
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonMiddle, &QPushButton::clicked, this, [this] { ButtonMiddleClick(); });
}

// Starts the check of a window opened by the menu. A window that did its check while hidden has
// already cleared m_firstActive, so showing it with its result does not fetch the list again.
void TFormUpdate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once the window manager has placed and framed the window: a failure
    // known at once resizes it, which must not happen while it is mapped.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TFormUpdate::FormActivate()
{
    if (!m_firstActive)
        return;
    m_firstActive = false;
    const QString address = PromptServiceAddress(QStringLiteral("UpdatesAddress"));
    THttpRequest request;
    // The file name is appended as it is, so the address has to bring its own closing slash.
    request.Url = QUrl(address + QStringLiteral("updates.txt"));
    request.TimeoutMs = kRequestTimeoutMs;
    request.MaxAnswerBytes = kMaxUpdatesFileBytes;
    request.UserAgent = EventsUserAgent();
    StartHttpRequest(MakeHttpClient(address), request, this, [this](const THttpResult& result) { ShowResult(result); });
}

void TFormUpdate::ShowResult(const THttpResult& result)
{
    QString error = result.Error;
    if (!result.Ok && error.isEmpty())
        error = QStringLiteral("HTTP status %1").arg(result.Status);
    // A list cut at the cap is no list.
    if (result.Truncated)
        error = QStringLiteral("the answer is too long");
    // A body without the UTF-16LE mark decodes to an empty text, which DecideUpdate takes as a
    // failed check, just like an error.
    ShowResult(error.isEmpty() ? DecodeUpdatesText(result.Body) : QString(), error);
}

void TFormUpdate::ShowResult(const QString& text, const QString& error)
{
    // Set ahead of the cancel test, so AnswerReceived() turns true for a cancelled check too. Such
    // a check is neither shown nor recorded in the registry.
    m_answerReceived = true;
    if (m_cancelled)
        return;
    m_resultShown = true;
    try {
        // Any error forces an empty text and so the Failed kind. That case returns before the
        // registry write, so a failed check keeps the old time and does not postpone the next
        // automatic one.
        const TUpdateDecision decision = DecideUpdate(error.isEmpty() ? text : QString(), ProgramVersion);
        if (decision.Kind == TUpdateDecision::Failed) {
            ShowMessage(MSG_ERR_NOT_CHECK_UPDATES);
            return;
        }
        // A registry failure here loses only the time of the check; its result is still shown.
        try {
            TRegistry reg;
            if (OpenProgramRegistryKey(&reg))
                WriteRegDateTime(reg, kCheckUpdatesValue, PromptNow());
        } catch (const ERegistryException&) {
        }
        if (decision.Kind == TUpdateDecision::UpToDate) {
            ShowMessage(MSG_INF_NONE_NEW_VERSION);
            return;
        }
        LabelVersion->setText(decision.Version);
        for (int i = 0; i < 4; ++i)
            Labels[i]->setText(i < decision.Changes.size() ? decision.Changes[i] : QString());
        PanelCheck->hide();
        PanelClient->show();
        ButtonMiddle->setText(kDownloadCaption);
        // The automatic check brings the window up, unless another modal
        // window has come up meanwhile.
        if (!isVisible() && NoModalFormOpen())
            ExecDialog(*this);
    } catch (...) {
        // The check is a courtesy: nothing here may disturb the program.
    }
}

// In the hidden window of an automatic check this changes only the panels inside it, so a failure
// or "nothing new" stays silent at start-up.
void TFormUpdate::ShowMessage(const QString& text)
{
    PanelClient->hide();
    PanelCheck->show();
    LabelCheck->setText(text);
    ButtonCancel->setText(CAPTION_CLOSE);
    // Around the same centre (over its owner) should the message take
    // another height.
    AdjustSizeAboutCentre(this);
}

void TFormUpdate::ButtonCancelClick()
{
    // An answer that still arrives is then dropped by ShowResult. The same button closes the
    // window after a message, when the flag has nothing left to stop.
    m_cancelled = true;
    reject();
}

void TFormUpdate::ButtonMiddleClick()
{
    if (ButtonMiddle->text() == kDownloadCaption)
        OpenSitePage(this, QStringLiteral("download.php"));
}

TFormUpdate* CurrentUpdateWindow() { return g_current.data(); }

bool CheckUpdatesIfDue(QWidget* owner)
{
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return false;
        QDateTime last;
        // With no recorded time the age is 5, which is due. A check 4 days ago gives 4 <= 4 and is
        // not due yet; one 5 days ago is.
        const int age = ReadRegDateTime(reg, kCheckUpdatesValue, last) ? WholeDaysBetween(last, PromptNow())
                                                                        : kAbsentAgeDays;
        if (age <= kDueAfterDays || !NoModalFormOpen())
            return false;
        // A window of an earlier automatic check goes; one on screen stays.
        if (g_current && !g_current->isVisible())
            delete g_current.data();
        else if (g_current)
            return false;
        // A Qt child of `owner`, not shown here. With no showEvent to start the check,
        // FormActivate has to be called directly.
        auto* window = new TFormUpdate(owner);
        g_current = window;
        window->FormActivate();
        return true;
    } catch (...) {
        return false;
    }
}

void MenuItemCheckUpdateClick(QWidget* mainForm)
{
    if (g_current && g_current->isVisible()) {
        g_current->raise();
        return;
    }
    // What is left here is a hidden window or null, and deleting null does nothing. Whatever an
    // automatic check had found in that window goes with it.
    delete g_current.data();
    // The unique_ptr destroys the window when the modal run ends, so the window must not also
    // delete itself on closing. Its check starts from showEvent once ExecDialog shows it.
    std::unique_ptr<TFormUpdate> window(new TFormUpdate(mainForm));
    g_current = window.get();
    ExecDialog(*window);
}
