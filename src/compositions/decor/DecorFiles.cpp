/*
 * Finds and loads the pictures the decorations are made from. Frame tiles and masks are both
 * listed through PicturesIn, which reads one folder of the user data path and sorts it. A mask
 * category index first becomes a folder name, and an index out of range ends in an empty list.
 * Nothing is cached, so each listing reads the folder again.
 */
#include "compositions/decor/DecorFiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "platform/text/NaturalCompare.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/userdata/UserDataPath.h"

namespace {

QStringList PicturesIn(const QString& folder)
{
    // QDir takes an empty path as the current directory, so without this check an empty name would
    // list whatever lies there.
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    QStringList files;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::NoSort))
        if (info.isFile() && IsOpenableImageName(info.fileName()))
            files << info.absoluteFilePath();
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        const int c = NaturalCompare(QFileInfo(a).fileName(), QFileInfo(b).fileName());
        // Names that compare equal fall back to the full path, because the directory is read
        // unsorted and std::sort does not keep ties in order.
        return c != 0 ? c < 0 : a < b;
    });
    return files;
}

}  // namespace

QStringList FrameTileFiles() { return PicturesIn(GetUserDataPath(QStringLiteral("SFrames/"))); }

QString MaskCategoryFolder(int category)
{
    static const char* const names[kMaskCategoryCount] = {"Прямоугольная", "Закруглённая", "Сложная форма",
                                                          "Стилизация"};
    if (category < 0 || category >= kMaskCategoryCount)
        return QString();
    return QString::fromUtf8(names[category]);
}

QStringList MaskCategoryCaptions()
{
    QStringList captions;
    for (int i = 0; i < kMaskCategoryCount; ++i)
        captions << MaskCategoryFolder(i);
    return captions;
}

QStringList MaskFiles(int category)
{
    const QString name = MaskCategoryFolder(category);
    if (name.isEmpty())
        return {};
    return PicturesIn(GetUserDataPath(QStringLiteral("Masks/") + name + QLatin1Char('/')));
}

bool LoadDecorPicture(const QString& path, TBitmap32& out, QString* error)
{
    QString why;
    TBitmap32 loaded;
    if (!path.isEmpty() && LoadImageFile32(path, loaded, nullptr, &why, TImageLoadOptions{}) && !loaded.Empty()) {
        // out is written only after a full load, so on failure the caller's bitmap keeps what it
        // held.
        out = std::move(loaded);
        return true;
    }
    if (error)
        *error = QStringLiteral("Невозможно открыть файл.\n%1").arg(QDir::toNativeSeparators(path));
    return false;
}
