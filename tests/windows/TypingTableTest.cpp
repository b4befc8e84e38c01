// Typing into the numeric controls of the program, key by key, as a user
// does: every spin edit, spin box and value box of every window is reached
// through the menu item and buttons a user presses, given a value one key at
// a time and then left with Tab. What was typed stays on screen while typing
// (a control may refuse a key that can never give a value in its range), and
// once left the control reports the typed value, clamped into its range, and
// shows it; a lone "-" changes nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "compositions/postcards/CardPanel.h"
#include "compositions/postcards/TSelectCard.h"
#include "corrections/TEditPanel.h"
#include "corrections/lens/TFormCorrectionDllVardek.h"
#include "corrections/resize/TRasm.h"
#include "document/raw/TFormOpenRAW.h"
#include "platform/imagesuite/ImageIO.h"
#include "raw/BayerDng.h"
#include "shell/controls/TrackBar.h"
#include "shell/controls/VqSpinEdit.h"
#include "shell/userdata/FirstCopyData.h"
#include "support/MainFormFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowDriver.h"
#include "text/watermark/TFormWatermark.h"

namespace {

// What a control accepts besides positive whole numbers.
enum Trait : unsigned {
    Negative = 1,  // values below zero: "-", "-4", "-40" are typed
    Fraction = 2,  // a decimal part, typed with a point or a comma
    Whole = 4,     // with Fraction: the value is kept in whole units (rounded)
    ReadOnly = 8,  // shows a value that only its arrows or a slider change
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
    ADD_FAILURE() << row.name << ": no reader for this control";
    return std::numeric_limits<double>::quiet_NaN();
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

QStringList Inputs(const ControlRow& row)
{
    if (row.traits & ReadOnly)
        return {QStringLiteral("45")};
    QStringList inputs{QStringLiteral("45")};
    if (!row.unit.isEmpty())
        inputs << QStringLiteral("50");
    if (row.traits & Negative)
        inputs << QStringLiteral("-") << QStringLiteral("-4") << QStringLiteral("-40");
    if (row.traits & Fraction)
        inputs << QStringLiteral("3.5") << QStringLiteral("3,5");
    return inputs;
}

class TypingTable : public qvtest::MainFormFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        // The Russian interface writes decimals with a comma; people type
        // either.
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        qvtest::PrepareProgramRun();
        // The data a first start copies into the user's folder.
        TFirstCopyData copy;
        for (const char* folder : {"/Cards/"})
            copy.CheckAndCopy(QString::fromLatin1(folder));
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
                if (inRange)
                    EXPECT_EQ(typed, wanted) << "shown while typing: " << ShownText(control).toStdString();
                else
                    EXPECT_TRUE(!typed.isEmpty() && wanted.startsWith(typed))
                        << "shown while typing: " << ShownText(control).toStdString();
            }
            // Leave the control as a user does, with Tab.
            qvtest::PressKey(control, Qt::Key_Tab);
            qvtest::Settle(20);
            const double value = ReportedValue(row, control);
            double expected = before;
            bool number = false;
            const double shown = typed.toDouble(&number);
            if (!(row.traits & ReadOnly) && number) {
                expected = (row.traits & Whole) ? std::round(shown) : shown;
                expected = std::clamp(expected, row.lo, row.hi);
            }
            EXPECT_DOUBLE_EQ(value, expected);
            const QString left = NumberPart(row, ShownText(control));
            EXPECT_DOUBLE_EQ(left.toDouble(), value) << "shown after leaving: " << ShownText(control).toStdString();
            if (!row.unit.isEmpty())
                EXPECT_TRUE(ShownText(control).endsWith(row.unit)) << ShownText(control).toStdString();
        }
    }

    void CheckAll(QWidget& window, const WindowRow& w)
    {
        for (const ControlRow& row : w.controls)
            Check(window, row);
    }

    // A dialog a menu item opens.
    static Opener MenuDialog(const char* item)
    {
        return [item](TypingTable& t, const std::function<void(QWidget&)>& body) {
            qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(t.Main(), QString::fromLatin1(item)); }, body);
        };
    }

    QTemporaryDir dir;
    QString photo;
    int checked = 0;

private:
    QLocale m_locale;
};

// ---- the windows ----------------------------------------------------------------------

TsVqSpinEdit* LensEdit(QWidget& w, int i) { return As<TFormCorrectionDllVardek>(w)->SpinEdits[size_t(i)]; }

TFormOpenRAW* Raw(QWidget& w) { return As<TFormOpenRAW>(w); }

TFormWatermark* Watermark(QWidget& w) { return As<TFormWatermark>(w); }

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
             {"SpinEditRed", [](QWidget& w) { return (QWidget*)Raw(w)->SpinEditRed; }, 1, 300, ""},
             {"SpinEditGreen", [](QWidget& w) { return (QWidget*)Raw(w)->SpinEditGreen; }, 1, 300, ""},
             {"SpinEditBlue", [](QWidget& w) { return (QWidget*)Raw(w)->SpinEditBlue; }, 1, 300, ""},
             {"SpinEditGamma", [](QWidget& w) { return (QWidget*)Raw(w)->SpinEditGamma; }, 1, 400, ""},
             {"SpinEditExpoShift", [](QWidget& w) { return (QWidget*)Raw(w)->SpinEditExpoShift; }, -8, 12, "",
              Negative},
             {"SpinEditExpoPreserve", [](QWidget& w) { return (QWidget*)Raw(w)->SpinEditExpoPreserve; }, 0, 100, ""},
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
             {"EditRoteteCard", [](QWidget& w) { return (QWidget*)CardPanelOf(w)->EditRoteteCard; }, -180, 180, "",
              Negative | Fraction | Whole,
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
             {"Angle", [](QWidget& w) { return (QWidget*)EditPanelOf(w)->Angle; }, -180, 180, "",
              Negative | Fraction | Whole,
              [](QWidget* c) { return double(EditPanelOf(*c->window())->ALV->Position()); }},
             {"AngleUpDown", [](QWidget& w) { return (QWidget*)EditPanelOf(w)->AngleUpDown; }, -180, 180, "",
              Negative},
         }},
        {"Изменение размера",
         TypingTable::MenuDialog("N89"),
         {
             {"PxW", [](QWidget& w) { return (QWidget*)As<TRasm>(w)->PxW; }, 1, 15000, ""},
             {"PxH", [](QWidget& w) { return (QWidget*)As<TRasm>(w)->PxH; }, 1, 15000, ""},
             {"SmW", [](QWidget& w) { return (QWidget*)As<TRasm>(w)->SmW; }, 0.01, 15000, "", Fraction},
             {"SmH", [](QWidget& w) { return (QWidget*)As<TRasm>(w)->SmH; }, 0.01, 15000, "", Fraction},
             {"SmDP", [](QWidget& w) { return (QWidget*)As<TRasm>(w)->SmDP; }, 1, 1200, ""},
         }},
        {"Водяной знак: текст",
         [](TypingTable& t, const std::function<void(QWidget&)>& body) {
             qvtest::WithNextWindow([&] { qvtest::ClickMenuItem(t.Main(), QStringLiteral("WaterMakeMI")); },
                                    [&](QWidget& w) {
                                        qvtest::Click(Watermark(w)->BtnTextSquare);
                                        qvtest::Settle();
                                        body(w);
                                    });
         },
         {
             {"EditDensityTxtSq", [](QWidget& w) { return (QWidget*)Watermark(w)->EditDensityTxtSq; }, 10, 100, "%",
              ReadOnly},
             {"EditOpacityTxtSq", [](QWidget& w) { return (QWidget*)Watermark(w)->EditOpacityTxtSq; }, 0, 100, "%"},
             {"EditAngle", [](QWidget& w) { return (QWidget*)Watermark(w)->EditAngle; }, -180, 180, "°", Negative},
             {"FoSize", [](QWidget& w) { return (QWidget*)Watermark(w)->FoSize; }, 0, 999, ""},
         }},
    };
    return windows;
}

TEST_P(TypingTable, TypedValuesStayAndAreClampedOnLeaving)
{
    const WindowRow& w = Windows()[size_t(GetParam())];
    SCOPED_TRACE(w.name);
    w.open(*this, [&](QWidget& window) { CheckAll(window, w); });
    EXPECT_EQ(checked, int(w.controls.size())) << "controls of the window not reached";
}

INSTANTIATE_TEST_SUITE_P(Windows, TypingTable, ::testing::Range(0, int(Windows().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = "W" + std::to_string(info.param);
                             return name;
                         });

// The table itself: every numeric control it covers, window by window.
TEST(TypingTableList, PrintsTheControlsCovered)
{
    int count = 0;
    for (const WindowRow& w : Windows())
        for (const ControlRow& c : w.controls) {
            std::printf("%-28s %s\n", w.name, c.name);
            ++count;
        }
    std::printf("%d numeric controls in %d windows\n", count, int(Windows().size()));
}

}  // namespace
