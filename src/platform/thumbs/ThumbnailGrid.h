#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QStringList>

#include <memory>
#include <vector>

class TThumbnailCache;

// One thumbnail of a list: the file, the caption under it and its tooltip.
struct TThumbnailItem {
    QString FileName;
    QString Caption;
};

// The files of a thumbnail list. Pictures are decoded at reduced size in a
// worker pool that all lists share and kept in the shared cache; until a picture is ready, and
// for a file that cannot be read, the placeholder shows (the tooltip then
// names the file and says it could not be read).
class TThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TThumbnailModel(int side, QObject* parent = nullptr);
    ~TThumbnailModel() override;

    void SetPlaceholder(const QImage& image);
    void SetItems(std::vector<TThumbnailItem> items);
    // Adds rows after the present ones (a long list arriving in pages).
    void AppendItems(std::vector<TThumbnailItem> items);
    void Clear() { SetItems({}); }
    const TThumbnailItem& Item(int row) const { return m_rows[size_t(row)].item; }
    // Whether thumbnail row was decoded (false while pending or unreadable).
    bool IsReady(int row) const;
    bool IsFailed(int row) const;
    // True while some thumbnail is still being decoded.
    bool IsBusy() const { return m_pending > 0; }
    int Side() const { return m_side; }
    void SetShowCaptions(bool show);
    // The kind of picture the rows show ("Текстура"), said for a row whose
    // caption or file title is a number alone.
    void SetSpokenKind(const QString& kind) { m_spokenKind = kind; }
    // While held, the files are listed but nothing is decoded (a list of a
    // window not yet shown); releasing starts the decodes of the present
    // files.
    void SetDecodingHeld(bool held);
    // Decodes again the rows a failure of the helper process left without
    // a picture (it ended under them, or could not start); a damaged file
    // stays as it failed.
    void RetryHelperFailures();
    bool IsDecodingHeld() const { return m_held; }
    // From now on only the rows asked for are decoded (RequestDecode, which
    // a delegate calls as it paints a row), and at most `keep` decoded
    // pictures are kept, the one asked for longest ago going first: a list
    // of any length holds memory in proportion to what is shown. A decode
    // still waiting when `keep` later rows have been asked for is dropped
    // (the row scrolled away); the row is asked for again when it shows.
    void SetDecodeOnDemand(int keep);
    void RequestDecode(int row);
    // How many rows hold a decoded picture.
    int DecodedCount() const { return int(m_readyRows.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

Q_SIGNALS:
    void AllDecoded();

private:
    enum class State { Pending, Ready, Failed };
    struct Row {
        TThumbnailItem item;
        State state = State::Pending;
        QPixmap pixmap;
        QString error;
        bool queued = false;  // on demand: a decode was started
        quint64 asked = 0;    // on demand: when the row was last asked for
    };
    void Decoded(quint64 generation, int row, const QImage& image, const QString& error);
    // The decodes of every row, or of these rows only.
    void QueueDecodes(const std::vector<int>* only = nullptr);
    void StartDecode(int row, quint64 asked);
    void Dropped(quint64 generation, int row);
    // On demand: the decoded pictures over the limit go, longest unasked first.
    void KeepWithinLimit();

    int m_side;
    std::vector<Row> m_rows;
    QPixmap m_placeholder;
    quint64 m_generation = 0;
    int m_pending = 0;
    bool m_captions = true;
    QString m_spokenKind;
    bool m_held = false;
    bool m_queued = false;  // the decodes of the present files were queued
    int m_keep = 0;         // > 0: decoding on demand, this many pictures kept
    quint64 m_askClock = 0;
    std::vector<int> m_readyRows;  // on demand: the rows holding a picture
    struct TLive;
    std::shared_ptr<TLive> m_live;  // shared with the decodes queued for this list
};

// A list of thumbnails in icon mode, laid out in as many columns as fit.
class TThumbnailGrid : public QListView {
    Q_OBJECT
public:
    explicit TThumbnailGrid(int side, QWidget* parent = nullptr);

    TThumbnailModel* Model() const { return m_model; }
    void SetFiles(const std::vector<TThumbnailItem>& items);
    void SetShowCaptions(bool show);
    // The selected row, -1 when none; its file (empty when none).
    int SelectedRow() const;
    QString SelectedFile() const;
    void SelectRow(int row);

Q_SIGNALS:
    void SelectionChanged();
    void FileActivated(const QString& fileName);

private:
    void UpdateGrid();
    TThumbnailModel* m_model;
    bool m_captions = true;
};
