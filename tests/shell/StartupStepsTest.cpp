#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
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

// The user's own data folder, made read-only: the program says once that
// its settings will not be saved, starts on the program's own lists (no
// "file not found"), opens a photo and closes without another word. Root
// writes anywhere, so under root the test runs again as another user.
TEST(UserDataFolder, AReadOnlyFolderSaysSettingsAreNotSavedAndTheProgramWorks)
{
    const char* self = "UserDataFolder.AReadOnlyFolderSaysSettingsAreNotSavedAndTheProgramWorks";
    if (::geteuid() == 0) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_TEST_DISPLAY"), qEnvironmentVariable("DISPLAY"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                QStringLiteral("--clear-groups"),
                                                QCoreApplication::applicationFilePath(),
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
