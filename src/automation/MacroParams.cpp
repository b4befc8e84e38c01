#include "automation/MacroParams.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QSet>

#include "automation/MacroOperationTable.h"
#include "platform/text/Encoding.h"
#include "platform/win/TIniFile.h"

namespace {

const QString kEscapeStart = QStringLiteral("&#x");

// The characters of Windows-1251 above ASCII, read from the code page itself.
bool InCp1251(char32_t c)
{
    static const QSet<char16_t> high = [] {
        QSet<char16_t> set;
        for (int b = 0x80; b < 0x100; ++b) {
            const QString one = DecodeCp1251(QByteArray(1, char(b)));
            if (one.size() == 1 && one[0] != QChar::ReplacementCharacter)
                set.insert(one[0].unicode());
        }
        return set;
    }();
    return c < 0x80 || (c <= 0xFFFF && high.contains(char16_t(c)));
}

void AppendEscape(QString& out, char32_t code)
{
    out += kEscapeStart + QString::number(uint(code), 16).toUpper() + QLatin1Char(';');
}

// Escapes the characters the code page lacks; with pieceSyntax also the
// terminator's bar and an "&" that would start an escape.
QString Escape(const QString& text, bool pieceSyntax)
{
    // Most pieces are numbers: plain ASCII without the marks is kept as it is.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }) &&
                       (!pieceSyntax || (!text.contains(kMacroParamTerminator) && !text.contains(kEscapeStart)));
    if (plain)
        return text;
    QString out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (ch.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            AppendEscape(out, QChar::surrogateToUcs4(ch, text[i + 1]));
            ++i;
            continue;
        }
        if (pieceSyntax && ch == QLatin1Char('|') && i > 0 && text[i - 1] == QLatin1Char('/') && i + 1 < n &&
            text[i + 1] == QLatin1Char('\\')) {
            AppendEscape(out, ch.unicode());
            continue;
        }
        if (pieceSyntax && ch == QLatin1Char('&') && QStringView(text).mid(i).startsWith(kEscapeStart)) {
            AppendEscape(out, ch.unicode());
            continue;
        }
        if (!InCp1251(ch.unicode()) || ch.isSurrogate()) {
            AppendEscape(out, ch.unicode());
            continue;
        }
        out += ch;
    }
    return out;
}

}  // namespace

QString EscapeMacroPiece(const QString& piece)
{
    return Escape(piece, true);
}

QString EscapeMacroUnencodable(const QString& text)
{
    return Escape(text, false);
}

QString UnescapeMacroPiece(const QString& piece)
{
    if (!piece.contains(kEscapeStart))
        return piece;
    QString out;
    const qsizetype n = piece.size();
    qsizetype i = 0;
    while (i < n) {
        if (QStringView(piece).mid(i).startsWith(kEscapeStart)) {
            const qsizetype first = i + kEscapeStart.size();
            const qsizetype end = piece.indexOf(QLatin1Char(';'), first);
            const qsizetype digits = end - first;
            const QStringView hex = QStringView(piece).mid(first, std::max<qsizetype>(digits, 0));
            const auto isHex = [](QChar c) {
                const char16_t u = c.unicode();
                return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
            };
            if (end > 0 && digits >= 1 && digits <= 6 && std::all_of(hex.begin(), hex.end(), isHex)) {
                bool ok = false;
                const uint code = hex.toUInt(&ok, 16);
                if (ok && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                    out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                    i = end + 1;
                    continue;
                }
            }
        }
        out += piece[i];
        ++i;
    }
    return out;
}

void AppendMacroPiece(QString& paramText, const QString& piece)
{
    paramText += EscapeMacroPiece(piece) + kMacroParamTerminator;
}

QString JoinMacroPieces(const QStringList& pieces)
{
    QString text;
    for (const QString& piece : pieces)
        AppendMacroPiece(text, piece);
    return text;
}

QStringList SplitMacroParams(const QString& paramText)
{
    QStringList pieces = paramText.split(kMacroParamTerminator, Qt::KeepEmptyParts);
    pieces.removeLast();  // what follows the last terminator (often nothing)
    for (QString& piece : pieces)
        piece = UnescapeMacroPiece(piece);
    return pieces;
}

QString FormatMacroValue(const TMacroValue& value)
{
    if (const int* i = std::get_if<int>(&value))
        return QString::number(*i);
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    if (const double* d = std::get_if<double>(&value))
        return FormatDecimalComma(*d);
    return EscapeMacroPiece(std::get<QString>(value));
}

bool ParseMacroBool(const QString& text, bool& out)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        out = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        out = false;
        return true;
    }
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (!ok)
        return false;
    out = n != 0;
    return true;
}

TMacroParamReader::TMacroParamReader(int operationId, QStringList pieces)
    : m_op(FindMacroOperation(operationId)), m_pieces(std::move(pieces))
{
}

const TMacroParamDef* TMacroParamReader::Def(int n) const
{
    return m_op ? m_op->ParamAtPiece(n - 1) : nullptr;
}

double TMacroParamReader::Clamp(int n, double v) const
{
    const TMacroParamDef* d = Def(n);
    if (d && d->HasRange())
        v = std::clamp(v, d->minValue, d->maxValue);
    return v;
}

int TMacroParamReader::Int(int n, int fallback) const
{
    const TMacroParamDef* d = Def(n);
    int def = fallback;
    if (d && d->defaultValue)
        def = QString::fromUtf8(d->defaultValue).toInt();
    if (!Has(n))
        return int(Clamp(n, def));
    const QString t = m_pieces[n - 1].trimmed();
    bool ok = false;
    qlonglong v = t.toLongLong(&ok);
    if (!ok) {
        // Colours and some counts are stored in real form ("60,0").
        double r = 0;
        if (!ParseDecimal(t, r) || !std::isfinite(r) || std::fabs(r) > 2147483647.0)
            return int(Clamp(n, def));
        v = qlonglong(std::llround(r));
    }
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return int(Clamp(n, def));
    return int(Clamp(n, double(v)));
}

bool TMacroParamReader::Bool(int n, bool fallback) const
{
    const TMacroParamDef* d = Def(n);
    bool def = fallback;
    if (d && d->defaultValue)
        ParseMacroBool(QString::fromUtf8(d->defaultValue), def);
    bool v = def;
    if (Has(n) && ParseMacroBool(m_pieces[n - 1], v))
        return v;
    return def;
}

double TMacroParamReader::Real(int n, double fallback) const
{
    const TMacroParamDef* d = Def(n);
    double def = fallback;
    if (d && d->defaultValue)
        ParseDecimal(QString::fromUtf8(d->defaultValue), def);
    double v = 0;
    if (!Has(n) || !ParseDecimal(m_pieces[n - 1].trimmed(), v) || !std::isfinite(v))
        return Clamp(n, def);
    return Clamp(n, v);
}

QString TMacroParamReader::Text(int n, const QString& fallback) const
{
    if (!Has(n)) {
        const TMacroParamDef* d = Def(n);
        return d && d->defaultValue ? QString::fromUtf8(d->defaultValue) : fallback;
    }
    QString t = m_pieces[n - 1];
    t.replace(kMacroLineBreak, QStringLiteral("\r\n"));
    return t;
}

int TMacroParamReader::PieceOf(const char* name) const
{
    if (!m_op)
        return 0;
    int piece = 1;
    for (const TMacroParamDef& d : m_op->params) {
        if (qstrcmp(d.name, name) == 0)
            return piece;
        piece += d.count;
    }
    return 0;
}

QString TMacroParamReader::Raw(const char* name) const
{
    const int n = PieceOf(name);
    return Has(n) ? m_pieces[n - 1] : QString();
}

QString WriteMacroParams(int operationId, const std::vector<std::pair<const char*, TMacroValue>>& values)
{
    const TMacroOperationDef* op = FindMacroOperation(operationId);
    if (!op)
        return QString();
    QString text;
    for (const TMacroParamDef& d : op->params) {
        QString piece = d.defaultValue ? QString::fromUtf8(d.defaultValue) : QString();
        for (const auto& [name, value] : values)
            if (qstrcmp(name, d.name) == 0)
                piece = FormatMacroValue(value);
        for (int i = 0; i < d.count; ++i)
            text += piece + kMacroParamTerminator;
    }
    return text;
}
