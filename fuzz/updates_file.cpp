// Feeds bytes to the update check as "updates.txt": decoding and deciding
// must never crash; only an empty text is a failure, and a newer version
// offers at most four changes, each a "• " line.
#include <cstdint>
#include <cstdlib>

#include "online/updates/UpdatesFile.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = DecodeUpdatesText(bytes);
    Check(text.size() <= qsizetype(size / 2));
    const TUpdateDecision decision = DecideUpdate(text, QStringLiteral("17.0"));
    Check((decision.Kind == TUpdateDecision::Failed) == text.isEmpty());
    if (decision.Kind == TUpdateDecision::Newer) {
        Check(decision.Changes.size() <= 4);
        for (const QString& change : decision.Changes)
            Check(change.startsWith(QStringLiteral("• ")));
        double version = 0;
        Check(ParseVersionNumber(decision.Version, version) && version > 17.0);
    } else {
        Check(decision.Changes.isEmpty());
    }
    return 0;
}
