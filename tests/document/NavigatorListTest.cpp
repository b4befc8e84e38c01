#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "document/navigator/FileNavigator.h"
#include "platform/text/NaturalCompare.h"
#include "support/TestEnv.h"

namespace {

void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

int Sign(int v) { return (v > 0) - (v < 0); }

// A folder of mixed names inside the test HOME.
class NavigatorListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : {"img10.jpg", "img2.jpg", "IMG_3.JPG", "raw.NEF", "x.icb", "notes.txt",
                                 "icon.ico", "draw.emf", "noext"})
            Touch(Path(name));
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.jpg")));
    }
    QString Path(const QString& name) const { return m_dir.path() + u'/' + name; }
    QString Bare(const QString& full) const { return full.mid(m_dir.path().size() + 1); }

    QTemporaryDir m_dir{qvtest::TestHome() + QStringLiteral("/navXXXXXX")};
    TFileNavigator nav;
};

}  // namespace

TEST(NavigatorOrder, NaturalCompareFollowsDigitValuesCaseAndBlanks)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"IMG1.JPG", "img2.jpg", -1},
        {"img2.jpg", "img10.jpg", -1},
        {"IMG_3.JPG", "img2.jpg", -1},  // "_" is a blank, which comes before the digits
        {"a_1.jpg", "a 2.jpg", -1},
        {"photo.jpg", "photo1.jpg", -1},
        {"img1.jpg", "img01.jpg", -1},  // the same number: fewer digits first
        {"img01b.jpg", "img1c.jpg", -1},  // and the rest of the names still line up
        {"img007.jpg", "img8.jpg", -1},
        {"a99999999999999999999.jpg", "a0.jpg", -1},  // too long for 64 bits: before every number
        {"a9223372036854775807.jpg", "a9223372036854775806.jpg", 1},
        {"", "a.jpg", -1},
        // Equal by the rules (case, "_" for a blank, blanks at the ends):
        // next to each other, in the order of their plain text.
        {"a b.jpg", "a_b.jpg", -1},
        {"Photo.JPG", "photo.jpg", -1},
        {"  a.jpg ", "a.jpg", -1},
        {"a.jpg", "a.jpg", 0},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(Sign(NaturalCompare(a, b)), c.sign) << c.a << " / " << c.b;
        EXPECT_EQ(Sign(NaturalCompare(b, a)), -c.sign) << c.b << " / " << c.a;
    }
}

// Every name up to four characters long of blanks, "_", letters of both
// cases and digits: the order is total, each name has a place of its own
// and every pair compares as those places do, so "a" < "b" < "c" always
// gives "a" < "c" (names with blanks at their ends once broke that).
TEST(NavigatorOrder, NaturalCompareIsATotalOrderOverShortNames)
{
    const QString letters = QStringLiteral(" _aA01");
    QStringList names{QString()};
    for (int length = 1, from = 0; length <= 4; ++length) {
        const qsizetype to = names.size();
        for (qsizetype i = from; i < to; ++i)
            for (const QChar c : letters)
                names << names[i] + c;
        from = int(to);
    }
    ASSERT_EQ(names.size(), 1 + 6 + 36 + 216 + 1296);
    // A name's place: how many names come before it.
    std::vector<int> place(size_t(names.size()), 0);
    for (qsizetype i = 0; i < names.size(); ++i)
        for (qsizetype j = 0; j < names.size(); ++j)
            if (NaturalCompare(names[j], names[i]) < 0)
                ++place[size_t(i)];
    std::vector<int> sorted = place;
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < sorted.size(); ++k)
        ASSERT_EQ(sorted[k], int(k)) << "two names share a place";
    int wrong = 0;
    for (qsizetype i = 0; i < names.size(); ++i)
        for (qsizetype j = 0; j < names.size(); ++j)
            if (Sign(NaturalCompare(names[i], names[j])) != Sign(place[size_t(i)] - place[size_t(j)]) && ++wrong < 5)
                ADD_FAILURE() << '"' << names[i].toStdString() << "\" / \"" << names[j].toStdString() << '"';
    EXPECT_EQ(wrong, 0);
}

TEST_F(NavigatorListTest, ListsOnlyImageFilesInNaturalOrder)
{
    QStringList list;
    ASSERT_TRUE(nav.GetFileAndPathList(m_dir.path(), list));
    EXPECT_EQ(list, (QStringList{"IMG_3.JPG", "img2.jpg", "img10.jpg", "raw.NEF", "x.icb"}));

    EXPECT_FALSE(nav.GetFileAndPathList(Path("missing"), list));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(NavigatorListTest, StepsWrapAroundBothWays)
{
    nav.SetNewFileData(Path("IMG_3.JPG"), m_dir.path());
    ASSERT_EQ(nav.CountFiles(), 5);
    EXPECT_EQ(nav.CurExtNameOld(), ".JPG");

    QStringList forward;
    for (int i = 0; i < 5; ++i) {
        nav.NextFile();
        forward << Bare(nav.CurFileName());
    }
    EXPECT_EQ(forward, (QStringList{"img2.jpg", "img10.jpg", "raw.NEF", "x.icb", "IMG_3.JPG"}));

    QStringList backward;
    for (int i = 0; i < 5; ++i) {
        nav.PrevFile();
        backward << Bare(nav.CurFileName());
    }
    EXPECT_EQ(backward, (QStringList{"x.icb", "raw.NEF", "img10.jpg", "img2.jpg", "IMG_3.JPG"}));

    nav.CurrFile();
    EXPECT_EQ(Bare(nav.CurFileName()), "IMG_3.JPG");
}

TEST_F(NavigatorListTest, CurrentFileGoneOutsideStepsFromWhereItStood)
{
    // Deleted, then renamed: the step goes on from the name's place in the
    // list, both ways, instead of starting over at the first file.
    nav.SetNewFileData(Path("img10.jpg"), m_dir.path());
    ASSERT_TRUE(QFile::remove(Path("img10.jpg")));
    EXPECT_TRUE(nav.CurFileName().isEmpty());
    nav.NextFile();
    EXPECT_EQ(Bare(nav.CurFileName()), "raw.NEF");

    nav.SetNewFileData(Path("img2.jpg"), m_dir.path());
    ASSERT_TRUE(QFile::rename(Path("img2.jpg"), Path("zz.jpg")));
    nav.PrevFile();
    EXPECT_EQ(Bare(nav.CurFileName()), "IMG_3.JPG");

    // The last file gone: next wraps to the first.
    nav.SetNewFileData(Path("zz.jpg"), m_dir.path());
    ASSERT_TRUE(QFile::remove(Path("zz.jpg")));
    nav.NextFile();
    EXPECT_EQ(Bare(nav.CurFileName()), "IMG_3.JPG");
}

TEST_F(NavigatorListTest, SnapshotFindsTheFileAfterADeletedOne)
{
    nav.SetNewFileData(Path("img2.jpg"), m_dir.path());
    nav.DublicateFileList();
    // The next one went missing as well: it is passed over.
    ASSERT_TRUE(QFile::remove(Path("img2.jpg")));
    ASSERT_TRUE(QFile::remove(Path("img10.jpg")));
    nav.NewFile(TReopenFile::reopDelete);
    EXPECT_EQ(Bare(nav.CurFileName()), "raw.NEF");
    ASSERT_TRUE(nav.FileList2);
    EXPECT_TRUE(nav.FileList2->isEmpty());

    // Deleting the last of the folder wraps to the first.
    nav.SetNewFileData(Path("x.icb"), m_dir.path());
    nav.DublicateFileList();
    ASSERT_TRUE(QFile::remove(Path("x.icb")));
    nav.NewFile(TReopenFile::reopNext);
    EXPECT_EQ(Bare(nav.CurFileName()), "IMG_3.JPG");
}

TEST_F(NavigatorListTest, SingleEmptyAndVanishedFolders)
{
    for (const char* name : {"img2.jpg", "img10.jpg", "raw.NEF", "x.icb"})
        ASSERT_TRUE(QFile::remove(Path(name)));
    // One image left: a step from a file that is not it selects it.
    nav.SetNewFileData(Path("draw.emf"), m_dir.path());
    nav.NextFile();
    EXPECT_EQ(Bare(nav.CurFileName()), "IMG_3.JPG");

    ASSERT_TRUE(QFile::remove(Path("IMG_3.JPG")));
    nav.NextFile();
    EXPECT_TRUE(nav.CurFileName().isEmpty());
    EXPECT_EQ(nav.CountFiles(), 0);

    nav.SetNewFileData(Path("draw.emf"), m_dir.path());
    EXPECT_FALSE(nav.FolderGone());
    ASSERT_TRUE(m_dir.remove());
    EXPECT_TRUE(nav.FolderGone());
    nav.NextFile();
    EXPECT_TRUE(nav.CurFileName().isEmpty());
    EXPECT_TRUE(nav.CurDirName().isEmpty());
    EXPECT_EQ(nav.CountFiles(), 0);
}
