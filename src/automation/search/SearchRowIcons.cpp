#include "automation/search/SearchRowIcons.h"

#include <QImage>

#include "automation/SearchFunctionManager.h"
#include "automation/dispatch/FunctionTable.h"
#include "automation/panel/MacrosIcons.h"
#include "shell/Globals.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/TImageList.h"
#include "shell/mainform/TMainForm.h"

namespace {

constexpr int kIconSize = 16;
// The icon table's index that stands for "no picture at the left".
constexpr int kNoIcon = 2;

QPixmap Fit(const QPixmap& picture)
{
    if (picture.isNull() || (picture.width() == kIconSize && picture.height() == kIconSize))
        return picture;
    return picture.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The crop tool and the retouching brushes show their tool buttons' pictures.
bool IsToolFunction(int id) { return id == 3042 || (id >= 6010 && id <= 6110 && id % 10 == 0); }

QPixmap ToolIcon(int id)
{
    const TFunctionRow* row = FindFunctionRow(id);
    // Crop (and 6110, which shares its picture) has a menu item, not a button, in the table.
    const QString button = (row && row->kind == TFunctionRowKind::Brush) ? QString::fromLatin1(row->control)
                                                                         : QStringLiteral("BtCrop");
    auto* b = MainForm ? MainForm->findChild<TImageButtonIndex*>(button) : nullptr;
    if (!b || !b->ImagesNormal())
        return {};
    return Fit(b->ImagesNormal()->GetIcon(b->ImageIndexNormal()));
}

// Kept as an image: a pixmap must not outlive the application object.
const QImage& SmallList()
{
    static QImage strip;
    if (strip.isNull())
        strip.load(ProgramDir + QStringLiteral("Resources/Images/Search/SmallList.png"));
    return strip;
}

QPixmap FunctionIcon(int index)
{
    const QImage& strip = SmallList();
    if (strip.isNull() || (index + 1) * strip.height() > strip.width())
        return {};
    return Fit(QPixmap::fromImage(strip.copy(index * strip.height(), 0, strip.height(), strip.height())));
}

}  // namespace

const QPixmap& SearchMark(int index)
{
    static QPixmap marks[3];
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        for (int i = 0; i < 3; ++i)
            marks[i].load(ProgramDir + QStringLiteral("Resources/Images/Search/Mark%1.png").arg(i));
    }
    return marks[index];
}

QPixmap SearchRowIcon(const TSearchFunctionManager& manager, int functionId)
{
    const TSearchFunction* f = manager.GetFunctionByID(functionId);
    if (f && f->IsMacros)
        return Fit(MacrosIcon(f->IconNumber, kIconSize));
    if (IsToolFunction(functionId)) {
        const QPixmap tool = ToolIcon(functionId);
        if (!tool.isNull())
            return tool;
    }
    const int index = manager.GetIconIndexByFunctionID(functionId);
    if (index == kNoIcon)
        return {};
    QPixmap icon = index >= 0 && !IsToolFunction(functionId) ? FunctionIcon(index) : QPixmap();
    // A picture that is missing falls back to the default function mark.
    return icon.isNull() ? SearchMark(0) : icon;
}
