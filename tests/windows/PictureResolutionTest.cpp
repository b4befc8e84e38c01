// The resolution a picture opens with, as the resize dialog shows it, and
// what a save writes: a JFIF header without a unit is only an aspect ratio,
// so the EXIF resolution counts, else 96 DPI; a saved and reopened picture
// keeps its resolution.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include "corrections/resize/TRasm.h"
#include "document/save/SaveFormats.h"
#include "platform/imagesuite/ImageIO.h"
#include "support/TestFiles.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class PictureResolutionTest : public qvtest::MainFormFixture {
protected:
    // The resolution the resize dialog proposes for the open picture.
    int ResizeDialogDpi()
    {
        int dpi = -1;
        EXPECT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("N89")); },
                                           [&](QWidget& w) {
                                               auto* rasm = qobject_cast<TRasm*>(&w);
                                               ASSERT_TRUE(rasm);
                                               dpi = rasm->SmDP->value();
                                               EXPECT_EQ(rasm->SmDP->text().toInt(), dpi);
                                           }));
        return dpi;
    }

    QTemporaryDir dir;
};

TIEBitmap Picture()
{
    TIEBitmap bmp(120, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            bmp.SetPixel(x, y, uint8_t(x * 2), uint8_t(y * 3), 70);
    return bmp;
}

// Turns a JPEG's JFIF header into an aspect ratio alone: no unit, 1:1 (as
// many programs write it).
void MakeJfifAspectOnly(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray data = f.readAll();
    ASSERT_EQ(data.mid(6, 5), QByteArray("JFIF\0", 5));
    data.replace(13, 5, QByteArray("\0\0\1\0\1", 5));
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(data), data.size());
}

// Adds an EXIF resolution to a file (unit 2: inches, 3: centimetres).
void AddExifResolution(const QString& path, int numerator, int denominator, int unit)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.XResolution"] = Exiv2::Rational(numerator, denominator);
    exif["Exif.Image.YResolution"] = Exiv2::Rational(numerator, denominator);
    exif["Exif.Image.ResolutionUnit"] = uint16_t(unit);
    image->writeMetadata();
}

TEST_F(PictureResolutionTest, OpenedResolutionAndItsSave)
{
    const struct {
        const char* name;
        const char* file;
        double jfifDpi;  // 0: the JFIF header carries 1:1 without a unit
        int exifNumerator, exifDenominator, exifUnit;
        int expected;
    } cases[] = {
        {"JFIF aspect ratio only", "aspect.jpg", 0, 0, 1, 0, 96},
        {"JFIF aspect ratio, EXIF inches", "exif_in.jpg", 0, 300, 1, 2, 300},
        {"JFIF aspect ratio, EXIF centimetres", "exif_cm.jpg", 0, 11811, 100, 3, 300},
        {"JFIF aspect ratio, EXIF 1:1 without a unit", "exif_none.jpg", 0, 1, 1, 1, 96},
        {"JFIF in inches", "jfif72.jpg", 72, 0, 1, 0, 72},
        {"PNG without a resolution", "plain.png", 0, 0, 1, 0, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        TImageIOParams params;
        params.DpiX = params.DpiY = c.jfifDpi;
        ASSERT_TRUE(SaveImageFile(path, Picture(), params, nullptr));
        if (c.jfifDpi == 0 && path.endsWith(QLatin1String(".jpg")))
            MakeJfifAspectOnly(path);
        if (c.exifNumerator > 0)
            AddExifResolution(path, c.exifNumerator, c.exifDenominator, c.exifUnit);

        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
        EXPECT_EQ(ResizeDialogDpi(), c.expected);

        // Saved as JPEG through "Сохранить как..." and opened again.
        const QString saved = dir.filePath(QStringLiteral("saved_") + QString::fromLatin1(c.file) + ".jpg");
        {
            qvtest::ScriptedDialogs dialogs;
            dialogs.File(saved, 2);  // the JPEG filter
            qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs")); },
                                   [](QWidget&) {});  // the JPEG quality window: the value shown is used
        }
        ASSERT_TRUE(QFile::exists(saved));
        TIEBitmap back;
        TImageIOParams read;
        ASSERT_TRUE(LoadImageFile(saved, back, &read, nullptr));
        EXPECT_NEAR(read.DpiX, c.expected, 0.5);
        form->OpenNewFile(saved);
        EXPECT_EQ(ResizeDialogDpi(), c.expected);
    }
}

// A photo whose resolution differs across and down, stated in dots per
// centimetre, keeps both through "Сохранить как..." in each format that
// stores a resolution.
TEST_F(PictureResolutionTest, UnequalCentimetreResolutionSurvivesSaveAs)
{
    const QString source = dir.filePath(QStringLiteral("cm.jpg"));
    ASSERT_TRUE(SaveImageFile(source, Picture(), TImageIOParams{}, nullptr));
    qvtest::SetJfifCentimetres(source, 118, 59);  // 299.72 and 149.86 dots per inch
    const struct {
        const char* file;
        int filter;         // of the save dialog
        double tolerance;   // JPEG keeps whole dots per inch, PNG and BMP dots per metre
        bool whole;
    } cases[] = {
        {"out.jpg", 2, 0.001, true},
        {"out.png", 6, 0.03, false},
        {"out.tif", 0, 0.001, false},
        {"out.bmp", 4, 0.03, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        form->OpenNewFile(source);
        ASSERT_TRUE(form->HasPicture());
        const QString saved = dir.filePath(QString::fromLatin1(c.file));
        {
            qvtest::ScriptedDialogs dialogs;
            dialogs.File(saved, c.filter);
            if (c.whole)
                qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs")); },
                                       [](QWidget&) {});  // the JPEG quality window
            else
                qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs"));
        }
        ASSERT_TRUE(QFile::exists(saved));
        TIEBitmap back;
        TImageIOParams read;
        ASSERT_TRUE(LoadImageFile(saved, back, &read, nullptr));
        EXPECT_NEAR(read.DpiX, c.whole ? 300 : 118 * 2.54, c.tolerance);
        EXPECT_NEAR(read.DpiY, c.whole ? 150 : 59 * 2.54, c.tolerance);
    }
}

// A photo whose headers give only an aspect ratio (JFIF without a unit,
// EXIF 1:1 without a unit) counts as 96 DPI in every format "Сохранить
// как..." writes, the PDF page included (never 1 DPI, nor a page clamped to
// 200 inches).
TEST_F(PictureResolutionTest, AnAspectRatioOnlyPhotoIsSavedAt96DpiInEveryFormat)
{
    const QString source = dir.filePath(QStringLiteral("aspect.jpg"));
    TIEBitmap picture(1200, 900);
    picture.Fill(120, 140, 160);
    ASSERT_TRUE(SaveImageFile(source, picture, TImageIOParams{}, nullptr));
    MakeJfifAspectOnly(source);
    AddExifResolution(source, 1, 1, 1);
    form->OpenNewFile(source);
    ASSERT_TRUE(form->HasPicture());
    EXPECT_EQ(ResizeDialogDpi(), 96);
    for (const char* ext : {"tif", "psd", "png", "jpg", "bmp"}) {
        SCOPED_TRACE(ext);
        const QString saved = dir.filePath(QStringLiteral("out.") + QLatin1String(ext));
        {
            qvtest::ScriptedDialogs dialogs;
            dialogs.File(saved, SaveFilterIndexForExt(QString::fromLatin1(ext)) - 1);
            if (QByteArray(ext) == "jpg")
                qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs")); },
                                       [](QWidget&) {});
            else
                qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs"));
        }
        TIEBitmap back;
        TImageIOParams read;
        ASSERT_TRUE(LoadImageFile(saved, back, &read, nullptr));
        EXPECT_NEAR(read.DpiX, 96, 0.05);
        EXPECT_NEAR(read.DpiY, 96, 0.05);
        form->OpenNewFile(source);
    }
    // The PDF page: 1200 x 900 pixels at 96 DPI are 900 x 675 points.
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.File(pdf, SaveFilterIndexForExt(QStringLiteral("pdf")) - 1);
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSaveAs"));
    }
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QRegularExpression box(QStringLiteral("/MediaBox \\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)"));
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(bytes));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_NEAR(m.captured(1).toDouble(), 900, 1);
    EXPECT_NEAR(m.captured(2).toDouble(), 675, 1);
}

}  // namespace
