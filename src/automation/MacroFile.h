#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The text file of one macro: Windows-1251, lines ending in CR LF, the icon
// number on line 1, then one step a line:
//     ID=<id>;PARAMS=<parameter text>;CHECKED=True|False
// Every "$APPDIR#" of a parameter text stands for the per-user data folder.

struct TMacroFileStep {
    int id = 0;
    QString params;
    bool checked = true;
    bool operator==(const TMacroFileStep&) const = default;
};

struct TMacroFileData {
    int icon = 0;
    std::vector<TMacroFileStep> steps;
};

// Reads the decoded text leniently: lines that do not follow the grammar are
// skipped, the others load. appDir replaces "$APPDIR#" (any letter case).
TMacroFileData ParseMacroText(const QString& text, const QString& appDir);

// One step line without any folder substitution.
QString FormatMacroStepLine(const TMacroFileStep& step);

// The whole file as bytes: occurrences of appDir in the parameter texts
// become "$APPDIR#"; line breaks inside a parameter text become "_||" so a
// step always stays on its line; characters Windows-1251 cannot hold are
// written escaped (EscapeMacroPiece), which the pieces' reader turns back.
QByteArray FormatMacroFile(const TMacroFileData& data, const QString& appDir);

// Reads and parses a macro file. False with a reason when it cannot be read,
// is too large to be a macro, or is not text (holds NUL bytes).
bool ReadMacroFile(const QString& path, const QString& appDir, TMacroFileData& out, QString* error = nullptr);
