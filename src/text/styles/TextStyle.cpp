/*
 * Turns a TTextStyle into a small XML document inside a project container, reads one back, and
 * looks after the folders such documents live in. Writing goes through TStyleWriter, which
 * collects one element per key. Reading unpacks the container, checks its start and root name,
 * then lets TStyleReader overwrite the defaults of a fresh struct, so a missing key costs nothing
 * but its own value. The rest works on names and paths: pairing a style with its picture, finding
 * its texture, sorting names, and copying the program's styles into the user's folder without
 * replacing what is there.
 */
#include "text/styles/TextStyle.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <limits>

#include "platform/fs/SafeFile.h"
#include "platform/text/NaturalCompare.h"
#include "shell/project/ProjectFile.h"
#include "shell/project/SimploXML.h"
#include "shell/util/ShellUtils.h"

namespace {

Q_LOGGING_CATEGORY(lcStyles, "qv.text.styles")

const QString kRoot = QStringLiteral("TextStyles");

QString Escape(QString s)
{
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return s;
}

// Collects the elements as text in the order of the calls; Int and Bool both end in Str, so there
// is a single place where an element is put together. Finish wraps what has been collected and
// leaves m_xml as it is.
class TStyleWriter {
public:
    void Str(const char* key, const QString& v)
    {
        const QString k = QString::fromLatin1(key);
        m_xml += QLatin1Char('<') + k + QLatin1Char('>') + Escape(v) + QLatin1String("</") + k + QLatin1Char('>');
    }
    void Int(const char* key, qint64 v) { Str(key, QString::number(v)); }
    // True is written as -1, not 1. TStyleReader::Bool takes any number but 0 as true, so both
    // forms read back the same.
    void Bool(const char* key, bool v) { Str(key, v ? QStringLiteral("-1") : QStringLiteral("0")); }
    QString Finish() const
    {
        // ReadTextStyle depends on both ends of this line: the text must begin with "<?xml" and
        // the root element must carry the name in kRoot. A change here has to be made there too.
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><TextStyles>") + m_xml +
               QStringLiteral("</TextStyles>");
    }

private:
    QString m_xml;
};

// Looks up direct children of the root and writes through the reference it is given. A key that is
// missing leaves the variable alone, which is how the defaults of TTextStyle survive. The reader
// keeps a bare pointer, so the document that owns the root must outlive it.
class TStyleReader {
public:
    explicit TStyleReader(const TElementDocXML* root) : m_root(root) {}

    const TElementDocXML* Find(const char* key) const
    {
        const QString k = QString::fromLatin1(key);
        for (const TElementDocXML* e : m_root->Elements())
            if (e && e->Name().compare(k, Qt::CaseInsensitive) == 0)
                return e;
        return nullptr;
    }
    // An element that is present replaces the default even when its text is empty, unlike Int,
    // where empty text fails to convert and the default stays.
    void Str(const char* key, QString& v) const
    {
        if (const TElementDocXML* e = Find(key))
            v = e->Text();
    }
    // Decimal text within the 32-bit range; else the default stays.
    bool Int(const char* key, int& v) const
    {
        const TElementDocXML* e = Find(key);
        if (!e)
            return false;
        bool ok = false;
        // The text is converted in 64 bits first, so a number such as 3000000000 is seen whole and
        // refused by the range check below instead of being cut down to a wrong 32-bit value.
        const qint64 n = e->Text().trimmed().toLongLong(&ok, 10);
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            return false;
        v = int(n);
        return true;
    }
    void Bool(const char* key, bool& v) const
    {
        const TElementDocXML* e = Find(key);
        if (!e)
            return;
        const QString text = e->Text().trimmed();
        bool ok = false;
        const qint64 n = text.toLongLong(&ok, 10);
        // Numbers are tried before words: "-1" and "2" give true, "0" gives false, then "True" and
        // "False" match in either case. Other text, such as "yes", leaves the default.
        if (ok)
            v = n != 0;
        else if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            v = true;
        else if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            v = false;
    }

private:
    const TElementDocXML* m_root;
};

}  // namespace

// RadioButtonFillSolid is not consulted: solid is what remains when the other two flags are false.
// Both of those default to true, so an untouched TTextStyle counts as a texture fill.
TTextStyleFill StyleFill(const TTextStyle& style)
{
    if (style.RadioButtonFillTexture)
        return TTextStyleFill::Texture;
    if (style.RadioButtonFillGradient)
        return TTextStyleFill::Gradient;
    return TTextStyleFill::Solid;
}

// The three fill flags are written from the computed fill and not from the struct, so exactly one
// of them is true in the document. A style may therefore differ from its own copy after a round
// trip: with texture and gradient both true, gradient comes back false.
QByteArray WriteTextStyle(const TTextStyle& s)
{
    TStyleWriter w;
    const TTextStyleFill fill = StyleFill(s);
    w.Str("FontosName", s.FontosName);
    w.Int("FoSize", s.FoSize);
    w.Bool("BoldButton", s.BoldButton);
    w.Bool("ItBut", s.ItBut);
    w.Bool("ToolButton3", s.ToolButton3);
    w.Bool("ToolButton7", s.ToolButton7);
    w.Bool("ToolButton11", s.ToolButton11);
    w.Bool("RadioButtonFillTexture", fill == TTextStyleFill::Texture);
    w.Bool("RadioButtonFillGradient", fill == TTextStyleFill::Gradient);
    w.Bool("RadioButtonFillSolid", fill == TTextStyleFill::Solid);
    if (fill == TTextStyleFill::Texture)
        w.Str("FillTextureName", s.FillTextureName);
    if (fill == TTextStyleFill::Gradient) {
        w.Int("ColorSelectGradient1", s.ColorSelectGradient1);
        w.Int("ColorSelectGradient2", s.ColorSelectGradient2);
    }
    // A document with a texture or gradient fill carries no FoColo, so reading it back leaves
    // FoColoGiven false.
    if (fill == TTextStyleFill::Solid)
        w.Int("FoColo", s.FoColo);
    w.Bool("AlphaCheck", s.AlphaCheck);
    w.Int("BcColo", s.BcColo);
    w.Int("LayerOpacity", s.LayerOpacity);
    w.Bool("EnProp", s.EnProp);
    w.Int("Ratios", s.Ratios);
    w.Bool("Contas", s.Contas);
    w.Int("SC", s.SC);
    w.Int("ContColor", s.ContColor);
    w.Bool("Shadas", s.Shadas);
    w.Int("ShadColor", s.ShadColor);
    w.Bool("CheckBoxTextAngle", s.CheckBoxTextAngle);
    w.Int("GaugeBarTextAngle", s.GaugeBarTextAngle);
    w.Bool("BaseLayerAkaStickerVisible", s.BaseLayerAkaStickerVisible);
    // This condition and the next exclude each other: a shown backing stores either its file name
    // or its colour, and a hidden one stores neither.
    if (s.BaseLayerAkaStickerVisible && !s.BaseLayerAkaStickerFileName.isEmpty())
        w.Str("BaseLayerAkaStickerFileName", s.BaseLayerAkaStickerFileName);
    if (s.BaseLayerAkaStickerVisible && s.BaseLayerAkaStickerFileName.isEmpty())
        w.Int("ColorSolidValue", s.ColorSolidValue);
    return BuildProjectContainer(w.Finish());
}

bool WriteTextStyleFile(const QString& path, const TTextStyle& style, QString* error)
{
    return WriteFileAtomic(path, WriteTextStyle(style), error);
}

bool ReadTextStyle(const QByteArray& bytes, TTextStyle& style)
{
    // QBuffer wants a pointer to a non-const array. Qt shares the data of the two arrays, so the
    // bytes themselves are not duplicated here.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QString xml;
    // The prefix must match exactly and stand at the very start; even a leading blank makes the
    // document fail before it reaches the parser.
    if (!ReadProjectContainer(buffer, xml) || !xml.startsWith(QLatin1String("<?xml")))
        return false;
    TSimploXML doc;
    doc.LoadFromString(xml);
    const TElementDocXML* root = doc.Root();
    if (!root || root->Name().compare(kRoot, Qt::CaseInsensitive) != 0)
        return false;

    // The values go into a fresh struct and reach the caller's in one assignment at the end. That
    // keeps the caller's style whole on failure, and on success stops its old values from showing
    // through where a key is missing.
    TTextStyle s;
    const TStyleReader r(root);
    r.Str("FontosName", s.FontosName);
    r.Int("FoSize", s.FoSize);
    r.Bool("BoldButton", s.BoldButton);
    r.Bool("ItBut", s.ItBut);
    r.Bool("ToolButton3", s.ToolButton3);
    r.Bool("ToolButton7", s.ToolButton7);
    r.Bool("ToolButton11", s.ToolButton11);
    r.Bool("RadioButtonFillTexture", s.RadioButtonFillTexture);
    r.Bool("RadioButtonFillGradient", s.RadioButtonFillGradient);
    r.Bool("RadioButtonFillSolid", s.RadioButtonFillSolid);
    r.Str("FillTextureName", s.FillTextureName);
    r.Int("ColorSelectGradient1", s.ColorSelectGradient1);
    r.Int("ColorSelectGradient2", s.ColorSelectGradient2);
    // The one call whose result is kept. FoColo with the text "abc" leaves the default colour and
    // sets FoColoGiven to false, so the caller can tell a default from a colour the document
    // really names.
    s.FoColoGiven = r.Int("FoColo", s.FoColo);
    r.Bool("AlphaCheck", s.AlphaCheck);
    r.Int("BcColo", s.BcColo);
    r.Int("LayerOpacity", s.LayerOpacity);
    r.Bool("EnProp", s.EnProp);
    r.Int("Ratios", s.Ratios);
    r.Bool("Contas", s.Contas);
    r.Int("SC", s.SC);
    r.Int("ContColor", s.ContColor);
    r.Bool("Shadas", s.Shadas);
    r.Int("ShadColor", s.ShadColor);
    r.Bool("CheckBoxTextAngle", s.CheckBoxTextAngle);
    r.Int("GaugeBarTextAngle", s.GaugeBarTextAngle);
    r.Bool("BaseLayerAkaStickerVisible", s.BaseLayerAkaStickerVisible);
    r.Str("BaseLayerAkaStickerFileName", s.BaseLayerAkaStickerFileName);
    r.Int("ColorSolidValue", s.ColorSolidValue);
    style = s;
    return true;
}

bool ReadTextStyleFile(const QString& path, TTextStyle& style)
{
    QByteArray bytes;
    if (!IsRegularFile(path) || !ReadWholeFile(path, bytes, MaxTextStyleBytes))
        return false;
    return ReadTextStyle(bytes, style);
}

QString GetTrueNameTxtStyle(const QString& fileName, bool getXML)
{
    const QString ext = getXML ? QStringLiteral(".xml") : QStringLiteral(".png");
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot counts as the start of an extension only after the last separator. "a.b/Style" becomes
    // "a.b/Style.xml", while "Style.1.png" becomes "Style.1.xml". With neither dot nor slash both
    // are -1, and the extension is simply appended.
    if (dot > slash)
        return fileName.left(dot) + ext;
    return fileName + ext;
}

QString ResolveStyleTexture(const QString& name, const QString& userStyles, const QString& userTextures)
{
    if (name.isEmpty())
        return QDir(userStyles).filePath(QStringLiteral("01.png"));
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // A path written on another system (C:\Users\...\TextStyles\01.png) or
    // relative to nothing in particular: its file name is looked up like a
    // bare name, so it never reaches outside the user's folders.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    // Without a separator cut is -1, so mid(0) keeps the whole name; "C:\Users\01.png" is reduced
    // to "01.png".
    const QString bare = name.mid(cut + 1);
    // A name that ends in a separator leaves nothing after the cut, and the dot names stand for
    // folders, so neither can be joined to the user's folders as a file.
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
        return QString();  // names no file
    // The styles folder wins when both folders hold a file of this name. The textures path is the
    // fallback and is returned without a check.
    const QString inStyles = QDir(userStyles).filePath(bare);
    if (QFileInfo(inStyles).isFile())
        return inStyles;
    return QDir(userTextures).filePath(bare);
}

void SortNatural(QStringList& names)
{
    // The stable sort keeps names that compare as equal in the order they came in.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return NaturalCompare(a, b) < 0; });
}

namespace {

// Walks one folder level and calls itself for folders both sides have. A folder missing as a whole
// is copied by one call and counts as one entry, whatever it holds. With one new file, one new
// folder of five files, and one new file inside a shared folder, the result is 3.
int CopyMissing(const QString& from, const QString& to)
{
    int copied = 0;
    QStringList entries = QDir(from).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    SortNatural(entries);
    for (const QString& name : entries) {
        const QFileInfo src(QDir(from).filePath(name));
        const QFileInfo dst(QDir(to).filePath(name));
        if (src.isSymLink())
            continue;
        // exists() follows links and is false for a link whose target is gone, so the link is
        // asked about separately; otherwise such a name would be taken as free. The test below
        // also keeps the walk from entering a linked folder and adding files wherever it points.
        if (dst.exists() || dst.isSymLink()) {
            // A folder both sides have: styles added later still reach the user.
            if (src.isDir() && dst.isDir() && !dst.isSymLink())
                copied += CopyMissing(src.filePath(), dst.filePath());
            continue;
        }
        if (CopyIntoFolder(src.filePath(), to))
            ++copied;
        else
            qCWarning(lcStyles) << "could not copy" << src.filePath() << "into" << to;
    }
    return copied;
}

}  // namespace

int FillUserTextStyles(const QString& programStyles, const QString& userStyles)
{
    const QDir user(userStyles);
    if (user.exists()) {
        // Gives the names 01.bmp to 09.bmp. This runs before the program folder is checked, so the
        // old files go even when there is nothing to copy.
        for (char d = '1'; d <= '9'; ++d) {
            const QString old = user.filePath(QStringLiteral("0%1.bmp").arg(QLatin1Char(d)));
            if (QFileInfo(old).isFile())
                QFile::remove(old);
        }
    }
    // Checked before mkpath, so that no empty user folder is created when there is no source for
    // it.
    if (!QFileInfo(programStyles).isDir())
        return 0;
    if (!user.exists() && !QDir().mkpath(userStyles)) {
        qCWarning(lcStyles) << "could not create" << userStyles;
        return 0;
    }
    return CopyMissing(programStyles, userStyles);
}
