#include "automation/MacroFile.h"

#include <QRegularExpression>

#include "automation/MacroParams.h"
#include "platform/fs/SafeFile.h"
#include "platform/text/Encoding.h"

namespace {

const QString kId = QStringLiteral("ID=");
const QString kParams = QStringLiteral(";PARAMS=");
const QString kChecked = QStringLiteral(";CHECKED=");

// A macro holds a few hundred lines at most (curves take the longest);
// anything far larger is not a macro.
constexpr qint64 kMaxMacroFileBytes = 4 * 1024 * 1024;

bool ParseStepLine(const QString& line, const QString& appDir, TMacroFileStep& step)
{
    if (!line.contains(kId) || !line.contains(kParams))
        return false;
    const qsizetype paramsAt = line.indexOf(kParams);
    if (paramsAt < kId.size())
        return false;
    bool ok = false;
    const int id = line.mid(kId.size(), paramsAt - kId.size()).toInt(&ok);
    if (!ok || id == -1)
        return false;

    const qsizetype paramsStart = paramsAt + kParams.size();
    // The last marker is the step's own: a free-text parameter may hold the same characters.
    const qsizetype checkedAt = line.lastIndexOf(kChecked);
    QString params;
    bool checked = true;
    if (checkedAt >= paramsStart) {
        params = line.mid(paramsStart, checkedAt - paramsStart);
        bool value = true;
        if (ParseMacroBool(line.mid(checkedAt + kChecked.size()), value))
            checked = value;
    } else {
        params = line.mid(paramsStart);
    }
    // The folder goes in as a piece holds it, so the pieces read back the folder.
    if (!appDir.isEmpty())
        params.replace(kMacroAppDirMark, EscapeMacroPiece(appDir), Qt::CaseInsensitive);
    step.id = id;
    step.params = params;
    step.checked = checked;
    return true;
}

}  // namespace

TMacroFileData ParseMacroText(const QString& text, const QString& appDir)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = text.split(lineBreak);
    TMacroFileData data;
    if (lines.isEmpty())
        return data;
    bool ok = false;
    const int icon = lines.front().trimmed().toInt(&ok);
    data.icon = ok ? icon : 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        TMacroFileStep step;
        if (ParseStepLine(lines[i], appDir, step))
            data.steps.push_back(step);
    }
    return data;
}

QString FormatMacroStepLine(const TMacroFileStep& step)
{
    return kId + QString::number(step.id) + kParams + step.params + kChecked +
           (step.checked ? QStringLiteral("True") : QStringLiteral("False"));
}

QByteArray FormatMacroFile(const TMacroFileData& data, const QString& appDir)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QString text = QString::number(data.icon) + QStringLiteral("\r\n");
    for (TMacroFileStep step : data.steps) {
        step.params.replace(lineBreak, kMacroLineBreak);
        // The data folder is written as a mark, so the paths stay valid when the
        // folder moves to another user or machine. Paths are case-sensitive here.
        if (!appDir.isEmpty()) {
            const QString escaped = EscapeMacroPiece(appDir);
            if (escaped != appDir)
                step.params.replace(escaped, kMacroAppDirMark, Qt::CaseSensitive);
            step.params.replace(appDir, kMacroAppDirMark, Qt::CaseSensitive);
        }
        // The writers escape their texts; whatever the code page still
        // cannot hold is escaped here rather than lost as "?".
        step.params = EscapeMacroUnencodable(step.params);
        text += FormatMacroStepLine(step) + QStringLiteral("\r\n");
    }
    return EncodeCp1251(text);
}

bool ReadMacroFile(const QString& path, const QString& appDir, TMacroFileData& out, QString* error)
{
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes, kMaxMacroFileBytes, error))
        return false;
    if (bytes.contains('\0')) {
        if (error)
            *error = QStringLiteral("not a text file");
        return false;
    }
    out = ParseMacroText(DecodeCp1251(bytes), appDir);
    return true;
}
