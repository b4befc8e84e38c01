// The tests' lying helper: the program's helper process as it starts and
// serves (app/rawdecoder/Helper.h), honest in everything it reads, which
// answers the commands whose answers go into a user's file (the EXIF blocks
// of a written picture, the description's block) as a helper taken over by
// a hostile file would. Built with the tests only, beside their programs.
//
// The lie is named by the environment (QV_LIE), which the tests set in a
// small script that starts this program:
//   text       34 bytes of text where the block goes
//   other      a well-formed block of another photo, stamped as asked
//   malformed  an EXIF block whose first directory lies at 0x7FFFFFF0
//   crash      the helper aborts
//   silence    the helper says nothing
//   trickle    a large answer begun, a byte at a time, then nothing
//   huge       an answer that says it is 200 MB
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <exiv2/exiv2.hpp>

#include <time.h>
#include <unistd.h>

#include "app/rawdecoder/Helper.h"
#include "app/rawdecoder/Metadata.h"
#include "platform/rawproc/MetaWire.h"
#include "platform/rawproc/RawWire.h"

namespace {

using metawire::TReader;
using metawire::TWriter;

std::string g_lie;

// The commands whose answer ends in a user's file, and whether their record
// starts with a "written" flag before the bytes.
bool IsWriteBack(uint32_t kind, bool& flagged)
{
    flagged = kind == 0x105 || kind == 0x107;
    return kind == 0x103 || kind == 0x104 || kind == 0x105 || kind == 0x107;
}

void Sleep(long ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) != 0) {
    }
}

// What the editor asked the block to say of the written picture.
struct TAsked {
    std::string software, description;
    int32_t width = 0, height = 0;
};

TAsked Asked(uint32_t kind, const std::string& payload)
{
    TAsked a;
    TReader r(payload);
    if (kind == 0x107) {
        r.Bytes();
        a.description = std::string(r.Bytes());
        return a;
    }
    r.Bytes();
    a.software = std::string(r.Bytes());
    a.width = r.I32();
    a.height = r.I32();
    if (kind == 0x104) {
        r.Bytes();
        a.width = r.I32();
        a.height = r.I32();
    }
    return a;
}

// A block of another camera's photo, stamped as the editor asked.
std::string OtherPhotosBlock(const TAsked& a)
{
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string("Othercam");
    exif["Exif.Image.Model"] = std::string("Other 1");
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2001:01:01 00:00:00");
    exif["Exif.Image.Orientation"] = uint16_t(1);
    if (!a.software.empty())
        exif["Exif.Image.Software"] = a.software;
    if (!a.description.empty())
        exif["Exif.Image.ImageDescription"] = a.description;
    if (a.width > 0) {
        exif["Exif.Photo.PixelXDimension"] = uint32_t(a.width);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(a.height);
    }
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return std::string(blob.begin(), blob.end());
}

bool Lie(int channel, const rawwire::THeader& h, int file, bool& ok)
{
    bool flagged = false;
    if (!IsWriteBack(h.kind, flagged) || h.size > (64u << 20))
        return false;
    std::string payload(size_t(h.size), '\0');
    if (!rawwire::ReceiveAll(channel, payload.data(), payload.size())) {
        ok = false;
        return true;
    }
    if (g_lie == "crash")
        std::abort();
    if (g_lie == "silence") {
        for (;;)
            Sleep(1000);
    }
    if (g_lie == "trickle" || g_lie == "huge") {
        rawwire::THeader answer;
        answer.kind = metawire::okRecord;
        answer.size = g_lie == "huge" ? 200ull << 20 : 1u << 20;
        ok = rawwire::SendAll(channel, &answer, sizeof answer);
        // A byte now and then, well inside the silence the program allows
        // between bytes, then nothing.
        for (int i = 0; ok && i < 8; ++i) {
            Sleep(100);
            ok = rawwire::SendAll(channel, "x", 1);
        }
        for (;;)
            Sleep(1000);
    }
    std::string bytes;
    if (g_lie == "text")
        bytes = "Hello from the helper, not a photo";
    else if (g_lie == "other")
        bytes = OtherPhotosBlock(Asked(h.kind, payload));
    else if (g_lie == "malformed")
        bytes = std::string("II*\0\xF0\xFF\xFF\x7F\0\0\0\0\0\0\0\0", 16);
    else
        return ok = RunMetadataCommand(channel, h.kind, payload, file), true;
    TWriter out;
    if (flagged)
        out.U32(1);
    out.Bytes(bytes);
    ok = rawwire::SendFrame(channel, metawire::okRecord, out.Out().data(), out.Out().size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* lie = std::getenv("QV_LIE");
    g_lie = lie ? lie : "";
    return RunHelper(argc, argv, Lie);
}
