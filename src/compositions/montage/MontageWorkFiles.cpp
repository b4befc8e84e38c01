/*
 * Finds, names and deletes the montage's work files, and reads pictures into bitmaps set to blend.
 */
#include "compositions/montage/MontageWorkFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/userdata/UserDataPath.h"

QString MontageWorkFolder() { return GetUserDataPath(QStringLiteral("PreviewImgMontage\\")); }

void DeleteMontageWorkFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QFileInfo info(folder);
    // The link test comes first because isDir follows links and would answer for the target.
    if (info.isSymLink()) {
        QFile::remove(info.absoluteFilePath());
        return;
    }
    if (info.isDir())
        QDir(folder).removeRecursively();
}

QString FirstFreeWorkName(const QString& folder, const QString& base, const QString& ext)
{
    for (int n = 0;; ++n) {
        const QString name = folder + base + QString::number(n) + ext;
        // exists() follows links and denies a dangling one, hence the second test. The name is not
        // reserved: until a file is created, the next call returns it again.
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
}

bool LoadMontagePicture(const QString& path, TBitmap32& out, QString* error)
{
    // The suite reads by content, so a work file's name never misleads it.
    TBitmap32 loaded;
    // Loading into a local leaves out untouched on failure.
    if (!LoadImageFile32(path, loaded, nullptr, error, TImageLoadOptions{}))
        return false;
    loaded.SetDrawMode(TDrawMode::dmBlend);
    out = std::move(loaded);
    return true;
}
