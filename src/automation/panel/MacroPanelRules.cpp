#include "automation/panel/MacroPanelRules.h"

#include <QFileInfo>

#include <algorithm>

#include "automation/MacroNames.h"
#include "automation/MacroTexts.h"
#include "automation/MacrosManager.h"

namespace {

// In the order the name box removes them from a changed text.
constexpr char16_t kFilteredChars[] = {u'\\', u'/', u':', u'*', u'"', u'?', u'|', u'<', u'>'};

}  // namespace

bool IsMacrosNameFilteredChar(QChar c)
{
    return std::find(std::begin(kFilteredChars), std::end(kFilteredChars), c.unicode()) != std::end(kFilteredChars);
}

QString FilterMacrosNameChars(const QString& text)
{
    QString result = text;
    for (const char16_t c : kFilteredChars)
        result.remove(QChar(c));
    return result;
}

QString ProposeNewMacrosName(const TMacrosCategory* category, const QString& baseName)
{
    auto taken = [category](const QString& name) {
        if (!category)
            return false;
        return std::any_of(category->Macroses.begin(), category->Macroses.end(),
                           [&name](const auto& m) { return m->Name == name; });
    };
    if (!taken(baseName))
        return baseName;
    for (int n = 2;; ++n) {
        const QString candidate = baseName + QLatin1Char(' ') + QString::number(n);
        if (!taken(candidate))
            return candidate;
    }
}

int RowAfterListing(bool sameCategory, int previousRow, int rowCount)
{
    if (rowCount <= 0)
        return -1;
    if (!sameCategory)
        return 0;
    return std::clamp(previousRow, 0, rowCount - 1);
}

int MacrosIconIndex(int iconNumber)
{
    return iconNumber >= 0 && iconNumber < kMacrosIconCount ? iconNumber : 0;
}

TMacrosNameCheck CheckMacrosFileName(const QString& folder, const QString& name, const QString& ownFile,
                                     QString* message)
{
    auto refuse = [message](TMacrosNameCheck result, const QString& text) {
        if (message)
            *message = text;
        return result;
    };
    if (name.isEmpty())
        return refuse(TMacrosNameCheck::Empty, MacroText("MSG_NEW_MACROS_NO_NAME"));
    // The name becomes a file name: no separators, no "..", nothing the file
    // system refuses.
    QString reason;
    if (!CheckMacrosName(name, &reason))
        return refuse(TMacrosNameCheck::Refused, reason);
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".txt");
    // Exact comparison: on a file system that tells letter case apart, a
    // case-only rename is a new, free name.
    const bool own = !ownFile.isEmpty() && QFileInfo(file).absoluteFilePath() == QFileInfo(ownFile).absoluteFilePath();
    if (QFileInfo::exists(file) && !own)
        return refuse(TMacrosNameCheck::Taken, MacroText("MSG_NEW_MACROS_EXIST"));
    return TMacrosNameCheck::Ok;
}
