#include "platform/thumbs/ThumbnailGrid.h"

#include <QFileInfo>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/parallel/WorkerFailure.h"
#include "platform/thumbs/ThumbDecode.h"
#include "platform/thumbs/ThumbnailCache.h"
#include "platform/thumbs/FramedSelectionDelegate.h"
#include "platform/widgets/SpokenNames.h"

namespace {

// A picture centred on a white square of the thumbnail's side, so that
// wide and tall thumbnails line up with their captions.
QPixmap Framed(const QImage& image, int side)
{
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(Qt::white);
    QPainter p(&square);
    p.drawImage((side - image.width()) / 2, (side - image.height()) / 2, image);
    p.end();
    return QPixmap::fromImage(square);
}

QImage Fitted(const QImage& image, int side)
{
    if (image.width() <= side && image.height() <= side)
        return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// One pool decodes for every list of the run: the lists of the windows made
// at start-up would otherwise keep a pool of threads each (with the memory
// every thread reserves) while they wait hidden.
QThreadPool& DecodePool()
{
    static QThreadPool* pool = [] {
        static QThreadPool instance;
        instance.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 8));
        return &instance;
    }();
    return *pool;
}

}  // namespace

// Which decodes of a list are still wanted, and how many are under way: a
// decode that started posts its result to the list, so the list waits for
// those before it goes; the ones still queued find they are not wanted.
struct TThumbnailModel::TLive {
    std::mutex mutex;
    std::condition_variable idle;
    quint64 generation = 0;  // 0 once the list is gone
    int running = 0;
};

TThumbnailModel::TThumbnailModel(int side, QObject* parent)
    : QAbstractListModel(parent), m_side(std::max(8, side)), m_live(std::make_shared<TLive>())
{
    QImage blank(m_side, m_side, QImage::Format_RGB32);
    blank.fill(Qt::white);
    m_placeholder = QPixmap::fromImage(blank);
}

TThumbnailModel::~TThumbnailModel()
{
    std::unique_lock<std::mutex> lock(m_live->mutex);
    m_live->generation = 0;
    m_live->idle.wait(lock, [this] { return m_live->running == 0; });
}

void TThumbnailModel::SetPlaceholder(const QImage& image)
{
    if (image.isNull())
        return;
    m_placeholder = Framed(Fitted(image, m_side), m_side);
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::DecorationRole});
}

void TThumbnailModel::SetItems(std::vector<TThumbnailItem> items)
{
    const quint64 generation = ++m_generation;
    {
        const std::lock_guard<std::mutex> lock(m_live->mutex);
        m_live->generation = generation;  // the work queued for older items is skipped
    }
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(items.size());
    for (TThumbnailItem& item : items)
        m_rows.push_back(Row{std::move(item), State::Pending, QPixmap(), QString()});
    m_pending = 0;
    m_queued = false;
    endResetModel();
    if (!m_held)
        QueueDecodes();
}

void TThumbnailModel::SetDecodingHeld(bool held)
{
    m_held = held;
    if (!held && !m_queued)
        QueueDecodes();
}

void TThumbnailModel::QueueDecodes()
{
    m_queued = true;
    const quint64 generation = m_generation;
    TThumbnailCache& cache = TThumbnailCache::Shared();
    const int side = m_side;
    bool changed = false;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        const QString file = m_rows[size_t(row)].item.FileName;
        const QString key = TThumbnailCache::KeyOf(file, side);
        QImage cached;
        if (!key.isEmpty() && cache.Find(key, cached)) {
            m_rows[size_t(row)].state = State::Ready;
            m_rows[size_t(row)].pixmap = Framed(cached, side);
            changed = true;
            continue;
        }
        ++m_pending;
        DecodePool().start(qv::Guarded([this, live = m_live, generation, row, file, key, side] {
            {
                const std::lock_guard<std::mutex> lock(live->mutex);
                if (live->generation != generation)
                    return;
                ++live->running;
            }
            QString error;
            QImage image;
            if (key.isEmpty())
                error = QStringLiteral("Файл не найден");
            else
                image = DecodeThumbnail(file, side, nullptr, &error);
            if (!image.isNull())
                TThumbnailCache::Shared().Insert(key, image);
            QMetaObject::invokeMethod(
                this, [this, generation, row, image, error] { Decoded(generation, row, image, error); },
                Qt::QueuedConnection);
            {
                const std::lock_guard<std::mutex> lock(live->mutex);
                --live->running;
            }
            live->idle.notify_all();
        }));
    }
    if (changed && !m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::DecorationRole});
    if (m_pending == 0)
        Q_EMIT AllDecoded();
}

void TThumbnailModel::Decoded(quint64 generation, int row, const QImage& image, const QString& error)
{
    if (generation != m_generation || row < 0 || row >= int(m_rows.size()))
        return;
    Row& r = m_rows[size_t(row)];
    if (image.isNull()) {
        r.state = State::Failed;
        r.error = error;
    } else {
        r.state = State::Ready;
        r.pixmap = Framed(image, m_side);
    }
    Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole, Qt::ToolTipRole});
    if (--m_pending == 0)
        Q_EMIT AllDecoded();
}

void TThumbnailModel::SetShowCaptions(bool show)
{
    beginResetModel();
    m_captions = show;
    endResetModel();
}

bool TThumbnailModel::IsReady(int row) const
{
    return row >= 0 && row < int(m_rows.size()) && m_rows[size_t(row)].state == State::Ready;
}

bool TThumbnailModel::IsFailed(int row) const
{
    return row >= 0 && row < int(m_rows.size()) && m_rows[size_t(row)].state == State::Failed;
}

int TThumbnailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TThumbnailModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return m_captions ? QVariant(r.item.Caption) : QVariant();
    case Qt::AccessibleTextRole: {
        // What a screen reader says for the row: its caption on one line,
        // or for a picture shown without one, the title of its file; a
        // number alone says what kind of picture it numbers.
        const QString caption = r.item.Caption.simplified();
        const QString title = caption.isEmpty() ? QFileInfo(r.item.FileName).completeBaseName() : caption;
        if (!m_spokenKind.isEmpty())
            return qv::PictureRowName(m_spokenKind, title, index.row() + 1);
        // A file's own name stands as it is; a number alone says nothing.
        for (QChar c : title)
            if (c.isLetter())
                return title.simplified();
        return qv::PictureRowName(QStringLiteral("Изображение"), title, index.row() + 1);
    }
    case Qt::DecorationRole:
        return r.state == State::Ready ? r.pixmap : m_placeholder;
    case Qt::ToolTipRole: {
        const QString name = QFileInfo(r.item.FileName).fileName();
        if (r.state == State::Failed)
            return name + QStringLiteral("\n") + QStringLiteral("Не удалось прочитать изображение") +
                   (r.error.isEmpty() ? QString() : QStringLiteral(": ") + r.error);
        return name;
    }
    case Qt::UserRole:
        return r.item.FileName;
    default:
        return {};
    }
}

// ---- the view ---------------------------------------------------------------

TThumbnailGrid::TThumbnailGrid(int side, QWidget* parent)
    : QListView(parent), m_model(new TThumbnailModel(side, this))
{
    setModel(m_model);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(side, side));
    setTextElideMode(Qt::ElideLeft);
    setStyleSheet(QStringLiteral("QListView { background: white; }"));
    TFramedSelectionDelegate::Install(this);
    UpdateGrid();
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Q_EMIT SelectionChanged(); });
    connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT FileActivated(m_model->Item(index.row()).FileName);
    });
}

void TThumbnailGrid::UpdateGrid()
{
    const int side = m_model->Side();
    const int text = m_captions ? fontMetrics().height() + 4 : 0;
    // The selection's frame takes its width at the top and bottom of the item.
    const int frame = 2 * TFramedSelectionDelegate::kFrameWidth;
    setGridSize(QSize(side + 12, side + 12 + text + frame));
}

void TThumbnailGrid::SetFiles(const std::vector<TThumbnailItem>& items)
{
    m_model->SetItems(items);
    Q_EMIT SelectionChanged();
}

void TThumbnailGrid::SetShowCaptions(bool show)
{
    m_captions = show;
    m_model->SetShowCaptions(show);
    UpdateGrid();
}

int TThumbnailGrid::SelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString TThumbnailGrid::SelectedFile() const
{
    const int row = SelectedRow();
    return row < 0 ? QString() : m_model->Item(row).FileName;
}

void TThumbnailGrid::SelectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        clearSelection();
        return;
    }
    setCurrentIndex(m_model->index(row));
}
