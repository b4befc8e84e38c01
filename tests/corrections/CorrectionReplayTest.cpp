#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>
#include <initializer_list>
#include <ostream>

#include "automation/MacroOperationTable.h"
#include "automation/MacrosManager.h"
#include "corrections/ops/GeometryOps.h"
#include "corrections/ops/ToneOps.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/controls/TrackBar.h"
#include "shell/errors/ApplicationErrors.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"
#include "corrections/CorrectionOperations.h"
#include "corrections/TEditPanel.h"

namespace {
template <class Form>
TEditPanel* Panel(const Form& form)
{
    return TEditPanel::Of(&*form);
}

// The user's ways in: the main menu's item, the panel's OK, a line of the
// history list.
void Menu(TMainForm* f, const char* item) { qvtest::ClickMenuItem(*f, QString::fromLatin1(item)); }
void Ok(TMainForm* f) { qvtest::Click(Panel(f)->Button11); }
void HistoryLine(TMainForm* f, int row)
{
    qvtest::Click(f->HList->viewport(), f->HList->visualItemRect(f->HList->item(row)).center());
}
}  // namespace

namespace {

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    int shown = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            ++shown;
        return false;
    }
};

class CorrectionReplayTest : public qvtest::MainFormFixture {
protected:
    void OpenPicture(int w, int h, uint8_t shade)
    {
        TIEBitmap bmp(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, uint8_t(x * 7 + shade), uint8_t(y * 5 + shade), uint8_t(x * y + 3));
        const QString path = dir.filePath(QStringLiteral("c%1x%2.png").arg(w).arg(h));
        QString error;
        ASSERT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, &error));
        form->OpenNewFile(path);
        ASSERT_TRUE(form->HasPicture());
    }
    TBitmap32& Picture() { return form->ImgView->Bitmap(); }
    bool Play(int id, const QString& line, QString* error)
    {
        TMacros macros;
        macros.Name = QStringLiteral("Шаг");
        macros.AddOperation(id, line, true);
        return form->PlayMacros(macros, error);
    }

    QTemporaryDir dir;
};

struct ReplayCase {
    const char* name;
    TMacroOperationId id;
    QString line;  // what the recorder writes for the hand-made step
    std::function<void(TMainForm*)> byHand;
};

// Each built correction: done by hand it records its line; that line played
// on the same photo gives the same pixels, with no panel shown.
class ReplayTable : public CorrectionReplayTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayTable, PlayerGivesThePixelsOfTheHandMadeStep)
{
    const ReplayCase& c = GetParam();
    OpenPicture(23, 17, 40);
    const TBitmap32 original = Picture();
    form->StartMacroRecording();
    c.byHand(form.get());
    std::unique_ptr<TMacros> recorded = form->StopMacroRecording();
    const TBitmap32 byHand = Picture();
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->OperationsCount(), 1);
    EXPECT_EQ(recorded->Operation(0)->ID, int(c.id));
    EXPECT_EQ(recorded->Operation(0)->Parametrs, c.line);

    HistoryLine(form.get(), 0);
    ASSERT_EQ(Picture(), original);
    ShowCounter panelShows;
    form->EditPanel->installEventFilter(&panelShows);
    QString error;
    ASSERT_TRUE(Play(int(c.id), c.line, &error)) << error.toStdString();
    form->EditPanel->removeEventFilter(&panelShows);
    EXPECT_EQ(Picture(), byHand);
    EXPECT_EQ(panelShows.shown, 0);
    EXPECT_TRUE(form->EditPanel->isHidden());
    EXPECT_FALSE(form->BlockProcess());
}

// Names the case in test output instead of its bytes.
void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

const QString T = QStringLiteral("/|\\");

INSTANTIATE_TEST_SUITE_P(
    BuiltOperations, ReplayTable,
    ::testing::Values(
        ReplayCase{"Balance", TMacroOperationId::Balance, "20" + T + "-10" + T + "5" + T,
                   [](TMainForm* f) {
                       Menu(f, "N85");
                       Panel(f)->ERed->SetPosition(20);
                       Panel(f)->EGreen->SetPosition(-10);
                       Panel(f)->EBlue->SetPosition(5);
                       Panel(f)->ERedMouseUp2();
                       Ok(f);
                   }},
        ReplayCase{"Contrast", TMacroOperationId::Contrast, "25" + T + "60" + T,
                   [](TMainForm* f) {
                       Menu(f, "N73");
                       Panel(f)->EBrid->SetPosition(25);
                       Panel(f)->EContrast->SetPosition(60);
                       Panel(f)->EBridMouseUp2();
                       Ok(f);
                   }},
        ReplayCase{"Hue", TMacroOperationId::Hue, "30" + T + "-70" + T + "12" + T,
                   [](TMainForm* f) {
                       Menu(f, "N86");
                       Panel(f)->EHue->SetPosition(30);
                       Panel(f)->ESat->SetPosition(-70);
                       Panel(f)->ELum->SetPosition(12);
                       Panel(f)->EHueMouseUp2();
                       Ok(f);
                   }},
        ReplayCase{"RotateFix", TMacroOperationId::RotateFix, "270" + T, [](TMainForm* f) { Menu(f, "N904"); }},
        ReplayCase{"Rotate", TMacroOperationId::Rotate, "-23" + T + "False" + T,
                   [](TMainForm* f) {
                       Menu(f, "N96");
                       Panel(f)->ALV->SetPosition(-23);
                       Panel(f)->ALVMouseUp2();
                       Ok(f);
                   }},
        ReplayCase{"RotateWithAutoCrop", TMacroOperationId::Rotate, "17" + T + "True" + T,
                   [](TMainForm* f) {
                       Menu(f, "N96");
                       Panel(f)->CheckBoxAuroCropRotate->setChecked(true);
                       Panel(f)->ALV->SetPosition(17);
                       Panel(f)->ALVMouseUp2();
                       Ok(f);
                       Panel(f)->CheckBoxAuroCropRotate->setChecked(false);
                   }},
        ReplayCase{"RotateHoriz", TMacroOperationId::RotateHoriz, "4,5" + T,
                   [](TMainForm* f) {
                       // What the dialog's OK does with the angle it measured.
                       Panel(f)->State.ugl = QStringLiteral("4,5");
                       Panel(f)->Horizontabling2();
                   }},
        ReplayCase{"Flip", TMacroOperationId::Flip, "False" + T, [](TMainForm* f) { Menu(f, "N98"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A free turn stored before the crop choice was recorded (the angle alone)
// replays as it always did: without the crop.
TEST_F(CorrectionReplayTest, RotationLineWithTheAngleAloneReplaysWithoutCrop)
{
    OpenPicture(40, 30, 20);
    const TBitmap32 original = Picture();
    QString error;
    ASSERT_TRUE(Play(int(TMacroOperationId::Rotate), "10" + T, &error)) << error.toStdString();
    TBitmap32 expected = original;
    RotateByAngle(expected, 10, form->GetImageInterpolateCheck());
    EXPECT_EQ(Picture(), expected);
    EXPECT_EQ(Picture().Width(), RotatedSize(40, 30, 10).width());
}

// A damaged straightening angle fails the step: the picture and the history
// stay as they were (before, such a step shrank the photo to one pixel).
TEST_F(CorrectionReplayTest, StraighteningRefusesAnglesThatAreNoTurn)
{
    OpenPicture(30, 20, 60);
    const TBitmap32 original = Picture();
    const int points = form->HList->count();
    for (const char* angle : {"nan", "inf", "-inf", "1e308", "361", "угол"}) {
        QString error;
        EXPECT_FALSE(Play(int(TMacroOperationId::RotateHoriz), QString::fromUtf8(angle) + T, &error)) << angle;
        EXPECT_FALSE(error.isEmpty()) << angle;
        EXPECT_EQ(Picture(), original) << angle;
        EXPECT_EQ(form->HList->count(), points) << angle;
        EXPECT_FALSE(form->BlockProcess());
    }
    QString error;
    EXPECT_TRUE(Play(int(TMacroOperationId::RotateHoriz), "-90" + T, &error)) << error.toStdString();
}

// Values an older macro file holds beyond what the controls take are played
// as the player plays them (setting the control clamps them, or the
// operation maps them), never refused: each step gives the pixels of the
// same step with the value it stands for.
TEST_F(CorrectionReplayTest, ValuesBeyondTheControlsArePlayedAsTheControlTakesThem)
{
    // A line of the pieces, each ended by the terminator.
    const auto line = [](std::initializer_list<const char*> pieces) {
        QString text;
        for (const char* p : pieces)
            text += QString::fromLatin1(p) + T;
        return text;
    };
    // Levels: the five positions of each of the four channels.
    const auto levels = [&](const char* gamma) {
        QString text;
        for (int c = 0; c < 4; ++c)
            text += line({"0", gamma, "255", "0", "255"});
        return text;
    };
    // Resize by pixels, proportions off.
    const auto resize = [&](const char* height, const char* width) {
        return line({"0", "1", "0", "300", "4", "3", height, width, "False"});
    };
    const auto crop = [&](const char* left) {
        return line({"True", "False", "False", "0", "False", "", "", left, "3", "36", "25", "30", "40"});
    };
    const struct {
        const char* name;
        TMacroOperationId id;
        QString stored, standsFor;
    } cases[] = {
        // A fixed rotation turns by 180 or 270, any other value by 90.
        {"rotate45", TMacroOperationId::RotateFix, "45" + T, "90" + T},
        {"rotate300", TMacroOperationId::RotateFix, "300" + T, "90" + T},
        // The gamma position the levels player defaults to, past its up-down.
        {"levelsGamma128", TMacroOperationId::Levels, levels("128"), levels("100")},
        {"balance1e9", TMacroOperationId::Balance, "1e9" + T + "-500" + T + "0" + T, "60" + T + "-60" + T + "0" + T},
        {"resizeWidth0", TMacroOperationId::Size, resize("20", "0"), resize("20", "1")},
        {"resizeHeightInf", TMacroOperationId::Size, resize("inf", "25"), resize("30", "25")},
        {"cropLeftInf", TMacroOperationId::Crop, crop("-inf"), crop("0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPicture(40, 30, 20);
        const TBitmap32 original = Picture();
        QString error;
        ASSERT_TRUE(Play(int(c.id), c.standsFor, &error)) << error.toStdString();
        const TBitmap32 expected = Picture();
        Picture() = original;
        ASSERT_TRUE(Play(int(c.id), c.stored, &error)) << error.toStdString();
        EXPECT_EQ(Picture(), expected);
    }
    // The quarter turn worked out by hand: the top-left pixel of the turned
    // picture is the original's bottom-left one.
    OpenPicture(40, 30, 20);
    const TBitmap32 original = Picture();
    QString error;
    ASSERT_TRUE(Play(int(TMacroOperationId::RotateFix), "45" + T, &error)) << error.toStdString();
    ASSERT_EQ(Picture().Width(), 30);
    ASSERT_EQ(Picture().Height(), 40);
    for (int y = 0; y < 40; y += 13)
        for (int x = 0; x < 30; x += 7)
            EXPECT_EQ(Picture().Pixel(x, y), original.Pixel(y, 29 - x)) << x << "," << y;
}

// An error recovered while a page previewed a large picture: the page's
// screen-sized copy goes with it, so the next preview and OK both start
// from the picture as it is now.
TEST_F(CorrectionReplayTest, PreviewCopyIsDroppedWhenAnErrorClosesThePanel)
{
    const QSize screen = form->screen()->geometry().size();
    OpenPicture(screen.width() * 2 + 10, screen.height() + 40, 70);
    Menu(form.get(), "N73");
    Panel(form)->EBrid->SetPosition(40);
    Panel(form)->EBridMouseUp2();
    ASSERT_LE(Picture().Width(), screen.width());

    ShowErrorFormHook = [](TErrorForm&) {};
    ApplicationEventsException(nullptr, QStringLiteral("EFailure"), QStringLiteral("сбой"));
    ShowErrorFormHook = {};
    ASSERT_FALSE(form->BlockProcess());

    Menu(form.get(), "N903");  // the picture turns: taller than wide now
    const TBitmap32 turned = Picture();
    ASSERT_GT(turned.Height(), turned.Width());
    Menu(form.get(), "N73");
    Panel(form)->EBrid->SetPosition(40);
    Panel(form)->EBridMouseUp2();
    EXPECT_GT(Picture().Height(), Picture().Width());  // previewed from the turned picture
    Ok(form.get());
    TBitmap32 expected = turned;
    ApplyBrightnessContrast(expected, TBrightnessContrastParams{40, 0});
    EXPECT_EQ(Picture(), expected);
}

}  // namespace

// Every declared correction, from whichever folder declared it, has exactly
// the player its replay kind asks for: a step with no stored values plays
// from the table's defaults instead of "not available".
TEST_F(CorrectionReplayTest, EveryDeclaredCorrectionHasAPlayer)
{
    OpenPicture(12, 9, 90);
    ASSERT_FALSE(CorrectionOperations().empty());
    for (const TCorrectionOperation& op : CorrectionOperations()) {
        QString error;
        form->RunMacroOperation(int(op.id), QStringList(), &error);
        EXPECT_FALSE(error.contains(QStringLiteral("недоступна"))) << int(op.id);
        EXPECT_FALSE(form->BlockProcess()) << int(op.id);
    }
}
