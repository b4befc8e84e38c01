#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

#include "shell/project/SimploXML.h"

class QIODevice;

// A container file that cannot be opened, read or written. what() is UTF-8.
class EProjectFileError : public std::runtime_error {
public:
    explicit EProjectFileError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

enum class TProjectFileState { pfsClosed, pfsOpen };

// The largest XML block a container may hold; a count beyond it marks a
// damaged or hostile file (the program's documents are a few kilobytes).
constexpr qint64 MaxProjectXMLBytes = 64 * 1024 * 1024;

// The container's bytes for one XML text: a signed 32-bit count of UTF-16
// code units, the text in UTF-16LE, then the signed 64-bit offset (0) of the
// count. All integers little-endian.
QByteArray BuildProjectContainer(const QString& xml);
// Reads the XML block the container's trailer points at. False when the
// layout is impossible: shorter than a trailer, an offset or count outside
// the file, or a block larger than MaxProjectXMLBytes.
bool ReadProjectContainer(QIODevice& device, QString& xml);

// The program's container of small structured files (presets, lists,
// stickers): one TSimploXML document with typed read and write operations.
// The file is written whole, through a temporary file renamed over the old
// one, at FlushXML; until then the file on disk is left as it was.
class TProjectFile {
public:
    TProjectFile();
    ~TProjectFile();
    TProjectFile(const TProjectFile&) = delete;
    TProjectFile& operator=(const TProjectFile&) = delete;

    const QString& FileName() const { return m_fileName; }
    // A different name closes an open file first.
    void SetFileName(const QString& fileName);
    TProjectFileState FileState() const { return m_state; }
    TSimploXML* SimploXML() const { return m_xml.get(); }

    // readOnly: reads the file into the document; a file that is no
    // container raises "Invalid file header" and stays closed. Otherwise
    // opens the file for writing (the document is not touched). Failures
    // raise EProjectFileError.
    void OpenFile(bool readOnly);
    // Writes the document to the file opened for writing; raises on failure.
    // Does nothing when the file is closed.
    void FlushXML();
    void CloseFile();

    // With a root: appends a child. Without: replaces the whole document by a
    // new root element of that name.
    TElementDocXML* AddElementXML(const QString& elementName, TElementDocXML* root);
    // The first direct child of root (nullptr: the document's root) named
    // exactly elementName; nullptr when none, for an empty name or without a
    // root element.
    TElementDocXML* GetElementXML(const QString& elementName, TElementDocXML* root) const;
    TElementDocXML* GetRoot() const;

    // Each appends a child tagName to element (nullptr: the root element)
    // holding the value as text; several children may share a name.
    void WriteString(TElementDocXML* element, const QString& tagName, const QString& value);
    void WriteInteger(TElementDocXML* element, const QString& tagName, qint64 value);
    void WriteDouble(TElementDocXML* element, const QString& tagName, double value);
    void WriteBoolean(TElementDocXML* element, const QString& tagName, bool value);
    void WriteDateTime(TElementDocXML* element, const QString& tagName, const QDateTime& value);

    // Each reads the first direct child of element (nullptr: the root
    // element) whose name matches tagName with ASCII letters compared
    // without regard to case; the default when it is missing or its text
    // does not convert. Never raises.
    QString ReadString(TElementDocXML* element, const QString& tagName, const QString& def) const;
    qint64 ReadInteger(TElementDocXML* element, const QString& tagName, qint64 def) const;
    double ReadDouble(TElementDocXML* element, const QString& tagName, double def) const;
    bool ReadBoolean(TElementDocXML* element, const QString& tagName, bool def) const;
    // Only the date is read (at 0:00:00); fields that aren't numbers keep the
    // default's, an impossible date gives the default.
    QDateTime ReadDateTime(TElementDocXML* element, const QString& tagName, const QDateTime& def) const;

private:
    const TElementDocXML* FindChild(TElementDocXML* element, const QString& tagName) const;
    TElementDocXML* WriteTarget(TElementDocXML* element) const;

    QString m_fileName;
    TProjectFileState m_state = TProjectFileState::pfsClosed;
    bool m_readOnly = false;
    std::unique_ptr<TSimploXML> m_xml;
};

// Writes a whole container file: `write` fills a freshly opened file, which
// then replaces the one on disk. False with the reason when any step failed
// (the file on disk is then left as it was).
bool WriteProjectFile(const QString& path, const std::function<void(TProjectFile&)>& write, QString* error);
