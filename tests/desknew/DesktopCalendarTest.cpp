/*
 * Checks the path from a loaded picture to the desktop background, layer by layer. First comes the
 * rectangle the picture is fitted into, then the screen-sized bitmap drawn from it, then
 * PlaceOnDesktop, which writes that bitmap to a file and hands the path to a wallpaper setter.
 * After that the system setter is run against a small shell script in place of the settings tool,
 * and last the whole path is started from the main window's command. FakeSetter stands in for the
 * system setter in the middle and last parts, so a test can read which paths arrived and choose
 * the answer.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUrl>

#include "calendar/desktop/DesktopCalendar.h"
#include "calendar/desktop/MainFormDesktop.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/wallpaper/WallpaperSetter.h"
#include "shell/Globals.h"
#include "shell/mainform/PictureHold.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"

namespace {

constexpr TColor32 kBlack = 0xFF000000u;
constexpr TColor32 kRed = Color32(255, 0, 0);

// Records every call and answers as told.
class FakeSetter : public TWallpaperSetter {
public:
    bool answer = true;
    QString reason = QStringLiteral("фальшивый отказ");
    QStringList paths;
    bool SetWallpaper(const QString& path, QString* error) override
    {
        // The path is recorded before the answer is looked at, so a refused call still counts in
        // paths. The reason is written only on refusal and only if the caller gave an error
        // pointer.
        paths << path;
        if (!answer && error)
            *error = reason;
        return answer;
    }
};

TBitmap32 Solid(int w, int h, TColor32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

TEST(DesktopCalendar, PictureIsFittedAndCentredWithBlackBars)
{
    struct Case {
        int pw, ph, sw, sh;
        TRect expected;
    };
    // The smaller of the two side ratios sets the scale, and Right and Bottom are exclusive. For
    // 3000x2000 on 1920x1080 the ratios are 0.64 and 0.54, so the width becomes 1620 and the rest,
    // 300, is split into bars of 150: left 150, right 1770. For 30000x1 the scaled height would be
    // 0.064 of a row, and one row is kept.
    const Case cases[] = {
        {3000, 2000, 1920, 1080, {150, 0, 1770, 1080}},  // bars left and right
        {1000, 2000, 1920, 1080, {690, 0, 1230, 1080}},  // portrait
        {4000, 1000, 1920, 1080, {0, 300, 1920, 780}},   // very wide: bars above and below
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},
        {100, 50, 1920, 1080, {0, 60, 1920, 1020}},      // small pictures grow
        {30000, 1, 1920, 1080, {0, 540, 1920, 541}},     // never thinner than a row
    };
    for (const Case& c : cases) {
        const TRect r = DesktopPictureRect(c.pw, c.ph, c.sw, c.sh);
        EXPECT_EQ(r.Left, c.expected.Left) << c.pw << "x" << c.ph;
        EXPECT_EQ(r.Top, c.expected.Top) << c.pw << "x" << c.ph;
        EXPECT_EQ(r.Right, c.expected.Right) << c.pw << "x" << c.ph;
        EXPECT_EQ(r.Bottom, c.expected.Bottom) << c.pw << "x" << c.ph;
    }
    // A picture without width gives a rectangle without width, so the ratio above has to be
    // guarded against a zero side.
    EXPECT_EQ(DesktopPictureRect(0, 10, 1920, 1080).Width(), 0);
}

TEST(DesktopCalendar, DesktopPictureHasTheScreenSizeAndIsOpaque)
{
    // The mask lowers alpha to 0x80 and leaves the colour alone. The result below is the full
    // kRed, so alpha is dropped and not blended with the black ground, which would darken the red.
    TBitmap32 picture = Solid(3000, 2000, kRed & 0x80FFFFFFu);  // half transparent red
    const TBitmap32 d = MakeDesktopPicture(picture, 1920, 1080);
    ASSERT_EQ(d.Width(), 1920);
    ASSERT_EQ(d.Height(), 1080);
    // The columns checked lie on both sides of each edge, 149 against 150 and 1769 against 1770,
    // so a shift of a single pixel fails. The rows are the first, the middle and the last.
    for (int y : {0, 540, 1079}) {
        EXPECT_EQ(d.Pixel(0, y), kBlack);
        EXPECT_EQ(d.Pixel(149, y), kBlack);
        EXPECT_EQ(d.Pixel(150, y), kRed);
        EXPECT_EQ(d.Pixel(1769, y), kRed);
        EXPECT_EQ(d.Pixel(1770, y), kBlack);
        EXPECT_EQ(d.Pixel(1919, y), kBlack);
    }
    // A large reduction (whole blocks first, then the filter) keeps the
    // geometry: the bars and the middle of the picture stay where they belong.
    TBitmap32 halves(3000, 2000);
    // The colour changes at column 1500, half way. At 960x540 the scale is 0.27, so the picture is
    // 810 wide, runs from 75 up to 885 and changes colour at 75 + 405 = 480. Columns 479 and 480
    // are left unchecked because the filter may mix red and blue there.
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 3000; ++x)
            halves.SetPixel(x, y, x < 1500 ? kRed : Color32(0, 0, 255));
    const TBitmap32 h = MakeDesktopPicture(halves, 960, 540);
    EXPECT_EQ(h.Pixel(74, 270), kBlack);
    EXPECT_EQ(h.Pixel(75, 270), kRed);
    EXPECT_EQ(h.Pixel(478, 270), kRed);
    EXPECT_EQ(h.Pixel(481, 270), Color32(0, 0, 255));
    EXPECT_EQ(h.Pixel(884, 539), Color32(0, 0, 255));
    EXPECT_EQ(h.Pixel(885, 0), kBlack);
    // A fine pattern shrunk stays its mean grey instead of aliasing.
    TBitmap32 stripes(3000, 2000);
    // Black and white columns alternate one pixel wide, with a mean of 127.5. Taking single source
    // pixels would give 0 or 255, so staying within 12 of 128 shows that neighbours are averaged.
    // The samples stay inside the picture, which covers columns 150 to 1769.
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 3000; ++x)
            stripes.SetPixel(x, y, (x & 1) ? clWhite32 : kBlack);
    const TBitmap32 s = MakeDesktopPicture(stripes, 1920, 1080);
    for (int x = 160; x < 1760; x += 97)
        EXPECT_NEAR(int(RedComponent(s.Pixel(x, 500))), 128, 12) << x;
}

class DesktopPlacing : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeSetter setter;
    QString File() const { return dir.filePath(QString::fromLatin1(kDesktopCalendarFileName)); }
};

TEST_F(DesktopPlacing, WritesTheBitmapThenSetsIt)
{
    QString error;
    // At 192x108 the 300x200 picture becomes 162 wide with bars of 15, so column 0 is black and
    // column 96 is red. The pixel checks mask out alpha and compare colour only.
    ASSERT_TRUE(PlaceOnDesktop(Solid(300, 200, kRed), QSize(192, 108), File(), setter, &error)) << error.toStdString();
    EXPECT_EQ(setter.paths, QStringList{File()});
    QImage written(File());
    ASSERT_EQ(written.size(), QSize(192, 108));
    EXPECT_EQ(written.pixel(0, 54) & 0xFFFFFFu, 0u);
    EXPECT_EQ(written.pixel(96, 54) & 0xFFFFFFu, 0xFF0000u);
    // Used again, the file is overwritten.
    ASSERT_TRUE(PlaceOnDesktop(Solid(300, 200, Color32(0, 0, 255)), QSize(100, 100), File(), setter, &error));
    EXPECT_EQ(QImage(File()).size(), QSize(100, 100));
}

TEST_F(DesktopPlacing, AFailedWriteSetsNothing)
{
    QString error;
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/DesktopCalendar.bmp"));
    // Starts as true so that the false expected below can only come from PlaceOnDesktop storing
    // it. The next test starts from false for the same reason.
    bool written = true;
    EXPECT_FALSE(PlaceOnDesktop(Solid(30, 20, kRed), QSize(64, 48), missing, setter, &error, &written));
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    // A folder that is a file fails for every user, root included.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    error.clear();
    EXPECT_FALSE(PlaceOnDesktop(Solid(30, 20, kRed), QSize(64, 48), blocker.fileName() + QStringLiteral("/x.bmp"),
                                setter, &error));
    EXPECT_FALSE(error.isEmpty());
    // Covers both attempts above: the setter is called only after the file has been written, so
    // neither path may reach it.
    EXPECT_TRUE(setter.paths.isEmpty());
}

TEST_F(DesktopPlacing, AFailedSetterIsReported)
{
    setter.answer = false;
    QString error;
    bool written = false;
    EXPECT_FALSE(PlaceOnDesktop(Solid(30, 20, kRed), QSize(64, 48), File(), setter, &error, &written));
    // The setter's own text comes back unchanged, while written tells the caller that the file
    // exists although the background was not set.
    EXPECT_EQ(error, setter.reason);
    EXPECT_TRUE(written);
    EXPECT_EQ(setter.paths.size(), 1);
}

// ---- the system setter's settings-tool road, with a script in its place -----

class GnomeSettingsRoad : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString log;
    // Writes a script that appends one line per run to the log, each argument followed by a bar: a
    // run with "set a b" as three arguments adds "set|a|b|". It can also print a text to standard
    // error, and it ends with the given exit code. It sets log, so it has to run before Calls, and
    // a second call replaces the script but leaves the old log in place.
    QString Tool(int exitCode, const QString& say = QString())
    {
        log = dir.filePath(QStringLiteral("args.log"));
        const QString path = dir.filePath(QStringLiteral("gsettings"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\" >> '%1'; done\necho >> '%1'\n%2exit %3\n")
                    .arg(log, say.isEmpty() ? QString() : QStringLiteral("echo '%1' >&2\n").arg(say))
                    .arg(exitCode)
                    .toUtf8());
        f.close();
        // The script is started as a program, so it needs the owner's execute bit, and it is
        // closed first so that its whole text is in the file.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    QStringList Calls() const
    {
        QFile f(log);
        // No log means that the script never ran, which counts as no calls.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(GnomeSettingsRoad, SetsBothPictureKeysWithTheFileUri)
{
    TSystemWallpaperOptions o;
    o.usePortal = false;
    o.gsettingsProgram = Tool(0);
    // The desktop name is a colon-separated list, and GNOME has to be recognised although it comes
    // second.
    o.currentDesktop = QStringLiteral("ubuntu:GNOME");
    QString error;
    // The blank, the dollar sign and the semicolon show that the path travels as one argument and
    // not as shell text. In the URI the blank becomes %20.
    const QString picture = QStringLiteral("/home/a b/$(touch x);.bmp");
    ASSERT_TRUE(NewSystemWallpaperSetter(o)->SetWallpaper(picture, &error)) << error.toStdString();
    const QString uri = QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded);
    EXPECT_EQ(Calls(), (QStringList{"set|org.gnome.desktop.background|picture-uri|" + uri + "|",
                                    "set|org.gnome.desktop.background|picture-uri-dark|" + uri + "|"}));
}

TEST_F(GnomeSettingsRoad, FailuresAndOtherDesktopsAreReported)
{
    TSystemWallpaperOptions o;
    o.usePortal = false;
    // The script prints this to standard error and exits with 1; the text has to turn up in the
    // error given to the caller.
    o.gsettingsProgram = Tool(1, QStringLiteral("No such schema"));
    o.currentDesktop = QStringLiteral("GNOME");
    QString error;
    EXPECT_FALSE(NewSystemWallpaperSetter(o)->SetWallpaper(QStringLiteral("/tmp/x.bmp"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("No such schema"))) << error.toStdString();

    o.gsettingsProgram = Tool(0);
    // The failed run above logged its arguments too, to the same file. Without removing it the
    // final check for no calls would fail.
    QFile::remove(log);
    o.currentDesktop = QStringLiteral("KDE");
    error.clear();
    // The script would now succeed, so the refusal can only come from the desktop name.
    EXPECT_FALSE(NewSystemWallpaperSetter(o)->SetWallpaper(QStringLiteral("/tmp/x.bmp"), &error));
    EXPECT_EQ(error, WallpaperNotSupportedMessage());
    EXPECT_TRUE(Calls().isEmpty());
}

// ---- the command on the main window -------------------------------------------

class DesktopCommand : public qvtest::MainFormFixture {
protected:
    std::shared_ptr<FakeSetter> setter = std::make_shared<FakeSetter>();
    void SetUp() override
    {
        MainFormFixture::SetUp();
        DesktopWallpaperSetterOverride = setter;
    }
    // The override is global and outlives the fixture, so it is cleared here, also when a test has
    // put another setter in its place.
    void TearDown() override
    {
        DesktopWallpaperSetterOverride.reset();
        MainFormFixture::TearDown();
    }
    void Trigger() { form->Command(QStringLiteral("MISaveToScreen"))->trigger(); }
};

TEST_F(DesktopCommand, SetsTheWallpaperAndSaysSo)
{
    EXPECT_EQ(form->Command(QStringLiteral("MISaveToScreen"))->text(), QStringLiteral("Разместить на рабочий стол"));
    {
        // No picture: nothing happens at all.
        qvtest::ScriptedDialogs dialogs;
        Trigger();
        EXPECT_TRUE(dialogs.Seen().empty());
        EXPECT_TRUE(setter->paths.isEmpty());
    }
    StartNewDocument(form.get(), Solid(300, 200, kRed));
    ImageModified = false;
    qvtest::ScriptedDialogs dialogs;
    // The answer has to be queued before the command runs, because the message is answered while
    // Trigger is still executing.
    dialogs.Message(mrOk);
    Trigger();
    const QString file = UserDataDir + QStringLiteral("/DesktopCalendar.bmp");
    EXPECT_EQ(setter->paths, QStringList{file});
    // The file has the size of the screen, not the 300x200 of the picture.
    EXPECT_EQ(QImage(file).size(), DesktopScreenSize(form.get()));
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.LastText(), QStringLiteral("Рисунок рабочего стола успешно установлен."));
    EXPECT_TRUE(dialogs.Seen().back().caption.isEmpty());
}

TEST_F(DesktopCommand, AFailedSetterIsReportedNotSilent)
{
    StartNewDocument(form.get(), Solid(300, 200, kRed));
    ImageModified = false;
    setter->answer = false;
    qvtest::ScriptedDialogs dialogs;
    dialogs.Message(mrOk);
    Trigger();
    // The file was made: the message says so and names what failed.
    const QString file = UserDataDir + QStringLiteral("/DesktopCalendar.bmp");
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(dialogs.LastText(), DesktopNotSetMessage(file, setter->reason));
}

// On a desktop that offers no way to set the background (this test
// session's window manager), the command chosen from its menu says that the
// picture file was made and where, and that only setting it failed.
TEST_F(DesktopCommand, AnUnsupportedDesktopSaysTheFileWasMadeAndWhatFailed)
{
    TSystemWallpaperOptions options;
    options.usePortal = false;
    options.currentDesktop = QStringLiteral("openbox");
    // Replaces the fake that SetUp installed, so the real setter answers for this desktop name.
    DesktopWallpaperSetterOverride = NewSystemWallpaperSetter(options);
    StartNewDocument(form.get(), Solid(300, 200, kRed));
    ImageModified = false;
    ASSERT_TRUE(qvtest::WaitShown(form.get()));
    QString shown;
    // The first function opens the message and the second inspects it while it is up. The text is
    // copied out because the box is not available afterwards. A failed ASSERT leaves only the
    // inner function, but shown then stays empty and the checks below fail as well.
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("MISaveToScreen")); },
                           [&](QWidget& w) {
                               auto* box = qobject_cast<QMessageBox*>(&w);
                               ASSERT_NE(box, nullptr);
                               shown = box->text();
                           });
    const QString file = UserDataDir + QStringLiteral("/DesktopCalendar.bmp");
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(shown.contains(QStringLiteral("Не удалось создать файл"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(file))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(WallpaperNotSupportedMessage())) << shown.toStdString();
}

}  // namespace
