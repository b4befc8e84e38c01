#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/TIEBitmap.h"
#include "shell/mainform/TMainForm.h"
#include "support/TestEnv.h"

#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/startup/StartupSteps.h"
#include "shell/userdata/UserDataPath.h"
#include "support/ScriptedDialogs.h"

namespace {

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name)) {}
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_value;
};

class StartupLanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedProgramDir = ProgramDir;
        ProgramDir = m_dir.path() + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(ProgramDir + "Lang"));
        ResetLanguageTexts();
    }
    void TearDown() override
    {
        ResetLanguageTexts();
        InstallQtTranslation(LanguageCodeEnglish);
        ProgramDir = m_savedProgramDir;
    }
    QString RussianIni() const { return ProgramDir + "Lang/Russian.ini"; }
    void WriteRussian(const QByteArray& bytes) const
    {
        QFile f(RussianIni());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
    QString m_savedProgramDir;
};

TEST_F(StartupLanguageTest, UnreadableLanguageFileStartsWithBuiltInTextsAndNamesTheFile)
{
    const QString builtIn = CAPTION_PRINT;
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"over the size cap",
         [&] {
             WriteRussian("[VERSION615]\r\nCAPTION_PRINT=Печать!\r\n");
             ASSERT_TRUE(QFile::resize(RussianIni(), qint64(80) * 1024 * 1024));  // sparse: no disk used
         }},
        {"binary", [&] { WriteRussian(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR[VERSION615]\r\nCAPTION_PRINT=x\r\n", 46)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDOK);
        QString unreadable;
        EXPECT_NO_THROW(unreadable = LoadStartupLanguage());
        EXPECT_EQ(unreadable, RussianIni());
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_TRUE(dialogs.LastText().contains(RussianIni())) << dialogs.LastText().toStdString();
        EXPECT_EQ(CAPTION_PRINT, builtIn);
        EXPECT_FALSE(LanguageFile);
        QFile::remove(RussianIni());
    }

    // A readable file is taken without a word.
    WriteRussian("\xEF\xBB\xBF[VERSION615]\r\nCAPTION_PRINT=Печать!\r\n");
    qvtest::ScriptedDialogs none;
    EXPECT_TRUE(LoadStartupLanguage().isEmpty());
    EXPECT_EQ(CAPTION_PRINT, QStringLiteral("Печать!"));
}

TEST_F(StartupLanguageTest, QtFileDialogFollowsTheChosenLanguage)
{
    auto buttonTexts = [] {
        QFileDialog dialog(nullptr, QString(), QDir::tempPath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        QStringList texts;
        for (QPushButton* b : dialog.findChildren<QDialogButtonBox*>().value(0)->findChildren<QPushButton*>())
            texts << b->text().remove(QLatin1Char('&'));
        return texts;
    };
    LoadStartupLanguage();  // no language file: Russian from the built-in texts
    EXPECT_TRUE(buttonTexts().contains(QStringLiteral("Открыть"))) << buttonTexts().join(',').toStdString();
    EXPECT_TRUE(buttonTexts().contains(QStringLiteral("Отмена"))) << buttonTexts().join(',').toStdString();

    SetLanguage(LanguageCodeEnglish);
    EXPECT_TRUE(buttonTexts().contains(QStringLiteral("Open"))) << buttonTexts().join(',').toStdString();
    EXPECT_TRUE(buttonTexts().contains(QStringLiteral("Cancel")));
}

TEST(UserDataFolder, WithoutAPerUserPlaceTheProgramSaysSoAndStops)
{
    EnvGuard home("HOME"), data("XDG_DATA_HOME");
    qunsetenv("HOME");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(GetAppDataFolder().isEmpty());
    EXPECT_TRUE(GetUserDataPath(QStringLiteral("Confyg.ini")).isEmpty());  // never relative to the current folder

    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    EXPECT_FALSE(EnsureUserDataFolder());
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("Не удаётся создать папку данных")));
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + "/Qov Software"));
}

TEST(UserDataFolder, AFolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to hand a folder to another user";
    QTemporaryDir root;
    EnvGuard data("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", root.path().toUtf8());
    ASSERT_TRUE(QDir().mkpath(root.path() + "/Qov Software/Quarvelink"));
    ASSERT_EQ(::chown(QFile::encodeName(root.path() + "/Qov Software/Quarvelink").constData(), 65534, 65534), 0);

    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    EXPECT_FALSE(EnsureUserDataFolder());
    EXPECT_TRUE(dialogs.LastText().contains(root.path() + "/Qov Software/Quarvelink"));

    ASSERT_EQ(::chown(QFile::encodeName(root.path() + "/Qov Software/Quarvelink").constData(), ::geteuid(), ::getegid()), 0);
    qvtest::ScriptedDialogs none;
    EXPECT_TRUE(EnsureUserDataFolder());
}

// True when a user other than the owner may pass through every folder down
// to `path` (the execute bit for others on each).
bool OthersMayEnter(const QString& path)
{
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (true) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return false;
        if (at == QLatin1String("/"))
            return true;
        at = QFileInfo(at).path();
    }
}

// Links `from` to `to` (hard-linked where it can be, keeping the build's
// permissions when they let others read, copied otherwise).
bool LayReadable(const QString& from, const QString& to, bool executable)
{
    QDir().mkpath(QFileInfo(to).path());
    const QByteArray fromName = QFile::encodeName(from), toName = QFile::encodeName(to);
    struct stat st {};
    if (::link(fromName.constData(), toName.constData()) == 0 && ::stat(toName.constData(), &st) == 0 &&
        (st.st_mode & S_IROTH))
        return true;
    QFile::remove(to);
    return QFile::copy(from, to) && ::chmod(toName.constData(), executable ? 0755 : 0644) == 0;
}

// Lays a copy of this test program and of the program folder's data (not
// the programs of the build) into `target`, all readable by any user and at
// the same places relative to each other as in the build: the build may lie
// in a folder only its owner may enter. Sets `program` to the copy to run.
bool CopyProgramForAnotherUser(const QString& target, QString* program, QString* why)
{
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString rel = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(qvtest::BuiltProgramDir());
    // As many folders below `target` as the way to the program folder climbs.
    QString testDir = target;
    for (const QString& part : rel.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            testDir += QStringLiteral("/up");
    const QString programDir = QDir::cleanPath(testDir + QLatin1Char('/') + rel);
    if (!programDir.startsWith(target + QLatin1Char('/'))) {
        *why = QStringLiteral("the program folder lies outside the copy: ") + programDir;
        return false;
    }
    const QDir source(qvtest::BuiltProgramDir());
    QDirIterator it(source.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString to = programDir + QLatin1Char('/') + source.relativeFilePath(entry.filePath());
        if (entry.isDir() && !entry.isSymLink()) {
            if (!QDir().mkpath(to) || ::chmod(QFile::encodeName(to).constData(), 0755) != 0) {
                *why = QStringLiteral("cannot make ") + to;
                return false;
            }
            continue;
        }
        // The programs of the build are not needed.
        if (entry.isExecutable())
            continue;
        if (!LayReadable(entry.canonicalFilePath(), to, false)) {
            *why = QStringLiteral("cannot copy ") + entry.filePath();
            return false;
        }
    }
    *program = testDir + QLatin1Char('/') + QFileInfo(self).fileName();
    // Every folder on the way is the other user's to enter.
    for (QString at = testDir; at.startsWith(target); at = QFileInfo(at).path()) {
        QDir().mkpath(at);
        ::chmod(QFile::encodeName(at).constData(), 0755);
        if (at == target)
            break;
    }
    if (!LayReadable(self, *program, true)) {
        *why = QStringLiteral("cannot copy ") + self;
        return false;
    }
    return true;
}

// The user's own data folder, made read-only: the program says once that
// its settings will not be saved, starts on the program's own lists (no
// "file not found"), opens a photo and closes without another word. Root
// writes anywhere, so under root the test runs again as another user.
TEST(UserDataFolder, AReadOnlyFolderSaysSettingsAreNotSavedAndTheProgramWorks)
{
    const char* self = "UserDataFolder.AReadOnlyFolderSaysSettingsAreNotSavedAndTheProgramWorks";
    if (::geteuid() == 0) {
        // The other user runs a copy of this program: the build folder may lie
        // where only its owner may enter (a clone in a private temporary folder).
        QTemporaryDir copy(QDir::tempPath() + QStringLiteral("/qvtest-program-XXXXXX"));
        ASSERT_TRUE(copy.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(copy.path()).constData(), 0755), 0);
        if (!OthersMayEnter(copy.path()))
            GTEST_SKIP() << "no temporary folder another user may enter (" << copy.path().toStdString()
                         << "): the test needs to run the program as another user";
        QString why;
        QString program;
        ASSERT_TRUE(CopyProgramForAnotherUser(copy.path(), &program, &why)) << why.toStdString();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_TEST_DISPLAY"), qEnvironmentVariable("DISPLAY"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                QStringLiteral("--clear-groups"),
                                                program,
                                                QStringLiteral("--gtest_filter=") + QLatin1String(self)});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    QTemporaryDir root;
    EnvGuard data("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", root.path().toUtf8());
    const QString folder = root.path() + "/Qov Software/Quarvelink";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString photo = root.filePath("photo.jpg");
    ASSERT_TRUE(SaveImageFile(photo, TIEBitmap(64, 48), {}, nullptr));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(folder).constData(), 0755); });

    qvtest::PrepareProgramRun();
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(IDOK);
    EXPECT_TRUE(EnsureUserDataFolder());
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("Настройки программы не будут сохранены")))
        << dialogs.LastText().toStdString();
    {
        TMainForm form(photo);
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([] { return StartupFinished; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.HasPicture(); }, 5000));
        EXPECT_TRUE(form.close());
    }
    EXPECT_EQ(dialogs.Seen().size(), 1u) << dialogs.LastText().toStdString();
    EXPECT_TRUE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(RunLogs, OnlyTheNewestAndRecentLogsStay)
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    auto make = [&](const QString& name, const QDateTime& when) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush();
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    };
    // Numbers do not follow age: a pruned folder reuses low numbers.
    for (int n = 1; n <= 25; ++n)
        make(QStringLiteral("Log%1.log").arg(26 - n), now.addSecs(-60 * n));
    make("Log100.log", now.addDays(-31));
    make("notes.txt", now.addDays(-400));

    PruneRunLogs(dir.path(), 19, 30, now);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(left.size(), 20) << left.join(',').toStdString();
    EXPECT_TRUE(left.contains("notes.txt"));
    EXPECT_TRUE(left.contains("Log25.log"));  // the newest
    EXPECT_TRUE(left.contains("Log7.log"));   // the 19th newest
    EXPECT_FALSE(left.contains("Log6.log"));
    EXPECT_FALSE(left.contains("Log100.log"));

    // A month-old log goes even when few are left.
    make("Log1.log", now.addDays(-40));
    PruneRunLogs(dir.path(), 19, 30, now);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Log1.log")));
}

}  // namespace
