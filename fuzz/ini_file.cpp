// Feeds bytes to the INI reader the way a settings or language file arrives
// (encoding detection first), reads every value in every typed form, and
// checks that the written text reads back to the same document. The paper
// formats of the print page are read from it too.
#include <cstdint>
#include <cstdlib>

#include "platform/text/Encoding.h"
#include "output/print/PageFormats.h"
#include "platform/win/TIniFile.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TTextEncoding encoding = TTextEncoding::Utf8;
    const QString text = DecodeTextAuto(bytes, &encoding);

    TIniFile ini;
    ini.LoadFromText(text);
    const QStringList sections = ini.ReadSections();
    for (const QString& section : sections) {
        Check(ini.SectionExists(section));
        for (const QString& key : ini.ReadSection(section)) {
            Check(ini.ValueExists(section, key));
            const QString value = ini.ReadString(section, key, QStringLiteral("\x01"));
            ini.ReadInteger(section, key, -1);
            ini.ReadBool(section, key, false);
            ini.ReadFloat(section, key, 0.5);
            double d = 0;
            ParseDecimal(value, d);
        }
    }
    ini.ReadString(text.left(16), text.mid(16, 16), QString());

    // The paper formats read from the same document: never more than the
    // cap, a group's list a part of the whole.
    TPageFormatsManager formats;
    formats.ReadFromIni(ini);
    Check(formats.Count() <= TPageFormatsManager::kMaxCount);
    Check(formats.GetFormats(6).size() <= size_t(formats.Count()));

    const QString written = ini.ToText();
    TIniFile again;
    again.LoadFromText(written);
    Check(again.ReadSections() == sections);
    Check(again.ToText() == written);
    EncodeText(written, encoding);
    return 0;
}
