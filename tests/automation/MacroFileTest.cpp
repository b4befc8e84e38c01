#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include "automation/MacroFile.h"
#include "automation/MacroOperationTable.h"
#include "automation/MacroParams.h"
#include "automation/MacrosManager.h"
#include "compositions/clipart/ClipArtOps.h"
#include "platform/fs/SafeFile.h"
#include "platform/text/Encoding.h"
#include "text/panel/TextMacroStep.h"
#include "text/watermark/WatermarkOps.h"

namespace {

const QString kAppDir = QStringLiteral("/home/user/.local/share/Qov Software/Quarvelink");

QByteArray Cp1251(const char* utf8)
{
    return EncodeCp1251(QString::fromUtf8(utf8));
}

}  // namespace

// A macro the program writes reads back with every step, parameter, checked
// mark and data-folder path unchanged, and the bytes are Windows-1251 with CR LF.
TEST(MacroFile, WrittenFileReadsBackIdentically)
{
    QTemporaryDir dir;
    MacrosAppDir = kAppDir;
    TMacros m;
    m.FileName = dir.filePath("Мой сценарий.txt");
    m.Name = "Мой сценарий";
    m.IconNumber = 12;
    m.AddOperation(3, "10/|\\0/|\\-5/|\\", true);
    m.AddOperation(9, "", false);
    TOperation* text = m.AddOperation(32, "", true);
    text->AddSeveralParametr({1.5, true, 255, QString("Привет\r\nмир"), kAppDir + "/Textures/дерево.jpg"}, true);
    ASSERT_TRUE(m.Save());

    QByteArray bytes;
    ASSERT_TRUE(ReadWholeFile(m.FileName, bytes));
    EXPECT_TRUE(bytes.startsWith("12\r\nID=3;PARAMS=10/|\\0/|\\-5/|\\;CHECKED=True\r\nID=9;PARAMS=;CHECKED=False\r\n"));
    EXPECT_TRUE(bytes.contains(Cp1251("1,5/|\\True/|\\255/|\\Привет_||мир/|\\$APPDIR#/Textures/дерево.jpg/|\\")));
    EXPECT_FALSE(bytes.contains(kAppDir.toUtf8()));
    EXPECT_TRUE(bytes.endsWith("CHECKED=True\r\n"));

    auto back = TMacros::Load(m.FileName);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Name, "Мой сценарий");
    EXPECT_EQ(back->IconNumber, 12);
    ASSERT_EQ(back->OperationsCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back->Operation(i)->ID, m.Operation(i)->ID);
        EXPECT_EQ(back->Operation(i)->Checked, m.Operation(i)->Checked);
    }
    EXPECT_EQ(back->Operation(0)->Parametrs, m.Operation(0)->Parametrs);
    // The line break went to "_||" on the way out and stays so in the step.
    const TMacroParamReader r(32, back->Operation(2)->ParamPieces());
    EXPECT_DOUBLE_EQ(r.Real(1), 1.5);
    EXPECT_TRUE(r.Bool(2));
    EXPECT_EQ(r.Text(4), "Привет\r\nмир");
    EXPECT_EQ(r.Text(5), kAppDir + "/Textures/дерево.jpg");
    MacrosAppDir.clear();
}

// A file as another copy of the program writes it: Windows-1251, CR LF,
// decimal commas, lower-case mark, odd lines among good ones.
TEST(MacroFile, HandWrittenFileReadsLeniently)
{
    const QByteArray file = Cp1251(
        "7\r\n"
        "ID=5;PARAMS=150/|\\255/|\\\r\n"               // no checked part: checked
        "\r\n"
        "ID=18;PARAMS=0/|\\2/|\\0/|\\300/|\\4,5/|\\6.25/|\\600/|\\800/|\\True/|\\;CHECKED=0\r\n"
        "ID=abc;PARAMS=1/|\\;CHECKED=True\r\n"       // not a number: skipped
        "ID=-1;PARAMS=1/|\\;CHECKED=True\r\n"        // -1: skipped
        "просто текст\r\n"                            // no grammar: skipped
        "ID=41;PARAMS=$appdir#/Cards/Открытка.xml/|\\;CHECKED=yes\r\n"
        "ID=99;PARAMS=;CHECKED=false\r\n");
    const TMacroFileData d = ParseMacroText(DecodeCp1251(file), kAppDir);
    EXPECT_EQ(d.icon, 7);
    ASSERT_EQ(d.steps.size(), 4u);
    EXPECT_EQ(d.steps[0], (TMacroFileStep{5, "150/|\\255/|\\", true}));
    EXPECT_FALSE(d.steps[1].checked);
    EXPECT_EQ(d.steps[2].params, kAppDir + "/Cards/Открытка.xml/|\\");
    EXPECT_TRUE(d.steps[2].checked);  // neither True nor False counts as True
    EXPECT_EQ(d.steps[3], (TMacroFileStep{99, "", false}));

    // Decimal comma and point both read; the resize step's pieces by position.
    const TMacroParamReader r(18, SplitMacroParams(d.steps[1].params));
    EXPECT_DOUBLE_EQ(r.Real(5), 4.5);
    EXPECT_DOUBLE_EQ(r.Real(6), 6.25);
    EXPECT_EQ(r.Int(8, 1), 800);
    EXPECT_TRUE(r.Bool(9));

    EXPECT_EQ(MacroOperationName(99), "Неназванная операция №99");
    EXPECT_EQ(ParseMacroText(QString(), kAppDir).steps.size(), 0u);
    EXPECT_EQ(ParseMacroText("не число\nID=6;PARAMS=1/|\\2/|\\", kAppDir).icon, 0);
}

// Pieces missing at the end, damaged or out of range take the table's
// default, clamped to the control's range; reads never pass the list's end.
TEST(MacroFile, ShortOrDamagedParametersTakeDefaults)
{
    const TMacroParamReader border(33, SplitMacroParams("35/|\\x/|\\5000/|\\"));
    EXPECT_EQ(border.Int(1), 35);
    EXPECT_EQ(border.Int(2), 20);     // not a number
    EXPECT_EQ(border.Int(3), 1000);   // clamped to 0..1000
    EXPECT_EQ(border.Int(4), 20);     // missing
    EXPECT_EQ(border.Int(6), 10467325);
    EXPECT_EQ(border.Int(7), 16777215);
    EXPECT_EQ(border.Int(40), 0);     // beyond the operation's list

    const TMacroParamReader size(18, {});
    EXPECT_EQ(size.Int(7, 480), 480);  // picture-dependent default comes from the caller
    EXPECT_TRUE(size.Bool(9));
    EXPECT_DOUBLE_EQ(size.Real(5), 4.0);

    const TMacroParamReader unknown(42, SplitMacroParams("1/|\\"));
    EXPECT_EQ(unknown.Int(1), 1);
    EXPECT_EQ(unknown.Int(2, 7), 7);
    EXPECT_EQ(SplitMacroParams("a/|\\b/|\\tail"), (QStringList{"a", "b"}));
    EXPECT_EQ(SplitMacroParams(""), QStringList{});
}

// Texts that hold the piece terminator, characters Windows-1251 lacks or
// what looks like the escape itself go through every writer, the file and
// back whole, and the pieces after them stay where they were.
TEST(MacroFile, TextsComeBackWholeFromTheFile)
{
    const QStringList texts = {
        QStringLiteral("до/|\\после"),         QStringLiteral("Grüße ™ 😀 中文"), QStringLiteral("&#x41; и &#x"),
        QStringLiteral("/|\\/|\\|\\ конец/|"), QStringLiteral("\\640\\"),       QStringLiteral("обычный текст"),
    };
    struct Writer {
        const char* name;
        int id;
        std::function<QString(const QString&)> write;
        std::function<void(const QStringList&, const QString&)> check;
    };
    const std::vector<Writer> writers = {
        {"text", 32,
         [](const QString& t) {
             TTextStep s;
             s.Text = t;
             s.FontName = t;
             s.PictureWidth = 640;
             return WriteTextStep(s);
         },
         [](const QStringList& pieces, const QString& t) {
             const TTextStep s = ReadTextStep(pieces, 100);
             EXPECT_EQ(s.Text, t);
             EXPECT_EQ(s.FontName, t);
             EXPECT_EQ(s.PictureWidth, 640);  // the pieces after the texts did not move
             EXPECT_EQ(pieces.size(), 31);
         }},
        {"tiled text", 47,
         [](const QString& t) {
             TWtmTxtSqStep s;
             s.Text = t;
             s.FontName = QStringLiteral("Arial");
             s.FontSize = QStringLiteral("40");
             s.PictureWidth = 800;
             return WriteWtmTxtSqStep(s);
         },
         [](const QStringList& pieces, const QString& t) {
             EXPECT_EQ(pieces.value(0), t);
             EXPECT_EQ(ReadWtmTxtSqStep(pieces, 800).Params.FontName, QStringLiteral("Arial"));
         }},
        {"clip art", 45,
         [](const QString& t) {
             return WriteClipArtStep(900, {{QStringLiteral("/photos/") + t, 1, 2, 3, 4}}, QStringLiteral("/opt/q"));
         },
         [](const QStringList& pieces, const QString& t) {
             std::vector<TClipArtReplayItem> items;
             ASSERT_TRUE(ReadClipArtStep(pieces, 900, 600, QStringLiteral("/opt/q"), items));
             ASSERT_EQ(items.size(), 1u);
             EXPECT_EQ(items[0].FileName, QStringLiteral("/photos/") + t);
             EXPECT_DOUBLE_EQ(items[0].Record.RBottom, 4);
         }},
        {"generic", 39,
         [](const QString& t) {
             TOperation op(39, true, QString());
             op.AddSeveralParametr({3, t, 7}, true);
             return op.Parametrs;
         },
         [](const QStringList& pieces, const QString& t) {
             EXPECT_EQ(pieces, (QStringList{"3", t, "7"}));
         }},
    };
    QTemporaryDir dir;
    MacrosAppDir = kAppDir;
    for (const Writer& w : writers) {
        TMacros m;
        m.FileName = dir.filePath(QString::fromUtf8(w.name) + ".txt");
        for (const QString& t : texts)
            m.AddOperation(w.id, w.write(t), true);
        ASSERT_TRUE(m.Save()) << w.name;
        auto back = TMacros::Load(m.FileName);
        ASSERT_TRUE(back) << w.name;
        ASSERT_EQ(back->OperationsCount(), int(texts.size())) << w.name;
        for (int i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(std::string(w.name) + ": " + texts[i].toStdString());
            w.check(back->Operation(i)->ParamPieces(), texts[i]);
        }
    }
    MacrosAppDir.clear();

    // A data folder the code page cannot hold still becomes the mark.
    const QString foreign = QStringLiteral("/home/jürgen/.local/share/Qov Software/Quarvelink");
    TMacroFileData d;
    TOperation op(49, true, QString());
    op.AddSeveralParametr({foreign + QStringLiteral("/Watermarks/ü.png")}, true);
    d.steps.push_back({49, op.Parametrs, true});
    const QByteArray bytes = FormatMacroFile(d, foreign);
    EXPECT_TRUE(bytes.contains("$APPDIR#/Watermarks/&#xFC;.png/|\\")) << bytes.toStdString();
    const TMacroFileData read = ParseMacroText(DecodeCp1251(bytes), foreign);
    EXPECT_EQ(SplitMacroParams(read.steps.at(0).params), QStringList{foreign + QStringLiteral("/Watermarks/ü.png")});
}

// A file whose texts Windows-1251 holds and that has no terminator inside a
// text is written back byte for byte: older copies of the program read it as before.
TEST(MacroFile, FilesWithoutEscapesKeepTheirBytes)
{
    const QByteArray file = Cp1251(
        "4\r\n"
        "ID=32;PARAMS=10/|\\20/|\\300/|\\90/|\\1/|\\0/|\\1/|\\1/|\\С днём_||рождения!/|\\-1/|\\15780518/|\\"
        "255/|\\0/|\\4/|\\65280/|\\0/|\\0/|\\0/|\\Times New Roman/|\\40/|\\1/|\\0/|\\16711680/|\\16777215/|\\"
        "$APPDIR#/Textures/1.jpg/|\\0/|\\-1/|\\0/|\\480/|\\640/|\\0/|\\;CHECKED=True\r\n"
        "ID=39;PARAMS=2/|\\True/|\\False/|\\False/|\\False/|\\True/|\\False/|\\Фон & рамка #x1/|\\;CHECKED=False\r\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("старый.txt"));
    ASSERT_TRUE(WriteFileAtomic(path, file));
    MacrosAppDir = kAppDir;
    auto m = TMacros::Load(path);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Operation(1)->ParamPieces().value(7), QStringLiteral("Фон & рамка #x1"));
    ASSERT_TRUE(m->Save());
    MacrosAppDir.clear();
    QByteArray again;
    ASSERT_TRUE(ReadWholeFile(path, again));
    EXPECT_EQ(again, file);
}

TEST(MacroFile, UnreadableFilesAreReportedNotLoaded)
{
    QTemporaryDir dir;
    QString error;
    TMacroFileData d;
    EXPECT_FALSE(ReadMacroFile(dir.filePath("missing.txt"), kAppDir, d, &error));
    EXPECT_FALSE(error.isEmpty());
    const QString binary = dir.filePath("binary.txt");
    ASSERT_TRUE(WriteFileAtomic(binary, QByteArray("0\r\nID=1;PA\0RAMS=", 16)));
    EXPECT_FALSE(ReadMacroFile(binary, kAppDir, d, &error));
}

// Every operation of the table is declared once with sane definitions.
TEST(MacroFile, OperationTableIsComplete)
{
    const auto& table = MacroOperationTable();
    EXPECT_EQ(table.size(), 48u);
    EXPECT_EQ(FindMacroOperation(42), nullptr);
    EXPECT_EQ(FindMacroOperation(26)->PieceCount(), 1455);
    EXPECT_EQ(FindMacroOperation(43)->PieceCount(), 20);
    EXPECT_EQ(MacroOperationName(3), QString::fromUtf8("Цветовой баланc"));
    EXPECT_TRUE(MacroOperationName(3).endsWith(QLatin1Char('c')));  // Latin c, as stored files spell it
    for (const TMacroOperationDef& d : table) {
        EXPECT_FALSE(MacroOperationName(d.id).isEmpty()) << d.id;
        EXPECT_FALSE(MacroOperationName(d.id).startsWith("MAC_")) << d.id;  // every key has its text
        EXPECT_FALSE(MacroOperationCaption(d.id).startsWith("CAPTION_")) << d.id;
        EXPECT_EQ(d.writer == TMacroWriterKind::None, d.params.empty()) << d.id;
    }
}
