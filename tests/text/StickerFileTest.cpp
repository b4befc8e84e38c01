/*
 * Checks how TStickerCreator takes its values from setters and from XML definitions. The fixture
 * points the global ProgramDir at the built program folder, because texture and picture names are
 * resolved there, and gives each test its own temporary directory. Small definitions are wrapped
 * in the project container and loaded back, so that defaults, clamping, fallbacks and refusals
 * show in the getters. The later tests load the program's own definitions, whole at first, then
 * cut short and with bytes overwritten.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

#include "shell/Globals.h"
#include "shell/project/ProjectFile.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"
#include "text/render/StickerFile.h"

namespace {

// ProgramDir is shared by the whole process, so a test that changes it must put it back or later
// tests would look for their files in the wrong folder.
class StickerFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the ASSERT below: gtest runs TearDown even when SetUp fails, and it must
        // then have the real value to restore.
        m_savedProgramDir = ProgramDir;
        ProgramDir = qvtest::BuiltProgramDir();
        // The tests append names such as "Sticker/" directly, so the folder has to end in a slash.
        if (!ProgramDir.endsWith(QLatin1Char('/')))
            ProgramDir += QLatin1Char('/');
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { ProgramDir = m_savedProgramDir; }

    // Puts the XML prolog before the body and packs both with BuildProjectContainer, the form
    // LoadXMLSticker accepts; plain XML text is refused, as MissingAndDamagedFiles shows. The
    // QFile is closed when the method returns, so the bytes are on disk before the caller loads
    // the path. Using a name again within one test replaces the earlier file.
    QString Write(const QString& name, const QString& body)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(BuildProjectContainer(QStringLiteral("<?xml version=\"1.0\"?>") + body));
        return path;
    }

    QTemporaryDir m_dir;
    QString m_savedProgramDir;
};

TEST_F(StickerFileTest, Defaults)
{
    TStickerCreator s;
    EXPECT_EQ(s.StickerOffsetLeft(), 100);
    EXPECT_EQ(s.StickerType, sttyNone);
    EXPECT_EQ(s.ColorSolidValue, -1);
    EXPECT_EQ(s.TexturePercent(), 2);
    EXPECT_EQ(s.PicturePXLeft(), 100);
    EXPECT_EQ(s.PicturePXTopTxt, 0);
    EXPECT_FALSE(s.Loaded);
    EXPECT_TRUE(s.StickerFullFileName().isEmpty());
    // The program folder's defaults are there.
    EXPECT_FALSE(s.TextureFullFileName().isEmpty());
    EXPECT_FALSE(s.PictureFullFileName().isEmpty());
}

// The offsets are held to 0..200, the texture percent to 1..10 and the picture caps to 0..5000.
// Values outside give the nearest bound, so 250 reads as 200 and -3 as 0.
TEST_F(StickerFileTest, ValuesAreClampedWhenRead)
{
    TStickerCreator s;
    s.SetStickerOffsetTop(250);
    s.SetStickerOffsetLeft(-3);
    s.SetTexturePercent(0);
    s.SetPicturePXLeft(-5);
    s.SetPicturePXRight(6000);
    EXPECT_EQ(s.StickerOffsetTop(), 200);
    EXPECT_EQ(s.StickerOffsetLeft(), 0);
    EXPECT_EQ(s.TexturePercent(), 1);
    EXPECT_EQ(s.PicturePXLeft(), 0);
    EXPECT_EQ(s.PicturePXRight(), 5000);
    s.SetTexturePercent(15);
    EXPECT_EQ(s.TexturePercent(), 10);
}

TEST_F(StickerFileTest, ReadsKeysFromTheStickerChildOrTheRoot)
{
    TStickerCreator s;
    // The root's own 5 must lose to the 7 inside the Sticker child, whose key is in lower case to
    // show that case doesn't matter. The right offset has no key and reads as its default, 100.
    const QString child = Write(QStringLiteral("child.xml"),
                                QStringLiteral("<Root><StickerOffsetLeft>5</StickerOffsetLeft><Sticker>"
                                               "<stickeroffsetleft>7</stickeroffsetleft><StickerType>2</StickerType>"
                                               "<TexturePercent>15</TexturePercent>"
                                               "<StickerOffsetTop>250</StickerOffsetTop></Sticker></Root>"));
    ASSERT_TRUE(s.LoadXMLSticker(child));
    EXPECT_TRUE(s.Loaded);
    EXPECT_EQ(s.StickerOffsetLeft(), 7);
    EXPECT_EQ(s.StickerOffsetTop(), 200);
    EXPECT_EQ(s.StickerOffsetRight(), 100);
    EXPECT_EQ(s.StickerType, sttyTexture);
    EXPECT_EQ(s.TexturePercent(), 10);

    // Here the root itself is the Sticker element. The same object is loaded again, so values left
    // by the first file can show. The unknown centre type 9 becomes spctNone and the width "x",
    // not a number, becomes 0.
    const QString root = Write(QStringLiteral("root.xml"),
                               QStringLiteral("<Sticker><StickerType>3</StickerType><PicturePXLeft>-5</PicturePXLeft>"
                                              "<PicturePXRight>6000</PicturePXRight><PictureCentreType>9"
                                              "</PictureCentreType><PictureFileName>Picture2.png</PictureFileName>"
                                              "<PictureMainWidth>x</PictureMainWidth></Sticker>"));
    ASSERT_TRUE(s.LoadXMLSticker(root));
    EXPECT_EQ(s.StickerType, sttyPicture);
    EXPECT_EQ(s.PicturePXLeft(), 0);
    EXPECT_EQ(s.PicturePXRight(), 5000);
    EXPECT_EQ(s.PicturePXLeftTxt, 100);
    EXPECT_EQ(s.PictureCentreType, spctNone);
    EXPECT_EQ(s.PictureMainWidth, 0);
    EXPECT_EQ(s.PictureFileName, QStringLiteral("Picture2.png"));
    EXPECT_EQ(s.TextureFileName, QStringLiteral("1.jpg"));  // left as the texture sticker set it
    EXPECT_TRUE(s.PictureFullFileName().endsWith(QStringLiteral("Sticker/Picture2.png")));
}

TEST_F(StickerFileTest, TypesAndFallbacks)
{
    TStickerCreator s;
    // Set beforehand to show that a solid sticker without a colour key keeps the colour the object
    // already had.
    s.ColorSolidValue = 0x11223344;
    ASSERT_TRUE(s.LoadXMLSticker(Write(QStringLiteral("solid.xml"), QStringLiteral("<Sticker></Sticker>"))));
    EXPECT_EQ(s.StickerType, sttyColorSolid);  // the type's default
    EXPECT_EQ(s.ColorSolidValue, 0x11223344);

    // The unknown type 7 becomes sttyNone, and the 9 beside it isn't taken: the percent stays at
    // its default of 2.
    ASSERT_TRUE(s.LoadXMLSticker(Write(QStringLiteral("seven.xml"),
                                       QStringLiteral("<Sticker><StickerType>7</StickerType>"
                                                      "<TexturePercent>9</TexturePercent></Sticker>"))));
    EXPECT_EQ(s.StickerType, sttyNone);
    EXPECT_EQ(s.TexturePercent(), 2);

    // Names that are not in the program's folders, or would leave them, give the defaults.
    ASSERT_TRUE(s.LoadXMLSticker(Write(QStringLiteral("tex.xml"),
                                       QStringLiteral("<Sticker><StickerType>2</StickerType><TextureFileName>"
                                                      "../../etc/passwd</TextureFileName></Sticker>"))));
    EXPECT_EQ(s.TextureFileName, QStringLiteral("1.jpg"));
    EXPECT_TRUE(s.TextureFullFileName().endsWith(QStringLiteral("Textures/1.jpg")));
}

TEST_F(StickerFileTest, MissingAndDamagedFiles)
{
    qvtest::ScriptedDialogs dialogs;
    TStickerCreator s;
    s.SetStickerOffsetLeft(42);
    // A path that doesn't exist is refused silently; the bad files below are refused with a
    // message.
    EXPECT_FALSE(s.LoadXMLSticker(m_dir.filePath(QStringLiteral("none.xml"))));
    EXPECT_TRUE(dialogs.Seen().empty());

    const QString damaged = m_dir.filePath(QStringLiteral("Damaged.xml"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<Sticker><StickerOffsetLeft>1</StickerOffsetLeft></Sticker> and more bytes");
    // Closed by hand because f stays in scope: buffered bytes must reach the disk before the load.
    f.close();
    // The container is sound here, but the XML in it has no root element.
    const QString noDocument = Write(QStringLiteral("Empty.xml"), QStringLiteral("   "));
    // The third path is a directory, which exists but can't be read as a file. After each refusal
    // the offset must still be 42, so a failed load leaves the object's values alone.
    for (const QString& bad : {damaged, noDocument, m_dir.path()}) {
        dialogs.Message(IDOK);
        EXPECT_FALSE(s.LoadXMLSticker(bad));
        ASSERT_FALSE(dialogs.Seen().empty());
        EXPECT_TRUE(dialogs.LastText().contains(QStringLiteral("Невозможно открыть файл.")));
        EXPECT_TRUE(dialogs.LastText().contains(QFileInfo(bad).fileName()));
        EXPECT_EQ(dialogs.Seen().back().caption, QStringLiteral("Внимание!"));
        EXPECT_EQ(s.StickerOffsetLeft(), 42);
        EXPECT_FALSE(s.Loaded);
    }
}

TEST_F(StickerFileTest, TheProgramsStickersLoad)
{
    const QString dir = ProgramDir + QStringLiteral("Sticker/");
    const QStringList defs = QDir(dir).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    ASSERT_EQ(defs.size(), 13);
    // Indexed by StickerType, so it needs a slot for each value from sttyNone to sttyPicture. The
    // totals expected below, 2 + 4 + 7, make up all 13 files, so none may load as sttyNone.
    int counts[4] = {};
    for (const QString& name : defs) {
        // A new object for each file, so a key missing from one definition can't be hidden by a
        // value from the one before.
        TStickerCreator s;
        s.StickerFileName = name;
        ASSERT_FALSE(s.StickerFullFileName().isEmpty()) << qPrintable(name);
        ASSERT_TRUE(s.LoadXMLSticker(s.StickerFullFileName())) << qPrintable(name);
        ++counts[s.StickerType];
        if (s.StickerType == sttyTexture) {
            EXPECT_FALSE(s.TextureFullFileName().isEmpty()) << qPrintable(name);
        }
        if (s.StickerType == sttyPicture) {
            EXPECT_FALSE(s.PictureFullFileName().isEmpty()) << qPrintable(name);
            EXPECT_GT(s.PictureMainWidth, s.PicturePXLeft() + s.PicturePXRight());
            // A text area is left between the caps and insets.
            EXPECT_GT(s.PictureMainWidth - s.PicturePXLeft() - s.PicturePXRight() - s.PicturePXLeftTxt -
                          s.PicturePXRightTxt,
                      0);
            EXPECT_GT(s.PictureMainHeight - s.PicturePXTopTxt - s.PicturePXBottomTxt, 0);
        }
    }
    EXPECT_EQ(counts[sttyColorSolid], 2);
    EXPECT_EQ(counts[sttyTexture], 4);
    EXPECT_EQ(counts[sttyPicture], 7);
    // Every catalogue picture has its definition beside it.
    for (const QString& picture : QDir(dir).entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files))
        EXPECT_TRUE(QFile::exists(dir + QFileInfo(picture).completeBaseName() + QStringLiteral(".xml")))
            << qPrintable(picture);
    EXPECT_TRUE(QFile::exists(ProgramDir + QStringLiteral("Resources/Images/Sticker/Palette.png")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("1.jpg")));
    EXPECT_TRUE(QFile::exists(ProgramDir + QStringLiteral("Textures/1.jpg")));
    EXPECT_TRUE(QFile::exists(ProgramDir + QStringLiteral("Resources/Fonts/Roboto-Medium.ttf")));
}

}  // namespace

namespace {

// Every cut of a real definition, and the same bytes with some flipped, is
// read or refused with a message; what is read stays in range.
TEST_F(StickerFileTest, CutAndFlippedDefinitionsAreReadOrRefused)
{
    QFile src(ProgramDir + QStringLiteral("Sticker/Picture1.xml"));
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QByteArray good = src.readAll();
    int messages = 0;
    // The number of refusals isn't known beforehand, so one handler answers and counts them all
    // instead of a scripted queue. It holds a reference to the local counter and has to be removed
    // before the test returns.
    SetDialogHandler([&messages](const TDialogRequest&) {
        ++messages;
        TDialogAnswer a;
        a.result = IDOK;
        return a;
    });
    const QString path = m_dir.filePath(QStringLiteral("cut.xml"));
    int loaded = 0, refused = 0;
    uint32_t seed = 7;
    std::vector<int> cuts;
    for (int cut = 0; cut < good.size(); cut += 11)
        cuts.push_back(cut);
    // The loop stops short of the full size, so the whole file is added here; a 100-byte file
    // would give 0, 11, ... 99 and then 100.
    cuts.push_back(int(good.size()));
    for (int cut : cuts) {
        for (int flip = 0; flip < 2; ++flip) {
            QByteArray bytes = good.left(cut);
            // An empty cut has no byte to overwrite, and the remainder by its size would divide by
            // zero.
            if (flip && !bytes.isEmpty())
                for (int k = 0; k < 4; ++k) {
                    // Unsigned arithmetic wraps, and the fixed start value makes each run damage
                    // the same bytes. From 7 the first step gives 1025555898: in the 11-byte cut,
                    // the remainder by 11 picks byte 4 and the top eight bits set it to 61.
                    seed = seed * 1664525u + 1013904223u;
                    bytes[int(seed % uint32_t(bytes.size()))] = char(seed >> 24);
                }
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
            TStickerCreator s;
            const int before = messages;
            if (s.LoadXMLSticker(path)) {
                ++loaded;
                EXPECT_EQ(messages, before);
            } else {
                ++refused;
                // The file always exists here, so the silent refusal of a missing path can't occur
                // and exactly one message is due.
                EXPECT_EQ(messages, before + 1);
            }
            // Checked after refusals too: the object must hold usable values whichever way the
            // load went.
            EXPECT_TRUE(s.StickerOffsetTop() >= 0 && s.StickerOffsetTop() <= 200);
            EXPECT_TRUE(s.StickerType >= sttyNone && s.StickerType <= sttyPicture);
        }
    }
    SetDialogHandler({});
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);  // the whole file, and flips that miss the structure
}

}  // namespace
