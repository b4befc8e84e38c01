/*
 * Loads paper formats from an INI file into owned objects and converts lengths between
 * centimetres, millimetres, pixels and inches. A format's pixel size goes through the same
 * conversion with its own DPI.
 */
#include "output/print/PageFormats.h"

#include <cmath>

#include "platform/win/TIniFile.h"

TPageSizePx TPageFormat::GetSizeInPx() const
{
    const auto px = [&](double v) {
        return int(std::nearbyint(double(ConvertPageUnit(PageUnits, TPageUnits::puPx, float(v), float(PageDpi)))));
    };
    return {px(PageWidth), px(PageHeight)};
}

void TPageFormatsManager::Clear()
{
    // The formats are destroyed here, so pointers obtained from GetFormats or Format die with
    // them; reading a file again does the same.
    while (!m_formats.empty())
        m_formats.pop_back();
}

void TPageFormatsManager::ReadFromINI(const QString& fileName)
{
    const TIniFile ini(fileName);
    ReadFromIni(ini);
}

void TPageFormatsManager::ReadFromIni(const TIniFile& ini)
{
    Clear();
    const int count = ini.ReadInteger(QStringLiteral("Formats"), QStringLiteral("Count"), 0);
    // Checked before reserve, where a negative count would turn into a huge size_t.
    if (count < 0 || count > kMaxCount)
        return;
    m_formats.reserve(size_t(count));
    for (int i = 1; i <= count; ++i) {
        const QString section = QStringLiteral("Format") + QString::number(i);
        auto f = std::make_unique<TPageFormat>();
        f->FormatGroup = ini.ReadInteger(section, QStringLiteral("Group"), f->FormatGroup);
        f->FormatName = ini.ReadString(section, QStringLiteral("Name"), f->FormatName);
        // Missing Units read as 2, pixels, so a section without any values becomes 1600 x 1200
        // pixels at 300 DPI.
        const int units = ini.ReadInteger(section, QStringLiteral("Units"), 2);
        // Any ordinal outside the enumeration converts like inches, as the
        // conversion treats unknown units.
        f->PageUnits = units >= 0 && units <= 3 ? TPageUnits(units) : TPageUnits::puInc;
        f->PageWidth = ini.ReadFloat(section, QStringLiteral("W"), 1600.0);
        f->PageHeight = ini.ReadFloat(section, QStringLiteral("H"), 1200.0);
        f->PageDpi = ini.ReadInteger(section, QStringLiteral("DPI"), 300);
        m_formats.push_back(std::move(f));
    }
}

TFormats TPageFormatsManager::GetFormats(int group) const
{
    TFormats out;
    for (const auto& f : m_formats)
        if (f->FormatGroup == group)
            out.push_back(f.get());
    return out;
}

float ConvertPageUnits(TPageUnits from, TPageUnits to, float value, float dpiFrom, float dpiTo)
{
    // Pixels to pixels leaves here too, unscaled even when the two DPIs differ.
    if (from == to)
        return value;
    // Inches are the middle step: 210 mm is about 8.2677 inches, which at 300 DPI gives 2480.3 and
    // rounds to 2480 pixels.
    double inches = value;
    switch (from) {
    case TPageUnits::puCm: inches = double(value) * 0.393700787; break;
    case TPageUnits::puMm: inches = double(value) * 0.0393700787; break;
    case TPageUnits::puPx: inches = double(value) / double(dpiFrom); break;
    default: break;
    }
    switch (to) {
    case TPageUnits::puCm: return float(inches * 2.54);
    case TPageUnits::puMm: return float(inches * 25.4);
    case TPageUnits::puPx: return float(std::nearbyint(inches * double(dpiTo)));
    default: return float(inches);
    }
}

float ConvertPageUnit(TPageUnits from, TPageUnits to, float value, float dpi)
{
    return ConvertPageUnits(from, to, value, dpi, dpi);
}
