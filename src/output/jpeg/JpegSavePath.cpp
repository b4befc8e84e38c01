/*
 * Alternates between the save dialog and the replace question until the user settles on a path or
 * cancels the dialog.
 */
#include "output/jpeg/JpegSavePath.h"

#include <QFileInfo>

#include "document/save/SaveTarget.h"
#include "platform/dialogs/Dialogs.h"

QString AskJpegSavePath(QWidget* parent, const QString& caption, QString dir, QString proposed, const QString& filter)
{
    for (;;) {
        int index = 0;
        const QString chosen = GetSaveFileName(parent, caption, dir, proposed, filter, &index);
        if (chosen.isEmpty())
            return {};
        const QFileInfo info(chosen);
        // completeBaseName drops only the last suffix: a.b.png becomes a.b.jpg, while a name
        // without one is kept whole.
        const QString path = info.absolutePath() + QLatin1Char('/') +
                             (info.suffix().isEmpty() ? info.fileName() : info.completeBaseName()) +
                             QStringLiteral(".jpg");
        if (ConfirmReplaceFile(parent, path))
            return path;
        // A refused replacement reopens the dialog on that same folder and .jpg name.
        dir = QFileInfo(path).absolutePath();
        proposed = QFileInfo(path).fileName();
    }
}
