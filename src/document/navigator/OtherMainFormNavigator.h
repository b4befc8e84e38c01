#pragma once

#include <QString>

#include <memory>

#include "document/navigator/FileNavigator.h"

class INavigatorHost;

// The main window's side of the folder navigator: the previous, next and
// delete buttons' actions and their enabled state. No widgets of its own:
// everything on screen goes through the host.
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
    // Whether a step may replace the picture: the holder question, then the
    // unsaved-changes question when the folder has vanished (the picture is
    // then closed). False stops the step.
    bool ContinueReopen();
    // Opens the navigator's selection when it differs from the shown file.
    void OpenNewFileNavigator(TReopenFile reopenNew);

    // The three buttons: usage event, then the step.
    void OpenNextPhotoBtnClick();
    void OpenPrevPhotoBtnClick();
    void DelCurrentPhotoBtnClick();

private:
    void Step(TReopenFile step);
    void OpenSelection(TReopenFile reopenNew, bool askChanges);
    void RunButton(const QString& value, void (TOtherMainFormNavigator::*action)());

    INavigatorHost& m_host;
    std::unique_ptr<TFileNavigator> m_navigator;
    // The file that just failed to open and the direction it was reached
    // in: the next step that way goes past it instead of trying it again.
    QString m_unopenable;
    TReopenFile m_unopenableStep = TReopenFile::reopNone;
};

// The deletion question and the message when the trash refuses a file.
QString NavigatorDeleteQuestion();
QString NavigatorTrashFailedMessage(const QString& fileName);
