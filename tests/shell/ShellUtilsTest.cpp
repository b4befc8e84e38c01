/*
 * Checks the file name, open, copy and trash helpers against real files in temporary directories.
 * Opening goes through a fake desktop launcher that records its arguments and answers with a
 * chosen exit status, so no browser starts. The launcher runs as a separate process, so these
 * tests wait for its calls or its answer before comparing. One test starts the test program again
 * as a child, to see how a whole run ends while a launcher is still active.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <optional>

#include "shell/util/ShellUtils.h"
#include "support/FakeLauncher.h"

namespace {

// A short write counts as failure too. The file is closed on return, so the code under test finds
// the complete content.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A missing file and an empty one both give an empty array, so the callers compare with text that
// is not empty.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ShellUtils, ExtractFileNameWithoutExt)
{
    // Only the last dot after the last slash cuts the name: "archive.tar.gz" keeps "archive.tar",
    // and the dot in "/a.b/readme" is left alone because it belongs to the folder. A leading dot
    // cuts as well, so ".profile" gives an empty name.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/Photos/trip.2020/IMG_01.JPG", "IMG_01"},
        {"/a.b/readme", "readme"},
        {"archive.tar.gz", "archive.tar"},
        {"/home/user/Photos/", ""},
        {".profile", ""},
        {"/home/user/photos.old/IMG 02.jpeg", "IMG 02"},
        {"/home/user/photos.old/notes", "notes"},
        // Only '/' separates: ':' and a backslash belong to the name on this system.
        {"/home/user/12:30 party.jpg", "12:30 party"},
        {"C:photo.png", "C:photo"},
        {R"(old\backup.jpg)", R"(old\backup)"},
        {"name.", "name"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractFileNameWithoutExt(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

TEST(ShellUtils, ShellOpenTakesOnlyWebAddressesAndLocalDocuments)
{
    QTemporaryDir dir;
    const QString doc = dir.filePath("my help page.html");
    const QString script = dir.filePath("run.sh");
    const QString launcher = dir.filePath("app.desktop");
    ASSERT_TRUE(WriteFile(doc, "<html></html>"));
    ASSERT_TRUE(WriteFile(script, "#!/bin/sh\n"));
    ASSERT_TRUE(WriteFile(launcher, "[Desktop Entry]\n"));
    // The owner's execute bit makes this a script that could really run, which is the kind of
    // target that must be refused.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    qvtest::FakeLauncher desktop;
    // Each address reaches the launcher as its one argument, encoded.
    const struct {
        QString target;
        QString handed;
    } accepted[] = {
        {"https://example.com/suggest.php", "https://example.com/suggest.php"},
        {"HTTP://example.com/a b?x=1", "http://example.com/a%20b?x=1"},
        {doc, "file://" + dir.path() + "/my%20help%20page.html"},
        {dir.path(), QUrl::fromLocalFile(dir.path()).toString(QUrl::FullyEncoded)},
    };
    for (const auto& c : accepted)
        EXPECT_TRUE(ShellOpen(c.target)) << qPrintable(c.target);
    ASSERT_TRUE(desktop.WaitForCalls(4));
    QList<QStringList> calls = desktop.Calls();
    // The launcher processes run side by side and may record their calls in another order than
    // they were started, so both lists are sorted before they are compared.
    std::sort(calls.begin(), calls.end());
    QList<QStringList> expected;
    for (const auto& c : accepted)
        expected.append(QStringList{c.handed});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(calls, expected);

    const QString refused[] = {"ftp://example.com/",
                               "mailto:someone@example.com",
                               "javascript:alert(1)",
                               "file://" + doc,
                               "smb://server/share",
                               "https://",
                               "relative/path.html",
                               dir.filePath("missing.html"),
                               script,
                               launcher,
                               "",
                               "-rf /"};
    bool called = false;
    for (const QString& target : refused) {
        EXPECT_FALSE(ShellOpen(target, [&](bool) { called = true; })) << qPrintable(target);
        EXPECT_TRUE(ShellOpenUrl(target).isEmpty()) << qPrintable(target);
    }
    // A launch started by mistake would need a moment to be recorded. After this wait the count
    // must still be the 4 accepted calls, and the callback must not have run for a refused target.
    QTest::qWait(200);
    EXPECT_EQ(desktop.Calls().size(), 4);
    EXPECT_FALSE(called);
}

// The launcher's exit status is the answer: a desktop with a launcher but no
// program for the address ("no method available", 3) did not open it, and
// the window keeps running its events while the launcher works.
TEST(ShellUtils, ShellOpenReportsWhatTheLauncherAnswered)
{
    qvtest::FakeLauncher desktop;
    for (const int status : {0, 3, 4}) {
        SCOPED_TRACE(status);
        desktop.SetExitStatus(status);
        // The optional tells "no answer yet" from "answered no". The callback writes to it by
        // reference, so the wait below must see the answer before the loop turn ends and the
        // variable is gone.
        std::optional<bool> opened;
        ASSERT_TRUE(ShellOpen("https://example.com/page", [&](bool result) { opened = result; }));
        EXPECT_FALSE(opened.has_value());  // not before the launcher answered
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 5000));
        EXPECT_EQ(*opened, status == 0);
    }
}

// A launcher that stays until the page it opened is closed may still run
// when the program ends. The run ends cleanly: the launcher ended with it is
// no failure to report, and a report then would build a message window with
// no application left (the run aborted).
TEST(ShellUtils, ARunEndingWhileTheLauncherStillRunsEndsCleanly)
{
    // The same test body plays both roles, and the environment variable chooses: set, this is the
    // child run that leaves a launcher behind; unset, it is the parent that starts the child and
    // judges how it ended.
    if (qEnvironmentVariableIsSet("QV_LAUNCHER_STAYS")) {
        // The child run: a launcher that stays, and the run ends at once.
        QTemporaryDir bin;
        ASSERT_TRUE(bin.isValid());
        const QString script = bin.filePath(QStringLiteral("xdg-open"));
        // exec replaces the shell with sleep, so the process that was started is itself the one
        // that stays, with no further child below it.
        ASSERT_TRUE(WriteFile(script, "#!/bin/sh\nexec sleep 60\n"));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The folder goes in front of the old PATH: the script is found before an installed
        // xdg-open, and sleep can still be found behind it.
        qputenv("PATH", bin.path().toLocal8Bit() + ':' + qgetenv("PATH"));
        ASSERT_TRUE(ShellOpenOrSay(nullptr, QStringLiteral("https://example.com/page"), QString()));
        // Returning before the launcher is up would not test the case. The process is looked up
        // among the children of the application object, so it is destroyed along with that object
        // while still running.
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                const auto launchers = qApp->findChildren<QProcess*>();
                return std::any_of(launchers.begin(), launchers.end(),
                                   [](QProcess* p) { return p->state() == QProcess::Running; });
            },
            10000));
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_LAUNCHER_STAYS"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ShellUtils.ARunEndingWhileTheLauncherStillRunsEndsCleanly")});
    // The launcher sleeps for 60 seconds, so a child that waited for it to end would run into this
    // limit.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << qPrintable(output);
    EXPECT_EQ(child.exitCode(), 0) << qPrintable(output);
    // A filter that matches no test also exits with 0, so the output must show that one test
    // really ran and passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(output);
}

TEST(ShellUtils, CopyAndTrash)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("src");
    ASSERT_TRUE(QDir().mkpath(src + "/sub/deeper"));
    ASSERT_TRUE(WriteFile(src + "/a.txt", "new a"));
    ASSERT_TRUE(WriteFile(src + "/sub/deeper/b.txt", "b"));
    const QString dest = dir.filePath("dest");
    ASSERT_TRUE(QDir().mkpath(dest + "/src"));
    ASSERT_TRUE(WriteFile(dest + "/src/a.txt", "old a"));
    ASSERT_TRUE(WriteFile(dest + "/src/own.txt", "mine"));

    // The folder lands under its own name in dest, where a src folder already exists. The two are
    // merged: a.txt is replaced, own.txt stays, and the nested folders are created.
    EXPECT_TRUE(CopyIntoFolder(src, dest));
    EXPECT_EQ(ReadFile(dest + "/src/a.txt"), "new a");
    EXPECT_EQ(ReadFile(dest + "/src/sub/deeper/b.txt"), "b");
    EXPECT_EQ(ReadFile(dest + "/src/own.txt"), "mine");
    // Here the target folder does not exist and is created, whereas CopyFileReplacing below fails
    // when the folder is missing.
    EXPECT_TRUE(CopyIntoFolder(src + "/a.txt", dir.filePath("single")));
    EXPECT_EQ(ReadFile(dir.filePath("single/a.txt")), "new a");
    // A copy into its own subfolder would keep finding the files it has just written, so it has to
    // be refused.
    EXPECT_FALSE(CopyIntoFolder(src, src + "/sub"));  // into itself
    EXPECT_FALSE(CopyIntoFolder(dir.filePath("none"), dest));
    EXPECT_FALSE(CopyFileReplacing(dir.filePath("none"), dest + "/x"));
    EXPECT_FALSE(CopyFileReplacing(src + "/a.txt", dir.filePath("no-folder/x")));

    const QString victim = dir.filePath("photo.jpg");
    ASSERT_TRUE(WriteFile(victim, "jpeg"));
    EXPECT_TRUE(MoveToTrash(victim));
    EXPECT_FALSE(QFile::exists(victim));
    EXPECT_FALSE(MoveToTrash(victim));
}

