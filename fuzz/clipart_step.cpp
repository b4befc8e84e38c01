// Feeds bytes to the reader of macro operation 45 (clip art) as the step's
// parameter text, and checks what the player would be given: no more clips
// than the count and the complete pieces allow, every file either inside
// the program folder or an absolute path, never one that climbs with "..",
// places finite and bounded, and a text that reads back to the same clips,
// under the same stored names, once written.
#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "automation/MacroParams.h"
#include "compositions/clipart/ClipArtOps.h"

namespace {

const QString kProgram = QStringLiteral("/opt/quarvelink/");

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool Bounded(double v) { return std::isfinite(v) && std::fabs(v) <= 1e6; }

void Exercise(const QString& text, int W, int H)
{
    const QStringList pieces = SplitMacroParams(text);
    std::vector<TClipArtReplayItem> items;
    if (!ReadClipArtStep(pieces, W, H, kProgram, items)) {
        Check(items.empty());
        return;
    }
    Check(int(items.size()) <= std::max(0, int(pieces.size()) - 2) / 5);
    std::vector<TRecClipArt> records;
    for (const TClipArtReplayItem& item : items) {
        const QString& f = item.FileName;
        if (!f.isEmpty()) {
            Check(f.startsWith(QLatin1Char('/')));
            Check(!f.split(QLatin1Char('/')).contains(QStringLiteral("..")));
        }
        const TRecClipArt& r = item.Record;
        Check(Bounded(r.RLeft) && Bounded(r.RTop) && Bounded(r.RRight) && Bounded(r.RBottom));
        Check(r.StoredName == item.Stored);
        if (!f.isEmpty())
            records.push_back(r);
    }
    // What a replay places, recorded again at the same width, reads back the same.
    std::vector<TClipArtReplayItem> back;
    Check(ReadClipArtStep(SplitMacroParams(WriteClipArtStep(W, records, kProgram)), W, H, kProgram, back));
    Check(back.size() == records.size());
    for (size_t i = 0; i < back.size(); ++i) {
        // A stored line break becomes a space in the line (the line would fall
        // apart); any other name comes back as it was stored, and names the same file.
        const QString& stored = records[i].StoredName;
        if (!stored.contains(QLatin1Char('\r')) && !stored.contains(QLatin1Char('\n'))) {
            Check(back[i].Stored == stored);
            Check(back[i].FileName == records[i].FileName);
        }
        for (const auto& [a, b] : {std::pair{back[i].Record.RLeft, records[i].RLeft},
                                   {back[i].Record.RTop, records[i].RTop},
                                   {back[i].Record.RRight, records[i].RRight},
                                   {back[i].Record.RBottom, records[i].RBottom}})
            Check(std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Exercise(QString::fromUtf8(bytes), 1000, 750);
    Exercise(QString::fromLatin1(bytes), 3, 1);
    return 0;
}
