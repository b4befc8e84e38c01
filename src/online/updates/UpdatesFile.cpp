/*
 * Turns the bytes of a downloaded update list into text and decides from it whether a newer
 * version is on offer. The caller hands the decoded text to DecideUpdate, which reads both
 * versions through ParseVersionNumber.
 */
#include "online/updates/UpdatesFile.h"

#include "platform/text/Encoding.h"

#include <QLocale>

#include <cmath>

QString DecodeUpdatesText(const QByteArray& bytes)
{
    if (bytes.size() < 2 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xFE)
        return {};
    const qsizetype units = (bytes.size() - 2) / 2;
    QString text(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i)
        text[i] = QChar(char16_t(uchar(bytes[2 + 2 * i]) | (uchar(bytes[3 + 2 * i]) << 8)));
    return text;
}

bool ParseVersionNumber(const QString& text, double& value)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return false;
    // Written only on success: DecideUpdate relies on this to keep its defaults for a version that
    // cannot be read.
    value = v;
    return true;
}

namespace {


}  // namespace

TUpdateDecision DecideUpdate(const QString& text, const QString& ownVersion)
{
    TUpdateDecision decision;
    if (text.isEmpty())
        return decision;
    // Any text at all counts as a completed check, even one too short to offer anything.
    decision.Kind = TUpdateDecision::UpToDate;
    const QStringList lines = SplitTextLines(text);
    if (lines.size() < 3 || lines[0].trimmed() == ownVersion)
        return decision;
    double own = 1.0;
    ParseVersionNumber(ownVersion, own);
    double newest = own;  // an unreadable version counts as this one
    ParseVersionNumber(lines[0], newest);
    // Own 16.5 against a listed 17.0 goes on to Newer; 17.0 against 16.5 stops here.
    if (own >= newest)
        return decision;
    decision.Kind = TUpdateDecision::Newer;
    decision.Version = lines[0];
    for (qsizetype i = 2; i < lines.size() && decision.Changes.size() < 4; ++i)
        decision.Changes << QStringLiteral("• ") + lines[i];
    return decision;
}
