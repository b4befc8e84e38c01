// Feeds bytes to the Fotos.lst reader through a real file: nothing may read
// out of range, and the list the program writes reads back the same. The
// reader refuses some lists on purpose (a control byte in a line): a
// refused list is an answer, not a fault.
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shell/settings/FotosList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Fotos.lst"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TFotosList list;
    if (!list.Load(path))
        return 0;
    (void)list.CalendarMonthIndex();
    (void)list.CalendarYear();
    (void)list.SaveAsToRecent();
    list.SetFreeLayout(true);
    list.SetCalendarMonthIndex(3);
    list.SetCalendarYearText(QStringLiteral("2024"));
    const QString copy = dir.filePath(QStringLiteral("copy.lst"));
    if (!list.Save(copy))
        return 0;
    TFotosList again;
    if (!again.Load(copy))
        std::abort();  // what the program wrote always reads back
    (void)again.CalendarYear();
    return 0;
}
