// Lays the open fonts the program asks for by name into Resources/Fonts,
// copied from the installed Debian packages together with their licences
// (scripts/setup installs them). The first-run form's label uses
// "Roboto Medium". A machine without the package gets no fonts: the folder
// is optional and the program falls back to the system's faces.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "tools/datagen/Generators.h"

namespace {

bool CopyReplacing(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

bool WriteFonts(const QString& programDir)
{
    const QString fonts = QDir(programDir).filePath(QStringLiteral("Resources/Fonts")) + QLatin1Char('/');
    const QString roboto = QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/");
    const struct {
        QString from, to;
    } files[] = {
        {roboto + QStringLiteral("Roboto-Medium.ttf"), QStringLiteral("Roboto-Medium.ttf")},
        {roboto + QStringLiteral("Roboto-Regular.ttf"), QStringLiteral("Roboto-Regular.ttf")},
        {QStringLiteral("/usr/share/doc/fonts-roboto-unhinted/copyright"), QStringLiteral("Roboto-COPYRIGHT.txt")},
        {QStringLiteral("/usr/share/common-licenses/Apache-2.0"), QStringLiteral("Roboto-LICENSE-Apache-2.0.txt")},
    };
    for (const auto& f : files) {
        if (!QFileInfo(f.from).isFile()) {
            std::fprintf(stderr, "datagen: %s is missing (package fonts-roboto-unhinted); no program fonts laid\n",
                         qPrintable(f.from));
            return true;
        }
    }
    if (!QDir().mkpath(fonts)) {
        std::fprintf(stderr, "datagen: cannot create %s\n", qPrintable(fonts));
        return false;
    }
    bool ok = true;
    for (const auto& f : files)
        ok &= CopyReplacing(f.from, fonts + f.to);
    return ok;
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"program fonts", &WriteFonts});

}  // namespace
