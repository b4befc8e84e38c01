/*
 * Turns the downloaded bytes into checked content for the news window. DecodeNewsLines makes text
 * lines of the description, NewsValue looks up single entries in them, and FillNewsContent
 * combines these into a title, an id and clickable areas, or a reason for showing nothing.
 * DecodeNewsPicture checks sizes before and after decoding the picture. The functions keep no
 * state between calls, so the last shown id and the chosen variant are passed in.
 */
#include "online/news/NewsFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

#include "platform/text/Encoding.h"
#include "shell/Globals.h"
#include "platform/imagesuite/ImageIO.h"

QStringList DecodeNewsLines(const QByteArray& bytes)
{
    qsizetype start = 0;
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE)
        start = 2;
    // The bytes FF FE 41 00 42 00 give start 2 and (6 - 2) / 2 = 2 units, "AB". A seventh byte
    // would still give 2, so the loop never reads past the end.
    const qsizetype units = (bytes.size() - start) / 2;
    QString text(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i) {
        const uchar lo = uchar(bytes[start + 2 * i]);
        const uchar hi = uchar(bytes[start + 2 * i + 1]);
        // The low byte comes first: 1D 04 becomes 0x041D.
        text[i] = QChar(char16_t(lo | (hi << 8)));
    }
    return SplitTextLines(text);
}

QString NewsValue(const QStringList& lines, const QString& name, bool* found)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The text before the first '=' must match whole, spaces included, so "Title =x" does not
        // answer to "Title". Later '=' signs stay part of the value.
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return line.mid(eq + 1);
        }
    }
    // Lets a caller tell a missing line from one with an empty value; both return an empty string.
    if (found)
        *found = false;
    return {};
}

QImage DecodeNewsPicture(const QByteArray& bytes)
{
    // The limits on the raw bytes come first, before an image decoder sees any of them.
    if (bytes.size() < 2 || bytes.size() > kMaxNewsPictureBytes || !PngChunkLengthsFit(bytes))
        return {};
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Turned by its orientation a picture may swap its sides; both must fit
    // one way or the other before anything is allocated.
    if (!size.isValid() || size.isEmpty()
        || std::max(size.width(), size.height()) > kMaxNewsPictureWidth
        || std::min(size.width(), size.height()) > kMaxNewsPictureHeight)
        return {};
    QImage image = reader.read();
    // The sides are checked again now that the orientation is applied. A stored 1200 by 1600
    // picture passes the first test; turned to 1600 by 1200 it is kept, but unturned its height of
    // 1600 is refused here.
    if (image.isNull() || image.width() > kMaxNewsPictureWidth || image.height() > kMaxNewsPictureHeight)
        return {};
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool ParseNewsRect(const QString& text, TNewsRect& rect)
{
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')) || text.size() < 2)
        return false;
    const QStringList parts = text.mid(1, text.size() - 2).split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    // The numbers are collected first, so `rect` stays untouched on failure. "(10, 20, 110, 60)"
    // gives 10, 20, 110, 60. Order and range are not checked; a rectangle with its sides swapped
    // simply contains no point.
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    rect = {v[0], v[1], v[2], v[3]};
    return true;
}

QString NewsAppCode(const QString& productName)
{
    QString code = productName;
    // Replaces unit by unit and keeps the length: "My App 2" becomes "My_App_2".
    for (QChar& c : code) {
        const char16_t u = c.unicode();
        const bool latinOrDigit = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!latinOrDigit)
            c = QLatin1Char('_');
    }
    return code;
}

QString ProgramNewsAppCode() { return NewsAppCode(ProductName); }

QString NewsLink(const QString& url, const QString& appCode, const QString& testName)
{
    QString link = url + QStringLiteral("?utm_source=soft2news&utm_medium=full&utm_campaign=") + appCode;
    if (!testName.isEmpty())
        link += QStringLiteral("&utm_term=") + testName;
    return link;
}

TNewsContent FillNewsContent(const QStringList& lines, const QSize& pictureSize, bool bTest, int lastShownId,
                             const QString& appCode)
{
    TNewsContent news;
    // Each early return below names its own reason; None is set only after the last check.
    news.Refusal = TNewsRefusal::NoContent;
    if (lines.isEmpty() || pictureSize.isEmpty())
        return news;
    if (NewsValue(lines, QStringLiteral("Active")) != QLatin1String("1")) {
        news.Refusal = TNewsRefusal::NotActive;
        return news;
    }
    bool ok = false;
    const int id = NewsValue(lines, QStringLiteral("NewsID")).trimmed().toInt(&ok);
    // An unreadable id is taken as the last shown one, so the next test refuses it. With 7 shown
    // last, "abc" ends as NotNewer and "8" passes.
    news.NewsId = ok ? id : lastShownId;
    if (news.NewsId <= lastShownId) {
        news.Refusal = TNewsRefusal::NotNewer;
        return news;
    }
    news.Title = NewsValue(lines, QStringLiteral("Title"));

    const bool abTest = NewsValue(lines, QStringLiteral("AB")) == QLatin1String("1");
    // B needs both the fetch's choice and "AB" set to 1 in the description. The letter then
    // selects the whole set of entries, such as "ButtonsCountB" and "ButtonB1_URL".
    const QString letter = bTest && abTest ? QStringLiteral("B") : QStringLiteral("A");
    news.TestName = NewsValue(lines, QStringLiteral("TestName") + letter);
    int count = NewsValue(lines, QStringLiteral("ButtonsCount") + letter).trimmed().toInt(&ok);
    if (!ok || count < 0)
        count = 0;
    // Areas past the description's own lines have no link; a huge count is
    // cut there rather than looked up one by one.
    count = std::min<qsizetype>(count, lines.size());
    const TNewsRect whole{0, 0, pictureSize.width(), pictureSize.height()};
    for (int n = 1; n <= count; ++n) {
        const QString button = QStringLiteral("Button") + letter + QString::number(n);
        const QString url = NewsValue(lines, button + QStringLiteral("_URL"));
        TNewsRect rect;
        // A single area covers the whole picture and its "_Rect" is not even read. Among several,
        // one whose rectangle cannot be parsed also gets the whole picture.
        if (count == 1 || !ParseNewsRect(NewsValue(lines, button + QStringLiteral("_Rect")), rect))
            rect = whole;
        // Areas without a link are left out, so an index in Areas need not match the button's
        // number.
        if (url.isEmpty())
            continue;
        news.Areas.append({rect, url});
    }
    if (news.Areas.isEmpty()) {
        news.Refusal = TNewsRefusal::NoArea;
        return news;
    }
    // The numbering must have no gap: with IgnoreApp1 and IgnoreApp3 present, the search stops at
    // the missing 2.
    for (int n = 1;; ++n) {
        bool found = false;
        const QString ignore = NewsValue(lines, QStringLiteral("IgnoreApp") + QString::number(n), &found);
        if (!found)
            break;
        // The value has the form "name,kind". Without a comma the kind is empty and cannot equal
        // "full", so such a line excludes nothing.
        const qsizetype comma = ignore.indexOf(QLatin1Char(','));
        const QString name = comma >= 0 ? ignore.left(comma) : ignore;
        const QString kind = comma >= 0 ? ignore.mid(comma + 1) : QString();
        if (name.compare(appCode, Qt::CaseInsensitive) == 0 && kind.compare(QLatin1String("full"), Qt::CaseInsensitive) == 0) {
            news.Refusal = TNewsRefusal::IgnoredApp;
            return news;
        }
    }
    news.Refusal = TNewsRefusal::None;
    return news;
}
