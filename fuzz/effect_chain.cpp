// Feeds bytes to the reader of macro operation 36 (the effects catalogue's
// chain) as the step's parameter text, and checks what it accepts: at most
// fifty entries, each in the catalogue with its category's parameter count,
// a text that reads back to the same chain once written, and a replay on a
// small picture that never crashes (no data folder: overlay effects and
// area masks fail cleanly).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "automation/MacroParams.h"
#include "effects/catalogue/EffectArea.h"
#include "effects/catalogue/EffectChain.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Exercise(const QString& text)
{
    TEffectControls controls;
    TEffectChain chain;
    QString error;
    const bool read = ReadEffectChainParams(SplitMacroParams(text), controls, chain, &error);
    if (!read) {
        Check(!error.isEmpty());
        return;
    }
    Check(int(chain.Entries.size()) <= kMaxEffectChain);
    for (const TEffectChainEntry& e : chain.Entries) {
        Check(IsEffectInTable(e.Record.cat, e.Record.subcat, e.Record.kind));
        Check(e.Record.process >= 0 && e.Record.process < kEffectAreaCount);
        Check(int(e.Params.size()) == EffectParamCount(e.Record.cat));
    }
    const QString written = WriteEffectChainParams(chain);
    TEffectControls again;
    TEffectChain back;
    Check(ReadEffectChainParams(SplitMacroParams(written), again, back, nullptr));
    Check(back.Entries.size() == chain.Entries.size());
    for (size_t i = 0; i < back.Entries.size(); ++i)
        Check(back.Entries[i].Record == chain.Entries[i].Record);
    Check(WriteEffectChainParams(back) == written);

    TBitmap32 picture(9, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            picture.SetPixel(x, y, Color32(uint8_t(x * 25), uint8_t(y * 30), uint8_t(x * y * 4)));
    TEffectContext ctx;
    ctx.ProgramDir = QStringLiteral("/nonexistent-program-folder");
    TEffectControls replay = controls;
    ReplayEffectChain(picture, chain, replay, ctx);
    Check(!picture.Empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Exercise(QString::fromUtf8(bytes));
    Exercise(QString::fromLatin1(bytes));
    return 0;
}
