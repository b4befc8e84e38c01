#pragma once

// The montage window's own undo history: whole-state snapshots. Each holds
// an XML text ("HistoryRoot") of every layer record and the names of the
// work files with the layers' pixels (one PNG per layer plus the layer
// list) and cut-out selections. Undo and redo rebuild the whole montage.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TMontageModel;

class THistoryRecord {
public:
    QString XMLData;
    int SelectionID = -1;
    // The work files this snapshot wrote; removed with it.
    QStringList Files;

    // Writes the snapshot files and the XML of the model's state. False
    // (with the reason, nothing left behind) when a file cannot be written.
    bool FillFromForm(TMontageModel& form, QString* error);
    // Rebuilds the model from the snapshot.
    void PasteToForm(TMontageModel& form) const;
    void CopyFromRecord(const THistoryRecord& item);
    void RemoveFiles() const;
};

class THistoryManager {
public:
    explicit THistoryManager(TMontageModel* owner = nullptr) : m_owner(owner) {}
    ~THistoryManager();

    TMontageModel* OwnerForm() const { return m_owner; }
    void SetOwnerForm(TMontageModel* owner) { m_owner = owner; }

    // A snapshot of the owner's state before a change. Nothing while
    // locked (true). False when the snapshot could not be written: the
    // history is then as it was and the change must not go ahead.
    bool AddRecord(QString* error = nullptr);
    bool AddRecord(std::unique_ptr<THistoryRecord> record);
    bool Undo(QString* error = nullptr);
    void Redo();
    void Lock() { ++m_lock; }
    void Unlock() { m_lock = m_lock > 0 ? m_lock - 1 : 0; }
    void DelLastRecord();
    void Clear();

    bool UndoActive() const { return !m_list.empty() && m_index >= 1; }
    bool RedoActive() const { return !m_list.empty() && m_index < int(m_list.size()) - 1; }
    int GetHistoryIndex() const { return m_index; }
    int GetItemsCount() const { return int(m_list.size()); }
    const THistoryRecord* Item(int idx) const;

private:
    void DropFrom(int idx);

    TMontageModel* m_owner = nullptr;
    std::vector<std::unique_ptr<THistoryRecord>> m_list;
    int m_lock = 0;
    int m_index = -1;
    bool m_lastRedoFound = false;
};
