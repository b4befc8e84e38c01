#pragma once

#include <QString>

#include <vector>

// One token of an XML text: what stood between "<" and ">" (IsTag), or the
// text between two tags.
struct TTagRecord {
    bool IsTag = false;
    QString Text;
};
using TTagList = std::vector<TTagRecord>;

// The most tokens one document may hold; longer texts are refused.
constexpr std::size_t MaxXMLTags = 400000;

// Stores one finished token unless it is blank (only spaces and control
// characters) or the declaration ("?xml..."). False when the list is full.
bool AddTag(TTagList& tags, const QString& text, bool isTag);

// Splits an XML text into tags and texts. "&lt;" and "&gt;" are decoded, all
// other entities are kept as written; CDATA sections are copied literally into
// the surrounding text. Trailing text and an unterminated tag are dropped.
// False when the text holds more than MaxXMLTags tokens or a CDATA section
// without its end; the list is then incomplete and must not be used.
bool SplitXMLTags(const QString& text, TTagList& tags);
