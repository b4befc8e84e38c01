#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTreeView>

#include <memory>
#include <vector>

class QLabel;
class TFolderWatch;
class TFolderReadNotice;

// The folders of the file system from the root (hidden ones left out), in
// the program's natural order, each read when its row is opened: on a
// worker, the rows coming when the names have (ReadingSaid tells when a read
// takes a while). Names are
// kept as their bytes (a name that is no valid text shows with replacement
// characters). Only the folders whose rows are open are watched; a folder
// coming or going in one reads its subfolders again after a short quiet time
// and touches the rows only when they differ: files coming and going in a
// watched folder (the system's temporary folder) cost no read and nothing on
// screen (a link to a folder that goes is seen at the folder's next read).
class TFolderModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TFolderModel(QObject* parent = nullptr);
    ~TFolderModel() override;

    QString filePath(const QModelIndex& index) const;
    // The row of an existing folder, made at once with the rows on its way;
    // the folders above it that were not read are read on a worker, their
    // other rows coming then. Invalid when it is no folder.
    QModelIndex index(const QString& path);
    // Watches the folder of `index` while its row is open in a view.
    void SetOpen(const QModelIndex& index, bool open);
    // How many times the subfolders of `folder` were read.
    int Reads(const QString& folder) const;
    // True while some folder's subfolders are being read.
    bool Reading() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
    // A read has gone on for a while (true), and all reads have ended (false).
    void ReadingSaid(bool reading);

private:
    struct Node;
    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(Node* node) const;
    // The row of `node` for the subfolder of that full name, if any.
    static Node* ChildOf(const Node* node, const QByteArray& path);
    // The node of a folder's full name, when its row exists.
    Node* FindNode(const QByteArray& path) const;
    // Reads the folder on a worker; its rows are made, or brought in line
    // with it, when the names come.
    void StartRead(Node* node);
    void Unwatch(Node* node);
    struct TFound {
        QByteArray name;
        QString shown;
    };
    static std::vector<TFound> ReadSubfolders(const QByteArray& folder);
    void Fill(Node* node, std::vector<TFound> found);
    // Brings the rows of a read folder in line with `found`; `placedLeft`
    // are the subfolders the program went to that are still there.
    void Update(Node* node, const std::vector<TFound>& found, const QSet<QByteArray>& placedLeft);

    std::unique_ptr<Node> m_top;  // holds the one row of the root folder
    TFolderWatch* m_watcher = nullptr;
    QHash<QString, Node*> m_watched;
    QHash<QByteArray, int> m_reads;  // by the folder's bytes
    // The latest read of each folder under way: an older one's names are dropped.
    QHash<QByteArray, quint64> m_latestRead;
    quint64 m_readCount = 0;
    TFolderReadNotice* m_notice = nullptr;
    // The style's folder icon, made once: the style reads it from an image
    // file each time it is asked, and a view asks for every row it lays out.
    mutable QIcon m_folderIcon;
};

// A tree of the file system's folders (TFolderModel) whose model exists
// only while the tree is on screen: a window made at start-up and kept
// hidden reads and watches nothing. The current folder is kept while the
// tree is hidden and is current again when it is shown.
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
    TFolderModel* FolderModel() const { return m_model; }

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
    // The column is as wide as the tree, or wider where a folder's name needs
    // it (a deep folder, a narrow tree), the current one or any other the
    // tree shows: the tree then scrolls from side to side to show it whole.
    void WidenForNames();

    // "Чтение папки…" at the foot of the tree while a read takes a while.
    void SayReading(bool reading);

    TFolderModel* m_model = nullptr;
    QLabel* m_reading = nullptr;
    QString m_folder;  // the current folder while there is no model
    bool m_quiet = false;
    bool m_keepInView = false;  // the current folder is the program's, not the user's
    bool m_showing = false;
    bool m_widening = false;
};
