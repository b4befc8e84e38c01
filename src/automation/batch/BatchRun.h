#pragma once

// The batch run as a plain loop object: for every file of the list it loads
// the picture (camera RAW through the RAW dialog), resizes and sharpens it,
// replays the chosen macro, builds the output name and writes the file (or
// only copies it). What needs the main window or a dialog comes through
// IBatchHost, so the loop is tested without them.
//
// A failing file stops the run at that file: the result names it, says why
// and how many files were written before it. Cancel stops after the current
// file. Every output name is planned before the first file
// (PlanBatchTargets): one that would land on a source of the list or on an
// earlier output is made unique and reported; other existing files are
// replaced through a temporary file. The default output folder is made when
// it is missing; a folder the user chose must exist.

#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

#include <memory>

#include "automation/batch/BatchOps.h"
#include "document/raw/RawPresets.h"
#include "platform/gr32/TBitmap32.h"

// How the RAW dialog ended for one file.
enum class TBatchRawAnswer { Developed, Cancelled, Failed };

class IBatchHost {
public:
    virtual ~IBatchHost() = default;
    // Replays the chosen macro on the picture through the main window; true
    // when there is nothing to replay. False with a reason when a step failed.
    virtual bool PlayMacro(TBitmap32& picture, QString* error) = 0;
    // Shows the RAW dialog for the file in its batch mode. On "Продолжить"
    // the developed picture, the dialog's settings and its "for all" box.
    virtual TBatchRawAnswer AskRaw(const QString& file, TBitmap32& picture, DlgOpenRAW::TPresetRecord& settings,
                                   bool& forAll, QString* error) = 0;
    // Develops the file with the settings without showing the dialog.
    virtual bool DevelopRaw(const QString& file, const DlgOpenRAW::TPresetRecord& settings, TBitmap32& picture,
                            QString* error) = 0;
    // "Пропустить все RAW-файлы при обработке?": true for Yes.
    virtual bool AskSkipAllRaw() = 0;
    // After each file: the interface processes its events; the position is
    // the index of the file done.
    virtual void FileDone(int index) { Q_UNUSED(index); }
    // Checked before each file after the first.
    virtual bool CancelRequested() { return false; }
    // The helper process could not make a photo's metadata (it failed, or
    // its answer was refused): the photo is written without it, as when the
    // helper is missing, and the run says so once.
    virtual void TellMetadataDropped() {}
};

// The host of a run in the program: the main window's picture for the macro
// (made by the page) and TFormOpenRAW for camera RAW files.
class TBatchRawDialogs {
public:
    static TBatchRawAnswer Ask(QWidget* parent, const QString& file, TBitmap32& picture,
                               DlgOpenRAW::TPresetRecord& settings, bool& forAll, QString* error);
    static bool Develop(QWidget* parent, const QString& file, const DlgOpenRAW::TPresetRecord& settings,
                        TBitmap32& picture, QString* error);
};

struct TBatchResult {
    int Written = 0;        // files written or copied
    int Skipped = 0;        // RAW files passed over
    bool Cancelled = false;
    bool Failed = false;
    QString FailedFile;     // the source the run stopped at (empty: before the first)
    QString Reason;
    QStringList Outputs;    // the files written, in order
    // Sources written under a unique name instead of their planned one: the
    // source and the file written.
    QList<QPair<QString, QString>> Renamed;
};

// The text of the finished window's first line for a result.
QString BatchResultText(const TBatchResult& result);

class TBatchRun {
public:
    TBatchRun(QStringList files, TBatchSettings settings, IBatchHost& host);

    // Runs the whole list once.
    TBatchResult Run();

    // The EXIF "Software" text of written JPEG files.
    static QString SoftwareText();

    // One step of the loop, for tests: loads a file as the run does (GIF's
    // first frame, transparent pixels magenta). False with a reason.
    static bool LoadPicture(const QString& file, TBitmap32& picture, struct TImageIOParams* params, QString* error);
    // Writes the picture in the settings' format to path (with extension).
    static bool WritePicture(const QString& path, const TBitmap32& picture, const TBatchSettings& s,
                             const struct TImageIOParams& sourceParams, QString* error);
    // Copies a file byte for byte through a temporary file in the target's folder.
    static bool CopyFile(const QString& from, const QString& to, QString* error);
    // False with a message when the folder is missing or cannot be written.
    static bool CheckOutputDir(const QString& folder, QString* error);

private:
    enum class TStep { Done, Skipped, Failed };
    TStep ProcessFile(int index, const QString& file, const TBatchTarget& target, TBatchResult& result);
    bool IsRaw(const QString& file) const;
    bool LaterRaw(int index) const;

    QStringList m_files;
    TBatchSettings m_s;
    IBatchHost& m_host;
    // RAW state of the run.
    bool m_askRaw = true;
    bool m_skipRaw = false;
    bool m_havePreset = false;
    DlgOpenRAW::TPresetRecord m_preset;
    bool m_metadataDropTold = false;
};
