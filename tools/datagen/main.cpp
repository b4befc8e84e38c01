// Lays the program folder's data beside the executable:
//   quarvelink_datagen <source data folder> <program folder>
// Text files under data/ are copied as they are; generated files are written
// by the generators registered in this program.
#include <QGuiApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "tools/datagen/Generators.h"

namespace {

bool CopyTree(const QString& from, const QString& to)
{
    bool ok = true;
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        const QString dst = to + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(dst).absolutePath());
        QFile::remove(dst);
        if (!QFile::copy(src, dst)) {
            std::fprintf(stderr, "datagen: cannot copy %s\n", qPrintable(rel));
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // A GUI application (offscreen in the build) gives the text styles' previews their fonts.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: quarvelink_datagen <data folder> <program folder>\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(target);
    bool ok = CopyTree(source, target);
    for (const DataGenerator& g : DataGenerators()) {
        if (!g.run(target)) {
            std::fprintf(stderr, "datagen: %s failed\n", g.name);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
