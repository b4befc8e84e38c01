#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every message box, question and file dialog of the program goes through
// here, so tests can answer them in advance and no test ever blocks on a
// modal window.

// Results, as the program's code compares them (the Windows and VCL values).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};
constexpr int IDOK = mrOk, IDCANCEL = mrCancel, IDABORT = mrAbort, IDRETRY = mrRetry,
              IDIGNORE = mrIgnore, IDYES = mrYes, IDNO = mrNo;

// Button sets and icons, with the Windows MessageBox flag values so they can
// be or-ed together as in MessageBox(..., MB_YESNOCANCEL | MB_ICONQUESTION).
enum TMessageBoxFlags : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// What a dialog request looks like to whoever answers it.
struct TDialogRequest {
    enum Kind { Message, OpenFile, SaveFile, Folder, Color };
    Kind kind = Message;
    QString caption;
    QString text;     // message text
    unsigned flags = 0;  // MB_* for messages
    QString directory;   // file dialogs: start folder
    QString fileName;    // file dialogs: proposed name
    QString filter;      // file dialogs: "Name (*.a *.b);;..." (Qt syntax)
    int filterIndex = 0; // file dialogs: 0-based selected filter
};

struct TDialogAnswer {
    int result = mrCancel;   // for messages; mrOk/mrCancel for the others
    QStringList files;       // chosen files or folder
    int filterIndex = 0;     // the filter chosen in a file dialog
    QColor color;            // colour dialogs
};

using TDialogHandler = std::function<TDialogAnswer(const TDialogRequest&)>;

// Installs a handler that answers every dialog instead of showing it (tests);
// pass an empty handler to show real dialogs again.
void SetDialogHandler(TDialogHandler handler);
bool HasDialogHandler();

// A message box with a button set and icon from MB_* flags; returns IDOK, IDYES...
int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags);
// Shorthand with the program's display name as caption.
int ShowMessage(const QString& text);

// File dialogs: empty result when cancelled. filterIndex (0-based) is read
// and written when given. A dir that is no existing absolute folder (none
// given, "." or a folder since removed) starts the dialog in the folder the
// last file dialog ended in, or the first time in the user's Pictures
// folder (their home folder when there is none). A typed name comes back
// resolved against the folder the dialog showed.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter, int* filterIndex = nullptr);
QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter, int* filterIndex = nullptr);
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& fileName, const QString& filter, int* filterIndex = nullptr);
QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);
// Colour choice; false when cancelled.
bool GetColor(QWidget* parent, const QString& caption, QColor& color);
// The folder a file dialog opens in for `dir` (the rule above).
QString FileDialogStartFolder(const QString& dir);

// While one lives, a file dialog that has closed is not taken down, even by
// an event loop run inside the work its choice started (a wait that lets
// events through): taking it down holds the interface thread. Those kept
// go once the last hold ends.
class TClosedDialogsKept {
public:
    TClosedDialogsKept();
    ~TClosedDialogsKept();
    TClosedDialogsKept(const TClosedDialogsKept&) = delete;
    TClosedDialogsKept& operator=(const TClosedDialogsKept&) = delete;
};
// Forgets the last folder used (tests start from a fresh run's state).
void ForgetLastFileDialogFolder();
