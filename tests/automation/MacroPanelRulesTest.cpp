/*
 * Checks the small rules behind the macro panel without opening a window: name filtering, proposed
 * names, row choice after a listing, icon numbers and file name checks. Most rules are plain
 * functions called with literal inputs and compared with the expected answer. The tests that touch
 * macro files lay them out in their own temporary folder, so they share no state. The icon test is
 * the exception: it sets the global ProgramDir before asking for icons and then compares the drawn
 * pixels.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "automation/MacrosManager.h"
#include "automation/panel/MacroPanelRules.h"
#include "automation/panel/MacrosIcons.h"
#include "platform/fs/SafeFile.h"
#include "shell/Globals.h"
#include "shell/lang/QovLocalization.h"
#include "support/TestEnv.h"

namespace {

TEST(MacroPanelRules, NameBoxDropsTheNineCharactersAFileNameCannotHold)
{
    for (const QChar c : QStringLiteral("\"*/:<>?\\|"))
        EXPECT_TRUE(IsMacrosNameFilteredChar(c)) << int(c.unicode());
    for (const QChar c : QStringLiteral("aЯ .-_'!()[]"))
        EXPECT_FALSE(IsMacrosNameFilteredChar(c)) << int(c.unicode());
    EXPECT_EQ(FilterMacrosNameChars(QStringLiteral("a:b?c")), QStringLiteral("abc"));
    EXPECT_EQ(FilterMacrosNameChars(QStringLiteral("<\\Мой/ \"сценарий\"|*>")), QStringLiteral("Мой сценарий"));
}

TEST(MacroPanelRules, ProposedNameTakesTheFirstFreeNumberFromTwo)
{
    // The folder "c" is not created, so the category begins with nothing read from disk and the
    // test fills Macroses by hand.
    QTemporaryDir dir;
    TMacrosCategory category(dir.path(), QStringLiteral("c"));
    const QString base = QStringLiteral("Новый сценарий");
    EXPECT_EQ(ProposeNewMacrosName(&category, base), base);
    auto add = [&category](const QString& name) {
        category.Macroses.push_back(std::make_unique<TMacros>());
        category.Macroses.back()->Name = name;
    };
    // With just the numbered name taken, the base is still free and is proposed as it stands. Once
    // the base is taken too, counting starts at 2, finds it used and stops at 3.
    add(QStringLiteral("Новый сценарий 2"));
    EXPECT_EQ(ProposeNewMacrosName(&category, base), base);
    add(base);
    EXPECT_EQ(ProposeNewMacrosName(&category, base), QStringLiteral("Новый сценарий 3"));
    // Exact comparison: another letter case is another name.
    add(QStringLiteral("новый сценарий 3"));
    EXPECT_EQ(ProposeNewMacrosName(&category, base), QStringLiteral("Новый сценарий 3"));
}

TEST(MacroPanelRules, RowAfterListingKeepsTheRowOnlyForTheSameCategory)
{
    // A kept row is limited to the last one: row 7 of 5 becomes 4. An empty list gives -1, and a
    // previous -1 with two rows becomes 0, so a list with rows gets a selection.
    struct Case {
        bool same;
        int previous, count, expected;
    } cases[] = {
        {true, 3, 5, 3}, {true, 7, 5, 4}, {true, 2, 0, -1}, {false, 3, 5, 0}, {false, 0, 0, -1}, {true, -1, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowAfterListing(c.same, c.previous, c.count), c.expected)
            << c.same << " " << c.previous << " " << c.count;
}

TEST(MacroPanelRules, IconNumbersOutsideTheListShowIconZero)
{
    // There are 63 icons, numbered 0 to 62. A number past the end falls back to 0 and is not
    // clamped to 62, so 63 shows the first icon.
    EXPECT_EQ(MacrosIconIndex(0), 0);
    EXPECT_EQ(MacrosIconIndex(62), 62);
    EXPECT_EQ(MacrosIconIndex(63), 0);
    EXPECT_EQ(MacrosIconIndex(-1), 0);
    EXPECT_EQ(MacrosIconIndex(1 << 30), 0);
}

// A typed name becomes a file name inside the category folder: it must stay
// there, be possible, and not take another macro's file.
TEST(MacroPanelRules, FileNameCheckRefusesEmptyEscapingAndTakenNames)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cat"));
    QDir().mkpath(folder);
    ASSERT_TRUE(WriteFileAtomic(folder + QStringLiteral("/Мой.txt"), QByteArray("0\r\n")));
    ASSERT_TRUE(WriteFileAtomic(folder + QStringLiteral("/Другой.txt"), QByteArray("0\r\n")));
    const QString own = folder + QStringLiteral("/Мой.txt");
    // ownFile is the file the macro already occupies, or empty for a new macro. It decides the
    // "Мой" cases: the same name is Taken for a new macro and Ok for the macro that owns the file.
    struct Case {
        const char* name;
        QString ownFile;
        TMacrosNameCheck expected;
    } cases[] = {
        {"", own, TMacrosNameCheck::Empty},
        {"../X", own, TMacrosNameCheck::Refused},
        {"a/b", QString(), TMacrosNameCheck::Refused},
        {"..", QString(), TMacrosNameCheck::Refused},
        {"Другой", own, TMacrosNameCheck::Taken},
        {"Мой", QString(), TMacrosNameCheck::Taken},
        {"Мой", own, TMacrosNameCheck::Ok},
        {"мой", own, TMacrosNameCheck::Ok},  // a case-only rename on a case-sensitive file system
        {"Новый: ?", QString(), TMacrosNameCheck::Ok},
    };
    for (const Case& c : cases) {
        QString message;
        EXPECT_EQ(CheckMacrosFileName(folder, QString::fromUtf8(c.name), c.ownFile, &message), c.expected) << c.name;
        // The message doubles as a success signal: it must be empty exactly when the answer is Ok.
        EXPECT_EQ(message.isEmpty(), c.expected == TMacrosNameCheck::Ok) << c.name;
        if (c.expected == TMacrosNameCheck::Empty) {
            EXPECT_EQ(message, MSG_NEW_MACROS_NO_NAME);
        }
        if (c.expected == TMacrosNameCheck::Taken) {
            EXPECT_EQ(message, MSG_NEW_MACROS_EXIST);
        }
    }
}

// The store keeps the files it could not read per category, for the panel
// to show.
TEST(MacroPanelRules, CategoryListsItsUnreadableFiles)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("c"));
    QDir().mkpath(folder);
    ASSERT_TRUE(WriteFileAtomic(folder + QStringLiteral("/Хороший.txt"), QByteArray("3\r\n")));
    // The length is given because the data starts with a zero byte; without it the array would end
    // there and the file would be empty.
    ASSERT_TRUE(WriteFileAtomic(folder + QStringLiteral("/Сломанный.txt"), QByteArray("\0\1\2", 3)));
    TMacrosCategory category(dir.path(), QStringLiteral("c"));
    ASSERT_EQ(category.MacrosesCount(), 1);
    EXPECT_EQ(category.UnreadableFiles, QStringList{folder + QStringLiteral("/Сломанный.txt")});
}

// The generated icons: 63 in each size, every one drawn, no two alike.
TEST(MacroIcons, SixtyThreeDistinctIconsInBothSizes)
{
    ProgramDir = qvtest::BuiltProgramDir();
    for (const int size : {16, 32}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(MacrosIconCountLoaded(size), kMacrosIconCount);
        std::vector<QImage> icons;
        for (int i = 0; i < kMacrosIconCount; ++i) {
            const QImage icon = MacrosIcon(i, size).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(icon.size(), QSize(size, size));
            int opaque = 0;
            // At size 16 more than 128 of the 256 pixels must be nearly opaque, so a blank or
            // mostly transparent icon fails.
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    opaque += qAlpha(icon.pixel(x, y)) > 200;
            EXPECT_GT(opaque, size * size / 2) << i;
            icons.push_back(icon);
        }
        // Two icons differ clearly in a good share of their pixels.
        for (int a = 0; a < kMacrosIconCount; ++a)
            for (int b = a + 1; b < kMacrosIconCount; ++b) {
                int differing = 0;
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x) {
                        const QRgb p = icons[size_t(a)].pixel(x, y);
                        const QRgb q = icons[size_t(b)].pixel(x, y);
                        // The difference is the sum over three channels, from 0 to 765, and counts
                        // above 60, so faint shading does not pass for a different icon. At size
                        // 16 at least 13 pixels must differ (256 / 20 is 12), at size 32 at least
                        // 52.
                        const int d = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                                      std::abs(qBlue(p) - qBlue(q));
                        differing += d > 60;
                    }
                EXPECT_GT(differing, size * size / 20) << a << " and " << b;
            }
        EXPECT_EQ(MacrosIcon(99, size).toImage().convertToFormat(QImage::Format_ARGB32), icons[0]);
    }
    for (const char* art : {"Record", "Stop", "Play", "Edit", "Delete"})
        EXPECT_FALSE(MacrosButtonIcon(art).pixmap(16).isNull()) << art;
}

}  // namespace
