// Feeds bytes to the news reader as "news2.dat": reading and deciding must
// never crash, and a description that is to be shown must have at least one
// area, every area with a link, no more areas than the description has
// lines, and a news id above the last shown one.
#include <QSize>

#include <cstdint>
#include <cstdlib>

#include "online/news/NewsFile.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = DecodeNewsLines(bytes);
    for (const QString& line : lines) {
        TNewsRect rect;
        ParseNewsRect(line.mid(line.indexOf(QLatin1Char('=')) + 1), rect);
    }
    for (bool bTest : {false, true}) {
        for (int lastShown : {-1, 5}) {
            const TNewsContent news = FillNewsContent(lines, QSize(320, 200), bTest, lastShown, ProgramNewsAppCode());
            if (news.Refusal != TNewsRefusal::None)
                continue;
            Check(!news.Areas.isEmpty());
            Check(news.Areas.size() <= lines.size());
            Check(news.NewsId > lastShown);
            for (const TNewsArea& area : news.Areas) {
                Check(!area.Url.isEmpty());
                NewsLink(area.Url, ProgramNewsAppCode(), news.TestName);
            }
        }
    }
    return 0;
}
