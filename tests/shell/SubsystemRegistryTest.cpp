#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <limits>

#include "shell/mainform/CommandOrigin.h"
#include "shell/mainform/Subsystems.h"
#include "shell/userdata/UserDataPath.h"
#include "support/MainFormFixture.h"
#include "support/TestEnv.h"

namespace {

// Every folder's registration ran in this test program, once each, in the
// order the window needs (the view before the commands that use it). New
// folders add parts without editing this test.
TEST(SubsystemRegistry, EveryFolderRegistersItsParts)
{
    const QStringList names = Subsystems().Names();
    QStringList unique = names;
    EXPECT_EQ(unique.removeDuplicates(), 0);
    const QStringList core{"document: view", "document: open", "document: history", "document: save",
                           "document: navigator", "automation: macros", "corrections: edit panel",
                           "corrections: straightening"};
    int last = -1;
    for (const QString& part : core) {
        const int at = names.indexOf(part);
        ASSERT_GE(at, 0) << part.toStdString();
        EXPECT_GT(at, last) << part.toStdString();
        last = at;
    }
    int previousOrder = std::numeric_limits<int>::min();
    for (const TSubsystemRegistry::TPart& p : Subsystems().Parts()) {
        EXPECT_GE(p.order, previousOrder) << p.name.toStdString();
        previousOrder = p.order;
    }
}

using SubsystemWindowTest = qvtest::MainFormFixture;

// Menu items a folder declares itself land in their menu after the item
// they name (at the end without one), once each, disabled until bound.
TEST_F(SubsystemWindowTest, DeclaredMenuItemsFollowTheirAnchor)
{
    for (const TSubsystemRegistry::TMenuItem& item : Subsystems().MenuItems()) {
        QAction* action = form->Command(item.name);
        ASSERT_NE(action, nullptr) << item.name.toStdString();
        EXPECT_EQ(action->text(), item.caption);
        const QList<QAction*> actions = form->Menu(item.parent)->actions();
        const qsizetype at = actions.indexOf(action);
        ASSERT_GE(at, 0) << item.name.toStdString();
        if (QAction* anchor = form->Command(item.after)) {
            EXPECT_EQ(actions.indexOf(anchor) + 1, at) << item.name.toStdString();
        }
        EXPECT_EQ(form->findChildren<QAction*>(item.name).size(), 1);
    }
    QAction* off = form->Command(QStringLiteral("SearchOffMI"));
    ASSERT_NE(off, nullptr);
    const QList<QAction*> search = form->Menu(QStringLiteral("SeacrhMI"))->actions();
    EXPECT_EQ(search.indexOf(off), search.indexOf(form->Command(QStringLiteral("SearchPositionBottomMI"))) + 1);
}

// Each registered part bound its commands on a real main window.
TEST_F(SubsystemWindowTest, RegisteredPartsBindTheirCommands)
{
    for (const char* name : {"N10", "N68", "N71", "mnSave", "N73", "N903", "N904", "N1802", "N98", "N99", "N220"}) {
        QAction* a = form->Command(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->property("bound").toBool()) << name;
    }
    // The Image menu's turn and mirror items carry their own names and captions.
    EXPECT_EQ(form->Command("N903")->text(), QStringLiteral("На 90 вправо"));
    EXPECT_EQ(form->Command("N904")->text(), QStringLiteral("На 90 влево"));
    EXPECT_EQ(form->Command("N98")->text(), QStringLiteral("Горизонтальное"));
    EXPECT_EQ(form->Command("N99")->text(), QStringLiteral("Вертикальное"));
}

TEST(CommandOrigin, OutermostLauncherWinsAndEveryPathClearsIt)
{
    EXPECT_EQ(CurrentCommandOrigin(), TCommandOrigin::Undefined);
    try {
        const TCommandOriginScope outer(TCommandOrigin::Explorer);
        {
            const TCommandOriginScope inner(TCommandOrigin::MainMenu);
            EXPECT_EQ(CommandOriginText(CurrentCommandOrigin()), QStringLiteral("Проводник"));
        }
        EXPECT_EQ(CurrentCommandOrigin(), TCommandOrigin::Explorer);
        throw std::runtime_error("command failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(CurrentCommandOrigin(), TCommandOrigin::Undefined);
    EXPECT_EQ(CommandOriginText(TCommandOrigin::Undefined), QStringLiteral("Неопределённое место вызова"));
    EXPECT_EQ(CommandOriginText(TCommandOrigin::MainToolBar), QStringLiteral("Тулбар"));
}

QString ReadLogs()
{
    QString text;
    QDirIterator it(GetUserDataPath(QStringLiteral("LogsQRVLINK/")), {QStringLiteral("*.log")}, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            text += QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        }
    }
    return text;
}

// The real program, started with a photo on its command line: the open
// command is registered there too, and reports the file manager as origin.
TEST(ProgramRun, PhotoOnTheCommandLineIsOpenedFromExplorer)
{
    qvtest::PrepareProgramRun();
    const QString photo = QDir(qvtest::TestHome()).filePath(QStringLiteral("cmdline.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(photo));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(qvtest::BuiltProgramDir() + QStringLiteral("quarvelink"), {photo});
    ASSERT_TRUE(program.waitForStarted(30000));
    const QString expected = QStringLiteral("EventName=Открыть фото\r\nValue1=Проводник");
    // A whole program starts and opens the photo: on a loaded machine that
    // takes long, so the wait ends on the log line (or the program's end).
    (void)QTest::qWaitFor(
        [&] { return ReadLogs().contains(expected) || program.state() == QProcess::NotRunning; }, 120000);
    const bool logged = ReadLogs().contains(expected);
    program.kill();
    program.waitForFinished(5000);
    EXPECT_TRUE(logged) << qPrintable(ReadLogs());
}

}  // namespace
