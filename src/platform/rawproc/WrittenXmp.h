#pragma once

// What a written picture's XMP packet says of it, put right as its EXIF block
// is: the orientation 1 (the pixels are written upright, so a stored turn is
// spent) and the written pixel size, where the packet states them
// (tiff:Orientation, tiff:ImageWidth, tiff:ImageLength, exif:PixelXDimension,
// exif:PixelYDimension). A program that reads XMP would otherwise turn the
// photo twice, or take the size before a resize.
//
// The packet is edited as text, property by property, in both forms XMP
// writes a simple value in (an attribute, prop="6", or an element,
// <prop>6</prop>): everything else in it goes out byte for byte as read.
// Used on both sides of the helper's wall (no Qt here).

#include <string>
#include <string_view>

namespace writtenxmp {

namespace detail {

inline bool NameStartsAt(const std::string& s, size_t at)
{
    if (at == 0)
        return true;
    const char before = s[at - 1];
    return before == ' ' || before == '\t' || before == '\n' || before == '\r' || before == '<';
}

// Sets every simple value of the property `name` to `value`.
inline void SetProperty(std::string& xmp, std::string_view name, const std::string& value)
{
    for (size_t at = xmp.find(name); at != std::string::npos; at = xmp.find(name, at + 1)) {
        if (!NameStartsAt(xmp, at))
            continue;
        size_t p = at + name.size();
        if (at > 0 && xmp[at - 1] == '<') {
            // <name ...>value</name>
            const size_t close = xmp.find('>', p);
            if (close == std::string::npos || (p < xmp.size() && xmp[p] != '>' && xmp[p] != ' ' &&
                                               xmp[p] != '\t' && xmp[p] != '\n' && xmp[p] != '\r'))
                continue;
            if (close > 0 && xmp[close - 1] == '/')
                continue;  // an empty element holds no value
            const std::string end = "</" + std::string(name) + ">";
            const size_t stop = xmp.find(end, close + 1);
            if (stop == std::string::npos || xmp.find('<', close + 1) != stop)
                continue;  // not a simple value
            xmp.replace(close + 1, stop - close - 1, value);
            continue;
        }
        // name="value" (or with single quotes, blanks around '=').
        while (p < xmp.size() && (xmp[p] == ' ' || xmp[p] == '\t' || xmp[p] == '\n' || xmp[p] == '\r'))
            ++p;
        if (p >= xmp.size() || xmp[p] != '=')
            continue;
        ++p;
        while (p < xmp.size() && (xmp[p] == ' ' || xmp[p] == '\t' || xmp[p] == '\n' || xmp[p] == '\r'))
            ++p;
        if (p >= xmp.size() || (xmp[p] != '"' && xmp[p] != '\''))
            continue;
        const char quote = xmp[p];
        const size_t stop = xmp.find(quote, p + 1);
        if (stop == std::string::npos)
            continue;
        xmp.replace(p + 1, stop - p - 1, value);
    }
}

}  // namespace detail

// The packet with its orientation and size put right; width or height 0
// leaves the size as it is.
inline std::string StampWrittenPicture(std::string_view packet, int width, int height)
{
    std::string xmp(packet);
    detail::SetProperty(xmp, "tiff:Orientation", "1");
    if (width > 0 && height > 0) {
        const std::string w = std::to_string(width), h = std::to_string(height);
        detail::SetProperty(xmp, "tiff:ImageWidth", w);
        detail::SetProperty(xmp, "tiff:ImageLength", h);
        detail::SetProperty(xmp, "exif:PixelXDimension", w);
        detail::SetProperty(xmp, "exif:PixelYDimension", h);
    }
    return xmp;
}

}  // namespace writtenxmp
