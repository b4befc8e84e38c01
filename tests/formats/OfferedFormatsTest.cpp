// Every kind of file a window offers in its file dialog opens, "Сохранить
// как" shows in its type box the format it writes, and the desktop entry
// names a picture type for every kind the open dialog offers. The filters
// are read as the windows asked the dialog layer for them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <set>

#include "automation/batch/TBatchPage.h"
#include "compositions/join/TFormJoinImages.h"
#include "compositions/montage/window/TFormMontage.h"
#include "document/raw/TFormOpenRAW.h"
#include "output/browser/TForm1.h"
#include "output/jpeg/JpegForms.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/FormatTable.h"
#include "platform/imagesuite/ImageIO.h"
#include "raw/BayerDng.h"
#include "retouch/background/TFormReplaceBg.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"
#include "text/watermark/MainFormWatermark.h"
#include "text/watermark/TFormWatermark.h"

namespace {

// How a small file of each kind is made, by hand: the format it is written
// as (the writers' own extension) or the file it is copied from.
const std::map<QString, QString>& Makers()
{
    static const std::map<QString, QString> makers = [] {
        std::map<QString, QString> m;
        const auto as = [&](const char* exts, const char* maker) {
            for (const QString& e : QString::fromLatin1(exts).split(QLatin1Char(' ')))
                m[e] = QString::fromLatin1(maker);
        };
        as("tif tiff fax g3n g3f xif", "tif");
        as("gif", "gif");
        as("jpg jpeg jpe jif", "jpg");
        as("bmp dib rle", "bmp");
        as("png", "png");
        as("tga targa vda icb vst pix", "tga");
        as("ico", "ico");
        as("pxm ppm pgm pbm pnm", "ppm");
        as("psd", "psd");
        as("pdf", "pdf");
        as("crw cr2 nef raw pef raf x3f bay orf srf mrw dcr sc2 rw2 dng srw arw nrw", "dng");
        as("wmf", "seed:wmf_read/inkscape_drawing.wmf");
        as("emf", "seed:emf_read/inkscape_drawing.emf");
        return m;
    }();
    return makers;
}

// Kinds the open road refuses by name although a filter lists them: the
// Targa family's "icb" and the join's PDF entry, as the windows were drawn.
const QStringList kListedButRefused = {QStringLiteral("icb"), QStringLiteral("pdf")};

// A 40 x 30 picture of kind `ext` at dir/name.ext; empty when no picture of
// that kind can be made.
QString MakeFile(const QTemporaryDir& dir, const QString& name, const QString& ext)
{
    const auto it = Makers().find(ext);
    if (it == Makers().end())
        return {};
    const QString path = dir.filePath(name + QLatin1Char('.') + ext);
    if (it->second.startsWith(QLatin1String("seed:"))) {
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(QStringLiteral(QV_SEEDS "/") + it->second.mid(5), path));
        return path;
    }
    if (it->second == QLatin1String("dng")) {
        EXPECT_TRUE(rawtest::WriteBayerDng(path));
        return path;
    }
    TIEBitmap bmp(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            bmp.SetPixel(x, y, uint8_t(x * 6), uint8_t(y * 8), 120);
    const QString made = dir.filePath(name + QStringLiteral("-made.") + it->second);
    QString error;
    EXPECT_TRUE(SaveImageFile(made, bmp, TImageIOParams{}, &error)) << error.toStdString();
    QFile::remove(path);
    EXPECT_TRUE(QFile::rename(made, path));
    return path;
}

// The entries of a filter in the dialog layer's form, each with the
// extensions of its patterns ("*" for every file is left out). A filter in
// the "Name|*.a;*.b|" form comes as one entry: only its kinds are read.
struct TEntry {
    QString text;
    QStringList exts;
};

std::vector<TEntry> Entries(const QString& filter)
{
    std::vector<TEntry> out;
    static const QRegularExpression glob(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    for (const QString& part : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        TEntry e{part, {}};
        for (auto it = glob.globalMatch(part); it.hasNext();)
            e.exts << it.next().captured(1).toLower();
        out.push_back(e);
    }
    return out;
}

QStringList OfferedKinds(const QString& filter)
{
    QStringList kinds;
    for (const TEntry& e : Entries(filter))
        for (const QString& x : e.exts)
            if (!kinds.contains(x))
                kinds << x;
    return kinds;
}

// The kind a file's bytes are, read by hand from its first bytes.
QString WrittenKind(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("nothing");
    const QByteArray h = f.read(32);
    if (h.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("JPEG");
    if (h.startsWith("\x89PNG"))
        return QStringLiteral("PNG");
    if (h.startsWith("GIF8"))
        return QStringLiteral("GIF");
    if (h.startsWith("II*") || h.startsWith("MM"))
        return QStringLiteral("TIFF");
    if (h.startsWith("BM"))
        return QStringLiteral("BMP");
    if (h.startsWith(QByteArray("\0\0\1\0", 4)))
        return QStringLiteral("ICO");
    if (h.startsWith("8BPS"))
        return QStringLiteral("PSD");
    if (h.startsWith("%PDF"))
        return QStringLiteral("PDF");
    if (h.size() > 2 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6')
        return QStringLiteral("PXM");
    // An uncompressed or run-length true-colour Targa: no colour map, type 2 or 10.
    if (h.size() >= 18 && h[1] == 0 && (h[2] == 2 || h[2] == 10))
        return QStringLiteral("TARGA");
    return QStringLiteral("unknown");
}

class OfferedFormatsTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        qvtest::MainFormFixture::SetUp();
        // A camera RAW file is developed with the window's own "Открыть".
        TFormOpenRAW::SetShowHook([](TFormOpenRAW* dlg) {
            dlg->show();
            EXPECT_TRUE(qvtest::WaitShown(dlg));
            qvtest::Click(dlg->ButtonOpen);
            return dlg->result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
        });
        SetJpegModalHook([](QDialog&) { return int(QDialog::Accepted); });
    }
    void TearDown() override
    {
        TFormOpenRAW::SetShowHook({});
        SetJpegModalHook({});
        qvtest::MainFormFixture::TearDown();
    }

    // The filter a command asked the dialog layer for; the dialog is cancelled.
    template <typename Command>
    QString AskedFilter(Command&& command)
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Cancel();
        command();
        EXPECT_FALSE(dialogs.Seen().empty());
        return dialogs.Seen().empty() ? QString() : dialogs.Seen().front().filter;
    }

    // Opens path through "Открыть фото"; the message shown, if any.
    QString OpenThroughTheOpenDialog(const QString& path)
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(path).Message(IDOK);
        qvtest::ClickMenuItem(*form, QStringLiteral("N68"));
        return dialogs.Seen().size() > 1 ? dialogs.Seen().back().text : QString();
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(OfferedFormatsTest, EveryKindTheFileDialogsOfferOpens)
{
    std::map<std::string, QString> filters;
    filters["open dialog"] = AskedFilter([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N68")); });
    {
        TBatchPage* batch = TBatchPage::Of(BrowserForm(form.get()));
        ASSERT_TRUE(batch);
        filters["batch"] = AskedFilter([&] { batch->ToolButton1Click(); });
    }
    {
        TFormJoinImages join;
        filters["join"] = AskedFilter([&] { join.BtnAddImage->click(); });
    }
    TFormReplaceBg::HelpShowHook() = [](QDialog&) {};
    auto noHelp = qScopeGuard([] { TFormReplaceBg::HelpShowHook() = {}; });
    {
        TFormReplaceBg replace;
        filters["background replacement"] = AskedFilter([&] { replace.FileBtnClick(); });
    }
    {
        TFormMontage montage(form.get(), QSize(1366, 768));
        filters["montage"] = AskedFilter([&] { montage.DialogMIClick(0); });  // "Фотографию"
    }
    // The watermark window works on the photo on show.
    ASSERT_EQ(OpenThroughTheOpenDialog(MakeFile(dir, QStringLiteral("photo"), QStringLiteral("png"))), QString());
    WatermarkDialogShowHook() = [&](TFormWatermark& w) {
        filters["watermark"] = AskedFilter([&] { w.OpenImageDialog(); });
        return int(QDialog::Rejected);
    };
    form->Command(QStringLiteral("WaterMakeMI"))->trigger();
    WatermarkDialogShowHook() = {};
    ASSERT_EQ(filters.size(), 6u);

    std::map<QString, QString> opened;  // kind -> what the open road said ("" opened)
    for (const auto& [window, filter] : filters) {
        SCOPED_TRACE(window);
        const QStringList kinds = OfferedKinds(filter);
        EXPECT_FALSE(kinds.isEmpty()) << filter.toStdString();
        for (const QString& kind : kinds) {
            SCOPED_TRACE(kind.toStdString());
            if (!opened.count(kind)) {
                const QString path = MakeFile(dir, QStringLiteral("offered"), kind);
                if (path.isEmpty()) {
                    ADD_FAILURE() << window << " offers *." << kind.toStdString() << ", which nothing opens";
                    opened[kind] = QStringLiteral("no such picture");
                    continue;
                }
                const QString message = OpenThroughTheOpenDialog(path);
                const bool shown = form->CurrentFileName == QFileInfo(path).absoluteFilePath() && form->HasPicture();
                opened[kind] = shown ? message : message + QStringLiteral(" (not shown)");
                // The pictures made here are 40 x 30 (the drawings and the
                // camera files come at their own sizes).
                const QString maker = Makers().at(kind);
                if (shown && maker != QLatin1String("dng") && !maker.startsWith(QLatin1String("seed:"))) {
                    EXPECT_EQ(form->ImgView->Bitmap().Width(), 40);
                }
            }
            if (kListedButRefused.contains(kind)) {
                EXPECT_EQ(opened[kind], QStringLiteral("Выбранный файл не является изображением. (not shown)"));
            } else {
                EXPECT_EQ(opened[kind], QString()) << "offered by " << window;
            }
        }
    }

    // Background replacement reads the chosen picture itself.
    TFormReplaceBg replace;
    for (const QString& kind : OfferedKinds(filters["background replacement"])) {
        SCOPED_TRACE(kind.toStdString());
        const QString path = MakeFile(dir, QStringLiteral("background"), kind);
        if (path.isEmpty())
            continue;  // reported above
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(path).Message(IDOK).Message(IDOK);
        replace.FileBtnClick();
        ASSERT_FALSE(dialogs.Seen().empty());
        EXPECT_EQ(dialogs.Seen().size(), 1u) << dialogs.LastText().toStdString();
    }
}

// For every format that opens, "Сохранить как" preselects an entry of its
// type box, and a bare name written with that entry left as it is comes out
// in that entry's format: the open file's own where the list has it, JPEG
// for what the program cannot write.
TEST_F(OfferedFormatsTest, SaveAsShowsTheFormatItWrites)
{
    const struct {
        const char* kind;
        const char* shown;
    } cases[] = {
        // Each one that is written as JPEG follows one written otherwise, so
        // a type box left as it was shows.
        {"tif", "TIFF"}, {"wmf", "JPEG"}, {"gif", "GIF"}, {"emf", "JPEG"}, {"png", "PNG"}, {"ico", "ICO"},
        {"bmp", "BMP"},  {"nef", "JPEG"}, {"jpg", "JPEG"}, {"tga", "TARGA"}, {"ppm", "PXM"}, {"psd", "PSD"},
    };
    for (const auto& c : cases) {
        const QString kind = QString::fromLatin1(c.kind);
        SCOPED_TRACE(c.kind);
        const QString path = MakeFile(dir, QStringLiteral("photo-") + kind, kind);
        ASSERT_EQ(OpenThroughTheOpenDialog(path), QString());
        ASSERT_EQ(form->CurrentFileName, QFileInfo(path).absoluteFilePath());

        const QDir out(dir.filePath(QStringLiteral("out-") + kind));
        ASSERT_TRUE(QDir().mkpath(out.path()));
        QString typeBox;
        SetDialogHandler([&](const TDialogRequest& r) {
            TDialogAnswer a;
            if (r.kind != TDialogRequest::SaveFile) {
                ADD_FAILURE() << "unexpected: " << r.text.toStdString();
                return a;
            }
            const std::vector<TEntry> entries = Entries(r.filter);
            typeBox = r.filterIndex >= 0 && size_t(r.filterIndex) < entries.size() ? entries[r.filterIndex].text
                                                                                 : QStringLiteral("(none)");
            a.result = mrOk;
            a.files = {out.filePath(r.fileName)};  // the name proposed, in another folder
            a.filterIndex = r.filterIndex;
            return a;
        });
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs"));
        SetDialogHandler({});

        const QStringList written = out.entryList(QDir::Files);
        ASSERT_EQ(written.size(), 1) << written.join(' ').toStdString();
        // "Формат TIFF (*.tif ...)": the format's name is the second word.
        EXPECT_EQ(typeBox.section(QLatin1Char(' '), 1, 1).toStdString(), c.shown) << typeBox.toStdString();
        EXPECT_EQ(WrittenKind(out.filePath(written.first())), QLatin1String(c.shown))
            << written.first().toStdString() << " under " << typeBox.toStdString();
    }
}

// The desktop entry offers the program for every kind the open dialog
// offers, and for the metafiles and icons the open road takes besides.
TEST_F(OfferedFormatsTest, TheDesktopEntryNamesAPictureTypeForEveryKindThatOpens)
{
    QFile entry(qvtest::BuiltProgramDir() + QStringLiteral("/../generated/quarvelink.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << entry.fileName().toStdString();
    QStringList listed;
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("MimeType=")))
            listed = line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    ASSERT_FALSE(listed.isEmpty());

    QStringList kinds = OfferedKinds(AskedFilter([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N68")); }));
    kinds << QStringLiteral("wmf") << QStringLiteral("emf") << QStringLiteral("ico");
    kinds.removeAll(QStringLiteral("icb"));
    QMimeDatabase mimes;
    for (const QString& kind : kinds) {
        const QList<QMimeType> types = mimes.mimeTypesForFileName(QStringLiteral("photo.") + kind);
        if (types.isEmpty())
            continue;  // a name the desktop knows no picture type for
        bool named = false;
        for (const QMimeType& t : types) {
            QStringList names = t.aliases();
            names << t.name();
            for (const QString& n : names)
                named = named || listed.contains(n);
        }
        EXPECT_TRUE(named) << kind.toStdString() << " (" << types.first().name().toStdString() << ")";
    }
}

// The desktop offers the program for a file of every type its entry names:
// a file of that type's own name opens.
TEST_F(OfferedFormatsTest, EveryTypeTheDesktopEntryNamesOpens)
{
    QFile entry(qvtest::BuiltProgramDir() + QStringLiteral("/../generated/quarvelink.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << entry.fileName().toStdString();
    QStringList listed;
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("MimeType=")))
            listed = line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    ASSERT_FALSE(listed.isEmpty());
    QMimeDatabase mimes;
    for (const QString& name : listed) {
        const QMimeType type = mimes.mimeTypeForName(name);
        if (!type.isValid() || type.preferredSuffix().isEmpty())
            continue;  // a type this desktop does not know by name
        SCOPED_TRACE(name.toStdString());
        const QString path = MakeFile(dir, QStringLiteral("typed"), type.preferredSuffix());
        ASSERT_FALSE(path.isEmpty()) << "no picture of *." << type.preferredSuffix().toStdString() << " to try";
        EXPECT_EQ(OpenThroughTheOpenDialog(path).toStdString(), "") << type.preferredSuffix().toStdString();
        EXPECT_EQ(form->CurrentFileName.toStdString(), QFileInfo(path).absoluteFilePath().toStdString());
    }
}

// The README's format table is the one the format table gives, and its
// words around it say the same: how many names open and what saves.
TEST(OfferedFormatsReadme, TheFormatTableIsTheTablesOwn)
{
    QFile readme(QStringLiteral(QV_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    EXPECT_TRUE(text.contains(ReadmeFormatTable())) << ReadmeFormatTable().toStdString();
    EXPECT_TRUE(text.contains(ReadmeMetadataPlacesTable())) << ReadmeMetadataPlacesTable().toStdString();

    const QString prose = text.simplified();
    int openable = 0;
    for (const TImageExtEntry& e : ImageExtTable())
        openable += e.Openable ? 1 : 0;
    EXPECT_TRUE(prose.contains(QStringLiteral("opens pictures by %1 file extensions").arg(openable))) << openable;
    const QRegularExpression savesSentence(QStringLiteral("It saves ([^.]*)\\."));
    const QRegularExpressionMatch saves = savesSentence.match(prose);
    ASSERT_TRUE(saves.hasMatch());
    // The README's words for the table's names where they differ.
    const std::map<QString, QString> spoken = {{QStringLiteral("PXM"), QStringLiteral("PNM")},
                                               {QStringLiteral("TARGA"), QStringLiteral("Targa")}};
    QStringList saved;
    for (const TImageFormatRow& row : ImageFormatTable()) {
        if (!row.Saves)
            continue;
        const QString name = QString::fromLatin1(row.Name);
        saved << (spoken.count(name) ? spoken.at(name) : name);
    }
    for (const QString& name : saved)
        EXPECT_TRUE(saves.captured(1).contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(name))))
            << name.toStdString() << " is not in: " << saves.captured(1).toStdString();
    for (const QString& word : saves.captured(1).split(QRegularExpression(QStringLiteral(",| and ")),
                                                        Qt::SkipEmptyParts)) {
        const QString w = word.trimmed().section(QLatin1Char(' '), -1);  // "a one-page PDF": "PDF"
        EXPECT_TRUE(saved.contains(w)) << w.toStdString() << " is said to save but does not";
    }
}
