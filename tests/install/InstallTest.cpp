// The install as a packager or a user makes it: cmake --install into a
// prefix lays the program where the freedesktop specifications say, the
// desktop entry passes the freedesktop checker and offers every picture type
// the program opens, and the installed program starts from there, finds its
// data, opens a photo and shows its own icon.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>

#include "platform/imagesuite/ImageIO.h"
#include "shell/startup/ProgramIcon.h"
#include "shell/userdata/UserDataPath.h"
#include "support/TestEnv.h"
#include "support/WindowChecks.h"

namespace {

struct TRunResult {
    int code = -1;
    QString output;
};

TRunResult RunCommand(const QString& program, const QStringList& args, int timeoutMs = 300000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    TRunResult r;
    if (!p.waitForStarted(30000)) {
        r.output = program + QStringLiteral(": ") + p.errorString();
        return r;
    }
    p.waitForFinished(timeoutMs);
    r.output = QString::fromLocal8Bit(p.readAll());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// The build folder: the program folder's parent.
QString BuildDir() { return QDir::cleanPath(qvtest::BuiltProgramDir() + QStringLiteral("..")); }

// The list the last install of the build left for scripts/uninstall (a
// user's install from this build folder).
QString BuildManifest() { return BuildDir() + QStringLiteral("/install_manifest.txt"); }

// The list of a test's own install, kept in its folder beside the prefix.
QString OwnManifest(const QTemporaryDir& dir) { return dir.path() + QStringLiteral("/install_manifest.txt"); }

// Installs the build into a fresh prefix in dir; empty on failure (the test
// fails). The build's own manifest is left as a user's install left it:
// every install rule belongs to cmake's default component, and an install
// of one component writes that component's list instead, which then moves
// into dir.
QString Install(const QTemporaryDir& dir)
{
    const QString prefix = dir.path() + QStringLiteral("/prefix");
    const TRunResult r = RunCommand(QStringLiteral(QV_CMAKE_COMMAND),
                                    {QStringLiteral("--install"), BuildDir(), QStringLiteral("--prefix"), prefix,
                                     QStringLiteral("--component"), QStringLiteral("Unspecified")});
    EXPECT_EQ(r.code, 0) << qPrintable(r.output);
    const QString written = BuildDir() + QStringLiteral("/install_manifest_Unspecified.txt");
    QFile::remove(OwnManifest(dir));
    const bool moved = QFile::rename(written, OwnManifest(dir));
    EXPECT_TRUE(moved) << qPrintable(written);
    return r.code == 0 && moved ? prefix : QString();
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The keys of a desktop entry's main group.
std::map<QString, QString> ReadDesktopEntry(const QString& path)
{
    std::map<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    bool inMain = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inMain = line == QStringLiteral("[Desktop Entry]");
        else if (inMain && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys[line.section(QLatin1Char('='), 0, 0).trimmed()] = line.section(QLatin1Char('='), 1).trimmed();
    }
    return keys;
}

// Every file under a folder with its size and time of change.
std::map<QString, QPair<qint64, QDateTime>> Snapshot(const QString& folder)
{
    std::map<QString, QPair<qint64, QDateTime>> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        files[QDir(folder).relativeFilePath(info.filePath())] = {info.isDir() ? 0 : info.size(), info.lastModified()};
    }
    return files;
}

TEST(Install, LaysTheProgramItsDataDesktopEntryAndIconsWhereTheDesktopLooks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prefix = Install(dir);
    ASSERT_FALSE(prefix.isEmpty());

    // bin/ holds the program and its camera RAW decoder, which it looks for
    // in its own folder: no test, benchmark or build tool.
    EXPECT_EQ(QDir(prefix + QStringLiteral("/bin")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("quarvelink"), QStringLiteral("quarvelink-rawdecoder")}));
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/quarvelink")).isExecutable());
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/quarvelink-rawdecoder")).isExecutable());
    const QString data = prefix + QStringLiteral("/share/quarvelink/");
    for (const char* file : {"Lang", "Help/index.html", "Resources/Fonts", "Textures/1.jpg"})
        EXPECT_TRUE(QFileInfo::exists(data + QLatin1String(file))) << file;
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("quarvelink")));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("quarvelink-rawdecoder")));

    for (int size : kProgramIconSizes) {
        const QString icon = prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/quarvelink.png").arg(size);
        const QImage image(icon);
        EXPECT_EQ(image.size(), QSize(size, size)) << qPrintable(icon);
        EXPECT_TRUE(image.hasAlphaChannel()) << qPrintable(icon);
    }

    const QString desktop = prefix + QStringLiteral("/share/applications/quarvelink.desktop");
    ASSERT_TRUE(QFileInfo::exists(desktop));
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is missing (scripts/setup --tests installs it)";
    const TRunResult check = RunCommand(validator, {desktop});
    EXPECT_EQ(check.code, 0) << qPrintable(check.output);
    EXPECT_TRUE(check.output.trimmed().isEmpty()) << qPrintable(check.output);

    std::map<QString, QString> entry = ReadDesktopEntry(desktop);
    EXPECT_EQ(entry[QStringLiteral("Icon")], QStringLiteral("quarvelink"));
    // The entry names the installed program itself: the prefix's bin/ need
    // not be on PATH for the desktop to start it.
    EXPECT_EQ(entry[QStringLiteral("Exec")], prefix + QStringLiteral("/bin/quarvelink %f"));
    EXPECT_EQ(entry[QStringLiteral("TryExec")], prefix + QStringLiteral("/bin/quarvelink"));
    // The desktop's cache of programs by file type was refreshed, so the
    // program is offered for pictures at once.
    QFile cache(prefix + QStringLiteral("/share/applications/mimeinfo.cache"));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(cache.readAll()).contains(QStringLiteral("image/png=quarvelink.desktop;")));
    EXPECT_EQ(entry[QStringLiteral("Name[ru]")], QStringLiteral("Кварвелинк"));
    // Every extension the open road accepts has its picture type in the
    // entry, so the desktop offers the program for each of them.
    const QStringList offered = entry[QStringLiteral("MimeType")].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const char* type : {"image/wmf", "image/x-wmf", "image/emf", "image/x-emf"})
        EXPECT_TRUE(offered.contains(QLatin1String(type))) << type;
    QMimeDatabase mimes;
    for (const TImageExtEntry& row : ImageExtTable()) {
        if (!row.Openable)
            continue;
        const QList<QMimeType> types = mimes.mimeTypesForFileName(QStringLiteral("photo.") + QLatin1String(row.Ext));
        if (types.isEmpty())
            continue;  // a name the desktop knows no picture type for
        bool listed = false;
        for (const QMimeType& t : types) {
            QStringList names = t.aliases();
            names << t.name();
            for (const QString& n : names)
                listed = listed || offered.contains(n);
        }
        EXPECT_TRUE(listed) << row.Ext << " (" << qPrintable(types.first().name()) << ")";
    }
}

// The log lines of the program's runs in the test HOME.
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

// The icons a window hands the window manager (_NET_WM_ICON), by size.
std::map<int, QImage> WindowIcons(const QString& window)
{
    const TRunResult r = RunCommand(QStringLiteral("xprop"), {QStringLiteral("-len"), QStringLiteral("100000000"), QStringLiteral("-id"), window, QStringLiteral("-f"),
                                                       QStringLiteral("_NET_WM_ICON"), QStringLiteral("32c"),
                                                       QStringLiteral("=$0+"), QStringLiteral("_NET_WM_ICON")},
                             30000);
    std::map<int, QImage> icons;
    const qsizetype eq = r.output.indexOf(QLatin1Char('='));
    if (eq < 0)
        return icons;
    QList<quint32> values;
    for (const QString& v : r.output.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        values << v.trimmed().toUInt();
    for (qsizetype i = 0; i + 2 <= values.size();) {
        const int w = int(values[i]), h = int(values[i + 1]);
        i += 2;
        if (w <= 0 || h <= 0 || i + qsizetype(w) * h > values.size())
            break;
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, values[i++]);
        icons[w] = image;
    }
    return icons;
}

// Uninstalling as the README says removes every installed file and leaves
// the desktop's cache of programs by file type without the program: a cache
// that still named it would have the desktop try to open pictures with a
// program that is gone. A file of someone else's in the same folders stays.
TEST(Install, UninstallRemovesTheFilesAndTheDesktopCacheEntry)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prefix = Install(dir);
    ASSERT_FALSE(prefix.isEmpty());
    const QString apps = prefix + QStringLiteral("/share/applications");
    auto cacheText = [&] {
        QFile cache(apps + QStringLiteral("/mimeinfo.cache"));
        return cache.open(QIODevice::ReadOnly) ? QString::fromUtf8(cache.readAll()) : QString();
    };
    ASSERT_TRUE(cacheText().contains(QStringLiteral("quarvelink.desktop")));
    const QString other = prefix + QStringLiteral("/share/icons/hicolor/48x48/apps/other.png");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    const TRunResult r = RunCommand(QStringLiteral(QV_SOURCE_DIR "/scripts/uninstall"), {OwnManifest(dir)});
    EXPECT_EQ(r.code, 0) << qPrintable(r.output);
    QStringList left;
    QDirIterator it(prefix, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        left << QDir(prefix).relativeFilePath(it.next());
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("share/applications/mimeinfo.cache"),
                                 QStringLiteral("share/icons/hicolor/48x48/apps/other.png")}));
    EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/share/quarvelink")));
    EXPECT_FALSE(cacheText().contains(QStringLiteral("quarvelink"))) << qPrintable(cacheText());
}

// A user's install from the build folder and the tests' installs beside it:
// the tests leave the build's list as the user's install wrote it, so
// scripts/uninstall still removes the user's files. Once they are gone, the
// list names nothing installed and the uninstall says so instead of
// reporting success.
TEST(Install, TheTestsLeaveAUsersInstallListAndUninstallSaysWhenItListsNothingInstalled)
{
    // The build folder's own list, as this test found it, comes back.
    const bool hadManifest = QFileInfo::exists(BuildManifest());
    const QByteArray found = ReadBytes(BuildManifest());
    auto restore = qScopeGuard([&] {
        QFile::remove(BuildManifest());
        if (hadManifest) {
            QFile f(BuildManifest());
            if (f.open(QIODevice::WriteOnly))
                f.write(found);
        }
    });

    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    const TRunResult installed = RunCommand(QStringLiteral(QV_CMAKE_COMMAND),
                                            {QStringLiteral("--install"), BuildDir(), QStringLiteral("--prefix"), user.path()});
    ASSERT_EQ(installed.code, 0) << qPrintable(installed.output);
    const QByteArray usersList = ReadBytes(BuildManifest());
    ASSERT_TRUE(usersList.contains(user.path().toUtf8() + "/bin/quarvelink"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_FALSE(Install(dir).isEmpty());
    EXPECT_EQ(ReadBytes(BuildManifest()), usersList);
    EXPECT_TRUE(ReadBytes(OwnManifest(dir)).contains(dir.path().toUtf8() + "/prefix/bin/quarvelink"));

    const QString uninstall = QStringLiteral(QV_SOURCE_DIR "/scripts/uninstall");
    const TRunResult removed = RunCommand(uninstall, {BuildDir()});
    EXPECT_EQ(removed.code, 0) << qPrintable(removed.output);
    EXPECT_FALSE(QFileInfo::exists(user.path() + QStringLiteral("/bin/quarvelink")));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/prefix/bin/quarvelink")));

    const TRunResult again = RunCommand(uninstall, {BuildDir()});
    EXPECT_NE(again.code, 0) << qPrintable(again.output);
    EXPECT_TRUE(again.output.contains(QStringLiteral("nothing was removed"))) << qPrintable(again.output);
}

TEST(Install, InstalledProgramFindsItsDataOpensAPhotoAndShowsItsIcon)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prefix = Install(dir);
    ASSERT_FALSE(prefix.isEmpty());
    const QString data = prefix + QStringLiteral("/share/quarvelink");
    const auto before = Snapshot(data);

    qvtest::PrepareProgramRun();
    const QString photo = QDir(qvtest::TestHome()).filePath(QStringLiteral("holiday.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(photo));

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(prefix + QStringLiteral("/bin/quarvelink"), {photo});
    ASSERT_TRUE(program.waitForStarted(30000));
    const QString opened = QStringLiteral("EventName=Открыть фото\r\nValue1=Проводник");
    // A whole program starts: on a loaded machine that takes long, so the
    // wait ends on the log line (or the program's end).
    (void)QTest::qWaitFor([&] { return ReadLogs().contains(opened) || program.state() == QProcess::NotRunning; },
                          120000);
    EXPECT_TRUE(ReadLogs().contains(opened)) << qPrintable(ReadLogs());

    std::map<int, QImage> icons;
    (void)QTest::qWaitFor(
        [&] {
            for (const QString& w : qvtest::VisibleWindowsOf(program.processId())) {
                icons = WindowIcons(w);
                if (!icons.empty())
                    return true;
            }
            return program.state() == QProcess::NotRunning;
        },
        60000);
    program.kill();
    program.waitForFinished(10000);

    // The window's icon is ours, every size the data generator drew.
    ASSERT_FALSE(icons.empty()) << "the window hands the window manager no icon";
    for (int size : kProgramIconSizes) {
        if (!icons.count(size)) {
            QStringList shown;
            for (const auto& [w, i] : icons)
                shown << QString::number(w);
            FAIL() << "no " << size << " icon among " << qPrintable(shown.join(QLatin1Char(' ')));
        }
        const QImage drawn =
            QImage(prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/quarvelink.png").arg(size))
                .convertToFormat(QImage::Format_ARGB32);
        const QImage& shown = icons[size];
        int worst = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb a = drawn.pixel(x, y), b = shown.pixel(x, y);
                if (qAlpha(a) == 0 && qAlpha(b) == 0)
                    continue;
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 2) << size;
    }

    // An installed program's data folder is not its to change (it may be the
    // system's): the run left it as it was.
    EXPECT_TRUE(Snapshot(data) == before);
}

}  // namespace
