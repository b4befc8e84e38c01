// The program's file dialogs list the files their filters promise: each
// dialog is opened through the window and button a user presses, on a folder
// of pictures, and the real dialog must show them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include "platform/imagesuite/ImageIO.h"
#include "shell/lang/QovLocalization.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"
#include "text/watermark/TFormWatermark.h"

namespace {

class FileFiltersTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        MainFormFixture::SetUp();
        TIEBitmap bmp(64, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 4), uint8_t(y * 5), 90);
        ASSERT_TRUE(SaveImageFile(pictures.filePath("photo.png"), bmp, TImageIOParams{}, nullptr));
        ASSERT_TRUE(SaveImageFile(pictures.filePath("logo.png"), bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(pictures.filePath("photo.png"));
        ASSERT_TRUE(form->HasPicture());
    }

    static QStringList Listed(QFileDialog& dialog) { return qvtest::FileDialogListed(dialog); }

    // Opens the watermark window through its menu item, starting its file
    // dialogs in the pictures folder, lets `open` press what shows a file
    // dialog and hands that dialog to `inspect`.
    void WithWatermarkFileDialog(const std::function<void(TFormWatermark&)>& open,
                                 const std::function<void(QFileDialog&)>& inspect)
    {
        ASSERT_TRUE(qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QStringLiteral("WaterMakeMI")); },
                                           [&](QWidget& window) {
                                               auto* w = qobject_cast<TFormWatermark*>(&window);
                                               ASSERT_TRUE(w);
                                               w->LastDialogueFN = pictures.path();
                                               qvtest::WithNextWindow([&] { open(*w); },
                                                                      [&](QWidget& d) {
                                                                          auto* dialog = qobject_cast<QFileDialog*>(&d);
                                                                          ASSERT_TRUE(dialog);
                                                                          inspect(*dialog);
                                                                      });
                                           }));
    }

    QTemporaryDir pictures;
};

// A watermark page's picture list: its first cell is "add a picture", which
// the page's "Наложить на фотографию" button opens as a file dialog.
void AddFromList(TFormWatermark& w, QPushButton* kind, QListWidget* list, QPushButton* add)
{
    qvtest::Click(kind);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->count() > 0; }, 3000));
    qvtest::Click(list->viewport(), list->visualItemRect(list->item(0)).center());
    ASSERT_EQ(list->currentRow(), 0);
    qvtest::Click(add);
    (void)w;
}

TEST_F(FileFiltersTest, WatermarkAddPictureDialogsListThePictures)
{
    const struct {
        const char* name;
        std::function<void(TFormWatermark&)> open;
    } cases[] = {
        {"one picture",
         [](TFormWatermark& w) { AddFromList(w, w.BtnImgOne, w.ClipartList, w.AddClipArtButton); }},
        {"picture over the whole photo",
         [](TFormWatermark& w) { AddFromList(w, w.BtnImgSquare, w.ClipartListImgSq, w.AddClipArtButtonImgSq); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList listed;
        QString firstFilter;
        WithWatermarkFileDialog(c.open, [&](QFileDialog& dialog) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(dialog).size() >= 2; }, 3000))
                << "the folder was never listed";
            listed = Listed(dialog);
            if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                firstFilter = types->itemText(0);
        });
        listed.sort();
        EXPECT_EQ(listed, (QStringList{QStringLiteral("logo.png"), QStringLiteral("photo.png")}));
        EXPECT_TRUE(firstFilter.startsWith(QStringLiteral("Все графические файлы (tif,tiff,"))) << firstFilter.toStdString();
        EXPECT_FALSE(firstFilter.contains(QLatin1Char('|')));
    }
}

// With the Russian interface Qt's own file dialog speaks Russian too, under
// whatever locale the system has: folder types, sizes and dates included.
TEST_F(FileFiltersTest, FileDialogsSpeakTheInterfaceLanguage)
{
    const QLocale before;
    auto restore = qScopeGuard([&] {
        InstallQtTranslation(LanguageCodeEnglish);
        QLocale::setDefault(before);
    });
    ASSERT_TRUE(QDir(pictures.path()).mkdir(QStringLiteral("Альбом")));
    InstallQtTranslation(LanguageCodeRussian);  // as the program's start does

    QStringList rows;
    WithWatermarkFileDialog(
        [](TFormWatermark& w) { AddFromList(w, w.BtnImgOne, w.ClipartList, w.AddClipArtButton); },
        [&](QFileDialog& dialog) {
            dialog.setViewMode(QFileDialog::Detail);
            auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_TRUE(view);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(dialog).size() >= 3; }, 3000))
                << "the folder was never listed";
            const QModelIndex root = view->rootIndex();
            auto* model = view->model();
            for (int r = 0; r < model->rowCount(root); ++r) {
                QStringList cells;
                for (int col = 0; col < 4; ++col)
                    cells << model->index(r, col, root).data().toString();
                rows << cells.join(QLatin1Char('|'));
            }
        });
    ASSERT_EQ(rows.size(), 3) << rows.join(QLatin1Char('\n')).toStdString();
    const QString all = rows.join(QLatin1Char('\n'));
    for (const char* english : {"Folder", "KiB", "bytes", "Jan", "Dec", "PM", "AM"})
        EXPECT_FALSE(all.contains(QLatin1String(english))) << english << "\n" << all.toStdString();
    EXPECT_TRUE(rows.filter(QStringLiteral("Альбом|")).value(0).contains(QStringLiteral("|Папка|")))
        << all.toStdString();
    // Dates as Russian writes them: day.month.year. The photo's own day, not
    // today's: the photo may have been written before midnight.
    const QDate written = QFileInfo(pictures.filePath("photo.png")).lastModified().date();
    const QString day = QLocale(QLocale::Russian, QLocale::Russia).toString(written, QLocale::ShortFormat);
    EXPECT_TRUE(rows.filter(QStringLiteral("photo.png|")).value(0).contains(day)) << all.toStdString();
}

// The detail list shows its type, size and date columns whole, titles and
// cells ("Изображение JPEG", a date with its time), in the interface's
// language: none is shortened with "...".
TEST_F(FileFiltersTest, FileDialogColumnsShowTheirTextsWhole)
{
    const QLocale before;
    auto restore = qScopeGuard([&] {
        InstallQtTranslation(LanguageCodeEnglish);
        QLocale::setDefault(before);
    });
    TIEBitmap bmp(32, 24);
    ASSERT_TRUE(SaveImageFile(pictures.filePath("photo.jpg"), bmp, TImageIOParams{}, nullptr));
    InstallQtTranslation(LanguageCodeRussian);  // as the program's start does

    bool inspected = false;
    WithWatermarkFileDialog(
        [](TFormWatermark& w) { AddFromList(w, w.BtnImgOne, w.ClipartList, w.AddClipArtButton); },
        [&](QFileDialog& dialog) {
            auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_TRUE(view);
            ASSERT_TRUE(view->isVisible()) << "the dialog opens on its detail list";
            ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(dialog).size() >= 3; }, 3000))
                << "the folder was never listed";
            const QFontMetrics fm = view->fontMetrics();
            // The style keeps a margin either side of a cell's text.
            const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
            const QHeaderView* header = view->header();
            const int titleMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            QStringList cut;
            const auto findCut = [&] {
                cut.clear();
                auto* model = view->model();
                const QModelIndex root = view->rootIndex();
                for (int col = 1; col < header->count(); ++col) {
                    if (header->isSectionHidden(col))
                        continue;
                    const QString title = model->headerData(col, Qt::Horizontal).toString();
                    if (header->fontMetrics().horizontalAdvance(title) + titleMargin > header->sectionSize(col))
                        cut << title;
                    for (int r = 0; r < model->rowCount(root); ++r) {
                        const QString text = model->index(r, col, root).data().toString();
                        if (fm.horizontalAdvance(text) + margin > view->columnWidth(col))
                            cut << title + QStringLiteral(": ") + text;
                    }
                }
                return cut.isEmpty();
            };
            // The columns take their widths once the folder is read.
            (void)QTest::qWaitFor(findCut, 3000);
            EXPECT_TRUE(findCut()) << cut.join(QStringLiteral("; ")).toStdString();
            inspected = true;
        });
    EXPECT_TRUE(inspected);
}

}  // namespace
