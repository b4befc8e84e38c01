/*
 * Cuts XML text into a flat list of tag and text tokens. SplitXMLTags scans the text once, decodes
 * runs of raw characters through AppendDecoded and hands each finished token to AddTag, which
 * filters and stores it. A false result can leave tokens already stored in the list.
 */
#include "shell/project/SimploXMLUtils.h"

#include <QStringView>

namespace {

// Blanks and control characters, as a token's emptiness is judged.
bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

bool IsBlank(const QString& text)
{
    for (QChar c : text)
        if (!IsBlankOrControl(c))
            return false;
    return true;
}

void AppendDecoded(QString& out, QStringView raw)
{
    if (!raw.contains(QLatin1Char('&'))) {
        out += raw;
        return;
    }
    QString s = raw.toString();
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out += s;
}

const QLatin1String kCDataOpen("<![CDATA[");
const QLatin1String kCDataClose("]]>");

}  // namespace

bool AddTag(TTagList& tags, const QString& text, bool isTag)
{
    // Dropping blank tokens keeps a line break between tags from replacing an element's text in
    // BuildElements. Dropped tokens do not count towards the limit.
    if (IsBlank(text) || text.startsWith(QLatin1String("?xml")))
        return true;
    if (tags.size() >= MaxXMLTags)
        return false;
    tags.push_back(TTagRecord{isTag, text});
    return true;
}

bool SplitXMLTags(const QString& text, TTagList& tags)
{
    tags.clear();
    const QStringView all(text);
    const qsizetype n = all.size();
    bool inTag = false;
    QString token;           // the current token, decoded so far
    qsizetype runStart = 0;  // start of the raw characters not yet in token
    qsizetype i = 0;
    while (i < n) {
        const QChar c = all[i];
        if (!inTag && c == QLatin1Char('<')) {
            AppendDecoded(token, all.mid(runStart, i - runStart));
            if (all.mid(i, kCDataOpen.size()).compare(kCDataOpen, Qt::CaseInsensitive) == 0) {
                const qsizetype contentStart = i + kCDataOpen.size();
                const qsizetype end = all.indexOf(kCDataClose, contentStart);
                if (end < 0)
                    return false;
                token += all.mid(contentStart, end - contentStart);
                // The token is not finished here, so text before and after the section joins its
                // content in one token.
                i = end + kCDataClose.size();
                runStart = i;
                continue;
            }
            if (!AddTag(tags, token, false))
                return false;
            token.clear();
            inTag = true;
            runStart = ++i;
            continue;
        }
        if (inTag && c == QLatin1Char('>')) {
            AppendDecoded(token, all.mid(runStart, i - runStart));
            if (!AddTag(tags, token, true))
                return false;
            token.clear();
            inTag = false;
            runStart = ++i;
            continue;
        }
        ++i;
    }
    // Text after the last '>' and an unclosed tag are dropped without failure: "<a>x</a" gives the
    // tokens a and x.
    return true;
}
