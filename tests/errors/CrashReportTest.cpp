// A crash by signal leaves a report naming the frames of the crashed stack,
// and the next start of the main window says where it is. The program
// itself is started and killed as a user's program would be; the faults it
// cannot be made to commit on purpose are committed by a child of this test
// program with the same handler.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QAction>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

#include <sys/resource.h>

#include "platform/imagesuite/ImageIO.h"
#include "shell/Globals.h"
#include "shell/errors/CrashReport.h"
#include "shell/errors/OutOfMemory.h"
#include "shell/lang/QovLocalization.h"
#include "shell/mainform/TMainForm.h"
#include "shell/startup/SessionEnd.h"
#include "shell/userdata/FirstCopyData.h"
#include "platform/gr32/TImgView32.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"
#include "support/WindowChecks.h"

namespace {

volatile int g_depthLimit = 1 << 30;  // never reached: the stack ends first

__attribute__((noinline)) int OverflowTheStack(int depth)
{
    volatile char room[512];
    room[depth % 512] = char(depth);
    if (depth >= g_depthLimit)
        return 0;
    return OverflowTheStack(depth + 1) + room[(depth * 7) % 512];
}

// The division is the crash this test makes on purpose: the sanitizer build's
// check of it would end the run before the signal does.
#ifdef QV_SANITIZED
__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) int DivideByZero(int divisor)
#else
__attribute__((noinline)) int DivideByZero(int divisor)
#endif
{
    volatile int zero = divisor;
    return 100 / zero;
}

__attribute__((noinline)) void AbortTheRun() { std::abort(); }

QStringList NewReports(const QString& folder)
{
    return QDir(folder + QStringLiteral("new")).entryList(QDir::Files, QDir::Name);
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The named frames of a report: the lines between "Start-" and "-Finish".
QString NamedFrames(const QString& report)
{
    const qsizetype start = report.indexOf(QStringLiteral("Start- \n"));
    const qsizetype finish = report.indexOf(QStringLiteral("-Finish"));
    return start < 0 || finish < start ? QString() : report.mid(start, finish - start);
}

}  // namespace

TEST(CrashReport, EachCrashSignalLeavesAReportNamingTheCrashedFrames)
{
    const QByteArray role = qgetenv("QV_CRASH_CASE");
    if (!role.isEmpty()) {
        InstallCrashReporter(qEnvironmentVariable("QV_CRASH_FOLDER"));
        if (role == "overflow")
            std::printf("%d\n", OverflowTheStack(0));
        else if (role == "overflow-worker")
            std::thread([] {
                GiveThreadCrashStack();
                std::printf("%d\n", OverflowTheStack(0));
            }).join();
        else if (role == "divide")
            std::printf("%d\n", DivideByZero(0));
        else
            AbortTheRun();
        FAIL() << "still running";
    }
    const struct {
        const char* role;
        int signal;
        const char* name;
        const char* frame;
    } cases[] = {
        // A stack overflow leaves no stack to report on: the handler has its
        // own, on the window thread and on a thread given one (a decoder's).
        {"overflow", SIGSEGV, "SIGSEGV", "OverflowTheStack("},
        {"overflow-worker", SIGSEGV, "SIGSEGV", "OverflowTheStack("},
        {"divide", SIGFPE, "SIGFPE", "DivideByZero("},
        {"abort", SIGABRT, "SIGABRT", "AbortTheRun("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        const QString folder = qvtest::TestHome() + QStringLiteral("/reports-") + QLatin1String(c.role) + QLatin1Char('/');
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_CRASH_CASE"), QString::fromLatin1(c.role));
        env.insert(QStringLiteral("QV_CRASH_FOLDER"), folder);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CrashReport.EachCrashSignalLeavesAReportNamingTheCrashedFrames")});
        ASSERT_TRUE(child.waitForFinished(60000));
        // The run still ends by its signal, as it would without the report.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(child.exitCode(), c.signal);
        const QStringList reports = NewReports(folder);
        ASSERT_EQ(reports.size(), 1) << qPrintable(reports.join(QLatin1Char(' ')));
        const QString report = ReadText(folder + QStringLiteral("new/") + reports.first());
        EXPECT_TRUE(report.contains(QStringLiteral("ErrorName: ") + QLatin1String(c.name))) << qPrintable(report);
        EXPECT_TRUE(NamedFrames(report).contains(QLatin1String(c.frame))) << qPrintable(report);
    }
}

// The program, its window up, killed by SIGSEGV: the report is there with
// the window thread's frames named, and the next start of the main window
// says so once, naming the report where it now lies.
TEST(CrashReport, AKilledProgramLeavesAReportTheNextStartShows)
{
    qvtest::PrepareProgramRun();
    const QString folder = CrashReportFolder();
    ASSERT_FALSE(folder.isEmpty());
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(qvtest::BuiltProgramDir() + QStringLiteral("quarvelink"), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning ||
                                             int(qvtest::VisibleWindowsOf(program.processId()).size()) >= 1; },
                                120000));
    ASSERT_EQ(program.state(), QProcess::Running);
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGSEGV), 0);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(program.exitCode(), SIGSEGV);

    const QStringList reports = NewReports(folder);
    ASSERT_EQ(reports.size(), 1);
    const QString report = ReadText(folder + QStringLiteral("new/") + reports.first());
    EXPECT_TRUE(report.startsWith(QStringLiteral("App: Quarvelink; Version: ") + ProgramVersion)) << qPrintable(report);
    EXPECT_TRUE(report.contains(QStringLiteral("ErrorName: SIGSEGV"))) << qPrintable(report);
    EXPECT_TRUE(NamedFrames(report).contains(QStringLiteral("RunProgram("))) << qPrintable(report);

    const QString shownPath = folder + reports.first();
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        auto form = std::make_unique<TMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 10000));
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen().front().text, CrashNoticeText({shownPath}));
        EXPECT_TRUE(dialogs.Seen().front().text.contains(QDir::toNativeSeparators(shownPath)));
        EXPECT_EQ(ReadText(shownPath), report);
        EXPECT_TRUE(NewReports(folder).isEmpty());
        ImageModified = false;
    }
    // Told once: the start after that says nothing (an unexpected message
    // would fail the test).
    qvtest::PrepareProgramRun();
    qvtest::ScriptedDialogs none;
    auto form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 10000));
    EXPECT_TRUE(none.Seen().empty());
    ImageModified = false;
}

// The program killed by SIGSEGV with a photo open, once after a change not
// yet saved and once with none: the next start's notice says the change was
// lost, or that nothing unsaved was. The run that crashes is a child of this
// test program with the main window and the handler the program installs.
TEST(CrashReport, TheNextStartSaysWhetherUnsavedChangesWereLost)
{
    const QByteArray role = qgetenv("QV_CRASH_EDIT");
    if (!role.isEmpty()) {
        qvtest::PrepareProgramRun();
        InstallCrashReporter(qEnvironmentVariable("QV_CRASH_FOLDER"));
        TIEBitmap bmp(64, 48);
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x)
                bmp.SetPixel(x, y, uint8_t(x * 4), uint8_t(y * 5), 70);
        const QString photo = qvtest::TestHome() + QStringLiteral("/photo.png");
        ASSERT_TRUE(SaveImageFile(photo, bmp, TImageIOParams{}, nullptr));
        TMainForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 10000));
        form.OpenNewFile(photo);
        ASSERT_TRUE(form.HasPicture());
        if (role == "unsaved")
            form.Command(QStringLiteral("N152"))->trigger();  // "Негатив"
        ASSERT_EQ(ImageModified, role == "unsaved");
        ::kill(::getpid(), SIGSEGV);
        QTest::qWait(10000);
        FAIL() << "still running";
    }
    const struct {
        const char* role;
        bool lost;
    } cases[] = {{"unsaved", true}, {"saved", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        qvtest::PrepareProgramRun();
        const QString folder = CrashReportFolder();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_CRASH_EDIT"), QString::fromLatin1(c.role));
        env.insert(QStringLiteral("QV_CRASH_FOLDER"), folder);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CrashReport.TheNextStartSaysWhetherUnsavedChangesWereLost")});
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        ASSERT_EQ(child.exitCode(), SIGSEGV);
        ASSERT_EQ(NewReports(folder).size(), 1);

        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        auto form = std::make_unique<TMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 10000));
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        const QString notice = dialogs.Seen().front().text;
        EXPECT_TRUE(notice.startsWith(QStringLiteral("Прошлый сеанс работы программы завершился сбоем."))) << qPrintable(notice);
        EXPECT_EQ(notice.contains(MSG_CRASH_UNSAVED_LOST), c.lost) << qPrintable(notice);
        EXPECT_EQ(notice.contains(MSG_CRASH_NOTHING_UNSAVED), !c.lost) << qPrintable(notice);
        form.reset();
        ImageModified = false;
    }
}

// The end of the session by signal (SIGTERM of a logout or shutdown, SIGHUP
// of a closed terminal) with an edit not yet saved: the run keeps the
// picture in the user's data folder and ends by its own close; the next
// start says what happened and, asked to, opens the kept picture. With
// nothing unsaved nothing is kept and the next start says nothing. The run
// that ends is a child of this test program with the main window and the
// handling the program installs.
TEST(CrashReport, TheEndOfTheSessionKeepsTheUnsavedPictureForTheNextStart)
{
    const auto pattern = [] {
        TIEBitmap bmp(64, 48);
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x)
                bmp.SetPixel(x, y, uint8_t(x * 4), uint8_t(y * 5), 70);
        return bmp;
    };
    const QByteArray role = qgetenv("QV_SESSION_END");
    if (!role.isEmpty()) {
        // The user's data folder is the parent's: the next start is there.
        setenv("XDG_DATA_HOME", qgetenv("QV_SESSION_DATA").constData(), 1);
        qvtest::PrepareProgramRun();
        const QString photo = qvtest::TestHome() + QStringLiteral("/photo.png");
        ASSERT_TRUE(SaveImageFile(photo, pattern(), TImageIOParams{}, nullptr));
        auto form = std::make_unique<TMainForm>();
        InstallSessionEndHandling(form.get());
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 10000));
        form->OpenNewFile(photo);
        ASSERT_TRUE(form->HasPicture());
        if (role.startsWith("unsaved"))
            form->Command(QStringLiteral("N152"))->trigger();  // "Негатив"
        ASSERT_EQ(ImageModified, role.startsWith("unsaved"));
        const int sig = role.endsWith("hup") ? SIGHUP : SIGTERM;
        if (role.endsWith("dialog")) {
            // The signal comes while the size dialog waits for the user.
            QTimer::singleShot(500, [sig] { ::kill(::getpid(), sig); });
            form->Command(QStringLiteral("N89"))->trigger();
        } else {
            ::kill(::getpid(), sig);
        }
        // No question: the window closes by itself.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 30000)) << "the window stayed open";
        RemoveSessionEndHandling();
        form.reset();
        ImageModified = false;
        return;
    }
    const struct {
        const char* role;
        bool kept;
        const char* signalName;
    } cases[] = {{"unsaved-term", true, "SIGTERM"},
                 {"unsaved-hup", true, "SIGHUP"},
                 {"unsaved-term-dialog", true, "SIGTERM"},
                 {"saved-term", false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        qvtest::PrepareProgramRun();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_SESSION_END"), QString::fromLatin1(c.role));
        env.insert(QStringLiteral("QV_SESSION_DATA"), qEnvironmentVariable("XDG_DATA_HOME"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CrashReport.TheEndOfTheSessionKeepsTheUnsavedPictureForTheNextStart")});
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << "ended by signal " << child.exitCode();
        ASSERT_EQ(child.exitCode(), 0);
        const QStringList kept =
            QDir(KeptPicturesFolder() + QStringLiteral("new")).entryList({QStringLiteral("*.png")}, QDir::Files);
        ASSERT_EQ(kept.size(), c.kept ? 1 : 0);

        qvtest::ScriptedDialogs dialogs;
        if (c.kept)
            dialogs.Message(IDYES);
        auto form = std::make_unique<TMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 10000));
        if (!c.kept) {
            EXPECT_TRUE(dialogs.Seen().empty());
            form.reset();
            continue;
        }
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        const QString notice = dialogs.Seen().front().text;
        EXPECT_TRUE(notice.startsWith(QStringLiteral("Прошлый сеанс работы программы был завершён"))) << qPrintable(notice);
        EXPECT_TRUE(notice.contains(QString::fromLatin1(c.signalName))) << qPrintable(notice);
        EXPECT_TRUE(notice.contains(QStringLiteral("photo.png"))) << qPrintable(notice);
        const QString shown = KeptPicturesFolder() + kept.first();
        EXPECT_TRUE(notice.contains(QDir::toNativeSeparators(shown))) << qPrintable(notice);
        // Offered back: the picture as it was when the session ended, the negative.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->HasPicture(); }, 30000));
        const TBitmap32& picture = form->ImgView->Bitmap();
        ASSERT_EQ(picture.Width(), 64);
        ASSERT_EQ(picture.Height(), 48);
        const QImage shownPicture = picture.ToQImage();
        const QColor corner = shownPicture.pixelColor(10, 20);
        EXPECT_EQ(corner, QColor(255 - 40, 255 - 100, 255 - 70));
        form.reset();
        ImageModified = false;
        // Offered once.
        qvtest::ScriptedDialogs none;
        auto again = std::make_unique<TMainForm>();
        again->show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 10000));
        EXPECT_TRUE(none.Seen().empty());
        again.reset();
        ImageModified = false;
    }
}

// The program itself, a photo open, ends by its own close on SIGTERM: its
// exit is a normal one, not the signal's.
TEST(CrashReport, TheProgramEndsByItsOwnCloseOnSigterm)
{
    qvtest::PrepareProgramRun();
    // The data copied as a first start does: the window that comes is the
    // main window, not the first-run copy's.
    {
        TFirstCopyData copy;
        copy.NoExistSomeDir();
        copy.CopyAllFolders();
    }
    TIEBitmap bmp(40, 30);
    const QString photo = qvtest::TestHome() + QStringLiteral("/photo.png");
    ASSERT_TRUE(SaveImageFile(photo, bmp, TImageIOParams{}, nullptr));
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(qvtest::BuiltProgramDir() + QStringLiteral("quarvelink"), {photo});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning ||
                                             int(qvtest::VisibleWindowsOf(program.processId()).size()) >= 1; },
                                120000));
    ASSERT_EQ(program.state(), QProcess::Running);
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "killed by signal " << program.exitCode();
    EXPECT_EQ(program.exitCode(), 0);
}

// With little address space (ulimit -v 900000) the program starts and shows
// its window, or ends with its out-of-memory message and code; it never
// aborts because a worker thread could not start.
TEST(CrashReport, LittleAddressSpaceNeverEndsInAnAbort)
{
#ifdef QV_SANITIZED
    GTEST_SKIP() << "The sanitizers reserve terabytes of address space: the program cannot start under this limit";
#endif
    qvtest::PrepareProgramRun();
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.setChildProcessModifier([] {
        const rlimit limit {900000ul * 1024, 900000ul * 1024};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    program.start(qvtest::BuiltProgramDir() + QStringLiteral("quarvelink"), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    const bool settled = QTest::qWaitFor(
        [&] { return program.state() == QProcess::NotRunning || int(qvtest::VisibleWindowsOf(program.processId()).size()) >= 1; }, 120000);
    EXPECT_TRUE(settled);
    if (program.state() == QProcess::Running) {
        // Up: and it stays up while the start-up's background work runs.
        QTest::qWait(3000);
        EXPECT_EQ(program.state(), QProcess::Running)
            << "ended with " << program.exitCode() << " (status " << int(program.exitStatus()) << ")";
        program.terminate();
        if (!program.waitForFinished(20000)) {
            program.kill();
            program.waitForFinished(10000);
        }
        return;
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "killed by signal " << program.exitCode();
    EXPECT_EQ(program.exitCode(), kOutOfMemoryExitCode);
}
