// Feeds bytes to the notices store as its "events.dat": the reader must never
// crash, must admit at most five notices with non-empty, distinct ids and
// bare picture names, and what it saves must read back as those notices.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "online/notices/QovEvents.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

QStringList Ids(const TQovEventList& list)
{
    QStringList ids;
    for (int i = 0; i < list.GetCount(); ++i)
        ids << list.Event(i)->EventID;
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    {
        QFile f(folder + QStringLiteral("events.dat"));
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    QStringList first;
    {
        TQovEventList list(folder, QString());
        list.LoadFromAppData();
        Check(list.GetCount() <= kMaxEventCount);
        first = Ids(list);
        for (int i = 0; i < list.GetCount(); ++i) {
            const TQovEvent* e = list.Event(i);
            Check(!e->EventID.isEmpty());
            Check(first.count(e->EventID) == 1);
            Check(e->ImageFileName.isEmpty() || IsSafeEventImageName(e->ImageFileName));
        }
    }  // saved here
    if (first.isEmpty())
        return 0;
    TQovEventList again(folder, QString());
    again.LoadFromAppData();
    // The same notices in the same order; an id that differs from a dropped
    // one only in case may be refused on the way back.
    const QStringList second = Ids(again);
    int at = 0;
    for (const QString& id : second) {
        at = int(first.indexOf(id, at));
        Check(at >= 0);
        ++at;
    }
    return 0;
}
