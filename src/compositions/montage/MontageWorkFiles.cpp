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
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
}

namespace {

TImageFileFormat FormatByContent(const QString& path)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return TImageFileFormat::Unknown;
    const QByteArray h = f.read(8);
    if (h.startsWith("\xFF\xD8\xFF"))
        return TImageFileFormat::Jpeg;
    if (h.startsWith("\x89PNG"))
        return TImageFileFormat::Png;
    if (h.startsWith("BM"))
        return TImageFileFormat::Bmp;
    if (h.startsWith("II*") || h.startsWith("MM\0*"))
        return TImageFileFormat::Tiff;
    if (h.startsWith("GIF8"))
        return TImageFileFormat::Gif;
    if (h.startsWith("8BPS"))
        return TImageFileFormat::Psd;
    return TImageFileFormat::Unknown;
}

}  // namespace

bool LoadMontagePicture(const QString& path, TBitmap32& out, QString* error)
{
    TImageLoadOptions options;
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        options.ForceFormat = FormatByContent(path);
    TBitmap32 loaded;
    if (!LoadImageFile32(path, loaded, nullptr, error, options))
        return false;
    loaded.SetDrawMode(TDrawMode::dmBlend);
    out = std::move(loaded);
    return true;
}
