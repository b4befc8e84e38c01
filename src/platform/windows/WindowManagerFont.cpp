/*
 * Finds the font of active window titles by following a path the window manager leaves on the root
 * window to its XML settings file. The path is read from the X server, the file is checked and
 * loaded, and the parser, which needs no X connection, turns its bytes into a font. A failure at
 * any step gives nothing, so callers need a font of their own to fall back on.
 */
#include "platform/windows/WindowManagerFont.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QXmlStreamReader>

#include <cstdlib>
#include <memory>

#include "platform/windows/XConnection.h"

namespace {

// Settings files are a few dozen kilobytes; a larger one is not read.
constexpr qint64 kMaxSettingsBytes = 1 << 20;

// The file the window manager loaded its settings from, as it names it on
// the root window.
QString WindowManagerSettingsFile()
{
    xcb_connection_t* c = qv::XConnection();
    if (!c)
        return {};
    static constexpr char kName[] = "_OB_CONFIG_FILE";
    const std::unique_ptr<xcb_intern_atom_reply_t, qv::TFreeXReply> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return {};
    // A path of up to 4 KB (the length is counted in 32-bit units).
    const std::unique_ptr<xcb_get_property_reply_t, qv::TFreeXReply> property(xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    // A property that is not set comes back with format 0 and is turned away here too.
    if (!property || property->format != 8)
        return {};
    const int length = xcb_get_property_value_length(property.get());
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(property.get())), length);
}

}  // namespace

std::optional<QFont> TitleFontFromWindowManagerSettings(const QByteArray& settings)
{
    QXmlStreamReader xml(settings);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("font") ||
            xml.attributes().value(QLatin1String("place")) != QLatin1String("ActiveWindow"))
            continue;
        QString name;
        double points = 0;
        bool bold = false, italic = false;
        while (xml.readNextStartElement()) {
            // Reading the text moves the reader on to the child's end tag, which still carries its
            // name, so the name can be compared afterwards.
            const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            if (xml.name() == QLatin1String("name"))
                name = text;
            else if (xml.name() == QLatin1String("size"))
                points = text.toDouble();
            else if (xml.name() == QLatin1String("weight"))
                bold = text.compare(QLatin1String("bold"), Qt::CaseInsensitive) == 0;
            else if (xml.name() == QLatin1String("slant"))
                italic = text.compare(QLatin1String("normal"), Qt::CaseInsensitive) != 0;
        }
        // The first matching font decides, even when unusable. A missing or unreadable size stays
        // 0 and fails the range, and the negated test also turns away NaN.
        if (xml.hasError() || name.isEmpty() || !(points >= 1 && points <= 200))
            return std::nullopt;
        QFont font(name);
        font.setPointSizeF(points);
        font.setBold(bold);
        font.setItalic(italic);
        return font;
    }
    return std::nullopt;
}

std::optional<QFont> WindowManagerTitleFont()
{
    const QString path = WindowManagerSettingsFile();
    // Only a regular file is opened: a pipe could block the program.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSettingsBytes)
        return std::nullopt;
    // The read is bounded as well, in case the file has grown since its size was checked.
    return TitleFontFromWindowManagerSettings(file.read(kMaxSettingsBytes));
}
