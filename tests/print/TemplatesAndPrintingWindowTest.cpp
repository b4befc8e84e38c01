// Layout templates and printing in the print page's window: templates
// applied to the photos on the page, laid out again when the margins or
// the paper change, and the page printed through a fake printer list.
// Runs offscreen; questions are answered by script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QDropEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "document/layers/ImageLayer.h"
#include "output/print/PageGeometry.h"
#include "output/print/PrintPage.h"
#include "output/print/PrintPageWindow.h"
#include "output/print/PrinterBackend.h"
#include "output/print/ProgressForm.h"
#include "output/print/TemplateLayout.h"
#include "output/print/Templates.h"
#include "platform/gr32/TImgView32.h"
#include "shell/lang/QovLocalization.h"
#include "support/ScriptedDialogs.h"
#include "support/TestEnv.h"

namespace {

// Drives a print page window offscreen, with a fake printer backend that keeps the jobs it is sent
// and scripted answers to the window's questions. The tests add generated JPEGs, apply layout
// templates through the widgets or the template object, and compare the photo rectangles with
// cells worked out from the template's text file. Changes to margins, paper or orientation are
// laid out by a delayed timer, so tests that do not want that second layout stop the timer first.
// The printing tests then look at the jobs, messages and photos left behind.
class PrintTemplatesWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Shared between the fixture and the window, so a test can change the printer list, the
    // failures or the answers while the window is open.
    std::shared_ptr<TFakePrinterBackend> printers = std::make_shared<TFakePrinterBackend>();
    std::unique_ptr<TPrintPageWindow> w;
    // Borrowed from the window and fetched again by Open, since pointers from an earlier window do
    // not outlive it.
    TPrintPage* page = nullptr;
    TPrintTemplates* templates = nullptr;
    QString portrait;  // the user's portrait template folder
    std::unique_ptr<qvtest::ScriptedDialogs> dialogs;

    // The order matters: the program run is prepared before the template folder is asked for, and
    // the templates and printers are in place before the window opens, because the first test
    // expects a filled list without a refresh.
    void SetUp() override
    {
        qvtest::PrepareProgramRun();
        portrait = TemplateFolder(false);
        // The shipped portrait templates, as the first-run copy lays them out.
        const QDir shipped(qvtest::BuiltProgramDir() + QStringLiteral("/Composition/Vertical"));
        // File names are appended directly, so the folder path has to end with a separator.
        // QFile::copy does not overwrite a file that already exists.
        for (const QString& f : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(f), portrait + f);
        // Two contrasting printers: a 300 dpi one without unprintable margins, which is the
        // default, and a 1200 dpi one whose margins raise the window's minimums.
        printers->Printers = {{QStringLiteral("Office"), 300, {}, false}, {QStringLiteral("Photo"), 1200, {5, 4.2, 3, 3}, false}};
        printers->Default = QStringLiteral("Office");
        Open();
    }

    // Called by SetUp and again by a test that needs a window built on a changed printer list. The
    // new window is constructed before the assignment destroys the old one, so page and templates
    // must be fetched again afterwards.
    void Open()
    {
        dialogs.reset();
        w = std::make_unique<TPrintPageWindow>(qvtest::BuiltProgramDir(), nullptr, printers);
        w->resize(1100, 800);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        page = w->Page();
        templates = w->Templates();
        w->PaperCB->setCurrentIndex(4);  // A4
        // Choosing the paper above is the set-up, not a change to lay out again for.
        templates->OffsetsTimer.stop();
        // The paper choice leaves this flag set as well. Left on, it would make the first layout
        // of a test look like one caused by a paper change.
        templates->ChangePrintersParam = false;
        QApplication::processEvents();
        // Created last, so the record of messages starts empty for the test and holds nothing from
        // the set-up.
        dialogs = std::make_unique<qvtest::ScriptedDialogs>();
    }

    // The window goes first, while the script is still in place, and the backend outlives both as
    // a member of the fixture.
    void TearDown() override
    {
        w.reset();
        dialogs.reset();
    }

    // Writes a picture of one flat colour and returns its path; the same name overwrites the
    // earlier file. JPEG is lossy, so tests that look at the colour compare against limits instead
    // of exact values. The save is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    QString Jpeg(const QString& name, int width, int height, QRgb colour = 0xFF3070B0)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "JPEG", 95));
        return path;
    }

    // The widths grow by 10 from 400 at a constant height of 300, so the photos differ in
    // proportions and can be told apart after fitting.
    void AddPhotos(int count)
    {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << Jpeg(QStringLiteral("p%1.jpg").arg(i), 400 + 10 * i, 300);
        page->AddDroppedFiles(files);
    }

    QString Preview(const QString& name) const { return portrait + name; }

    // The list includes placeholders as well as real photos, so its size after a template is
    // applied is the number of filled and waiting cells together.
    std::vector<TImageLayer*> Photos() const { return page->PhotoLayers(); }
    int Placeholders() const
    {
        int n = 0;
        for (TImageLayer* p : Photos())
            n += page->IsPlaceholder(p) ? 1 : 0;
        return n;
    }

    // The rectangles a template's cells take on the page as it is now.
    std::vector<TLayerRect> ExpectedCells(const QString& text) const
    {
        TLayoutTemplate t;
        EXPECT_TRUE(ReadLayoutTemplateFile(text, t));
        // Margins, scale and gaps are read from the page at the time of the call. Ask for the
        // cells after changing them, or the rectangles will describe the old layout.
        const TCellGrid g = MakeCellGrid(page->MarginRectangle(), page->ScaleKoef, page->FieldOffsetH,
                                         page->FieldOffsetV, t.Rows, t.Cols);
        std::vector<TLayerRect> out;
        for (const TTemplateCell& c : t.Cells) {
            TLayerRect r;
            // A cell that yields no rectangle is skipped, so the result can be shorter than the
            // template's cell list.
            if (TemplateCellRect(g, t.W, t.H, c, r))
                out.push_back(r);
        }
        return out;
    }

    // Pairs photos with cells by rank: the photo with the lowest PorNo belongs in the first cell
    // of the text file, the next in the second. The counts must match exactly, placeholders
    // included, so this does not suit a page with an extra free photo.
    void ExpectPhotosInCells(const QString& text)
    {
        const std::vector<TLayerRect> cells = ExpectedCells(text);
        std::vector<TImageLayer*> photos = Photos();
        std::sort(photos.begin(), photos.end(), [](auto* a, auto* b) { return a->PorNo < b->PorNo; });
        ASSERT_EQ(photos.size(), cells.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            const TLayerRect r = photos[i]->Location();
            EXPECT_NEAR(r.Left, cells[i].Left, 1e-6) << i;
            EXPECT_NEAR(r.Top, cells[i].Top, 1e-6) << i;
            EXPECT_NEAR(r.Width(), cells[i].Width(), 1e-6) << i;
            EXPECT_NEAR(r.Height(), cells[i].Height(), 1e-6) << i;
        }
    }
};

// Has four cells, which the tests with two, three, four and five photos rely on for their counts
// of placeholders and of photos dropped.
const QString kGrid4 = QStringLiteral("004_grid_2x2.jpg");

}  // namespace

TEST_F(PrintTemplatesWindowTest, TheListShowsTheOrientationsFolderWithTheEmptyTemplateFirst)
{
    ASSERT_GE(w->CompEnMView->Model()->rowCount(), 9);
    EXPECT_TRUE(IsEmptyTemplatePreview(w->CompEnMView->Model()->Item(0).FileName));
    EXPECT_EQ(w->CompEnMView->SelectedRow(), 0);
    // isHidden reports only an explicit hide, so the answer does not depend on whether the tab
    // holding the label is in front.
    EXPECT_TRUE(w->CompEmptyLbl->isHidden());
    EXPECT_FALSE(w->OffsetsGroupBox->isEnabled());
    // The landscape folder holds only the empty template here.
    w->OrientationCB->setCurrentIndex(1);
    EXPECT_EQ(w->CompEnMView->Model()->rowCount(), 1);
    EXPECT_TRUE(templates->OrientationChanged);
    QDir(TemplateFolder(true)).removeRecursively();
    // With the folder gone the list is really empty: not even the empty template is shown, and the
    // label takes its place.
    w->FillTemplates();
    EXPECT_EQ(w->CompEnMView->Model()->rowCount(), 0);
    EXPECT_FALSE(w->CompEmptyLbl->isHidden());
    EXPECT_EQ(w->CompEmptyLbl->text(), QStringLiteral("(пусто)"));
    templates->OffsetsTimer.stop();
}

TEST_F(PrintTemplatesWindowTest, ThreePhotosAndAFourCellTemplateGetOnePlaceholder)
{
    AddPhotos(3);
    ASSERT_TRUE(w->FitCheckBox->isChecked());
    w->SourceTabs->setCurrentWidget(w->CompEnMView);
    int row = -1;
    // The row is looked up by file name, because its position depends on what else the folder
    // holds.
    for (int i = 0; i < w->CompEnMView->Model()->rowCount(); ++i)
        if (w->CompEnMView->Model()->Item(i).FileName.endsWith(kGrid4))
            row = i;
    ASSERT_GE(row, 0);
    w->CompEnMView->SelectRow(row);
    w->AddBtn->click();
    EXPECT_TRUE(dialogs->Seen().empty());
    // The page remembers the template by its text file, not by the preview picture that was
    // selected.
    EXPECT_EQ(page->ActiveComposition, TemplateTextFile(Preview(kGrid4)));
    // True while the photos still lie as the template put them; the delayed layout and the
    // proportions box depend on it.
    EXPECT_TRUE(page->CompNoChange);
    EXPECT_FALSE(w->FitCheckBox->isChecked());  // photos fill their cells
    EXPECT_TRUE(w->OffsetsGroupBox->isEnabled());
    ASSERT_EQ(Photos().size(), 4u);
    EXPECT_EQ(Placeholders(), 1);
    ExpectPhotosInCells(page->ActiveComposition);
    for (TImageLayer* p : Photos())
        EXPECT_TRUE(p->CompositionMode);
    // The photos were taken in the order they were added; the last cell waits.
    EXPECT_TRUE(page->IsPlaceholder(Photos()[3]));

    // The next photo fills the placeholder.
    page->AddDroppedFiles({Jpeg("late.jpg", 300, 400)});
    EXPECT_EQ(Placeholders(), 0);
    EXPECT_EQ(Photos().size(), 4u);

    // The empty template clears it; the photos stay.
    templates->AddCompositionToPrintImg(Preview(QStringLiteral("0000000000.jpg")));
    EXPECT_TRUE(page->ActiveComposition.isEmpty());
    EXPECT_FALSE(page->CompNoChange);
    EXPECT_EQ(Photos().size(), 4u);
    EXPECT_FALSE(w->OffsetsGroupBox->isEnabled());
}

TEST_F(PrintTemplatesWindowTest, FivePhotosAskAndYesKeepsFourWhileNoLeavesThem)
{
    AddPhotos(5);
    std::vector<TLayerRect> before;
    for (TImageLayer* p : Photos())
        before.push_back(p->Location());
    // Answers are queued before the action, since the message is raised and answered inside the
    // call.
    dialogs->Message(IDNO);
    templates->AddCompositionToPrintImg(Preview(kGrid4));
    ASSERT_EQ(dialogs->Seen().size(), 1u);
    EXPECT_EQ(dialogs->Seen()[0].text, MSG_COMP_LAYERS_VERY_MATCH2);
    EXPECT_EQ(dialogs->Seen()[0].caption, CAPTION_ATTENTION);
    ASSERT_EQ(Photos().size(), 5u);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Photos()[i]->Location(), before[i]);
    // Refusing the template leaves the photos where they were, but the proportions box, checked
    // when the window opens, stays cleared.
    EXPECT_FALSE(w->FitCheckBox->isChecked());
    EXPECT_TRUE(page->ActiveComposition.isEmpty());

    dialogs->Message(IDYES);
    templates->AddCompositionToPrintImg(Preview(kGrid4));
    ASSERT_EQ(Photos().size(), 4u);
    EXPECT_EQ(Placeholders(), 0);
    // PorNo counts from 1 in the order of adding, so number 5 is the fifth photo and the four kept
    // are 1 to 4.
    for (TImageLayer* p : Photos())
        EXPECT_NE(p->PorNo, 5);  // the last one added left
    ExpectPhotosInCells(page->ActiveComposition);
}

TEST_F(PrintTemplatesWindowTest, AMarginChangeLaysAnUnchangedTemplateOutAgainAfterAPause)
{
    AddPhotos(4);
    templates->AddCompositionToPrintImg(Preview(kGrid4));
    ASSERT_TRUE(page->CompNoChange);
    const TLayerRect first = Photos()[0]->Location();
    w->FieldLeft->setValue(30);
    w->FieldOffsetH->setValue(10);
    // Setting a spin box only starts the timer. The photos stay put until it fires, so several
    // quick changes can end in one layout.
    EXPECT_TRUE(templates->OffsetsTimer.isActive());
    EXPECT_EQ(Photos()[0]->Location(), first);  // not yet
    // The pause runs out on the event loop: on a loaded machine it may fire late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !templates->OffsetsTimer.isActive(); }, 30000));
    EXPECT_TRUE(dialogs->Seen().empty());
    EXPECT_NE(Photos()[0]->Location(), first);
    // The expected cells are worked out again here from the new left margin and gap, so this
    // checks the new layout and not merely that something moved.
    ExpectPhotosInCells(page->ActiveComposition);
    EXPECT_TRUE(page->CompNoChange);
}

TEST_F(PrintTemplatesWindowTest, APaperChangeWithAnExtraPhotoAsksBeforeLayingOutAgain)
{
    AddPhotos(4);
    templates->AddCompositionToPrintImg(Preview(kGrid4));
    page->AddDroppedFiles({Jpeg("extra.jpg", 300, 400)});  // no cell left: a free photo
    ASSERT_EQ(Photos().size(), 5u);
    // No to dropping photos, Yes to laying the template out again without dropping.
    dialogs->Message(IDNO).Message(IDYES);
    w->PaperCB->setCurrentIndex(3);
    // Marks the pending layout as caused by the paper, and the handler clears it once the
    // questions are answered.
    EXPECT_TRUE(templates->ChangePrintersParam);
    // The handler is called directly instead of waiting for the pause, so both questions come up
    // inside this call.
    templates->OffsetsTimerTimer();
    ASSERT_EQ(dialogs->Seen().size(), 2u);
    EXPECT_EQ(dialogs->Seen()[0].text, MSG_COMP_LAYERS_VERY_MATCH2);
    EXPECT_EQ(dialogs->Seen()[1].text, MSG_RELOAD_COMPOSITION_PAGE);
    EXPECT_FALSE(templates->ChangePrintersParam);
    EXPECT_EQ(Photos().size(), 5u);
    // The first four sit in the new page's cells.
    const std::vector<TLayerRect> cells = ExpectedCells(page->ActiveComposition);
    // Only the first four are compared, because the fifth photo has no cell; ExpectPhotosInCells
    // would fail on the count.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(Photos()[i]->Location().Width(), cells[i].Width(), 1e-6);
}

TEST_F(PrintTemplatesWindowTest, TemplatesThatCannotBeUsed)
{
    AddPhotos(2);
    // Makes a template by hand: a small preview picture and, beside it, a text file of the same
    // base name. Returns the preview's path, which is what the template code is given.
    const auto write = [&](const QString& name, const QByteArray& text) {
        Jpeg(QStringLiteral("x.jpg"), 40, 30);
        QFile::copy(dir.filePath(QStringLiteral("x.jpg")), portrait + name + QStringLiteral(".jpg"));
        // A null array means no text file at all, which differs from an empty one: an empty
        // non-null array would still create the file.
        if (!text.isNull()) {
            QFile f(portrait + name + QStringLiteral(".txt"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        return portrait + name + QStringLiteral(".jpg");
    };
    // The text gives the orientation word, page width, page height, rows and columns, one to a
    // line. In turn the cases have no text, a width of \"wide\", zero rows, an unknown word, and a
    // good text under a name without a leading count, which is passed over without a message.
    struct Case {
        QString name;
        QByteArray text;
        std::vector<int> answers;
        // An empty string here means that a message must appear but its wording is not compared.
        QStringList messages;
    } cases[] = {
        {QStringLiteral("002_no_text"), QByteArray(), {IDOK}, {MSG_NO_EXIST_COMPOSITION}},
        {QStringLiteral("002_bad_size"), "PORTRAIT\nwide\n297\n1\n2\n", {IDOK}, {MSG_CANT_READ_PAGE_SIZE}},
        {QStringLiteral("002_no_rows"), "PORTRAIT\n210\n297\n0\n2\n", {IDOK}, {QString()}},
        {QStringLiteral("002_no_word"), "SIDEWAYS\n210\n297\n1\n2\n", {IDNO}, {MSG_ERROR_ORIENTATION}},
        {QStringLiteral("grid_without_count"), "PORTRAIT\n210\n297\n1\n2\n", {}, {}},
    };
    const std::vector<TLayerRect> before{Photos()[0]->Location(), Photos()[1]->Location()};
    for (const Case& c : cases) {
        const QString preview = write(c.name, c.text);
        // A fresh script for each case, so its count of messages starts at zero and an unexpected
        // extra message fails the size check.
        qvtest::ScriptedDialogs script;
        for (int a : c.answers)
            script.Message(a);
        templates->AddCompositionToPrintImg(preview);
        ASSERT_EQ(script.Seen().size(), size_t(c.messages.size())) << c.name.toStdString();
        for (int i = 0; i < c.messages.size(); ++i) {
            if (!c.messages[i].isEmpty()) {
                EXPECT_EQ(script.Seen()[size_t(i)].text, c.messages[i]) << c.name.toStdString();
            }
        }
        EXPECT_TRUE(page->ActiveComposition.isEmpty()) << c.name.toStdString();
        ASSERT_EQ(Photos().size(), 2u) << c.name.toStdString();
        EXPECT_EQ(Photos()[0]->Location(), before[0]) << c.name.toStdString();
        // Giving up on a template must also take the waiting panel down.
        EXPECT_FALSE(w->WaitPanel->isVisible());
    }
    // The orientation question answered Yes goes on with the page as it is.
    const QString noWord = portrait + QStringLiteral("002_no_word.jpg");
    qvtest::ScriptedDialogs script;
    // Yes accepts the unknown orientation word. The No answers a second question and does not stop
    // the template: it still becomes the active one.
    script.Message(IDYES).Message(IDNO);
    templates->AddCompositionToPrintImg(noWord);
    EXPECT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(page->ActiveComposition, TemplateTextFile(noWord));

    // Nothing chosen, or a preview that went away.
    qvtest::ScriptedDialogs more;
    more.Message(IDOK).Message(IDOK);
    templates->AddCompositionToPrintImg(QString());
    templates->AddCompositionToPrintImg(portrait + QStringLiteral("009_gone.jpg"));
    ASSERT_EQ(more.Seen().size(), 2u);
    EXPECT_EQ(more.Seen()[0].text, MSG_NO_SELECTED_COMPOSITION);
    EXPECT_EQ(more.Seen()[1].text, MSG_NO_EXIST_COMPOSITION);
}

// ---- printing -----------------------------------------------------------------

TEST_F(PrintTemplatesWindowTest, ThreeCopiesAreThreeJobsWithThePhotosWhereThePageShowsThem)
{
    EXPECT_EQ(w->PrintersBox->count(), 2);
    EXPECT_EQ(w->PrintersBox->currentText(), QStringLiteral("Office"));
    EXPECT_TRUE(w->PrintBtn->isEnabled());
    // On A4, 210 - 10 - 10 leaves a printable width of 190 mm and 297 - 20 - 10 a height of 267
    // mm. The larger top margin would expose left and top being swapped.
    w->FieldLeft->setValue(10);
    w->FieldTop->setValue(20);
    w->FieldRight->setValue(10);
    w->FieldBottom->setValue(10);
    templates->OffsetsTimer.stop();
    page->AddDroppedFiles({Jpeg("red.jpg", 800, 600, 0xFFE00000)});
    TImageLayer* photo = Photos()[0];
    const TLayerRect m = page->MarginRectangle();
    // The photo's top-left quarter of the printable part.
    photo->SetLocation({m.Left + 1, m.Top + 1, m.Left + m.Width() / 2, m.Top + m.Height() / 2});
    photo->CalcAutoCrop(false);
    photo->RepaintBitmap(false);
    // Set again so that the rectangle is known for the pixel checks, whatever the two calls above
    // did to it.
    photo->SetLocation({m.Left + 1, m.Top + 1, m.Left + m.Width() / 2, m.Top + m.Height() / 2});
    w->CountPageEdit->setValue(3);
    w->PrintBtn->click();
    EXPECT_TRUE(dialogs->Seen().empty());
    ASSERT_EQ(printers->Jobs.size(), 3u);
    EXPECT_FALSE(w->ProgressForm->isVisible());
    // The progress runs from 0, so three copies give a maximum of 2.
    EXPECT_EQ(w->ProgressForm->ProgressBar->maximum(), 2);
    // The middle job, to show that a later copy carries the same page as the first.
    const TPrintJobPage& job = printers->Jobs[1];
    EXPECT_EQ(job.Printer, QStringLiteral("Office"));
    EXPECT_FALSE(job.Landscape);
    EXPECT_DOUBLE_EQ(job.PaperWidthMm, 210);
    // The image lands on the page's margins, measured from the paper's edge.
    EXPECT_EQ(job.TargetMm, QRectF(10, 20, 190, 267));
    // At 300 dpi 190 x 267 mm is 2244 x 3154 pixels (a pixel either way for rounding).
    EXPECT_NEAR(job.Image.width(), 2244, 1);
    EXPECT_NEAR(job.Image.height(), 3154, 1);
    // Red in the top-left quarter, white beyond it.
    const QColor inside = job.Image.pixelColor(job.Image.width() / 4, job.Image.height() / 4);
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.green(), 40);
    EXPECT_EQ(job.Image.pixelColor(job.Image.width() * 3 / 4, job.Image.height() * 3 / 4), QColor(Qt::white));
    // The photo ends at half the width. With an image 2244 wide, column 1127 must be paper and
    // column 1114 still photo, which pins the edge to within a few print pixels.
    EXPECT_EQ(job.Image.pixelColor(job.Image.width() / 2 + 5, 20), QColor(Qt::white));
    EXPECT_GT(job.Image.pixelColor(job.Image.width() / 2 - 8, 20).red(), 200);
    // Printing leaves the page's photos at their screen size.
    EXPECT_LE(photo->Bitmap().Width(), 800);
}

TEST_F(PrintTemplatesWindowTest, APhotoOnTheMarginAsksAndNoPrintsNothing)
{
    page->AddDroppedFiles({Jpeg("a.jpg", 400, 300)});
    const TLayerRect m = page->MarginRectangle();
    TImageLayer* photo = Photos()[0];
    const TLayerRect r = photo->Location();
    // Moves the photo sideways until its left edge equals the margin exactly, keeping its size.
    // Touching is enough to raise the question.
    photo->SetLocation({m.Left, r.Top, m.Left + r.Width(), r.Bottom});
    dialogs->Message(IDNO);
    w->PrintBtn->click();
    ASSERT_EQ(dialogs->Seen().size(), 1u);
    EXPECT_EQ(dialogs->Seen()[0].text, MSG_FIELDS_OUT_OF_RANGE + QLatin1Char('\n') + MSG_DO_CONTINUE_PRINT);
    EXPECT_TRUE(printers->Jobs.empty());
    dialogs->Message(IDYES);
    w->PrintBtn->click();
    EXPECT_EQ(printers->Jobs.size(), 1u);
}

// Photos fitted to their proportions inside the cells of a template without
// gaps: a photo that fills its cell across or down lies on the margins, and
// touching an edge counts, however the fitting's arithmetic rounds: the
// edge turns red, the warning shows and printing asks first. Every portrait
// template, with margins and with none (the page edge), for photos of
// several shapes.
TEST_F(PrintTemplatesWindowTest, FittedPhotosLyingOnTheMarginsTurnThemRedAndPrintingAsks)
{
    const QList<QSize> shapes = {{1600, 900}, {400, 300}, {300, 400}, {900, 1600}, {1368, 912}};
    QStringList files;
    for (int i = 0; i < shapes.size(); ++i)
        files << Jpeg(QStringLiteral("shape%1.jpg").arg(i), shapes[i].width(), shapes[i].height());
    QStringList previews;
    for (int i = 0; i < w->CompEnMView->Model()->rowCount(); ++i)
        if (!IsEmptyTemplatePreview(w->CompEnMView->Model()->Item(i).FileName))
            previews << w->CompEnMView->Model()->Item(i).FileName;
    ASSERT_GE(previews.size(), 5);
    int onTheMargin = 0;
    for (const int margin : {5, 0}) {
        for (QSpinBox* box : {w->FieldLeft, w->FieldTop, w->FieldRight, w->FieldBottom})
            box->setValue(margin);
        // No gaps: the outer cells lie on the margins.
        w->FieldOffsetH->setValue(0);
        w->FieldOffsetV->setValue(0);
        templates->OffsetsTimer.stop();
        for (const QString& file : files) {
            for (const QString& preview : previews) {
                // A copy of the list, because deleting a layer changes the page's own layers while
                // the loop runs.
                const std::vector<TImageLayer*> old = Photos();
                for (TImageLayer* p : old) {
                    page->SetSelection(p);
                    page->DelLayerBtnClick();
                }
                page->AddDroppedFiles({file});
                templates->AddCompositionToPrintImg(preview);
                templates->OffsetsTimer.stop();
                ASSERT_FALSE(w->FitCheckBox->isChecked());
                // Applying the template cleared the box, so this click checks it and fits the
                // photos. Were it still checked, the click would do the opposite, hence the
                // assertion before it.
                w->FitCheckBox->click();
                // Which edges the fitted photos lie on (to within a
                // millionth of a pixel) or cross.
                const TLayerRect m = page->MarginRectangle();
                TEdgeFlags lying;
                // Placeholders are in this list too, so a waiting cell on an edge counts just as a
                // photo does.
                for (TImageLayer* p : Photos()) {
                    const TLayerRect r = p->Location();
                    lying.Left = lying.Left || r.Left <= m.Left + 1e-6;
                    lying.Top = lying.Top || r.Top <= m.Top + 1e-6;
                    lying.Right = lying.Right || r.Right >= m.Right - 1e-6;
                    lying.Bottom = lying.Bottom || r.Bottom >= m.Bottom - 1e-6;
                }
                const QString what = QFileInfo(preview).fileName() + QStringLiteral(", ") +
                                     QFileInfo(file).fileName() + QStringLiteral(", margins %1").arg(margin);
                // Brings the edge colours up to date with the fitted photos before they are read.
                page->PaintFieldCrop0();
                EXPECT_EQ(page->FieldColorL == kFieldColorReached, lying.Left) << what.toStdString();
                EXPECT_EQ(page->FieldColorT == kFieldColorReached, lying.Top) << what.toStdString();
                EXPECT_EQ(page->FieldColorR == kFieldColorReached, lying.Right) << what.toStdString();
                EXPECT_EQ(page->FieldColorB == kFieldColorReached, lying.Bottom) << what.toStdString();
                onTheMargin += lying.Any();
                // With no edge touched there is no question, and clicking Print would send a job,
                // which the check after the loops forbids.
                if (!lying.Any())
                    continue;
                dialogs->Message(IDNO);
                w->PrintBtn->click();
                // Nothing pending means the No was used up, so the question really was asked.
                ASSERT_EQ(dialogs->Pending(), 0u) << what.toStdString();
                EXPECT_EQ(dialogs->LastText(), MSG_FIELDS_OUT_OF_RANGE + QLatin1Char('\n') + MSG_DO_CONTINUE_PRINT);
                EXPECT_FALSE(w->WarningPanel->isHidden()) << what.toStdString();
            }
        }
    }
    EXPECT_TRUE(printers->Jobs.empty());
    // Guards against a run in which no combination touched an edge and the print checks were all
    // skipped.
    EXPECT_GT(onTheMargin, 0);
}

TEST_F(PrintTemplatesWindowTest, WithoutPrintersTheMessageShowsAndPrintIsDisabled)
{
    printers->Printers.clear();
    printers->Default.clear();
    // The window from SetUp was built with two printers, so another is opened on the emptied list.
    Open();
    EXPECT_EQ(w->PrintersBox->count(), 0);
    EXPECT_FALSE(w->PrintBtn->isEnabled());
    EXPECT_FALSE(w->PrinterSettingsButton->isEnabled());
    // The button stays off; its handler still refuses with a message when
    // reached with no printer (a printer gone while the window was open).
    dialogs->Message(IDOK);
    w->PrintBtnClick();
    EXPECT_EQ(dialogs->LastText(), MSG_NO_PRINTERS);
    EXPECT_TRUE(printers->Jobs.empty());
}

TEST_F(PrintTemplatesWindowTest, UnprintableMarginsRaiseTheMarginsMinimum)
{
    EXPECT_EQ(w->FieldLeft->minimum(), 0);
    w->PrintersBox->setCurrentIndex(1);  // 5, 4.2, 3, 3 mm
    EXPECT_EQ(w->FieldLeft->minimum(), 5);
    EXPECT_EQ(w->FieldLeft->value(), 5);
    EXPECT_EQ(w->FieldTop->value(), 5);  // 4.2 mm is never printed on
    EXPECT_DOUBLE_EQ(page->FieldLeft, 5);
    printers->Printers[0].Margins = {3, 3, 3, 3};
    w->PrintersBox->setCurrentIndex(0);
    EXPECT_EQ(w->FieldLeft->minimum(), 3);
    // A lower minimum does not pull the value back: the 5 mm set for the other printer stays.
    EXPECT_EQ(w->FieldLeft->value(), 5);
    templates->OffsetsTimer.stop();

    // The resolution: 1200 dpi is 600 for the photo papers, 300 for the others.
    w->PrintersBox->setCurrentIndex(1);
    w->PaperCB->setCurrentIndex(0);
    EXPECT_EQ(w->GetDPI(), 600);
    w->PaperCB->setCurrentIndex(4);
    EXPECT_EQ(w->GetDPI(), 300);
    EXPECT_EQ(w->PaperFormats[4]->PageDpi, 300);
    templates->OffsetsTimer.stop();
}

TEST_F(PrintTemplatesWindowTest, AVanishedPrinterAFailedJobAndCancel)
{
    page->AddDroppedFiles({Jpeg("a.jpg", 400, 300)});
    // The printer goes between choosing and printing.
    printers->Printers.erase(printers->Printers.begin());
    dialogs->Message(IDOK);
    w->PrintBtn->click();
    EXPECT_TRUE(dialogs->LastText().contains(QStringLiteral("Office")));
    EXPECT_TRUE(printers->Jobs.empty());
    // The refused print also refreshed the box, which now lists only the remaining printer.
    EXPECT_EQ(w->PrintersBox->count(), 1);

    // A job the system refuses ends the print with a message.
    printers->FailFromJob = 1;
    w->CountPageEdit->setValue(3);
    dialogs->Message(IDOK);
    w->PrintBtn->click();
    EXPECT_EQ(printers->Jobs.size(), 1u);
    EXPECT_TRUE(dialogs->LastText().contains(QStringLiteral("1 из 3")));

    // Cancel stops before the next copy and says how many went.
    printers->Jobs.clear();
    printers->FailFromJob = -1;
    // Runs while a job is being sent, so Cancel is pressed during the first copy and takes effect
    // before the second.
    printers->OnJob = [this](const TPrintJobPage&) { w->ProgressForm->CancelButton->click(); };
    dialogs->Message(IDOK);
    w->PrintBtn->click();
    EXPECT_EQ(printers->Jobs.size(), 1u);
    EXPECT_EQ(dialogs->LastText(), QStringLiteral("Печать остановлена. Отправлено копий: 1 из 3."));
    // The callback reaches into the window, which is destroyed before the backend, so it is
    // removed here.
    printers->OnJob = {};
}

TEST_F(PrintTemplatesWindowTest, PrinterPropertiesFailOrTurnThePage)
{
    printers->PropertiesAnswer = TPrinterPropertiesResult::Failed;
    printers->PropertiesError = QStringLiteral("no driver");
    dialogs->Message(IDOK);
    w->PrinterSettingsButton->click();
    // Only the start is compared, which leaves room for details after the fixed text.
    EXPECT_TRUE(dialogs->LastText().startsWith(MSG_NO_SETTINGS_PRINTER));
    EXPECT_FALSE(page->Landscape);

    printers->PropertiesAnswer = TPrinterPropertiesResult::Accepted;
    printers->PropertiesLandscape = true;
    w->PrinterSettingsButton->click();
    EXPECT_TRUE(page->Landscape);
    EXPECT_EQ(w->OrientationCB->currentIndex(), 1);
    EXPECT_GT(page->PageW, page->PageH);
    // The failed attempt counts too, as the dialog was asked for both times.
    EXPECT_EQ(printers->PropertiesShown, 2);
    templates->OffsetsTimer.stop();
}

TEST_F(PrintTemplatesWindowTest, APhotoWhoseFileWentAwayIsLeftOutOfThePrint)
{
    const QString gone = Jpeg("gone.jpg", 400, 300);
    page->AddDroppedFiles({gone, Jpeg("kept.jpg", 400, 300)});
    // Removed after the photo is already on the page, so its loss comes to light only when
    // printing needs the file again.
    ASSERT_TRUE(QFile::remove(gone));
    dialogs->Message(IDOK);
    w->PrintBtn->click();
    EXPECT_EQ(printers->Jobs.size(), 1u);
    EXPECT_TRUE(dialogs->LastText().startsWith(MSG_FILE_NOT_OPEN));
    // The unreadable photo is taken off the page as well as left out of the job.
    ASSERT_EQ(Photos().size(), 1u);
    EXPECT_TRUE(Photos()[0]->FileName().endsWith(QStringLiteral("kept.jpg")));
}

TEST_F(PrintTemplatesWindowTest, TheProportionsBoxFitsOrFillsTheCellsOfAnUnchangedTemplate)
{
    AddPhotos(4);
    templates->AddCompositionToPrintImg(Preview(kGrid4));
    ASSERT_FALSE(w->FitCheckBox->isChecked());
    // Taken before fitting, and still valid afterwards because the margins and gaps do not change.
    const std::vector<TLayerRect> cells = ExpectedCells(page->ActiveComposition);
    // Checked: every photo takes its picture's proportions inside its cell.
    w->FitCheckBox->click();
    EXPECT_TRUE(page->FitChecked);
    EXPECT_FALSE(templates->OffsetsTimer.isActive());
    for (size_t i = 0; i < 4; ++i) {
        const TLayerRect r = Photos()[i]->Location();
        // Neighbouring photos differ by 10 / 300, about 0.033, in their proportions. The tolerance
        // of 0.02 is smaller, so photos in the wrong order would fail.
        EXPECT_NEAR(r.Width() / r.Height(), (400.0 + 10 * double(i)) / 300, 0.02) << i;
        EXPECT_GE(r.Left, cells[i].Left - 1e-6);
        EXPECT_LE(r.Right, cells[i].Right + 1e-6);
    }
    // Unchecked: laid out again, the photos fill their cells.
    w->FitCheckBox->click();
    EXPECT_TRUE(dialogs->Seen().empty());
    ExpectPhotosInCells(page->ActiveComposition);
    // Moved by hand, the template is no longer unchanged: the box waits for the timer.
    page->CompNoChange = false;
    w->FitCheckBox->click();
    EXPECT_TRUE(templates->OffsetsTimer.isActive());
    templates->OffsetsTimer.stop();
}

TEST_F(PrintTemplatesWindowTest, ATemplateDroppedOnThePageIsApplied)
{
    AddPhotos(2);
    QMimeData mime;
    // The dragged data is the path of the preview picture in UTF-8.
    mime.setData(QString::fromLatin1(kPrintTemplateMime), Preview(kGrid4).toUtf8());
    // Drag events carry viewport positions, so the middle of the page is converted from page
    // pixels first.
    const QPoint p = w->PrintImg->BitmapToViewport(QPointF(page->PageW / 2, page->PageH / 2)).toPoint();
    QDragEnterEvent enter(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->PrintImg->viewport(), &enter);
    QDragMoveEvent move(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->PrintImg->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(page->HoverPhoto(), nullptr);  // a template never marks a photo
    QDropEvent drop(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->PrintImg->viewport(), &drop);
    EXPECT_EQ(page->ActiveComposition, TemplateTextFile(Preview(kGrid4)));
    // Two photos in four cells leave two waiting.
    EXPECT_EQ(Placeholders(), 2);
}
