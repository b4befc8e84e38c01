/*
 * Turns the batch page's choices into output paths, picture sizes, resamplers, enabled controls
 * and saved lists, and does the resizing and sharpening itself. PlanBatchTargets builds on
 * BatchOutputBase to settle a path for each source before anything is written. BatchResize derives
 * the size, resamples in place and may hand over to AISharpen, which blends a SharpenBox copy
 * through the mask of AISharpenMask. The functions share no state; SharpenBox and AISharpen split
 * the rows into parallel bands, each writing its own rows.
 */
#include "automation/batch/BatchOps.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <vector>

#include "automation/MacroNames.h"
#include "document/open/FileMessages.h"
#include "document/recent/ListFiles.h"
#include "effects/filters/GaussianBlur.h"
#include "platform/gr32/ResampleKernels.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageProcOps.h"
#include "platform/parallel/ParallelFor.h"

QStringList BatchAddWordEntries()
{
    return {QStringLiteral("копия"), QStringLiteral("дубликат"), QStringLiteral("обработано"),
            QStringLiteral("эскиз"), QStringLiteral("уменьшено")};
}

QStringList BatchSequenceEntries()
{
    // The last entry must stay at index 5, kBatchNumberOnlyEntry: BatchOutputBase recognises it by
    // position, not by text, and then drops the prefix.
    return {QStringLiteral("Фото №"),     QStringLiteral("Изображение №"), QStringLiteral("Эскиз №"),
            QStringLiteral("Фотография #"), QStringLiteral("Картинка "),     QStringLiteral("Только номер")};
}

QStringList BatchFilterNames()
{
    // The position of a name is the number BatchResampler switches on, so reordering the list
    // changes which kernel a name gives.
    return {QStringLiteral("Без фильтра"), QStringLiteral("Ускоренный"),  QStringLiteral("Смягчение"),
            QStringLiteral("Размытие"),    QStringLiteral("Детализация"), QStringLiteral("Быстрый"),
            QStringLiteral("Нейтральный"), QStringLiteral("Оптимальный")};
}

QStringList BatchFormatNames()
{
    // Same order as the values of TBatchFormat, so a position in the box and a format stand for
    // each other: JPEG is 1 in both.
    return {QStringLiteral("BMP"), QStringLiteral("JPEG"), QStringLiteral("TIFF"), QStringLiteral("PNG"),
            QStringLiteral("GIF")};
}

QString BatchFormatExtension(TBatchFormat format)
{
    switch (format) {
    case TBatchFormat::Bmp: return QStringLiteral(".bmp");
    case TBatchFormat::Jpeg: return QStringLiteral(".jpg");
    case TBatchFormat::Tiff: return QStringLiteral(".tif");
    case TBatchFormat::Png: return QStringLiteral(".png");
    case TBatchFormat::Gif: return QStringLiteral(".gif");
    }
    // Reached only by a value outside the enum, which gets the extension of the default format.
    return QStringLiteral(".jpg");
}

QString BatchNumberText(int n)
{
    // Padding to three digits keeps names sorting in list order up to 999: 7 gives "007" and 45
    // gives "045".
    if (n < 10)
        return QStringLiteral("00") + QString::number(n);
    if (n < 100)
        return QStringLiteral("0") + QString::number(n);
    return QString::number(n);
}

QString BatchOutputBase(const TBatchSettings& s, const QString& sourceFile, int index)
{
    // Only the last extension goes: "a.b.jpg" gives "a.b".
    const QString base = QFileInfo(sourceFile).completeBaseName();
    QString name;
    switch (s.Naming) {
    case TBatchNaming::Same:
        name = base;
        break;
    case TBatchNaming::AddWord:
        name = base + QLatin1Char(' ') + StripForbiddenNameChars(s.AddWord);
        break;
    case TBatchNaming::Sequence:
        // AddSeq is ignored for the number-only entry. Otherwise index 0 with "Фото №" gives "Фото
        // №001". Stripping matters because a slash in the typed text would lead into another
        // folder.
        name = (s.AddSeqEntry == kBatchNumberOnlyEntry ? QString() : StripForbiddenNameChars(s.AddSeq)) +
               BatchNumberText(index + 1);
        break;
    }
    QString folder = s.OutputDir;
    // "/out//" and "/out" must give the same path. The size test keeps a lone "/" from being
    // chopped to nothing.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QLatin1Char('/') + name;
}

QString BatchDefaultOutputDir()
{
    // Qt returns this path whether or not the folder exists, which is why the settings carry
    // CreateMissingOutputDir.
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

namespace {

// One spelling per file: an existing file by its real path (links
// followed), a file still to be written by its folder's real path and name.
QString FileKey(const QString& path)
{
    // exists() follows links, so a link whose target is gone counts as a file still to be written.
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // The real path of a folder that does not exist is empty; the cleaned absolute path then
    // serves as the key.
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
}

bool OnDisk(const QString& path)
{
    // exists() alone is false for a link with a missing target, yet such a link still occupies the
    // name.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

std::vector<TBatchTarget> PlanBatchTargets(const QStringList& files, const TBatchSettings& s)
{
    // Compared by FileKey rather than by raw path, so a source reached through a linked folder
    // still clashes with an output that would land on it.
    QSet<QString> taken;  // the sources, then every planned output
    for (const QString& f : files)
        taken.insert(FileKey(f));
    std::vector<TBatchTarget> targets;
    targets.reserve(size_t(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        const QString base = BatchOutputBase(s, files[i], i);
        QString extension = BatchFormatExtension(s.Format);
        if (s.OnlyName) {
            // With OnlyName the bytes are copied unconverted, so the source's own extension has to
            // stay, whatever Format says.
            const QString suffix = QFileInfo(files[i]).suffix();
            extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
        }
        // Example: /a/x.jpg and /b/x.jpg both kept as "x" in /o. The first gets /o/x.jpg; the
        // second finds that key taken and tries "x (2).jpg", then "x (3).jpg" if the former is in
        // the plan or on disk.
        TBatchTarget t{base + extension, false};
        // A plain name may replace what lies on disk under it; a name made
        // up to avoid a clash may not, or it would replace a stranger.
        for (int n = 2; taken.contains(FileKey(t.Path)) || (t.Renamed && OnDisk(t.Path)); ++n)
            t = {base + QStringLiteral(" (%1)").arg(n) + extension, true};
        // Recorded before the next source is planned, so two outputs of one run cannot share a
        // path even though neither exists yet.
        taken.insert(FileKey(t.Path));
        targets.push_back(t);
    }
    return targets;
}

bool IsForbiddenNameChar(QChar c)
{
    return QStringView(u"\\/:*\"?|<>").contains(c);
}

QString StripForbiddenNameChars(const QString& text)
{
    // "a/b:c" becomes "abc"; a text made only of forbidden characters becomes empty.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!IsForbiddenNameChar(c))
            out.append(c);
    return out;
}

int ClampBatchSide(int side)
{
    return std::clamp(side, kBatchMinSide, kBatchMaxSide);
}

QSize BatchResizeSize(QSize source, const TBatchSettings& s)
{
    const int w = ClampBatchSide(s.Width), h = ClampBatchSide(s.Height);
    // A source without an area has no proportions to follow and would divide by zero below, so it
    // takes the typed size.
    if (!s.KeepProportions || source.width() <= 0 || source.height() <= 0)
        return QSize(w, h);
    if (s.AlignWidth) {
        // 4000 x 3000 at width 800 gives 3000 * 800 / 4000 = 600. The clamp wins over the
        // proportions at the extremes: 100 x 3000 at width 800 would need 24000 and gets 15000.
        const double other = double(source.height()) * w / source.width();
        return QSize(w, ClampBatchSide(int(std::lround(other))));
    }
    const double other = double(source.width()) * h / source.height();
    return QSize(ClampBatchSide(int(std::lround(other))), h);
}

std::unique_ptr<TCustomResampler> BatchResampler(int filter)
{
    switch (filter) {
    case 0: return std::make_unique<TNearestResampler>();
    case 1: return std::make_unique<TKernelResampler>(std::make_shared<TTriangleKernel>());
    case 2: return std::make_unique<TKernelResampler>(std::make_shared<TBellKernel>());
    case 3: return std::make_unique<TKernelResampler>(std::make_shared<TSplineKernel>());
    case 5: return std::make_unique<TDraftResampler>();
    case 6: return std::make_unique<TLinearResampler>();
    case 7: return std::make_unique<TKernelResampler>(std::make_shared<TCubicKernel>());
    // Entry 4, the default filter, has no case of its own and lands here with the out-of-range
    // numbers.
    default: return std::make_unique<TKernelResampler>(std::make_shared<TLanczos3Kernel>());
    }
}

void BatchResize(TBitmap32& picture, const TBatchSettings& s)
{
    if (picture.Empty())
        return;
    const QSize size = BatchResizeSize(QSize(picture.Width(), picture.Height()), s);
    // The size is worked out before this call because the picture is both source and destination.
    // Sharpening comes after it, so its strength and mask follow the final size.
    ResizeBitmap32(picture, picture, size.width(), size.height(), *BatchResampler(s.Filter));
    if (s.Sharpen)
        AISharpen(picture);
}

// ---- sharpening ----------------------------------------------------------------

void SharpenBox(TBitmap32& bmp, int intensity, int neighbourhood)
{
    if (bmp.Empty() || intensity == 0)
        return;
    // A neighbourhood of 5 gives r = 2, side 5 and area 25; an even one widens to the next odd
    // side, so 4 also gives 5.
    const int r = std::max(1, neighbourhood / 2);
    const int side = 2 * r + 1;
    const int area = side * side;
    // The box reads rows above and below, including those of other bands, so it must read an
    // untouched copy and not pixels already sharpened.
    const TBitmap32 src(bmp);
    const int w = bmp.Width(), h = bmp.Height();
    const TColor32* const from = src.ConstBits();
    TColor32* const to = bmp.BitsKeepingAlpha();  // own memory before the bands start
    // Column positions of the box around every x, the edge repeated.
    std::vector<int> xs(size_t(w) * size_t(side));
    // With r = 2, column 0 reads columns 0, 0, 0, 1, 2. The table spares the inner loop the
    // clamping.
    for (int x = 0; x < w; ++x)
        for (int k = 0; k < side; ++k)
            xs[size_t(x) * side + k] = std::clamp(x + k - r, 0, w - 1);
    const int64_t den = int64_t(10) * area;
    qv::ParallelFor(h, [&](int y0, int y1) {
        // Per row: the sums of the box's rows for every column, three channels.
        std::vector<int> colSum(size_t(w) * 3);
        for (int y = y0; y < y1; ++y) {
            std::fill(colSum.begin(), colSum.end(), 0);
            for (int k = -r; k <= r; ++k) {
                const TColor32* s = from + size_t(std::clamp(y + k, 0, h - 1)) * size_t(w);
                int* c = colSum.data();
                for (int x = 0; x < w; ++x) {
                    c[3 * x] += int(s[x] & 0xFF);
                    c[3 * x + 1] += int((s[x] >> 8) & 0xFF);
                    c[3 * x + 2] += int((s[x] >> 16) & 0xFF);
                }
            }
            const TColor32* mid = from + size_t(y) * size_t(w);
            TColor32* d = to + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const int* box = &xs[size_t(x) * side];
                TColor32 out = mid[x] & 0xFF000000u;
                for (int ch = 0; ch < 3; ++ch) {
                    int sum = 0;
                    for (int k = 0; k < side; ++k)
                        sum += colSum[size_t(box[k]) * 3 + ch];
                    const int v = int((mid[x] >> (8 * ch)) & 0xFF);
                    // v + (v - sum / area) * intensity / 10, in units of 1 / (10 area).
                    const int64_t num = den * v + (int64_t(area) * v - sum) * intensity;
                    // Half of den is added on the side of the sign because integer division cuts
                    // toward zero. With area 25, intensity 10, v = 100 and sum = 2000 (mean 80),
                    // num is 25000 + 5000 = 30000 and q is 120.
                    const int64_t q = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
                    // Clamped before the shift, or an overshoot would spill into the neighbouring
                    // channel.
                    out |= TColor32(std::clamp<int64_t>(q, 0, 255)) << (8 * ch);
                }
                d[x] = out;
            }
        }
    });
}

TBitmap32 AISharpenMask(const TBitmap32& picture)
{
    TBitmap32 mask(picture);
    const int w = picture.Width(), h = picture.Height();
    EdgeDetect_Sobel(mask);
    // 800 x 600 gives 1400 / 350 = 4. When the sides add up to less than 175 the radius is 0 and
    // the blur is left out.
    const int radius = int(std::lround((w + h) / 350.0));
    if (radius > 0)
        GaussianBlurBitmap32(mask, radius);
    Contrast(mask, 50);
    return mask;
}

void AISharpen(TBitmap32& picture)
{
    if (picture.Empty())
        return;
    const int w = picture.Width(), h = picture.Height();
    // Taken from the picture before the blend below overwrites it.
    const TBitmap32 mask = AISharpenMask(picture);
    TBitmap32 sharp(picture);
    // 800 x 600 gives intensity 21. When the sides add up to less than 34 it is 0, the copy stays
    // unsharpened and the blend changes nothing.
    SharpenBox(sharp, int(std::lround((w + h) / 68.0)), 5);
    const TColor32* const m = mask.ConstBits();
    const TColor32* const s = sharp.ConstBits();
    TColor32* const d = picture.BitsKeepingAlpha();
    // The sharpened layer with the mask's red as its alpha, merged down:
    // d' = (s a + d (255 - a)) / 255 per channel, rounded; alpha kept.
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (size_t i = size_t(y0) * w; i < size_t(y1) * w; ++i) {
            const uint32_t a = (m[i] >> 16) & 0xFF;
            const uint32_t na = 255 - a;
            const TColor32 sp = s[i], dp = d[i];
            uint32_t out = dp & 0xFF000000u;
            for (int sh = 0; sh <= 16; sh += 8) {
                // The weights add up to 255, so the result stays within a byte. With s = 200, d =
                // 100 and a = 128, v is 38300 and the channel becomes 150; a = 0 gives back d
                // exactly.
                const uint32_t v = ((sp >> sh) & 0xFF) * a + ((dp >> sh) & 0xFF) * na;
                out |= ((v + 127) / 255) << sh;
            }
            d[i] = out;
        }
    });
}

// ---- page rules ----------------------------------------------------------------

TBatchEnabling BatchEnabling(const TBatchControlsState& s)
{
    TBatchEnabling e;
    e.AddWord = s.Naming == TBatchNaming::AddWord;
    e.AddSeq = s.Naming == TBatchNaming::Sequence;
    e.OnlyName = s.Naming != TBatchNaming::Same;
    // A tick left in the box counts only while the box is enabled, so switching to Same naming
    // brings resizing and macros back.
    const bool onlyName = e.OnlyName && s.OnlyName;
    e.Resize = !onlyName;
    e.UseMacro = !onlyName;
    e.ResizeGroupVisible = e.Resize && s.Resize;
    e.MacroGroupVisible = e.UseMacro && s.UseMacro;
    e.AlignRadios = s.KeepProportions;
    // Without proportions both sides are typed.
    e.WidthEdit = !s.KeepProportions || s.AlignWidth;
    e.HeightEdit = !s.KeepProportions || !s.AlignWidth;
    return e;
}

TBatchListButtons BatchListButtonsFor(int panelWidth)
{
    TBatchListButtons b;
    // From 680 up both captions show; from 575 to 679 only the save button shrinks to 40; below
    // 575 both do.
    if (panelWidth >= 680)
        return b;
    b.SaveCaption = false;
    b.SaveWidth = 40;
    if (panelWidth < 575) {
        b.LoadCaption = false;
        b.LoadWidth = 40;
    }
    return b;
}

// ---- saved lists ---------------------------------------------------------------

bool CheckBatchListName(const QString& name, QString* error)
{
    return CheckMacrosName(name, error);
}

QString BatchListPath(const QString& name)
{
    return QDir(BatchFolder()).filePath(name);
}

bool SaveBatchList(const QString& name, const QStringList& files, QString* error)
{
    // The name is checked first because BatchListPath joins it to the folder unchanged.
    if (!CheckBatchListName(name, error))
        return false;
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(BatchFolder())) {
        if (error)
            *error = QStringLiteral("Не удалось создать папку \"%1\".").arg(QDir::toNativeSeparators(BatchFolder()));
        return false;
    }
    QString reason;
    if (WriteListFile(BatchListPath(name), files, &reason))
        return true;
    if (error)
        *error = CannotWriteFileMessage(BatchListPath(name), reason);
    return false;
}

bool LoadBatchList(const QString& path, QStringList& files, QStringList& missing, QString* error)
{
    // Emptied before reading, so a failed load leaves no entries of an earlier list behind.
    files.clear();
    missing.clear();
    QList<TPackageEntry> entries;
    if (!ReadBatchPackage(path, entries, error))
        return false;
    for (const TPackageEntry& e : entries)
        (e.Missing ? missing : files).append(e.FileName);
    return true;
}
