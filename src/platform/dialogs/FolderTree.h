#pragma once

#include <QString>
#include <QTreeView>

class QFileSystemModel;

// A tree of the file system's folders (names only, from the root) whose
// model exists only while the tree is on screen. A folder model reads and
// watches every folder it has listed, on a thread of its own; a window made
// at start-up and kept hidden must cost neither. The current folder is kept
// while the tree is hidden and is current again when it is shown.
class TFolderTree : public QTreeView {
    Q_OBJECT
public:
    explicit TFolderTree(QWidget* parent = nullptr);
    ~TFolderTree() override;

    // The folder of the current row; while hidden, the one that will be
    // current when the tree is shown. Empty when there is none.
    QString CurrentFolder() const;
    // Makes an existing folder the current one, brought into view (the
    // folders above it opened); false, changing nothing, when it is not a
    // folder. Sends no CurrentFolderChanged: the caller knows.
    bool SetCurrentFolder(const QString& folder);
    // The model while the tree is shown, otherwise null.
    QFileSystemModel* FolderModel() const { return m_model; }

Q_SIGNALS:
    // Another folder became current in the tree (a click, the keys, a
    // current index set on the view).
    void CurrentFolderChanged(const QString& folder);
    // The model has read a folder's entries; rows above the current one may
    // have moved.
    void FolderLoaded(const QString& folder);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void MakeModel();
    void DropModel();

    QFileSystemModel* m_model = nullptr;
    QString m_folder;  // the current folder while there is no model
    bool m_quiet = false;
};
