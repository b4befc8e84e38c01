#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "document/navigator/NavigatorHost.h"
#include "document/navigator/OtherMainFormNavigator.h"
#include "shell/mainform/CommandOrigin.h"

class QAbstractButton;
class TMainForm;

// The folder navigator attached to the main window: answers the navigator's
// needs through the main window's public commands and drives the photo
// bar's previous, next and delete buttons. A child of the main window.
class TMainFormNavigatorHost : public QObject, public INavigatorHost {
    Q_OBJECT
public:
    explicit TMainFormNavigatorHost(TMainForm* mainForm);
    ~TMainFormNavigatorHost() override;

    TOtherMainFormNavigator& Side() { return m_side; }

    // The photo bar's buttons: their hints, their click handlers and their
    // enabled state. PanelNexPhoto (the strip holding the two step buttons)
    // refreshes the buttons when the focus enters it; any may be null.
    void SetButtons(QWidget* PanelNexPhoto, QAbstractButton* OpenPrevPhotoBtn, QAbstractButton* OpenNextPhotoBtn,
                    QAbstractButton* DelCurrentPhotoBtn);

    // The open road (TMainForm::OpenNewFile once it exists). Until it is
    // set, the navigator opens nothing.
    std::function<void(const QString& fileName)> OpenNewFileHandler;
    // Puts the function-search box back on the start panel when the picture
    // is closed because its folder vanished (optional).
    std::function<void()> ReturnSearchPanelHandler;

    // INavigatorHost
    bool ReleaseHolder() override;
    bool AskSaveChanges() override;
    bool HasUnsavedChanges() const override;
    void OpenNewFile(const QString& fileName) override;
    QString ShownFileName() const override;
    void ReturnToStartPanel() override;
    void ShowNavigatorButtons(bool canStep, bool canDelete) override;
    bool IsImageExt(const QString& fileName) const override;
    void SetFileNavigatorOpener(bool value) override;
    void SetNavigatorOrigin(bool value) override;
    QWidget* DialogParent() const override;
    void SayFolderReading(bool reading) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainForm* m_form;
    TOtherMainFormNavigator m_side;
    QPointer<QWidget> m_panel;
    QPointer<QAbstractButton> m_prev;
    QPointer<QAbstractButton> m_next;
    QPointer<QAbstractButton> m_del;
    bool m_canStep = false;
    bool m_canDelete = false;
    std::optional<TCommandOriginScope> m_originScope;  // while a navigator step runs
};

// Attaches the folder navigator to the main window, as the window's
// creation does: buttons from the shown file, the navigator made and told
// the shown file; the window's TimerNavigator refreshes the buttons while
// it runs, and the navigator is freed when the window goes. Returns the
// attachment (owned by the window).
TMainFormNavigatorHost* AttachFolderNavigator(TMainForm* mainForm);
// The attachment of a main window, or null.
TMainFormNavigatorHost* FolderNavigatorOf(TMainForm* mainForm);
