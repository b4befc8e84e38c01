#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <vector>

#include "online/notices/QovEventsButton.h"
#include "online/prompts/PromptSettings.h"
#include "platform/dialogs/ExecDialog.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"

namespace promptstest {

// A value of the program key: an invalid QVariant removes it; QDateTime
// values are written as the registry's dates.
inline void SetValue(const QString& name, const QVariant& value)
{
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    if (!value.isValid())
        reg.DeleteValue(name);
    else if (value.typeId() == QMetaType::QDateTime)
        WriteRegDateTime(reg, name, value.toDateTime());
    else if (value.typeId() == QMetaType::Bool)
        reg.WriteBool(name, value.toBool());
    else if (value.typeId() == QMetaType::Int)
        reg.WriteInteger(name, value.toInt());
    else
        reg.WriteString(name, value.toString());
}

inline bool HasValue(const QString& name)
{
    TRegistry reg;
    return OpenProgramRegistryKey(&reg) && reg.ValueExists(name);
}

inline QDateTime DateValue(const QString& name)
{
    TRegistry reg;
    QDateTime value;
    if (!OpenProgramRegistryKey(&reg) || !ReadRegDateTime(reg, name, value))
        return {};
    return value;
}

inline int IntValue(const QString& name, int fallback = -999)
{
    TRegistry reg;
    if (!OpenProgramRegistryKey(&reg) || !reg.ValueExists(name))
        return fallback;
    return reg.ReadInteger(name);
}

// The clock of the schedules stands still at a chosen moment while it lives;
// links are caught instead of opened.
class PromptWorld {
public:
    PromptWorld()
    {
        SetPromptClock([this] { return now; });
        SetEventLinkOpener([this](const QUrl& url) { opened << url.toString(); });
    }
    ~PromptWorld()
    {
        SetPromptClock({});
        SetEventLinkOpener({});
        SetModalShowHook({});
    }
    QDateTime now{QDate(2026, 3, 10), QTime(12, 0)};
    QStringList opened;
};

inline QByteArray Utf16Le(const QString& text, bool mark = true)
{
    QByteArray bytes;
    if (mark)
        bytes.append("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// A news picture: two coloured halves, left and right.
inline QByteArray NewsPng(int w = 200, int h = 100, QColor left = QColor(200, 40, 40), QColor right = QColor(40, 40, 200))
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(left);
    QPainter(&image).fillRect(w / 2, 0, w - w / 2, h, right);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// "name=value" lines joined by CR LF.
inline QString NewsText(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

}  // namespace promptstest
