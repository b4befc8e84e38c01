/*
 * Carries out a batch: each file is loaded or developed from RAW, resized, run through a macro,
 * flattened on white and written, or merely copied under a new name. Run checks the folder, plans
 * all the outputs and then passes the files one by one to ProcessFile; the first failure ends the
 * run, and files already written stay. Questions and progress go through the host, while members
 * remember the RAW answers and the metadata notice from file to file. TBatchRawDialogs develops
 * RAW files with the dialog shown or hidden, and BatchResultText words the outcome.
 */
#include "automation/batch/BatchRun.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "document/open/FileMessages.h"
#include "document/raw/TFormOpenRAW.h"
#include "document/save/SaveFormats.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/fs/SafeFile.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/GifWrite.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/mainform/TMainForm.h"

namespace {

constexpr TColor32 kGifTransparentColour = 0xFFFF00FFu;  // magenta

// The first frame of a GIF shows with its transparency switched off: the
// transparent pixels take the transparent colour and every pixel is opaque.
void GifTransparencyOff(TBitmap32& picture)
{
    // The pointer is fetched once, before the bands start, and each band then writes its own rows
    // only.
    TColor32* const p = picture.BitsKeepingAlpha();
    const int w = picture.Width();
    // The cut lies at half opacity: alpha 127 turns into the transparent colour, alpha 128 keeps
    // its colour and becomes 255.
    qv::ParallelFor(picture.Height(), [&](int y0, int y1) {
        for (size_t i = size_t(y0) * w; i < size_t(y1) * w; ++i)
            p[i] = (p[i] >> 24) < 128 ? kGifTransparentColour : (p[i] | 0xFF000000u);
    });
}

}  // namespace

// ---- RAW through the dialog --------------------------------------------------------

TBatchRawAnswer TBatchRawDialogs::Ask(QWidget* parent, const QString& file, TBitmap32& picture,
                                      DlgOpenRAW::TPresetRecord& settings, bool& forAll, QString* error)
{
    TFormOpenRAW dialog(parent);
    dialog.RAWOpening = TRAWOpeningFor::rawofPocket;
    if (!dialog.OpenFile(file, false)) {
        if (error)
            *error = QStringLiteral("Не удалось проявить снимок RAW.");
        return TBatchRawAnswer::Failed;
    }
    const int shown = dialog.ShowModal();
    // Read before the result is tested, because the tick matters after Cancel too: ProcessFile
    // then offers to skip the remaining RAW files.
    forAll = dialog.CheckBoxForAll->isChecked();
    if (shown != mrOk)
        return TBatchRawAnswer::Cancelled;
    picture = dialog.Bitmap();
    // These are the settings the user accepted; with "for all" ticked, ProcessFile hands them to
    // DevelopRaw for the later files.
    dialog.FillPreset2(settings);
    settings.NamePreset = QStringLiteral("TestPocket");
    // An accepted dialog can still hold no picture, and that counts as a failure, not as a skipped
    // file.
    if (picture.Empty()) {
        if (error)
            *error = QStringLiteral("Не удалось проявить снимок RAW.");
        return TBatchRawAnswer::Failed;
    }
    return TBatchRawAnswer::Developed;
}

bool TBatchRawDialogs::Develop(QWidget* parent, const QString& file, const DlgOpenRAW::TPresetRecord& settings,
                               TBitmap32& picture, QString* error)
{
    // The dialog is used here only for its developing and is not shown, so the batch goes on
    // without a question.
    TFormOpenRAW dialog(parent);
    dialog.RAWOpening = TRAWOpeningFor::rawofPocket;
    if (!dialog.OpenFile(file, false)) {
        if (error)
            *error = QStringLiteral("Не удалось проявить снимок RAW.");
        return false;
    }
    // Whatever the developing throws as a standard exception is turned into an error text, so the
    // caller sees a plain false.
    try {
        dialog.SetParamsFromPresetLoad2(settings);
        // Set after the preset is loaded and before ApplyRAW, so the value from the preset cannot
        // win.
        dialog.S.HalfSize = false;  // the run always takes the full-size picture
        QString failure;
        if (!dialog.ApplyRAW(&failure)) {
            if (error)
                *error = failure.isEmpty() ? QStringLiteral("Не удалось проявить снимок RAW.") : failure;
            return false;
        }
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    picture = dialog.Bitmap();
    if (picture.Empty()) {
        if (error)
            *error = QStringLiteral("Не удалось проявить снимок RAW.");
        return false;
    }
    return true;
}

// ---- results -------------------------------------------------------------------------

namespace {

// The lines of the renamed outputs, each with its source's folder (sources
// of one name from several folders are what gets renamed); a long list ends with how many more there were.
QString RenamedText(const TBatchResult& r)
{
    if (r.Renamed.isEmpty())
        return QString();
    constexpr int kShown = 8;
    // Ten renamed files give eight lines and then "…и ещё 2."
    QString text = QStringLiteral("\nСохранены под другим именем, чтобы не заменить другие файлы:");
    for (int i = 0; i < r.Renamed.size() && i < kShown; ++i)
        text += QStringLiteral("\n«%1» → «%2»")
                    .arg(QDir::toNativeSeparators(r.Renamed[i].first), QFileInfo(r.Renamed[i].second).fileName());
    if (r.Renamed.size() > kShown)
        text += QStringLiteral("\n…и ещё %1.").arg(r.Renamed.size() - kShown);
    return text;
}

}  // namespace

QString BatchResultText(const TBatchResult& r)
{
    QString text;
    if (r.Failed) {
        // FailedFile is empty when Run gave up before the first file. Both values go in through
        // one arg call, so a "%2" within a file name is not taken for a placeholder.
        text = r.FailedFile.isEmpty()
                   ? QStringLiteral("Обработка не начата: %1").arg(r.Reason)
                   : QStringLiteral("Обработка остановлена на файле \"%1\": %2")
                         .arg(QDir::toNativeSeparators(r.FailedFile), r.Reason);
        return text + QStringLiteral("\nСохранено файлов: %1.").arg(r.Written) + RenamedText(r);
    }
    if (r.Cancelled)
        return QStringLiteral("Обработка прервана. Сохранено файлов: %1.").arg(r.Written) + RenamedText(r);
    return QStringLiteral("Фотографии сохранены.") + RenamedText(r);
}

// ---- the run ---------------------------------------------------------------------------

TBatchRun::TBatchRun(QStringList files, TBatchSettings settings, IBatchHost& host)
    : m_files(std::move(files)), m_s(std::move(settings)), m_host(host)
{
    // Brought into range once here, so the run can use stored or typed values as they are.
    m_s.Width = ClampBatchSide(m_s.Width);
    m_s.Height = ClampBatchSide(m_s.Height);
    m_s.JpegQuality = std::clamp(m_s.JpegQuality, 10, 100);
}

QString TBatchRun::SoftwareText()
{
    return QStringLiteral("Tevramix");
}

bool TBatchRun::IsRaw(const QString& file) const
{
    return ImageFormatOfFile(file) == TImageFileFormat::CameraRaw;
}

bool TBatchRun::LaterRaw(int index) const
{
    // Starts after index, so the last file has no later RAW and the question about skipping them
    // all is not asked for it.
    for (int i = index + 1; i < m_files.size(); ++i)
        if (IsRaw(m_files[i]))
            return true;
    return false;
}

bool TBatchRun::CheckOutputDir(const QString& folder, QString* error)
{
    // Creating a file in a folder needs both write and search permission, hence W_OK with X_OK.
    // The system is asked directly, so the answer covers more than the mode bits, such as a
    // read-only mount.
    const QFileInfo info(folder);
    QString message;
    if (folder.isEmpty() || !info.isDir())
        message = QStringLiteral("Папка \"%1\" не существует.").arg(QDir::toNativeSeparators(folder));
    else if (access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) != 0)
        message = QStringLiteral("В папку \"%1\" нельзя записывать.").arg(QDir::toNativeSeparators(folder));
    if (message.isEmpty())
        return true;
    if (error)
        *error = message;
    return false;
}

bool TBatchRun::LoadPicture(const QString& file, TBitmap32& picture, TImageIOParams* params, QString* error)
{
    TImageIOParams local;
    // A caller that does not want the parameters may pass null; the loader then fills a local set.
    TImageIOParams& p = params ? *params : local;
    // A folder or a pipe exists but is not a regular file, so it gets a different message from a
    // missing path.
    if (!IsRegularFile(file)) {
        if (error)
            *error = QFileInfo::exists(file) ? QStringLiteral("Это не файл изображения.")
                                             : QStringLiteral("Файл не найден.");
        return false;
    }
    if (!LoadImageFile32(file, picture, &p, error, TImageLoadOptions()))
        return false;
    if (QFileInfo(file).suffix().toLower() == QLatin1String("gif"))
        GifTransparencyOff(picture);
    return true;
}

bool TBatchRun::WritePicture(const QString& path, const TBitmap32& picture, const TBatchSettings& s,
                             const TImageIOParams& sourceParams, QString* error)
{
    // Starts from the source's parameters so that its metadata goes along; the format comes from
    // the output's name, since the two may differ.
    TImageIOParams params = sourceParams;
    params.FileType = ImageFormatFromName(path);
    params.EXIF_Orientation = 0;  // the pixels are upright
    params.EXIF_Software = SoftwareText();
    // Flattening and converting need copies of the picture, so running out of memory is reported
    // as a failed write.
    try {
        // Every output has a white background: the picture is flattened on
        // white, as the main window shows and saves it (a card's window a
        // macro left transparent comes out white in PNG and TIFF too).
        TBitmap32 flat;
        if (!IsOpaque(picture)) {
            flat = picture;
            FlattenOnto(flat, clWhite32);
        }
        // An empty flat means the picture was opaque already and is written without a copy.
        const TBitmap32& out = flat.Empty() ? picture : flat;
        if (s.Format == TBatchFormat::Jpeg) {
            // Clamped again because the settings are an argument here and need not have passed
            // through the constructor.
            params.JPEG_Quality = std::clamp(s.JpegQuality, 10, 100);
            return SaveBitmap32AsJpeg(path, out, params, error);
        }
        // This writer gets no params, so nothing of the source's metadata is handed to it.
        if (s.Format == TBatchFormat::Gif)
            return SaveInterlacedGif(path, Bitmap32ToNewIEBitmap(out), error);
        // Opaque now, so written as "Сохранить как" writes it: RGB, with no
        // alpha channel that says nothing.
        return SaveFlattenedPicture(path, out, params, error);
    } catch (const std::bad_alloc&) {
        if (error)
            *error = QStringLiteral("Недостаточно памяти для изображения");
    }
    return false;
}

bool TBatchRun::CopyFile(const QString& from, const QString& to, QString* error)
{
    // Returns false so that it can end the function or set ok in a single expression.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!IsRegularFile(from))
        return fail(QStringLiteral("Файл не найден."));
    // With O_NONBLOCK the open does not hang should the path have become a pipe since the check
    // above. O_CLOEXEC keeps the descriptor out of child processes.
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return fail(FileReadFailure(from, QString::fromLocal8Bit(std::strerror(errno))));
    // The system's words name the file at fault: the source when reading,
    // the output when writing.
    QString why;
    auto writeFailed = [&] { return fail(FileWriteFailure(to, why)); };
    TFileReplacement out(to);
    // writeFailed returns false, so a refused open both sets the error and keeps the loop below
    // from starting.
    bool ok = out.Open(&why) || writeFailed();
    char buffer[1 << 16];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        // A signal interrupted the read before it delivered anything; this is no error, and the
        // same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = fail(FileReadFailure(from, QString::fromLocal8Bit(std::strerror(errno))));
            break;
        }
        if (n == 0)
            break;
        ok = out.Write(buffer, size_t(n), &why) || writeFailed();
    }
    ::close(in);
    // Commit is reached only when the whole source was read and written; after any failure ok is
    // false and it is left out.
    return ok && (out.Commit(&why) || writeFailed());
}

TBatchResult TBatchRun::Run()
{
    TBatchResult result;
    // Answers belong to a single run: starting again on the same object asks about RAW files and
    // tells about metadata afresh.
    m_askRaw = true;
    m_skipRaw = false;
    m_havePreset = false;
    m_metadataDropTold = false;
    QString error;
    // The default folder may not exist yet on a new account; a folder the
    // user chose is never made (a typing slip would scatter the photos).
    if (m_s.CreateMissingOutputDir && !m_s.OutputDir.isEmpty() && !QFileInfo::exists(m_s.OutputDir))
        QDir().mkpath(m_s.OutputDir);
    // A folder that could not be made above shows up here. FailedFile stays empty, which makes
    // BatchResultText say that the run did not start.
    if (!CheckOutputDir(m_s.OutputDir, &error)) {
        result.Failed = true;
        result.Reason = error;
        return result;
    }
    // Planned in full before the first write, so files written by this run cannot influence the
    // names. Targets and files share their index.
    const std::vector<TBatchTarget> targets = PlanBatchTargets(m_files, m_s);
    for (int i = 0; i < m_files.size(); ++i) {
        // Asked between files and not before the first, so a file in progress is finished and at
        // least one is tried.
        if (i > 0 && m_host.CancelRequested()) {
            result.Cancelled = true;
            break;
        }
        // Stays Failed when ProcessFile throws, so an exception takes the same way out as a
        // reported failure.
        TStep step = TStep::Failed;
        try {
            step = ProcessFile(i, m_files[i], targets[size_t(i)], result);
        } catch (const std::exception& e) {
            // Whatever a step raised ends the run like any failure of the file.
            result.Reason = QString::fromLocal8Bit(e.what());
            if (result.Reason.isEmpty())
                result.Reason = QStringLiteral("неизвестная ошибка");
        }
        if (step == TStep::Failed) {
            result.Failed = true;
            result.FailedFile = m_files[i];
            break;
        }
        if (step == TStep::Skipped)
            ++result.Skipped;
        // Called for skipped files as well, so progress keeps moving; the file that ends the run
        // does not get here.
        m_host.FileDone(i);
    }
    return result;
}

TBatchRun::TStep TBatchRun::ProcessFile(int index, const QString& file, const TBatchTarget& planned,
                                        TBatchResult& result)
{
    QString error;
    auto failed = [&] {
        // A step may fail without giving a text, and the result must still carry a reason.
        result.Reason = error.isEmpty() ? QStringLiteral("неизвестная ошибка") : error;
        return TStep::Failed;
    };
    const QString& target = planned.Path;
    // Shared by copies and converted pictures, so Written counts both.
    auto written = [&] {
        result.Outputs.append(target);
        if (planned.Renamed)
            result.Renamed.append({file, target});
        ++result.Written;
        return TStep::Done;
    };
    // Copying comes before any decoding, so RAW files are renamed without a dialog, and resizing
    // and macros do not apply.
    if (m_s.OnlyName) {
        if (!CopyFile(file, target, &error))
            return failed();
        return written();
    }

    TBitmap32 picture;
    TImageIOParams params;
    if (IsRaw(file)) {
        // Tested before asking: once the user agreed to skip all RAW files, the later ones pass
        // without a dialog.
        if (m_skipRaw)
            return TStep::Skipped;
        if (m_askRaw) {
            bool forAll = false;
            DlgOpenRAW::TPresetRecord settings;
            const TBatchRawAnswer answer = m_host.AskRaw(file, picture, settings, forAll, &error);
            if (answer == TBatchRawAnswer::Failed)
                return failed();
            if (answer == TBatchRawAnswer::Cancelled) {
                // The order spares needless questions: the host is asked only when the box was
                // ticked and another RAW file follows. Without its consent just this file is
                // skipped.
                if (forAll && LaterRaw(index) && m_host.AskSkipAllRaw())
                    m_skipRaw = true;
                return TStep::Skipped;
            }
            m_preset = settings;
            m_havePreset = true;
            // Asking stops only after a picture was developed, so m_preset is filled by the time
            // DevelopRaw uses it. With three RAW files and the box ticked on the first, the other
            // two are developed from its settings.
            if (forAll)
                m_askRaw = false;
        } else if (!m_host.DevelopRaw(file, m_preset, picture, &error)) {
            return failed();
        }
    } else if (!LoadPicture(file, picture, &params, &error)) {
        error = ExplainReadFailure(error);
        return failed();
    }

    try {
        // Memory shortage gets its own text here; other exceptions travel up to Run.
        if (m_s.Resize)
            BatchResize(picture, m_s);
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Недостаточно памяти для изображения");
        return failed();
    }
    // Runs after the resize, so the macro works on the picture at its output size.
    if (m_s.UseMacro && !m_host.PlayMacro(picture, &error))
        return failed();

    bool wrote = WritePicture(target, picture, m_s, params, &error);
    // Only a failure of the metadata step earns a second attempt; a full disk, for example, ends
    // the run at once.
    if (!wrote && IsMetadataStepFailure(error)) {
        // As without a helper: written without what it could not make, said once.
        if (!m_metadataDropTold) {
            m_metadataDropTold = true;
            m_host.TellMetadataDropped();
        }
        // params belongs to this file alone, so the next one is tried with its metadata again,
        // while the notice is not repeated.
        params.DropUnwritableMetadata = true;
        wrote = WritePicture(target, picture, m_s, params, &error);
    }
    if (!wrote) {
        error = FileWriteFailure(target, error);
        return failed();
    }
    return written();
}
