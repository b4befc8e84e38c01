#include "automation/MacroParams.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "automation/MacroOperationTable.h"
#include "platform/win/TIniFile.h"

QStringList SplitMacroParams(const QString& paramText)
{
    QStringList pieces = paramText.split(kMacroParamTerminator, Qt::KeepEmptyParts);
    pieces.removeLast();  // what follows the last terminator (often nothing)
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
    return std::get<QString>(value);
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
