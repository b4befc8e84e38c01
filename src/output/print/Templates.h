#pragma once

// Layout templates of the print page: the per-user folders they live in,
// their text files (page size, grid, cells), and the arithmetic that turns
// a template's cells into rectangles of the page's own grid, which follows
// the page's margins and gaps rather than the file's.

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

#include "platform/gr32/TLayers.h"

enum class TTemplateOrientation { Landscape, Portrait, Unknown };

// One cell of a template file, in the file's page units. Valid only when all
// four values were read.
struct TTemplateCell {
    double X = -1, Y = -1, W = -1, H = -1;
    bool Valid = false;
};

struct TLayoutTemplate {
    TTemplateOrientation Orientation = TTemplateOrientation::Unknown;
    bool PageSizeRead = false;  // lines 2 and 3 are numbers
    double W = 0, H = 0;        // the file's page
    int Rows = 1, Cols = 1;
    // Margins and gaps of the file (lines 6 to 11): read, never used for
    // placement.
    double Margins[6] = {0, 0, 0, 0, 0, 0};
    QChar DecimalSeparator;  // the separator the file was read with
    std::vector<TTemplateCell> Cells;
};

// A template file is small; anything larger is taken for a damaged file.
constexpr qint64 kMaxTemplateFileBytes = 64 * 1024;

// Reads a template's text. The file's decimal separator is the first
// character of line 2, among all its characters but the last, that is not a
// digit (systemSeparator when there is none); in line 2 and every later line
// it stands for systemSeparator, and numbers are read as the system reads
// them. Rows and columns that do not read are 1, the six margin values 0,
// and a cell with a value that does not read is invalid; a cell cut short by
// the end of the text is dropped.
TLayoutTemplate ParseLayoutTemplate(const QString& text, QChar systemSeparator, const QString& landscapeWord,
                                    const QString& portraitWord);
// A number as the system reads it: optional sign, digits, systemSeparator
// as the decimal point, an exponent; surrounding blanks allowed.
bool ParseSystemNumber(const QString& text, QChar systemSeparator, double& value);

// Reads a template file (a regular file of at most kMaxTemplateFileBytes,
// decoded by its byte-order mark, UTF-8 or Windows-1251) with the system's
// separator and the localised orientation words. False when it cannot be read.
bool ReadLayoutTemplateFile(const QString& path, TLayoutTemplate& out);
// The system's decimal separator.
QChar SystemDecimalSeparator();

// The number of photo cells a template offers: the first three characters
// of its file name when they are digits, else 0.
int TemplateCellCount(const QString& fileName);
// The preview "0000000000.jpg" (any case) stands for "no template".
bool IsEmptyTemplatePreview(const QString& fileName);
// The text file beside a preview: the same name with ".txt".
QString TemplateTextFile(const QString& previewFile);

// The per-user template folder for landscape or portrait pages, with a
// trailing '/': "Composition" + "\Horizontal" or "\Vertical" (localised).
QString TemplateFolder(bool landscape);
// Copies the program's Composition/zero_composition_ru.jpg over
// 0000000000.jpg in both per-user folders. False when it could not.
bool RefreshEmptyTemplates(const QString& programDir);
// The pictures of a template folder, by name; empty when it is missing.
QStringList ListTemplatePreviews(const QString& folder);

// The grid a template is laid on: the margin rectangle in preview pixels,
// gaps in preview pixels at both outer edges and between neighbours.
struct TCellGrid {
    double ML = 0, MT = 0, MW = 0, MH = 0;
    double GapH = 0, GapV = 0;
    int Rows = 1, Cols = 1;
    double CellW() const { return (MW - (double(Cols) + 1) * GapH) / Cols; }
    double CellH() const { return (MH - (double(Rows) + 1) * GapV) / Rows; }
};
// Gaps given in millimetres, scaled by k preview pixels per millimetre.
// Rows and columns must be at least 1.
TCellGrid MakeCellGrid(const TLayerRect& margin, double k, double gapHmm, double gapVmm, int rows, int cols);

// The rectangle of a file's cell on the grid: the file's rectangle picks a
// column, a row and the spans (the file's page scaled onto the margin
// rectangle), the grid gives the sizes. False for an invalid cell, a
// negative result or a span below one cell.
bool TemplateCellRect(const TCellGrid& grid, double fileW, double fileH, const TTemplateCell& cell, TLayerRect& out);

// The layout a photo's rectangle was made for: gaps and cell size in
// preview pixels, and where the margin rectangle started.
struct TPreviousLayout {
    double GapH = 0, GapV = 0;
    double CellW = 0, CellH = 0;
    double Left = 0, Top = 0;
};
// Where a photo laid out on the previous grid goes on the new one: its
// column, row and spans are recovered from the old pitch. False when the
// result would be negative or empty (the photo then stays where it is).
bool RelayoutRect(const TLayerRect& r, const TPreviousLayout& old, const TCellGrid& now, TLayerRect& out);

// Which photo fills each cell: porNos are the photos' sequence numbers in
// stacking order. Cell t takes the unused photo with the smallest number
// above the previous cell's (the first cell: the smallest), else the unused
// photo at stacking position t or the first unused one; once every photo
// is used the cells get -1 (a new placeholder). Answers stacking positions.
std::vector<int> AssignTemplateCells(const std::vector<int>& porNos, int cells);
