#include "platform/dialogs/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/dialogs/ExecDialog.h"
#include "platform/fs/FolderRead.h"
#include "platform/fs/ReachableName.h"
#include "platform/text/NaturalCompare.h"

namespace {

TDialogHandler& Handler()
{
    static TDialogHandler handler;
    return handler;
}

QString DisplayName() { return QStringLiteral("Кварвелинк"); }

// The window a dialog opens over: the caller's window when it is on screen,
// else the active window, else the program's main window. A dialog owned by
// a hidden window would open by that window's unused place, the screen's
// corner.
QWidget* DialogOwner(QWidget* parent)
{
    QWidget* window = parent ? parent->window() : nullptr;
    if (window && window->isVisible())
        return window;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QMainWindow*>(top))
            return top;
    return window;
}

}  // namespace

void SetDialogHandler(TDialogHandler handler) { Handler() = std::move(handler); }
bool HasDialogHandler() { return bool(Handler()); }

int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags)
{
    TDialogRequest req;
    req.kind = TDialogRequest::Message;
    req.text = text;
    req.caption = caption;
    req.flags = flags;
    if (Handler())
        return Handler()(req).result;

    QMessageBox box(DialogOwner(parent));
    box.setWindowTitle(caption.isEmpty() ? DisplayName() : caption);
    box.setText(text);
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Btn { const char* text; int result; QMessageBox::ButtonRole role; };
    std::vector<Btn> buttons;
    switch (flags & 0xF) {
    case MB_OKCANCEL: buttons = {{"OK", IDOK, QMessageBox::AcceptRole}, {"Отмена", IDCANCEL, QMessageBox::RejectRole}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{"Прервать", IDABORT, QMessageBox::RejectRole}, {"Повторить", IDRETRY, QMessageBox::AcceptRole}, {"Пропустить", IDIGNORE, QMessageBox::AcceptRole}}; break;
    case MB_YESNOCANCEL: buttons = {{"Да", IDYES, QMessageBox::YesRole}, {"Нет", IDNO, QMessageBox::NoRole}, {"Отмена", IDCANCEL, QMessageBox::RejectRole}}; break;
    case MB_YESNO: buttons = {{"Да", IDYES, QMessageBox::YesRole}, {"Нет", IDNO, QMessageBox::NoRole}}; break;
    case MB_RETRYCANCEL: buttons = {{"Повторить", IDRETRY, QMessageBox::AcceptRole}, {"Отмена", IDCANCEL, QMessageBox::RejectRole}}; break;
    default: buttons = {{"OK", IDOK, QMessageBox::AcceptRole}}; break;
    }
    std::vector<std::pair<QAbstractButton*, int>> map;
    for (const Btn& b : buttons)
        map.emplace_back(box.addButton(QString::fromUtf8(b.text), b.role), b.result);
    const size_t def = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    if (def < map.size())
        box.setDefaultButton(static_cast<QPushButton*>(map[def].first));
    // Closing the box with Escape or the title bar counts as Cancel when there
    // is one, otherwise as the last button (OK, No...).
    box.setEscapeButton(map.back().first);
    // A box the window manager never shows ends as its escape button.
    ExecShownDialog(box, false);
    for (auto& [button, result] : map)
        if (box.clickedButton() == button)
            return result;
    return map.back().second;
}

int ShowMessage(const QString& text) { return MessageBox(nullptr, text, DisplayName(), MB_OK); }

namespace {

// A filter in the "Name|*.a;*.b|Name 2|*.c" form, as some of the program's
// filters are written, in Qt's "Name (*.a *.b);;Name 2 (*.c)" form; a Qt
// filter comes back unchanged. Every file dialog converts its filter here.
QString QtFileFilter(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|')) || filter.contains(QStringLiteral(";;")))
        return filter;
    // "Description|*.a;*.b|Description 2|*.c|": pairs of a name shown to the
    // user and its patterns.
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList out;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QStringList patterns =
            i + 1 < parts.size() ? parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts) : QStringList();
        for (QString& p : patterns)
            p = p.trimmed();
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        out << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

// A file size as the interface language writes it.
QString FileSizeText(qint64 bytes)
{
    const QLocale locale;
    if (locale.language() != QLocale::Russian)
        return locale.formattedDataSize(bytes);
    static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    if (bytes < 1024)
        return locale.toString(bytes) + QStringLiteral(" байт");
    double value = double(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit + 1 < int(std::size(units))) {
        value /= 1024;
        ++unit;
    }
    return locale.toString(value, 'f', value < 10 ? 2 : value < 100 ? 1 : 0) + QLatin1Char(' ') +
           QString::fromUtf8(units[unit]);
}

// Qt's file list writes sizes and dates in the system's locale and leaves
// the type of a folder in English whatever the translation: the program's
// file dialogs write them in the interface language instead.
//
// Qt's file list also leaves out every name whose bytes are no valid text.
// Such names of the folder shown are listed after the others, with
// replacement characters, each one row that stands for the run's link to
// that very file or folder: a row chosen gives that link (so two names that
// show alike are still two files), a folder entered is entered through it.
class TInterfaceFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    void setSourceModel(QAbstractItemModel* source) override
    {
        DropByBytes();
        QIdentityProxyModel::setSourceModel(source);
        auto* files = qobject_cast<QFileSystemModel*>(source);
        if (!files)
            return;
        // The rows go with the folder at once; those of the new folder once
        // the file list has settled on it.
        connect(files, &QFileSystemModel::rootPathChanged, this, [this, files](const QString& root) {
            DropByBytes();
            QTimer::singleShot(0, this, [this, files, root] {
                if (sourceModel() == files && files->rootPath() == root)
                    AddByBytes(files, root);
            });
        });
        QTimer::singleShot(0, this, [this, files] {
            if (sourceModel() == files)
                AddByBytes(files, files->rootPath());
        });
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (files && IsByBytes(index) && role == Qt::DisplayRole && index.column() == 0)
            return m_byBytes[size_t(index.internalId() >> 1)].shown;
        if (!files || role != Qt::DisplayRole || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 1)
            return files->isDir(source) ? QString() : FileSizeText(files->size(source));
        return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    }

    int rowCount(const QModelIndex& parent) const override
    {
        const int rows = QIdentityProxyModel::rowCount(parent);
        return HoldsByBytes(parent) ? rows + int(m_byBytes.size()) : rows;
    }
    bool hasChildren(const QModelIndex& parent) const override
    {
        return (HoldsByBytes(parent) && !m_byBytes.empty()) || QIdentityProxyModel::hasChildren(parent);
    }
    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        if (HoldsByBytes(parent)) {
            const int listed = sourceModel()->rowCount(m_folder);
            if (row >= listed && row < listed + int(m_byBytes.size()) && column >= 0 && column < columnCount(parent))
                return createIndex(row, column, (quintptr(row - listed) << 1) | 1);
        }
        return QIdentityProxyModel::index(row, column, parent);
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (IsByBytes(child))
            return QIdentityProxyModel::mapFromSource(m_folder);
        return QIdentityProxyModel::parent(child);
    }
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override
    {
        return idx.isValid() ? index(row, column, parent(idx)) : QModelIndex();
    }
    QModelIndex mapToSource(const QModelIndex& proxy) const override
    {
        if (!IsByBytes(proxy))
            return QIdentityProxyModel::mapToSource(proxy);
        const QModelIndex link = m_byBytes[size_t(proxy.internalId() >> 1)].link;
        return link.sibling(link.row(), proxy.column());
    }
    QModelIndex mapFromSource(const QModelIndex& source) const override
    {
        if (source.isValid() && !m_byBytes.empty()) {
            const QModelIndex first = source.siblingAtColumn(0);
            for (size_t i = 0; i < m_byBytes.size(); ++i)
                if (m_byBytes[i].link == first)
                    return createIndex(sourceModel()->rowCount(m_folder) + int(i), source.column(),
                                       (quintptr(i) << 1) | 1);
        }
        return QIdentityProxyModel::mapFromSource(source);
    }

private:
    struct TByBytes {
        QString shown;
        QPersistentModelIndex link;  // the run's link, in the file list
    };

    // The rows of names by bytes carry an odd number (the file list's own
    // carry its nodes' addresses, which are even).
    bool IsByBytes(const QModelIndex& index) const
    {
        return index.isValid() && index.model() == this && (index.internalId() & 1) != 0 &&
               size_t(index.internalId() >> 1) < m_byBytes.size();
    }
    bool HoldsByBytes(const QModelIndex& parent) const
    {
        return !m_byBytes.empty() && m_folder.isValid() && !IsByBytes(parent) &&
               QIdentityProxyModel::mapToSource(parent) == m_folder;
    }

    void DropByBytes()
    {
        if (m_byBytes.empty()) {
            m_folder = QPersistentModelIndex();
            return;
        }
        if (!m_folder.isValid()) {
            beginResetModel();
            m_byBytes.clear();
            endResetModel();
            return;
        }
        const QModelIndex folder = QIdentityProxyModel::mapFromSource(m_folder);
        const int listed = sourceModel()->rowCount(m_folder);
        beginRemoveRows(folder, listed, listed + int(m_byBytes.size()) - 1);
        m_byBytes.clear();
        endRemoveRows();
        m_folder = QPersistentModelIndex();
    }

    // The names of `root` the file list left out, as its filters would
    // list them: folders, and files that match its name filters. The folder
    // is read on a worker (the file list reads its own names on a thread of
    // its own too); the rows come when it has been, unless the list has
    // gone to another folder meanwhile.
    void AddByBytes(QFileSystemModel* files, const QString& root)
    {
        DropByBytes();
        if (root.isEmpty())
            return;
        const quint64 read = ++m_read;
        const QByteArray native = NativeFileName(QDir::cleanPath(root));
        const QDir::Filters filter = files->filter();
        const QStringList nameFilters = files->nameFilters();
        QPointer<QFileSystemModel> list(files);
        ReadFolderOffThread(
            this,
            [native, filter, nameFilters] {
                FolderReadStarts();
                std::vector<std::pair<QString, QByteArray>> found;
                DIR* dir = opendir(native.constData());
                if (!dir)
                    return found;
                while (const dirent* e = readdir(dir)) {
                    const QByteArray name(e->d_name);
                    const QString shown = QFile::decodeName(name);
                    if (QFile::encodeName(shown) == name || (name.startsWith('.') && !(filter & QDir::Hidden)))
                        continue;
                    const QByteArray full = native + (native.endsWith('/') ? "" : "/") + name;
                    struct stat st {};
                    if (stat(full.constData(), &st) != 0)
                        continue;
                    if (S_ISDIR(st.st_mode) ? !(filter & (QDir::Dirs | QDir::AllDirs))
                                            : !(filter & QDir::Files) || !QDir::match(nameFilters, shown))
                        continue;
                    found.emplace_back(shown, full);
                }
                closedir(dir);
                std::sort(found.begin(), found.end(),
                          [](const auto& a, const auto& b) { return NaturalCompare(a.first, b.first) < 0; });
                return found;
            },
            [this, list, root, read](std::vector<std::pair<QString, QByteArray>> found) {
                if (read != m_read || !list || sourceModel() != list || list->rootPath() != root)
                    return;
                ShowByBytes(list, root, found);
            });
    }

    void ShowByBytes(QFileSystemModel* files, const QString& root,
                     const std::vector<std::pair<QString, QByteArray>>& found)
    {
        // The links are found in the file list before any row is added:
        // finding them may add rows of the list's own.
        std::vector<TByBytes> rows;
        for (const auto& [shown, full] : found) {
            const QString link = ReachableFileName(full);
            const QModelIndex source = link.isEmpty() ? QModelIndex() : files->index(link);
            if (source.isValid())
                rows.push_back({shown, QPersistentModelIndex(source)});
        }
        const QModelIndex folderSource = files->index(root);
        if (rows.empty() || !folderSource.isValid())
            return;
        m_folder = QPersistentModelIndex(folderSource);
        const QModelIndex folder = QIdentityProxyModel::mapFromSource(folderSource);
        const int listed = sourceModel()->rowCount(m_folder);
        beginInsertRows(folder, listed, listed + int(rows.size()) - 1);
        m_byBytes = std::move(rows);
        endInsertRows();
    }

    QPersistentModelIndex m_folder;  // the folder whose names by bytes are listed
    quint64 m_read = 0;              // the latest read of a folder's names
    std::vector<TByBytes> m_byBytes;
};

class TInterfaceIconProvider : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir() && !info.isRoot())
            return QCoreApplication::translate("QFileDialog", "Folder", "All other platforms");
        return QFileIconProvider::type(info);
    }
};

// A name whose bytes are no valid text shows with replacement characters
// and, as shown, names nothing: the dialog's list holds it, but a folder of
// such a name would be entered as an empty one and a file refused as
// missing. Such a name is taken by the bytes of the one file or folder of
// its folder that shows so; when several show alike, which one is meant
// cannot be known and the user is told so.
void TellLookAlikeNames(QWidget* parent, const QString& shown)
{
    MessageBox(parent,
               QStringLiteral("В папке несколько файлов или папок, имя которых показано как «%1»: в их именах "
                              "есть знаки, которые нельзя показать, и выбранное нельзя отличить от других.\n"
                              "Переименуйте их или выберите другое имя.")
                   .arg(QFileInfo(shown).fileName()),
               QStringLiteral("Внимание!"), MB_OK | MB_ICONWARNING);
}

class TByBytesFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QStringList Chosen() const { return m_resolved.isEmpty() ? selectedFiles() : m_resolved; }

    // Folders are entered by their bytes: one shown with replacement
    // characters is entered through the run's link to it, and going up from
    // a linked folder leads to the user's folder that holds it, never to the
    // run's own. After the dialog has settled on the folder asked for.
    void EnterFoldersByBytes()
    {
        const auto reach = [this](const QString& folder) {
            QTimer::singleShot(0, this, [this, folder] { Reach(folder); });
        };
        connect(this, &QFileDialog::directoryEntered, this, reach);
        if (auto* files = findChild<QFileSystemModel*>())
            connect(files, &QFileSystemModel::rootPathChanged, this, reach);
    }

    // The look-in box names folders where they lie: one entered through a
    // link of the run shows the user's folder (replacement characters where
    // its bytes are no valid text), and the folders it lists above it are
    // that folder's own, not the run's. Chosen there, a folder is still
    // entered by a name that reaches it.
    void ShowPlacesWhereTheyLie()
    {
        auto* combo = findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        QAbstractItemModel* places = combo ? combo->model() : nullptr;
        if (!places)
            return;
        // A row is named again whenever the dialog names it or changes the
        // folder it stands for (rows of no folder keep their own words).
        connect(places, &QAbstractItemModel::dataChanged, this,
                [places](const QModelIndex& first, const QModelIndex& last) {
                    for (int row = std::max(first.row(), 0); row <= last.row(); ++row) {
                        const QModelIndex place = places->index(row, 0);
                        const QString path = PlacePath(place);
                        const QString shown = QDir::toNativeSeparators(ShownFileName(path));
                        if (!path.isEmpty() && place.data().toString() != shown)
                            places->setData(place, shown);
                    }
                });
        // The list of parents is made as the box opens; it is made again
        // from the real folder's parents just after.
        connect(places, &QAbstractItemModel::rowsInserted, this, [this, places] {
            if (m_parentsPending)
                return;
            m_parentsPending = true;
            QTimer::singleShot(0, this, [this, places] {
                m_parentsPending = false;
                FollowRealParents(places);
            });
        });
    }

    void accept() override
    {
        m_resolved.clear();
        const QStringList files = selectedFiles();
        const bool open = fileMode() == QFileDialog::ExistingFile || fileMode() == QFileDialog::ExistingFiles;
        const bool save = acceptMode() == QFileDialog::AcceptSave;
        QStringList resolved;
        bool reached = false;
        for (const QString& f : files) {
            bool lookAlike = false;
            const QString r = save ? ResolveShownSaveName(f, &lookAlike) : ResolveShownFileName(f, &lookAlike);
            if (lookAlike) {
                TellLookAlikeNames(this, f);
                return;
            }
            // A folder chosen to be entered.
            if (r != f && files.size() == 1 && fileMode() != QFileDialog::Directory && QFileInfo(r).isDir()) {
                setDirectory(r);
                if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->clear();
                return;
            }
            reached = reached || r != f;
            resolved.append(r);
        }
        // What is opened must be there (the dialog says so otherwise).
        for (const QString& r : resolved)
            if (reached && open && (!QFileInfo::exists(r) || QFileInfo(r).isDir()))
                reached = false;
        if (reached) {
            m_resolved = resolved;
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    // The folder a row of the look-in box stands for (kept as an address,
    // one role past Qt's first user role).
    static QString PlacePath(const QModelIndex& place)
    {
        return place.data(Qt::UserRole + 1).toUrl().toLocalFile();
    }

    // The box lists the folder shown and its parents, down to the whole
    // computer (a row of no path), then places visited before.
    void FollowRealParents(QAbstractItemModel* places)
    {
        int computer = 0;
        while (computer < places->rowCount() && !PlacePath(places->index(computer, 0)).isEmpty())
            ++computer;
        if (computer <= 1 || computer == places->rowCount())
            return;
        const QString shown = PlacePath(places->index(0, 0));
        if (ShownFileName(shown) == shown)
            return;
        // The folder shown keeps its row; each parent by a name that
        // reaches it.
        QList<QUrl> parents{QUrl::fromLocalFile(shown)};
        for (QByteArray native = NativeFileName(QDir::cleanPath(shown)); native != "/";) {
            const qsizetype slash = native.lastIndexOf('/');
            native = slash <= 0 ? QByteArray("/") : native.left(slash);
            const QString reached = ReachableFileName(native);
            if (reached.isEmpty())
                return;
            parents << QUrl::fromLocalFile(reached);
        }
        const int n = int(parents.size());
        if (n < computer)
            places->removeRows(n, computer - n);
        else if (n > computer)
            places->insertRows(computer, n - computer);
        for (int row = 0; row < n; ++row)
            places->setData(places->index(row, 0), parents[row]);
    }

    void Reach(const QString& folder)
    {
        if (const QString place = LinkHolderPlace(folder); !place.isEmpty()) {
            setDirectory(place);
            return;
        }
        bool lookAlike = false;
        const QString r = ResolveShownFileName(folder, &lookAlike);
        if (lookAlike) {
            setDirectory(QFileInfo(folder).absolutePath());
            TellLookAlikeNames(this, folder);
        } else if (r != folder && QFileInfo(r).isDir()) {
            setDirectory(r);
        }
    }

    QStringList m_resolved;
    bool m_parentsPending = false;
};

// A file dialog that has closed, left to go once the program is back in
// the loop it was opened from. Taking it down stops its file list's
// reading thread and waits for it, and saves its state to disk: on a busy
// machine a good part of a second that would pass between the user's
// choice and whatever the choice starts (a file's wait notice among it).
// Its icons go after it, as its file list uses them to the end.
int g_closedDialogsKept = 0;

std::vector<QPointer<QObject>>& KeptClosedDialogs()
{
    static std::vector<QPointer<QObject>> kept;
    return kept;
}

struct TClosedFileDialog : QObject {
    ~TClosedFileDialog() override { delete Dialog.data(); }

    QPointer<QFileDialog> Dialog;  // gone already when its owner went first
    std::unique_ptr<QFileIconProvider> Icons;

protected:
    // A loop run inside the work the choice started may let the deletion
    // through (one posted from deeper inside an event counts as the loop's
    // own): kept until that work is done.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::DeferredDelete && g_closedDialogsKept > 0) {
            try {
                KeptClosedDialogs().push_back(this);
                return true;
            } catch (const std::bad_alloc&) {
                // Taken down now, then.
            }
        }
        return QObject::event(e);
    }
};

QString& LastFolder()
{
    static QString folder;
    return folder;
}

// Names come back absolute: a typed name is taken in the folder the dialog
// showed, never in the program's working folder. The folder of the answer
// is where the next dialog without a folder of its own starts.
void ResolveAnswer(TDialogAnswer& ans, TDialogRequest::Kind kind, const QString& shownFolder)
{
    if (ans.result != mrOk)
        return;
    for (QString& f : ans.files) {
        if (!f.isEmpty() && QDir::isRelativePath(f))
            f = QDir::cleanPath(QDir(shownFolder).absoluteFilePath(f));
        // A name that is no valid text was listed with replacement
        // characters: it is reached by its bytes, and one that looks like
        // another of its folder is refused rather than guessed.
        bool lookAlike = false;
        if (kind == TDialogRequest::SaveFile)
            f = ResolveShownSaveName(f, &lookAlike);
        else
            f = ResolveShownFileName(f, &lookAlike);
        if (lookAlike) {
            TellLookAlikeNames(nullptr, f);
            ans = TDialogAnswer();
            return;
        }
    }
    if (ans.files.isEmpty() || ans.files.first().isEmpty())
        return;
    const QFileInfo chosen(ans.files.first());
    // A file reached through one of the run's links lies in the user's
    // folder, not in the run's.
    const QString folder =
        kind == TDialogRequest::Folder ? chosen.absoluteFilePath() : ReachableFolderOf(chosen.absoluteFilePath());
    if (QFileInfo(folder).isDir())
        LastFolder() = folder;
}

// The entry the user left in the type box. With the patterns hidden the box
// lists bare names, which the dialog hands back instead of the filters given
// to it: the entry is taken by its place in the box.
int PickedFilter(const QFileDialog& dlg, const QStringList& filters)
{
    const auto* types = dlg.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (types && types->count() == filters.size() && types->currentIndex() >= 0)
        return types->currentIndex();
    return int(filters.indexOf(dlg.selectedNameFilter()));
}

TDialogAnswer AskFile(TDialogRequest::Kind kind, QWidget* parent, const QString& caption, const QString& givenDir,
                      const QString& fileName, const QString& rawFilter, int* filterIndex, bool multi = false)
{
    const QString filter = QtFileFilter(rawFilter);
    const QString dir = FileDialogStartFolder(givenDir);
    TDialogRequest req;
    req.kind = kind;
    req.caption = caption;
    req.directory = dir;
    req.fileName = fileName;
    req.filter = filter;
    req.filterIndex = filterIndex ? *filterIndex : 0;
    if (Handler()) {
        TDialogAnswer ans = Handler()(req);
        ResolveAnswer(ans, kind, dir);
        return ans;
    }

    TDialogAnswer ans;
    // Closed, the dialog is only hidden here and goes later (also when this
    // ends by an exception): the choice is handed on first.
    auto* closed = new TClosedFileDialog;
    const auto later = qScopeGuard([closed] { closed->deleteLater(); });
    closed->Icons = std::make_unique<TInterfaceIconProvider>();  // outlives the dialog's file model
    auto* dialog = new TByBytesFileDialog(DialogOwner(parent), caption, dir, filter);
    closed->Dialog = dialog;
    TByBytesFileDialog& dlg = *dialog;
    dlg.EnterFoldersByBytes();
    dlg.ShowPlacesWhereTheyLie();
    dlg.setIconProvider(closed->Icons.get());
    dlg.setProxyModel(new TInterfaceFileModel(&dlg));
    const QStringList filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    // A filter's name says what it lists (some name their extensions too):
    // its patterns, up to forty of them, would only stretch the type box
    // past its edge. Set before the filter is chosen: changing this option
    // fills the type box again, back on its first entry.
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    if (filterIndex && *filterIndex >= 0 && *filterIndex < filters.size())
        dlg.selectNameFilter(filters[*filterIndex]);
    switch (kind) {
    case TDialogRequest::OpenFile:
        dlg.setFileMode(multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case TDialogRequest::SaveFile:
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        // The program asks its own overwrite question where it needs one.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!fileName.isEmpty())
            dlg.selectFile(fileName);
        break;
    case TDialogRequest::Folder:
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    default:
        break;
    }
    // The detail list's columns after the name open as wide as their titles
    // and what they show ("Тип", "Дата изменения" would be cut otherwise),
    // once the folder is read; the user may narrow them again.
    if (auto* tree = dlg.findChild<QTreeView*>(QStringLiteral("treeView")))
        if (auto* files = dlg.findChild<QFileSystemModel*>())
            QObject::connect(files, &QFileSystemModel::directoryLoaded, tree, [tree] {
                QTimer::singleShot(0, tree, [tree] {
                    for (int column = 1; column < tree->header()->count(); ++column)
                        tree->resizeColumnToContents(column);
                });
            });
    if (dlg.exec() == QDialog::Accepted) {
        ans.result = mrOk;
        ans.files = dlg.Chosen();
        ans.filterIndex = PickedFilter(dlg, filters);
        ResolveAnswer(ans, kind, dlg.directory().absolutePath());
    }
    return ans;
}

}  // namespace

TClosedDialogsKept::TClosedDialogsKept() { ++g_closedDialogsKept; }

TClosedDialogsKept::~TClosedDialogsKept()
{
    if (--g_closedDialogsKept > 0)
        return;
    // Posted again from here: they go once the program is back in the loop
    // the choice was made from.
    std::vector<QPointer<QObject>> kept;
    kept.swap(KeptClosedDialogs());
    for (const QPointer<QObject>& dialog : kept)
        if (dialog)
            dialog->deleteLater();
}

QString FileDialogStartFolder(const QString& dir)
{
    if (!dir.isEmpty() && QDir::isAbsolutePath(dir)) {
        // A folder of the run's own that holds a link: the user's folder
        // that holds what it leads to.
        if (const QString place = LinkHolderPlace(dir); !place.isEmpty())
            return place;
        const QFileInfo given(dir);
        if (given.isDir())
            return given.absoluteFilePath();
        // A file's name given for its folder.
        if (given.absoluteDir().exists() && !given.isDir() && given.exists())
            return given.absolutePath();
    }
    if (!LastFolder().isEmpty() && QFileInfo(LastFolder()).isDir())
        return LastFolder();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void ForgetLastFileDialogFolder() { LastFolder().clear(); }

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        int* filterIndex)
{
    TDialogAnswer a = AskFile(TDialogRequest::OpenFile, parent, caption, dir, QString(), filter, filterIndex);
    if (a.result != mrOk || a.files.isEmpty())
        return QString();
    if (filterIndex && a.filterIndex >= 0)
        *filterIndex = a.filterIndex;
    return a.files.first();
}

QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                             int* filterIndex)
{
    TDialogAnswer a = AskFile(TDialogRequest::OpenFile, parent, caption, dir, QString(), filter, filterIndex, true);
    if (a.result != mrOk)
        return {};
    if (filterIndex && a.filterIndex >= 0)
        *filterIndex = a.filterIndex;
    return a.files;
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& fileName,
                        const QString& filter, int* filterIndex)
{
    TDialogAnswer a = AskFile(TDialogRequest::SaveFile, parent, caption, dir, fileName, filter, filterIndex);
    if (a.result != mrOk || a.files.isEmpty())
        return QString();
    if (filterIndex && a.filterIndex >= 0)
        *filterIndex = a.filterIndex;
    return a.files.first();
}

QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    TDialogAnswer a = AskFile(TDialogRequest::Folder, parent, caption, dir, QString(), QString(), nullptr);
    if (a.result != mrOk || a.files.isEmpty())
        return QString();
    return a.files.first();
}

bool GetColor(QWidget* parent, const QString& caption, QColor& color)
{
    TDialogRequest req;
    req.kind = TDialogRequest::Color;
    req.caption = caption;
    if (Handler()) {
        TDialogAnswer a = Handler()(req);
        if (a.result != mrOk)
            return false;
        color = a.color;
        return true;
    }
    const QColor c = QColorDialog::getColor(color, DialogOwner(parent), caption);
    if (!c.isValid())
        return false;
    color = c;
    return true;
}
