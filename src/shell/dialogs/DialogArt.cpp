/*
 * Loads a dialog picture by name, checking the file and its declared size before any pixels are
 * decoded; each failed check gives an empty pixmap.
 */
#include "shell/dialogs/DialogArt.h"

#include <QFileInfo>
#include <QImageReader>

#include "shell/Globals.h"
#include "platform/imagesuite/ImageIO.h"

QPixmap DialogArt(const QString& name)
{
    const QString path = ProgramDir + QStringLiteral("Data/Dialogs/") + name + QStringLiteral(".png");
    // Our own small pictures: a regular file of modest size only.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > 4 * 1024 * 1024 || !PngFileChunkLengthsFit(path))
        return {};
    QImageReader reader(path, "PNG");
    // size() comes from the PNG header, so an oversized picture is refused before memory is taken
    // for it.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 2000 || size.height() > 2000)
        return {};
    return QPixmap::fromImage(reader.read());
}
