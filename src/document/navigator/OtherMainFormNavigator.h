#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "document/navigator/FileNavigator.h"

class INavigatorHost;
class QObject;
class TFolderReadNotice;

// The main window's side of the folder navigator: the previous, next and
// delete buttons' actions and their enabled state. No widgets of its own:
// everything on screen goes through the host.
//
// The folder is never read on the window's thread: each read runs on a
// worker on a copy of the navigator, one after the other in the order asked
// for, and the copy takes the navigator's place when it is done; the rest of
// the work (the questions, the open) follows on the window's thread. A read
// that takes a while is said through the host (SayFolderReading). A step or
// a deletion asked for while one is under way is let go.
class TOtherMainFormNavigator {
public:
    explicit TOtherMainFormNavigator(INavigatorHost& host);
    ~TOtherMainFormNavigator();
    TOtherMainFormNavigator(const TOtherMainFormNavigator&) = delete;
    TOtherMainFormNavigator& operator=(const TOtherMainFormNavigator&) = delete;

    // Makes the navigator (and the process-wide FileNavigator) and frees it.
    void CreateFileNavigator();
    void DestroyFileNavigator();
    TFileNavigator* Navigator() const { return m_navigator.get(); }

    // Tells the navigator which file the main window shows now (empty
    // names: none), then updates the buttons.
    void SetNewFileData(const QString& valueFileName, const QString& valueDirName);
    // Lists the folder again and updates the buttons from the navigator.
    void SetInterfaceNavigator();
    // Updates the buttons from the number of openable files beside a file.
    void SetInterfaceOfNeighborFiles(const QString& fileName, bool withShowStartPanel = false);

    static QString GetCurrentFolder(const QString& fileName);
    static bool IsValidCurrentFolder(const QString& fileName);
    int GetNeighborFilesCount(const QString& fileName) const;

    // The steps behind the buttons.
    void NextFile();
    void PrevFile();
    void DelFile();
    // Opens the navigator's selection when it differs from the shown file.
    void OpenNewFileNavigator(TReopenFile reopenNew);

    // The three buttons: usage event, then the step.
    void OpenNextPhotoBtnClick();
    void OpenPrevPhotoBtnClick();
    void DelCurrentPhotoBtnClick();

    // Nothing is read or waits to be read, and no step is under way.
    bool Idle() const { return !m_running && m_jobs.empty() && !m_stepping; }

private:
    // A read's follow-up on the window's thread.
    using TDone = std::function<void()>;
    // Runs on a worker with the navigator's copy (null without a navigator).
    using TRead = std::function<TDone(TFileNavigator* copy)>;
    // A refresh of the buttons (`refresh`) is dropped when a read waits.
    void Enqueue(TRead read, bool refresh = false);
    void RunNext();
    // The buttons as the copy sees them, for the window's thread.
    TDone ButtonsOf(TFileNavigator* copy);

    void Step(TReopenFile step);
    // The step's read is done: the folder was gone, or `target` is to be
    // opened in place of `shown`.
    void StepRead(TReopenFile step, bool pressed, bool gone, const QString& target, const QString& shown);
    // Whether the picture gives way when its folder is gone: closed after
    // the unsaved-changes question.
    void CloseForVanishedFolder();
    void OpenTarget(TReopenFile step, bool pressed, const QString& target, const QString& shown, bool askChanges);
    void DeleteAsked(const QString& victim, bool pressed);
    void EndStep();
    void RunButton(const QString& value, void (TOtherMainFormNavigator::*action)());

    INavigatorHost& m_host;
    std::unique_ptr<TFileNavigator> m_navigator;
    // The file that just failed to open and the direction it was reached
    // in: the next step that way goes past it instead of trying it again.
    QString m_unopenable;
    TReopenFile m_unopenableStep = TReopenFile::reopNone;

    std::deque<TRead> m_jobs;
    bool m_running = false;
    bool m_stepping = false;
    bool m_pressed = false;  // a button's action is being asked for
    quint64 m_epoch = 0;     // a freed navigator drops the reads of its copies
    std::unique_ptr<QObject> m_receiver;
    std::unique_ptr<TFolderReadNotice> m_notice;
};

// The deletion question and the message when the trash refuses a file.
QString NavigatorDeleteQuestion();
QString NavigatorTrashFailedMessage(const QString& fileName);
