#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

// The maker's news: "news2/news2.dat" describes one picture with clickable
// areas and a title (UTF-16LE lines of name=value, names compared without
// regard to case); "news2_a.png" or "news2_b.png" is the picture of the
// A/B test's variant.

// Caps on what the news folder may hand us.
constexpr qint64 kMaxNewsFileBytes = 64 * 1024;
constexpr qint64 kMaxNewsPictureBytes = 2 * 1024 * 1024;
constexpr int kMaxNewsPictureWidth = 1600;
constexpr int kMaxNewsPictureHeight = 1200;

// The lines of a news description: a UTF-16LE byte-order mark is dropped,
// the bytes are read in little-endian pairs (a last odd byte is dropped).
QStringList DecodeNewsLines(const QByteArray& bytes);

// The value of the first line "name=..." (name without regard to case);
// `found` tells whether there was one.
QString NewsValue(const QStringList& lines, const QString& name, bool* found = nullptr);

// The news picture: a PNG (or other picture) of at most the caps above, with
// its EXIF orientation applied, as 32-bit ARGB. Null when it cannot be read
// or is too large.
QImage DecodeNewsPicture(const QByteArray& bytes);

// An area of the picture in pixels, right and bottom exclusive.
struct TNewsRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool Contains(const QPoint& p) const { return p.x() >= Left && p.x() < Right && p.y() >= Top && p.y() < Bottom; }
    bool operator==(const TNewsRect&) const = default;
};

// An area "(left,top,right,bottom)"; false when the text is not one.
bool ParseNewsRect(const QString& text, TNewsRect& rect);

// The application code of the links: every character other than a Latin
// letter or a digit of the name becomes '_'.
QString NewsAppCode(const QString& productName);
// The news app code of this program.
QString ProgramNewsAppCode();
// An area's link with the campaign query appended:
// "?utm_source=soft2news&utm_medium=full&utm_campaign=<app>[&utm_term=<test>]".
QString NewsLink(const QString& url, const QString& appCode, const QString& testName);

// Why a description shows nothing.
enum class TNewsRefusal {
    None,        // there is something to show
    NoContent,   // no description, or no picture
    NotActive,   // "Active" is not "1"
    NotNewer,    // "NewsID" is not above the last shown one
    NoArea,      // no area with a link
    IgnoredApp,  // an "IgnoreApp" line names this program
};

struct TNewsArea {
    TNewsRect Rect;
    QString Url;
};

struct TNewsContent {
    TNewsRefusal Refusal = TNewsRefusal::NoContent;
    QString Title;
    QString TestName;  // the variant's "TestName"
    int NewsId = -1;
    QList<TNewsArea> Areas;
};

// What a description shows over a picture of `pictureSize` for a user who
// last saw news `lastShownId`; `bTest` is the fetch's choice of variant B.
TNewsContent FillNewsContent(const QStringList& lines, const QSize& pictureSize, bool bTest, int lastShownId,
                             const QString& appCode);
