/*
 * Runs the photo browser dialog: a folder tree and favourites, a thumbnail list, and the data and
 * description of the chosen photo, with a second tab filled by an installed batch builder. A new
 * folder passes through STVChange to StartListing, which reads it on a pool thread; Listed and
 * ListPage then fill the list in pages on the interface thread. Choosing a thumbnail starts
 * another background read that fills the data table. Listings and reads carry a generation number,
 * and a result whose number is no longer current is dropped. ShowModal runs FormShow before the
 * dialog appears, and done() runs FormClose once per showing.
 */
#include "platform/parallel/WorkerFailure.h"
#include "output/browser/TForm1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "document/open/AskSave.h"
#include "document/recent/ListFiles.h"
#include "online/tracking/TTrackingAPI.h"
#include "output/browser/BrowserOps.h"
#include "document/open/FileMessages.h"
#include "output/browser/BrowserThumbDelegate.h"
#include "output/browser/TSlideFormNew.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/dialogs/FolderTree.h"
#include "platform/fs/FolderRead.h"
#include "platform/fs/FolderWatch.h"
#include "platform/gr32/TImgView32.h"
#include "platform/parallel/WorkerFailure.h"
#include "platform/thumbs/ThumbDecode.h"
#include "platform/thumbs/ThumbnailGrid.h"
#include "platform/win/TIniFile.h"
#include "shell/Globals.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"
#include "shell/settings/ConfygIni.h"

namespace {

// Row r of the table shows entry r of a value list, so this order is shared with what
// PhotoDataValues returns; ClearPhotoData also relies on row 0 being the name and row 1 the size.
const char* const kRowLabels[kPhotoDataRows] = {"Название", "Размер", "Дата",      "Камера",    "Модель",
                                                "Фок. расст.", "Экспозиция", "Диафрагма", "ISO", "Режим"};

// The frame picture of the "Современный" look in the program folder.
QString ThumbFrameFile()
{
    return QDir(ProgramDir).filePath(QStringLiteral("thumb.dat"));
}

// A QPointer turns null by itself when the form is destroyed, so no pointer to a dead window is
// left here.
QPointer<TForm1> g_ownBrowser;

// The rows a folder's listing adds at a time: a folder of any size shows
// its first photos at once and the window answers between the pages.
constexpr size_t kListPage = 2000;
// The decoded thumbnails kept: more than a large screen shows at the
// smallest size, so scrolling back is quick, and a bounded memory.
constexpr int kKeptThumbnails = 600;

}  // namespace

// Lets the two known origins through and turns anything else, an empty string included, into one
// fixed text, so the result is one of three strings.
QString BrowserOriginText(const QString& commandOrigin)
{
    if (commandOrigin == QLatin1String("Тулбар") || commandOrigin == QLatin1String("Главное меню"))
        return commandOrigin;
    return QStringLiteral("Неопределённое место вызова");
}

TForm1* BrowserForm(QWidget* mainWindow)
{
    return FormOfTheRun<TForm1>("TForm1", g_ownBrowser, mainWindow);
}

// Builds the widgets first, connects them next and applies the look last. Values set while
// building, such as the ticked ShowTexta or the first item of a combo box, therefore reach no
// handler that would use a member not made yet.
TForm1::TForm1(QWidget* mainWindow) : QDialog(mainWindow), m_main(qobject_cast<TMainForm*>(mainWindow))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Просмотр фотографий"));
    setModal(true);
    resize(1000, 680);
    setSizeGripEnabled(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 0);
    MTabs = new QTabWidget(this);
    outer->addWidget(MTabs, 1);
    STM = new QStatusBar(this);
    outer->addWidget(STM);

    ViewerPage = new QWidget(MTabs);
    BatchPage = new QWidget(MTabs);
    MTabs->addTab(ViewerPage, QStringLiteral("Просмотр"));
    MTabs->addTab(BatchPage, QStringLiteral("Пакетная обработка "));

    // Folder panel: tree, favourites and the buttons.
    FolderSplitter = new QSplitter(Qt::Horizontal, ViewerPage);
    auto* pageLayout = new QHBoxLayout(ViewerPage);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    pageLayout->addWidget(FolderSplitter);

    auto* folderPanel = new QWidget(FolderSplitter);
    folderPanel->setMinimumWidth(20);
    auto* fl = new QVBoxLayout(folderPanel);
    fl->setContentsMargins(0, 0, 0, 0);
    auto* treeAndFav = new QSplitter(Qt::Vertical, folderPanel);
    STV = new TFolderTree(treeAndFav);
    auto* favBox = new QWidget(treeAndFav);
    auto* favLayout = new QVBoxLayout(favBox);
    favLayout->setContentsMargins(0, 0, 0, 0);
    AddFav = new QPushButton(QStringLiteral("Добавить в Избранное"), favBox);
    Fav = new QListWidget(favBox);
    Fav->setAccessibleName(QStringLiteral("Избранное"));
    favLayout->addWidget(AddFav);
    favLayout->addWidget(Fav, 1);
    treeAndFav->setStretchFactor(0, 6);
    treeAndFav->setStretchFactor(1, 4);
    fl->addWidget(treeAndFav, 1);
    SlideShow = new QPushButton(QStringLiteral("Слайд-шоу"), folderPanel);
    ShowOpt = new QPushButton(QStringLiteral("Настроить"), folderPanel);
    auto* slideRow = new QHBoxLayout;
    slideRow->addWidget(SlideShow);
    slideRow->addWidget(ShowOpt);
    fl->addLayout(slideRow);
    AddBatch = new QPushButton(QStringLiteral("Добавить фото в пакет"), folderPanel);
    OpenPhoto = new QPushButton(QStringLiteral("Редактировать фото"), folderPanel);
    fl->addWidget(AddBatch);
    fl->addWidget(OpenPhoto);

    // Thumbnails with their look above them.
    auto* middle = new QWidget(FolderSplitter);
    auto* ml = new QVBoxLayout(middle);
    ml->setContentsMargins(0, 0, 0, 0);
    auto* lookRow = new QHBoxLayout;
    Styler = new QComboBox(middle);
    Styler->setAccessibleName(QStringLiteral("Вид миниатюр"));
    Styler->addItems({QStringLiteral("Простой"), QStringLiteral("Объёмный"), QStringLiteral("Современный")});
    Sizer = new QComboBox(middle);
    Sizer->setAccessibleName(QStringLiteral("Размер миниатюр"));
    Sizer->addItems({QStringLiteral("Мелкий"), QStringLiteral("Средний"), QStringLiteral("Крупный"),
                     QStringLiteral("Максимальный")});
    ShowTexta = new QCheckBox(QStringLiteral("Выводить имена файлов"), middle);
    ShowTexta->setChecked(true);
    lookRow->addWidget(Styler);
    lookRow->addWidget(Sizer);
    lookRow->addWidget(ShowTexta);
    lookRow->addStretch(1);
    ml->addLayout(lookRow);
    // Decoded once at the largest size; every look scales down from it.
    ImageEnMView1 = new TThumbnailGrid(BrowserThumbSize(3).width(), middle);
    ImageEnMView1->setAccessibleName(QStringLiteral("Фотографии папки"));
    ImageEnMView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view measures one cell and takes its size for the others. That holds because
    // BrowserSetup gives the whole list one look, and it keeps the layout of a large folder quick.
    ImageEnMView1->setUniformItemSizes(true);
    ImageEnMView1->setStyleSheet(QString());
    m_delegate = new TBrowserThumbDelegate(ImageEnMView1->Model(), ImageEnMView1);
    ImageEnMView1->setItemDelegate(m_delegate);
    ImageEnMView1->Model()->SetDecodeOnDemand(kKeptThumbnails);
    ml->addWidget(ImageEnMView1, 1);

    // Photo data and description.
    auto* right = new QWidget(FolderSplitter);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    PhotoData = new QTableWidget(kPhotoDataRows, 2, right);
    PhotoData->horizontalHeader()->hide();
    PhotoData->verticalHeader()->hide();
    // Read-only and one Tab stop: Tab goes on to the next control, never
    // from cell to cell, and no key opens an editor.
    PhotoData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PhotoData->setSelectionMode(QAbstractItemView::NoSelection);
    PhotoData->setTabKeyNavigation(false);
    PhotoData->setFocusPolicy(Qt::TabFocus);
    for (int r = 0; r < kPhotoDataRows; ++r)
        for (int c = 0; c < 2; ++c) {
            // Both columns need an item in each row: SetPhotoData and PhotoDataValuesShown use
            // item(r, 1) without testing it for null. With ItemIsEnabled as the only flag a cell
            // can be neither selected nor edited.
            auto* item = new QTableWidgetItem(c == 0 ? QString::fromUtf8(kRowLabels[r]) : QString());
            item->setFlags(Qt::ItemIsEnabled);
            PhotoData->setItem(r, c, item);
        }
    PhotoData->horizontalHeader()->setStretchLastSection(true);
    // The columns follow the grid's visible width, which is known only once
    // the window is laid out, and again whenever it changes.
    m_dataArea = PhotoData->viewport();
    // The viewport gets the resizes and the table gets the key presses, so the filter sits on
    // both, and eventFilter tells them apart by the watched object.
    m_dataArea->installEventFilter(this);
    PhotoData->installEventFilter(this);
    rl->addWidget(PhotoData, 1);
    rl->addWidget(new QLabel(QStringLiteral("Описание:"), right));
    ComPhoto = new QPlainTextEdit(right);
    rl->addWidget(ComPhoto);
    auto* comRow = new QHBoxLayout;
    AddCom = new QPushButton(QStringLiteral("Сохранить"), right);
    ClearCom = new QPushButton(QStringLiteral("Очистить"), right);
    comRow->addWidget(AddCom);
    comRow->addWidget(ClearCom);
    rl->addLayout(comRow);

    FolderSplitter->setStretchFactor(0, 2);
    FolderSplitter->setStretchFactor(1, 5);
    FolderSplitter->setStretchFactor(2, 2);
    // The starting widths add up to the 1000 pixels given to resize(); the splitter adapts them to
    // the room it really has. Later growth is shared by the stretch factors, roughly 2:5:2.
    FolderSplitter->setSizes({220, 540, 240});

    // Both groups start disabled: ListFiles enables the photo buttons once a folder has something
    // to show, and the description buttons wait for a photo with EXIF data.
    SetButtonsEnabled(false);
    SetDescriptionEnabled(false);

    connect(STV, &TFolderTree::CurrentFolderChanged, this, [this](const QString& folder) { STVChange(folder); });
    connect(AddFav, &QPushButton::clicked, this, [this] { AddFavClick(); });
    connect(Fav, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { FavClick(Fav->row(item)); });
    connect(ImageEnMView1, &TThumbnailGrid::SelectionChanged, this, [this] { ImageEnMView1ImageSelect(); });
    // Photos left without thumbnails because the helper process could not
    // start are explained, once in a run.
    connect(ImageEnMView1->Model(), &TThumbnailModel::AllDecoded, this, [this] {
        if (isVisible())
            TellHelperMissingOnce(this);
    });
    connect(ImageEnMView1, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { ImageEnMView1DblClick(index.row()); });
    connect(Styler, &QComboBox::currentIndexChanged, this, [this] { BrowserSetup(); });
    connect(Sizer, &QComboBox::currentIndexChanged, this, [this] { BrowserSetup(); });
    connect(ShowTexta, &QCheckBox::toggled, this, [this] { BrowserSetup(); });
    connect(AddCom, &QPushButton::clicked, this, [this] { AddComClick(); });
    connect(ClearCom, &QPushButton::clicked, this, [this] { ClearComClick(); });
    connect(OpenPhoto, &QPushButton::clicked, this, [this] { OpenPhotoClick(); });
    connect(SlideShow, &QPushButton::clicked, this, [this] { SlideShowClick(); });
    connect(ShowOpt, &QPushButton::clicked, this, [this] { ShowOptClick(); });
    connect(AddBatch, &QPushButton::clicked, this, [this] { AddBatchClick(); });

    // A folder that takes long to list says so, the window answering all along.
    m_listNotice = new TFolderReadNotice(this, [this](bool on) { SayFolderReading(on); });

    // The names are drawn by the delegate, never by the model.
    ImageEnMView1->Model()->SetShowCaptions(false);
    LoadFrames();
    // Called by hand because the combo boxes and the check box took their first values before they
    // were connected, so no signal has set up the delegate yet.
    BrowserSetup();
    // The batch page first: choosing the start folder at the first showing
    // enables "Добавить фото в пакет" only when there is a batch list to add to.
    if (BatchPageBuilder()) {
        BatchPageBuilder()(this);
        m_batchPage = true;
    }
    // The window is made at start-up and shown only when asked for: its
    // folder is listed and its thumbnails are decoded from its first showing
    // on, not before.
    ImageEnMView1->Model()->SetDecodingHeld(true);
}

// Runs its body once in the life of the window. Both FormShow and showEvent call it, since
// ShowModal prepares the form before it is shown while a plain show() never passes through
// FormShow.
void TForm1::ChooseStartFolder()
{
    if (m_startFolderChosen)
        return;
    m_startFolderChosen = true;
    // The tree starts at the user's pictures folder.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // An empty path or a pictures folder that does not exist fails isDir(), and the home folder is
    // opened instead.
    OpenFolder(QFileInfo(pictures).isDir() ? pictures : QDir::homePath());
}

TForm1::~TForm1() = default;

// Returns a reference to a function kept in a local static, so the batch page can assign its
// builder without this code knowing about it. The constructor reads it once: a builder assigned
// after the form is made has no effect on that form.
std::function<void(TForm1*)>& TForm1::BatchPageBuilder()
{
    static std::function<void(TForm1*)> builder;
    return builder;
}

// Collects the selected files and leaves the rest to whoever listens to AddToBatch. The signal
// goes out with an empty list too, and selectedIndexes() promises no particular order, so a
// receiver must not take it for the order on screen.
void TForm1::AddBatchClick()
{
    QStringList files;
    TThumbnailModel* model = ImageEnMView1->Model();
    for (const QModelIndex& index : ImageEnMView1->selectionModel()->selectedIndexes())
        if (index.row() >= 0 && index.row() < model->rowCount())
            files.append(model->Item(index.row()).FileName);
    Q_EMIT AddToBatch(files);
}

void TForm1::LoadFrames()
{
    QImage frame(ThumbFrameFile());
    // Without a readable picture m_frame stays null, and FormActivate tries again at the next
    // activation of the window.
    if (frame.isNull())
        return;
    m_frame = frame.convertToFormat(QImage::Format_ARGB32);
    m_frameSelected = SelectedThumbFrame(m_frame);
    m_delegate->SetFrames(m_frame, m_frameSelected);
}

// Opens the dialog on a page and returns the result of its run. Any page other than kBatchPage
// selects the viewer tab; a value that is neither known page does so too, but names itself
// "Форма_UnknownPage". The name is kept for the usage event SlideShowClick sends.
int TForm1::ShowModal(int page)
{
    MTabs->setCurrentIndex(page == kBatchPage ? 1 : 0);
    FAdequatName = QStringLiteral("Форма_") + (page == kViewerPage   ? QStringLiteral("Слайд-шоу")
                                              : page == kBatchPage ? QStringLiteral("Пакетная обработка")
                                                                   : QStringLiteral("UnknownPage"));
    FormShow();
    return ExecDialog(*this);
}

void TForm1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ChooseStartFolder();
    m_closed = false;
    // The watch starts before the refresh, so a photo arriving between the two is reported, not
    // missed. The refresh itself catches up with what changed while the window was hidden, when
    // hideEvent had removed the watcher.
    WatchFolder(true);
    RefreshFolder();
    // Thumbnails a helper that ended (or could not start) left without a
    // picture are asked again, not remembered as unreadable.
    ImageEnMView1->Model()->RetryHelperFailures();
}

void TForm1::hideEvent(QHideEvent* event)
{
    WatchFolder(false);
    QDialog::hideEvent(event);
}

// Replaces the watcher with one for the current folder, or just removes it. m_watching keeps the
// wish even when there is no folder yet, so STVChange knows to start a watch when one is chosen.
void TForm1::WatchFolder(bool on)
{
    m_watching = on;
    if (m_watcher) {
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    if (!on || m_folder.isEmpty())
        return;
    // A photo being copied in changes the folder many times: it is listed
    // once the folder has been quiet for a moment, or at least once a
    // second while photos keep arriving. Other files coming and going (the
    // temporary folder) and hidden ones change nothing the list shows.
    m_watcher = new TFolderWatch(
        this,
        [](const TFolderWatch::TEntry& entry) {
            return !entry.name.startsWith('.') && IsOpenableImageName(QFile::decodeName(entry.name));
        },
        [this](const QHash<QString, QList<TFolderWatch::TEntry>>&) { RefreshFolder(); });
    m_watcher->Add(m_folder);
}

// Shows `files` in the thumbnail list; with none, empties the photo's data
// and description. Returns whether any file is listed.
bool TForm1::ListFiles(std::vector<TThumbnailItem> items)
{
    const bool any = !items.empty();
    ImageEnMView1->SetFiles(items);
    SetButtonsEnabled(any);
    if (any)
        return true;
    // Only an empty list clears the photo's data here; otherwise the selection made by ListPage
    // brings in the data of the photo it lands on.
    m_current.clear();
    ClearPhotoData(QString());
    return false;
}

void TForm1::ClearPhotoData(const QString& name)
{
    // Nothing of the photo shown before stays: neither its name nor its size.
    QStringList values = EmptyPhotoDataValues(PhotoDataValuesShown());
    // Entries 0 and 1 are the name and the size, in the order of kRowLabels. They are set whatever
    // EmptyPhotoDataValues returned, so that list must hold at least two entries.
    values[0] = name;
    values[1].clear();
    SetPhotoData(values);
    ComPhoto->clear();
    SetDescriptionEnabled(false);
}

void TForm1::RefreshFolder()
{
    if (m_folder.isEmpty())
        return;
    // A listing under way may have read the folder before this change.
    if (m_listing) {
        // Any number of changes during one listing leave a single mark, which leads to one more
        // listing when the current one ends.
        m_refreshWanted = true;
        return;
    }
    StartListing(true);
}

// Shows or takes back the "reading" message, counting the calls so that overlapping notices share
// it. With on, on, off, off the counter goes 1, 2, 1, 0: the earlier message is saved at the first
// call and put back at the last.
void TForm1::SayFolderReading(bool reading)
{
    if (reading) {
        if (m_readingSaid++ == 0)
            m_messageBeforeReading = STM->currentMessage();
        STM->showMessage(FolderReadingText());
        return;
    }
    // The zero test comes first, so an "off" without an "on" returns before the decrement and the
    // counter never becomes negative.
    if (m_readingSaid == 0 || --m_readingSaid > 0)
        return;
    // What was said meanwhile (why a folder shows nothing) stays.
    if (STM->currentMessage() == FolderReadingText())
        STM->showMessage(std::exchange(m_messageBeforeReading, QString()));
}

// Cancels whatever listing is under way and resets its state; harmless when there is none. A
// wanted refresh is dropped as well, since the caller either reads the folder afresh or has no
// folder to read.
void TForm1::StopListing()
{
    m_listNotice->StopAll();
    // One step with two effects: a running reader compares this shared value with its own number
    // and can stop early, and a result or page timer already on its way no longer matches
    // m_listGeneration.
    m_liveListing->store(++m_listGeneration);
    m_listing = false;
    m_refreshWanted = false;
    m_toList.clear();
    m_listed = 0;
}

// Reads m_folder on a pool thread and hands the result to Listed. StopListing comes first because
// it raises the generation this listing then takes as its own.
void TForm1::StartListing(bool refresh)
{
    StopListing();
    if (m_folder.isEmpty())
        return;
    // A new folder empties the list at once. A refresh leaves the old photos in place until Listed
    // knows whether anything changed, so the list does not flicker.
    if (!refresh)
        ListFiles({});
    m_listing = true;
    ++m_listings;
    m_listNotice->Start();
    const quint64 generation = m_listGeneration;
    const QString folder = m_folder;
    // The form may be destroyed while the folder is being read. The worker only carries this
    // pointer along and works on copies of the folder and generation; the pointer is tested on the
    // interface thread.
    QPointer<TForm1> self(this);
    QThreadPool::globalInstance()->start(qv::Guarded([self, live = m_liveListing, generation, folder, refresh] {
        int error = 0;
        auto entries = std::make_shared<std::vector<TBrowserEntry>>(
            ListBrowserFolder(folder, [&] { return live->load() != generation; }, &error));
        // Posted to the application object, which lives on the interface thread, because the form
        // may be gone by the time the read ends. The entries travel in a shared pointer, so
        // copying the posted function does not copy the list.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, entries, refresh, error] {
                if (self)
                    self->Listed(generation, std::move(*entries), refresh, error);
            },
            Qt::QueuedConnection);
    }));
}

// Receives a finished read on the interface thread. It ends in one of three ways: an error empties
// the list and gives the reason, an unchanged refresh touches nothing, and anything else goes to
// ListPage in pages.
void TForm1::Listed(quint64 generation, std::vector<TBrowserEntry> entries, bool refresh, int error)
{
    // Tested before the notice is stopped: for an outdated result, the notice already belongs to a
    // newer listing.
    if (generation != m_listGeneration)
        return;
    m_listNotice->StopAll();
    m_chosenRow = -1;
    if (error) {
        // Nothing of another folder's photo stays on show.
        m_listing = false;
        m_refreshWanted = false;
        ListFiles({});
        SayUnreadable(error);
        return;
    }
    if (refresh) {
        TThumbnailModel* model = ImageEnMView1->Model();
        // Equal count and equal paths in the same order mean the list on screen is still right.
        // Leaving it alone keeps the selection and the scroll position.
        bool same = int(entries.size()) == model->rowCount();
        for (int r = 0; same && r < model->rowCount(); ++r)
            same = entries[size_t(r)].Path == model->Item(r).FileName;
        if (same) {
            // Must be cleared before RefreshFolder is called; with it still set, the call would
            // only mark another refresh and start nothing.
            m_listing = false;
            if (std::exchange(m_refreshWanted, false))
                RefreshFolder();
            return;
        }
        // Finds where the current photo stands now, so a refresh keeps it chosen. With a.jpg and
        // c.jpg listed and c.jpg current, a new b.jpg moves the choice from row 1 to row 2. If the
        // photo has gone, m_chosenRow stays -1 and the first row is selected.
        for (size_t i = 0; i < entries.size() && !m_current.isEmpty(); ++i)
            if (entries[i].Path == m_current) {
                m_chosenRow = qsizetype(i);
                break;
            }
    }
    m_toList = std::move(entries);
    m_listed = 0;
    ListPage();
}

void TForm1::SayUnreadable(int error)
{
    // An empty explanation means there is nothing better to say than the system's own text for the
    // error number.
    const QString reason = ExplainReadFailure(QString::fromLocal8Bit(strerror(error)));
    STM->showMessage(reason.isEmpty() ? QString::fromLocal8Bit(strerror(error)) : reason);
}

// Adds the next page of m_toList to the thumbnails and schedules the one after it. Called by
// Listed for the first page and by its own timer for the others; m_listing stays true until the
// last page is in.
void TForm1::ListPage()
{
    // With 4500 files the pages are rows 0 to 1999, 2000 to 3999 and 4000 to 4499; the minimum
    // cuts the last one short.
    const size_t end = std::min(m_listed + kListPage, m_toList.size());
    std::vector<TThumbnailItem> items;
    items.reserve(end - m_listed);
    for (size_t i = m_listed; i < end; ++i) {
        const QString& path = m_toList[i].Path;
        // The caption is what follows the last slash: "/a/b.jpg" has it at 2, so mid(3) gives
        // "b.jpg". Without a slash lastIndexOf gives -1, and mid(0) keeps the whole text.
        items.push_back({path, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)});
    }
    const size_t begin = m_listed;
    m_listed = end;
    // Only the first page replaces the list. The later ones are appended, so a selection the user
    // makes between pages is not lost.
    if (begin == 0) {
        if (!ListFiles(std::move(items))) {
            m_listing = false;
            return;
        }
    } else {
        ImageEnMView1->Model()->AppendItems(std::move(items));
    }
    // The first row is selected only with the first page. A chosen row waits for its own page: row
    // 2500 is selected when rows 2000 to 3999 arrive, and until then no other row is selected in
    // its place.
    if (begin == 0 && m_chosenRow < 0) {
        SelectFirst();
    } else if (m_chosenRow >= qsizetype(begin) && m_chosenRow < qsizetype(end)) {
        ImageEnMView1->SelectRow(int(m_chosenRow));
        ImageEnMView1->setCurrentIndex(ImageEnMView1->Model()->index(int(m_chosenRow)));
    }
    if (m_listed < m_toList.size()) {
        const quint64 generation = m_listGeneration;
        // A zero timer lets waiting input and painting through before the next page. In that time
        // another folder may have been opened, and the generation test stops this page from mixing
        // old entries into the new list.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_listGeneration && m_listing)
                ListPage();
        });
        return;
    }
    m_listing = false;
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity
    // of a large folder.
    std::vector<TBrowserEntry>().swap(m_toList);
    m_listed = 0;
    if (std::exchange(m_refreshWanted, false))
        RefreshFolder();
}

bool TForm1::event(QEvent* event)
{
    // The dialog handles the event first and its answer is returned; FormActivate is an addition
    // on each activation, not only at the first showing.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return handled;
}

// Prepares the form for a showing: look, favourites, photo data and the batch page. It runs before
// the window is visible.
void TForm1::FormShow()
{
    ChooseStartFolder();
    m_closed = false;
    // Has to come before ImageEnMView1ImageSelect below, which reads nothing of a photo while
    // decoding is held.
    ImageEnMView1->Model()->SetDecodingHeld(false);
    {
        // Without the blockers each reset could run BrowserSetup on its own; the single call
        // further down covers both.
        const QSignalBlocker a(Styler), b(Sizer);
        Styler->setCurrentIndex(0);
        Sizer->setCurrentIndex(0);
    }
    // The main view's zoom in percent, so a scale of 0.5 is kept as 50. The value -1 means there
    // is nothing to restore, and FormClose acts only on a value above zero.
    MainFormScale = (m_main && m_main->ImgView) ? m_main->ImgView->Scale() * 100.0 : -1;
    QStringList folders;
    LoadFavorites(folders);
    Fav->clear();
    // FormClose saves what this list holds, so a folder left out here is also gone from the
    // favourites written at closing.
    Fav->addItems(ExistingFolders(folders));
    BrowserSetup();
    if (ImageEnMView1->Model()->rowCount() == 0) {
        SetPhotoData(EmptyPhotoDataValues(PhotoDataValuesShown()));
        SetDescriptionEnabled(false);
    } else {
        // Repeats the selection step for a photo that was chosen while decoding was still held and
        // whose data were therefore not read.
        ImageEnMView1ImageSelect();
    }
    Q_EMIT BatchPageShowing();
}

void TForm1::FormActivate()
{
    if (m_frame.isNull())
        LoadFrames();
    STM->showMessage(MTabs->currentIndex() == 0
                         ? QStringLiteral("Вы можете выделить одно фото для открытия или несколько - для добавления в пакет")
                         : QStringLiteral("Добавляйте отдельные файлы и целые папки в список обработки"));
}

// Accepting and rejecting the dialog both end here. m_closed keeps FormClose to one run per
// showing; FormShow and showEvent reset it.
void TForm1::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        // Runs while the window is still up, so the table height and splitter sizes it stores are
        // the ones on screen.
        FormClose();
    }
    QDialog::done(result);
}

// Saves the favourites and the layout and gives the main view its zoom back. A failed write is
// only logged: closing goes on, and the remaining steps still run.
void TForm1::FormClose()
{
    Q_EMIT BatchPageClosing();
    QStringList favourites;
    for (int i = 0; i < Fav->count(); ++i)
        favourites.append(Fav->item(i)->text());
    QString error;
    if (!SaveFavorites(favourites, &error))
        qWarning("Favorites.lst: %s", qPrintable(error));
    TIniFile ini(TConfygIni::DefaultFileName());
    ini.WriteInteger(QStringLiteral("Base"), QStringLiteral("Style"), Styler->currentIndex());
    ini.WriteInteger(QStringLiteral("Base"), QStringLiteral("Sizer"), Sizer->currentIndex());
    ini.WriteInteger(QStringLiteral("Base"), QStringLiteral("Editor"), PhotoData->height());
    // The first splitter size is the width of the folder panel; value() gives 0 should the list be
    // empty.
    ini.WriteInteger(QStringLiteral("Base"), QStringLiteral("Folders"),
                     FolderSplitter->sizes().value(0, 0));
    if (!ini.UpdateFile(&error))
        qWarning("Confyg.ini: %s", qPrintable(error));
    // The thumbnail fitting may have changed the main view's zoom.
    if (MainFormScale > 0 && m_main)
        m_main->SetImageScale(MainFormScale);
}

// ---- folders -------------------------------------------------------------------

void TForm1::STVChange(const QString& folder)
{
    // OpenFolder can bring the same folder twice, through the tree's signal and by its own call.
    // The second one stops here, so only one listing starts.
    if (folder == m_folder)
        return;
    m_folder = folder;
    // A hidden window moves no watcher; showEvent sets one up for whatever folder is current by
    // then.
    if (m_watching)
        WatchFolder(true);
    StartListing(false);
}

void TForm1::OpenFolder(const QString& folder)
{
    STV->SetCurrentFolder(folder);
    // Called directly as well, because the tree need not report a change when the folder is
    // already its current one. That happens after FavClick has emptied m_folder while the tree
    // stayed where it was.
    STVChange(QFileInfo(folder).absoluteFilePath());
}

void TForm1::AddFavClick()
{
    const QString path = STV->CurrentFolder();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    // A folder is a favourite once: adding it again shows the one there.
    const QString clean = QDir::cleanPath(path);
    // Compares cleaned paths, so "/a/b/" and "/a/./b" both count as "/a/b".
    for (int i = 0; i < Fav->count(); ++i)
        if (QDir::cleanPath(Fav->item(i)->text()) == clean) {
            Fav->setCurrentRow(i);
            return;
        }
    Fav->addItem(path);
}

// Opens the favourite in a row. If its folder no longer exists, the thumbnails are emptied and the
// entry stays in the list.
void TForm1::FavClick(int row)
{
    if (row < 0 || row >= Fav->count())
        return;
    const QString folder = Fav->item(row)->text();
    if (!QFileInfo(folder).isDir()) {
        // Forgetting the folder lets the one shown before be opened again; STVChange would
        // otherwise take it for unchanged and ignore it.
        m_folder.clear();
        StopListing();
        if (m_watching)
            WatchFolder(true);
        // With m_folder empty, the WatchFolder call above has only removed the old watcher.
        // StopListing before it keeps a listing under way from refilling the list emptied here.
        ImageEnMView1->SetFiles({});
        SetButtonsEnabled(false);
        return;
    }
    if (isVisible())
        STV->collapseAll();
    OpenFolder(folder);
}

// Gives the paths in the order of the list. While a folder is still being added in pages, these
// are only the files listed so far.
QStringList TForm1::Files() const
{
    QStringList out;
    TThumbnailModel* model = ImageEnMView1->Model();
    for (int r = 0; r < model->rowCount(); ++r)
        out.append(model->Item(r).FileName);
    return out;
}

void TForm1::SelectFirst()
{
    ImageEnMView1->SelectRow(0);
    // The current index is set as well as the selection, because the data panel and OpenPhotoClick
    // both look at the current index first.
    ImageEnMView1->setCurrentIndex(ImageEnMView1->Model()->index(0));
}

// ---- thumbnails ------------------------------------------------------------------

void TForm1::BrowserSetup()
{
    const int style = Styler->currentIndex();
    // Look 2, "Современный", shows no names, so the check box is disabled but keeps its state:
    // returning to another look brings the names back as they were.
    ShowTexta->setEnabled(style != 2);
    const bool captions = style != 2 && ShowTexta->isChecked();
    m_delegate->SetLook(style, BrowserThumbSize(Sizer->currentIndex()), captions);
    // Only the cells change: the thumbnails and their selection stay.
    ImageEnMView1->setGridSize(m_delegate->CellSize(ImageEnMView1->fontMetrics()) + QSize(4, 4));
    ImageEnMView1->doItemsLayout();
    ImageEnMView1->viewport()->update();
}

void TForm1::ImageEnMView1ImageSelect()
{
    // The photo described is the current one if it is among the selected; otherwise, as after
    // deselecting it with Ctrl, the row SelectedRow() gives is used.
    QModelIndex index = ImageEnMView1->currentIndex();
    if (!index.isValid() || !ImageEnMView1->selectionModel()->isSelected(index)) {
        const int row = ImageEnMView1->SelectedRow();
        index = row < 0 ? QModelIndex() : ImageEnMView1->Model()->index(row);
    }
    // Raised before any return, so a read still running for the photo chosen before is dropped
    // even when nothing is selected now or the file has gone.
    ++m_readGeneration;
    if (!index.isValid()) {
        m_current.clear();
        return;
    }
    const QString file = ImageEnMView1->Model()->Item(index.row()).FileName;
    if (!QFileInfo(file).isFile()) {
        // The file has gone: its thumbnail goes too.
        std::vector<TThumbnailItem> items;
        TThumbnailModel* model = ImageEnMView1->Model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (r != index.row())
                items.push_back(model->Item(r));
        m_current.clear();
        SetPhotoData(EmptyPhotoDataValues(PhotoDataValuesShown()));
        ComPhoto->clear();
        SetDescriptionEnabled(false);
        // Replacing the files changes the selection; with the signals blocked this handler is not
        // entered again from within itself.
        const QSignalBlocker block(ImageEnMView1);
        ImageEnMView1->SetFiles(items);
        return;
    }
    // Remembered even while decoding is held: a refresh uses it to find the photo again, and the
    // description is written to this file.
    m_current = file;
    // The window is made at start-up and may never be shown: nothing of a
    // photo is read until it is (showing it reads the chosen photo).
    if (ImageEnMView1->Model()->IsDecodingHeld())
        return;
    // Read off the interface thread: a large folder never freezes the window.
    const quint64 generation = m_readGeneration;
    ++m_pendingReads;
    QPointer<TForm1> self(this);
    // The worker touches no widget. It fills local values from its own copy of the path, and the
    // function posted below shows them on the interface thread.
    QThreadPool::globalInstance()->start(qv::Guarded([self, generation, file] {
        TPhotoExif exif;
        // A photo the user may not read is listed all the same: its data
        // stay empty and the reason is said.
        const int error = faccessat(AT_FDCWD, QFile::encodeName(file).constData(), R_OK, AT_EACCESS) == 0 ? 0 : errno;
        if (!error)
            ReadPhotoExif(file, exif);
        // When the file is unreadable or its header gives no size, the result is an invalid QSize,
        // and the posted function still runs.
        const QSize size = error ? QSize() : ReadPictureHeaderSize(file).value_or(QSize());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, file, exif, size, error] {
                if (!self)
                    return;
                // Comes before the generation test, so an outdated read is counted off too and
                // m_pendingReads returns to zero once all have reported.
                --self->m_pendingReads;
                if (generation != self->m_readGeneration)
                    return;
                if (error) {
                    self->ClearPhotoData(QFileInfo(file).fileName());
                    self->SayUnreadable(error);
                    return;
                }
                if (self->isVisible())
                    TellHelperMissingOnce(self);
                self->SetPhotoData(PhotoDataValues(file, size, exif, self->PhotoDataValuesShown()));
                self->ComPhoto->setPlainText(exif.HasExif ? exif.Camera.ImageDescription : QString());
                // Without EXIF data the box is empty and its two buttons are disabled, so they
                // cannot start a write.
                self->SetDescriptionEnabled(exif.HasExif);
            },
            Qt::QueuedConnection);
    }));
}

// Opens the photo that was double-clicked, or takes its row out of the list when the file no
// longer exists. The row is tested because the list may have changed.
void TForm1::ImageEnMView1DblClick(int row)
{
    TThumbnailModel* model = ImageEnMView1->Model();
    if (row < 0 || row >= model->rowCount())
        return;
    if (QFileInfo(model->Item(row).FileName).isFile()) {
        // No row is passed on: OpenPhotoClick takes the current index, which the double click has
        // just set.
        OpenPhotoClick();
        return;
    }
    std::vector<TThumbnailItem> items;
    for (int r = 0; r < model->rowCount(); ++r)
        if (r != row)
            items.push_back(model->Item(r));
    ImageEnMView1->SetFiles(items);
}

// Returns the second column as it stands, for the functions that build the next values from those
// on show.
QStringList TForm1::PhotoDataValuesShown() const
{
    QStringList v;
    for (int r = 0; r < kPhotoDataRows; ++r)
        v.append(PhotoData->item(r, 1)->text());
    return v;
}

void TForm1::SetPhotoData(const QStringList& values)
{
    // Bounded on both sides: surplus values are ignored, and a shorter list leaves the remaining
    // rows with their old text.
    for (int r = 0; r < kPhotoDataRows && r < values.size(); ++r) {
        QTableWidgetItem* item = PhotoData->item(r, 1);
        // A screen reader says what the cell shows.
        item->setText(values[r]);
    }
}

// The labels take 40 percent in whole pixels and the stretched last column the rest: a width of
// 240 gives 96 and 144.
void TForm1::FitPhotoDataColumns() { PhotoData->setColumnWidth(0, m_dataArea->width() * 40 / 100); }

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed and still goes on to the table; returning true is kept for the
    // keys that are to be swallowed.
    if (watched == m_dataArea && event->type() == QEvent::Resize)
        FitPhotoDataColumns();
    // Enter in the data does nothing: it neither edits a cell nor presses
    // the window's default button.
    if (watched == PhotoData && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Affects the two buttons only; the text box itself can still be typed in.
void TForm1::SetDescriptionEnabled(bool on)
{
    AddCom->setEnabled(on);
    ClearCom->setEnabled(on);
}

void TForm1::SetButtonsEnabled(bool on)
{
    OpenPhoto->setEnabled(on);
    // Adding to the batch also needs a batch page, so without a builder this button stays disabled
    // whatever the folder holds.
    AddBatch->setEnabled(on && m_batchPage);
    SlideShow->setEnabled(on);
    ShowOpt->setEnabled(on);
}

// ---- description ------------------------------------------------------------------

void TForm1::StoreDescription(const QString& text)
{
    // Nothing is written when no photo is chosen or its file has gone since it was.
    if (m_current.isEmpty() || !QFileInfo(m_current).isFile())
        return;
    QString error;
    if (!WritePhotoDescription(m_current, text, &error))
        MessageBox(this, error, QStringLiteral("Внимание!"), MB_OK | MB_ICONERROR);
}

void TForm1::AddComClick()
{
    StoreDescription(ComPhoto->toPlainText());
}

// Empties the box and at once stores an empty description in the photo; no separate save is
// needed.
void TForm1::ClearComClick()
{
    ComPhoto->clear();
    StoreDescription(QString());
}

// ---- open, slide show -------------------------------------------------------------

void TForm1::OpenPhotoClick()
{
    // FormClose then leaves the zoom alone, so a newly opened photo does not get the scale of the
    // one before it.
    MainFormScale = -1;
    const int row = ImageEnMView1->currentIndex().isValid() ? ImageEnMView1->currentIndex().row()
                                                            : ImageEnMView1->SelectedRow();
    // The current index can be valid with nothing selected, so SelectedRow() is tested as well as
    // the row.
    if (row < 0 || ImageEnMView1->SelectedRow() < 0 || !m_main)
        return;
    const QString file = ImageEnMView1->Model()->Item(row).FileName;
    // The main window is asked only while a process blocks it; if it then refuses, the browser
    // stays open.
    if (m_main->GetBlockProcess() && m_main->BlockAnotherFunction(m_main->BlockText))
        return;
    // Asked before anything is replaced: a false answer leaves both the document and this dialog
    // as they are.
    if (!AskSaveBeforeReplacing(m_main, QStringLiteral("Внимание!")))
        return;
    // The file name is captured by reference, so RunWithOrigin has to call the function before it
    // returns. The dialog is accepted only afterwards.
    m_main->RunWithOrigin(TCommandOrigin::SlideShow, [this, &file] { m_main->OpenNewFile(file); });
    accept();
}

void TForm1::SlideShowClick()
{
    SendUsageEvent(QStringLiteral("Слайд-шоу"), FAdequatName);
    // The show gets the whole list, not just the selected photos, and options loaded anew each
    // time.
    TSlideFormNew show(Files(), LoadSlideOptions(), this);
    show.ShowModal();
}

void TForm1::ShowOptClick()
{
    // Nothing is handed back from this dialog, since SlideShowClick loads the options itself
    // before each show.
    TSlideOpt options(this);
    ExecDialog(options);
}
