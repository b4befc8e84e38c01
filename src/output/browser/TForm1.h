#pragma once

#include <QDialog>
#include <QImage>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "output/browser/BrowserOps.h"

class TFolderWatch;

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class TFolderReadNotice;
class TFolderTree;
class TMainForm;
class TThumbnailGrid;
class TBrowserThumbDelegate;
struct TThumbnailItem;

// "Просмотр фотографий": the photo browser. Made once per run, shown
// modally through ShowModal; keeps its folder, thumbnails and favourites
// between showings.
class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* mainWindow = nullptr);
    ~TForm1() override;

    // The pages of MTabs the window shows.
    enum { kViewerPage = 0, kBatchPage = 3 };
    // Shows the window modally on a page (through the dialog layer, so tests
    // never block); returns the result.
    int ShowModal(int page);

    // Handlers named after their controls.
    void FormShow();
    void FormActivate();
    void FormClose();
    void STVChange(const QString& folder);
    void AddFavClick();
    void FavClick(int row);
    void ImageEnMView1ImageSelect();
    void ImageEnMView1DblClick(int row);
    void BrowserSetup();
    void AddComClick();
    void ClearComClick();
    void OpenPhotoClick();
    void SlideShowClick();
    void ShowOptClick();
    // "Добавить фото в пакет": the selected photos, in selection order, go
    // to the batch page (AddToBatch).
    void AddBatchClick();

    // Batch processing fills BatchPage from its own folder: it sets the
    // builder, which every window calls once it is made.
    static std::function<void(TForm1*)>& BatchPageBuilder();

    // Opens a folder in the tree and lists its pictures (as choosing it does).
    void OpenFolder(const QString& folder);
    // The files of the thumbnail view in order.
    QStringList Files() const;
    // The file whose data the grid and memo show (empty when none).
    QString CurrentFile() const { return m_current; }
    // True while the folder is being listed (read on a worker, then shown
    // page by page).
    bool ListingPending() const { return m_listing; }
    // How many times a folder was listed since the window was made.
    int Listings() const { return m_listings; }
    // Says "Чтение папки…" in the status bar while a folder read of the
    // window takes a while (reading), then puts back what it said before.
    // Reads of the list and of the batch page may overlap.
    void SayFolderReading(bool reading);
    // True while the selected photo's data are still being read.
    bool PhotoDataPending() const { return m_pendingReads > 0; }
    QStringList PhotoDataValuesShown() const;
    // The frame pictures of the "Современный" look (normal and selected).
    const QImage& ThumbFrame(bool selected) const { return selected ? m_frameSelected : m_frame; }

    QTabWidget* MTabs = nullptr;
    QWidget* ViewerPage = nullptr;
    // The batch page; batch processing fills it (BatchPageBuilder).
    QWidget* BatchPage = nullptr;
    TFolderTree* STV = nullptr;
    QListWidget* Fav = nullptr;
    QPushButton* AddFav = nullptr;
    TThumbnailGrid* ImageEnMView1 = nullptr;
    QTableWidget* PhotoData = nullptr;
    QPlainTextEdit* ComPhoto = nullptr;
    QPushButton* AddCom = nullptr;
    QPushButton* ClearCom = nullptr;
    QComboBox* Styler = nullptr;
    QComboBox* Sizer = nullptr;
    QCheckBox* ShowTexta = nullptr;
    QPushButton* OpenPhoto = nullptr;
    QPushButton* AddBatch = nullptr;
    QPushButton* SlideShow = nullptr;
    QPushButton* ShowOpt = nullptr;
    QStatusBar* STM = nullptr;
    QSplitter* FolderSplitter = nullptr;

    QString FAdequatName;
    double MainFormScale = -1;
    int curItInd = 0;

Q_SIGNALS:
    // The batch page's moments: each showing of the window, its close, and
    // photos the viewer page adds to the batch list.
    void BatchPageShowing();
    void BatchPageClosing();
    void AddToBatch(const QStringList& files);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void done(int result) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetPhotoData(const QStringList& values);
    // The labels take 40 % of the grid's width, the values the rest.
    void FitPhotoDataColumns();
    void SetDescriptionEnabled(bool on);
    void SetButtonsEnabled(bool on);
    void StoreDescription(const QString& text);
    void SelectFirst();
    void LoadFrames();
    // Lists the shown folder's photos anew when they are no longer those
    // listed (photos copied in or taken away while it was shown or between
    // showings); the chosen photo stays chosen while it is there.
    void RefreshFolder();
    // Reads the shown folder on a worker; the window goes on answering and
    // the photos show page by page as they come (Listed, ListPage). A
    // refresh changes nothing when the folder lists what is shown.
    void StartListing(bool refresh);
    void StopListing();
    void Listed(quint64 generation, std::vector<TBrowserEntry> entries, bool refresh, int error = 0);
    // Says in the status bar why the folder or photo shows nothing.
    void SayUnreadable(int error);
    // Empties the photo data, showing only `name` (a photo that cannot be
    // read) or nothing.
    void ClearPhotoData(const QString& name);
    void ListPage();
    bool ListFiles(std::vector<TThumbnailItem> items);
    // The shown folder is watched only while the window is on screen, for
    // photos coming and going: other files do not change the list.
    void WatchFolder(bool on);
    // The folder tree goes to the user's pictures folder (or home) at the
    // first showing: a window never opened lists nothing.
    void ChooseStartFolder();

    TMainForm* m_main = nullptr;
    QWidget* m_dataArea = nullptr;  // PhotoData's viewport
    TBrowserThumbDelegate* m_delegate = nullptr;
    QImage m_frame;
    QImage m_frameSelected;
    QString m_folder;
    TFolderWatch* m_watcher = nullptr;
    bool m_watching = false;  // the window is on screen
    int m_listings = 0;
    QString m_current;
    quint64 m_readGeneration = 0;
    int m_pendingReads = 0;
    bool m_closed = true;
    bool m_batchPage = false;
    bool m_startFolderChosen = false;
    // The listing under way: its number (a newer one makes the older stop
    // and its result be dropped), the entries still to show, the row to
    // choose once shown (-1: the first).
    quint64 m_listGeneration = 0;
    std::shared_ptr<std::atomic<quint64>> m_liveListing = std::make_shared<std::atomic<quint64>>(0);
    bool m_listing = false;
    bool m_refreshWanted = false;
    std::vector<TBrowserEntry> m_toList;
    size_t m_listed = 0;
    qsizetype m_chosenRow = -1;
    TFolderReadNotice* m_listNotice = nullptr;
    int m_readingSaid = 0;
    QString m_messageBeforeReading;
};

// The browser of the run (the application form, or one of the window's own).
TForm1* BrowserForm(QWidget* mainWindow);

// The usage event of opening the browser: the origin text of the command
// ("Тулбар", "Главное меню"), anything else "Неопределённое место вызова".
QString BrowserOriginText(const QString& commandOrigin);
