#include "output/browser/BrowserOps.h"

#include <cerrno>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/open/FileMessages.h"
#include "platform/fs/FolderRead.h"
#include "platform/fs/ReachableName.h"
#include "platform/fs/SafeFile.h"
#include "platform/imagesuite/MetadataBlocks.h"
#include "platform/rawproc/MetaWire.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/text/Encoding.h"
#include "platform/text/NaturalCompare.h"
#include "platform/thumbs/ThumbDecode.h"

namespace {

// A photo larger than this is not rewritten for its description.
constexpr qint64 kMaxDescribedFileBytes = 512ll * 1024 * 1024;

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed(); }

// The description's bytes as stored: UTF-8 when they are valid UTF-8, else
// the Windows-1251 text older writers left.
QString DecodeDescription(std::string_view stored)
{
    QByteArray bytes(stored.data(), qsizetype(stored.size()));
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : DecodeCp1251(bytes);
}

}  // namespace

std::vector<TBrowserEntry> ListBrowserFolder(const QString& folder, const std::function<bool()>& stopped, int* error)
{
    FolderReadStarts();
    std::vector<TBrowserEntry> out;
    if (error)
        *error = 0;
    QByteArray where = QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    DIR* dir = opendir(where.constData());
    if (!dir) {
        if (error)
            *error = errno;
        return out;
    }
    if (!where.endsWith('/'))
        where += '/';
    struct TFound {
        QByteArray name;
        QString shown;
        bool readable;
    };
    std::vector<TFound> found;
    const int fd = dirfd(dir);
    size_t seen = 0;
    while (const dirent* e = readdir(dir)) {
        if ((++seen & 1023) == 0 && stopped && stopped())
            break;
        if (e->d_name[0] == '.')
            continue;  // hidden, and the folder itself and its parent
        QByteArray name(e->d_name);
        // Bytes that are no valid text show as replacement characters.
        QString shown = QFile::decodeName(name);
        if (!IsOpenableImageName(shown))
            continue;
        // Links are followed; what they lead to must be a readable regular file.
        struct stat st {};
        if (e->d_type != DT_REG && (fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)))
            continue;
        const bool readable = faccessat(fd, e->d_name, R_OK, AT_EACCESS) == 0;
        found.push_back({std::move(name), std::move(shown), readable});
    }
    closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const TFound& a, const TFound& b) { return NaturalCompare(a.shown, b.shown) < 0; });
    out.reserve(found.size());
    for (TFound& f : found) {
        QByteArray native = where + f.name;
        QString path = ReachableFileName(native);
        if (path.isEmpty())
            path = QFile::decodeName(native);  // shown, though it cannot be opened
        out.push_back({std::move(native), std::move(path), f.readable});
    }
    return out;
}

// The camera data is read by the metadata library in the helper process: a
// file it cannot read without harm (a hostile CRW whose directories nest past
// any stack) is refused there as damaged, or ends the helper, and the browser
// shows the photo without data.
bool ReadPhotoExif(const QString& path, TPhotoExif& out, QString* error)
{
    out = TPhotoExif();
    if (!IsRegularFile(path)) {
        if (error)
            *error = QStringLiteral("Файл не найден");
        return false;
    }
    // The helper reads the file the program opened for it.
    const int file = OpenFileForHelper(path);
    if (file < 0) {
        if (error)
            *error = QStringLiteral("Файл не найден");
        return false;
    }
    std::string answer;
    QString reason;
    const bool answered = CallMetadataHelper(metawire::cmdPhotoExif, std::string(), answer, path,
                                             uint64_t(std::max<qint64>(0, QFileInfo(path).size())), &reason, file);
    ::close(file);
    if (!answered) {
        if (error)
            *error = reason;
        return false;
    }
    metawire::TReader r(answer);
    const uint32_t parsed = r.U32();
    if (parsed == metawire::parsedFailed) {
        // Not a picture the library knows, or a damaged block: no camera data.
        const std::string_view words = r.Bytes();
        if (error)
            *error = QString::fromLocal8Bit(words.data(), qsizetype(words.size()));
        return true;
    }
    if (parsed != metawire::parsedFields)
        return true;
    TPhotoExif read;
    read.HasExif = true;
    TExifCameraData& c = read.Camera;
    c.Make = Text(r.Bytes());
    c.Model = Text(r.Bytes());
    c.DateTime = Text(r.Bytes());
    const QString dateTime = Text(r.Bytes());
    if (c.DateTime.isEmpty())
        c.DateTime = dateTime;
    c.ImageDescription = DecodeDescription(r.Bytes());
    c.ExposureTime = r.F64();
    c.FNumber = r.F64();
    c.FocalLength = r.F64();
    const bool hasIso = r.I32() != 0;
    const int64_t iso = r.I64();
    const bool hasProgram = r.I32() != 0;
    const int64_t program = r.I64();
    if (!r.AtEnd())
        return true;
    if (hasIso)
        c.IsoSpeed = int(iso);
    if (hasProgram)
        read.ExposureProgram = int(program);
    out = read;
    return true;
}

QString ExifDateText(const QString& exifDate)
{
    // Year, month and day with colons (some writers use dashes), then the
    // time when there is one.
    static const QRegularExpression date(
        QStringLiteral("^(\\d{4})[:\\-](\\d{2})[:\\-](\\d{2})(?:[ T](\\d{2}:\\d{2}(?::\\d{2})?))?$"));
    const QString text = exifDate.trimmed();
    const QRegularExpressionMatch m = date.match(text);
    if (!m.hasMatch())
        return text;
    QString out = m.captured(3) + QLatin1Char('.') + m.captured(2) + QLatin1Char('.') + m.captured(1);
    if (m.hasCaptured(4))
        out += QLatin1Char(' ') + m.captured(4);
    return out;
}

QString ExposureProgramName(int program)
{
    switch (program) {
    case 1: return QStringLiteral("Ручной");
    case 2: return QStringLiteral("Автоматический");
    case 3: return QStringLiteral("Пр. диафрагмы");
    case 4: return QStringLiteral("Пр. выдержки");
    case 5: return QStringLiteral("Медленная");
    case 6: return QStringLiteral("Спорт");
    case 7: return QStringLiteral("Портрет");
    case 8: return QStringLiteral("Пейзаж");
    default: return {};
    }
}

QStringList EmptyPhotoDataValues(const QStringList& previous)
{
    QStringList v = previous;
    while (v.size() < kPhotoDataRows)
        v.append(QString());
    v = v.mid(0, kPhotoDataRows);
    for (int row = 2; row < kPhotoDataRows; ++row)
        v[row] = QStringLiteral("...");
    return v;
}

QStringList PhotoDataValues(const QString& fileName, QSize size, const TPhotoExif& exif, const QStringList& previous)
{
    QStringList v = EmptyPhotoDataValues(previous);
    v[0] = QFileInfo(fileName).fileName();
    v[1] = size.isEmpty() ? QString() : QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
    if (!exif.HasExif)
        return v;
    // Rows that the data leave unchanged keep what they held before.
    QStringList old = previous;
    while (old.size() < kPhotoDataRows)
        old.append(QString());
    const TExifCameraData& c = exif.Camera;
    // A field the photo does not give reads "...", as all of them do for a
    // photo without camera data (a focal length, f-number or ISO of 0 is
    // no value a camera records).
    const auto given = [](const QString& text) { return text.isEmpty() ? QStringLiteral("...") : text; };
    v[2] = given(ExifDateText(c.DateTime));
    v[3] = given(c.Make);
    v[4] = given(c.Model);
    v[5] = c.FocalLength > 0 ? QString::number(c.FocalLength, 'g', 6) + QStringLiteral(" мм") : QStringLiteral("...");
    v[6] = c.ExposureTime != 0 ? QStringLiteral("1/") + QString::number(qRound64(1.0 / c.ExposureTime)) : old[6];
    v[7] = c.FNumber > 0 ? QStringLiteral("F/") + QString::number(qRound64(c.FNumber)) : QStringLiteral("...");
    v[8] = c.IsoSpeed > 0 ? QString::number(c.IsoSpeed) : QStringLiteral("...");
    const QString program = ExposureProgramName(exif.ExposureProgram);
    v[9] = program.isEmpty() ? old[9] : program;
    return v;
}

bool WritePhotoDescription(const QString& path, const QString& text, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return fail(QStringLiteral("Файл не найден: ") + path);
    if (ImageFormatFromName(path) != TImageFileFormat::Jpeg)
        return fail(QStringLiteral("Описание можно сохранить только в файле JPEG."));
    // A rename would replace a write-protected file all the same: refuse first.
    // The owner's write bit is checked too: a privileged user could write anyway.
    if (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner))
        return fail(QStringLiteral("Файл доступен только для чтения: ") + path);
    if (info.size() > kMaxDescribedFileBytes)
        return fail(QStringLiteral("Файл слишком велик: ") + path);
    QByteArray original;
    QString readError;
    if (!ReadWholeFile(path, original, kMaxDescribedFileBytes, &readError))
        return fail(QStringLiteral("Не удалось прочитать файл: ") + path + QStringLiteral("\n") +
                    ExplainReadFailure(readError));
    // The library builds the file's new EXIF block in the helper process;
    // the block goes into the file here, every other byte as it was, once
    // the strict reader found it whole, of this photo, and with the text.
    metawire::TWriter request;
    request.Bytes(original.constData(), size_t(original.size()));
    const QByteArray utf8 = text.toUtf8();
    request.Bytes(std::string_view(utf8.constData(), size_t(utf8.size())));
    std::string answer;
    QString reason;
    if (!CallMetadataHelper(metawire::cmdSetDescription, request.Out(), answer, path, 0, &reason)) {
        qWarning().noquote() << path << reason;
        return fail(QStringLiteral("Не удалось записать описание: повреждённый файл."));
    }
    metawire::TReader r(answer);
    const bool written = r.U32() != 0;
    const std::string_view block = r.Bytes();
    if (!r.AtEnd() || !written) {
        // The library's own words go to the log only.
        qWarning().noquote() << path << QString::fromLocal8Bit(block.data(), qsizetype(block.size()));
        return fail(QStringLiteral("Не удалось записать описание: повреждённый файл."));
    }
    metablocks::TExifFacts facts;
    const QByteArray source = metablocks::JpegExifBlock(original);
    const bool sound = block.empty() ? text.isEmpty() && metablocks::SamePhoto(source.toStdString(), facts)
                                     : metablocks::CheckExifBlock(block, metablocks::kMaxJpegExifBytes, &facts) &&
                                           facts.Description == utf8.toStdString() &&
                                           metablocks::SamePhoto(source.toStdString(), facts);
    const QByteArray rewritten =
        sound ? metablocks::JpegWithExifBlock(original, QByteArray(block.data(), qsizetype(block.size())))
              : QByteArray();
    if (rewritten.isEmpty()) {
        qWarning().noquote() << path << "The helper's EXIF block for the description was refused";
        return fail(QStringLiteral("Не удалось записать описание: модуль чтения файлов ответил неверно. "
                                   "Файл не изменён."));
    }
    QString why;
    if (!WriteFileAtomic(path, rewritten, &why))
        return fail(QStringLiteral("Не удалось записать файл: ") + path + QStringLiteral("\n") +
                    ExplainWriteFailure(why));
    return true;
}

QStringList ExistingFolders(const QStringList& folders)
{
    QStringList out;
    for (const QString& f : folders)
        if (!f.trimmed().isEmpty() && QFileInfo(f).isDir())
            out.append(f);
    return out;
}

QStringList BrowserImageFiles(const QString& folder)
{
    QStringList out;
    for (const TBrowserEntry& e : ListBrowserFolder(folder))
        if (e.Readable)
            out.append(e.Path);
    return out;
}

QSize BrowserThumbSize(int sizer)
{
    switch (sizer) {
    case 1: return {102, 100};
    case 2: return {130, 125};
    case 3: return {170, 160};
    default: return {75, 75};
    }
}

QRect ModernInnerRect(const QRect& cell)
{
    const int w = cell.width(), h = cell.height();
    const int l = cell.left() + w * 16 / 94, r = cell.left() + w * 77 / 94;
    const int t = cell.top() + h * 49 / 188, b = cell.top() + h * 140 / 188;
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

QImage SelectedThumbFrame(const QImage& frame)
{
    // A frame is a few hundred pixels: one thread serves.
    QImage out = frame.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            line[x] = qRgba(std::clamp(qRed(c) - 50, 0, 255), std::clamp(qGreen(c) + 20, 0, 255),
                            std::clamp(qBlue(c) - 50, 0, 255), qAlpha(c));
        }
    }
    return out;
}
