#include "platform/dialogs/FolderTree.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QHideEvent>
#include <QShowEvent>

#include <utility>

TFolderTree::TFolderTree(QWidget* parent) : QTreeView(parent) { header()->hide(); }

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
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setRootPath(QDir::rootPath());
    setModel(m_model);
    for (int c = 1; c < m_model->columnCount(); ++c)
        hideColumn(c);
    // The folders load in the background: rows added above the current
    // folder would push it out of sight.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, &TFolderTree::ShowSetFolder);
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

void TFolderTree::DropModel()
{
    if (!m_model)
        return;
    m_folder = CurrentFolder();
    QFileSystemModel* model = std::exchange(m_model, nullptr);
    QItemSelectionModel* selection = selectionModel();
    setModel(nullptr);
    delete selection;
    delete model;
}
