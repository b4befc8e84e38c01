#include "compositions/clipart/ClipArtOps.h"

#include <algorithm>
#include <cmath>

#include "automation/MacroOperationTable.h"
#include "automation/MacroParams.h"
#include "platform/imagesuite/BitmapConversions.h"

namespace {

QString WithSlash(const QString& dir)
{
    return dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

constexpr double kFarAway = 1e6;

bool ClimbsOut(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::any_of(parts.begin(), parts.end(), [](const QString& p) { return p == QLatin1String(".."); });
}

}  // namespace

TLayerRect ClipArtCentredBox(int W, int H)
{
    const int w = W / 3, h = H / 3;
    const double left = (W - w) / 2, top = (H - h) / 2;
    return {left, top, left + w, top + h};
}

TLayerRect FitClipInBox(const TLayerRect& box, int clipW, int clipH, bool topLeft)
{
    // A box under a pixel has no proportion to fit into.
    if (!(box.Width() >= 1) || !(box.Height() >= 1))
        return box;
    const TFloatRect fitted = FitAspectInRect(
        TFloatRect{float(box.Left), float(box.Top), float(box.Right), float(box.Bottom)}, clipH, clipW,
        topLeft ? 0 : 2, topLeft ? 0 : 2);
    return {fitted.Left, fitted.Top, fitted.Right, fitted.Bottom};
}

TLayerRect ClipArtDropBox(const QPointF& at, int W, int H, int clipW, int clipH, double grabX, double grabY)
{
    const double x = at.x(), y = at.y();
    TLayerRect r = FitClipInBox({x, y, x + W / 3, y + H / 3}, clipW, clipH, true);
    const double dx = grabX * r.Width(), dy = grabY * r.Height();
    r = {r.Left - dx, r.Top - dy, r.Right - dx, r.Bottom - dy};
    auto shift = [&r](double byX, double byY) { r = {r.Left + byX, r.Top + byY, r.Right + byX, r.Bottom + byY}; };
    if (r.Left < 0)
        shift(-r.Left, 0);
    if (r.Top < 0)
        shift(0, -r.Top);
    if (r.Right > W)
        shift(W - r.Right, 0);
    if (r.Bottom > H)
        shift(0, H - r.Bottom);
    return FitClipInBox(r, clipW, clipH);
}

QString ClipArtStoredName(const QString& fileName, const QString& programDir)
{
    // Only a path that really lies in the program folder loses the folder:
    // cutting a fixed number of characters would garble any other path.
    const QString dir = WithSlash(programDir);
    if (!dir.isEmpty() && fileName.startsWith(dir) && fileName.size() > dir.size())
        return fileName.mid(dir.size());
    return fileName;
}

QString ResolveClipArtName(const QString& stored, const QString& programDir)
{
    if (stored.isEmpty())
        return QString();
    if (stored.startsWith(QLatin1Char('/')))
        return ClimbsOut(stored) ? QString() : stored;
    // Older steps wrote their folders with backslashes, after the separator
    // that ended the program folder's path: "\\Images\\Clipart\\1.png".
    QString relative = stored;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    if (relative.isEmpty() || ClimbsOut(relative) || programDir.isEmpty())
        return QString();
    return WithSlash(programDir) + relative;
}

QString WriteClipArtStep(int pictureWidth, const std::vector<TRecClipArt>& clips, const QString& programDir)
{
    QString out;
    auto put = [&out](const TMacroValue& v) {
        // A line break would split the line: it becomes a space.
        QString piece = std::holds_alternative<QString>(v) ? std::get<QString>(v) : FormatMacroValue(v);
        piece.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        AppendMacroPiece(out, piece);
    };
    put(pictureWidth);
    put(int(clips.size()));
    for (const TRecClipArt& c : clips) {
        const bool keepStored =
            !c.StoredName.isEmpty() && ResolveClipArtName(c.StoredName, programDir) == c.FileName;
        put(keepStored ? c.StoredName : ClipArtStoredName(c.FileName, programDir));
        put(c.RLeft);
        put(c.RTop);
        put(c.RRight);
        put(c.RBottom);
    }
    return out;
}

bool ReadClipArtStep(const QStringList& pieces, int W, int H, const QString& programDir,
                     std::vector<TClipArtReplayItem>& out)
{
    out.clear();
    const TMacroParamReader r(int(TMacroOperationId::ClipArt), pieces);
    const int W0 = r.Int("PictureWidth");
    if (W0 <= 0 || W <= 0)
        return false;
    const double k = double(W) / double(W0);
    const int n = r.Int("ClipCount");
    const int first = r.PieceOf("ClipCount") + 1;
    for (int i = 0; i < n; ++i) {
        const int p = first + 5 * i;
        if (!r.Has(p + 4))
            break;  // the step ends inside this clip: the complete ones are played
        TClipArtReplayItem item;
        item.Index = i;
        item.Stored = r.Text(p);
        item.FileName = ResolveClipArtName(item.Stored, programDir);
        auto coordinate = [&](int piece, double fallback) {
            const double v = r.Real(piece, std::nan(""));
            // Far beyond any picture a place means nothing; kept finite and small
            // enough for whole-pixel rounding.
            return std::isnan(v) ? fallback : std::clamp(v * k, -kFarAway, kFarAway);
        };
        item.Record.FileName = item.FileName;
        item.Record.StoredName = item.Stored;
        item.Record.RLeft = coordinate(p + 1, 0);
        item.Record.RTop = coordinate(p + 2, 0);
        item.Record.RRight = coordinate(p + 3, W / 3);
        item.Record.RBottom = coordinate(p + 4, H / 3);
        out.push_back(std::move(item));
    }
    return true;
}
