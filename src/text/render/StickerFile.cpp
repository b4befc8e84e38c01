/*
 * Loads a sticker definition from a project file into TStickerCreator and turns the names it holds
 * into paths inside the program's folders. LoadXMLSticker checks the file first and returns false
 * before it has written a field, so a refused file leaves the earlier definition in place. The
 * same path lookup that callers use also decides, during loading, whether a named image exists or
 * the default name replaces it.
 */
#include "text/render/StickerFile.h"

#include <QApplication>
#include <QFileInfo>

#include <climits>

#include "platform/dialogs/Dialogs.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "shell/project/ProjectFile.h"

namespace {

// folder + name when the folder exists and holds a regular file of that
// name, else empty. Names that would leave the folder are not followed.
QString FileInProgramFolder(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String("..") || name == QLatin1String("."))
        return QString();
    // No separator is put between the two, so ProgramDir has to end with one.
    const QString dir = ProgramDir + folder + QLatin1Char('/');
    if (!QFileInfo(dir).isDir())
        return QString();
    const QString path = dir + name;
    return QFileInfo(path).isFile() ? path : QString();
}

void RestoreCursor()
{
    // Override cursors form a stack, so one call would only uncover the previous one; the loop
    // also drops those set by callers. The cast fails without a widget application, and the stack
    // is then left alone.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

void ReportUnreadable(const QString& fileName, QWidget* parent)
{
    RestoreCursor();
    MessageBox(parent, MSG_FILE_NOT_OPEN + QStringLiteral("\n") + QFileInfo(fileName).fileName(), CAPTION_ATTENTION,
               MB_OK | MB_ICONERROR);
}

}  // namespace

// The disk is asked on every call, and an empty result means that no such file is there now.
QString TStickerCreator::TextureFullFileName() const { return FileInProgramFolder(QStringLiteral("Textures"), TextureFileName); }

QString TStickerCreator::PictureFullFileName() const { return FileInProgramFolder(QStringLiteral("Sticker"), PictureFileName); }

QString TStickerCreator::StickerFullFileName() const
{
    return FileInProgramFolder(QStringLiteral("Sticker"), StickerFileName);
}

int TStickerCreator::TexturePercent() const
{
    // The loader stores the number as read and the limits apply here: 0 gives 1 and 25 gives 10.
    if (m_texturePercent < 2)
        return 1;
    return m_texturePercent > 10 ? 10 : m_texturePercent;
}

bool TStickerCreator::LoadXMLSticker(const QString& fileName, QWidget* parent)
{
    const QFileInfo info(fileName);
    // A missing file is refused silently, whereas one that exists but cannot be read is reported
    // to the user.
    if (fileName.isEmpty() || !info.exists())
        return false;
    // Only a regular file of a sensible size is read: a device or a pipe
    // could block, a huge file is no definition.
    if (!info.isFile() || info.size() > MaxStickerFileBytes) {
        ReportUnreadable(fileName, parent);
        return false;
    }
    TProjectFile pf;
    pf.SetFileName(fileName);
    // Only project file errors become a message; any other exception goes on to the caller.
    try {
        pf.OpenFile(true);
    } catch (const EProjectFileError&) {
        ReportUnreadable(fileName, parent);
        return false;
    }
    TElementDocXML* root = pf.GetRoot();
    if (!root) {
        // A container whose document holds nothing readable is damaged too.
        ReportUnreadable(fileName, parent);
        return false;
    }
    // Without a Sticker element the settings are read from the root itself.
    TElementDocXML* e = pf.GetElementXML(QStringLiteral("Sticker"), nullptr);
    if (!e)
        e = root;

    // A number beyond int yields the default instead of being cut: 4294967396 would otherwise turn
    // into 100.
    auto readInt = [&](const char* key, int def) {
        const qint64 v = pf.ReadInteger(e, QLatin1String(key), def);
        return v < INT_MIN || v > INT_MAX ? def : int(v);
    };
    m_offsetLeft = readInt("StickerOffsetLeft", 100);
    m_offsetRight = readInt("StickerOffsetRight", 100);
    m_offsetTop = readInt("StickerOffsetTop", 100);
    m_offsetBottom = readInt("StickerOffsetBottom", 100);
    const int type = readInt("StickerType", 1);
    // An absent type reads as 1, but a number outside 0..3 becomes sttyNone.
    StickerType = type >= 0 && type <= 3 ? TStickerType(type) : sttyNone;
    // Only the fields of the current type are read; those of the other type keep what an earlier
    // load left in them.
    if (StickerType == sttyTexture) {
        // The member has to be set before the check, because TextureFullFileName reads it.
        TextureFileName = pf.ReadString(e, QStringLiteral("TextureFileName"), QStringLiteral("1.jpg"));
        // A texture the program folder does not hold: the default one.
        if (TextureFullFileName().isEmpty())
            TextureFileName = QStringLiteral("1.jpg");
        m_texturePercent = readInt("TexturePercent", 2);
    } else if (StickerType == sttyPicture) {
        PictureFileName = pf.ReadString(e, QStringLiteral("PictureFileName"), QStringLiteral("1.jpg"));
        if (PictureFullFileName().isEmpty())
            PictureFileName = QStringLiteral("1.jpg");
        m_pictureLeft = readInt("PicturePXLeft", 100);
        m_pictureRight = readInt("PicturePXRight", 100);
        PicturePXLeftTxt = readInt("PicturePXLeftTxt", 100);
        PicturePXRightTxt = readInt("PicturePXRightTxt", 100);
        PicturePXTopTxt = readInt("PicturePXTopTxt", 100);
        PicturePXBottomTxt = readInt("PicturePXBottomTxt", 100);
        const int centre = readInt("PictureCentreType", 1);
        PictureCentreType = centre >= 0 && centre <= 2 ? TStickerPictureCentreType(centre) : spctNone;
        PictureMainWidth = readInt("PictureMainWidth", 0);
        PictureMainHeight = readInt("PictureMainHeight", 0);
    }
    // Set after the last field is read; a later load that fails does not clear it.
    Loaded = true;
    pf.CloseFile();
    return true;
}
