#pragma once

#include <QString>

class QWidget;

// What the folder navigator needs of the main window. The main window
// implements it (see MainFormNavigatorHost.h); tests implement it with a fake.
class INavigatorHost {
public:
    virtual ~INavigatorHost() = default;

    // The one-holder rule: true when no function holds the picture, or when
    // the user let the holder finish; false when the user refused.
    virtual bool ReleaseHolder() = 0;
    // The unsaved-changes question; false when the user cancels. True at
    // once when the picture has no unsaved changes.
    virtual bool AskSaveChanges() = 0;
    // The picture has changes not yet saved.
    virtual bool HasUnsavedChanges() const = 0;
    // Opens the file into the main window through the open road. Whether it
    // worked shows in ShownFileName afterwards.
    virtual void OpenNewFile(const QString& fileName) = 0;
    // The full name of the file the main window shows (the first panel of
    // its status bar).
    virtual QString ShownFileName() const = 0;
    // Empties the picture and shows the start panel again.
    virtual void ReturnToStartPanel() = 0;
    // Enables the previous and next buttons and the delete button.
    virtual void ShowNavigatorButtons(bool canStep, bool canDelete) = 0;
    // The open road's test of a file name's extension.
    virtual bool IsImageExt(const QString& fileName) const = 0;
    // A navigator step runs (the main window's flag); a navigator button's
    // action runs: the command origin is the navigator until it is false again.
    virtual void SetFileNavigatorOpener(bool value) = 0;
    virtual void SetNavigatorOrigin(bool value) = 0;
    // Says that the folder is being read (a read that takes a while), and
    // takes it back once read.
    virtual void SayFolderReading(bool reading) { (void)reading; }
    // The window the navigator's own messages belong to.
    virtual QWidget* DialogParent() const { return nullptr; }
};
