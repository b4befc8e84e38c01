#include "shell/startup/ProgramStart.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <climits>
#include <optional>

#include <unistd.h>

#include "online/tracking/TTrackingAPI.h"
#include "platform/fs/ReachableName.h"
#include "platform/rawproc/RawProcess.h"
#include "shell/Globals.h"
#include "shell/errors/CrashReport.h"
#include "shell/errors/OutOfMemory.h"
#include "shell/errors/TQovApplication.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/startup/ProgramIcon.h"
#include "shell/startup/SessionEnd.h"
#include "shell/startup/StartupSteps.h"
#include "shell/userdata/TFirstCopyDataForm.h"
#include "shell/userdata/FirstCopyData.h"
#include "shell/userdata/UserDataPath.h"

namespace {

QHash<QString, int>& RegisteredFonts()
{
    static QHash<QString, int> fonts;
    return fonts;
}

}  // namespace

void RegisterFolderFonts(const QString& folder, bool unregister)
{
    QDir dir(folder);
    if (!dir.exists())
        return;
    QStringList entries = dir.entryList(QDir::Files | QDir::NoDotAndDotDot);
    std::sort(entries.begin(), entries.end());
    for (const QString& name : entries) {
        const QString ext = QFileInfo(name).suffix().toLower();
        if (ext != QLatin1String("ttf") && ext != QLatin1String("otf"))
            continue;
        const QString path = dir.filePath(name);
        if (unregister) {
            const int id = RegisteredFonts().take(path);
            if (id >= 0)
                QFontDatabase::removeApplicationFont(id);
        } else if (!RegisteredFonts().contains(path)) {
            RegisteredFonts().insert(path, QFontDatabase::addApplicationFont(path));
        }
    }
}

namespace {

int RunWithApplication(TQovApplication& app, int argc, char** argv);

}  // namespace

int RunProgram(int argc, char** argv)
{
    FitHeapsToAddressSpaceLimit();
    // Before anything allocates much: memory may run out while Qt itself
    // starts (its display connection, its threads).
    InstallOutOfMemoryHandler();
    std::optional<TQovApplication> app;
    try {
        // Errors that reach the event loop are reported and recovered from.
        app.emplace(argc, argv);
    } catch (...) {
        // No application yet, so no box: the message on the error stream.
        if (IsAllocationFailure(std::current_exception()))
            EndForLackOfMemory();
        throw;
    }
    try {
        return RunWithApplication(*app, argc, argv);
    } catch (...) {
        // Caught here, not left to std::terminate: the frames that failed
        // are unwound first, so whatever locks they held (Qt's among them)
        // are free again when the message box is made.
        if (IsAllocationFailure(std::current_exception()))
            EndForLackOfMemory();
        throw;
    }
}

namespace {

int RunWithApplication(TQovApplication& app, int argc, char** argv)
{
    app.setApplicationName(ProductName);
    app.setOrganizationName(MakerName);
    app.setApplicationDisplayName(ProgramDisplayName);
    app.setApplicationVersion(ProgramVersion);

    ProgramDir = DetectProgramDir();
    ApplyProgramIcon();

    // Without a per-user data folder of its own the program cannot keep its
    // settings anywhere safe: it says so and stops before anything is written.
    if (!EnsureUserDataFolder()) {
        RegisterFolderFonts(ProgramDir + QStringLiteral("Resources/Fonts/"), true);
        return 1;
    }
    InstallCrashReporter(CrashReportFolder());

    const QString logs = GetUserDataPath(QStringLiteral("LogsQRVLINK/"));
    PruneRunLogs(logs, KeptRunLogs, RunLogMaxAgeDays);
    TrackingAPI().InitSDK(QStringLiteral("QRVLINK"), ProgramVersion, QString(), logs, QString(), QString());
    LoadStartupLanguage();

    // The user who closed the start-up window while the data was copied has
    // closed the program: the main window is not shown.
    // The program's own fonts are for that window and the text tools: on a
    // day's start, with nothing to copy, they come after the first paint.
    bool closedAtStart = false;
    bool copyNeeded = false;
    UserDataDir = GetUserDataPath(QString());
    {
        TFirstCopyData data;
        copyNeeded = data.NoExistSomeDir() || data.ActionsReload();
    }
    if (copyNeeded) {
        RegisterFolderFonts(ProgramDir + QStringLiteral("Resources/Fonts/"), false);
        RunFirstCopyData(&closedAtStart);
    }
    if (closedAtStart) {
        TrackingAPI().FinalSDK();
        RegisterFolderFonts(ProgramDir + QStringLiteral("Resources/Fonts/"), true);
        return 0;
    }

    // Only the first argument counts: the photo to open once start-up is over.
    const QStringList args = app.arguments();
    QString photo = args.size() > 1 ? args.at(1) : QString();
    // A name whose bytes are no valid text decodes with replacement
    // characters that name no file: the photo is reached by its bytes.
    if (argc > 1 && !photo.isEmpty() && QFile::encodeName(photo) != QByteArray(argv[1])) {
        QByteArray native(argv[1]);
        char here[PATH_MAX];
        if (!native.startsWith('/') && ::getcwd(here, sizeof here))
            native = QByteArray(here) + '/' + native;
        const QString reached = ReachableFileName(native);
        if (!reached.isEmpty())
            photo = reached;
    }
    int result = 0;
    {
        TMainForm mainForm(photo);
        // A logout or shutdown closes the window as the user would, keeping
        // an unsaved picture where no one can be asked.
        InstallSessionEndHandling(&mainForm);
        const auto removeSessionEnd = qScopeGuard([] { RemoveSessionEndHandling(); });
        QObject::connect(
            &mainForm, &TMainForm::StartupComplete, &mainForm,
            [] { RegisterFolderFonts(ProgramDir + QStringLiteral("Resources/Fonts/"), false); },
            Qt::QueuedConnection);
        try {
            // The hidden forms are made after the window's first paint.
            DeferApplicationForms(&mainForm);
            mainForm.show();
            result = app.exec();
            // Nothing that waits for a helper holds the end back: a helper
            // that says nothing (a thumbnail's, a read's) is ended with its wait.
            AbandonHelperWaits();
        } catch (...) {
            // The frames that failed are unwound (their locks free again),
            // the windows stay as they are: nothing is torn down under a
            // failed allocation before the message is said.
            if (IsAllocationFailure(std::current_exception()))
                EndForLackOfMemory();
            throw;
        }
        // A quit that did not go through the window's close (a missing
        // program file at start-up) still saves what the close saves.
        if (!mainForm.closeform_started)
            mainForm.FormClose();
        ForgetApplicationForms();
    }
    TrackingAPI().FinalSDK();
    RegisterFolderFonts(ProgramDir + QStringLiteral("Resources/Fonts/"), true);
    return result;
}

}  // namespace
