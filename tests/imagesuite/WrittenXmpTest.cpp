// A written picture's XMP packet put right as text: the orientation and the
// size where the packet states them, in either form XMP writes a simple value
// in, and nothing else touched.
#include <gtest/gtest.h>

#include "platform/rawproc/WrittenXmp.h"

TEST(WrittenXmp, OrientationAndSizeFollowTheWrittenPictureInBothForms)
{
    const struct {
        const char* packet;
        const char* written;
    } cases[] = {
        // Attributes of the description, as most writers store them.
        {R"(<rdf:Description tiff:Orientation="6" tiff:ImageWidth="1600" tiff:ImageLength="1200"/>)",
         R"(<rdf:Description tiff:Orientation="1" tiff:ImageWidth="800" tiff:ImageLength="600"/>)"},
        // Elements, blanks around '=' and single quotes.
        {"<tiff:Orientation>8</tiff:Orientation>\n<exif:PixelXDimension>1600</exif:PixelXDimension>"
         "<x exif:PixelYDimension = '1200'/>",
         "<tiff:Orientation>1</tiff:Orientation>\n<exif:PixelXDimension>800</exif:PixelXDimension>"
         "<x exif:PixelYDimension = '600'/>"},
        // Names that only begin or end alike, and a structure, stay.
        {R"(<a xtiff:Orientation="6" tiff:OrientationX="6"/><tiff:ImageWidth><rdf:Seq/></tiff:ImageWidth>)",
         R"(<a xtiff:Orientation="6" tiff:OrientationX="6"/><tiff:ImageWidth><rdf:Seq/></tiff:ImageWidth>)"},
        // A packet that states neither.
        {R"(<rdf:Description dc:format="image/jpeg"/>)", R"(<rdf:Description dc:format="image/jpeg"/>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet);
        EXPECT_EQ(writtenxmp::StampWrittenPicture(c.packet, 800, 600), c.written);
    }
    // No size known: the orientation alone.
    EXPECT_EQ(writtenxmp::StampWrittenPicture(R"(a tiff:Orientation="6" tiff:ImageWidth="1600")", 0, 0),
              R"(a tiff:Orientation="1" tiff:ImageWidth="1600")");
}
