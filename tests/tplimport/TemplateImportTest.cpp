#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include "compositions/postcards/CardOps.h"
#include "compositions/postcards/import/TImportNew.h"
#include "compositions/postcards/import/TemplateImportOps.h"
#include "platform/dialogs/FolderTree.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/controls/TrackBar.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

constexpr uint8_t kRed[3] = {200, 40, 30};

// A w x h picture of one colour whose centred oval (half the width and half
// the height) is transparent, as a user's postcard frame.
TIEBitmap OvalFrame(int w, int h)
{
    TIEBitmap bmp(w, h);
    bmp.Fill(kRed[0], kRed[1], kRed[2]);
    uint8_t* alpha = bmp.AlphaChannel();
    const double cx = w / 2.0, cy = h / 2.0, rx = w / 4.0, ry = h / 4.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            alpha[size_t(y) * w + x] = dx * dx + dy * dy < 1 ? 0 : 255;
        }
    return bmp;
}

TIEBitmap Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    TIEBitmap bmp(w, h);
    bmp.Fill(r, g, b);
    return bmp;
}

void Save(const QString& path, const TIEBitmap& bmp)
{
    TImageIOParams params;
    params.JPEG_Quality = 95;
    ASSERT_TRUE(SaveImageFile(path, bmp, params, nullptr)) << path.toStdString();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TIEBitmap Load(const QString& path)
{
    TIEBitmap bmp;
    QString error;
    EXPECT_TRUE(LoadImageFile(path, bmp, nullptr, &error)) << path.toStdString() << ": " << error.toStdString();
    return bmp;
}

// Each channel of the pixel within `tol` of the colour.
::testing::AssertionResult Near(const TIEBitmap& bmp, int x, int y, int r, int g, int b, int tol = 12)
{
    const uint32_t p = bmp.Pixel(x, y);
    const int pr = int(p >> 16) & 255, pg = int(p >> 8) & 255, pb = int(p) & 255;
    if (std::abs(pr - r) <= tol && std::abs(pg - g) <= tol && std::abs(pb - b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << pr << ", " << pg << ", " << pb
                                         << "; expected " << r << ", " << g << ", " << b;
}

// Files in the folder, hidden ones too (a leftover temporary file shows).
QStringList Entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// The fixture folder of the import: a transparent PNG, a JPEG with its mask
// (spelt in capitals), a JPEG without one, and a damaged picture, last by name.
struct TSourceFolder {
    QTemporaryDir dir;
    QString path;
    TSourceFolder()
    {
        path = dir.filePath(QStringLiteral("Мои рамки"));
        QDir().mkpath(path);
        Save(File("a_oval.png"), OvalFrame(320, 240));
        Save(File("b_pair.jpg"), Solid(200, 150, 20, 60, 200));
        Save(File("b_pair.JPG.JPEG"), Solid(200, 150, 0, 0, 0));
        Save(File("c_orphan.jpg"), Solid(100, 80, 90, 90, 90));
        QByteArray png;
        {
            QFile f(File("a_oval.png"));
            f.open(QIODevice::ReadOnly);
            png = f.readAll();
        }
        WriteBytes(File("z_damaged.png"), png.left(png.size() / 2));  // cut short
        WriteBytes(File("notes.txt"), "not a picture");
    }
    QString File(const char* name) const { return path + QLatin1Char('/') + QString::fromUtf8(name); }
};

}  // namespace

// ---- Group names, sources and targets -------------------------------------------------------

TEST(TemplateImportNames, FilteringAndRefusal)
{
    const struct {
        const char* typed;
        const char* kept;
    } filters[] = {
        {"a:b?c", "abc"}, {"x/y\\z", "xyz"}, {"<>|*\"", ""}, {"Мои открытки", "Мои открытки"}, {"a\tb\n", "ab"},
    };
    for (const auto& c : filters)
        EXPECT_EQ(FilterGroupName(QString::fromUtf8(c.typed)), QString::fromUtf8(c.kept)) << c.typed;

    QString why;
    for (const char* bad : {"", "   ", ".", "..", " .. ", "a/b"}) {
        why.clear();
        EXPECT_FALSE(CheckGroupName(QString::fromUtf8(bad), &why)) << bad;
        EXPECT_FALSE(why.isEmpty()) << bad;
    }
    for (const char* good : {"Новая группа", "...", "a.b", ".hidden"})
        EXPECT_TRUE(CheckGroupName(QString::fromUtf8(good), nullptr)) << good;
}

TEST(TemplateImportNames, TargetsAndSources)
{
    EXPECT_EQ(TemplateGroupFolder(QStringLiteral("Свадьба")), CardsFolder() + QStringLiteral("Свадьба/"));
    const TTemplateTargets t = TemplateTargets(QStringLiteral("/c/g"), QStringLiteral("/src/Oval.card.PNG"));
    EXPECT_EQ(t.Template, QStringLiteral("/c/g/Oval.card.jpg"));
    EXPECT_EQ(t.Mask, QStringLiteral("/c/g/Oval.card.jpg.jpeg"));
    EXPECT_EQ(t.Mask, CardMaskFile(t.Template));  // what the card catalogue looks for

    TSourceFolder src;
    Save(src.File("D.PSD"), Solid(10, 10, 1, 2, 3));
    QStringList names;
    for (const QString& f : TemplateSourceFiles(src.path))
        names << QFileInfo(f).fileName();
    EXPECT_EQ(names, (QStringList{"a_oval.png", "b_pair.jpg", "c_orphan.jpg", "D.PSD", "z_damaged.png"}));
    EXPECT_EQ(QFileInfo(TemplateMaskCompanion(src.File("b_pair.jpg"))).fileName(), QStringLiteral("b_pair.JPG.JPEG"));
    EXPECT_EQ(QFileInfo(TemplateMaskCompanion(src.File("B_PAIR.jpg"))).fileName(), QStringLiteral("b_pair.JPG.JPEG"));
    EXPECT_TRUE(TemplateMaskCompanion(src.File("c_orphan.jpg")).isEmpty());
}

// ---- One template ----------------------------------------------------------------------------

// A transparent oval: the template is white in the oval and keeps its colour
// around it; the mask is black in the oval (the photo shows there) and white
// around it. A picture without alpha gives an all-white mask.
TEST(TemplateImportFile, OvalAndOpaqueSources)
{
    QTemporaryDir src, out;
    const QString oval = src.filePath(QStringLiteral("oval.png"));
    Save(oval, OvalFrame(320, 240));
    EXPECT_EQ(ImportTemplateFile(oval, out.path(), 90, nullptr), TTemplateImportOutcome::Imported);
    const TTemplateTargets t = TemplateTargets(out.path(), oval);
    const TIEBitmap picture = Load(t.Template), mask = Load(t.Mask);
    ASSERT_EQ(picture.Width(), 320);
    ASSERT_EQ(mask.Height(), 240);
    EXPECT_TRUE(Near(picture, 160, 120, 255, 255, 255));
    EXPECT_TRUE(Near(picture, 5, 5, kRed[0], kRed[1], kRed[2]));
    EXPECT_TRUE(Near(mask, 160, 120, 0, 0, 0, 4));
    EXPECT_TRUE(Near(mask, 5, 5, 255, 255, 255, 4));
    EXPECT_TRUE(Near(mask, 160, 10, 255, 255, 255, 4));
    EXPECT_TRUE(Near(mask, 160 + 70, 120, 0, 0, 0, 4));

    for (const char* name : {"flat.png", "flat.psd"}) {
        const QString file = src.filePath(QString::fromLatin1(name));
        Save(file, Solid(64, 48, 10, 120, 30));
        QString error;
        EXPECT_EQ(ImportTemplateFile(file, out.path(), 80, &error), TTemplateImportOutcome::Imported)
            << error.toStdString();
        const TIEBitmap m = Load(TemplateTargets(out.path(), file).Mask);
        for (int y : {0, 24, 47})
            for (int x : {0, 32, 63})
                EXPECT_TRUE(Near(m, x, y, 255, 255, 255, 2)) << name;
        EXPECT_TRUE(Near(Load(TemplateTargets(out.path(), file).Template), 32, 24, 10, 120, 30)) << name;
    }
}

// A layered picture's merged image with its transparency (4 planes, raw):
// the same split as a PNG; cut short it is refused with the reason.
TEST(TemplateImportFile, PsdWithAlpha)
{
    const TIEBitmap frame = OvalFrame(64, 48);
    QByteArray psd("8BPS", 4);
    const auto u16 = [&](int v) { psd.append(char(v >> 8)).append(char(v & 255)); };
    const auto u32 = [&](uint32_t v) { u16(int(v >> 16)); u16(int(v & 0xFFFF)); };
    u16(1);
    psd.append(QByteArray(6, '\0'));
    u16(4);    // channels
    u32(48);   // height
    u32(64);   // width
    u16(8);    // bits
    u16(3);    // RGB
    u32(0);    // colour mode data
    u32(0);    // image resources
    u32(6);    // layer section: a negative layer count marks the merged alpha
    u32(2);
    u16(0xFFFF);
    u16(0);    // raw data, plane by plane
    for (int c = 0; c < 4; ++c)
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                psd.append(char(c < 3 ? frame.ScanLine(y)[3 * x + c] : frame.AlphaScanLine(y)[x]));
    QTemporaryDir src, out;
    const QString file = src.filePath(QStringLiteral("frame.psd"));
    WriteBytes(file, psd);
    QString error;
    ASSERT_EQ(ImportTemplateFile(file, out.path(), 90, &error), TTemplateImportOutcome::Imported) << error.toStdString();
    const TTemplateTargets t = TemplateTargets(out.path(), file);
    EXPECT_TRUE(Near(Load(t.Template), 32, 24, 255, 255, 255));
    EXPECT_TRUE(Near(Load(t.Template), 2, 2, kRed[0], kRed[1], kRed[2]));
    EXPECT_TRUE(Near(Load(t.Mask), 32, 24, 0, 0, 0, 4));
    EXPECT_TRUE(Near(Load(t.Mask), 2, 2, 255, 255, 255, 4));

    WriteBytes(file, psd.left(psd.size() - 1000));
    QDir(out.path()).removeRecursively();
    QDir().mkpath(out.path());
    EXPECT_EQ(ImportTemplateFile(file, out.path(), 90, &error), TTemplateImportOutcome::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(Entries(out.path()).isEmpty());
}

// The import reads colour and alpha exactly as stored, whatever the width
// (the reader splits four pixels at a time, then the rest).
TEST(TemplateImportFile, PngColourAndAlphaReadBackExactly)
{
    QTemporaryDir dir;
    for (int w : {1, 3, 4, 37}) {
        TIEBitmap bmp(w, 5);
        uint8_t* alpha = bmp.AlphaChannel();
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < w; ++x) {
                bmp.SetPixel(x, y, uint8_t(x * 7 + y), uint8_t(200 - x * 3), uint8_t(y * 40 + x));
                alpha[size_t(y) * w + x] = uint8_t(x * 13 + y * 50);
            }
        const QString file = dir.filePath(QStringLiteral("w%1.png").arg(w));
        Save(file, bmp);
        const TIEBitmap back = Load(file);
        ASSERT_TRUE(back.HasAlphaChannel());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(back.Pixel(x, y), bmp.Pixel(x, y)) << w << ": " << x << ", " << y;
                ASSERT_EQ(back.Alpha(x, y), bmp.Alpha(x, y)) << w << ": " << x << ", " << y;
            }
    }
}

// Half-transparent pixels are painted on white by their alpha.
TEST(TemplateImportFile, FlattenOnWhite)
{
    TIEBitmap bmp(3, 1);
    bmp.SetPixel(0, 0, 0, 0, 0);
    bmp.SetPixel(1, 0, 100, 200, 0);
    bmp.SetPixel(2, 0, 10, 20, 30);
    uint8_t* a = bmp.AlphaChannel();
    a[0] = 0;
    a[1] = 128;
    a[2] = 255;
    FlattenOnWhite(bmp);
    EXPECT_EQ(bmp.Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(bmp.Pixel(1, 0), (uint32_t((100 * 128 + 255 * 127 + 127) / 255) << 16) |
                                   (uint32_t((200 * 128 + 255 * 127 + 127) / 255) << 8) |
                                   uint32_t((255 * 127 + 127) / 255));
    EXPECT_EQ(bmp.Pixel(2, 0), 0x0A141Eu);
    EXPECT_TRUE(bmp.HasAlphaChannel());  // the alpha is the mask to come
    EXPECT_EQ(bmp.AlphaData()[1], 128);
}

// A JPEG with a damaged mask writes nothing and leaves the files of the same
// names from an earlier import as they were; importing again replaces them.
TEST(TemplateImportFile, DamagedPairLeavesEarlierFilesAndReimportReplaces)
{
    QTemporaryDir src, out;
    const QString jpg = src.filePath(QStringLiteral("card.jpg"));
    const QString mask = src.filePath(QStringLiteral("card.jpg.jpeg"));
    Save(jpg, Solid(80, 60, 250, 250, 0));
    Save(mask, Solid(80, 60, 0, 0, 0));
    ASSERT_EQ(ImportTemplateFile(jpg, out.path(), 80, nullptr), TTemplateImportOutcome::Imported);
    const TTemplateTargets t = TemplateTargets(out.path(), jpg);
    EXPECT_TRUE(Near(Load(t.Template), 40, 30, 250, 250, 0));

    QByteArray bytes;
    {
        QFile f(mask);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    }
    Save(jpg, Solid(80, 60, 0, 250, 250));
    WriteBytes(mask, bytes.left(bytes.size() / 2));
    QString error;
    EXPECT_EQ(ImportTemplateFile(jpg, out.path(), 80, &error), TTemplateImportOutcome::Failed);
    EXPECT_TRUE(error.contains(QStringLiteral("card.jpg.jpeg"))) << error.toStdString();
    EXPECT_TRUE(Near(Load(t.Template), 40, 30, 250, 250, 0));  // the earlier template stays whole
    EXPECT_EQ(Entries(out.path()), (QStringList{"card.jpg", "card.jpg.jpeg"}));

    WriteBytes(mask, bytes);
    EXPECT_EQ(ImportTemplateFile(jpg, out.path(), 80, &error), TTemplateImportOutcome::Imported);
    EXPECT_TRUE(Near(Load(t.Template), 40, 30, 0, 250, 250));
    EXPECT_EQ(Entries(out.path()), (QStringList{"card.jpg", "card.jpg.jpeg"}));
}

// A folder that cannot be written (here: not there, or a file in the way of
// the group's folder): the import fails with the reason and leaves nothing.
TEST(TemplateImportFile, UnwritableFolderFails)
{
    QTemporaryDir src, out;
    const QString oval = src.filePath(QStringLiteral("oval.png"));
    Save(oval, OvalFrame(40, 30));
    QString error;
    EXPECT_EQ(ImportTemplateFile(oval, out.filePath(QStringLiteral("missing")), 80, &error),
              TTemplateImportOutcome::Failed);
    EXPECT_TRUE(error.contains(QStringLiteral("oval.jpg"))) << error.toStdString();
    EXPECT_TRUE(Entries(out.path()).isEmpty());

    QDir().mkpath(CardsFolder());
    WriteBytes(CardsFolder() + QStringLiteral("Занято"), "a file, not a folder");
    const TTemplateImportResult r = ImportTemplates({oval}, QStringLiteral("Занято"), 80);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Imported, 0);
    EXPECT_TRUE(r.FailedFile.isEmpty());
    EXPECT_TRUE(TemplateImportFailureMessage(r).contains(QStringLiteral("Занято")));
    QFile::remove(CardsFolder() + QStringLiteral("Занято"));
}

// ---- A folder -------------------------------------------------------------------------------

// The two templates are written, the orphan JPEG is skipped silently, the
// damaged file stops the import and is named with the count so far.
TEST(TemplateImportFolder, StopsAtTheDamagedFile)
{
    TSourceFolder src;
    std::vector<int> steps;
    const TTemplateImportResult r = ImportTemplates(TemplateSourceFiles(src.path), QStringLiteral("Мои рамки"), 80,
                                                    [&](int i) { steps.push_back(i); });
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Imported, 2);
    EXPECT_EQ(r.Skipped, 1);
    EXPECT_EQ(QFileInfo(r.FailedFile).fileName(), QStringLiteral("z_damaged.png"));
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2}));
    const QString folder = TemplateGroupFolder(QStringLiteral("Мои рамки"));
    EXPECT_EQ(Entries(folder), (QStringList{"a_oval.jpg", "a_oval.jpg.jpeg", "b_pair.jpg", "b_pair.jpg.jpeg"}));
    EXPECT_EQ(CardTemplates(QStringLiteral("Мои рамки")).size(), 2);
    const QString message = TemplateImportFailureMessage(r);
    EXPECT_TRUE(message.contains(QStringLiteral("z_damaged.png"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("2"))) << message.toStdString();
    EXPECT_TRUE(message.contains(r.Error));

    // A name that would write into the card folder or its parent is refused
    // before anything is made.
    for (const char* bad : {"..", "."}) {
        const TTemplateImportResult refused = ImportTemplates(TemplateSourceFiles(src.path), QString::fromLatin1(bad), 80);
        EXPECT_FALSE(refused.Ok());
        EXPECT_EQ(refused.Imported, 0);
    }
    EXPECT_TRUE(Entries(CardsFolder()).isEmpty());
    EXPECT_TRUE(Entries(CardsFolder() + QStringLiteral("..")).filter(QStringLiteral(".jpg")).isEmpty());
    QDir(folder).removeRecursively();
}

// ---- The window ------------------------------------------------------------------------------

TEST(TemplateImportWindow, FolderChoiceAndGroupName)
{
    TImportNew w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Импорт шаблонов"));
    EXPECT_EQ(w.TempName->text(), QStringLiteral("Новая группа"));
    EXPECT_EQ(w.JPEGComp->Position(), 80);
    EXPECT_EQ(w.JPEGComp->Min(), 20);
    EXPECT_EQ(w.JPEGComp->Max(), 100);
    EXPECT_FALSE(w.ImportBtn->isEnabled());

    TSourceFolder src;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_NE(w.DLB->FolderModel(), nullptr);
    w.DLB->setCurrentIndex(w.DLB->FolderModel()->index(src.path));  // chosen in the tree
    EXPECT_EQ(w.Folder(), src.path);
    EXPECT_EQ(w.TempName->text(), QStringLiteral("Мои рамки"));
    EXPECT_EQ(w.FLB->count(), 4);
    EXPECT_EQ(w.FLB->item(0)->text(), QStringLiteral("a_oval.png"));
    EXPECT_EQ(w.CHS->maximum(), 3);
    EXPECT_EQ(w.CHS->value(), 0);
    EXPECT_TRUE(w.ImportBtn->isEnabled());

    // A picture for review, when asked for.
    if (qEnvironmentVariableIsSet("QV_SCREENSHOT_DIR")) {
        w.show();
        ASSERT_TRUE(qvtest::WaitShown(&w));
        w.grab().save(qEnvironmentVariable("QV_SCREENSHOT_DIR") + QStringLiteral("/template-import.png"));
    }

    QTemporaryDir empty;
    w.SetFolder(empty.path());
    EXPECT_EQ(w.FLB->count(), 0);
    EXPECT_FALSE(w.ImportBtn->isEnabled());

    // typed: a slash or colon does nothing; pasted: the characters go
    w.show();
    w.TempName->clear();
    w.TempName->setFocus();
    QTest::keyClicks(w.TempName, QStringLiteral("a:b/?c"));
    EXPECT_EQ(w.TempName->text(), QStringLiteral("abc"));
    EXPECT_EQ(w.TempName->cursorPosition(), 3);
    w.TempName->setCursorPosition(1);
    w.TempName->insert(QStringLiteral("<x*y>"));
    EXPECT_EQ(w.TempName->text(), QStringLiteral("axybc"));
    EXPECT_EQ(w.TempName->cursorPosition(), 3);
}

TEST(TemplateImportWindow, ImportReportsAndRefuses)
{
    TSourceFolder src;
    TImportNew w;
    w.SetFolder(src.path);
    w.show();
    ASSERT_TRUE(qvtest::WaitShown(&w));
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrOk);
        qvtest::TypeKeys(w.TempName, QStringLiteral(".."));
        ASSERT_EQ(w.TempName->text(), QStringLiteral(".."));
        qvtest::Click(w.ImportBtn);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_TRUE(Entries(CardsFolder()).isEmpty());
    }
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrOk);
        qvtest::TypeKeys(w.TempName, QStringLiteral("Рамки"));
        qvtest::Click(w.ImportBtn);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("z_damaged.png"))) << dialogs.LastText().toStdString();
        EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("Импортировано шаблонов: 2")));
        EXPECT_EQ(w.CHS->value(), 0);
        EXPECT_TRUE(w.ImportBtn->isEnabled());
        EXPECT_TRUE(w.Button2->isEnabled());
    }
    QFile::remove(src.File("z_damaged.png"));
    w.SetFolder(src.path);
    qvtest::TypeKeys(w.TempName, QStringLiteral("Рамки"));
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(mrOk);
        qvtest::Click(w.ImportBtn);
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].caption, QStringLiteral("Внимание!"));
        EXPECT_TRUE(dialogs.LastText().startsWith(QStringLiteral("Шаблоны успешно загружены.")));
        EXPECT_EQ(dialogs.Seen()[0].flags & 0xF0, unsigned(MB_ICONINFORMATION));
    }
    EXPECT_EQ(CardTemplates(QStringLiteral("Рамки")).size(), 2);
    QDir(TemplateGroupFolder(QStringLiteral("Рамки"))).removeRecursively();
}

// "Импорт шаблонов" from the menu: the folder tree opens at the user's own
// folder, chosen and at the top of the tree's view, not at the root.
class TemplateImportOnScreen : public qvtest::MainFormFixture {};

TEST_F(TemplateImportOnScreen, FolderTreeOpensAtTheUsersFolder)
{
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("MaketImportMI")); },
                           [&](QWidget& w) {
                               auto* d = qobject_cast<TImportNew*>(&w);
                               ASSERT_NE(d, nullptr);
                               // The folders load in the background: wait for them, not a fixed time.
                               // At the top of the view, unless the rows below it are too few to
                               // scroll that far (then the view is scrolled to its end).
                               const auto atTop = [d] {
                                   const QScrollBar* bar = d->DLB->verticalScrollBar();
                                   const QModelIndex current = d->DLB->currentIndex();
                                   return current.isValid() &&
                                          (d->DLB->indexAt(QPoint(4, 4)) == current ||
                                           (bar->value() == bar->maximum() && bar->maximum() > 0 &&
                                            d->DLB->viewport()->rect().contains(d->DLB->visualRect(current))));
                               };
                               EXPECT_TRUE(QTest::qWaitFor(atTop, 10000));
                               // Nothing runs yet: an empty range would draw Qt's busy bar.
                               EXPECT_LT(d->CHS->minimum(), d->CHS->maximum());
                               const QString current = d->DLB->FolderModel()->filePath(d->DLB->currentIndex());
                               EXPECT_TRUE(current == QDir::homePath() || current.startsWith(QDir::homePath() + QLatin1Char('/')))
                                   << current.toStdString();
                           });
}
