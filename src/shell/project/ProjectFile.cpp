/*
 * Stores an XML document in a small binary container and offers typed reads and writes on its
 * elements. For writing, OpenFile checks the target, the Write methods grow the document in
 * memory, and FlushXML wraps its text with BuildProjectContainer and replaces the file. For
 * reading, OpenFile goes through ReadProjectContainer and loads the document at once, after which
 * the Read methods work from memory. The open state and the read-only flag decide whether FlushXML
 * writes, does nothing or raises. Closing writes nothing, so changes not flushed never reach the
 * disk.
 */
#include "shell/project/ProjectFile.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>

#include "platform/fs/SafeFile.h"
#include "platform/win/TIniFile.h"

namespace {

const QString kInvalidHeader = QStringLiteral("Invalid file header");

constexpr qint64 kTrailerBytes = 8;
constexpr qint64 kCountBytes = 4;

// Letters A to Z compared without regard to case, every other character exactly.
bool SameTagName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x -= u'a' - u'A';
        if (y >= u'a' && y <= u'z')
            y -= u'a' - u'A';
        if (x != y)
            return false;
    }
    return true;
}

// A device may return fewer bytes than asked, so the loop goes on from where the last read ended.
// On failure data may be partly filled.
bool ReadExactly(QIODevice& device, qint64 pos, char* data, qint64 size)
{
    if (!device.seek(pos))
        return false;
    qint64 done = 0;
    while (done < size) {
        const qint64 n = device.read(data + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

}  // namespace

QByteArray BuildProjectContainer(const QString& xml)
{
    const qsizetype units = xml.size();
    // For the text "<a>" this is 4 + 6 + 8 = 18 bytes. The buffer can start uninitialized because
    // the writes below fill all of it.
    QByteArray bytes(kCountBytes + 2 * units + kTrailerBytes, Qt::Uninitialized);
    char* p = bytes.data();
    qToLittleEndian<qint32>(qint32(units), p);
    p += kCountBytes;
    for (QChar c : xml) {
        qToLittleEndian<quint16>(c.unicode(), p);
        p += 2;
    }
    qToLittleEndian<qint64>(0, p);  // the block starts at offset 0
    return bytes;
}

bool ReadProjectContainer(QIODevice& device, QString& xml)
{
    // Cleared first and filled only after the last check, so a caller that gets false also gets an
    // empty text.
    xml.clear();
    const qint64 size = device.size();
    if (size < kCountBytes + kTrailerBytes)
        return false;
    char buf[8];
    if (!ReadExactly(device, size - kTrailerBytes, buf, kTrailerBytes))
        return false;
    const qint64 offset = qFromLittleEndian<qint64>(buf);
    // The block (count and text) must lie between the file's start and its trailer.
    const qint64 dataEnd = size - kTrailerBytes;
    // The offset stands alone in the comparison, so a huge value cannot overflow an addition. In
    // the 18-byte file for "<a>" dataEnd is 10, and offsets 0 to 6 pass.
    if (offset < 0 || offset > dataEnd - kCountBytes)
        return false;
    if (!ReadExactly(device, offset, buf, kCountBytes))
        return false;
    // Widened to 64 bits before it is doubled, so 2 * units cannot overflow. With dataEnd 10 and
    // offset 0, 6 bytes remain and a count of 3 just fits. The limits are checked before the
    // allocation, so a damaged count cannot request a huge buffer.
    const qint64 units = qFromLittleEndian<qint32>(buf);
    if (units < 0 || 2 * units > dataEnd - offset - kCountBytes || 2 * units > MaxProjectXMLBytes)
        return false;
    QByteArray text(2 * units, Qt::Uninitialized);
    if (units > 0 && !ReadExactly(device, offset + kCountBytes, text.data(), text.size()))
        return false;
    xml.resize(units);
    QChar* out = xml.data();
    for (qint64 i = 0; i < units; ++i)
        out[i] = QChar(qFromLittleEndian<quint16>(text.constData() + 2 * i));
    return true;
}

TProjectFile::TProjectFile() : m_xml(std::make_unique<TSimploXML>()) {}

TProjectFile::~TProjectFile() { CloseFile(); }

void TProjectFile::SetFileName(const QString& fileName)
{
    if (fileName == m_fileName)
        return;
    CloseFile();
    m_fileName = fileName;
}

void TProjectFile::OpenFile(bool readOnly)
{
    // Closing first means that a failed open leaves the object closed, whatever its state was
    // before.
    CloseFile();
    if (readOnly) {
        QFile file(m_fileName);
        if (m_fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
            throw EProjectFileError(QStringLiteral("Cannot open file \"%1\". %2")
                                        .arg(QFileInfo(m_fileName).fileName(), file.errorString()));
        QString xml;
        // A broken container and a block without an XML declaration are both refused before the
        // document is touched, so its previous content survives the error.
        if (!ReadProjectContainer(file, xml) || !xml.startsWith(QLatin1String("<?xml")))
            throw EProjectFileError(kInvalidHeader);
        m_xml->LoadFromString(xml);  // a malformed document stays partial, as callers expect
    } else {
        // Nothing is written yet: the old file stays intact until FlushXML
        // replaces it whole. Refuse early what surely cannot be written.
        const QFileInfo target(m_fileName);
        const QFileInfo folder(target.absolutePath());
        if (m_fileName.isEmpty() || target.isDir() || !folder.isDir() || !folder.isWritable())
            throw EProjectFileError(
                QStringLiteral("Cannot create file \"%1\".").arg(target.fileName()));
    }
    m_readOnly = readOnly;
    m_state = TProjectFileState::pfsOpen;
}

void TProjectFile::FlushXML()
{
    // CloseFile clears the read-only flag too, so flushing after a close is silent rather than an
    // error.
    if (m_state != TProjectFileState::pfsOpen)
        return;
    if (m_readOnly)
        throw EProjectFileError(QStringLiteral("Stream write error"));
    QString error;
    if (!WriteFileAtomic(m_fileName, BuildProjectContainer(m_xml->AsString()), &error))
        throw EProjectFileError(QStringLiteral("Cannot write file \"%1\". %2")
                                    .arg(QFileInfo(m_fileName).fileName(), error));
}

void TProjectFile::CloseFile()
{
    m_state = TProjectFileState::pfsClosed;
    m_readOnly = false;
}

TElementDocXML* TProjectFile::AddElementXML(const QString& elementName, TElementDocXML* root)
{
    // A null root goes through CreateRoot, which frees the old tree, so element pointers obtained
    // earlier must not be used afterwards.
    return root ? root->AddElement(elementName) : m_xml->CreateRoot(elementName);
}

TElementDocXML* TProjectFile::GetElementXML(const QString& elementName, TElementDocXML* root) const
{
    if (elementName.isEmpty())
        return nullptr;
    const TElementDocXML* parent = root ? root : GetRoot();
    if (!parent)
        return nullptr;
    for (TElementDocXML* e : parent->Elements())
        if (e->Name() == elementName)
            return e;
    return nullptr;
}

TElementDocXML* TProjectFile::GetRoot() const { return m_xml->Root(); }

// Resolves null to the root element and raises when there is none, so the Write methods can use
// the result without a null check.
TElementDocXML* TProjectFile::WriteTarget(TElementDocXML* element) const
{
    TElementDocXML* target = element ? element : GetRoot();
    if (!target)
        throw EProjectFileError(QStringLiteral("The document has no root element"));
    return target;
}

void TProjectFile::WriteString(TElementDocXML* element, const QString& tagName, const QString& value)
{
    // Writing the same tag twice leaves two children, and ReadString then returns the first, so a
    // second write does not update the value.
    WriteTarget(element)->AddElement(tagName)->SetText(value);
}

void TProjectFile::WriteInteger(TElementDocXML* element, const QString& tagName, qint64 value)
{
    WriteString(element, tagName, QString::number(value));
}

void TProjectFile::WriteDouble(TElementDocXML* element, const QString& tagName, double value)
{
    // Stored files hold numbers the way a Russian system writes them ("0,5").
    WriteString(element, tagName, FormatDecimalComma(value));
}

void TProjectFile::WriteBoolean(TElementDocXML* element, const QString& tagName, bool value)
{
    // ReadBoolean takes a number other than zero as true, so -1 reads back as true.
    WriteString(element, tagName, value ? QStringLiteral("-1") : QStringLiteral("0"));
}

void TProjectFile::WriteDateTime(TElementDocXML* element, const QString& tagName, const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    // No field is padded: 5 March 2024, 07:04:09 becomes "5.3.2024 7:4:9". ReadDateTime cuts the
    // text at the blank, so the time is not read back.
    WriteString(element, tagName,
                QStringLiteral("%1.%2.%3 %4:%5:%6")
                    .arg(d.day())
                    .arg(d.month())
                    .arg(d.year())
                    .arg(t.hour())
                    .arg(t.minute())
                    .arg(t.second()));
}

const TElementDocXML* TProjectFile::FindChild(TElementDocXML* element, const QString& tagName) const
{
    const TElementDocXML* parent = element ? element : GetRoot();
    if (!parent)
        return nullptr;
    for (const TElementDocXML* e : parent->Elements())
        if (SameTagName(e->Name(), tagName))
            return e;
    return nullptr;
}

QString TProjectFile::ReadString(TElementDocXML* element, const QString& tagName, const QString& def) const
{
    const TElementDocXML* e = FindChild(element, tagName);
    // An element that exists with an empty text gives that empty text, not the default.
    return e ? e->Text() : def;
}

qint64 TProjectFile::ReadInteger(TElementDocXML* element, const QString& tagName, qint64 def) const
{
    const TElementDocXML* e = FindChild(element, tagName);
    if (!e)
        return def;
    bool ok = false;
    const qint64 v = e->Text().toLongLong(&ok, 10);
    return ok ? v : def;
}

double TProjectFile::ReadDouble(TElementDocXML* element, const QString& tagName, double def) const
{
    const TElementDocXML* e = FindChild(element, tagName);
    double v = 0;
    return e && ParseDecimal(e->Text(), v) ? v : def;
}

bool TProjectFile::ReadBoolean(TElementDocXML* element, const QString& tagName, bool def) const
{
    const TElementDocXML* e = FindChild(element, tagName);
    if (!e)
        return def;
    const QString text = e->Text();
    double v = 0;
    if (ParseDecimal(text, v))
        return v != 0;
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return def;
}

QDateTime TProjectFile::ReadDateTime(TElementDocXML* element, const QString& tagName, const QDateTime& def) const
{
    const TElementDocXML* e = FindChild(element, tagName);
    if (!e || e->Text().size() < 3)
        return def;
    QString datePart = e->Text();
    const qsizetype blank = datePart.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        datePart.truncate(blank);
    const QStringList fields = datePart.split(QLatin1Char('.'));
    // Starting from the default's fields lets an unreadable or missing one keep its value: with a
    // default of 1 March 2020, "7.x.2024" gives 7 March 2024 and "15.6" gives 15 June 2020.
    int parts[3] = {def.date().day(), def.date().month(), def.date().year()};
    for (int i = 0; i < 3 && i < fields.size(); ++i) {
        bool ok = false;
        const int v = fields[i].toInt(&ok);
        if (ok)
            parts[i] = v;
    }
    const int day = parts[0], month = parts[1], year = parts[2];
    // The years a stored date can name; QDate itself would take negative ones.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return def;
    return QDateTime(QDate(year, month, day), QTime(0, 0));
}

bool WriteProjectFile(const QString& path, const std::function<void(TProjectFile&)>& write, QString* error)
{
    try {
        TProjectFile file;
        file.SetFileName(path);
        file.OpenFile(false);
        // The new object's document is empty, so the callback has to create a root, for example
        // with AddElementXML, before it writes values to a null element.
        write(file);
        // The destructor does not write, so this call puts the document on disk. An exception from
        // the callback skips it and the old file stays.
        file.FlushXML();
        file.CloseFile();
        return true;
    } catch (const EProjectFileError& e) {
        // This handler must stand before the one for std::exception, which would catch this type
        // too.
        if (error)
            *error = e.Message();
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    return false;
}
