#pragma once

// A main window for the tests of "Сохранить" on a photo that carries
// metadata, which the helper process writes: a photo tagged as a camera and
// another program left it, what an outside reader finds in a file, and the
// real helper with its own time limit put back after each test, none left
// running.

#include <QByteArray>
#include <QDialog>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

#include <exiv2/exiv2.hpp>

#include "automation/MacroOperationTable.h"
#include "output/jpeg/JpegForms.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/rawproc/RawProcess.h"
#include "support/MainFormFixture.h"

namespace qvtest {

class MetadataSaveFixture : public MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        SetJpegModalHook([](QDialog&) { return int(QDialog::Accepted); });
    }
    void TearDown() override
    {
        SetJpegModalHook({});
        UseTheInstalledHelper();
        TRawDecoderProcess::EndIdleHelpers();
        MainFormFixture::TearDown();
    }

    // The real helper, held to the program's own time limit.
    void UseTheInstalledHelper()
    {
        TRawDecoderProcess::SetProgram(m_installed);
        TRawDecoderProcess::SetTimeLimit(0);
    }

    // A photo in dir, of the format its name's suffix says, carrying a
    // camera's EXIF, an XMP packet and IPTC records (m_tags), written by the
    // metadata library as another program would.
    QString Tagged(const QString& name)
    {
        TIEBitmap bmp(40, 30);
        bmp.Fill(120, 60, 30);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Make"] = std::string("Camco");
        exif["Exif.Image.Model"] = std::string("C-5");
        exif["Exif.Photo.DateTimeOriginal"] = std::string("2024:05:06 07:08:09");
        Exiv2::XmpData xmp;
        xmp["Xmp.dc.creator"] = "Тестовый автор";
        image->setXmpData(xmp);
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.City"] = "Harbourtown";
        image->setIptcData(iptc);
        image->writeMetadata();
        return path;
    }

    // The make, creator and city the file holds, as an outside reader sees
    // them (an empty text for each one missing).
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

    // Changes the picture on show (one step of history), so that there is
    // something to save.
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

}  // namespace qvtest
