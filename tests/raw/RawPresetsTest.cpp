// The RAW preset library: records, the file's layout, damaged files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "document/raw/RawPresets.h"
#include "shell/project/ProjectFile.h"

using namespace DlgOpenRAW;

namespace {

// Each number lies inside the range that loading clamps to (Gamma 180 under 400, ExpoShift -3
// above -8, FBDD 2 and noise 4 and 7 up to 10), so a save and load returns it unchanged.
// BlackLevelAuto is set on purpose: the copy and round-trip tests use it to show that the mode is
// neither copied nor stored. A value moved out of range here would break the whole-record
// comparison.
TPresetRecord Sample(const QString& name)
{
    TPresetRecord r(name);
    r.Gamma = 180;
    r.WhiteBalanceManual = true;
    r.WhiteBalanceRed = 20000;
    r.WhiteBalanceGreen = 10000;
    r.WhiteBalanceBlue = 15000;
    r.ExpoShift = -3;
    r.ExpoPreserve = 100;
    r.BlackLevelAuto = true;
    r.BlackCommon = 12;
    r.FBDD = 2;
    r.ImpulseNoiseSuppressClean = 4;
    r.ImpulseNoiseSuppressColor = 7;
    return r;
}

// Goes through TProjectFile because the XML sits inside a container, so the tests can compare tags
// and text instead of raw bytes.
QString Xml(const QString& path)
{
    TProjectFile f;
    f.SetFileName(path);
    f.OpenFile(true);
    return f.SimploXML()->AsString();
}

// Puts the XML declaration in front and wraps the result in a container, so callers pass just the
// root element. It has to return void because ASSERT_TRUE leaves the function with a plain return;
// that ends this helper, not the test that called it. The QFile closes on return, so the bytes are
// written out before the caller loads them.
void WriteContainer(const QString& path, const QString& xml)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(BuildProjectContainer(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + xml));
}

TEST(RawPresetManager, AddDeleteGetAndCopy)
{
    TPresetManager m;
    // AddPreset returns the index of the new record, so the first gives 0 and the second 1.
    EXPECT_EQ(m.AddPreset(Sample(QStringLiteral("a"))), 0);
    EXPECT_EQ(m.AddPreset(Sample(QStringLiteral("B"))), 1);
    EXPECT_EQ(m.GetItem(2), nullptr);
    EXPECT_EQ(m.GetItem(-1), nullptr);
    // The stored name is "B"; finding it as "b" shows that names are compared without regard to
    // case.
    EXPECT_TRUE(m.HasName(QStringLiteral("b")));
    // An index past the end is ignored, so both records are still there.
    m.DelPreset(5);
    EXPECT_EQ(m.length(), 2);
    // Deleting the first record moves the second down, which is why "B" is then found at index 0.
    m.DelPreset(0);
    ASSERT_EQ(m.length(), 1);
    EXPECT_EQ(m.GetItem(0)->NamePreset, QStringLiteral("B"));

    // The target starts with its own name and manual mode, while the source has automatic mode
    // set. After the copy the name and both mode flags must still be the target's, and the other
    // values the source's.
    TPresetRecord dst(QStringLiteral("keep"));
    dst.BlackLevelManual = true;
    CopyPreset2(m.GetItem(0), &dst);
    EXPECT_EQ(dst.NamePreset, QStringLiteral("keep"));
    EXPECT_TRUE(dst.BlackLevelManual);
    EXPECT_FALSE(dst.BlackLevelAuto);
    EXPECT_EQ(dst.Gamma, 180);
    EXPECT_EQ(dst.ImpulseNoiseSuppressColor, 7);
    CopyPreset2(nullptr, &dst);  // nothing happens
    CopyPreset2(&dst, nullptr);
}

TEST(RawPresetLibrary, RoundTripKeepsEveryFieldAndTheLayout)
{
    QTemporaryDir dir;
    // The Presets folder does not exist yet inside the temporary folder, so the first load has to
    // make the folder as well as the file.
    const QString path = dir.filePath(QStringLiteral("Presets/PresetRAWProject.xml"));
    TPresetManager m;
    // No file yet: an empty library is created.
    EXPECT_EQ(LoadRawPresetLibrary(path, m, nullptr), TRawPresetLoad::Created);
    EXPECT_TRUE(QFile::exists(path));
    const QString empty = Xml(path);
    // The count is written twice, even when it is 0.
    EXPECT_EQ(empty.count(QStringLiteral("<CountPresets>0</CountPresets>")), 2) << empty.toStdString();

    // Cyrillic names check that text outside ASCII survives the save and the load.
    m.AddPreset(Sample(QStringLiteral("Пейзаж")));
    m.AddPreset(Sample(QStringLiteral("Портрет")));
    ASSERT_TRUE(SaveRawPresetLibrary(path, m, nullptr));
    const QString xml = Xml(path);
    EXPECT_TRUE(xml.contains(QStringLiteral("<ExpoPreserve>100</ExpoPreserve>"))) << xml.toStdString();
    // The fourteen values in their fixed order, and nothing else: the
    // black-level mode stays in memory.
    EXPECT_FALSE(xml.contains(QStringLiteral("BlackLevel"))) << xml.toStdString();
    const int start = xml.indexOf(QStringLiteral("<PresetRAWProject1>"));
    const int end = xml.indexOf(QStringLiteral("</PresetRAWProject1>"));
    ASSERT_GT(end, start);
    QStringList tags;
    // Starting at start + 1 skips the record's own opening tag. Each later '<' that is not
    // followed by '/' opens a value, so <Gamma>180</Gamma> adds "Gamma" once. The record's closing
    // tag is itself a '<' at position end, so the search always finds something before the loop
    // stops.
    for (int at = xml.indexOf(QLatin1Char('<'), start + 1); at < end; at = xml.indexOf(QLatin1Char('<'), at + 1))
        if (xml.at(at + 1) != QLatin1Char('/'))
            tags << xml.mid(at + 1, xml.indexOf(QLatin1Char('>'), at) - at - 1);
    EXPECT_EQ(tags, (QStringList{"NamePreset", "Gamma", "WhiteBalanceAutomatic", "WhiteBalanceCamera",
                                 "WhiteBalanceManual", "WhiteBalanceRed", "WhiteBalanceGreen", "WhiteBalanceBlue",
                                 "ExpoShift", "ExpoPreserve", "BlackCommon", "FBDD", "ImpulseNoiseSuppressClean",
                                 "ImpulseNoiseSuppressColor"}));
    EXPECT_EQ(xml.count(QStringLiteral("<CountPresets>2</CountPresets>")), 2);

    TPresetManager back;
    EXPECT_EQ(LoadRawPresetLibrary(path, back, nullptr), TRawPresetLoad::Loaded);
    ASSERT_EQ(back.length(), 2);
    // Everything but the black-level mode comes back.
    TPresetRecord expected = m.List[0];
    // The saved record had automatic mode on, but the file does not hold it, so the expected copy
    // must drop it before whole records are compared.
    expected.BlackLevelAuto = false;
    EXPECT_EQ(back.List[0], expected);
    EXPECT_EQ(back.List[1].NamePreset, QStringLiteral("Портрет"));
    EXPECT_FALSE(back.List[1].BlackLevelAuto);
    EXPECT_FALSE(back.List[1].BlackLevelManual);
    EXPECT_EQ(back.List[1].BlackCommon, 12);
}

TEST(RawPresetLibrary, MissingValuesCountsAndRangesAreHandled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lib.xml"));
    // No count: up to 17 presets are looked for; holes are skipped; missing
    // values take defaults (gamma 2.22); values out of range are clamped.
    WriteContainer(path, QStringLiteral("<PresetRAWProject>"
                                        "<PresetRAWProject0><NamePreset>a</NamePreset></PresetRAWProject0>"
                                        "<PresetRAWProject2><NamePreset>c</NamePreset><Gamma>9000</Gamma>"
                                        "<ExpoShift>-40</ExpoShift><FBDD>7</FBDD><ExpoPreserve>50,5</ExpoPreserve>"
                                        "<ImpulseNoiseSuppressClean>99</ImpulseNoiseSuppressClean></PresetRAWProject2>"
                                        "<PresetRAWProject20><NamePreset>beyond</NamePreset></PresetRAWProject20>"
                                        "</PresetRAWProject>"));
    TPresetManager m;
    QString error;
    ASSERT_EQ(LoadRawPresetLibrary(path, m, &error), TRawPresetLoad::Loaded) << error.toStdString();
    // Of the numbers 0, 2 and 20, the last is past the 17 looked for, and the hole at 1 does not
    // end the search. The list is packed: record 2 of the file becomes List[1].
    ASSERT_EQ(m.length(), 2);
    EXPECT_EQ(m.List[0].NamePreset, QStringLiteral("a"));
    EXPECT_EQ(m.List[0].Gamma, 222);
    EXPECT_FALSE(m.List[0].BlackLevelAuto);
    EXPECT_FALSE(m.List[0].BlackLevelManual);
    // Each value stops at the nearest end of its range: 9000 becomes 400, -40 becomes -8, 7
    // becomes 2 and 99 becomes 10.
    EXPECT_EQ(m.List[1].Gamma, 400);
    EXPECT_EQ(m.List[1].ExpoShift, -8);
    EXPECT_EQ(m.List[1].FBDD, 2);
    // "50,5" has a decimal comma and does not count as a number, so the result is 0 and not 50.
    EXPECT_EQ(m.List[1].ExpoPreserve, 0.0f);
    EXPECT_EQ(m.List[1].ImpulseNoiseSuppressClean, 10);
}

// A library written with the black-level mode beside the values still
// loads; the mode is not taken from it.
TEST(RawPresetLibrary, StoredBlackLevelModeIsReadAsNeither)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lib.xml"));
    // Both mode flags are stored as set (-1), yet both must read false while Gamma, BlackCommon
    // and FBDD beside them are taken over.
    WriteContainer(path, QStringLiteral("<PresetRAWProject><CountPresets>1</CountPresets>"
                                        "<PresetRAWProject0><NamePreset>old</NamePreset><Gamma>150</Gamma>"
                                        "<BlackCommon>7</BlackCommon><FBDD>1</FBDD>"
                                        "<BlackLevelAuto>-1</BlackLevelAuto><BlackLevelManual>-1</BlackLevelManual>"
                                        "</PresetRAWProject0><CountPresets>1</CountPresets></PresetRAWProject>"));
    TPresetManager m;
    ASSERT_EQ(LoadRawPresetLibrary(path, m, nullptr), TRawPresetLoad::Loaded);
    ASSERT_EQ(m.length(), 1);
    EXPECT_EQ(m.List[0].Gamma, 150);
    EXPECT_EQ(m.List[0].BlackCommon, 7);
    EXPECT_EQ(m.List[0].FBDD, 1);
    EXPECT_FALSE(m.List[0].BlackLevelAuto);
    EXPECT_FALSE(m.List[0].BlackLevelManual);
}

TEST(RawPresetLibrary, DamagedFileFailsAndIsNotReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lib.xml"));
    {
        // The inner scope closes the file, so its bytes are on disk before the load below opens
        // it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("garbage that is no container");
    }
    TPresetManager m;
    QString error;
    EXPECT_EQ(LoadRawPresetLibrary(path, m, &error), TRawPresetLoad::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(m.length(), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A missing file is replaced by an empty library, but one that cannot be read must keep its
    // bytes, or the user's presets would be lost for good.
    EXPECT_EQ(f.readAll(), QByteArray("garbage that is no container"));
    // A folder in the library's place is refused too.
    EXPECT_EQ(LoadRawPresetLibrary(dir.path(), m, &error), TRawPresetLoad::Failed);
}

}  // namespace
