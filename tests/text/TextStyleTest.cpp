/*
 * Tests text styles from their stored form to their effect on a text layer. A style is written to
 * container bytes holding XML and read back. In the panel tests a preview and its document are put
 * side by side, the preview path goes into GalleryFile, and ApplyPreset moves the document's
 * values into the controls. The layer follows through the panel's update timer, so checks on fonts
 * and effects first wait until TimerUpdateText stops. Other tests cover file names, texture
 * lookup, filling the user's style folder, gallery categories and thumbnail layout.
 */
#include <gtest/gtest.h>

#include <QFontInfo>

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontComboBox>
#include <QFontInfo>
#include <QImage>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "document/layers/MainFormLayers.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/Globals.h"
#include "shell/controls/TrackBar.h"
#include "shell/project/ProjectFile.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "text/layer/TextLayer.h"
#include "text/panel/TextPanel.h"
#include "text/render/StickerFile.h"
#include "text/sticker/StickerBacking.h"
#include "text/styles/GalleryCategory.h"
#include "text/styles/StyleLoader.h"
#include "text/styles/TextStyle.h"

namespace {

// Puts the same XML declaration in front of the body that WriteTextStyle produces, so hand-written
// documents differ from written ones only in the part a test is about.
QByteArray Container(const QString& body)
{
    return BuildProjectContainer(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + body);
}

// Creates the parent folders first, because QFile does not create them when opening. Returns void
// since ASSERT_TRUE needs that; a failed open ends only this helper, and the calling test runs on
// with the failure recorded.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An unreadable or missing file gives an empty array, the same as an empty file, so callers
// compare with non-empty content to prove the file is there.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---- Documents -----------------------------------------------------------------------------

TEST(TextStyleDocument, WriteThenReadGivesTheSameStyleForEveryFillAndBacking)
{
    // Three styles are needed because the writer stores only the chosen fill's keys: one style
    // could not carry texture, gradient and solid values through the round trip. The angle
    // brackets in the font name check that text is escaped in the XML.
    TTextStyle texture;
    texture.FontosName = QStringLiteral("Liberation Serif <b>");
    texture.FoSize = 4;
    texture.BoldButton = true;
    texture.ToolButton7 = true;
    texture.FillTextureName = QStringLiteral("wood.png");
    texture.RadioButtonFillGradient = false;  // the writer writes the one fill chosen
    texture.AlphaCheck = false;
    texture.BcColo = 0x123456;
    texture.LayerOpacity = 200;
    texture.EnProp = true;
    texture.Ratios = 150;
    texture.Contas = true;
    texture.SC = 5;
    texture.ContColor = 255;
    texture.Shadas = true;
    texture.ShadColor = 0x808080;
    texture.CheckBoxTextAngle = true;
    texture.GaugeBarTextAngle = -45;
    texture.BaseLayerAkaStickerVisible = true;
    texture.BaseLayerAkaStickerFileName = QStringLiteral("Sticker 3.xml");

    TTextStyle gradient;
    // Turning the texture off is enough to choose the gradient, as its flag is on by default.
    gradient.RadioButtonFillTexture = false;
    gradient.ColorSelectGradient1 = 255;
    gradient.ColorSelectGradient2 = 0xFF0000;
    gradient.ItBut = true;

    TTextStyle solid;
    solid.RadioButtonFillTexture = solid.RadioButtonFillGradient = false;
    solid.RadioButtonFillSolid = true;
    solid.FoColo = 0x00FF00;
    // The reader sets this flag when the document has a FoColo key, so the source style must have
    // it set too or the comparison below would fail.
    solid.FoColoGiven = true;
    solid.BaseLayerAkaStickerVisible = true;
    // The top byte is FF, so the value does not fit a positive int and is stored as -13408615. The
    // round trip therefore also covers a negative colour. It is written only because the backing
    // is shown.
    solid.ColorSolidValue = int(0xFF336699u);

    for (const TTextStyle& style : {texture, gradient, solid}) {
        TTextStyle back;
        // Starts from a name no source style uses, so a reader that skipped the key would be
        // noticed.
        back.FontosName = QStringLiteral("changed");
        ASSERT_TRUE(ReadTextStyle(WriteTextStyle(style), back));
        EXPECT_EQ(back.FontosName, style.FontosName);
        EXPECT_EQ(back.FillTextureName, style.FillTextureName);
        EXPECT_EQ(back.BaseLayerAkaStickerFileName, style.BaseLayerAkaStickerFileName);
        // The whole comparison comes after the three strings, so a wrong string is reported by its
        // own value before the general mismatch.
        EXPECT_EQ(back, style) << style.FontosName.toStdString();
    }
}

TEST(TextStyleDocument, KeysAreWrittenInOrderWithOnlyTheFillGroupOfTheStyle)
{
    // The checks are on the raw text, since a round trip alone would not notice a changed key
    // order, a changed number format or needless keys.
    TTextStyle gradient;
    gradient.RadioButtonFillTexture = false;
    QByteArray bytes = WriteTextStyle(gradient);
    // QBuffer works on the array through a pointer, so the bytes need a named variable that
    // outlives the buffer.
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QString xml;
    ASSERT_TRUE(ReadProjectContainer(buffer, xml));
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><TextStyles><FontosName>Arial</FontosName><FoSize>-1</FoSize><BoldButton>0</BoldButton>")));
    // A true flag is written as -1 and a false one as 0. The colour is decimal: 16777215 is
    // 0xFFFFFF.
    EXPECT_TRUE(xml.contains(QStringLiteral("<RadioButtonFillTexture>0</RadioButtonFillTexture><RadioButtonFillGradient>-1</RadioButtonFillGradient><RadioButtonFillSolid>0</RadioButtonFillSolid><ColorSelectGradient1>16777215</ColorSelectGradient1>")));
    EXPECT_FALSE(xml.contains(QStringLiteral("FillTextureName")));
    EXPECT_FALSE(xml.contains(QStringLiteral("FoColo")));
    EXPECT_FALSE(xml.contains(QStringLiteral("ColorSolidValue")));  // no backing shown
    EXPECT_TRUE(xml.endsWith(QStringLiteral("<BaseLayerAkaStickerVisible>0</BaseLayerAkaStickerVisible></TextStyles>")));
}

TEST(TextStyleDocument, MissingKeysGiveTheDefaults)
{
    TTextStyle s;
    // A value that is not the default, to show that a missing key resets the field to 3 instead of
    // leaving what the caller passed in.
    s.SC = 99;
    ASSERT_TRUE(ReadTextStyle(Container(QStringLiteral("<TextStyles></TextStyles>")), s));
    EXPECT_EQ(s, TTextStyle{});
    EXPECT_EQ(s.FontosName, QStringLiteral("Arial"));
    EXPECT_EQ(s.LayerOpacity, 0);
    EXPECT_EQ(s.SC, 3);
    // The signed 32-bit form of 0xFF000000. FoColoGiven stays false, which tells this default
    // apart from a colour the document really names.
    EXPECT_EQ(s.FoColo, -16777216);
    EXPECT_FALSE(s.FoColoGiven);
    EXPECT_EQ(s.BcColo, 15780518);
    EXPECT_EQ(s.ContColor, 65280);
    EXPECT_EQ(s.ColorSelectGradient1, 16777215);
    EXPECT_EQ(s.ColorSolidValue, -1);
    EXPECT_TRUE(s.RadioButtonFillTexture);
    EXPECT_TRUE(s.AlphaCheck);
    // Texture and gradient flags are both on by default, and texture wins. Documents that name no
    // fill depend on this order.
    EXPECT_EQ(StyleFill(s), TTextStyleFill::Texture);
}

TEST(TextStyleDocument, ValuesReadWhateverTheKeyCaseFirstMatchWinsBadTextKeepsDefault)
{
    // One document holds several odd inputs. Flags accept True and any case of the key, and a
    // non-zero number such as 7 counts as true, while "yes" does not. Numbers may have spaces
    // around them; "abc" leaves SC at its default of 3.
    TTextStyle s;
    ASSERT_TRUE(ReadTextStyle(
        Container(QStringLiteral("<TextStyles><fontosname>Liberation Mono</fontosname><FONTOSNAME>x</FONTOSNAME>"
                                 "<boldbutton>True</boldbutton><ItBut>7</ItBut><Contas>yes</Contas>"
                                 "<sc>abc</sc><LayerOpacity> 12 </LayerOpacity><ShadColor>99999999999</ShadColor>"
                                 "<radiobuttonfilltexture>false</radiobuttonfilltexture><FoColo>-5</FoColo>"
                                 "</TextStyles>")),
        s));
    EXPECT_EQ(s.FontosName, QStringLiteral("Liberation Mono"));
    EXPECT_TRUE(s.BoldButton);
    EXPECT_TRUE(s.ItBut);
    EXPECT_FALSE(s.Contas);
    EXPECT_EQ(s.SC, 3);
    EXPECT_EQ(s.LayerOpacity, 12);
    EXPECT_EQ(s.ShadColor, 0);  // out of the 32-bit range
    EXPECT_FALSE(s.RadioButtonFillTexture);
    // Only the texture flag was given, as false, so the choice passes on to the gradient flag,
    // which is still on by default.
    EXPECT_EQ(StyleFill(s), TTextStyleFill::Gradient);
    EXPECT_TRUE(s.FoColoGiven);
    EXPECT_EQ(s.FoColo, -5);
}

TEST(TextStyleDocument, DamagedContainersAndOtherRootsAreRefusedAndLeaveTheStyle)
{
    // The three altered copies below each have a single byte overwritten in a document that is
    // otherwise accepted: the eighth from the end, the fourth, and the last. Their XML is not the
    // reason for the refusal.
    QByteArray good = WriteTextStyle(TTextStyle{});
    QByteArray badTrailer = good;
    badTrailer[badTrailer.size() - 8] = 5;
    QByteArray hugeCount = good;
    hugeCount[3] = char(0x7f);
    QByteArray pastEnd = good;
    pastEnd[pastEnd.size() - 1] = char(0x10);
    const QByteArray cases[] = {QByteArray(),
                                QByteArray("garbage"),
                                badTrailer,
                                hugeCount,
                                pastEnd,
                                Container(QStringLiteral("<Stickers><SC>5</SC></Stickers>")),
                                BuildProjectContainer(QStringLiteral("<TextStyles/>"))};
    for (const QByteArray& bytes : cases) {
        TTextStyle s;
        // Neither the default 3 nor the 5 in the document with the other root, so both a reset and
        // a partial read before the refusal would show up.
        s.SC = 42;
        EXPECT_FALSE(ReadTextStyle(bytes, s));
        EXPECT_EQ(s.SC, 42);
    }
}

TEST(TextStyleDocument, NamesAndTextures)
{
    // The flag picks the new suffix: true gives .xml, false gives .png. Only a suffix in the last
    // path part is replaced, so the dot in the folder "b.c" is left alone, and a name without a
    // suffix gets one.
    EXPECT_EQ(GetTrueNameTxtStyle(QStringLiteral("/a/b.c/Style (3).png"), true), QStringLiteral("/a/b.c/Style (3).xml"));
    EXPECT_EQ(GetTrueNameTxtStyle(QStringLiteral("/a/b.c/Style"), false), QStringLiteral("/a/b.c/Style.png"));
    EXPECT_EQ(GetTrueNameTxtStyle(QStringLiteral("x.xml"), false), QStringLiteral("x.png"));

    QTemporaryDir dir;
    const QString styles = dir.filePath(QStringLiteral("TextStyles"));
    const QString textures = dir.filePath(QStringLiteral("Textures"));
    // The same name lies in both folders with the styles folder expected to win, while tex.png
    // exists only among the textures and must be found by the second lookup.
    WriteBytes(styles + QStringLiteral("/inboth.png"), "a");
    WriteBytes(textures + QStringLiteral("/inboth.png"), "b");
    WriteBytes(textures + QStringLiteral("/tex.png"), "c");
    // An empty name gives the default texture path even though no 01.png was created here, so the
    // result is not proof that the file exists.
    EXPECT_EQ(ResolveStyleTexture({}, styles, textures), styles + QStringLiteral("/01.png"));
    EXPECT_EQ(ResolveStyleTexture(QStringLiteral("inboth.png"), styles, textures), styles + QStringLiteral("/inboth.png"));
    EXPECT_EQ(ResolveStyleTexture(QStringLiteral("tex.png"), styles, textures), textures + QStringLiteral("/tex.png"));
    EXPECT_EQ(ResolveStyleTexture(QStringLiteral("/abs/t.png"), styles, textures), QStringLiteral("/abs/t.png"));
    // Paths written elsewhere are found by their file name, never outside the folders.
    EXPECT_EQ(ResolveStyleTexture(QStringLiteral("C:\\Users\\u\\TextStyles\\inboth.png"), styles, textures),
              styles + QStringLiteral("/inboth.png"));
    EXPECT_EQ(ResolveStyleTexture(QStringLiteral("../../Textures/tex.png"), styles, textures),
              textures + QStringLiteral("/tex.png"));
    // The last part of this path is "..", which is not a file name. The empty result keeps the
    // lookup from climbing to the parent folder.
    EXPECT_EQ(ResolveStyleTexture(QStringLiteral("sub/.."), styles, textures), QString());

    // Numbers are compared by value and case is ignored: 1, 2, 10. A plain text sort would put
    // "Misc (10)" before "misc (2)".
    QStringList names{QStringLiteral("Misc (10).png"), QStringLiteral("misc (2).png"), QStringLiteral("Misc (1).png")};
    SortNatural(names);
    // The extra parentheses keep the commas of the list from being taken as separate macro
    // arguments.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Misc (1).png"), QStringLiteral("misc (2).png"),
                                  QStringLiteral("Misc (10).png")}));
}

// ---- Start-up fill --------------------------------------------------------------------------

TEST(TextStyleFill, CopiesOnlyMissingEntriesKeepsUserFilesAndRemovesOldBitmaps)
{
    QTemporaryDir dir;
    const QString prog = dir.filePath(QStringLiteral("prog/TextStyles"));
    const QString user = dir.filePath(QStringLiteral("user/TextStyles"));
    // Five program files, two of which the user already has: Misc/a.xml and 01.png. The other
    // three are copied, which is the 3 expected below. The count is of files, as the new
    // 1WithoutBackground folder does not add to it.
    WriteBytes(prog + QStringLiteral("/01.png"), "program texture");
    WriteBytes(prog + QStringLiteral("/Misc/Misc (1).png"), "p1");
    WriteBytes(prog + QStringLiteral("/Misc/a.xml"), "program a");
    WriteBytes(prog + QStringLiteral("/Misc/b.xml"), "program b");
    WriteBytes(prog + QStringLiteral("/1WithoutBackground/s.xml"), "program s");
    WriteBytes(user + QStringLiteral("/Misc/a.xml"), "user changed a");
    WriteBytes(user + QStringLiteral("/01.png"), "user texture");
    for (const char* old : {"/01.bmp", "/05.bmp", "/09.bmp"})
        WriteBytes(user + QLatin1String(old), "old");
    // These two are near misses for the clean-up: 10.bmp does not begin with a zero, and 0a.bmp
    // has a letter where the removed names have a digit.
    WriteBytes(user + QStringLiteral("/10.bmp"), "kept");
    WriteBytes(user + QStringLiteral("/0a.bmp"), "kept");

    EXPECT_EQ(FillUserTextStyles(prog, user), 3);
    EXPECT_EQ(ReadBytes(user + QStringLiteral("/Misc/a.xml")), QByteArray("user changed a"));
    EXPECT_EQ(ReadBytes(user + QStringLiteral("/01.png")), QByteArray("user texture"));
    EXPECT_EQ(ReadBytes(user + QStringLiteral("/Misc/b.xml")), QByteArray("program b"));
    EXPECT_EQ(ReadBytes(user + QStringLiteral("/Misc/Misc (1).png")), QByteArray("p1"));
    EXPECT_EQ(ReadBytes(user + QStringLiteral("/1WithoutBackground/s.xml")), QByteArray("program s"));
    for (const char* old : {"/01.bmp", "/05.bmp", "/09.bmp"})
        EXPECT_FALSE(QFileInfo::exists(user + QLatin1String(old))) << old;
    EXPECT_TRUE(QFileInfo::exists(user + QStringLiteral("/10.bmp")));
    EXPECT_TRUE(QFileInfo::exists(user + QStringLiteral("/0a.bmp")));
    // A second start copies nothing.
    EXPECT_EQ(FillUserTextStyles(prog, user), 0);
}

// ---- Loading into the panel -----------------------------------------------------------------

class TextStyleLoadTest : public qvtest::MainFormFixture {
protected:
    // The base SetUp has to run first, because the form used below comes from it. A failed
    // assertion here makes the test framework skip the test body, so tests may use p, styles and
    // the text layer without checking them again.
    void SetUp() override
    {
        MainFormFixture::SetUp();
        p = TTextPanel::Of(form.get());
        ASSERT_TRUE(p);
        styles = TTextStyles::Of(p);
        ASSERT_TRUE(styles);
        p->StyleGallery = nullptr;  // started without the gallery here
        // Pixel values wrap at 256, so the red channel restarts at x = 256 and again at 512. The
        // picture only has to be a valid photo for a text layer to be placed on.
        TIEBitmap bmp(600, 400);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x)
                bmp.SetPixel(x, y, uint8_t(x), uint8_t(y), 90);
        const QString photo = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(photo, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(photo);
        ASSERT_TRUE(form->HasPicture());
        // The text layer comes from this command, which needs an open picture; that is why the
        // photo is loaded and checked first.
        QAction* a = form->Command(QStringLiteral("N76"));
        ASSERT_TRUE(a);
        a->trigger();
        ASSERT_TRUE(p->TextLayer());
    }

    // A preview with its document; returns the preview's path.
    QString Style(const QString& name, const QByteArray& document)
    {
        // Both files share one base name, because the loader is given the preview and finds the
        // document by changing the suffix. A test loading several styles must give each its own
        // name, or the later call overwrites the earlier pair.
        const QString png = dir.filePath(name + QStringLiteral(".png"));
        QImage(8, 8, QImage::Format_ARGB32).save(png);
        WriteBytes(dir.filePath(name + QStringLiteral(".xml")), document);
        return png;
    }

    TTextPanel* p = nullptr;
    TTextStyles* styles = nullptr;
    QTemporaryDir dir;
};

TEST_F(TextStyleLoadTest, ApplyPresetSetsTheControlsAndTheLayer)
{
    TTextStyle s;
    s.FontosName = QStringLiteral("No Such Font Here");
    s.BoldButton = true;
    s.ItBut = true;
    s.RadioButtonFillTexture = false;
    // Colours in a style keep red in the lowest byte, the reverse of the usual RRGGBB order. So
    // 0x0000FF is red, and 0x00FFFF further down becomes QColor(255, 255, 0), yellow.
    s.ColorSelectGradient1 = 0x0000FF;  // red
    s.ColorSelectGradient2 = 0xFF0000;  // blue
    s.LayerOpacity = 400;               // clamped by the slider
    s.EnProp = true;
    // Below the slider's range, so it ends at the minimum, the counterpart of the opacity that is
    // too large.
    s.Ratios = 10;
    s.Contas = true;
    s.SC = 6;
    s.ContColor = 0x00FFFF;
    s.Shadas = true;
    s.CheckBoxTextAngle = true;
    s.GaugeBarTextAngle = 30;
    styles->GalleryFile = Style(QStringLiteral("grad"), WriteTextStyle(s));
    styles->ApplyPreset();

    EXPECT_EQ(p->Fontos->currentText(), QStringLiteral("Liberation Sans"));  // "Arial"
    EXPECT_TRUE(p->BoldButton->isChecked());
    EXPECT_TRUE(p->ItBut->isChecked());
    EXPECT_TRUE(p->RadioButtonFillGradient->isChecked());
    EXPECT_EQ(p->ColorSelectGradient1->Color(), QColor(255, 0, 0));
    EXPECT_EQ(p->ColorSelectGradient2->Color(), QColor(0, 0, 255));
    EXPECT_EQ(p->LayerOpacity->Position(), p->LayerOpacity->Max());
    EXPECT_TRUE(p->EnProp->isChecked());
    EXPECT_EQ(p->Ratios->Position(), p->Ratios->Min());
    EXPECT_TRUE(p->Contas->isChecked());
    EXPECT_EQ(p->SC->Position(), 6);
    EXPECT_EQ(p->ContColor->Color(), QColor(255, 255, 0));
    EXPECT_TRUE(p->Shadas->isChecked());
    EXPECT_TRUE(p->CheckBoxTextAngle->isChecked());
    EXPECT_EQ(p->GaugeBarTextAngle->Position(), 30);
    EXPECT_FALSE(p->BaseLayerChbox->isChecked());
    // The live update copies it into the layer.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !p->TimerUpdateText.isActive(); }, 3000));
    TTextLayer* layer = p->TextLayer();
    EXPECT_EQ(layer->Text.FillMode(), tfmGradient);
    EXPECT_TRUE(layer->Text.ContureEnable());
    EXPECT_TRUE(layer->Text.ShadowEnable());
    // FontStyle is a set of bits, so bold is tested with a mask and may be combined with italic,
    // which this style also sets.
    EXPECT_TRUE(layer->Text.FontStyle() & fsBold);
}

// A face the style names but this machine lacks is drawn with the face that
// stands in for it: serif faces keep their serifs (Liberation Serif), others
// take Liberation Sans.
TEST_F(TextStyleLoadTest, MissingFacesFallBackByTheirKind)
{
    // The table relies on the Liberation fonts being installed and the named faces being absent;
    // on a machine that has Georgia, for example, the expected name would not match.
    const struct {
        const char* face;
        const char* shown;
    } cases[] = {{"Times New Roman", "Liberation Serif"}, {"Georgia", "Liberation Serif"},
                 {"Book Antiqua", "Liberation Serif"},    {"Verdana", "Liberation Sans"},
                 {"No Such Font Here", "Liberation Sans"}, {"Courier New", "Liberation Mono"}};
    // Gives each case its own file pair, face0, face1 and so on.
    int n = 0;
    for (const auto& c : cases) {
        TTextStyle s;
        s.FontosName = QString::fromLatin1(c.face);
        styles->GalleryFile = Style(QStringLiteral("face%1").arg(n++), WriteTextStyle(s));
        styles->ApplyPreset();
        EXPECT_EQ(p->Fontos->currentText(), QString::fromLatin1(c.shown)) << c.face;
        ASSERT_TRUE(QTest::qWaitFor([this] { return !p->TimerUpdateText.isActive(); }, 3000));
        // QFontInfo reports the family actually used for drawing, while QFont would only return
        // the name that was asked for.
        EXPECT_EQ(QFontInfo(QFont(p->TextLayer()->Text.FontName())).family(), QString::fromLatin1(c.shown)) << c.face;
        // The renderer asked for the face by name draws the same.
        TGR32_Text t;
        t.SetFontName(QString::fromLatin1(c.face));
        EXPECT_EQ(QFontInfo(QFont(t.FontName())).family(), QString::fromLatin1(c.shown)) << c.face;
    }
}

TEST_F(TextStyleLoadTest, TextureFillUsesTheUserTextureAndFallsBackToSolidBlack)
{
    // The texture goes into the user's styles folder and not beside the preview, so it has to be
    // found through that folder.
    const QString userStyles = UserTextStylesDir();
    QDir().mkpath(userStyles);
    QImage tex(16, 16, QImage::Format_RGB32);
    tex.fill(Qt::darkGreen);
    ASSERT_TRUE(tex.save(userStyles + QStringLiteral("/mytex.png")));

    TTextStyle s;
    s.FillTextureName = QStringLiteral("mytex.png");
    styles->GalleryFile = Style(QStringLiteral("tex"), WriteTextStyle(s));
    styles->ApplyPreset();
    EXPECT_TRUE(p->RadioButtonFillTexture->isChecked());
    // Read without waiting for the timer: the texture name must already be in the layer when
    // ApplyPreset returns.
    EXPECT_EQ(p->TextLayer()->Text.FillTextureName(), userStyles + QStringLiteral("/mytex.png"));

    // No such file was created, so the panel must leave the texture fill and clear the old name
    // from the layer. Otherwise mytex.png from the first style would remain in use.
    s.FillTextureName = QStringLiteral("missing.png");
    styles->GalleryFile = Style(QStringLiteral("tex2"), WriteTextStyle(s));
    styles->ApplyPreset();
    EXPECT_TRUE(p->RadioButtonFillSolid->isChecked());
    EXPECT_EQ(p->FoColo->Color(), QColor(0, 0, 0));
    EXPECT_TRUE(p->TextLayer()->Text.FillTextureName().isEmpty());
}

TEST_F(TextStyleLoadTest, ColourBackingFromTheStyleAndRemovedByTheNext)
{
    TTextStyle s;
    // With texture and gradient both off the fill comes out as solid, although
    // RadioButtonFillSolid is not set here.
    s.RadioButtonFillTexture = s.RadioButtonFillGradient = false;
    s.FoColo = 0x0000FF;
    s.BaseLayerAkaStickerVisible = true;
    s.ColorSolidValue = int(0xFF00FF00u);
    styles->GalleryFile = Style(QStringLiteral("backed"), WriteTextStyle(s));
    styles->ApplyPreset();
    EXPECT_TRUE(p->RadioButtonFillSolid->isChecked());
    EXPECT_EQ(p->FoColo->Color(), QColor(255, 0, 0));
    EXPECT_TRUE(p->BaseLayerChbox->isChecked());
    // An assertion and not an expectation, because the next lines dereference the pointer.
    ASSERT_TRUE(p->Backing->StickerCreator);
    EXPECT_EQ(p->Backing->StickerCreator->StickerType, sttyColorSolid);
    EXPECT_EQ(p->Backing->StickerCreator->ColorSolidValue, int(0xFF00FF00u));

    // The rest of the style stays the same, so the unchecked box can only come from this flag. It
    // shows that a preset also switches off what the previous one switched on.
    s.BaseLayerAkaStickerVisible = false;
    styles->GalleryFile = Style(QStringLiteral("plain"), WriteTextStyle(s));
    styles->ApplyPreset();
    EXPECT_FALSE(p->BaseLayerChbox->isChecked());
}

TEST_F(TextStyleLoadTest, DamagedDocumentShowsTheMessageAndChangesNothing)
{
    // Differs from the default 3 and from the 6 in the refused document, so a reset and a partial
    // load would both be seen.
    p->SC->SetPosition(2);
    qvtest::ScriptedDialogs dialogs;
    // The answer has to be queued before ApplyPreset, which shows the message while it runs.
    dialogs.Message(mrOk);
    styles->GalleryFile = Style(QStringLiteral("bad"), Container(QStringLiteral("<Other><SC>6</SC></Other>")));
    styles->ApplyPreset();
    // The message says that the file cannot be opened and names the XML document, not the preview
    // that was chosen.
    EXPECT_EQ(dialogs.LastText(), QStringLiteral("Невозможно открыть файл.\n") + dir.filePath(QStringLiteral("bad.xml")));
    EXPECT_EQ(p->SC->Position(), 2);

    // No document beside the preview: nothing happens, no message.
    const QString lone = dir.filePath(QStringLiteral("lone.png"));
    QImage(4, 4, QImage::Format_RGB32).save(lone);
    EXPECT_FALSE(styles->LoadXMLTxtStyle(lone));
    // The count covers the whole test, so 1 is the message from the damaged document and the lone
    // preview added none.
    EXPECT_EQ(dialogs.Seen().size(), 1u);
}

}  // namespace

namespace {

TEST(TextStyleGallery, CategoriesAllFirstKnownCaptionsMiscLastAndLayoutRule)
{
    QTemporaryDir dir;
    // Created out of order, so the sorted result cannot come from the order of creation.
    for (const char* f : {"Misc", "3BackgroundPictures", "1WithoutBackground", "2BackgroundTextures", "Extra"})
        QDir().mkpath(dir.filePath(QLatin1String(f)));
    EXPECT_EQ(GalleryCategoryFolders(dir.path()),
              (QStringList{QStringLiteral("1WithoutBackground"), QStringLiteral("2BackgroundTextures"),
                           QStringLiteral("3BackgroundPictures"), QStringLiteral("Extra"), QStringLiteral("Misc")}));
    // UserDataDir is global and the category form reads its folders from there, so the old value
    // is kept to be put back after the form has been checked.
    const QString saved = UserDataDir;
    UserDataDir = dir.path() + QStringLiteral("/user");
    // The target folder must exist before the renames below. They move the folders instead of
    // copying them, so the check of the full list has to come first.
    QDir().mkpath(UserDataDir + QStringLiteral("/TextStyles"));
    QDir(dir.path()).rename(QStringLiteral("Misc"), QStringLiteral("user/TextStyles/Misc"));
    QDir(dir.path()).rename(QStringLiteral("1WithoutBackground"), QStringLiteral("user/TextStyles/1WithoutBackground"));
    TFormGalleryCategory g;
    g.Prepare();
    // Two folders were moved, and the entry for all styles is added in front of them, giving 3.
    // Known folder names are shown by their Russian captions: "all", "transparent background" and
    // "miscellaneous".
    ASSERT_EQ(g.ListBoxCategory->count(), 3);
    EXPECT_EQ(g.ListBoxCategory->item(0)->text(), QStringLiteral("Все"));
    EXPECT_EQ(g.ListBoxCategory->item(1)->text(), QStringLiteral("Прозрачный фон"));
    EXPECT_EQ(g.ListBoxCategory->item(2)->text(), QStringLiteral("Разное"));
    UserDataDir = saved;

    // The second argument is taken off the width first: 500 - 20 = 480, exactly three columns of
    // 160 with nothing left over. At 520 the remaining 20 is shared by the four spaces around
    // three columns, 5 each. At 100 not even one column fits, yet one is still given and the gap
    // stays 0 instead of going negative.
    EXPECT_EQ(ThumbnailLayout(500, 20, 160).columns, 3);
    EXPECT_EQ(ThumbnailLayout(500, 20, 160).gap, 0);
    EXPECT_EQ(ThumbnailLayout(520, 20, 160).gap, 5);
    EXPECT_EQ(ThumbnailLayout(100, 20, 160).columns, 1);
    EXPECT_EQ(ThumbnailLayout(100, 20, 160).gap, 0);
}

}  // namespace
