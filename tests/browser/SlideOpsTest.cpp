/*
 * Exercises the slide show's logic without opening a window: reading and storing its options,
 * choosing the next photo, painting the change between two pictures and loading a photo at screen
 * size. The option tests send text through a real ini file in a temporary directory, so parsing
 * and writing are both covered. The sequence tests replace the disk with a predicate that says
 * which names exist, then compare the steps as a list of short strings. The transition test paints
 * frames into memory and judges them by counting pixels of the two pictures' colours.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>
#include <set>

#include "output/browser/SlideOps.h"
#include "platform/win/TIniFile.h"

namespace {

// Truncating lets one directory serve several texts in turn, each replacing the last. The file is
// closed before the path goes to TIniFile, so buffered bytes are already written. EXPECT is used
// because ASSERT cannot stand in a function that returns a value.
TIniFile IniWith(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath("Confyg.ini");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    return TIniFile(path);
}

// A sequence over names that all exist unless listed as missing.
TSlideSequence Sequence(const QStringList& files, TSlideOptions o, const QStringList& missing = {})
{
    // The list is captured by value: the predicate lives on inside the returned sequence, after
    // the parameter, possibly a default temporary, is gone.
    return TSlideSequence(files, o, [missing](const QString& f) { return !missing.contains(f); });
}

// Takes at most the given number of steps and writes each as a file name, "close", or "-" for a
// step that shows nothing. The sequence is passed by reference, so a second call goes on where the
// first stopped.
QStringList Shown(TSlideSequence& s, int steps)
{
    QStringList out;
    for (int i = 0; i < steps; ++i) {
        const TSlideSequence::TStep step = s.Next();
        out << (step.Kind == TSlideSequence::TKind::Show    ? step.File
                : step.Kind == TSlideSequence::TKind::Close ? QStringLiteral("close")
                                                            : QStringLiteral("-"));
        // Ending here makes "close" the last entry even when more steps were asked for, so the
        // expected lists also prove that nothing closes too early.
        if (step.Kind == TSlideSequence::TKind::Close)
            break;
    }
    return out;
}

}  // namespace

TEST(SlideOptions, AbsentOrDamagedSectionGivesTheDefaults)
{
    QTemporaryDir dir;
    // The texts cover an absent section, values of the wrong kind, and well-formed values that are
    // out of range. Single falls back to 0 from above (42) as well as from below (-9).
    const QByteArray texts[] = {
        "",
        "[Base]\r\nStyle=2\r\n",
        "[Slide]\r\nRepeat=yes\r\nCursor=7\r\nAuto=x\r\nColor=clNoSuch\r\nSingle=42\r\n",
        "[Slide]\r\nColor=$7FFFFFFF\r\nSingle=-9\r\n",
    };
    for (const QByteArray& text : texts) {
        const TSlideOptions o = LoadSlideOptions(IniWith(dir, text));
        EXPECT_FALSE(o.Repeat) << text.constData();
        EXPECT_FALSE(o.Cursor);
        EXPECT_FALSE(o.Auto);
        EXPECT_EQ(o.Color, QColor(Qt::black)) << text.constData();
        EXPECT_EQ(o.Single, 0) << text.constData();
    }
    // Timed changes without a time run every second; above 100 s at 100.
    TSlideOptions o;
    o.Auto = true;
    EXPECT_EQ(SlideIntervalMs(o), 1000);
    o.Time = 7;
    EXPECT_EQ(SlideIntervalMs(o), 7000);
    // 1000 s would be 1000000 ms; the limit brings it down to 100000.
    o.Time = 1000;
    EXPECT_EQ(SlideIntervalMs(o), 100000);
}

TEST(SlideOptions, RoundTripThroughTheFile)
{
    QTemporaryDir dir;
    TIniFile ini = IniWith(dir, "[Base]\r\nSaveMode=2\r\n");
    TSlideOptions o;
    o.Repeat = true;
    o.Cursor = true;
    o.Auto = true;
    o.Time = 12;
    o.Color = QColor(0x12, 0x34, 0x56);
    o.Single = kSlideSequential;
    StoreSlideOptions(ini, o);
    ASSERT_TRUE(ini.UpdateFile());
    // A second object built from the path returns what reached the disk, not what the first one
    // holds in memory; hence UpdateFile has to come before it.
    const TIniFile back(dir.filePath("Confyg.ini"));
    const TSlideOptions r = LoadSlideOptions(back);
    EXPECT_TRUE(r.Repeat);
    EXPECT_TRUE(r.Cursor);
    EXPECT_TRUE(r.Auto);
    EXPECT_EQ(r.Time, 12);
    EXPECT_EQ(r.Color, o.Color);
    EXPECT_EQ(r.Single, kSlideSequential);
    // The three colour bytes differ so that their order shows: red 12, green 34, blue 56 are
    // written with blue first, as 563412.
    EXPECT_EQ(back.ReadString("Slide", "Color", ""), QStringLiteral("$00563412"));
    EXPECT_EQ(back.ReadString("Base", "SaveMode", ""), QStringLiteral("2"));  // other keys kept
}

TEST(SlideOptions, ColourNamesAndNumbers)
{
    // The written text may differ from the one read, since a colour with a known name is stored by
    // that name in its usual spelling. So "clred" comes back as "clRed", and 255, which has only
    // the low red byte set, also becomes "clRed". 16711680 is FF0000 in hex, the blue byte, and
    // becomes "clBlue". The orange has no name here and stays a number.
    const struct {
        const char* text;
        QColor color;
        const char* written;
    } cases[] = {
        {"clBlack", QColor(0, 0, 0), "clBlack"},     {"clWhite", QColor(255, 255, 255), "clWhite"},
        {"clred", QColor(255, 0, 0), "clRed"},       {"clNavy", QColor(0, 0, 128), "clNavy"},
        {"clSilver", QColor(192, 192, 192), "clSilver"},
        {"$000080FF", QColor(255, 128, 0), "$000080FF"},  // 0x00BBGGRR
        {"255", QColor(255, 0, 0), "clRed"},         {"16711680", QColor(0, 0, 255), "clBlue"},
    };
    for (const auto& c : cases) {
        QColor color;
        ASSERT_TRUE(SlideColorFromString(QString::fromLatin1(c.text), color)) << c.text;
        EXPECT_EQ(color, c.color) << c.text;
        EXPECT_EQ(SlideColorToString(color), QString::fromLatin1(c.written)) << c.text;
    }
    QColor color;
    // Refused are an unknown name, a negative number, a number with its top byte set, and digits
    // followed by letters.
    for (const char* bad : {"", "clNothing", "-16777201", "$FF000000", "12abc"})
        EXPECT_FALSE(SlideColorFromString(QString::fromLatin1(bad), color)) << bad;
}

TEST(SlideSequence, PassesOverGifPsdAndRawWithinOneStep)
{
    TSlideOptions o;
    TSlideSequence s = Sequence({"a.jpg", "b.gif", "c.jpg"}, o);
    EXPECT_EQ(Shown(s, 5), (QStringList{"a.jpg", "c.jpg", "close"}));
    // Extensions are matched whatever their case: CR2 and GIF in capitals are passed over like the
    // small ones.
    TSlideSequence raw = Sequence({"x.CR2", "y.psd", "z.png", "w.GIF"}, o);
    EXPECT_EQ(Shown(raw, 5), (QStringList{"z.png", "close"}));
    // A list with nothing to show closes at its first step.
    TSlideSequence none = Sequence({"a.gif", "b.nef"}, o);
    EXPECT_EQ(Shown(none, 3), (QStringList{"close"}));
    // Repeat must not turn a list without a showable file into an endless search; it closes just
    // as it does without Repeat.
    o.Repeat = true;
    TSlideSequence noneRepeat = Sequence({"a.gif", "b.nef"}, o);
    EXPECT_EQ(Shown(noneRepeat, 3), (QStringList{"close"}));
    // Shown needs a non-const reference, which a temporary cannot bind to; the dereferenced
    // pointer gives one that lives until the statement ends.
    EXPECT_EQ(Shown(*std::make_unique<TSlideSequence>(Sequence({}, o)), 2), (QStringList{"close"}));
}

TEST(SlideSequence, MissingFilesCostAStep)
{
    TSlideOptions o;
    TSlideSequence s = Sequence({"a.jpg", "gone.jpg", "c.jpg"}, o, {"gone.jpg"});
    // Unlike a skipped GIF, a missing file uses up a whole step, seen as "-", before the next
    // photo comes.
    EXPECT_EQ(Shown(s, 5), (QStringList{"a.jpg", "-", "c.jpg", "close"}));
    // Missing at the end of the list closes at once.
    TSlideSequence last = Sequence({"a.jpg", "gone.jpg"}, o, {"gone.jpg"});
    EXPECT_EQ(Shown(last, 5), (QStringList{"a.jpg", "close"}));
}

TEST(SlideSequence, RepeatStartsAgainAndWithoutItTheShowCloses)
{
    TSlideOptions o;
    TSlideSequence once = Sequence({"a.jpg", "b.jpg"}, o);
    EXPECT_EQ(Shown(once, 4), (QStringList{"a.jpg", "b.jpg", "close"}));
    o.Repeat = true;
    TSlideSequence again = Sequence({"a.jpg", "b.gif", "c.jpg"}, o);
    // The second round passes over b.gif again, so five steps give two full rounds of two photos
    // and the start of a third.
    EXPECT_EQ(Shown(again, 5), (QStringList{"a.jpg", "c.jpg", "a.jpg", "c.jpg", "a.jpg"}));
}

TEST(SlideSequence, BackGoesOnePhotoBackAndNeverBeforeTheFirst)
{
    TSlideOptions o;
    TSlideSequence s = Sequence({"a.jpg", "b.jpg", "c.jpg"}, o);
    // Backspace on the first photo: nothing before it, the next step shows it again.
    s.Back();
    EXPECT_EQ(s.Num(), 0);
    EXPECT_EQ(Shown(s, 1), (QStringList{"a.jpg"}));
    s.Back();
    EXPECT_EQ(Shown(s, 1), (QStringList{"a.jpg"}));
    EXPECT_EQ(Shown(s, 2), (QStringList{"b.jpg", "c.jpg"}));
    // With c.jpg just shown, going back makes the next step show b.jpg, the photo before it, not
    // c.jpg again.
    s.Back();
    EXPECT_EQ(Shown(s, 1), (QStringList{"b.jpg"}));
}

TEST(SlideSequence, TransitionChoice)
{
    QStringList files;
    // Thirty files are enough for the longest loop below, so no sequence reaches its end and
    // returns a closing step.
    for (int i = 0; i < 30; ++i)
        files << QStringLiteral("%1.jpg").arg(i);
    TSlideOptions o;
    o.Single = kSlideSequential;
    TSlideSequence seq = Sequence(files, o);
    std::vector<int> order;
    for (int i = 0; i < 13; ++i)
        order.push_back(seq.Next().Transition);
    // Transitions run from 0 to 10, so the twelfth step starts again at 0.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}));

    o.Single = 7;
    TSlideSequence fixed = Sequence(files, o);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fixed.Next().Transition, 7);

    o.Single = kSlideRandom;
    TSlideSequence random = Sequence(files, o);
    // The fixed seed keeps the draws the same from run to run, so the count of different values
    // below does not depend on chance.
    random.SetRandomSeed(12345);
    std::set<int> seen;
    for (int i = 0; i < 30; ++i) {
        const int t = random.Next().Transition;
        EXPECT_GE(t, 0);
        EXPECT_LE(t, 10);
        seen.insert(t);
    }
    EXPECT_GT(seen.size(), 4u);
    EXPECT_EQ(SlideTransitionNames().size(), kSlideTransitionCount);
    EXPECT_EQ(SlideTransitionNames().first(), QStringLiteral("Растворение"));
    EXPECT_EQ(SlideTransitionNames().last(), QStringLiteral("Диагональ"));
}

// Every transition starts from the old picture and ends on the new one, and
// shows a mix of both half-way.
TEST(SlideTransitions, RunFromTheOldPictureToTheNew)
{
    const QSize size(160, 90);
    QImage from(size, QImage::Format_RGB32), to(size, QImage::Format_RGB32);
    from.fill(QColor(255, 0, 0));
    to.fill(QColor(0, 0, 255));
    for (int kind = 0; kind < kSlideTransitionCount; ++kind) {
        for (double t : {0.0, 0.5, 1.0}) {
            QImage frame(size, QImage::Format_RGB32);
            // Green belongs to neither picture, so a pixel the transition leaves unpainted counts
            // as other and fails the final frame, which must be blue throughout.
            frame.fill(Qt::green);
            QPainter p(&frame);
            PaintSlideTransition(p, kind, from, to, t, 7);
            p.end();
            int blue = 0, other = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb c = frame.pixel(x, y);
                    // The limits leave room for slight colour drift. An even mix of red and blue,
                    // about 127 of each, is too weak for blue and counts as other.
                    blue += (qBlue(c) > 200 && qRed(c) < 60);
                    other += (qRed(c) > 60 || qGreen(c) > 60);
                }
            const int all = size.width() * size.height();
            // Half-way, kind 0 need not show any nearly pure blue, because a frame made wholly of
            // blended pixels has none; the other kinds must already show some of the new picture.
            if (t == 0.0)
                EXPECT_EQ(blue, 0) << kind;
            else if (t == 1.0)
                EXPECT_EQ(blue, all) << kind;
            else
                EXPECT_TRUE(other > 0 && (blue > 0 || kind == 0)) << kind;
        }
    }
}

TEST(SlidePicture, FitsTheScreenAndRefusesUnreadableFiles)
{
    QTemporaryDir dir;
    QImage big(800, 400, QImage::Format_RGB32);
    big.fill(QColor(10, 200, 10));
    ASSERT_TRUE(big.save(dir.filePath("big.jpg"), "JPG"));
    const QImage fitted = LoadSlidePicture(dir.filePath("big.jpg"), QSize(200, 200));
    // 800 x 400 has to shrink to a quarter to fit the width of 200, which gives a height of 100;
    // the box is not filled.
    EXPECT_EQ(fitted.size(), QSize(200, 100));
    QString error;
    EXPECT_TRUE(LoadSlidePicture(dir.filePath("none.jpg"), QSize(200, 200), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}
