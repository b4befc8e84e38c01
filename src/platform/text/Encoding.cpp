/*
 * Turns raw bytes into QString and back, working out the encoding when it is not known.
 * DecodeTextAuto goes by a byte order mark first, then by a strict UTF-8 check, and falls back to
 * Windows-1251. EncodeText goes the other way, so a caller that keeps the reported encoding can
 * write text back in the same form, mark included. Both Windows-1251 directions pass through one
 * iconv helper, which opens and closes its own converter on each call, so no state is kept between
 * calls. The remaining functions look at text already decoded.
 */
#include "platform/text/Encoding.h"
#include "platform/text/TextCheck.h"

#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace {

QByteArray Convert(const char* to, const char* from, const QByteArray& in)
{
    iconv_t cd = iconv_open(to, from);
    // With no converter for this pair the result is empty, which looks the same as the result for
    // empty input.
    if (cd == iconv_t(-1))
        return QByteArray();
    // Ample for the pairs used here: 10 Windows-1251 bytes get 56 bytes of room and need 20 as
    // UTF-16.
    std::vector<char> out(size_t(in.size()) * 4 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        // iconv moves src and dst past what it managed to convert, so after an error the loop
        // resumes at the offending byte.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            // Unmappable or broken input: put a '?' in its place and go on.
            ++src;
            --srcLeft;
            if (dstLeft > 0 && std::string_view(to).find("UTF-16") != std::string_view::npos) {
                // A UTF-16LE unit is two bytes, low one first; a single byte here would shift
                // every later character.
                if (dstLeft >= 2) { *dst++ = '?'; *dst++ = 0; dstLeft -= 2; }
            } else if (dstLeft > 0) {
                *dst++ = '?';
                --dstLeft;
            }
            continue;
        }
        break;  // E2BIG cannot happen with the sizes above
    }
    iconv_close(cd);
    return QByteArray(out.data(), qsizetype(dst - out.data()));
}

}  // namespace

QString DecodeCp1251(const QByteArray& bytes)
{
    const QByteArray u16 = Convert("UTF-16LE", "WINDOWS-1251", bytes);
    // fromUtf16 counts 16-bit units, not bytes, hence the halved size.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(u16.constData()), u16.size() / 2);
}

QByteArray EncodeCp1251(const QString& text)
{
    const QByteArray u16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return Convert("WINDOWS-1251", "UTF-16LE", u16);
}

// Empty and pure ASCII input count as valid. A character cut off at the end makes the whole input
// invalid, so pass complete text, not a chunk.
bool IsValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const size_t n = size_t(bytes.size());
    size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        unsigned cp = 0;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: D0 96 starts with 0x10 and becomes 0x416. C1
            // 81 gives 0x41, which fits in one byte and is refused below as overlong.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

// The UTF-8 mark must be tested before IsValidUtf8, which would accept it as an ordinary character
// and report plain Utf8. found may be null.
QString DecodeTextAuto(const QByteArray& bytes, TTextEncoding* found)
{
    auto set = [&](TTextEncoding e) { if (found) *found = e; };
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        set(TTextEncoding::Utf8Bom);
        return QString::fromUtf8(bytes.mid(3));
    }
    if (bytes.startsWith("\xFF\xFE")) {
        set(TTextEncoding::Utf16LE);
        const QByteArray body = bytes.mid(2);
        // An odd last byte is dropped by the division.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
    }
    if (bytes.startsWith("\xFE\xFF")) {
        set(TTextEncoding::Utf16BE);
        QStringDecoder dec(QStringDecoder::Utf16BE);
        return dec.decode(bytes.mid(2));
    }
    if (IsValidUtf8(bytes)) {
        set(TTextEncoding::Utf8);
        return QString::fromUtf8(bytes);
    }
    set(TTextEncoding::Cp1251);
    return DecodeCp1251(bytes);
}

bool HoldsNonTextCharacters(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20) {
            if (c != u'\t' && c != u'\r' && c != u'\n')
                return true;
        } else if ((c >= 0x7F && c <= 0x9F) || c == 0xFFFD || c == 0xFFFE || c == 0xFFFF) {
            return true;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return true;
            // Steps over the low half of a proper pair, which would otherwise be taken for a lone
            // surrogate on the next turn.
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return true;
        }
    }
    return false;
}

QByteArray EncodeText(const QString& text, TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf8:
        return text.toUtf8();
    case TTextEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TTextEncoding::Utf16LE:
        return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    case TTextEncoding::Utf16BE: {
        QByteArray out("\xFE\xFF");
        for (QChar c : text) {
            // High byte first whatever the machine's own order: U+0416 goes out as 04 16.
            out.append(char(c.unicode() >> 8));
            out.append(char(c.unicode() & 0xFF));
        }
        return out;
    }
    case TTextEncoding::Cp1251:
        return EncodeCp1251(text);
    }
    return text.toUtf8();
}

// CR, LF and CR LF each end a line. A final line end adds no empty line: "a\r\n\nb\n" gives "a",
// "" and "b", and empty text gives an empty list.
QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(from, i - from);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        from = i + 1;
    }
    if (from < text.size())
        lines << text.mid(from);
    return lines;
}
