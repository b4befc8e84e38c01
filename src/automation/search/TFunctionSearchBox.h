#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QFrame;
class QLineEdit;
class QListWidget;
class QToolButton;
class QWidget;
class TSearchFunctionManager;

// The function search box with its drop-down result list, as the main window
// and the function catalogue window both show it. The box types the query
// (forced lower case), searches 100 ms after the last change, lists at most
// four rows below or above the box, and hands the chosen row to its host.
class TFunctionSearchBox : public QObject {
    Q_OBJECT
public:
    enum THost { MainWindowHost, CatalogueHost };

    struct TCallbacks {
        std::function<bool()> PictureEmpty;
        // Main window: a long process runs; typed keys are swallowed.
        std::function<bool()> LongProcess;
        // Where the focus goes when a key is swallowed during a long process.
        std::function<void()> FocusPicture;
        // The list opens below the box when true, above it otherwise.
        std::function<bool()> ListBelow;
        // Value1 of the "Поиск" event.
        std::function<QString()> EventPlace;
        // Carries out a chosen row (the box has hidden its list already).
        std::function<void(int id, bool isMacros)> RunRow;
    };

    // Builds the edit (and, in the main window, the catalogue button) into
    // panelSearch; the result panel is a sibling of panelSearch.
    TFunctionSearchBox(THost host, QWidget* panelSearch, TSearchFunctionManager* manager, TCallbacks callbacks);
    ~TFunctionSearchBox() override;
    // Closes the list (its search event goes out while the host is whole) and
    // stops watching the application and calling the host back: the host's
    // teardown still sends its widgets' events, which must not reach a host
    // whose destructor has run.
    void Detach();

    QWidget* PanelSearch = nullptr;
    QLineEdit* EditSearch = nullptr;
    QToolButton* BtnSearchCatalog = nullptr;  // main window only
    QFrame* PanelSearchResult = nullptr;
    QListWidget* ListBoxSearchRes = nullptr;
    QTimer TimerSearchFunction;
    int ResKeyItemIdx = -1;
    bool SearchCallSuccess = false;
    QString SearchFunctionName;

    static constexpr int kRowHeight = 40;
    static constexpr int kMaxRows = 4;

    void EditSearchChange();
    void TimerSearchFunctionTimer();
    void SetVisiblePanelSeachResult(bool valueVisible);
    void ResizePanelSearchResult();
    // Carries out the selected row (Enter or a left click).
    void CarryOutSelectedRow();
    // Moves the box and its result panel under another parent.
    void SetParentPanel(QWidget* parent);
    bool ResultsVisible() const;
    // The query is long enough to search.
    bool QueryLongEnough(const QString& text) const;
    // The hot-tracked row (-1 for none).
    int HotRow() const { return m_hotRow; }
    TSearchFunctionManager* Manager() const { return m_manager; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool EditKeyPress(class QKeyEvent* e);
    bool ListKeyPress(QKeyEvent* e);
    bool Inside(QObject* object) const;
    void SelectRow(int row);
    void SendSearchEvent();

    THost m_host;
    TSearchFunctionManager* m_manager;
    TCallbacks m_callbacks;
    int m_hotRow = -1;
    bool m_listWanted = false;  // the list is to show once it has rows
    QPointer<QFrame> m_result;
};
