// Writes what the format table gives the files outside the program:
//   quarvelink_formatinfo desktop IN OUT   the desktop entry IN with its
//                                          MimeType made from the table
//   quarvelink_formatinfo readme           the README's format table and
//                                          where each format keeps its metadata
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

#include "platform/imagesuite/FormatTable.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QLatin1String("readme")) {
        std::fputs(ReadmeFormatTable().toUtf8().constData(), stdout);
        std::fputs("\n", stdout);
        std::fputs(ReadmeMetadataPlacesTable().toUtf8().constData(), stdout);
        return 0;
    }
    if (args.size() == 4 && args[1] == QLatin1String("desktop")) {
        QFile in(args[2]);
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(args[2]));
            return 1;
        }
        QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
        bool replaced = false;
        for (QString& line : lines)
            if (line.startsWith(QLatin1String("MimeType="))) {
                line = QStringLiteral("MimeType=") + DesktopMimeTypes();
                replaced = true;
            }
        if (!replaced) {
            std::fprintf(stderr, "%s has no MimeType line\n", qPrintable(args[2]));
            return 1;
        }
        QSaveFile out(args[3]);
        if (!out.open(QIODevice::WriteOnly) || out.write(lines.join(QLatin1Char('\n')).toUtf8()) < 0 ||
            !out.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args[3]));
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: %s desktop IN OUT | readme\n", argc > 0 ? argv[0] : "quarvelink_formatinfo");
    return 2;
}
