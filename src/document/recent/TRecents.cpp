/*
 * Keeps the single recent-files list of the run and shows it in a dialog as a filtered grid of
 * thumbnails. A changed filter control does not refill the grid itself: it restarts RETimer, whose
 * timeout reads the controls into a TRecentFilter, tests the list's elements against it and hands
 * those that pass to the grid. Showing the window resets the name, type and orientation filters,
 * while the tab and dates come back from the registry on the first show after a close. Closing
 * goes through done(), which stores them again. A chosen file leaves through OnOpenFile once the
 * dialog has been accepted, and a clearing is announced through OnCleared.
 */
#include "document/recent/TRecents.h"

#include <QComboBox>
#include <QDebug>
#include <QDateEdit>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QVBoxLayout>

#include <memory>

#include "document/open/FileMessages.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/FileSystemCause.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/ThumbDecode.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TRegistry.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/userdata/UserDataPath.h"

namespace {

// Hands out the owning pointer itself, by reference, so that one caller can fill it on first use
// and the other can replace it.
std::unique_ptr<TRecentList>& ListOfTheRun()
{
    static std::unique_ptr<TRecentList> list;
    return list;
}

// Value names shared by LoadSettings and SaveSettings; renaming one loses what users have already
// stored under it.
const QString kRecActSheet = QStringLiteral("RecActSheet");
const QString kRecDateFrom = QStringLiteral("RecDateFrom");
const QString kRecDateTo = QStringLiteral("RecDateTo");
const QString kHandChangeDateTo = QStringLiteral("HandChangeDateTo");

constexpr int kThumbSide = 140;

}  // namespace

// Creates the list on the first call, so the user data path is not asked for before something
// needs the list.
TRecentList& RecentFilesList()
{
    auto& list = ListOfTheRun();
    if (!list)
        list = std::make_unique<TRecentList>(GetUserDataPath(QStringLiteral("RecientLst.xml")));
    return *list;
}

// The old list is destroyed here, so a reference taken earlier from RecentFilesList() dangles
// afterwards. The dialog keeps none between calls: List() asks for the current list each time.
void ResetRecentFilesList(TRecentList::TClock clock)
{
    ListOfTheRun() = std::make_unique<TRecentList>(GetUserDataPath(QStringLiteral("RecientLst.xml")), std::move(clock));
}

// Builds the controls first and connects them last, so that filling the combo boxes and adding
// tabs does not start the refill timer.
TRecents::TRecents(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Recents"));
    setWindowTitle(QStringLiteral("Недавние файлы"));
    resize(686, 543);

    auto* column = new QVBoxLayout(this);
    FilterGroup = new QGroupBox(QStringLiteral("Фильтрация недавних файлов:"), this);
    auto* filters = new QHBoxLayout(FilterGroup);
    SearchByNameEdit = new QLineEdit(FilterGroup);
    SearchByNameEdit->setObjectName(QStringLiteral("SearchByNameEdit"));
    SearchByNameEdit->setPlaceholderText(QStringLiteral("Поиск..."));
    SearchByNameEdit->setToolTip(QStringLiteral("Поиск..."));
    ExComboBox = new QComboBox(FilterGroup);
    ExComboBox->setObjectName(QStringLiteral("ExComboBox"));
    for (int i = 0; i < RecentTypeGroupCount(); ++i)
        ExComboBox->addItem(RecentTypeCaption(i));
    ExComboBox->setMinimumContentsLength(20);
    // With this policy the box is sized for about 20 characters instead of its longest caption, so
    // a long list of formats cannot widen the window.
    ExComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    OrientationComboBox = new QComboBox(FilterGroup);
    OrientationComboBox->setObjectName(QStringLiteral("OrientationComboBox"));
    ExComboBox->setAccessibleName(QStringLiteral("Формат файла"));
    OrientationComboBox->setAccessibleName(QStringLiteral("Ориентация"));
    OrientationComboBox->addItems({QStringLiteral("Любая ориентация"), QStringLiteral("Горизонтальная"),
                                   QStringLiteral("Вертикальная")});
    filters->addWidget(SearchByNameEdit, 1);
    filters->addWidget(ExComboBox, 1);
    filters->addWidget(OrientationComboBox);
    column->addWidget(FilterGroup);

    DateFilterPageCtrl = new QTabBar(this);
    DateFilterPageCtrl->setObjectName(QStringLiteral("DateFilterPageCtrl"));
    // The tab's index goes into the filter as DateTab, so the order matters. The period tab must
    // stay last, because DateFilterPageCtrlChange finds it as count() - 1.
    for (const char* tab : {"Все", "Сегодня", "Вчера", "За неделю", "За месяц", "За период"})
        DateFilterPageCtrl->addTab(QString::fromUtf8(tab));
    DateFilterPageCtrl->setExpanding(true);
    DateFilterPageCtrl->setAccessibleName(QStringLiteral("Период"));
    column->addWidget(DateFilterPageCtrl);

    PeriodPanel = new QWidget(this);
    PeriodPanel->setObjectName(QStringLiteral("PeriodPanel"));
    auto* period = new QHBoxLayout(PeriodPanel);
    period->setContentsMargins(0, 0, 0, 0);
    period->addWidget(new QLabel(QStringLiteral("Показать файлы: с"), PeriodPanel));
    DateFromDateEdit = new QDateEdit(PeriodPanel);
    DateFromDateEdit->setObjectName(QStringLiteral("DateFromDateEdit"));
    DateFromDateEdit->setCalendarPopup(true);
    period->addWidget(DateFromDateEdit);
    period->addWidget(new QLabel(QStringLiteral("по"), PeriodPanel));
    DateToDateEdit = new QDateEdit(PeriodPanel);
    DateToDateEdit->setObjectName(QStringLiteral("DateToDateEdit"));
    DateFromDateEdit->setAccessibleName(QStringLiteral("Дата с"));
    DateToDateEdit->setAccessibleName(QStringLiteral("Дата по"));
    DateToDateEdit->setCalendarPopup(true);
    period->addWidget(DateToDateEdit);
    period->addStretch(1);
    PeriodPanel->hide();
    column->addWidget(PeriodPanel);

    RecentPhoto = new TThumbnailGrid(kThumbSide, this);
    RecentPhoto->setObjectName(QStringLiteral("RecentPhoto"));
    column->addWidget(RecentPhoto, 1);
    // The label lies on the grid's viewport outside any layout, so UpdateComponents has to centre
    // it by hand.
    NilLbl = new QLabel(QStringLiteral("(пусто)"), RecentPhoto->viewport());
    NilLbl->setObjectName(QStringLiteral("NilLbl"));
    NilLbl->adjustSize();

    auto* buttons = new QHBoxLayout;
    ButtonClear = new QPushButton(QStringLiteral("Очистить недавние"), this);
    ButtonClear->setObjectName(QStringLiteral("ButtonClear"));
    ButtonOpen = new QPushButton(QStringLiteral("Открыть файл"), this);
    ButtonOpen->setObjectName(QStringLiteral("ButtonOpen"));
    ButtonOpen->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(ButtonClear);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOpen);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);

    // One fill follows a burst of changes: letters typed 100 ms apart keep restarting the 300 ms
    // wait, and the grid is filled once, 300 ms after the last of them.
    RETimer.setInterval(300);
    RETimer.setSingleShot(true);
    connect(&RETimer, &QTimer::timeout, this, [this] { FillRecientList(); });

    connect(ExComboBox, &QComboBox::currentIndexChanged, this, [this] { RestartTimer(); });
    connect(OrientationComboBox, &QComboBox::currentIndexChanged, this, [this] { RestartTimer(); });
    connect(SearchByNameEdit, &QLineEdit::textEdited, this, [this] { RestartTimer(); });
    connect(DateFilterPageCtrl, &QTabBar::currentChanged, this, [this] { DateFilterPageCtrlChange(); });
    connect(DateFromDateEdit, &QDateEdit::dateChanged, this, [this] { DateEditChange(false); });
    connect(DateToDateEdit, &QDateEdit::dateChanged, this, [this] { DateEditChange(true); });
    connect(RecentPhoto, &TThumbnailGrid::SelectionChanged, this, [this] { UpdateComponents(); });
    connect(RecentPhoto, &TThumbnailGrid::FileActivated, this, [this] { ButtonOpenClick(); });
    // Photos left without thumbnails because the helper process could not
    // start are explained, once in a run.
    connect(RecentPhoto->Model(), &TThumbnailModel::AllDecoded, this, [this] {
        // Decoding can finish after the window was closed; a message then would appear over
        // nothing the user is looking at.
        if (isVisible())
            TellHelperMissingOnce(this);
    });
    connect(ButtonOpen, &QPushButton::clicked, this, [this] { ButtonOpenClick(); });
    connect(ButtonClear, &QPushButton::clicked, this, [this] { ButtonClearClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });

    const QImage placeholder(ProgramDir + QStringLiteral("Resources/Images/Start/Zaglushka.png"));
    if (!placeholder.isNull())
        RecentPhoto->Model()->SetPlaceholder(placeholder);
}

TRecents::~TRecents() = default;

std::function<int(TRecents&)>& TRecents::ShowModalHook()
{
    static std::function<int(TRecents&)> hook;
    return hook;
}

// An installed hook replaces exec() entirely and its return value becomes the dialog's result; an
// empty hook means the normal modal loop.
int TRecents::ShowModal()
{
    if (ShowModalHook())
        return ShowModalHook()(*this);
    return exec();
}

// Both dates are passed whatever tab is chosen; DateTab tells the filter which tab that is.
TRecentFilter TRecents::Filter() const
{
    TRecentFilter f;
    f.DateTab = DateFilterPageCtrl->currentIndex();
    f.PeriodFrom = DateFromDateEdit->date();
    f.PeriodTo = DateToDateEdit->date();
    f.ExtIndex = ExComboBox->currentIndex();
    f.Search = SearchByNameEdit->text();
    f.Orientation = OrientationComboBox->currentIndex();
    return f;
}

void TRecents::RestartTimer()
{
    RETimer.stop();
    RETimer.start();
}

// Rebuilds the grid from the whole list at once, without waiting for the timer.
void TRecents::FillRecientList()
{
    // A fill called directly makes a pending one needless, so it is cancelled.
    RETimer.stop();
    setCursor(Qt::WaitCursor);
    // Runs on leaving the method, after SetFiles, so the buttons and the empty label are set from
    // the new contents of the grid.
    auto restore = qScopeGuard([this] {
        unsetCursor();
        UpdateComponents();
    });
    const TRecentFilter filter = Filter();
    const TRecentList& list = List();
    // Taken once, so that all elements are measured against the same day even if midnight passes
    // during the loop.
    const QDate today = list.Today();
    std::vector<TThumbnailItem> items;
    for (const TRecientElement& e : list.ReMass) {
        if (!FilterImages(e, filter, today, [](const QString& name) { return ReadPictureSize(name); }))
            continue;
        items.push_back(TThumbnailItem{e.FileName, QLatin1Char(' ') + QFileInfo(e.FileName).fileName()});
    }
    RecentPhoto->SetFiles(items);
}

// Clearing depends on the whole list but the empty label on the filtered grid: with 10 files and a
// search that matches none, the label shows and ButtonClear stays enabled.
void TRecents::UpdateComponents()
{
    ButtonClear->setEnabled(List().Count > 0);
    const bool empty = RecentPhoto->Model()->rowCount() == 0;
    NilLbl->setVisible(empty);
    if (empty) {
        const QSize area = RecentPhoto->viewport()->size();
        // For a viewport 600 wide and a label 40 wide, the left edge is (600 - 40) / 2 = 280.
        NilLbl->move((area.width() - NilLbl->width()) / 2, (area.height() - NilLbl->height()) / 2);
    }
    ButtonOpen->setEnabled(RecentPhoto->SelectedRow() >= 0);
}

void TRecents::ButtonOpenClick()
{
    // A message box or OnOpenFile may run an event loop of its own, and the button and the grid's
    // FileActivated both lead here; the flag drops a second call until the first has returned.
    if (OpenStarted)
        return;
    OpenStarted = true;
    auto clear = qScopeGuard([this] { OpenStarted = false; });
    if (List().Count > 0 && RecentPhoto->SelectedRow() >= 0) {
        // Copied before accept(), so the name no longer depends on the grid's selection.
        const QString file = RecentPhoto->SelectedFile();
        if (!IsOpenableImageName(file)) {
            MessageBox(this, QStringLiteral("Выбранный файл не является изображением."), CAPTION_ATTENTION,
                       MB_OK | MB_ICONINFORMATION);
            return;
        }
        if (!QFileInfo(file).isFile()) {
            // The file went away after the list was read.
            MessageBox(this, CannotOpenFileMessage(file, MissingFileCause(file)), CAPTION_ATTENTION,
                       MB_OK | MB_ICONERROR);
            return;
        }
        // The dialog closes and stores its settings before the file is opened. On the refusals
        // above it stays open, so the user can pick another file.
        accept();
        if (OnOpenFile)
            OnOpenFile(file);
        return;
    }
    // With nothing selected the window just closes as accepted, and OnOpenFile is not called.
    accept();
}

// Asks first, then clears the list and empties the grid at once. The restarted timer fills the
// grid again from the list, so after a failed clearing it shows whatever the list still holds.
void TRecents::ButtonClearClick()
{
    if (MessageBox(this, MSG_CLEAR_ALL_LATEST_PHOTOS, CAPTION_ATTENTION, MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    QString error;
    if (!List().ClearAll(&error)) {
        qWarning().noquote() << List().FileName() << error;
        MessageBox(this, CannotWriteFileMessage(List().FileName(), error), CAPTION_ATTENTION, MB_OK | MB_ICONERROR);
    }
    if (OnCleared)
        OnCleared();
    RecentPhoto->SetFiles({});
    UpdateComponents();
    RestartTimer();
}

void TRecents::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    {
        // Without the blockers each reset would start the timer, though FormActivate fills the
        // grid right away.
        const QSignalBlocker a(ExComboBox), b(OrientationComboBox);
        ExComboBox->setCurrentIndex(0);
        OrientationComboBox->setCurrentIndex(0);
    }
    LayoutTabs();
    FormActivate();
}

void TRecents::FormActivate()
{
    {
        const QSignalBlocker block(SearchByNameEdit);
        SearchByNameEdit->clear();
    }
    UpdateComponents();
    // Spike is true before the first show and after each close. A repeated show without a close in
    // between therefore keeps the tab and dates the user has set.
    if (Spike) {
        ActProcessing = true;
        // Declared before the blockers, so it runs after they are released. The blocked tab signal
        // could not show or hide PeriodPanel, so the handler is called here for the restored tab.
        auto done = qScopeGuard([this] {
            DateFilterPageCtrlChange();
            ActProcessing = false;
        });
        const QSignalBlocker a(DateFilterPageCtrl), b(DateFromDateEdit), c(DateToDateEdit);
        const QDate today = List().Today();
        // Defaults for whatever LoadSettings does not find or rejects.
        DateFromDateEdit->setDate(today);
        DateToDateEdit->setDate(today);
        HandChangeDateTo = false;
        LoadSettings();
    }
    Spike = false;
    // Also stops the timer that the guard above has just started, so the list is not filled twice.
    FillRecientList();
}

// Each value is taken only if it exists and is usable, so a missing key, a tab out of range or an
// unreadable date leaves the default set by FormActivate.
void TRecents::LoadSettings()
{
    try {
        TRegistry reg;
        reg.SetRootKey(TRootKey::HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(ProgramRegistryKey))
            return;
        if (reg.ValueExists(kRecActSheet)) {
            const int tab = reg.ReadInteger(kRecActSheet);
            if (tab >= 0 && tab < DateFilterPageCtrl->count())
                DateFilterPageCtrl->setCurrentIndex(tab);
        }
        if (reg.ValueExists(kRecDateFrom)) {
            const QDate from = QDate::fromString(reg.ReadString(kRecDateFrom), Qt::ISODate);
            if (from.isValid())
                DateFromDateEdit->setDate(from);
        }
        if (reg.ValueExists(kHandChangeDateTo))
            HandChangeDateTo = reg.ReadBool(kHandChangeDateTo);
        // The end date returns only if the user once set it by hand, so the flag must be read
        // first. Otherwise it stays today: a window closed on Monday with the end date untouched
        // and opened on Wednesday shows a period up to Wednesday.
        if (HandChangeDateTo && reg.ValueExists(kRecDateTo)) {
            const QDate to = QDate::fromString(reg.ReadString(kRecDateTo), Qt::ISODate);
            if (to.isValid())
                DateToDateEdit->setDate(to);
        }
    } catch (const std::exception&) {
        // A damaged setting leaves the defaults.
    }
}

void TRecents::SaveSettings()
{
    try {
        TRegistry reg;
        if (!OpenProgramRegistryKey(&reg))
            return;
        reg.WriteInteger(kRecActSheet, DateFilterPageCtrl->currentIndex());
        reg.WriteString(kRecDateFrom, DateFromDateEdit->date().toString(Qt::ISODate));
        // Written even when the date was not set by hand; the flag stored below tells LoadSettings
        // whether to use it.
        reg.WriteString(kRecDateTo, DateToDateEdit->date().toString(Qt::ISODate));
        reg.WriteBool(kHandChangeDateTo, HandChangeDateTo);
    } catch (const std::exception&) {
        // Settings that cannot be stored are not worth a message.
    }
}

void TRecents::DateFilterPageCtrlChange()
{
    NilLbl->hide();
    // With six tabs the indexes run from 0 to 5, and the date fields show only at 5.
    PeriodPanel->setVisible(DateFilterPageCtrl->currentIndex() == DateFilterPageCtrl->count() - 1);
    RestartTimer();
}

void TRecents::DateEditChange(bool isDateTo)
{
    // Only a change of the end date outside the loading of settings counts as the user's own; the
    // start date needs no such mark, as it is restored whenever it is valid.
    if (!ActProcessing && isDateTo)
        HandChangeDateTo = true;
    RestartTimer();
}

void TRecents::LayoutTabs()
{
    if (DateFilterPageCtrl->count() > 0)
        DateFilterPageCtrl->setMinimumHeight(27);
}

void TRecents::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutTabs();
    // The empty label is in no layout, so each new size needs it centred again.
    UpdateComponents();
}

// accept() and reject() both end here, so the settings are stored however the dialog is closed.
void TRecents::done(int result)
{
    // A change made just before closing may have left a fill pending, which would otherwise run
    // for a hidden window.
    RETimer.stop();
    Spike = true;
    SaveSettings();
    QDialog::done(result);
}
