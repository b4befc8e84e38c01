#pragma once

// The metadata commands of the helper process (quarvelink-rawdecoder): the
// metadata library (Exiv2) parses EXIF, XMP and IPTC there and never in the
// editor, so a file whose camera data overflows its parser's stack or loops
// ends the helper, not the program.
//
// A command's payload and its answer are records of plain fields written one
// after another (TWriter, TReader): numbers in the machine's order (both ends
// are built from the same sources and run on the same machine), byte strings
// with their length in front. The reader checks every length against what
// is left, so an answer out of step reads as a failure, never past its end.
// No Qt here: the helper links nothing of the editor.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace metawire {

// Numbers far from the RAW commands (rawwire::TCommand) and from those of
// other libraries the helper may take on.
enum TCommand : uint32_t {
    // The fields ParseExif fills, from an EXIF block (a TIFF-structured
    // stream as a JPEG's APP1 carries it after "Exif\0\0").
    cmdExifFields = 0x101,
    // The camera data, colour profile, XMP packet and IPTC records of a
    // file's bytes (ReadKeptMetadata).
    cmdKeptMetadata = 0x102,
    // The EXIF block of a written TIFF, PNG or PSD (ExifBlockForOtherFormats).
    cmdExifForOtherFormats = 0x103,
    // The EXIF block of a written JPEG, with its thumbnail (BuildExifForWrite).
    cmdExifForJpeg = 0x104,
    // No longer served (refused as out of step): a helper never answers a
    // file's bytes, only blocks; the editor puts them into its files itself.
    cmdRetiredWholeFile = 0x105,
    // The browser's camera data of a file, handed over with the header as
    // its descriptor; no payload (ReadPhotoExif).
    cmdPhotoExif = 0x106,
    // The EXIF block of a JPEG's bytes with its description set
    // (WritePhotoDescription puts it into the file).
    cmdSetDescription = 0x107,
};

inline bool IsMetadataCommand(uint32_t kind) { return kind >= cmdExifFields && kind <= cmdSetDescription; }

// The one answer of every metadata command: a record (rawwire::answerFailed
// when the command's payload is out of step).
inline constexpr uint32_t okRecord = 0x180;

// The largest payload a metadata command takes (a written file's bytes).
inline constexpr uint64_t kMaxPayloadBytes = 2ull * 1024 * 1024 * 1024;

// What cmdExifFields and cmdPhotoExif answer first.
enum TParsed : uint32_t {
    parsedNothing = 0,  // no EXIF data
    parsedFields = 1,   // the fields follow
    parsedFailed = 2,   // the library refused the block (its words follow for cmdPhotoExif)
};

// The parts cmdKeptMetadata is asked for and answers, in this order; the
// answer ends with partEnd (early when the library failed on the way).
enum TKeptPart : uint32_t {
    partEnd = 0,
    partJpeg = 1,       // the bytes are a JPEG (no payload)
    partCamera = 2,     // the camera data as an EXIF block
    partIcc = 3,
    partXmp = 4,
    partIptc = 5,
};
inline constexpr uint32_t kWantCamera = 1, kWantIcc = 2, kWantXmp = 4, kWantIptc = 8;

class TWriter {
public:
    void U32(uint32_t v) { Raw(&v, sizeof v); }
    void I32(int32_t v) { Raw(&v, sizeof v); }
    void I64(int64_t v) { Raw(&v, sizeof v); }
    void F64(double v) { Raw(&v, sizeof v); }
    void Bytes(const void* data, size_t size)
    {
        const uint64_t n = size;
        Raw(&n, sizeof n);
        Raw(data, size);
    }
    void Bytes(std::string_view s) { Bytes(s.data(), s.size()); }
    void Reserve(size_t size) { m_out.reserve(size); }
    const std::string& Out() const { return m_out; }
    std::string& Out() { return m_out; }

private:
    void Raw(const void* data, size_t size)
    {
        if (size > 0)
            m_out.append(static_cast<const char*>(data), size);
    }
    std::string m_out;
};

class TReader {
public:
    TReader(const char* data, size_t size) : m_p(data), m_left(size) {}
    explicit TReader(std::string_view s) : TReader(s.data(), s.size()) {}
    uint32_t U32() { return Number<uint32_t>(); }
    int32_t I32() { return Number<int32_t>(); }
    int64_t I64() { return Number<int64_t>(); }
    double F64() { return Number<double>(); }
    // A view into the record: valid while the record lives.
    std::string_view Bytes()
    {
        const uint64_t n = Number<uint64_t>();
        if (!m_ok || n > m_left) {
            m_ok = false;
            return {};
        }
        const std::string_view v(m_p, size_t(n));
        m_p += n;
        m_left -= size_t(n);
        return v;
    }
    // False once anything was read past the end.
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_ok && m_left == 0; }

private:
    template <class T>
    T Number()
    {
        T v{};
        if (!m_ok || m_left < sizeof v) {
            m_ok = false;
            return v;
        }
        std::memcpy(&v, m_p, sizeof v);
        m_p += sizeof v;
        m_left -= sizeof v;
        return v;
    }
    const char* m_p;
    size_t m_left;
    bool m_ok = true;
};

}  // namespace metawire
