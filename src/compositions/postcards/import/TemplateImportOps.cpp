/*
 * Turns source pictures into pairs of JPEG files, a template and its mask, inside a group folder.
 * ImportTemplates checks the group name, makes the folder and passes the files one by one to
 * ImportTemplateFile, which stops the run at the first failure. A JPEG needs a ready mask beside
 * it, while a PNG or PSD is flattened on white and its alpha plane becomes the mask. Both ways end
 * in WriteTemplatePair, which encodes the two files on two threads into temporary files and
 * commits them after both have succeeded.
 */
#include "compositions/postcards/import/TemplateImportOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>

#include "compositions/postcards/CardOps.h"
#include "platform/fs/SafeFile.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "platform/parallel/ParallelFor.h"
#include "platform/parallel/WorkerFailure.h"

namespace {

constexpr int kMaskQuality = 70;

// One JPEG encoded into the temporary file that will replace `path`.
struct TPendingJpeg {
    explicit TPendingJpeg(const QString& path) : file(path) {}
    TFileReplacement file;
    QString error;
    bool ok = false;
};

// Reports a std::exception through ok and error instead of letting it out. One escaping from the
// call on WriteTemplatePair's own thread would destroy maskThread before its join, which
// terminates the program.
void Encode(TPendingJpeg& out, const TJpegRows& rows, int quality)
{
    try {
        TJpegEncodeParams params;
        params.Quality = quality;
        out.ok = out.file.Open(&out.error) && EncodeJpegToFd(rows, params, out.file.Fd(), &out.error);
    } catch (const std::exception& e) {
        out.ok = false;
        out.error = QString::fromLocal8Bit(e.what());
    }
    if (!out.ok)
        out.file.Abandon();
}

TJpegRows RgbRows(const TIEBitmap& picture)
{
    // The row function holds a reference, so the picture must outlive the encoding.
    return TJpegRows{false, picture.Width(), picture.Height(), [&picture](int y) { return picture.ScanLine(y); }};
}

// The two pictures of a template written side by side (two encoders at
// once), then put in place together: a template is never left without its
// mask, and a failed write leaves the files of the same names as they were.
bool WriteTemplatePair(const TTemplateTargets& targets, const TJpegRows& picture, int quality,
                       const TJpegRows& mask, QString* error)
{
    TPendingJpeg t(targets.Template), m(targets.Mask);
    std::thread maskThread(qv::Guarded([&] { Encode(m, mask, kMaskQuality); }));
    Encode(t, picture, quality);
    // The fields of m belong to the other thread until this join; nothing may read them earlier.
    maskThread.join();
    const auto fail = [&](const QString& file, const QString& why) {
        if (error)
            *error = QStringLiteral("Не удалось записать файл %1:\n%2").arg(QDir::toNativeSeparators(file), why);
        return false;
    };
    if (!t.ok) {
        // If both encodings failed, Encode has already abandoned m, so this is a second Abandon on
        // it. The template's error is the one reported.
        m.file.Abandon();
        return fail(targets.Template, t.error);
    }
    if (!m.ok) {
        t.file.Abandon();
        return fail(targets.Mask, m.error);
    }
    // The mask goes first: if its commit fails, the template exists only as a temporary file and
    // can still be dropped.
    if (!m.file.Commit(&m.error)) {
        t.file.Abandon();
        return fail(targets.Mask, m.error);
    }
    if (!t.file.Commit(&t.error)) {
        // The mask alone would make no card: it goes too.
        QFile::remove(targets.Mask);
        return fail(targets.Template, t.error);
    }
    return true;
}

bool LoadSource(const QString& file, TIEBitmap& picture, QString* error)
{
    QString why;
    if (LoadImageFile(file, picture, nullptr, &why))
        return true;
    if (error)
        *error = why;
    return false;
}

bool HasExtension(const QString& file, const char* ext)
{
    // The suffix is what follows the last dot, so "rose.jpg.jpeg" counts as "jpeg" and not as a
    // JPEG source.
    return QFileInfo(file).suffix().compare(QLatin1String(ext), Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---- The group name ---------------------------------------------------------------

bool IsGroupNameChar(QChar c)
{
    static const QString forbidden = QStringLiteral("\\/:*\"?|<>");
    // Characters outside the basic plane arrive as two surrogates, which are not in the control
    // category, so both halves pass.
    return !forbidden.contains(c) && c.category() != QChar::Other_Control;
}

QString FilterGroupName(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (IsGroupNameChar(c))
            out += c;
    return out;
}

bool CheckGroupName(const QString& name, QString* error)
{
    // Trimming serves the tests below; the name itself is not changed. The group is appended
    // straight to the card folder's path, so ".." would mean its parent and "." the card folder
    // itself.
    const QString trimmed = name.trimmed();
    QString why;
    if (trimmed.isEmpty())
        why = QStringLiteral("Введите название группы шаблонов.");
    else if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        why = QStringLiteral("Название группы шаблонов «%1» недопустимо: выберите другое.").arg(name);
    else if (FilterGroupName(name) != name)
        why = QStringLiteral("Название группы шаблонов не может содержать символы \\ / : * \" ? | < >.");
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}

// ---- Sources and targets --------------------------------------------------------------

QString TemplateGroupFolder(const QString& group) { return CardsFolder() + group + QLatin1Char('/'); }

TTemplateTargets TemplateTargets(const QString& groupFolder, const QString& sourceFile)
{
    QString folder = groupFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Only the last extension is dropped: "rose.v2.png" gives "rose.v2.jpg". Sources that differ
    // only in extension share these targets, and the later one replaces the earlier.
    const QString base = folder + QFileInfo(sourceFile).completeBaseName() + QStringLiteral(".jpg");
    return {base, CardMaskFile(base)};
}

QStringList TemplateSourceFiles(const QString& folder)
{
    // QDir's name filters ignore case by default. A mask such as "rose.jpg.jpeg" does not match
    // "*.jpg", so it is not listed as a source.
    const QDir dir(folder);
    QStringList files;
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.psd"), QStringLiteral("*.png"),
                                                    QStringLiteral("*.jpg")},
                                                   QDir::Files, QDir::Name | QDir::IgnoreCase))
        files << info.filePath();
    return files;
}

QString TemplateMaskCompanion(const QString& jpgFile)
{
    const QFileInfo info(jpgFile);
    const QString wanted = info.completeBaseName() + QStringLiteral(".jpg.jpeg");
    // The exact name first: most folders hold one spelling only.
    for (const QString& exact : {info.completeBaseName() + QStringLiteral(".JPG.JPEG"), wanted}) {
        const QString path = info.dir().filePath(exact);
        if (IsRegularFile(path))
            return path;
    }
    // Reached for mixed spellings such as "rose.Jpg.jpeg" on a file system that tells case apart,
    // or when there is no mask at all.
    for (const QString& name : info.dir().entryList(QDir::Files))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
            const QString path = info.dir().filePath(name);
            if (IsRegularFile(path))
                return path;
        }
    return {};
}

// ---- Making a template ------------------------------------------------------------------

void FlattenOnWhite(TIEBitmap& picture)
{
    if (!picture.HasAlphaChannel())
        return;
    const int w = picture.Width();
    qv::ParallelFor(picture.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* p = picture.ScanLine(y);
            const uint8_t* a = picture.AlphaScanLine(y);
            for (int x = 0; x < w; ++x) {
                // The 127 rounds the division by 255 to the nearest value. Colour 100 with alpha
                // 128 gives (12800 + 32385 + 127) / 255 = 177; alpha 255 returns the colour
                // unchanged and alpha 0 gives 255. The sum is at most 65152, so the result fits a
                // byte.
                const uint32_t al = a[x], white = 255u * (255u - al) + 127u;
                for (int c = 0; c < 3; ++c)
                    p[3 * x + c] = uint8_t((p[3 * x + c] * al + white) / 255u);
            }
        }
    });
}

TTemplateImportOutcome ImportTemplateFile(const QString& source, const QString& groupFolder, int quality,
                                          QString* error)
{
    using O = TTemplateImportOutcome;
    quality = std::clamp(quality, 1, 100);
    const TTemplateTargets targets = TemplateTargets(groupFolder, source);
    try {
        if (HasExtension(source, "jpg")) {
            const QString maskFile = TemplateMaskCompanion(source);
            // A skip leaves the error text alone; ImportTemplates counts it and goes on.
            if (maskFile.isEmpty())
                return O::Skipped;
            TIEBitmap picture, mask;
            if (!LoadSource(source, picture, error))
                return O::Failed;
            if (!LoadSource(maskFile, mask, error)) {
                // The final message names the source file, so the mask's path is put before the
                // reason to show which of the two could not be read.
                if (error)
                    *error = QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(maskFile), *error);
                return O::Failed;
            }
            return WriteTemplatePair(targets, RgbRows(picture), quality, RgbRows(mask), error) ? O::Imported
                                                                                                : O::Failed;
        }
        if (!HasExtension(source, "png") && !HasExtension(source, "psd"))
            return O::Skipped;
        TIEBitmap picture;
        if (!LoadSource(source, picture, error))
            return O::Failed;
        // Changes the colours and leaves the alpha plane alone, so the mask can still be read from
        // it below.
        FlattenOnWhite(picture);
        // Without alpha every pixel keeps the template: the mask is white.
        std::unique_ptr<uint8_t[]> white;
        TJpegRows mask{false, picture.Width(), picture.Height(), {}, true};
        if (picture.HasAlphaChannel()) {
            // Both encoders read this picture at the same time, each through a const reference.
            mask.Row = [&alpha = std::as_const(picture)](int y) { return alpha.AlphaScanLine(y); };
        } else {
            // One row of 255 serves every y, so a picture 3000 pixels wide needs 3000 bytes and
            // not a whole plane. The owner is declared outside this block because the buffer must
            // last until the pair is written.
            white.reset(new uint8_t[size_t(picture.Width())]);
            std::fill_n(white.get(), picture.Width(), uint8_t(255));
            mask.Row = [row = white.get()](int) { return row; };
        }
        return WriteTemplatePair(targets, RgbRows(picture), quality, mask, error) ? O::Imported : O::Failed;
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler has to stand first to give its own
        // message.
        if (error)
            *error = QStringLiteral("Недостаточно памяти для изображения");
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
    }
    return O::Failed;
}

TTemplateImportResult ImportTemplates(const QStringList& files, const QString& group, int quality,
                                      const std::function<void(int)>& onStep)
{
    TTemplateImportResult result;
    if (!CheckGroupName(group, &result.Error))
        return result;
    const QString folder = TemplateGroupFolder(group);
    // mkpath also succeeds when the folder exists, so importing into an existing group adds to it.
    if (!QDir().mkpath(folder)) {
        result.Error = QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(folder));
        return result;
    }
    for (int i = 0; i < files.size(); ++i) {
        QString why;
        switch (ImportTemplateFile(files[i], folder, quality, &why)) {
        case TTemplateImportOutcome::Imported: ++result.Imported; break;
        case TTemplateImportOutcome::Skipped: ++result.Skipped; break;
        case TTemplateImportOutcome::Failed:
            result.FailedFile = files[i];
            // Ok() looks only at Error, so a failure without a reason needs some text or it would
            // pass for success.
            result.Error = why.isEmpty() ? QStringLiteral("Неизвестная ошибка") : why;
            return result;
        }
        // Runs for skipped files too, but not for the one that failed.
        if (onStep)
            onStep(i);
    }
    return result;
}

QString TemplateImportFailureMessage(const TTemplateImportResult& r)
{
    // FailedFile is empty when the run stopped before its first file, at the group name or the
    // folder; the reason then stands alone.
    QString text = r.FailedFile.isEmpty()
                       ? r.Error
                       : QStringLiteral("Импорт остановлен: не удалось импортировать файл %1\n%2")
                             .arg(QDir::toNativeSeparators(r.FailedFile), r.Error);
    // arg applies to this literal alone, so a "%1" inside a file name in text is not replaced.
    return text + QStringLiteral("\n\nИмпортировано шаблонов: %1.").arg(r.Imported);
}
