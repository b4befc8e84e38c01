#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text encodings of the files the program shares with its users' data.
enum class TTextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Cp1251 };

// Windows-1251 through glibc's iconv. Characters 1251 cannot hold become '?'.
QString DecodeCp1251(const QByteArray& bytes);
QByteArray EncodeCp1251(const QString& text);

// Decodes a text file's bytes: a byte-order mark decides; without one the
// bytes are UTF-8 when they are valid UTF-8, else Windows-1251.
// The detected encoding is stored in *found when given.
QString DecodeTextAuto(const QByteArray& bytes, TTextEncoding* found = nullptr);
QByteArray EncodeText(const QString& text, TTextEncoding encoding);

bool IsValidUtf8(const QByteArray& bytes);

// Splits text into lines ending with CR LF, LF or CR; a final line break
// ends the last line and starts no empty one.
QStringList SplitTextLines(const QString& text);
