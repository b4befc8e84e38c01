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
    // Makes an existing folder the current one, at the top of the view (the
    // folders above it opened) and kept there while the tree loads the
    // folders around it, until the user chooses another; false, changing
    // nothing, when it is not a folder. Sends no CurrentFolderChanged: the
    // caller knows.
    bool SetCurrentFolder(const QString& folder);
    // The model while the tree is shown, otherwise null.
    QFileSystemModel* FolderModel() const { return m_model; }

Q_SIGNALS:
    // Another folder became current in the tree (a click, the keys, a
    // current index set on the view).
    void CurrentFolderChanged(const QString& folder);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The scroll range follows the rows only here: a folder kept at the top
    // is put there again once the range is right.
    void updateGeometries() override;

private:
    void MakeModel();
    void DropModel();
    // Puts the current folder at the top of the view while it is the one
    // the program set.
    void ShowSetFolder();

    QFileSystemModel* m_model = nullptr;
    QString m_folder;  // the current folder while there is no model
    bool m_quiet = false;
    bool m_keepInView = false;  // the current folder is the program's, not the user's
    bool m_showing = false;
};
