#include "platform/thumbs/ThumbnailGrid.h"

#include <QFileInfo>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/parallel/WorkerFailure.h"
#include "platform/thumbs/ThumbDecode.h"
#include "platform/thumbs/ThumbnailCache.h"
#include "platform/thumbs/FramedSelectionDelegate.h"
#include "platform/rawproc/RawProcess.h"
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
    std::atomic<quint64> asked{0};  // on demand: the latest ask of the list
    // The list is going: a decode waiting for a helper gives up at once.
    std::atomic<bool> gone{false};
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
    m_live->gone = true;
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
    m_readyRows.clear();
    endResetModel();
    if (!m_held && m_keep == 0)
        QueueDecodes();
}

void TThumbnailModel::AppendItems(std::vector<TThumbnailItem> items)
{
    if (items.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(items.size()) - 1);
    for (TThumbnailItem& item : items)
        m_rows.push_back(Row{std::move(item), State::Pending, QPixmap(), QString()});
    endInsertRows();
    if (m_keep > 0 || m_held)
        return;
    // Decoding everything: the new rows are queued like the first ones.
    for (int row = first; row < int(m_rows.size()); ++row) {
        ++m_pending;
        StartDecode(row, 0);
    }
}

void TThumbnailModel::SetDecodeOnDemand(int keep)
{
    m_keep = std::max(1, keep);
}

void TThumbnailModel::RequestDecode(int row)
{
    if (m_keep == 0 || m_held || row < 0 || row >= int(m_rows.size()))
        return;
    Row& r = m_rows[size_t(row)];
    r.asked = ++m_askClock;
    m_live->asked.store(m_askClock, std::memory_order_relaxed);
    if (r.state != State::Pending || r.queued)
        return;
    QImage cached;
    const QString key = TThumbnailCache::KeyOf(r.item.FileName, m_side);
    if (!key.isEmpty() && TThumbnailCache::Shared().Find(key, cached)) {
        r.state = State::Ready;
        r.pixmap = Framed(cached, m_side);
        m_readyRows.push_back(row);
        KeepWithinLimit();
        return;
    }
    r.queued = true;
    ++m_pending;
    StartDecode(row, r.asked);
}

void TThumbnailModel::KeepWithinLimit()
{
    while (m_keep > 0 && int(m_readyRows.size()) > m_keep) {
        size_t oldest = 0;
        for (size_t i = 1; i < m_readyRows.size(); ++i)
            if (m_rows[size_t(m_readyRows[i])].asked < m_rows[size_t(m_readyRows[oldest])].asked)
                oldest = i;
        Row& r = m_rows[size_t(m_readyRows[oldest])];
        r.state = State::Pending;
        r.pixmap = QPixmap();
        m_readyRows[oldest] = m_readyRows.back();
        m_readyRows.pop_back();
    }
}

void TThumbnailModel::Dropped(quint64 generation, int row)
{
    if (generation != m_generation || row < 0 || row >= int(m_rows.size()))
        return;
    m_rows[size_t(row)].queued = false;
    // Still on screen, it is painted and asked for again.
    Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole});
    if (--m_pending == 0)
        Q_EMIT AllDecoded();
}

void TThumbnailModel::SetDecodingHeld(bool held)
{
    m_held = held;
    if (held)
        return;
    if (m_keep > 0) {
        // The rows on screen are painted again, which asks for them.
        if (!m_rows.empty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::DecorationRole});
        return;
    }
    if (!m_queued)
        QueueDecodes();
}

void TThumbnailModel::RetryHelperFailures()
{
    if (m_held)
        return;
    std::vector<int> rows;
    for (int row = 0; row < int(m_rows.size()); ++row)
        if (m_rows[size_t(row)].state == State::Failed && IsHelperFailure(m_rows[size_t(row)].error))
            rows.push_back(row);
    if (rows.empty())
        return;
    for (int row : rows) {
        m_rows[size_t(row)].state = State::Pending;
        m_rows[size_t(row)].error.clear();
    }
    if (m_keep > 0) {
        // On demand: the rows on screen are painted again, which asks for them.
        for (int row : rows)
            Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole, Qt::ToolTipRole});
        return;
    }
    QueueDecodes(&rows);
}

void TThumbnailModel::QueueDecodes(const std::vector<int>* only)
{
    m_queued = true;
    TThumbnailCache& cache = TThumbnailCache::Shared();
    const int side = m_side;
    bool changed = false;
    const int count = only ? int(only->size()) : int(m_rows.size());
    for (int i = 0; i < count; ++i) {
        const int row = only ? (*only)[size_t(i)] : i;
        const QString file = m_rows[size_t(row)].item.FileName;
        const QString key = TThumbnailCache::KeyOf(file, side);
        QImage cached;
        if (!key.isEmpty() && cache.Find(key, cached)) {
            m_rows[size_t(row)].state = State::Ready;
            m_rows[size_t(row)].pixmap = Framed(cached, side);
            m_readyRows.push_back(row);
            changed = true;
            continue;
        }
        ++m_pending;
        StartDecode(row, 0);
    }
    if (changed && !m_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::DecorationRole});
    if (m_pending == 0)
        Q_EMIT AllDecoded();
}

void TThumbnailModel::StartDecode(int row, quint64 asked)
{
    const quint64 generation = m_generation;
    const QString file = m_rows[size_t(row)].item.FileName;
    const int side = m_side;
    const quint64 keep = quint64(m_keep);
    DecodePool().start(qv::Guarded([this, live = m_live, generation, row, file, side, asked, keep] {
        {
            const std::lock_guard<std::mutex> lock(live->mutex);
            if (live->generation != generation)
                return;
            ++live->running;
        }
        // On demand, a row asked for before `keep` later ones has scrolled away.
        const bool wanted = keep == 0 || live->asked.load(std::memory_order_relaxed) - asked <= keep;
        QString error;
        QImage image;
        if (wanted) {
            const QString key = TThumbnailCache::KeyOf(file, side);
            if (key.isEmpty())
                error = QStringLiteral("Файл не найден");
            else {
                const THelperCancelScope cancel(&live->gone);
                image = DecodeThumbnail(file, side, nullptr, &error);
            }
            if (!image.isNull())
                TThumbnailCache::Shared().Insert(key, image);
        }
        if (wanted)
            QMetaObject::invokeMethod(
                this, [this, generation, row, image, error] { Decoded(generation, row, image, error); },
                Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(this, [this, generation, row] { Dropped(generation, row); },
                                      Qt::QueuedConnection);
        {
            const std::lock_guard<std::mutex> lock(live->mutex);
            --live->running;
        }
        live->idle.notify_all();
    }));
}

void TThumbnailModel::Decoded(quint64 generation, int row, const QImage& image, const QString& error)
{
    if (generation != m_generation || row < 0 || row >= int(m_rows.size()))
        return;
    Row& r = m_rows[size_t(row)];
    r.queued = false;
    if (image.isNull()) {
        r.state = State::Failed;
        r.error = error;
    } else {
        r.state = State::Ready;
        r.pixmap = Framed(image, m_side);
        m_readyRows.push_back(row);
        KeepWithinLimit();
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
        // A file's own name and a ratio stand as they are; a number alone
        // says nothing.
        for (QChar c : title)
            if (c.isLetter())
                return title.simplified();
        if (qv::IsRatioTitle(title))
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
    // The white of the thumbnails' squares, and both colours of the text on
    // it (the names, a word shown over an empty list), whatever the
    // desktop's palette.
    setStyleSheet(QStringLiteral("QListView { background: white; color: black; } QListView QLabel { color: black; }"));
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
