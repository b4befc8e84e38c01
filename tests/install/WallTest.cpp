// The wall between the editor and the libraries that parse file bytes and
// are weak on hostile files (docs/ARCHITECTURE.md, "Which decoders run
// where"): the built editor loads none of them, not even through another
// library; the helper process beside it loads them.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include "platform/rawproc/RawWire.h"
#include "support/TestEnv.h"

namespace {

// The shared libraries the dynamic linker loads for a program, by name
// (ldd lists those that libraries load in turn too).
QStringList LoadedLibraries(const QString& program)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    EXPECT_TRUE(ldd.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(ldd.exitCode(), 0) << ldd.readAllStandardError().toStdString();
    QStringList names;
    for (const QString& line : QString::fromLocal8Bit(ldd.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString name = line.trimmed().section(QLatin1Char(' '), 0, 0);
        if (!name.isEmpty())
            names << QFileInfo(name).fileName();
    }
    return names;
}

bool Loads(const QStringList& libraries, const QString& prefix)
{
    for (const QString& l : libraries)
        if (l.startsWith(prefix + QLatin1Char('.')) || l.startsWith(prefix + QLatin1Char('-')) ||
            l.startsWith(prefix + QLatin1Char('_')))
            return true;
    return false;
}

// The libraries behind the wall, by the names of their files.
const char* const kBehindTheWall[] = {
    "libexiv2",  // the metadata library
    "libraw",    // the camera RAW library
    "libwmf",    // the WMF library
    "libwmflite",
    "libemf2svg",  // the EMF library
    "libuemf",
};

}  // namespace

TEST(Wall, TheEditorLoadsNoneOfTheLibrariesBehindTheWall)
{
    const QString editor = qvtest::BuiltProgramDir() + QStringLiteral("quarvelink");
    ASSERT_TRUE(QFileInfo(editor).isExecutable()) << editor.toStdString();
    const QStringList loaded = LoadedLibraries(editor);
    ASSERT_FALSE(loaded.isEmpty());
    for (const char* library : kBehindTheWall)
        EXPECT_FALSE(Loads(loaded, QLatin1String(library))) << library << " in " << loaded.join(' ').toStdString();
}

TEST(Wall, TheHelperLoadsThem)
{
    const QString helper = qvtest::BuiltProgramDir() + QLatin1String(rawwire::kDecoderProgramName);
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();
    const QStringList loaded = LoadedLibraries(helper);
    for (const char* library : kBehindTheWall)
        EXPECT_TRUE(Loads(loaded, QLatin1String(library))) << library << " not in " << loaded.join(' ').toStdString();
    // The helper links nothing of the editor's toolkit.
    EXPECT_FALSE(Loads(loaded, QStringLiteral("libQt6Core"))) << loaded.join(' ').toStdString();
}
