#pragma once

#include <QList>
#include <QString>

class QImage;
class QWidget;
class TMainForm;

// The end of the user's session is a close of the window. SIGTERM and SIGHUP
// (what a logout, a shutdown or a closed terminal send) are taken through a
// pipe into the window's thread; the session manager's end-of-session request
// comes as Qt's commitDataRequest.
//
// Where the session waits for an answer (the session manager lets the
// program ask), the window's own question "Сохранить изменения?" is asked and
// "Отмена" cancels the logout. Where it cannot wait (a signal, a session
// manager that lets no one ask), the picture with unsaved changes is kept in
// the user's data folder before the program ends; the next start says what
// happened and offers it back, as the notice after a crash does.
void InstallSessionEndHandling(TMainForm* form);
// Puts the signals back to their default action (a window going away).
void RemoveSessionEndHandling();

// The session is ending and the unsaved picture was kept: the window closes
// without asking.
bool SessionEndKeptPicture();
// An end of the session is being carried out (the window may close before
// its start-up has finished).
bool SessionEnding();

// The folder of kept pictures under the user's data folder ("new/" holds
// those no start has taken up yet).
QString KeptPicturesFolder();

// Keeps picture (opaque, as shown) with a note of the photo it was edited
// from and why the run ended. Written whole (temporary file, then renamed)
// into KeptPicturesFolder()/new/. False with the reason in *error.
bool KeepUnsavedPicture(const QImage& picture, const QString& original, const QString& cause,
                        QString* error = nullptr);

struct TKeptPicture {
    QString picture;   // where it lies now
    QString original;  // the photo it was edited from (empty for a new one)
    QString cause;     // why the run ended, in words for the user
};
// Moves the pictures kept by ended runs from "new/" into the folder and
// returns them, oldest first. Only the newest kKeptPictures stay there.
QList<TKeptPicture> TakeKeptPictures(const QString& folder);
constexpr int kKeptPictures = 10;

// The start-up notice for one kept picture; it ends with the offer to open it.
QString KeptPictureNoticeText(const TKeptPicture& kept);
// Takes up the kept pictures and tells the user of each; the picture the
// user chose to open again (the newest one accepted), else empty.
QString OfferKeptPictures(QWidget* parent);
