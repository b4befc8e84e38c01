// The main window and its side panels with the keyboard alone: Tab and
// Shift+Tab reach every control shown, each where it is seen (never a hidden
// control nor an empty box) and marked while it has the focus, and Esc
// closes a panel as its "Отмена" does. The text box of the text panel takes
// Tab as a blank; Ctrl+Tab and Ctrl+Shift+Tab leave it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTabBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTabWidget>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "platform/gr32/TImgView32.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowChecks.h"
#include "support/WindowDriver.h"
#include "automation/panel/TMacrosInfoDlg.h"
#include "automation/panel/TMacrosPanel.h"
#include "shell/mainform/TMainForm.h"
#include "text/panel/TextPanel.h"
#include "corrections/TEditPanel.h"
#include "corrections/crop/CropTool.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/TrackBar.h"
#include "windows/WindowAudit.h"
#include "windows/OpenPicture.h"

namespace {

class PanelKeyboardTest : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        // The frame tiles, masks and card templates are in the user's folder,
        // as the first-use copy lays them out before any window exists: the
        // panels' rows of pictures have pictures to reach.
        qvtest::PrepareProgramRun({"/SFrames/", "/Masks/", "/Cards/"});
        MainFormFixture::SetUp();
        // The text tool opens straight on its panel (the style gallery
        // before it has tests of its own).
        if (TTextPanel* text = TTextPanel::Of(form.get()))
            text->StyleGallery = nullptr;
        qvtest::OpenGradientPicture(*form, dir);
        ASSERT_TRUE(qvtest::Activate(form.get()));
    }
    // The side panel a menu item opens (after `choose` made a choice in the
    // window the item opens, when given), once it shows; the macro panel is
    // the page of its tab.
    QWidget* OpenPanel(const char* command, const char* panel, void (*choose)(QWidget&) = nullptr)
    {
        if (!command)  // the main window as it stands with the photo
            return form.get();
        if (QLatin1String(command) == QLatin1String("MacrosTS")) {
            // The page's first-visit note is answered at once.
            TMacrosInfoDlg::ShowHook() = [](TMacrosInfoDlg&) { return int(QDialog::Rejected); };
            QTabWidget* tabs = form->NavigationMacrosPC;
            qvtest::Click(tabs->tabBar(), tabs->tabBar()->tabRect(tabs->indexOf(form->MacrosTS)).center());
            if (!QTest::qWaitFor([&] { return tabs->currentWidget() == form->MacrosTS; }, qvtest::kWindowWaitMs))
                return nullptr;
            qvtest::Settle(200);
            return TMacrosPanel::Of(form.get());
        }
        if (QLatin1String(command) == QLatin1String("BtCrop")) {  // the tool panel's button
            qvtest::Click(form->BtCrop);
        } else if (choose) {
            if (!qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(command)); },
                                        [&](QWidget& w) { choose(w); }))
                return nullptr;
        } else {
            qvtest::ClickMenuItem(*form, QString::fromLatin1(command));
        }
        QWidget* p = form->findChild<QWidget*>(QString::fromLatin1(panel));
        if (!p || !QTest::qWaitFor([p] { return p->isVisible(); }, qvtest::kWindowWaitMs))
            return nullptr;
        qvtest::Settle(200);
        return p;
    }
    void TearDown() override
    {
        TMacrosInfoDlg::ShowHook() = {};
        MainFormFixture::TearDown();
    }
    QTemporaryDir dir;
};

// A box's inner field stands for its box.
QWidget* Control(QWidget* w)
{
    QWidget* parent = w ? w->parentWidget() : nullptr;
    if (parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)))
        return parent;
    return w;
}

// Tab enters a group of buttons of which one is chosen at that one; the
// arrows move within it. What Tab is to reach of a button there is its group.
const QObject* Stop(QWidget* w)
{
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (b && b->group() && b->group()->exclusive())
        return b->group();
    if (b && b->autoExclusive() && (b->isCheckable()))
        return b->parentWidget();
    return w;
}

// A box that only holds others (or nothing) is no control of its own.
bool IsContainer(const QWidget* w)
{
    const QMetaObject* m = w->metaObject();
    return qobject_cast<const QScrollArea*>(w) || m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject;
}

QString Describe(const QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName() +
           QStringLiteral(" %1x%2").arg(w->width()).arg(w->height());
}

// Whether a mouse user operates the widget by itself, as drawn: a button (not
// the arrows of a box or of a tab bar), a slider, a box, an edit that takes
// typing, a list or row of pictures, a page tab bar, a painted button.
bool MouseOperates(QWidget* w)
{
    QWidget* parent = w->parentWidget();
    if (qobject_cast<QScrollBar*>(w))
        return false;
    if (qobject_cast<QAbstractButton*>(w))
        return !(parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QLineEdit*>(parent) ||
                            qobject_cast<QTabBar*>(parent) || qobject_cast<QComboBox*>(parent) ||
                            parent->inherits("TsBaseSpinEdit")));
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return !edit->isReadOnly() && Control(w) == w;
    if (auto* text = qobject_cast<QPlainTextEdit*>(w))
        return !text->isReadOnly();
    if (auto* tabs = qobject_cast<QTabBar*>(w))
        return tabs->count() > 1;
    // A list with no rows has nothing to click.
    if (auto* view = qobject_cast<QAbstractItemView*>(w))
        return view->model() && view->model()->rowCount(view->rootIndex()) > 0;
    return qobject_cast<QAbstractSlider*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           w->inherits("TImageButton");
}

// The controls a user sees in the panel and Tab is to reach: every one a
// mouse operates there, whatever focus it was made to take, and every other
// widget that takes the focus.
QSet<QWidget*> Stops(QWidget* panel)
{
    QSet<QWidget*> out;
    for (QWidget* w : panel->findChildren<QWidget*>())
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && !MouseOperates(view))
            continue;  // an empty list: nothing there to reach
        else if (w->isVisible() && w->isEnabled() && !w->focusProxy() && Control(w) == w && w->width() > 0 &&
            w->height() > 0 && !qvtest::ReachableRect(w).isEmpty() &&
            ((w->focusPolicy() & Qt::TabFocus) || MouseOperates(w)))
            out.insert(w);
    return out;
}

struct TPanelCase {
    const char* name;
    const char* command;
    const char* panel;
    void (*choose)(QWidget&) = nullptr;  // the choice in the window the command opens
};

void ChooseCard(QWidget& w)
{
    qvaudit::ChooseAnItem(w);
    qvaudit::ClickButton(w, QStringLiteral("OK"));
}

void ChooseCalendar(QWidget& w)
{
    for (int step = 0; step < 5 && qvaudit::ButtonByText(w, QStringLiteral("Далее >>")); ++step)
        qvaudit::ClickButton(w, QStringLiteral("Далее >>"));
    qvaudit::ChooseAnItem(w);
    qvaudit::ClickButton(w, QStringLiteral("Создать календарь"));
}

class PanelTabWalk : public PanelKeyboardTest, public ::testing::WithParamInterface<TPanelCase> {};

// Forward and backward, every control of the open panel takes the focus, and
// whatever has the focus is shown and looks otherwise than without it; no
// empty box is a stop. The text box is left with Ctrl+Tab.
TEST_P(PanelTabWalk, TabReachesEveryShownControlBothWays)
{
    const TPanelCase& c = GetParam();
    // A message on the way (a refusal to open) fails the walk at once,
    // rather than waiting for an answer no one gives.
    qvtest::ScriptedDialogs dialogs;
    QWidget* panel = OpenPanel(c.command, c.panel, c.choose);
    ASSERT_TRUE(panel) << c.name << " did not open";
    const QSet<QWidget*> stops = Stops(panel);
    ASSERT_GE(stops.size(), 3) << c.name;
    // A side panel that opens has the focus on its first control: one of
    // its stops, with none of them wholly above it.
    if (panel != form.get() && QLatin1String(c.command) != QLatin1String("MacrosTS")) {
        QWidget* focus = Control(QApplication::focusWidget());
        ASSERT_TRUE(focus && panel->isAncestorOf(focus))
            << c.name << ": the focus stayed on " << (focus ? Describe(focus).toStdString() : std::string("nothing"));
        const int top = focus->mapTo(panel, QPoint(0, 0)).y();
        for (QWidget* w : stops) {
            if (!IsContainer(w) && w->isVisible()) {
                EXPECT_LE(top, w->mapTo(panel, QPoint(0, w->height())).y())
                    << c.name << ": the focus is on " << Describe(focus).toStdString() << " below "
                    << Describe(w).toStdString();
            }
        }
    }
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
        form->ImgView->setFocus(Qt::OtherFocusReason);
        QSet<const QObject*> reached, all;
        for (QWidget* w : stops)
            if (!IsContainer(w))
                all.insert(Stop(w));
        QStringList unseen, unmarked, boxes;
        // The stop just left, as it looked while it had the focus.
        QPointer<QWidget> left;
        QImage leftShot;
        const auto press = [&] {
            QWidget* focus = QApplication::focusWidget();
            const bool textBox = qobject_cast<QPlainTextEdit*>(focus) != nullptr;
            Qt::KeyboardModifiers m = forward ? Qt::NoModifier : Qt::ShiftModifier;
            if (textBox)
                m |= Qt::ControlModifier;
            qvtest::PressKey(form.get(), forward ? Qt::Key_Tab : Qt::Key_Backtab, m);
            focus = Control(QApplication::focusWidget());
            if (left && left != focus && left->grab().toImage() == leftShot)
                unmarked << Describe(left);
            left = focus;
            if (focus)
                leftShot = focus->grab().toImage();
            return focus;
        };
        for (int i = 0; i < 400 && reached.size() < all.size(); ++i) {
            QWidget* focus = press();
            ASSERT_TRUE(focus);
            ASSERT_EQ(focus->window(), form.get()) << "Tab left the window for " << Describe(focus).toStdString()
                                                   << " in " << focus->window()->metaObject()->className();
            if (!panel->isAncestorOf(focus))
                continue;
            if (!focus->isVisible() || focus->width() == 0 || focus->height() == 0)
                unseen << Describe(focus);
            if (IsContainer(focus))
                boxes << Describe(focus);
            reached.insert(Stop(focus));
        }
        press();  // the last stop reached is left too
        EXPECT_TRUE(unseen.isEmpty()) << c.name << ": focus on unseen " << unseen.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(boxes.isEmpty()) << c.name << ": focus on an empty box " << boxes.join(QLatin1Char(' ')).toStdString();
        unmarked.removeDuplicates();
        EXPECT_TRUE(unmarked.isEmpty()) << c.name << ": the focus does not show on "
                                        << unmarked.join(QLatin1Char(' ')).toStdString();
        QStringList missed;
        for (QWidget* w : stops)
            if (!IsContainer(w) && !reached.contains(Stop(w)))
                missed << Describe(w);
        EXPECT_TRUE(missed.isEmpty()) << c.name << ": never reached " << missed.join(QLatin1Char(' ')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(SidePanels, PanelTabWalk,
                         ::testing::Values(TPanelCase{"MainWindow", nullptr, nullptr},
                                           TPanelCase{"BrightnessContrast", "N73", "EditPanel"},
                                           TPanelCase{"ColourBalance", "N85", "EditPanel"},
                                           TPanelCase{"Rotation", "N96", "EditPanel"},
                                           TPanelCase{"Crop", "N87", "EditPanel"},
                                           TPanelCase{"CropFromTheToolPanel", "BtCrop", "EditPanel"},
                                           TPanelCase{"Text", "N76", "TextPanel"},
                                           TPanelCase{"Macros", "MacrosTS", nullptr},
                                           TPanelCase{"Frame", "N35", "FramePanel"},
                                           TPanelCase{"Mask", "N72", "MaskPanel"},
                                           TPanelCase{"Postcard", "N25", "SetCard", ChooseCard},
                                           TPanelCase{"Calendar", "N188", "CalendarPan", ChooseCalendar}),
                         [](const ::testing::TestParamInfo<TPanelCase>& i) { return std::string(i.param.name); });

// Esc cancels the adjustment page that is open, as its "Отмена" does: the
// user drags a slider, sees the preview, presses Esc, and nothing of the
// change is left (pixels, size, zoom, history, the slider). The crop page's
// frame and dimmed outside go the same way.
TEST_F(PanelKeyboardTest, EscCancelsWhatTheAdjustmentAndCropPanelsChanged)
{
    struct Case {
        const char* command;
        TSlimTrackBar* TEditPanel::*slider;  // nullptr: the crop page
        int value;
    };
    const Case cases[] = {
        {"N73", &TEditPanel::EBrid, 60},   // brightness
        {"N85", &TEditPanel::ERed, -70},   // colour balance
        {"N86", &TEditPanel::EHue, 90},    // hue
        {"N96", &TEditPanel::ALV, 30},     // rotation: the preview grows the picture
        {"N87", nullptr, 0},               // crop
    };
    TEditPanel* edit = TEditPanel::Of(form.get());
    ASSERT_TRUE(edit);
    // A photo larger than the view: fitted below 100 %, so a preview of
    // another size (the rotation's) shows at another zoom until Esc.
    const QSize area = form->ImgView->contentsRect().size();
    ASSERT_GT(area.width(), 300);
    qvtest::OpenGradientPicture(*form, dir, area.width() * 3 / 2, area.height() * 3 / 2);
    ASSERT_LT(form->ImgView->Scale(), 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const TBitmap32 before = form->ImgView->Bitmap();
        const double zoom = form->ImgView->Scale();
        const int steps = form->HList->count();
        const int layers = form->ImgView->Layers().Count();
        QWidget* panel = OpenPanel(c.command, "EditPanel");
        ASSERT_TRUE(panel);
        if (c.slider) {
            TSlimTrackBar* slider = edit->*c.slider;
            qvtest::SlideTo(slider, c.value);
            ASSERT_NE(slider->Position(), 0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !(form->ImgView->Bitmap() == before); }, qvtest::kWindowWaitMs))
                << "the preview never showed";
        } else {
            ASSERT_TRUE(TCropTool::Of(form.get())->Frame()) << "no crop frame shown";
        }
        form->ImgView->setFocus(Qt::OtherFocusReason);
        qvtest::PressKey(form.get(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->isVisible(); }, qvtest::kWindowWaitMs));
        qvtest::Settle(400);  // a preview timer would have run by now
        EXPECT_FALSE(form->BlockProcess());
        const TBitmap32& after = form->ImgView->Bitmap();
        EXPECT_EQ(QSize(after.Width(), after.Height()), QSize(before.Width(), before.Height()));
        EXPECT_TRUE(after == before) << "the preview stayed";
        EXPECT_DOUBLE_EQ(form->ImgView->Scale(), zoom) << "the photo stays at the preview's zoom";
        EXPECT_EQ(form->HList->count(), steps) << "Esc committed a step";
        EXPECT_EQ(form->ImgView->Layers().Count(), layers);
        if (c.slider) {
            EXPECT_EQ((edit->*c.slider)->Position(), 0);
        } else {
            EXPECT_FALSE(TCropTool::Of(form.get())->Frame());
        }
    }
}

// Esc closes the frame and mask panels as their "Отмена" does: the preview
// goes, no step is made, and the next command runs without a question about
// an unfinished edit.
TEST_F(PanelKeyboardTest, EscCancelsTheFrameAndMaskPanels)
{
    for (const auto& [command, name] : {std::pair("N35", "FramePanel"), std::pair("N72", "MaskPanel")}) {
        SCOPED_TRACE(name);
        const TBitmap32 before = form->ImgView->Bitmap();
        const int steps = form->HList->count();
        QWidget* panel = OpenPanel(command, name);
        ASSERT_TRUE(panel);
        QAbstractButton* preview = qvaudit::ButtonByText(*panel, QStringLiteral("Просмотр"));
        ASSERT_TRUE(preview);
        qvtest::Click(preview);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(form->ImgView->Bitmap() == before); }, qvtest::kWindowWaitMs))
            << "no preview showed";
        form->ImgView->setFocus(Qt::OtherFocusReason);
        qvtest::PressKey(form.get(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->isVisible(); }, qvtest::kWindowWaitMs))
            << "Esc left the panel open";
        EXPECT_FALSE(form->BlockProcess());
        EXPECT_TRUE(form->ImgView->Bitmap() == before) << "the preview stayed";
        EXPECT_EQ(form->HList->count(), steps);
        qvtest::ScriptedDialogs dialogs;  // any question fails the test
        qvtest::ClickMenuItem(*form, QStringLiteral("N98"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->HList->count() == steps + 1; }, qvtest::kWindowWaitMs))
            << "the next command did not run";
    }
}

// In the text box Tab types a blank, never a tab character, and the focus
// stays; Ctrl+Tab moves it on.
TEST_F(PanelKeyboardTest, TheTextBoxTakesTabAsABlankAndCtrlTabLeavesIt)
{
    QWidget* panel = OpenPanel("N76", "TextPanel");
    ASSERT_TRUE(panel);
    auto* box = panel->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(box && box->isVisible());
    box->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([box] { return box->hasFocus(); }, 5000));
    box->moveCursor(QTextCursor::End);
    const QString before = box->toPlainText();
    qvtest::PressKey(box, Qt::Key_Tab);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->toPlainText(), before + QLatin1Char(' '));
    qvtest::PressKey(box, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(box->hasFocus());
    EXPECT_TRUE(panel->isAncestorOf(QApplication::focusWidget()));
    box->setFocus(Qt::OtherFocusReason);
    qvtest::PressKey(box, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(box->hasFocus());
    EXPECT_FALSE(box->toPlainText().contains(QLatin1Char('\t')));
}

}  // namespace

namespace {

bool IsNumberBox(QWidget* w)
{
    auto* spin = qobject_cast<QAbstractSpinBox*>(w);
    return (spin && !spin->isReadOnly()) || w->inherits("TsBaseSpinEdit");
}

struct TEnterCase {
    const char* name;
    const char* command;
};

class DialogEnter : public PanelKeyboardTest, public ::testing::WithParamInterface<TEnterCase> {};

// One rule for Enter in every dialog: it presses the default button, from a
// number box as from any other control (the box takes the number typed
// first), which applies the dialog as one step.
TEST_P(DialogEnter, EnterInABoxPressesTheDefaultButton)
{
    const TEnterCase& c = GetParam();
    const int steps = form->HList->count();
    bool closed = false;
    const bool opened = qvtest::WithNextWindow(
        [&] { qvtest::ClickMenuItem(*form, QString::fromLatin1(c.command)); },
        [&](QWidget& w) {
            QPointer<QWidget> window(&w);
            // Its first number box; in a window without one, its first shown
            // control that is no button.
            QWidget* box = nullptr;
            for (QWidget* x : w.findChildren<QWidget*>())
                if (!box && x->isVisible() && x->isEnabled() && IsNumberBox(x))
                    box = x;
            for (QWidget* x : w.findChildren<QWidget*>())
                if (!box && x->isVisible() && x->isEnabled() && (x->focusPolicy() & Qt::TabFocus) &&
                    !x->inherits("QAbstractButton") && !IsNumberBox(x->parentWidget()))
                    box = x;
            ASSERT_TRUE(box) << c.name << ": no control to press Enter in";
            box->setFocus(Qt::TabFocusReason);
            qvtest::PressKey(box, Qt::Key_Return);
            closed = QTest::qWaitFor([window] { return !window || !window->isVisible(); }, qvtest::kWindowWaitMs);
        });
    ASSERT_TRUE(opened) << c.name;
    ASSERT_TRUE(closed) << c.name << ": Enter did not press the default button";
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->HList->count() == steps + 1; }, qvtest::kWindowWaitMs))
        << c.name << ": no step was made";
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogEnter,
                         ::testing::Values(TEnterCase{"Levels", "N140"}, TEnterCase{"Curves", "N141"},
                                           TEnterCase{"Lighting", "N215"}, TEnterCase{"Colorize", "N151"},
                                           TEnterCase{"Liquify", "N143"}, TEnterCase{"Resize", "N89"}),
                         [](const ::testing::TestParamInfo<TEnterCase>& i) { return std::string(i.param.name); });

}  // namespace
