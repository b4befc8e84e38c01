#include "platform/dialogs/FolderTree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/fs/FolderRead.h"
#include "platform/fs/FolderWatch.h"
#include "platform/fs/ReachableName.h"
#include "platform/text/NaturalCompare.h"

struct TFolderModel::Node {
    QString name;     // as shown
    QByteArray path;  // the folder's full name as the file system holds it
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    int row = 0;
    bool loaded = false;  // its subfolders were read
    bool loading = false;  // they are being read for the first time
    // Its row was made for a folder the program went to (hidden, or in a
    // folder not read or not readable): it stays while the folder is there.
    bool placed = false;
    bool open = false;    // watched: its rows are open in a view
};

namespace {

QByteArray ChildPath(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

}  // namespace

TFolderModel::TFolderModel(QObject* parent)
    : QAbstractItemModel(parent), m_top(std::make_unique<Node>()),
      m_notice(new TFolderReadNotice(this, [this](bool on) { Q_EMIT ReadingSaid(on); }))
{
    m_top->loaded = true;
    auto root = std::make_unique<Node>();
    root->name = QStringLiteral("/");
    root->path = "/";
    root->parent = m_top.get();
    m_top->children.push_back(std::move(root));
    // Files come and go in an open folder all the time (the temporary
    // folder): only folders coming and going count, and the changes of a
    // moment are taken together, the folder read at most once in it.
    m_watcher = new TFolderWatch(
        this, [](const TFolderWatch::TEntry& entry) { return entry.folder; },
        [this](const QHash<QString, QList<TFolderWatch::TEntry>>& changes) {
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                if (Node* node = m_watched.value(it.key()); node && node->loaded)
                    StartRead(node);
        });
}

TFolderModel::~TFolderModel() = default;

int TFolderModel::Reads(const QString& folder) const { return m_reads.value(QFile::encodeName(folder)); }

bool TFolderModel::Reading() const { return !m_latestRead.isEmpty(); }

TFolderModel::Node* TFolderModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_top.get();
}

QModelIndex TFolderModel::IndexOf(Node* node) const
{
    return node == m_top.get() ? QModelIndex() : createIndex(node->row, 0, node);
}

QModelIndex TFolderModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node* p = NodeOf(parent);
    if (column != 0 || row < 0 || row >= int(p->children.size()))
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex TFolderModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return IndexOf(NodeOf(child)->parent);
}

int TFolderModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const Node* n = NodeOf(parent);
    // An unread folder on the way to one the program went to already has
    // that one's row.
    return int(n->children.size());
}

int TFolderModel::columnCount(const QModelIndex&) const { return 1; }

bool TFolderModel::hasChildren(const QModelIndex& parent) const
{
    const Node* n = NodeOf(parent);
    // Unread, a folder may have subfolders: opening it tells.
    return !n->loaded || !n->children.empty();
}

bool TFolderModel::canFetchMore(const QModelIndex& parent) const
{
    const Node* n = NodeOf(parent);
    return !n->loaded && !n->loading;
}

void TFolderModel::fetchMore(const QModelIndex& parent)
{
    Node* n = NodeOf(parent);
    if (n->loaded || n->loading)
        return;
    n->loading = true;
    StartRead(n);
}

TFolderModel::Node* TFolderModel::ChildOf(const Node* node, const QByteArray& path)
{
    for (const auto& child : node->children)
        if (child->path == path)
            return child.get();
    return nullptr;
}

TFolderModel::Node* TFolderModel::FindNode(const QByteArray& path) const
{
    Node* node = m_top->children.front().get();
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty())
            continue;
        Node* next = ChildOf(node, ChildPath(node->path, part));
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

QVariant TFolderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return NodeOf(index)->name;
    case Qt::DecorationRole:
        if (m_folderIcon.isNull())
            m_folderIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        return m_folderIcon;
    default:
        return {};
    }
}

QString TFolderModel::filePath(const QModelIndex& index) const
{
    // A folder whose name is no valid text is reached through a link.
    return index.isValid() ? ReachableFileName(NodeOf(index)->path) : QString();
}

std::vector<TFolderModel::TFound> TFolderModel::ReadSubfolders(const QByteArray& folder)
{
    FolderReadStarts();
    std::vector<TFound> found;
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return found;
    const int fd = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;  // hidden, and the folder itself and its parent
        // Links are followed to what they lead to.
        struct stat st {};
        if (e->d_type != DT_DIR &&
            ((e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) || fstatat(fd, e->d_name, &st, 0) != 0 ||
             !S_ISDIR(st.st_mode)))
            continue;
        QByteArray name(e->d_name);
        found.push_back({name, QFile::decodeName(name)});
    }
    closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const TFound& a, const TFound& b) { return NaturalCompare(a.shown, b.shown) < 0; });
    return found;
}

void TFolderModel::StartRead(Node* node)
{
    ++m_reads[node->path];
    const QByteArray path = node->path;
    const quint64 read = ++m_readCount;
    if (!m_latestRead.contains(path))
        m_notice->Start();
    m_latestRead.insert(path, read);
    // The subfolders the program went to stay while they are there: looked
    // at with the names.
    QList<QByteArray> placed;
    for (const auto& child : node->children)
        if (child->placed)
            placed.append(child->path);
    struct TRead {
        std::vector<TFound> found;
        QSet<QByteArray> placedLeft;
    };
    ReadFolderOffThread(
        this,
        [path, placed] {
            TRead r;
            r.found = ReadSubfolders(path);
            for (const QByteArray& h : placed) {
                struct stat st {};
                if (stat(h.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                    r.placedLeft.insert(h);
            }
            return r;
        },
        [this, path, read, placed](TRead r) {
            if (m_latestRead.value(path) != read)
                return;  // a later read of the folder is under way
            m_latestRead.remove(path);
            if (m_latestRead.isEmpty())
                m_notice->StopAll();
            Node* node = FindNode(path);
            if (!node)
                return;  // its row has gone meanwhile
            node->loading = false;
            if (node->loaded || !node->children.empty()) {
                node->loaded = true;
                // A folder the program went to after the read began was
                // not looked at: it stays.
                for (const auto& child : node->children)
                    if (child->placed && !placed.contains(child->path))
                        r.placedLeft.insert(child->path);
                Update(node, r.found, r.placedLeft);
            } else {
                Fill(node, std::move(r.found));
            }
        });
}

void TFolderModel::Fill(Node* node, std::vector<TFound> found)
{
    node->loading = false;
    if (found.empty()) {
        // The row had an opener while unread: it goes now.
        node->loaded = true;
        if (node != m_top.get()) {
            const QModelIndex index = IndexOf(node);
            Q_EMIT dataChanged(index, index);
        }
        return;
    }
    beginInsertRows(IndexOf(node), 0, int(found.size()) - 1);
    node->loaded = true;
    for (TFound& f : found) {
        auto child = std::make_unique<Node>();
        child->path = ChildPath(node->path, f.name);
        child->name = std::move(f.shown);
        child->parent = node;
        child->row = int(node->children.size());
        node->children.push_back(std::move(child));
    }
    endInsertRows();
}

void TFolderModel::Update(Node* node, const std::vector<TFound>& found, const QSet<QByteArray>& placedLeft)
{
    bool same = found.size() == node->children.size();
    for (size_t i = 0; same && i < found.size(); ++i)
        same = node->children[i]->path == ChildPath(node->path, found[i].name);
    if (same)
        return;
    QSet<QByteArray> present;
    for (const TFound& f : found)
        present.insert(ChildPath(node->path, f.name));
    const QModelIndex parent = IndexOf(node);
    // Gone folders go; one the program went to stays while it is there.
    for (int i = int(node->children.size()) - 1; i >= 0; --i) {
        Node* child = node->children[size_t(i)].get();
        if (present.contains(child->path) || placedLeft.contains(child->path))
            continue;
        Unwatch(child);
        beginRemoveRows(parent, i, i);
        node->children.erase(node->children.begin() + i);
        for (size_t k = size_t(i); k < node->children.size(); ++k)
            node->children[k]->row = int(k);
        endRemoveRows();
    }
    QSet<QByteArray> kept;
    for (const auto& child : node->children)
        kept.insert(child->path);
    for (const TFound& f : found) {
        const QByteArray path = ChildPath(node->path, f.name);
        if (kept.contains(path))
            continue;
        size_t at = 0;
        while (at < node->children.size() && NaturalCompare(node->children[at]->name, f.shown) < 0)
            ++at;
        beginInsertRows(parent, int(at), int(at));
        auto child = std::make_unique<Node>();
        child->path = path;
        child->name = f.shown;
        child->parent = node;
        node->children.insert(node->children.begin() + qsizetype(at), std::move(child));
        for (size_t k = at; k < node->children.size(); ++k)
            node->children[k]->row = int(k);
        endInsertRows();
    }
}

void TFolderModel::Unwatch(Node* node)
{
    for (const auto& child : node->children)
        Unwatch(child.get());
    if (!node->open)
        return;
    node->open = false;
    const QString path = ReachableFileName(node->path);
    m_watcher->Remove(path);
    m_watched.remove(path);
}

void TFolderModel::SetOpen(const QModelIndex& index, bool open)
{
    if (!index.isValid())
        return;
    Node* node = NodeOf(index);
    if (node->open == open)
        return;
    const QString path = ReachableFileName(node->path);
    if (path.isEmpty())
        return;
    if (!open) {
        node->open = false;
        m_watcher->Remove(path);
        m_watched.remove(path);
        return;
    }
    if (m_watcher->Add(path)) {
        node->open = true;
        m_watched.insert(path, node);
    }
}

QModelIndex TFolderModel::index(const QString& path)
{
    // Walked by the bytes of the names: a folder reached through a link
    // (its name no valid text) is found as the folder it leads to.
    const QByteArray native = NativeFileName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    struct stat st {};
    if (stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    Node* node = m_top->children.front().get();
    for (const QByteArray& part : native.split('/')) {
        if (part.isEmpty())
            continue;
        const QByteArray path = ChildPath(node->path, part);
        Node* next = ChildOf(node, path);
        if (!next) {
            // A folder whose parent is not read yet, a hidden one, or one
            // made since its parent was read: its row comes alone, the
            // parent's others when the parent has been read (on a worker).
            const QString shown = QFile::decodeName(part);
            size_t at = 0;
            while (at < node->children.size() && NaturalCompare(node->children[at]->name, shown) < 0)
                ++at;
            beginInsertRows(IndexOf(node), int(at), int(at));
            auto child = std::make_unique<Node>();
            child->path = path;
            child->name = shown;
            child->parent = node;
            child->placed = true;
            next = child.get();
            node->children.insert(node->children.begin() + qsizetype(at), std::move(child));
            for (size_t k = at; k < node->children.size(); ++k)
                node->children[k]->row = int(k);
            endInsertRows();
        }
        if (!node->loaded && !node->loading) {
            node->loading = true;
            StartRead(node);
        }
        node = next;
    }
    return IndexOf(node);
}

// ---- the view -----------------------------------------------------------------

TFolderTree::TFolderTree(QWidget* parent) : QTreeView(parent)
{
    header()->hide();
    header()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TFolderTree::WidenForNames()
{
    if (m_widening)
        return;
    m_widening = true;
    // The toolkit's own measure of the rows: their depth, icon and whole name,
    // for the rows in view and as many again around them.
    int width = viewport()->width();
    if (const int names = sizeHintForColumn(0); names > 0)
        width = std::max(width, names + 2 * fontMetrics().averageCharWidth());
    if (columnWidth(0) != width)
        setColumnWidth(0, width);
    m_widening = false;
}

TFolderTree::~TFolderTree() { DropModel(); }

QString TFolderTree::CurrentFolder() const
{
    if (!m_model)
        return m_folder;
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model->filePath(current) : QString();
}

bool TFolderTree::SetCurrentFolder(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    m_keepInView = true;
    if (!m_model) {
        m_folder = QFileInfo(folder).absoluteFilePath();
        return true;
    }
    const QModelIndex index = m_model->index(folder);
    if (!index.isValid())
        return false;
    m_quiet = true;
    setCurrentIndex(index);
    m_quiet = false;
    ShowSetFolder();
    return true;
}

void TFolderTree::ShowSetFolder()
{
    if (!m_keepInView || !m_model || !currentIndex().isValid() || m_showing)
        return;
    m_showing = true;
    scrollTo(currentIndex(), QAbstractItemView::PositionAtTop);
    m_showing = false;
}

void TFolderTree::updateGeometries()
{
    QTreeView::updateGeometries();
    WidenForNames();
    ShowSetFolder();
}

void TFolderTree::showEvent(QShowEvent* event)
{
    if (!m_model)
        MakeModel();
    QTreeView::showEvent(event);
    ShowSetFolder();
}

void TFolderTree::hideEvent(QHideEvent* event)
{
    // A minimised window comes back as it was; a window closed or a page
    // turned away lets its folders go.
    if (!event->spontaneous())
        DropModel();
    QTreeView::hideEvent(event);
}

void TFolderTree::MakeModel()
{
    m_model = new TFolderModel(this);
    setModel(m_model);
    // Only the folders whose rows are open are watched.
    connect(this, &QTreeView::expanded, m_model, [this](const QModelIndex& index) {
        if (m_model)
            m_model->SetOpen(index, true);
    });
    connect(this, &QTreeView::collapsed, m_model, [this](const QModelIndex& index) {
        if (m_model)
            m_model->SetOpen(index, false);
    });
    connect(m_model, &TFolderModel::ReadingSaid, this, [this](bool reading) { SayReading(reading); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (m_quiet)
            return;
        m_keepInView = false;
        if (current.isValid() && m_model)
            Q_EMIT CurrentFolderChanged(m_model->filePath(current));
    });
    const QString folder = std::exchange(m_folder, QString());
    if (!folder.isEmpty() && !SetCurrentFolder(folder))
        m_folder = folder;
}

void TFolderTree::SayReading(bool reading)
{
    if (!m_reading) {
        m_reading = new QLabel(FolderReadingText(), viewport());
        m_reading->setAutoFillBackground(true);
        m_reading->setContentsMargins(4, 2, 4, 2);
    }
    if (!reading) {
        m_reading->hide();
        return;
    }
    m_reading->adjustSize();
    m_reading->move(0, viewport()->height() - m_reading->height());
    m_reading->show();
    m_reading->raise();
}

void TFolderTree::DropModel()
{
    if (!m_model)
        return;
    if (m_reading)
        m_reading->hide();
    m_folder = CurrentFolder();
    TFolderModel* model = std::exchange(m_model, nullptr);
    QItemSelectionModel* selection = selectionModel();
    setModel(nullptr);
    delete selection;
    delete model;
}
