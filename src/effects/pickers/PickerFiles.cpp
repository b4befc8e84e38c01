#include "effects/pickers/PickerFiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "platform/imagesuite/ImageIO.h"
#include "platform/text/NaturalCompare.h"
#include "shell/Globals.h"

QStringList ListPictureFiles(const QString& folder)
{
    QStringList out;
    if (folder.isEmpty())
        return out;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        if (!info.isFile())
            continue;
        const QString name = info.fileName();
        if (!IsOpenableImageName(name) || ImageFormatFromName(name) == TImageFileFormat::CameraRaw)
            continue;
        out << info.absoluteFilePath();
    }
    // Names a person reads as equal ("1.jpg", "01.jpg") keep one order too.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        const int c = NaturalCompare(QFileInfo(a).fileName(), QFileInfo(b).fileName());
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

QString ProgramTexturesFolder(const QString& programDir)
{
    // The folder the program found at start-up, where it has been set.
    QString dir = !programDir.isEmpty() ? programDir : !ProgramDir.isEmpty() ? ProgramDir : DetectProgramDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("Textures/");
}

QStringList ProgramTextureFiles(const QString& programDir) { return ListPictureFiles(ProgramTexturesFolder(programDir)); }

QString ProgramTextureFile(int index, const QString& programDir)
{
    const QStringList files = ProgramTextureFiles(programDir);
    return index >= 0 && index < files.size() ? files[index] : QString();
}

QString TextureTitle(const QString& file)
{
    static const struct {
        const char* file;
        const char* title;
    } titles[] = {
        {"Paper", "Бумага"},  {"Canvas", "Холст"}, {"Wood", "Дерево"}, {"Marble", "Мрамор"},
        {"Fabric", "Ткань"},  {"Denim", "Джинсовая ткань"}, {"Brick", "Кирпич"}, {"Stone", "Камень"},
        {"Sand", "Песок"},    {"Leather", "Кожа"}, {"Cork", "Пробка"}, {"Linen", "Лён"},
    };
    const QString base = QFileInfo(file).completeBaseName();
    for (const auto& t : titles)
        if (base.compare(QLatin1String(t.file), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(t.title);
    return {};
}
