// Typing into the numeric controls of the program, key by key, as a user
// does: every spin edit, spin box and value box of every window is reached
// through the menu item and buttons a user presses, given a value one key at
// a time and then left with Tab. What was typed stays on screen while typing
// as long as it stands for the value taken from it: a box whose slider took a
// value other than the typed number ("4" from "3.5", "180" from "250") shows
// that value at once, and a box may show the end of its range as soon as the
// number typed passes it. Once left the control reports the typed value,
// clamped into its range ("20000" in a 1..15000 box gives 15000, not the
// "2000" typed before a refused key), and shows it; a lone "-" changes
// nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "calendar/panel/TCalendarPanel.h"
#include "calendar/panel/TTemplas.h"
#include "calendar/photo/TCalendarPhotoPage.h"
#include "compositions/collage/TAddSome.h"
#include "compositions/collage/TSetupCollage.h"
#include "compositions/decor/DecorPanels.h"
#include "compositions/join/TFormJoinImages.h"
#include "compositions/montage/window/TFormMontage.h"
#include "compositions/postcards/CardPanel.h"
#include "compositions/postcards/TSelectCard.h"
#include "automation/batch/TBatchPage.h"
#include "automation/dispatch/TFormPhotoEffects.h"
#include "corrections/TEditPanel.h"
#include "corrections/crop/CropTool.h"
#include "corrections/levels/TLevelsMod.h"
#include "corrections/lens/TFormCorrectionDllVardek.h"
#include "corrections/resize/TRasm.h"
#include "corrections/toning/TFormToning.h"
#include "corrections/vignette/TFormVignette.h"
#include "document/history/TFormUndoSetting.h"
#include "document/newproject/TTemplates.h"
#include "document/raw/TFormOpenRAW.h"
#include "effects/catalogue/EffectTable.h"
#include "effects/catalogue/TFormEffect.h"
#include "effects/pickers/THolderForms.h"
#include "output/browser/TForm1.h"
#include "output/browser/TSlideFormNew.h"
#include "output/jpeg/TJpegSimple.h"
#include "output/print/PrintPageWindow.h"
#include "output/print/wizard/TFieldsOffsetsDlg.h"
#include "output/print/wizard/TPrintDlg.h"
#include "output/web/TFormWebSaver.h"
#include "platform/dialogs/FormQovColorDialog.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "retouch/blurbg/TFormBlurBg0.h"
#include "raw/BayerDng.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/VqSpinEdit.h"
#include "shell/userdata/FirstCopyData.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"
#include "text/layer/TextLayer.h"
#include "text/panel/TextPanel.h"
#include "text/styles/GalleryCategory.h"
#include "text/watermark/TFormWatermark.h"

namespace {

// What a control accepts besides positive whole numbers.
enum Trait : unsigned {
    Negative = 1,  // values below zero: "-", "-4", "-40" are typed
    Fraction = 2,  // a decimal part, typed with a point or a comma
    Whole = 4,     // with Fraction: the value is kept in whole units (rounded)
    ReadOnly = 8,  // shows a value that only its arrows or a slider change
    Live = 16,     // a whole number of the range is used as it is typed, before the box is left
    Fitted = 32,   // the window fits the value it took (a text size to its frame) once its timer fires:
                   // the box then shows the fitted value in use, which may differ from the one typed
};

class TypingTable;

using Finder = std::function<QWidget*(QWidget& window)>;
using Reader = std::function<double(QWidget* control)>;

struct ControlRow {
    const char* name;
    Finder find;
    double lo, hi;
    QString unit;  // shown after the number ("%", "°", " КБ"), or empty
    unsigned traits = 0;
    Reader read = {};  // the value a value box stands for; spin edits and spin boxes report their own
};

// Opens the window the user's way, calls `body` with it (the main window for
// a side panel) and closes it again.
using Opener = std::function<void(TypingTable& t, const std::function<void(QWidget&)>& body)>;

struct WindowRow {
    const char* name;
    Opener open;
    std::vector<ControlRow> controls;
};

template <typename T>
T* As(QWidget& w)
{
    return dynamic_cast<T*>(&w);
}

template <typename T>
QWidget* W(T* control)
{
    return control;
}

// Waits until `done` holds, failing the test when it never does.
void WaitUntil(const std::function<bool()>& done, const char* what)
{
    EXPECT_TRUE(QTest::qWaitFor(done, qvtest::kWindowWaitMs)) << "never came: " << what;
}

// The one-shot timers a window runs its deferred work on (filling its lists
// after it shows, a preview after a key or a click): its child timers and
// the member timers of the windows and panels the table opens.
std::vector<const QTimer*> OwnTimers(QWidget* window)
{
    QWidget* top = window->window();
    std::vector<const QTimer*> timers;
    const auto childTimers = [&](const QObject* owner) {
        if (owner)
            for (const QTimer* t : owner->findChildren<QTimer*>())
                if (t->isSingleShot())
                    timers.push_back(t);
    };
    // The main window runs timers of its own (messages, notices) that have
    // nothing to do with a side panel: only the panels' timers count there.
    if (!dynamic_cast<TMainForm*>(top))
        childTimers(top);
    if (auto* f = dynamic_cast<TFormWatermark*>(top))
        timers.insert(timers.end(), {&f->TimerText, &f->TimerAngelImg, &f->TimerRotateCardAfterResize});
    if (auto* f = dynamic_cast<TPrintDlg*>(top))
        timers.insert(timers.end(), {&f->AllTimer, &f->RETimer});
    if (auto* f = dynamic_cast<TTemplates*>(top))
        timers.push_back(&f->Timer1);
    if (auto* f = dynamic_cast<TMainForm*>(top)) {
        if (TTextPanel* p = TTextPanel::Of(f)) {
            childTimers(p);
            timers.push_back(&p->TimerUpdateText);
        }
        if (TCalendarPanel* p = TCalendarPanel::Of(f)) {
            childTimers(p);
            timers.push_back(&p->Cndmake);
        }
        if (TDecorPanels* p = TDecorPanels::Of(f)) {
            childTimers(p);
            timers.push_back(&p->TimerBorders);
        }
        if (TCardPanel* p = TCardPanel::Of(f)) {
            childTimers(p);
            timers.insert(timers.end(), {&p->TimerRotateCard, &p->TimerRotateCardAfterResize});
        }
        if (TEditPanel* p = TEditPanel::Of(f))
            for (const QTimer* t : {p->TimerBrightness, p->TimerBalance, p->TimerHue, p->TimerAngle})
                if (t)
                    timers.push_back(t);
    }
    return timers;
}

// Waits until the window's deferred work is done: none of its one-shot
// timers runs any more and what they posted has been handled.
void WaitTimersFired(QWidget* window)
{
    const std::vector<const QTimer*> timers = OwnTimers(window);
    WaitUntil(
        [&] {
            QCoreApplication::sendPostedEvents();
            return std::none_of(timers.begin(), timers.end(), [](const QTimer* t) { return t->isActive(); });
        },
        "the window's timers to fire");
    QCoreApplication::processEvents();
}

// Picks the combo box's item with the keyboard, as a user may.
void ChooseItem(QComboBox* box, int index)
{
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    WaitUntil([box, index] { return box->currentIndex() == index; }, "the item chosen");
    WaitTimersFired(box);
}

void ClickTab(QTabWidget* tabs, int index)
{
    if (tabs->currentIndex() != index)
        qvtest::Click(tabs->tabBar(), tabs->tabBar()->tabRect(index).center());
    WaitUntil([tabs, index] { return tabs->currentIndex() == index; }, "the tab");
    WaitTimersFired(tabs);
}

// Double-clicks the list's item in `row`, as a user picks a template, and
// waits until `done` shows its effect and the window's timers fired.
void DoubleClickRow(QAbstractItemView* view, int row, const std::function<bool()>& done = {})
{
    const QModelIndex index = view->model()->index(row, 0);
    ASSERT_TRUE(index.isValid()) << "the list is empty";
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    if (done)
        WaitUntil(done, "the double-click's effect");
    WaitTimersFired(view);
}

// "Далее" through the calendar wizard's pages, then "Создать".
void FinishCalendarWizard(QWidget& w)
{
    TTemplas* wizard = As<TTemplas>(w);
    for (int i = 0; i < 5 && w.isVisible(); ++i) {
        const int page = wizard->TeTabs->currentIndex();
        const QString caption = wizard->CreateCnd->text();
        qvtest::Click(wizard->CreateCnd);
        // The next page, the button turned into "Создать", or the wizard closed.
        WaitUntil([&] { return !w.isVisible() || wizard->TeTabs->currentIndex() != page || wizard->CreateCnd->text() != caption; },
                  "the wizard's next step");
    }
}

// Runs `action` and calls `inspect` with the first window of class T that
// shows meanwhile, from inside the event loop that shows it; the window is
// closed afterwards unless `inspect` closed it.
template <typename T>
void WithWindowOf(const std::function<void()>& action, const std::function<void(QWidget&)>& inspect)
{
    bool seen = false, busy = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (seen || busy)
            return;
        for (QWidget* w : qvtest::VisibleWindows()) {
            if (!dynamic_cast<T*>(w) || !w->windowHandle() || !w->windowHandle()->isExposed())
                continue;
            busy = true;
            poll.stop();
            QPointer<QWidget> guard(w);
            qvtest::WaitShown(w);
            if (guard)
                inspect(*guard);
            if (guard)
                qvtest::CloseWindow(guard);
            seen = true;
            return;
        }
    });
    poll.start();
    action();
    if (!seen)
        (void)QTest::qWaitFor([&] { return seen; }, 10000);
    EXPECT_TRUE(seen) << "the window did not show";
}

// Scrolls the widget into sight when it sits in a scroll area, as a user
// scrolls to it.
void ScrollTo(QWidget* widget)
{
    for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(widget);
            QCoreApplication::processEvents();
            return;
        }
}

// Checks the box with a click unless it is checked.
void Check(QAbstractButton* box)
{
    ScrollTo(box);
    if (!box->isChecked()) {
        // On its box or circle: a check box takes clicks on that and its
        // text only, not on the rest of its width.
        QStyleOptionButton option;
        option.initFrom(box);
        const bool radio = qobject_cast<QRadioButton*>(box) != nullptr;
        const QRect mark = box->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, box);
        qvtest::Click(box, mark.isValid() ? mark.center() : QPoint(-1, -1));
    }
    WaitUntil([box] { return box->isChecked(); }, "the box checked");
    WaitTimersFired(box);
}

QString ShownText(QWidget* control)
{
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        return spin->findChild<QLineEdit*>()->text();
    if (auto* box = qobject_cast<QComboBox*>(control))
        return box->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    ADD_FAILURE() << "not a numeric control";
    return {};
}

// The number part of what the control shows: without its unit, blanks, and
// with a point for the decimal separator.
QString NumberPart(const ControlRow& row, QString text)
{
    if (!row.unit.isEmpty() && text.endsWith(row.unit))
        text.chop(row.unit.size());
    text = text.trimmed();
    text.replace(',', '.');
    return text;
}

double ReportedValue(const ControlRow& row, QWidget* control)
{
    if (row.read)
        return row.read(control);
    if (auto* e = dynamic_cast<TsVqSpinEdit*>(control))
        return e->Value();
    if (auto* e = dynamic_cast<TsVqDecimalSpinEdit*>(control))
        return e->Value();
    if (auto* s = qobject_cast<QDoubleSpinBox*>(control))
        return s->value();
    if (auto* s = qobject_cast<QSpinBox*>(control))
        return s->value();
    if (auto* c = qobject_cast<QComboBox*>(control))
        return c->currentText().toDouble();
    if (auto* e = qobject_cast<QLineEdit*>(control))  // a value box that shows the value in use
        return NumberPart(row, e->text()).toDouble();
    ADD_FAILURE() << row.name << ": no reader for this control";
    return std::numeric_limits<double>::quiet_NaN();
}

// A number beyond each end of the range: 70 above the maximum ("325" for
// 0..255), and below the minimum a smaller positive number where the
// minimum is above zero, else 70 below it (a box that takes no negatives
// refuses the minus).
QStringList OutOfRange(const ControlRow& row)
{
    const double below = row.lo > 0 ? std::floor(row.lo / 2) : row.lo - 70;
    return {QString::number(row.hi + 70, 'f', 0), QString::number(below, 'f', 0)};
}

QStringList Inputs(const ControlRow& row)
{
    if (row.traits & ReadOnly)
        return QStringList{QStringLiteral("45")} + OutOfRange(row);
    QStringList inputs{QStringLiteral("45")};
    if (!row.unit.isEmpty())
        inputs << QStringLiteral("50");
    if (row.traits & Negative)
        inputs << QStringLiteral("-") << QStringLiteral("-4") << QStringLiteral("-40");
    if (row.traits & Fraction)
        inputs << QStringLiteral("3.5") << QStringLiteral("3,5");
    return inputs + OutOfRange(row);
}

class TypingTable : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        // The Russian interface writes decimals with a comma; people type
        // either.
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        qvtest::PrepareProgramRun();
        // The data a first start copies into the user's folder (an earlier
        // main window of this process may have left the folders empty).
        for (const char* folder : {"Cards", "Composition"}) {
            const QString target = GetUserDataPath(QString::fromLatin1(folder));
            if (QDir(target).isEmpty())
                TFirstCopyData::CopyDir(ProgramDir + QString::fromLatin1(folder), target);
        }
        qvtest::MainFormFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        TIEBitmap bmp(400, 300);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                bmp.SetPixel(x, y, uint8_t(x), uint8_t(y), uint8_t(x + y));
        photo = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(SaveImageFile(photo, bmp, TImageIOParams{}, nullptr));
        form->OpenNewFile(photo);
        ASSERT_TRUE(qvtest::WaitShown(form.get()));
    }
    void TearDown() override
    {
        qvtest::MainFormFixture::TearDown();
        QLocale::setDefault(m_locale);
    }

public:
    TMainForm& Main() { return *form; }

    // Types every input of the row into its control and checks what it shows
    // and reports.
    void Check(QWidget& window, const ControlRow& row)
    {
        SCOPED_TRACE(row.name);
        QWidget* control = row.find(window);
        ASSERT_NE(control, nullptr) << "control not found";
        listed.insert(control);
        ASSERT_TRUE(control->isVisible()) << "control not shown";
        ASSERT_TRUE(control->isEnabled()) << "control disabled";
        ++checked;
        for (const QString& input : Inputs(row)) {
            SCOPED_TRACE(("typed \"" + input + "\"").toStdString());
            const double before = ReportedValue(row, control);
            const QString textBefore = ShownText(control);
            qvtest::TypeKeys(control, input);
            const QString typed = NumberPart(row, ShownText(control));
            QString wanted = input;
            wanted.replace(',', '.');
            if (row.traits & ReadOnly) {
                EXPECT_EQ(ShownText(control), textBefore);
            } else {
                bool ok = false;
                const double n = wanted.toDouble(&ok);
                const bool inRange = !ok || (n >= row.lo && n <= row.hi);
                // The value the typed number leads to, where a box may show it at once.
                const double leadsTo = ok ? std::clamp((row.traits & Whole) ? std::round(n) : n, row.lo, row.hi) : 0.0;
                const bool showsTaken = ok && typed.toDouble() == leadsTo && typed != wanted;
                if (inRange)
                    EXPECT_TRUE(typed == wanted || showsTaken)
                        << "shown while typing: " << ShownText(control).toStdString();
                else {
                    // Beyond the range: still the keys typed (a key that can
                    // never give a value in the range may be refused), or the
                    // value in use, within the range, once the box took it.
                    bool shownNumber = false;
                    const double shownValue = typed.toDouble(&shownNumber);
                    const bool showsInUse = shownNumber && shownValue >= row.lo && shownValue <= row.hi &&
                                            shownValue == ReportedValue(row, control);
                    // A box for values of zero and above may refuse the minus key.
                    const bool minusRefused = !(row.traits & Negative) && wanted.startsWith('-') &&
                                              !typed.isEmpty() && wanted.mid(1).startsWith(typed);
                    EXPECT_TRUE((!typed.isEmpty() && wanted.startsWith(typed)) || minusRefused || showsTaken ||
                                showsInUse)
                        << "shown while typing: " << ShownText(control).toStdString();
                }
                // A value box whose value lives in its slider: once the
                // slider took the value the typed number leads to, the box
                // shows that value, not a number that differs from it.
                bool number = false;
                const double shownNow = typed.toDouble(&number);
                if (row.read && number) {
                    const double taken = ReportedValue(row, control);
                    const double shownLeadsTo =
                        std::clamp((row.traits & Whole) ? std::round(shownNow) : shownNow, row.lo, row.hi);
                    if (taken == shownLeadsTo) {
                        EXPECT_DOUBLE_EQ(shownNow, taken)
                            << "shown after the value was taken: " << ShownText(control).toStdString();
                    }
                }
            }
            if (row.traits & Live) {
                // Leaving the box applies the value too: look before Tab.
                bool whole = false;
                const int n = wanted.toInt(&whole);
                if (whole && n >= row.lo && n <= row.hi) {
                    EXPECT_DOUBLE_EQ(ReportedValue(row, control), n) << "not used while typing";
                }
            }
            // Leave the control as a user does, with Tab.
            qvtest::PressKey(control, Qt::Key_Tab);
            // The number typed, clamped into the range: a number beyond the
            // range gives its end, never the part of it typed before a key
            // was refused ("2000" of "20000"). Where the box refused the
            // minus, the number without it.
            double expected = before;
            bool number = false;
            const double shown = typed.toDouble(&number);
            bool typedNumber = false;
            const double typedValue = wanted.toDouble(&typedNumber);
            const bool minusDropped = !(row.traits & Negative) && wanted.startsWith('-');
            if (!(row.traits & ReadOnly) && (number || typedNumber)) {
                expected = typedNumber && !minusDropped ? typedValue : shown;
                expected = (row.traits & Whole) ? std::round(expected) : expected;
                expected = std::clamp(expected, row.lo, row.hi);
            }
            // A window may take the left value on a timer of its own.
            WaitTimersFired(control);
            if (!(row.traits & Fitted))
                (void)QTest::qWaitFor(
                    [&] {
                        return std::abs(ReportedValue(row, control) - expected) <=
                               1e-9 * std::max(1.0, std::abs(expected));
                    },
                    qvtest::kWindowWaitMs);
            const double value = ReportedValue(row, control);
            if (!(row.traits & Fitted)) {
                EXPECT_DOUBLE_EQ(value, expected);
            }
            if (row.traits & ReadOnly) {
                // Arrows may show their value in another unit (the levels gamma); typing changed nothing.
                EXPECT_EQ(ShownText(control), textBefore);
            } else {
                const QString left = NumberPart(row, ShownText(control));
                EXPECT_DOUBLE_EQ(left.toDouble(), value) << "shown after leaving: " << ShownText(control).toStdString();
            }
            if (!row.unit.isEmpty()) {
                EXPECT_TRUE(ShownText(control).endsWith(row.unit)) << ShownText(control).toStdString();
            }
        }
    }

    void CheckAll(QWidget& window, const WindowRow& w)
    {
        for (const ControlRow& row : w.controls)
            Check(window, row);
    }

    // A dialog a menu item opens; `prepare` does what the user does in it
    // before the controls can be typed into.
    static Opener MenuDialog(const char* item, std::function<void(TypingTable&, QWidget&)> prepare = {})
    {
        return [item, prepare](TypingTable& t, const std::function<void(QWidget&)>& body) {
            qvtest::ScriptedDialogs dialogs;
            t.dialogs = &dialogs;
            qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(t.Main(), QString::fromLatin1(item)); },
                                   [&](QWidget& w) {
                                       // Some windows fill their controls on
                                       // a timer once they show.
                                       WaitTimersFired(&w);
                                       if (prepare)
                                           prepare(t, w);
                                       body(w);
                                   });
            t.dialogs = nullptr;
        };
    }
    // A side panel of the main window a menu item opens, left with its
    // cancel button.
    static Opener MenuPanel(const char* item, std::function<QAbstractButton*(TMainForm&)> cancel)
    {
        return [item, cancel](TypingTable& t, const std::function<void(QWidget&)>& body) {
            qvtest::ScriptedDialogs dialogs;
            t.dialogs = &dialogs;
            qvtest::ClickMenuItem(t.Main(), QString::fromLatin1(item));
            WaitUntil([&] { QAbstractButton* b = cancel(t.Main()); return b && b->isVisible(); }, "the panel");
            WaitTimersFired(&t.Main());
            body(t.Main());
            if (QAbstractButton* b = cancel(t.Main()); b && b->isVisible())
                qvtest::Click(b);
            t.dialogs = nullptr;
        };
    }
    // A dialog a button of an open window opens.
    static void ByButton(QAbstractButton* button, const std::function<void(QWidget&)>& body)
    {
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled()) << "button not reachable";
        qvtest::WithNextWindow([&] { qvtest::Click(button); }, body);
    }

    // A second photo of the test folder.
    QString OtherPhoto()
    {
        const QString path = dir.filePath(QStringLiteral("other.png"));
        if (!QFileInfo::exists(path)) {
            TIEBitmap bmp(300, 200);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x)
                    bmp.SetPixel(x, y, uint8_t(255 - x), uint8_t(y), 90);
            EXPECT_TRUE(SaveImageFile(path, bmp, TImageIOParams{}, nullptr));
        }
        return path;
    }

    qvtest::ScriptedDialogs* dialogs = nullptr;  // of the window being checked

    QTemporaryDir dir;
    QString photo;
    int checked = 0;
    std::set<const QWidget*> listed;  // the controls the rows found

private:
    QLocale m_locale;
};

// ---- the windows ----------------------------------------------------------------------

// The control in a member of the window's form.
template <typename Form, auto Field>
Finder Member()
{
    return [](QWidget& w) -> QWidget* { return As<Form>(w)->*Field; };
}

// The same, once the user has checked the box that makes it take values.
template <typename Form, auto Box, auto Field>
Finder CheckedMember()
{
    return [](QWidget& w) -> QWidget* {
        Check(As<Form>(w)->*Box);
        return As<Form>(w)->*Field;
    };
}

// The control in a member of a side panel of the main window.
template <typename Panel, auto Field>
Finder PanelMember()
{
    return [](QWidget& w) -> QWidget* { return Panel::Of(As<TMainForm>(w))->*Field; };
}

// A parameter of the effects window, shown once the category's mode is
// chosen in its list.
template <int Category, int Mode, auto Field>
Finder EffectPanelMember()
{
    return [](QWidget& w) -> QWidget* {
        ChooseItem(As<TFormEffect>(w)->Modes[Category], Mode);
        return As<TFormEffect>(w)->*Field;
    };
}

void JoinToMargins(TypingTable& t, QWidget& w)
{
    TFormJoinImages* f = As<TFormJoinImages>(w);
    TDialogAnswer two;
    two.result = mrOk;
    two.files = {t.photo, t.OtherPhoto()};
    t.dialogs->Answer(two);
    qvtest::Click(f->BtnAddImage);
    WaitUntil([f] { return f->NextButton->isEnabled(); }, "the photos added");
    WaitTimersFired(f);
    // On through the wizard to the margins.
    for (int i = 0; i < 4 && !f->FieldTop->isVisible(); ++i) {
        const int page = f->WizardPages->currentIndex();
        qvtest::Click(f->NextButton);
        WaitUntil([f, page] { return f->WizardPages->currentIndex() != page; }, "the next page");
        WaitTimersFired(f);
    }
}

TsVqSpinEdit* LensEdit(QWidget& w, int i) { return As<TFormCorrectionDllVardek>(w)->SpinEdits[size_t(i)]; }

TFormOpenRAW* Raw(QWidget& w) { return As<TFormOpenRAW>(w); }

TFormWatermark* Watermark(QWidget& w) { return As<TFormWatermark>(w); }

// Clicks the watermark window's button that leads to `page` and waits until
// the page shows and its preview is built.
void ToWatermarkPage(TFormWatermark* f, QAbstractButton* button, int page)
{
    qvtest::Click(button);
    WaitUntil([f, page] { return f->CurrentPage() == page; }, "the watermark page");
    WaitTimersFired(f);
}

// The tiled picture page, with a picture of the list making the tiles.
void ToTiledPicturePage(TypingTable& t, TFormWatermark* f)
{
    t.dialogs->File(t.OtherPhoto()).File(t.OtherPhoto());
    ToWatermarkPage(f, f->BtnImgSquare, 2);
    if (!f->EditOpacityImgSq->isEnabled() && f->ClipartListImgSq->count() > 1)
        DoubleClickRow(f->ClipartListImgSq, 1, [f] { return f->EditOpacityImgSq->isEnabled(); });
}

// The tiled text page with a text typed, its preview built.
void ToTiledTextPage(TFormWatermark* f)
{
    ToWatermarkPage(f, f->BtnTextSquare, 1);
    if (!f->EditDensityTxtSq->isEnabled())
        qvtest::TypeKeys(f->Txt, QStringLiteral("Sample 42"));
    WaitUntil([f] { return f->EditDensityTxtSq->isEnabled(); }, "the text's controls");
    WaitTimersFired(f);
}

TEditPanel* EditPanelOf(QWidget& w) { return TEditPanel::Of(dynamic_cast<TMainForm*>(&w)); }

TCardPanel* CardPanelOf(QWidget& w) { return TCardPanel::Of(dynamic_cast<TMainForm*>(&w)); }

const std::vector<WindowRow>& Windows()
{
    static const std::vector<WindowRow> windows = {
        {"Коррекция дисторсии",
         TypingTable::MenuDialog("LensCorrectionMI"),
         {
             {"SpinEditDistortion", [](QWidget& w) { return LensEdit(w, 0); }, -100, 100, "%", Negative},
             {"SpinEditVertical", [](QWidget& w) { return LensEdit(w, 1); }, -100, 100, "%", Negative},
             {"SpinEditHorizontal", [](QWidget& w) { return LensEdit(w, 2); }, -100, 100, "%", Negative},
             {"SpinEditAspect", [](QWidget& w) { return LensEdit(w, 3); }, -100, 100, "%", Negative},
             {"SpinEditAngle", [](QWidget& w) { return LensEdit(w, 4); }, -10, 10, "°", Negative},
         }},
        {"RAW",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             const QString dng = t.dir.filePath(QStringLiteral("shot.dng"));
             // A black level above 99 lets the black-level offset go below zero.
             rawtest::TDngSpec spec;
             spec.black = 128;
             ASSERT_TRUE(rawtest::WriteBayerDng(dng, spec));
             qvtest::ScriptedDialogs dialogs;
             dialogs.File(dng);
             qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(t.Main(), QStringLiteral("N68")); },
                                    [&](QWidget& w) {
                                        // The colour edits take values with the manual balance only.
                                        qvtest::Click(Raw(w)->RadioButtonWhiteBalanceManual);
                                        body(w);
                                    });
         },
         {
             {"SpinEditRed", Member<TFormOpenRAW, &TFormOpenRAW::SpinEditRed>(), 1, 300, ""},
             {"SpinEditGreen", Member<TFormOpenRAW, &TFormOpenRAW::SpinEditGreen>(), 1, 300, ""},
             {"SpinEditBlue", Member<TFormOpenRAW, &TFormOpenRAW::SpinEditBlue>(), 1, 300, ""},
             {"SpinEditGamma", Member<TFormOpenRAW, &TFormOpenRAW::SpinEditGamma>(), 1, 400, ""},
             {"SpinEditExpoShift", Member<TFormOpenRAW, &TFormOpenRAW::SpinEditExpoShift>(), -8, 12, "",
              Negative},
             {"SpinEditExpoPreserve", Member<TFormOpenRAW, &TFormOpenRAW::SpinEditExpoPreserve>(), 0, 100, ""},
             {"SpinEditBlackCommon (Другое)",
              [](QWidget& w) {
                  TFormOpenRAW* raw = Raw(w);
                  qvtest::Click(raw->SettingPageCtrl->tabBar(),
                                raw->SettingPageCtrl->tabBar()->tabRect(1).center());
                  return (QWidget*)raw->SpinEditBlackCommon;
              },
              -100, 100, "", Negative},
         }},
        {"Шаблоны открыток",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             qvtest::ScriptedDialogs dialogs;
             qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(t.Main(), QStringLiteral("N25")); },
                                    [](QWidget& select) { qvtest::Click(As<TSelectCard>(select)->btbtnOK); });
             TCardPanel* panel = CardPanelOf(t.Main());
             ASSERT_TRUE(panel && panel->SetCard->isVisible());
             body(t.Main());
             qvtest::Click(panel->Button33);
         },
         {
             {"EditRoteteCard", PanelMember<TCardPanel, &TCardPanel::EditRoteteCard>(), -180, 180, "",
              Negative | Fraction | Whole | Live,
              [](QWidget* c) {
                  return double(CardPanelOf(*c->window())->TrackBarRoteteCard->Position());
              }},
         }},
        {"Другой угол",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             qvtest::ClickMenuItem(t.Main(), QStringLiteral("N96"));
             TEditPanel* panel = EditPanelOf(t.Main());
             ASSERT_TRUE(panel && panel->Angle->isVisible());
             body(t.Main());
             qvtest::Click(panel->Button12);
         },
         {
             {"Angle", PanelMember<TEditPanel, &TEditPanel::Angle>(), -180, 180, "",
              Negative | Fraction | Whole,
              [](QWidget* c) { return double(EditPanelOf(*c->window())->ALV->Position()); }},
             {"AngleUpDown", PanelMember<TEditPanel, &TEditPanel::AngleUpDown>(), -180, 180, "",
              Negative},
         }},
        {"Изменение размера",
         TypingTable::MenuDialog("N89"),
         {
             {"PxW", Member<TRasm, &TRasm::PxW>(), 1, 15000, ""},
             // With the proportion kept, a side that takes the width past the
             // 15000 pixel cap is brought back with it (15000 high on a 4:3
             // photo is 11250): the box shows the value in use.
             {"PxH", Member<TRasm, &TRasm::PxH>(), 1, 15000, "", Fitted},
             // The print size is at least one pixel of the photo (0.03 cm at its 96 dpi),
             // and at most the print size of the 15000 pixel cap.
             {"SmW", Member<TRasm, &TRasm::SmW>(), 0.03, 15000, "", Fraction | Fitted},
             {"SmH", Member<TRasm, &TRasm::SmH>(), 0.03, 15000, "", Fraction | Fitted},
             {"SmDP", Member<TRasm, &TRasm::SmDP>(), 1, 1200, ""},
         }},
        {"Водяной знак: текст",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(t.Main(), QStringLiteral("WaterMakeMI")); },
                                    [&](QWidget& w) {
                                        ToWatermarkPage(Watermark(w), Watermark(w)->BtnTextSquare, 1);
                                        body(w);
                                    });
         },
         {
             {"EditDensityTxtSq", Member<TFormWatermark, &TFormWatermark::EditDensityTxtSq>(), 10, 100, "%",
              ReadOnly},
             {"EditOpacityTxtSq", Member<TFormWatermark, &TFormWatermark::EditOpacityTxtSq>(), 0, 100, "%"},
             {"EditAngle", Member<TFormWatermark, &TFormWatermark::EditAngle>(), -180, 180, "°", Negative},
             // As the text panel's: a number below 15 is not taken, and once
             // left the box shows the size in use again.
             {"FoSize", Member<TFormWatermark, &TFormWatermark::FoSize>(), 15, 999, "", Fitted,
              [](QWidget* c) { return double(Watermark(*c->window())->FoSizeValue()); }},
         }},
        {"Виньетирование",
         TypingTable::MenuDialog("VignetteMI"),
         {
             {"SpinEditTransp", Member<TFormVignette, &TFormVignette::SpinEditTransp>(), 0, 100, "%"},
             {"SpinEditDepth", Member<TFormVignette, &TFormVignette::SpinEditDepth>(), 1, 20, "%"},
             {"SpinEditBlur",
              CheckedMember<TFormVignette, &TFormVignette::CheckBoxBlurUse, &TFormVignette::SpinEditBlur>(),
              0, 100, "%"},
         }},
        {"Тонирование",
         TypingTable::MenuDialog("ToningMI"),
         {
             {"SpinEditOpaque", Member<TFormToning, &TFormToning::SpinEditOpaque>(), 0, 30, "%"},
             {"SpinEditSaturation",
              [](QWidget& w) {
                  TFormToning* f = As<TFormToning>(w);
                  if (f->PageCrtlSettings->currentIndex() != 1)
                      qvtest::Click(f->BitBtnOtherSettings);
                  WaitUntil([f] { return f->PageCrtlSettings->currentIndex() == 1; }, "the other settings");
                  return W(f->SpinEditSaturation);
              },
              -100, 100, "%", Negative},
             {"SpinEditContrast",
              [](QWidget& w) {
                  TFormToning* f = As<TFormToning>(w);
                  if (f->CheckBoxContrastAuto->isChecked())
                      qvtest::Click(f->CheckBoxContrastAuto);
                  return W(f->SpinEditContrast);
              },
              -100, 100, "%", Negative},
             {"SpinEditOpaque2", Member<TFormToning, &TFormToning::SpinEditOpaque2>(), 0, 30, "%"},
         }},
        {"Эффект миниатюры",
         TypingTable::MenuDialog("TShiftMI"),
         {
             {"FocusSEdit", Member<TFormBlurBg0, &TFormBlurBg0::FocusSEdit>(), 1, 100, "%"},
             {"AngleSedit", Member<TFormBlurBg0, &TFormBlurBg0::AngleSedit>(), -180, 180, "°", Negative},
             {"XSEdit", Member<TFormBlurBg0, &TFormBlurBg0::XSEdit>(), 0, 100, "%"},
             {"YSEdit", Member<TFormBlurBg0, &TFormBlurBg0::YSEdit>(), 0, 100, "%"},
         }},
        {"Сохранить для Интернет",
         TypingTable::MenuDialog("WebSaverMI"),
         {
             {"SpinEditPxWidth", Member<TFormWebSaver, &TFormWebSaver::SpinEditPxWidth>(), 1, 30000, ""},
             {"SpinEditPxHeight", Member<TFormWebSaver, &TFormWebSaver::SpinEditPxHeight>(), 1, 30000, ""},
             {"SpinEditPercent", Member<TFormWebSaver, &TFormWebSaver::SpinEditPercent>(), 1, 1000, "%"},
             {"SpinEditQuality",
              CheckedMember<TFormWebSaver, &TFormWebSaver::RBSettingsManual, &TFormWebSaver::SpinEditQuality>(),
              1, 100, "%"},
             {"SpinEditManualSmooth", Member<TFormWebSaver, &TFormWebSaver::SpinEditManualSmooth>(), 0, 100,
              "%"},
             {"SpinEditSizesKb",
              CheckedMember<TFormWebSaver, &TFormWebSaver::RBSettingsLimitSizes, &TFormWebSaver::SpinEditSizesKb>(),
              1, 9999, " КБ"},
         }},
        {"Качество JPEG",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             qvtest::ScriptedDialogs dialogs;
             dialogs.File(t.dir.filePath(QStringLiteral("saved.jpg")));
             qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(t.Main(), QStringLiteral("mnSaveAs")); }, body);
         },
         {
             {"JComp", Member<TJpegSimple, &TJpegSimple::JComp>(), 5, 100, ""},
         }},
        {"Новый проект",
         TypingTable::MenuDialog("mnFileNew"),
         {
             {"WI", Member<TTemplates, &TTemplates::WI>(), 20, 32000, ""},
             {"HE", Member<TTemplates, &TTemplates::HE>(), 20, 32000, ""},
             {"Resol", Member<TTemplates, &TTemplates::Resol>(), 1, 1600, ""},
         }},
        {"Уровни",
         TypingTable::MenuDialog("N140"),
         {
             {"updwnLevelsLowInput", Member<TLevelsMod, &TLevelsMod::updwnLevelsLowInput>(), 0, 255, "",
              ReadOnly},
             {"updwnLevelsGamma", Member<TLevelsMod, &TLevelsMod::updwnLevelsGamma>(), 1, 100, "",
              ReadOnly},
             {"edtLevelsGamma", Member<TLevelsMod, &TLevelsMod::edtLevelsGamma>(), 0.1, 9.99, "",
              ReadOnly},
             {"updwnLevelsHighInput", Member<TLevelsMod, &TLevelsMod::updwnLevelsHighInput>(), 0, 255,
              "", ReadOnly},
             {"updwnLevelsLowOutput", Member<TLevelsMod, &TLevelsMod::updwnLevelsLowOutput>(), 0, 255,
              "", ReadOnly},
             {"updwnLevelsHighOutput", Member<TLevelsMod, &TLevelsMod::updwnLevelsHighOutput>(), 0,
              255, "", ReadOnly},
         }},
        {"Добавить границы",
         TypingTable::MenuPanel("N113", [](TMainForm& f) { return (QAbstractButton*)TDecorPanels::Of(&f)->Button15; }),
         {
             {"Bord_up", PanelMember<TDecorPanels, &TDecorPanels::Bord_up>(), 0, 1000, ""},
             {"Bord_down", PanelMember<TDecorPanels, &TDecorPanels::Bord_down>(), 0, 1000, ""},
             {"Bord_left", PanelMember<TDecorPanels, &TDecorPanels::Bord_left>(), 0, 1000, ""},
             {"Bord_right", PanelMember<TDecorPanels, &TDecorPanels::Bord_right>(), 0, 1000,
              ""},
             {"Cont", PanelMember<TDecorPanels, &TDecorPanels::Cont>(), 0, 1000, ""},
         }},
        {"Кадрирование",
         TypingTable::MenuPanel("N87", [](TMainForm& f) { return (QAbstractButton*)TCropTool::Of(&f)->CropCancel; }),
         {
             // A size below the frame's smallest (50) is not applied: left,
             // the box shows the frame's size again.
             {"CropWidthEdit", Member<TMainForm, &TMainForm::CropWidthEdit>(), 0, 400, "", Fitted},
             {"CropHeightEdit", Member<TMainForm, &TMainForm::CropHeightEdit>(), 0, 300, "", Fitted},
         }},
        {"Фотомонтаж",
         TypingTable::MenuDialog("PhotomontageMI",
                                 [](TypingTable& t, QWidget& w) {
                                     // "Добавить слой" pops up its menu: a photo from a file.
                                     TFormMontage* f = As<TFormMontage>(w);
                                     t.dialogs->File(t.OtherPhoto());
                                     qvtest::Click(f->ButtonAddLayer1);
                                     ASSERT_TRUE(QTest::qWaitFor([f] { return f->OpenPopupMenu->isVisible(); }, 3000));
                                     QMenu* menu = f->OpenPopupMenu;
                                     const int layers = f->LBlLayersList->count();
                                     qvtest::Click(menu, menu->actionGeometry(menu->actions().first()).center());
                                     WaitUntil([f, layers] { return f->LBlLayersList->count() > layers; }, "the layer");
                                     WaitTimersFired(f);
                                 }),
         {
             {"SpinEditTransparency", Member<TFormMontage, &TFormMontage::SpinEditTransparency>(), 0, 100,
              "%"},
             {"SpinEditAngle",
              [](QWidget& w) {
                  // The angle is shown for a layer above the background: the
                  // one added is chosen in the list.
                  TFormMontage* f = As<TFormMontage>(w);
                  for (int row = 0; row < f->LBlLayersList->count() && !f->SpinEditAngle->isVisible(); ++row) {
                      QListWidget* list = f->LBlLayersList;
                      qvtest::Click(list->viewport(), list->visualItemRect(list->item(row)).center());
                      WaitTimersFired(f);
                  }
                  return W(f->SpinEditAngle);
              },
              -180, 180, "°", Negative},
         }},
        {"Печать",
         TypingTable::MenuDialog("mnPrint"),
         {
             {"CountPageEdit", Member<TPrintDlg, &TPrintDlg::CountPageEdit>(), 1, 99, ""},
             {"FieldLeft", Member<TPrintDlg, &TPrintDlg::FieldLeft>(), 0, 99999, ""},
             {"FieldTop", Member<TPrintDlg, &TPrintDlg::FieldTop>(), 0, 99999, ""},
             {"FieldRight", Member<TPrintDlg, &TPrintDlg::FieldRight>(), 0, 99999, ""},
             {"FieldBottom", Member<TPrintDlg, &TPrintDlg::FieldBottom>(), 0, 99999, ""},
             {"FieldOffsetH",
              [](QWidget& w) {
                  // The gaps between photos apply to a layout template.
                  TPrintDlg* f = As<TPrintDlg>(w);
                  ClickTab(f->FilesPageControl, f->FilesPageControl->count() - 1);
                  DoubleClickRow(f->CompEnMView, 1);  // the first is the empty page
                  return W(f->FieldOffsetH);
              },
              0, 999, ""},
             {"FieldOffsetV", Member<TPrintDlg, &TPrintDlg::FieldOffsetV>(), 0, 999, ""},
         }},
        {"Настройки менеджера отмены",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             TMainForm& f = t.Main();
             ClickTab(f.NavigationMacrosPC, f.NavigationMacrosPC->indexOf(f.Imagos));
             TypingTable::ByButton(f.findChild<QPushButton*>(QStringLiteral("BitBtnUndoSetting")), body);
         },
         {
             {"MaxSizeInMemoryMb", Member<TFormUndoSetting, &TFormUndoSetting::MaxSizeInMemoryMb>(), 0,
              2147483647, ""},
             {"MinFreePhisicalSizeInMemoryMb",
              Member<TFormUndoSetting, &TFormUndoSetting::MinFreePhisicalSizeInMemoryMb>(), 0, 2147483647, ""},
             {"MaxPercentOfSizeInMemory",
              Member<TFormUndoSetting, &TFormUndoSetting::MaxPercentOfSizeInMemory>(), 0, 100, ""},
             {"MinFreeSpaceOnDiskMb", Member<TFormUndoSetting, &TFormUndoSetting::MinFreeSpaceOnDiskMb>(), 0,
              2147483647, ""},
         }},
        {"Настройки коллажа",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(t.Main(), QStringLiteral("N191")); },
                                    [&](QWidget& w) {
                                        qvtest::Click(As<TAddSome>(w)->Button7);  // "Далее >>"
                                        WaitUntil([&w] { return As<TAddSome>(w)->Button5->isVisible(); },
                                                  "the collage's next page");
                                        TypingTable::ByButton(As<TAddSome>(w)->Button5, body);
                                    });
         },
         {
             {"CanvasPole", Member<TSetupCollage, &TSetupCollage::CanvasPole>(), 1, 150, ""},
             {"PhotoPole", Member<TSetupCollage, &TSetupCollage::PhotoPole>(), 1, 150, ""},
             {"PosAmp",
              CheckedMember<TSetupCollage, &TSetupCollage::RandPos, &TSetupCollage::PosAmp>(),
              1, 150, ""},
             {"AngleAmp",
              CheckedMember<TSetupCollage, &TSetupCollage::RandAngle, &TSetupCollage::AngleAmp>(),
              1, 100, ""},
         }},
        {"Базовые эффекты",
         TypingTable::MenuDialog("N104"),
         {
             {"BlurVal",
              EffectPanelMember<ecBasic, 3, &TFormEffect::BlurVal>(),
              2, 25, ""},
             {"NoiseLev",
              EffectPanelMember<ecBasic, 4, &TFormEffect::NoiseLev>(),
              2, 225, ""},
         }},
        {"Составные эффекты",
         TypingTable::MenuDialog("N168"),
         {
             {"MosEl",
              EffectPanelMember<ecComposite, 0, &TFormEffect::MosEl>(),
              1, 50, ""},
             {"MosCont", Member<TFormEffect, &TFormEffect::MosCont>(), 0, 10, ""},
         }},
        {"Настройки слайд-шоу",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             // The browser starts in the user's pictures folder: a photo there.
             const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
             QDir().mkpath(pictures);
             QFile::copy(t.photo, pictures + QStringLiteral("/photo.png"));
             qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(t.Main(), QStringLiteral("N75")); },
                                    [&](QWidget& w) {
                                        // The browser lists the open photo's folder first.
                                        EXPECT_TRUE(QTest::qWaitFor(
                                            [&] { return As<TForm1>(w)->ShowOpt->isEnabled(); }, 5000))
                                            << "the browser never listed the photo's folder";
                                        TypingTable::ByButton(As<TForm1>(w)->ShowOpt, body);
                                    });
         },
         {
             {"SeTime", Member<TSlideOpt, &TSlideOpt::SeTime>(), 1, 100, ""},
         }},
        {"Добавить надпись",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             // The style gallery shows first; its OK goes on to the panel.
             qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(t.Main(), QStringLiteral("N76")); },
                                    [](QWidget& gallery) {
                                        qvtest::Click(As<TFormGalleryCategory>(gallery)->ButtonOK);
                                    });
             WaitUntil([&] { TTextPanel* p = TTextPanel::Of(&t.Main()); return p && p->FoSize->isVisible(); },
                       "the text panel");
             WaitTimersFired(&t.Main());
             body(t.Main());
         },
         {
             // The smallest size is 15: a smaller number typed is not taken, and
             // once left the box shows the size in use again.
             {"FoSize", PanelMember<TTextPanel, &TTextPanel::FoSize>(), 15, 999, "", Fitted,
              [](QWidget* c) {
                  // The height the caption is drawn with.
                  TTextPanel* p = TTextPanel::Of(As<TMainForm>(*c->window()));
                  return p->TextLayer() ? p->TextLayer()->Text.FontHeight()
                                        : std::numeric_limits<double>::quiet_NaN();
              }},
         }},
        {"Цвет надписи водяного знака",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(t.Main(), QStringLiteral("WaterMakeMI")); },
                                    [&](QWidget& w) {
                                        ToWatermarkPage(Watermark(w), Watermark(w)->BtnTextSquare, 1);
                                        TypingTable::ByButton(Watermark(w)->FoColo, body);
                                    });
         },
         {
             {"EditH", Member<TFormQovColorDialog, &TFormQovColorDialog::EditH>(), 0, 359, "", 0,
              [](QWidget* c) { return double(As<TFormQovColorDialog>(*c->window())->Hue()); }},
             {"EditS", Member<TFormQovColorDialog, &TFormQovColorDialog::EditS>(), 0, 100, "", 0,
              [](QWidget* c) { return double(As<TFormQovColorDialog>(*c->window())->Saturation()); }},
             {"EditB", Member<TFormQovColorDialog, &TFormQovColorDialog::EditB>(), 0, 100, "", 0,
              [](QWidget* c) { return double(As<TFormQovColorDialog>(*c->window())->Brightness()); }},
             {"EditRed", Member<TFormQovColorDialog, &TFormQovColorDialog::EditRed>(), 0, 255, "", 0,
              [](QWidget* c) { return double(As<TFormQovColorDialog>(*c->window())->CurrentColor().red()); }},
             {"EditGreen", Member<TFormQovColorDialog, &TFormQovColorDialog::EditGreen>(), 0, 255, "", 0,
              [](QWidget* c) { return double(As<TFormQovColorDialog>(*c->window())->CurrentColor().green()); }},
             {"EditBlue", Member<TFormQovColorDialog, &TFormQovColorDialog::EditBlue>(), 0, 255, "", 0,
              [](QWidget* c) { return double(As<TFormQovColorDialog>(*c->window())->CurrentColor().blue()); }},
         }},
        {"Водяной знак: картинка на всю площадь",
         TypingTable::MenuDialog("WaterMakeMI",
                                 [](TypingTable& t, QWidget& w) { ToTiledPicturePage(t, Watermark(w)); }),
         {
             {"EditSizeImg", Member<TFormWatermark, &TFormWatermark::EditSizeImg>(), 10, 100, "%", ReadOnly},
             {"EditDensityImg", Member<TFormWatermark, &TFormWatermark::EditDensityImg>(), 10, 100, "%", ReadOnly},
             {"EditOpacityImgSq", Member<TFormWatermark, &TFormWatermark::EditOpacityImgSq>(), 0, 100, "%"},
             {"EditAngleImgSq", Member<TFormWatermark, &TFormWatermark::EditAngleImgSq>(), -180, 180, "°", Negative},
         }},
        {"Водяной знак: картинка на фото",
         TypingTable::MenuDialog("WaterMakeMI",
                                 [](TypingTable& t, QWidget& w) {
                                     TFormWatermark* f = Watermark(w);
                                     ToWatermarkPage(f, f->BtnImgOne, 3);
                                     // The list's first row adds a picture from a file;
                                     // the picture's row puts it on the photo.
                                     t.dialogs->File(t.OtherPhoto());
                                     const int pictures = f->ClipartList->count();
                                     DoubleClickRow(f->ClipartList, 0,
                                                    [f, pictures] { return f->ClipartList->count() > pictures; });
                                     DoubleClickRow(f->ClipartList, f->ClipartList->count() - 1,
                                                    [f] { return f->EditOpacityImgOnce->isEnabled(); });
                                 }),
         {
             {"EditOpacityImgOnce", Member<TFormWatermark, &TFormWatermark::EditOpacityImgOnce>(), 0, 100, "%"},
             {"EditOnce", Member<TFormWatermark, &TFormWatermark::EditOnce>(), -180, 180, "°", Negative},
         }},
        {"Пакетная обработка",
         TypingTable::MenuDialog("N189"),
         {
             {"JQ", [](QWidget& w) { return W(w.findChild<TBatchPage*>()->JQ); }, 10, 100, ""},
             {"BWD",
              [](QWidget& w) {
                  TBatchPage* b = w.findChild<TBatchPage*>();
                  Check(b->ResEn);
                  Check(b->ALW);
                  return W(b->BWD);
              },
              1, 15000, ""},
             {"BHT",
              [](QWidget& w) {
                  TBatchPage* b = w.findChild<TBatchPage*>();
                  Check(b->ALH);
                  return W(b->BHT);
              },
              1, 15000, ""},
         }},
        {"Соединение фотографий: поля",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             // The main menu has no item for joining (the Part's
             // "Соединить фотографии"): the function catalogue's button
             // "Соединить фото" opens it.
             qvtest::ScriptedDialogs dialogs;
             t.dialogs = &dialogs;
             WithWindowOf<TFormJoinImages>(
                 [&] {
                     qvtest::WithNextWindow(
                         [&] { qvtest::ClickMenuItem(t.Main(), QStringLiteral("CatalogOfFunctionsMI")); },
                         [](QWidget& catalogue) {
                             auto* f = As<TFormPhotoEffects>(catalogue);
                             qvtest::Click(f->findChild<QPushButton*>(QStringLiteral("ButtonNext1")));
                             WaitUntil([f] { return f->ButtonOfTag(36) && f->ButtonOfTag(36)->isVisible(); },
                                       "the catalogue's next page");
                             qvtest::Click(f->ButtonOfTag(36));
                         });
                 },
                 [&](QWidget& w) {
                     JoinToMargins(t, w);
                     body(w);
                 });
             t.dialogs = nullptr;
         },
         {
             {"FieldTop", Member<TFormJoinImages, &TFormJoinImages::FieldTop>(), 0, 10, "%"},
             {"FieldBottom", Member<TFormJoinImages, &TFormJoinImages::FieldBottom>(), 0, 10, "%"},
             {"FieldLeft", Member<TFormJoinImages, &TFormJoinImages::FieldLeft>(), 0, 10, "%"},
             {"FieldRight", Member<TFormJoinImages, &TFormJoinImages::FieldRight>(), 0, 10, "%"},
             {"FieldOffsetAll", Member<TFormJoinImages, &TFormJoinImages::FieldOffsetAll>(), 0, 10, "%"},
             {"FieldOffsetSoftAll",
              CheckedMember<TFormJoinImages, &TFormJoinImages::OffsetSoftUse, &TFormJoinImages::FieldOffsetSoftAll>(),
              1, 50, "%"},
         }},
        {"Печать: поля и отступы",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             TypingTable::MenuDialog("mnPrint", [&](TypingTable&, QWidget& w) {
                 TPrintDlg* f = As<TPrintDlg>(w);
                 ClickTab(f->FilesPageControl, f->FilesPageControl->count() - 1);
                 DoubleClickRow(f->CompEnMView, 1);
                 // In a narrow window the margins move to a dialog of their
                 // own, behind a button; the user narrows the window.
                 w.resize(w.minimumSizeHint().width(), w.height());
                 WaitUntil([f] { return f->FieldsShowBtn->isVisible(); }, "the margins button");
                 TypingTable::ByButton(f->FieldsShowBtn, body);
             })(t, [](QWidget&) {});
         },
         {
             {"FieldLeft", Member<TFieldsOffsetsDlg, &TFieldsOffsetsDlg::FieldLeft>(), 0, 99999, ""},
             {"FieldTop", Member<TFieldsOffsetsDlg, &TFieldsOffsetsDlg::FieldTop>(), 0, 99999, ""},
             {"FieldRight", Member<TFieldsOffsetsDlg, &TFieldsOffsetsDlg::FieldRight>(), 0, 99999, ""},
             {"FieldBottom", Member<TFieldsOffsetsDlg, &TFieldsOffsetsDlg::FieldBottom>(), 0, 99999, ""},
             {"FieldOffsetH", Member<TFieldsOffsetsDlg, &TFieldsOffsetsDlg::FieldOffsetH>(), 0, 999, ""},
             {"FieldOffsetV", Member<TFieldsOffsetsDlg, &TFieldsOffsetsDlg::FieldOffsetV>(), 0, 999, ""},
         }},
        {"Календарь: мастер",
         TypingTable::MenuDialog("N188",
                                 [](TypingTable&, QWidget& w) { ClickTab(As<TTemplas>(w)->TeTabs, 1); }),
         {
             {"YearBase", Member<TTemplas, &TTemplas::YearBase>(), 0, 9999, ""},
         }},
        {"Календарь: панель",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             qvtest::ScriptedDialogs dialogs;
             qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(t.Main(), QStringLiteral("N188")); },
                                    [](QWidget& w) { FinishCalendarWizard(w); });
             TCalendarPanel* panel = TCalendarPanel::Of(&t.Main());
             ASSERT_TRUE(panel && QTest::qWaitFor([panel] { return panel->CalendarPan->isVisible(); }, 10000));
             WaitTimersFired(&t.Main());  // the calendar is made on a timer
             body(t.Main());
             qvtest::Click(panel->Button41);
         },
         {
             {"YearBase",
              [](QWidget& w) {
                  TCalendarPanel* p = TCalendarPanel::Of(As<TMainForm>(w));
                  ClickTab(p->PageControl1, 0);
                  return W(p->YearBase);
              },
              0, 9999, ""},
             {"BetweenMonthHor",
              [](QWidget& w) {
                  TCalendarPanel* p = TCalendarPanel::Of(As<TMainForm>(w));
                  ClickTab(p->PageControl1, 2);
                  return W(p->BetweenMonthHor);
              },
              0, 20, ""},
             {"OtstupCalendar", PanelMember<TCalendarPanel, &TCalendarPanel::OtstupCalendar>(), 0,
              20, ""},
         }},
        {"Календарь: выбор рамки",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             qvtest::ScriptedDialogs dialogs;
             qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(t.Main(), QStringLiteral("N188")); },
                                    [](QWidget& w) { FinishCalendarWizard(w); });
             TCalendarPanel* panel = TCalendarPanel::Of(&t.Main());
             ASSERT_TRUE(panel && QTest::qWaitFor([panel] { return panel->CalendarPan->isVisible(); }, 10000));
             ClickTab(panel->PageControl1, panel->PageControl1->indexOf(panel->PhotoPage));
             Check(panel->PhotoPage->AutoPhoto);
             Check(panel->PhotoPage->DFrame);
             TypingTable::ByButton(panel->PhotoPage->AddDFrame, body);
             qvtest::Click(panel->Button41);
         },
         {
             {"Dal", Member<TFrama, &TFrama::Dal>(), 2, 35, ""},
         }},
    };
    return windows;
}

// The boxes for numbers a user sees in the window now (for the main
// window, in its side column: the open panel): spin boxes and spin edits,
// shown and enabled.
std::vector<const QWidget*> NumberBoxesShown(QWidget& window)
{
    QWidget* where = &window;
    if (auto* f = dynamic_cast<TMainForm*>(&window))
        where = f->ScrollBox1;
    std::vector<const QWidget*> boxes;
    if (!where)
        return boxes;
    for (QWidget* c : where->findChildren<QWidget*>()) {
        const bool number = (qobject_cast<QAbstractSpinBox*>(c) && !qobject_cast<QDateTimeEdit*>(c)) ||
                            dynamic_cast<TsBaseSpinEdit*>(c);
        if (number && c->isVisible() && c->isEnabled() && c->width() > 0 && c->height() > 0)
            boxes.push_back(c);
    }
    return boxes;
}

class TypingTableWindows : public TypingTable, public ::testing::WithParamInterface<int> {};

TEST_P(TypingTableWindows, TypedValuesStayAndAreClampedOnLeaving)
{
    const WindowRow& w = Windows()[size_t(GetParam())];
    SCOPED_TRACE(w.name);
    w.open(*this, [&](QWidget& window) {
        // The table against the window as shown: every number box in sight
        // when it opens, and when the rows are done (on the page the last row
        // turned to), is a control of the table.
        const std::vector<const QWidget*> atOpening = NumberBoxesShown(window);
        CheckAll(window, w);
        std::vector<const QWidget*> shown = NumberBoxesShown(window);
        shown.insert(shown.end(), atOpening.begin(), atOpening.end());
        QStringList missing;
        for (const QWidget* box : shown)
            if (!listed.count(box))
                missing << box->objectName() + QLatin1Char('(') + QString::fromLatin1(box->metaObject()->className()) +
                               QLatin1Char(' ') + box->accessibleName() + QLatin1Char(')');
        missing.removeDuplicates();
        EXPECT_TRUE(missing.isEmpty()) << "number boxes shown but not in the table: "
                                       << missing.join(QLatin1Char(' ')).toStdString();
    });
    EXPECT_EQ(checked, int(w.controls.size())) << "controls of the window not reached";
}

INSTANTIATE_TEST_SUITE_P(Windows, TypingTableWindows, ::testing::Range(0, int(Windows().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "W%d", info.param);
                             return std::string(name);
                         });

// The table itself: every window once, each with controls; every control
// once in its window, found by a finder, with a range that holds values.
// The list is printed too, to show what the table covers. The table is
// checked against the windows as shown by the test of each window above
// (every number box in sight is a row; each row's range is its box's, as
// the box clamps a typed value past either end to the row's end): that needs
// the window open, which this check of the table alone does not do.
TEST(TypingTableList, EveryWindowAndControlIsListedOnceWithARange)
{
    std::set<std::string> windows;
    int count = 0;
    for (const WindowRow& w : Windows()) {
        EXPECT_TRUE(windows.insert(w.name).second) << "window listed twice: " << w.name;
        EXPECT_TRUE(bool(w.open)) << w.name;
        EXPECT_FALSE(w.controls.empty()) << "no controls for " << w.name;
        std::set<std::string> names;
        for (const ControlRow& c : w.controls) {
            EXPECT_TRUE(names.insert(c.name).second) << w.name << ": control listed twice: " << c.name;
            EXPECT_TRUE(bool(c.find)) << w.name << ": " << c.name;
            EXPECT_LT(c.lo, c.hi) << w.name << ": " << c.name;
            std::printf("%s %s\n", qPrintable(QString::fromUtf8(w.name).leftJustified(40)), c.name);
            ++count;
        }
    }
    std::printf("%d numeric controls in %d windows\n", count, int(Windows().size()));
}

// The lens dialog previews a typed number at once and nothing for a lone
// "-"; the preview leaves the digits being typed in place; Enter applies the
// typed angle, clamped into its range, not the preview before it.
TEST_F(TypingTable, LensPreviewsTypedNumbersAndEnterAppliesThem)
{
    std::vector<float> angles;
    const TFormCorrectionDllVardek::TGeometryFunction geometry = TFormCorrectionDllVardek::GeometryFunction();
    TFormCorrectionDllVardek::GeometryFunction() = [&](int w, int h, const uint32_t* bits, int* nw, int* nh, int d,
                                                       int v, int hz, int a, float angle, bool fh, bool fv, bool crop) {
        angles.push_back(angle);
        return geometry(w, h, bits, nw, nh, d, v, hz, a, angle, fh, fv, crop);
    };
    auto restore = qScopeGuard([&] { TFormCorrectionDllVardek::GeometryFunction() = geometry; });

    bool closed = false;
    qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(Main(), QStringLiteral("LensCorrectionMI")); },
                           [&](QWidget& w) {
                               TsVqSpinEdit* angle = LensEdit(w, TFormCorrectionDllVardek::kAngle);
                               ASSERT_TRUE(QTest::qWaitFor([&] { return !angles.empty(); }, 3000));
                               const size_t opened = angles.size();
                               qvtest::TypeKeys(angle, QStringLiteral("-"));
                               // A preview waits on the dialog's timer: once it is idle, none came.
                               auto* lens = dynamic_cast<TFormCorrectionDllVardek*>(&w);
                               ASSERT_TRUE(lens);
                               ASSERT_TRUE(QTest::qWaitFor([&] { return !lens->TimerCorrect->isActive(); }, 5000));
                               EXPECT_EQ(angles.size(), opened) << "a lone minus previewed";
                               EXPECT_EQ(angle->text(), QStringLiteral("-°"));
                               qvtest::TypeKeys(angle, QStringLiteral("4"), false);
                               ASSERT_TRUE(QTest::qWaitFor([&] { return angles.size() > opened; }, 3000));
                               EXPECT_EQ(angles.back(), -4.0f);
                               EXPECT_EQ(angle->text(), QStringLiteral("-4°"));
                               qvtest::TypeKeys(angle, QStringLiteral("0"), false);
                               EXPECT_EQ(angle->text(), QStringLiteral("-40°"));
                               QPointer<QWidget> window(&w);
                               ASSERT_TRUE(QTest::qWaitFor([&] { return lens->ButtonOK->isEnabled(); }, 5000));
                               // Enter in a number box takes its value and presses the
                               // dialog's default button, which applies it.
                               qvtest::PressKey(angle, Qt::Key_Return);
                               closed = QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 3000);
                               if (window) {
                                   EXPECT_EQ(angle->text(), QStringLiteral("-10°"));
                               }
                           });
    EXPECT_TRUE(closed) << "Enter did not press the default button";
    ASSERT_FALSE(angles.empty());
    EXPECT_EQ(angles.back(), -10.0f);
}

// The watermark's tenths boxes (the tiled text's density, the tiled
// picture's size and density) refuse typing; their arrows, the Up and Down
// keys and the wheel step them by ten, and their slider follows.
// The text size box of the tiled text page: a size typed before the text is
// the one the text is drawn with, and a number below the smallest size
// ("0"; other digits complete to a listed size) is not taken: once the box
// is left it shows the size in use.
TEST_F(TypingTable, WatermarkTextSizeBoxShowsTheSizeInUse)
{
    TypingTable::MenuDialog("WaterMakeMI", [&](TypingTable&, QWidget& w) {
        TFormWatermark* f = Watermark(w);
        ToWatermarkPage(f, f->BtnTextSquare, 1);
        qvtest::TypeKeys(f->FoSize, QStringLiteral("60"));
        qvtest::PressKey(f->FoSize, Qt::Key_Tab);
        ToTiledTextPage(f);
        EXPECT_EQ(f->FoSizeValue(), 60) << "a size typed before the text";
        for (const int key : {Qt::Key_Tab, Qt::Key_Return}) {
            SCOPED_TRACE(key == Qt::Key_Tab ? "left with Tab" : "left with Enter");
            qvtest::TypeKeys(f->FoSize, QStringLiteral("0"));
            qvtest::PressKey(f->FoSize, key);
            WaitTimersFired(f);
            EXPECT_EQ(f->FoSizeValue(), 60);
            EXPECT_EQ(f->FoSize->currentText(), QStringLiteral("60"));
        }
    })(*this, [](QWidget&) {});
}

TEST_F(TypingTable, WatermarkTenthsBoxesStepByTen)
{
    struct Box {
        const char* name;
        TsVqSpinEdit* TFormWatermark::*edit;
        TSlimTrackBar* TFormWatermark::*slider;
    };
    const auto stepAll = [](TFormWatermark* f, const Box& b) {
        SCOPED_TRACE(b.name);
        TsVqSpinEdit* edit = f->*b.edit;
        TSlimTrackBar* slider = f->*b.slider;
        ASSERT_TRUE(edit->isVisible() && edit->isEnabled());
        const int start = slider->Position();
        ASSERT_LT(start, 9);
        ASSERT_EQ(edit->text(), QString::number(start * 10) + QStringLiteral("%"));
        // Once the window's timers fired nothing further can change the box:
        // a step shows, and a refused key shows nothing, for good.
        const auto expectAt = [&](int position, const char* how) {
            WaitTimersFired(f);
            EXPECT_EQ(edit->text(), QString::number(position * 10) + QStringLiteral("%")) << how;
            EXPECT_EQ(slider->Position(), position) << how;
        };
        qvtest::Click(edit->UpButton());
        expectAt(start + 1, "up arrow");
        qvtest::Click(edit->DownButton());
        expectAt(start, "down arrow");
        qvtest::PressKey(edit, Qt::Key_Up);
        expectAt(start + 1, "Up key");
        qvtest::PressKey(edit, Qt::Key_Down);
        expectAt(start, "Down key");
        const QPoint at = edit->rect().center();
        QWheelEvent up(at, edit->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit, &up);
        expectAt(start + 1, "wheel");
        qvtest::TypeKeys(edit, QStringLiteral("7"));
        expectAt(start + 1, "typed 7");
        qvtest::PressKey(edit, Qt::Key_Tab);
        qvtest::Click(slider, QPoint(slider->width() - 2, slider->height() / 2));
        WaitTimersFired(f);
        EXPECT_EQ(edit->text(), QString::number(slider->Position() * 10) + QStringLiteral("%")) << "slider moved";
    };
    TypingTable::MenuDialog("WaterMakeMI", [&](TypingTable& t, QWidget& w) {
        TFormWatermark* f = Watermark(w);
        ToTiledTextPage(f);
        stepAll(f, {"EditDensityTxtSq", &TFormWatermark::EditDensityTxtSq, &TFormWatermark::TrackBarDensity});
        ToWatermarkPage(f, f->BackButton, 0);
        ToTiledPicturePage(t, f);
        stepAll(f, {"EditSizeImg", &TFormWatermark::EditSizeImg, &TFormWatermark::TrackBarSizeImg});
        stepAll(f, {"EditDensityImg", &TFormWatermark::EditDensityImg, &TFormWatermark::TrackBarDensityImg});
    })(*this, [](QWidget&) {});
}

// The tiled watermark pages show their text and pictures over the photo
// only, as they will be applied: the grey margins around it stay clear.
TEST_F(TypingTable, TiledWatermarkPreviewsStayInsideThePhoto)
{
    const auto marginsClear = [](TImgView32* view, const char* page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(view->isVisible());
        // The preview built, and its paint on the screen.
        WaitTimersFired(view);
        const QImage shot = qvtest::WaitScreenStill(view->viewport());
        const QRect photo = QRectF(view->BitmapToViewport(QPointF(0, 0)),
                                   view->BitmapToViewport(QPointF(view->Bitmap().Width(), view->Bitmap().Height())))
                                .toAlignedRect()
                                .adjusted(-1, -1, 1, 1);
        ASSERT_LT(photo.width() * photo.height(), shot.width() * shot.height()) << "no margins to look at";
        const QRgb grey = view->Background().rgb();
        int drawn = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb c = shot.pixel(x, y);
                if (!photo.contains(x, y) && (std::abs(qRed(c) - qRed(grey)) > 2 || std::abs(qGreen(c) - qGreen(grey)) > 2 ||
                                              std::abs(qBlue(c) - qBlue(grey)) > 2))
                    ++drawn;
            }
        EXPECT_EQ(drawn, 0) << "pixels drawn on the margins";
    };
    TypingTable::MenuDialog("WaterMakeMI", [&](TypingTable& t, QWidget& w) {
        TFormWatermark* f = Watermark(w);
        ToWatermarkPage(f, f->BtnTextSquare, 1);
        qvtest::TypeKeys(f->Txt, QStringLiteral("Sample 42"));
        WaitUntil([f] { return f->EditDensityTxtSq->isEnabled(); }, "the text's controls");
        marginsClear(f->ImgView, "text over the whole photo");
        ToWatermarkPage(f, f->BackButton, 0);
        ToTiledPicturePage(t, f);
        marginsClear(f->ImgViewImg, "picture over the whole photo");
    })(*this, [](QWidget&) {});
}

// The rotation angle keeps what is typed while it stands for the angle
// taken, turns by whole degrees, and shows the angle in use once Enter is
// pressed.
TEST_F(TypingTable, RotationAngleIsTidiedByEnter)
{
    qvtest::ClickMenuItem(Main(), QStringLiteral("N96"));
    TEditPanel* panel = EditPanelOf(Main());
    ASSERT_TRUE(panel && panel->Angle->isVisible());
    struct Case {
        const char* typed;
        const char* whileTyping;  // the angle taken, or what is typed while it stands for it
        int angle;
        const char* shown;
    };
    // Letters are refused; a fraction or a number beyond the range shows the
    // angle taken from it at once.
    const Case cases[] = {{"3,5", "4", 4, "4"},       {"-2.4", "-2", -2, "-2"}, {"200", "180", 180, "180"},
                          {"2x5a0", "180", 180, "180"}, {"-", "-", 180, "180"},  {"25", "25", 25, "25"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        qvtest::TypeKeys(panel->Angle, QString::fromLatin1(c.typed));
        EXPECT_EQ(panel->Angle->text(), QString::fromLatin1(c.whileTyping));
        EXPECT_EQ(panel->ALV->Position(), c.angle);
        qvtest::PressKey(panel->Angle, Qt::Key_Return);
        EXPECT_EQ(panel->Angle->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(panel->AngleUpDown->value(), c.angle);
    }
    qvtest::Click(panel->Button12);
}

}  // namespace
