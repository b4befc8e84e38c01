#pragma once

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

struct TMacroOperationDef;

// The terminator that follows every parameter of an operation, the last one too.
inline const QString kMacroParamTerminator = QStringLiteral("/|\\");
// Line breaks of free text are stored as this, since a macro line holds one step.
inline const QString kMacroLineBreak = QStringLiteral("_||");
// Stands for the per-user data folder inside parameter texts.
inline const QString kMacroAppDirMark = QStringLiteral("$APPDIR#");

// Splits a parameter text at every terminator and turns each piece's
// escapes back (UnescapeMacroPiece); text after the last terminator is ignored.
QStringList SplitMacroParams(const QString& paramText);

// A piece as a parameter text holds it. A terminator inside a text, and a
// character the macro file's code page (Windows-1251) cannot hold, are
// written as "&#x" + hexadecimal code + ";" (a literal "&#x" as "&#x26;#x"),
// so a text always stays one piece and comes back whole. Any other text is
// written as it is: a file without such characters keeps its bytes.
QString EscapeMacroPiece(const QString& piece);
QString UnescapeMacroPiece(const QString& piece);
// Only the characters Windows-1251 cannot hold, escaped as above: the file
// writer's last guard for a text that reached a step unescaped.
QString EscapeMacroUnencodable(const QString& text);
// Appends the escaped piece and its terminator.
void AppendMacroPiece(QString& paramText, const QString& piece);
// The parameter text of the pieces, each escaped and terminated.
QString JoinMacroPieces(const QStringList& pieces);

// One value for the generic writer: integer, Boolean, real number or string.
using TMacroValue = std::variant<int, bool, double, QString>;
// The text form of one value: decimal integer, "True"/"False", a real
// number with a decimal comma, a string escaped as a piece (EscapeMacroPiece).
QString FormatMacroValue(const TMacroValue& value);

// The parameter text of one step from values given by parameter name, in
// the order of the operation table; a parameter not given is written with
// its default.
QString WriteMacroParams(int operationId, const std::vector<std::pair<const char*, TMacroValue>>& values);

// Boolean pieces: "True"/"False" in any letter case, or a number where 0 is False.
bool ParseMacroBool(const QString& text, bool& out);

// Reads the pieces of one step by position for its player. A piece that is
// missing (a list shorter than the recorder writes) or not a valid value of
// its type takes the default from the operation table, or the fallback given
// for values whose default depends on the picture; values with a range are
// clamped into it. No read ever goes past the pieces that exist.
class TMacroParamReader {
public:
    TMacroParamReader(int operationId, QStringList pieces);

    int Count() const { return int(m_pieces.size()); }
    bool Has(int n) const { return n >= 1 && n <= Count(); }
    // Piece n counted from 1, as the players number them.
    int Int(int n) const { return Int(n, 0); }
    int Int(int n, int fallback) const;
    bool Bool(int n) const { return Bool(n, false); }
    bool Bool(int n, bool fallback) const;
    double Real(int n) const { return Real(n, 0.0); }
    double Real(int n, double fallback) const;
    // Strings are taken unchanged; "_||" turns back into a line break.
    QString Text(int n) const { return Text(n, QString()); }
    QString Text(int n, const QString& fallback) const;

    // The same reads by the parameter's name in the operation table, so a
    // player never depends on where a value sits in the line.
    int PieceOf(const char* name) const;  // 1-based; 0 when the table has no such parameter
    int Int(const char* name) const { return Int(PieceOf(name), 0); }
    bool Bool(const char* name) const { return Bool(PieceOf(name), false); }
    double Real(const char* name) const { return Real(PieceOf(name), 0.0); }
    QString Text(const char* name) const { return Text(PieceOf(name), QString()); }
    // The piece as stored (empty when missing).
    QString Raw(const char* name) const;

private:
    const struct TMacroParamDef* Def(int n) const;
    double Clamp(int n, double v) const;

    const TMacroOperationDef* m_op = nullptr;
    QStringList m_pieces;
};
