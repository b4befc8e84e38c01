// Feeds bytes to the project container reader and to the XML document
// parser, and checks that what the writer makes of the result reads back the
// same.
#include <QBuffer>
#include <QDateTime>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shell/project/ProjectFile.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool ReadContainer(const QByteArray& bytes, QString& xml)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadProjectContainer(buffer, xml);
}

void Exercise(const QString& xml)
{
    TProjectFile pf;
    if (!pf.SimploXML()->LoadFromString(xml)) {
        Check(pf.GetRoot() == nullptr);
        return;
    }
    if (TElementDocXML* root = pf.GetRoot()) {
        const QDateTime def(QDate(2000, 1, 31), QTime(0, 0));
        for (const TElementDocXML* e : root->Elements()) {
            const QString& name = e->Name();
            Check(pf.GetElementXML(name, root) != nullptr);
            pf.ReadString(root, name, QString());
            pf.ReadInteger(root, name, 0);
            pf.ReadDouble(root, name, 0);
            pf.ReadBoolean(root, name, false);
            pf.ReadDateTime(root, name, def);
            pf.ReadDateTime(root, name, QDateTime());
            Check(root->ElementsByName(name).size() >= 1);
        }
    }
    // The written form is stable: read and written again it is the same text,
    // and the container carries it unchanged.
    const QString written = pf.SimploXML()->AsString();
    Check(written.isEmpty() == (pf.GetRoot() == nullptr));
    if (written.isEmpty())
        return;
    TSimploXML again;
    Check(again.LoadFromString(written));
    Check(again.AsString() == written);
    QString unpacked;
    Check(ReadContainer(BuildProjectContainer(written), unpacked));
    Check(unpacked == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    QString xml;
    if (ReadContainer(bytes, xml)) {
        Check(qint64(xml.size()) * 2 + 12 <= qint64(size));
        Exercise(xml);
    }

    Exercise(QString::fromUtf8(bytes));
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(utf16.data(), data, (size / 2) * 2);
    Exercise(utf16);
    return 0;
}
