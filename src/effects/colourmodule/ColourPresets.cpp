/*
 * Turns colour presets into INI text and back, and keeps them in a file. Loading goes from bytes
 * through the UTF-8 decoder and a line-by-line parse to a list, with the built-in presets standing
 * in when the file is missing or damaged. Saving clamps the parameters, formats the whole list
 * anew and hands the text to one atomic write, so comments and unknown keys of an earlier file are
 * not carried over. The number, triple and curve helpers hold the limits that the parser enforces,
 * and the formatter has to stay within them or its own output would count as damaged.
 */
#include "effects/colourmodule/ColourPresets.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>

#include "platform/fs/SafeFile.h"

namespace {

// The five numbers are positional: 30, 0, 0, 5, 15 sets temperature 30, saturation 5 and vibrance
// 15. Without a curve argument the preset gets the straight diagonal.
TColourPreset Preset(const char* name, int temperature, int tint, int hue, int saturation, int vibrance,
                     std::array<int, 3> shadows, std::array<int, 3> midtones, std::array<int, 3> highlights,
                     std::vector<QPoint> curve = {QPoint(0, 0), QPoint(255, 255)})
{
    TColourPreset p;
    p.name = QString::fromUtf8(name);
    p.params.temperatureTint = {temperature, tint};
    p.params.hue = {hue};
    p.params.saturation = {saturation, vibrance};
    p.params.balance = {shadows, midtones, highlights};
    p.params.curve.points = std::move(curve);
    return p;
}

// Spaces around the number are allowed and both limits are inclusive. On failure out keeps its old
// value.
bool ReadInt(const QString& text, int lo, int hi, int& out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Stores each number as soon as it is read, so a bad third value leaves the first two already in
// out. ParseColourPresets can live with that because it then drops its whole local list.
bool ReadTriple(const QString& text, std::array<int, 3>& out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!ReadInt(parts[i], kColourAmountMin, kColourAmountMax, out[size_t(i)]))
            return false;
    return true;
}

// Unlike ReadTriple, this collects into a local vector and touches out only when the whole curve
// is valid.
bool ReadCurve(const QString& text, std::vector<QPoint>& out)
{
    // Empty parts are skipped, so several spaces between points do no harm.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts.size() > 16)
        return false;
    std::vector<QPoint> points;
    for (const QString& part : parts) {
        const QStringList xy = part.split(QLatin1Char(':'));
        int x = 0, y = 0;
        if (xy.size() != 2 || !ReadInt(xy[0], 0, 255, x) || !ReadInt(xy[1], 0, 255, y))
            return false;
        // Each input may have one output: "0:0 64:60 64:70" fails at the third point, because 64
        // is not above 64.
        if (!points.empty() && x <= points.back().x())
            return false;  // inputs rise strictly
        points.emplace_back(x, y);
    }
    out = std::move(points);
    return true;
}

// Writes the form ReadTriple accepts: {0, 0, -10} becomes "0,0,-10".
QString Triple(const std::array<int, 3>& v)
{
    return QStringLiteral("%1,%2,%3").arg(v[0]).arg(v[1]).arg(v[2]);
}

}  // namespace

std::vector<TColourPreset> BuiltInColourPresets()
{
    return {
        Preset("Тёплый свет", 30, 0, 0, 5, 15, {0, 0, -10}, {5, 0, -5}, {10, 0, 0}),
        Preset("Холодное утро", -30, 0, 0, -5, 10, {0, 0, 10}, {-5, 0, 5}, {0, 0, 5}),
        Preset("Яркие краски", 0, 0, 0, 20, 30, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
               {QPoint(0, 0), QPoint(64, 56), QPoint(192, 204), QPoint(255, 255)}),
        Preset("Выцветшее фото", 10, 5, 0, -40, 0, {10, 5, 0}, {0, 0, 0}, {0, 0, -10},
               {QPoint(0, 30), QPoint(128, 128), QPoint(255, 230)}),
        Preset("Ретро", 20, 10, -5, -20, 0, {0, 10, 20}, {10, 0, -10}, {15, 5, -15}),
    };
}

bool ParseColourPresets(const QByteArray& text, std::vector<TColourPreset>& out, QString* error)
{
    auto fail = [error](int line, const QString& why) {
        if (error)
            *error = QStringLiteral("строка %1: %2").arg(line).arg(why);
        return false;
    };
    if (text.size() > kPresetFileCap)
        return fail(0, QStringLiteral("файл слишком велик"));
    // Stateless makes a sequence cut off at the end of the text an error too, instead of being
    // held back for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() converts lazily. Storing the result as a QString runs the conversion, and
    // hasError() is meaningful only after that.
    const QString decoded = decoder.decode(text);
    if (decoder.hasError())
        return fail(0, QStringLiteral("текст не в кодировке UTF-8"));
    std::vector<TColourPreset> presets;
    QSet<QString> names;
    const QStringList lines = decoded.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the carriage return of a CRLF line end.
        QString line = lines[i].trimmed();
        // A byte order mark is not whitespace to trimmed(), so if one is still there it would hide
        // the first line's '[' or ';'.
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return fail(i + 1, QStringLiteral("незакрытое имя"));
            const QString name = line.mid(1, line.size() - 2).trimmed();
            if (name.isEmpty() || names.contains(name))
                return fail(i + 1, QStringLiteral("пустое или повторное имя"));
            names.insert(name);
            presets.push_back(TColourPreset{name, {}});
            continue;
        }
        // Covers both a missing '=' (-1) and a line that begins with one (0), which has no key.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return fail(i + 1, QStringLiteral("строка не понята"));
        if (presets.empty())
            return fail(i + 1, QStringLiteral("значение вне раздела"));
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1);
        // The reference is good for this iteration only: the next section's push_back may move the
        // elements.
        TColorMagicParams& p = presets.back().params;
        // Stays true when no key below matches, which is how unknown keys are skipped. A key
        // repeated within a section overwrites the earlier value.
        bool ok = true;
        if (key == QLatin1String("temperature"))
            ok = ReadInt(value, kColourAmountMin, kColourAmountMax, p.temperatureTint.temperature);
        else if (key == QLatin1String("tint"))
            ok = ReadInt(value, kColourAmountMin, kColourAmountMax, p.temperatureTint.tint);
        else if (key == QLatin1String("hue"))
            ok = ReadInt(value, kHueMin, kHueMax, p.hue.degrees);
        else if (key == QLatin1String("saturation"))
            ok = ReadInt(value, kColourAmountMin, kColourAmountMax, p.saturation.saturation);
        else if (key == QLatin1String("vibrance"))
            ok = ReadInt(value, kColourAmountMin, kColourAmountMax, p.saturation.vibrance);
        else if (key == QLatin1String("shadows"))
            ok = ReadTriple(value, p.balance.shadows);
        else if (key == QLatin1String("midtones"))
            ok = ReadTriple(value, p.balance.midtones);
        else if (key == QLatin1String("highlights"))
            ok = ReadTriple(value, p.balance.highlights);
        else if (key == QLatin1String("curve"))
            ok = ReadCurve(value, p.curve.points);
        if (!ok)
            return fail(i + 1, QStringLiteral("неверное значение «%1»").arg(key));
    }
    // Reached only when every line was accepted, so a failed parse leaves the caller's list as it
    // was.
    out = std::move(presets);
    return true;
}

QByteArray FormatColourPresets(const std::vector<TColourPreset>& presets)
{
    QString text = QStringLiteral("; Предустановки модуля «Магия цвета»\n");
    for (const TColourPreset& preset : presets) {
        // The reader refuses values out of range, so they are clamped before writing: a
        // temperature of 150 goes out as 100.
        const TColorMagicParams p = ClampedColorMagicParams(preset.params);
        QString name = preset.name;
        // A line break inside the name would split the section header in two.
        name.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        name.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
        text += QStringLiteral("\n[%1]\n").arg(name.trimmed());
        text += QStringLiteral("temperature=%1\ntint=%2\nhue=%3\nsaturation=%4\nvibrance=%5\n")
                    .arg(p.temperatureTint.temperature)
                    .arg(p.temperatureTint.tint)
                    .arg(p.hue.degrees)
                    .arg(p.saturation.saturation)
                    .arg(p.saturation.vibrance);
        text += QStringLiteral("shadows=%1\nmidtones=%2\nhighlights=%3\n")
                    .arg(Triple(p.balance.shadows), Triple(p.balance.midtones), Triple(p.balance.highlights));
        QStringList curve;
        for (const QPoint& q : p.curve.points)
            curve << QStringLiteral("%1:%2").arg(q.x()).arg(q.y());
        // ReadCurve refuses fewer than two points, so such a curve is left out. Reading then gives
        // the default diagonal, which is the identity as well.
        if (curve.size() >= 2)
            text += QStringLiteral("curve=%1\n").arg(curve.join(QLatin1Char(' ')));
    }
    return text.toUtf8();
}

std::vector<TColourPreset> LoadColourPresets(const QString& path, QString* notice)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one. The second test sends that case on
    // to the read instead of treating it as a missing file.
    if (!info.exists() && !info.isSymLink())
        return BuiltInColourPresets();
    QByteArray bytes;
    QString why;
    std::vector<TColourPreset> presets;
    if (!ReadWholeFile(path, bytes, kPresetFileCap, &why) || !ParseColourPresets(bytes, presets, &why)) {
        const QString aside = path + QStringLiteral(".damaged");
        const bool moved = SetFileAside(path);
        // The two-argument arg() fills both markers in one go, so a "%1" inside the reason or the
        // path is not taken for a marker.
        if (notice)
            *notice = moved ? QStringLiteral("Файл предустановок повреждён (%1). Он сохранён как «%2», "
                                             "загружены исходные предустановки.")
                                  .arg(why, aside)
                            : QStringLiteral("Файл предустановок повреждён (%1), загружены исходные предустановки.")
                                  .arg(why);
        return BuiltInColourPresets();
    }
    // May be empty: a file without sections parses well, so a user who deleted every preset does
    // not get the built-in ones back.
    return presets;
}

bool SaveColourPresets(const QString& path, const std::vector<TColourPreset>& presets, QString* error)
{
    return WriteFileAtomic(path, FormatColourPresets(presets), error);
}
