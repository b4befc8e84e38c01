/*
 * Makes the files the notices tests feed to the code: event blocks as text, UTF-16LE bytes, files
 * on disk and small PNG pictures in memory. Tests join blocks with +, encode the result once, then
 * write it to a folder or give it to the server as an answer.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/text/Encoding.h"

namespace noticestest {

// One "events.dat" block: the id, then the given "Name=value" lines.
inline QString Block(const QString& id, const QStringList& lines = {})
{
    QString block = QStringLiteral("\r\n[Event]\r\nID=") + id + QStringLiteral("\r\n");
    for (const QString& line : lines)
        block += line + QStringLiteral("\r\n");
    return block;
}

inline QByteArray Utf16File(const QString& text) { return EncodeText(text, TTextEncoding::Utf16LE); }

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    // QFile does not create missing folders, so open would fail without this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QString ReadText(const QString& path)
{
    QFile f(path);
    // An absent file reads as empty text.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return DecodeTextAuto(f.readAll());
}

inline QByteArray PngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(10, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace noticestest
