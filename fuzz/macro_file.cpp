// Feeds arbitrary bytes to the macro file reader and replays the parsed
// steps' parameters through the readers of their operations, then writes the
// macro back and reads it again: nothing may read out of range, what the
// program writes must read back as the same steps, and any text kept as a
// piece must come back whole.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "automation/MacroFile.h"
#include "automation/MacroOperationTable.h"
#include "automation/MacroParams.h"
#include "platform/text/Encoding.h"
#include "text/panel/TextMacroStep.h"
#include "text/panel/TextPlacement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString appDir = QStringLiteral("/home/u/.local/share/Qov Software/Quarvelink");
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const TMacroFileData parsed = ParseMacroText(DecodeCp1251(bytes), appDir);

    for (const TMacroFileStep& step : parsed.steps) {
        const TMacroParamReader r(step.id, SplitMacroParams(step.params));
        const TMacroOperationDef* def = FindMacroOperation(step.id);
        const int n = def ? def->PieceCount() + 2 : r.Count() + 2;
        for (int i = 0; i <= n && i < 2000; ++i) {
            (void)r.Int(i);
            (void)r.Bool(i);
            (void)r.Real(i);
            (void)r.Text(i);
        }
        (void)MacroOperationName(step.id);
        // A text caption step: whatever its pieces, the replayed rectangle
        // lands strictly inside the picture.
        if (step.id == 32) {
            const TTextStep t = ReadTextStep(SplitMacroParams(step.params), 640);
            const double k = RecordedTextScale(t.PictureWidth, t.PictureHeight, 640, 480);
            const TLayerRect r = BringRectIntoPicture(
                ScaleRecordedTextRect(t.Location, t.PictureWidth, t.PictureHeight, 640, 480, k), 640, 480);
            if (!(r.Left > 0 && r.Left < r.Right && r.Right < 640 && r.Top > 0 && r.Top < r.Bottom && r.Bottom < 480))
                std::abort();
        }
    }

    // Round trip: the steps the program writes read back the same, as long as
    // their texts survive Windows-1251 and hold no line breaks or the mark.
    TMacroFileData clean;
    clean.icon = parsed.icon;
    for (const TMacroFileStep& s : parsed.steps) {
        if (s.params.contains(QLatin1Char('\r')) || s.params.contains(QLatin1Char('\n')) ||
            s.params.contains(appDir) || s.params.contains(QStringLiteral("$APPDIR#"), Qt::CaseInsensitive) ||
            DecodeCp1251(EncodeCp1251(s.params)) != s.params)
            continue;
        clean.steps.push_back(s);
    }
    const TMacroFileData again = ParseMacroText(DecodeCp1251(FormatMacroFile(clean, appDir)), appDir);
    if (again.icon != clean.icon || again.steps != clean.steps)
        std::abort();

    // Any text a writer keeps as a piece comes back whole through the file,
    // the terminator and characters Windows-1251 lacks included (line breaks
    // become "_||" and the mark stands for the folder, as the format says).
    for (const QString& text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
            text.contains(QStringLiteral("$APPDIR#"), Qt::CaseInsensitive))
            continue;
        const QStringList pieces = {text, QStringLiteral("7"), text};
        TMacroFileData one;
        one.steps.push_back({32, JoinMacroPieces(pieces), true});
        const TMacroFileData back = ParseMacroText(DecodeCp1251(FormatMacroFile(one, appDir)), appDir);
        if (back.steps.size() != 1 || SplitMacroParams(back.steps[0].params) != pieces)
            std::abort();
    }
    return 0;
}
