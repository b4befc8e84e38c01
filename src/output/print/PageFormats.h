#pragma once

// The paper formats the print page offers, read from the program folder's
// Resources/formats.ini, and the one conversion every length on a page
// goes through (centimetres, millimetres, pixels, inches).

#include <QString>

#include <memory>
#include <vector>

class TIniFile;

enum class TPageUnits { puCm = 0, puMm = 1, puPx = 2, puInc = 3 };

struct TPageSizePx {
    int Width = 0;
    int Height = 0;
};

class TPageFormat {
public:
    int FormatGroup = -1;
    QString FormatName;
    TPageUnits PageUnits = TPageUnits::puPx;
    double PageWidth = 0;  // portrait, in PageUnits
    double PageHeight = 0;
    int PageDpi = 0;

    // Each side converted to pixels at PageDpi, rounded half to even.
    TPageSizePx GetSizeInPx() const;
};

using TFormats = std::vector<TPageFormat*>;

// Owns its formats; the lists GetFormats gives point into them.
class TPageFormatsManager {
public:
    // Sections named in "Count" above this are taken for a damaged file.
    static constexpr int kMaxCount = 1000;

    TPageFormatsManager() = default;
    ~TPageFormatsManager() = default;
    TPageFormatsManager(const TPageFormatsManager&) = delete;
    TPageFormatsManager& operator=(const TPageFormatsManager&) = delete;

    void Clear();
    // Clears, then reads [Formats] Count and the sections Format1..FormatN.
    // A missing file, a negative Count or one above kMaxCount gives an empty
    // list; a value that does not parse takes its default.
    void ReadFromINI(const QString& fileName);
    void ReadFromIni(const TIniFile& ini);
    // The formats of one group, in file order.
    TFormats GetFormats(int group) const;
    int Count() const { return int(m_formats.size()); }
    TPageFormat* Format(int index) const { return m_formats.at(size_t(index)).get(); }

private:
    std::vector<std::unique_ptr<TPageFormat>> m_formats;
};

// Value, the DPIs and the result are single precision; the work is double.
// The factors to inches are the printed decimals 0.393700787 and
// 0.0393700787; pixels are rounded half to even; the same unit returns the
// value as it is.
float ConvertPageUnits(TPageUnits from, TPageUnits to, float value, float dpiFrom, float dpiTo);
float ConvertPageUnit(TPageUnits from, TPageUnits to, float value, float dpi);
