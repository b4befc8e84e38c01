#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class TBmpManager;

// The undo settings window: the history store's limits, what the system
// shows right now against each of them, and how many points there are.
// Shown without being modal; it refreshes its figures every second.
class TFormUndoSetting : public QDialog {
    Q_OBJECT
public:
    // The window asks for the store each time it needs it, because opening a
    // picture replaces the store while the window may stay open.
    using StoreProvider = std::function<TBmpManager*()>;

    TFormUndoSetting(QWidget* owner, StoreProvider store);

    // Opens a fresh window owned by `owner` (closing the one opened before):
    // limits from the store, current figures, placement from the registry.
    static TFormUndoSetting* Open(QWidget* owner, StoreProvider store);

    QTabWidget* PCUndo;
    QWidget* TabSheetSettings;
    QWidget* TabSheetWait;
    QSpinBox* MaxSizeInMemoryMb;
    QSpinBox* MinFreePhisicalSizeInMemoryMb;
    QSpinBox* MaxPercentOfSizeInMemory;
    QSpinBox* MinFreeSpaceOnDiskMb;
    QLabel* LblSizeInMemoryNow;
    QLabel* LblFreeMemoryNow;
    QLabel* LblPercentNow;
    QLabel* LblFreeDiskNow;
    QLabel* LblPointsCount;
    QLabel* LblPointsOnDisk;
    QLineEdit* EditLegendRed;
    QLineEdit* EditLegendGreen;
    QCheckBox* CBOptimize;
    QPushButton* BtnSetDefault;
    QLabel* LblChanged;
    QPushButton* ButtonClose;
    QTimer* TimerUndoSetting;

    static QColor BadColor();
    static QColor GoodColor();

public slots:
    void ShowParamsNow();
    void ShowChanges();
    void LoadFromRegistry();
    void SaveToRegistry();
    void TimerUndoSettingTimer();
    void SpinEditChange();
    void BtnSetDefaultClick();
    void ButtonCloseClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SetEditsFromStore();
    static void Paint(QSpinBox* edit, bool bad);

    StoreProvider m_store;
    bool m_applied = false;
    bool m_showing = false;
    static QPointer<TFormUndoSetting> s_current;
};
