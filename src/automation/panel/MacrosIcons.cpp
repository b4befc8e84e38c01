#include "automation/panel/MacrosIcons.h"

#include <QHash>
#include <QImage>
#include <QList>

#include "automation/MacrosManager.h"
#include "automation/panel/MacroPanelRules.h"
#include "shell/Globals.h"

namespace {

QString MacrosPictureFolder()
{
    return ProgramDir + QStringLiteral("Resources/Images/Macros/");
}

// Kept as images: a pixmap must not outlive the application object.
const QList<QImage>& IconList(int size)
{
    static QHash<int, QList<QImage>> lists;
    auto it = lists.find(size);
    if (it != lists.end())
        return *it;
    static const QList<QImage> none;
    QList<QImage> icons;
    const QImage strip(MacrosPictureFolder() + QStringLiteral("MacrosIcons%1.png").arg(size));
    if (!strip.isNull() && strip.height() == size)
        for (int i = 0; i < kMacrosIconCount && (i + 1) * size <= strip.width(); ++i)
            icons.append(strip.copy(i * size, 0, size, size));
    if (icons.isEmpty())
        return none;  // not cached: the program folder may not be known yet
    return *lists.insert(size, icons);
}

}  // namespace

QPixmap MacrosIcon(int iconNumber, int size)
{
    const QList<QImage>& icons = IconList(size == 32 ? 32 : 16);
    const int index = MacrosIconIndex(iconNumber);
    return index < icons.size() ? QPixmap::fromImage(icons.at(index)) : QPixmap();
}

int MacrosIconCountLoaded(int size)
{
    return int(IconList(size == 32 ? 32 : 16).size());
}

QIcon MacrosButtonIcon(const char* name)
{
    return QIcon(MacrosPictureFolder() + QLatin1String(name) + QStringLiteral(".png"));
}
