// "Сохранить" when the helper process that writes a photo's metadata (EXIF,
// XMP, IPTC) fails: missing, the user is asked before the photo is written
// without it; killed under the save, a new helper writes it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include "automation/MacroOperationTable.h"
#include "output/jpeg/JpegForms.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/rawproc/RawProcess.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "support/HelperStandIns.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

class SaveWithoutHelperTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        SetJpegModalHook([](QDialog&) { return int(QDialog::Accepted); });
        TRawDecoderProcess::EndIdleHelpers();
    }
    void TearDown() override
    {
        SetJpegModalHook({});
        TRawDecoderProcess::SetProgram(m_installed);
        TRawDecoderProcess::EndIdleHelpers();
        MainFormFixture::TearDown();
    }

    // A JPEG carrying a camera's EXIF, an XMP packet and IPTC records.
    QString TaggedJpeg()
    {
        TIEBitmap bmp(40, 30);
        bmp.Fill(120, 60, 30);
        const QString path = dir.filePath(QStringLiteral("tagged.jpg"));
        EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = std::string("Camco");
        image->setExifData(exif);
        Exiv2::XmpData xmp;
        xmp["Xmp.dc.creator"] = "Тестовый автор";
        image->setXmpData(xmp);
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.City"] = "Harbourtown";
        image->setIptcData(iptc);
        image->writeMetadata();
        return path;
    }

    // What of the photo's metadata the file holds: make, creator, city.
    static QStringList Carried(const QString& path)
    {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        QStringList out;
        const auto make = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Make"));
        out << (make == image->exifData().end() ? QString() : QString::fromStdString(make->toString()));
        const auto creator = image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.creator"));
        out << (creator == image->xmpData().end() ? QString() : QString::fromStdString(creator->toString()));
        const auto city = image->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.City"));
        out << (city == image->iptcData().end() ? QString() : QString::fromStdString(city->toString()));
        return out;
    }

    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void Change()
    {
        TBitmap32& bmp = form->ImgView->Bitmap();
        bmp.FillRect(0, 0, bmp.Width(), bmp.Height(), 0xFFFF0000u);
        form->SaveTemp(QStringLiteral("Шаг"), TMacroOperationId::None);
    }

    QTemporaryDir dir;
    const QString m_installed = TRawDecoderProcess::Program();
    const QStringList m_tags = {QStringLiteral("Camco"), QStringLiteral("Тестовый автор"),
                                QStringLiteral("Harbourtown")};
};

// The helper missing from the program folder (the photo opened without it):
// "Сохранить" asks before it writes the photo without what it carries; "Нет"
// leaves the file as it was, "Да" writes it.
TEST_F(SaveWithoutHelperTest, AMissingHelperAsksBeforeTheSaveDropsThePhotosMetadata)
{
    const QString path = TaggedJpeg();
    ASSERT_EQ(Carried(path), m_tags);
    const QByteArray before = Bytes(path);
    TRawDecoderProcess::SetProgram(dir.filePath(QStringLiteral("no-such-helper")));
    form->OpenNewFile(path);
    ASSERT_TRUE(form->HasPicture());
    Change();
    form->SavaModa = QStringLiteral("1");
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDNO);
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].text, MSG_SAVE_DROPS_METADATA);
    }
    EXPECT_EQ(Bytes(path), before);
    EXPECT_TRUE(ImageModified);
    {
        qvtest::ScriptedDialogs dialogs;
        dialogs.Message(IDYES);
        qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
        EXPECT_EQ(dialogs.Seen().size(), 1u);
    }
    EXPECT_NE(Bytes(path), before);
    EXPECT_FALSE(ImageModified);
}

// The helper killed from outside as the save asks it to write the metadata:
// a new one writes it, and nothing is asked.
TEST_F(SaveWithoutHelperTest, AHelperKilledUnderASaveIsReplacedAndTheMetadataKept)
{
    const QString path = TaggedJpeg();
    form->OpenNewFile(path);
    ASSERT_TRUE(form->HasPicture());
    Change();
    TRawDecoderProcess::EndIdleHelpers();
    TRawDecoderProcess::SetProgram(qvtest::HelperEndedOnItsFirstRequests(dir.path(), 1));
    form->SavaModa = QStringLiteral("1");
    qvtest::ScriptedDialogs dialogs;
    qvtest::ClickMenuItem(*form, QStringLiteral("mnSave"));
    EXPECT_TRUE(dialogs.Seen().empty());
    EXPECT_FALSE(ImageModified);
    EXPECT_EQ(Carried(path), m_tags);
}

}  // namespace
