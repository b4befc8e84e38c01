// Where the keys are as a window of the audit opens and after it closes:
// every window and side panel a menu item, a tool-bar button or a button of
// the tool panel opens, opened by its click with the focus on the photo, and
// windows opened by the keys from a button inside another. The focus lands
// on the first control in reading order that the user acts on (never a
// caption, a box that only holds others or a button at the window's foot),
// the style shows the ring on it, and once the window or panel closes the
// focus is back where it was.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

#include "online/updates/TFormUpdate.h"
#include "platform/gr32/TImgView32.h"
#include "platform/widgets/KeyboardReach.h"
#include "retouch/background/TFormReplaceBg.h"
#include "shell/mainform/TMainForm.h"
#include "support/MainFormFixture.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"
#include "windows/OpenPicture.h"
#include "windows/WindowAudit.h"

namespace {

QWidget* Focus() { return QApplication::focusWidget(); }

// A box's inner field stands for its box.
QWidget* Control(QWidget* w)
{
    QWidget* parent = w ? w->parentWidget() : nullptr;
    if (parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)))
        return parent;
    return w;
}

QRect SeenAt(QWidget* w)
{
    w = Control(w);
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QString Named(QWidget* w)
{
    if (!w)
        return QStringLiteral("nothing");
    QString caption;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        caption = b->text().remove(QLatin1Char('&')).simplified();
    else if (auto* l = qobject_cast<QLabel*>(w))
        caption = l->text().simplified().left(40);
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName() +
           (caption.isEmpty() ? QString() : QStringLiteral(" '") + caption + QLatin1Char('\''));
}

// A control a user acts on: no caption, no box that only holds others, no
// link out of the work (a video lesson).
bool IsControl(QWidget* w)
{
    if (!w || qobject_cast<QLabel*>(w) || w->property(qv::kLeadsOut).toBool())
        return false;
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->text().contains(QStringLiteral("видео"), Qt::CaseInsensitive))
        return false;
    const QMetaObject* m = w->metaObject();
    if (m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject)
        return false;
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return Control(w) != w || !edit->isReadOnly();
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w) ||
           qobject_cast<QTabBar*>(w) || qobject_cast<QPlainTextEdit*>(w) || w->inherits("QTextEdit") ||
           w->inherits("TImageButton");
}

// A list with nothing in it yet: nothing to choose there, and Tab passes it.
bool IsEmptyList(QWidget* w)
{
    auto* view = qobject_cast<QAbstractItemView*>(w);
    return view && (!view->model() || view->model()->rowCount(view->rootIndex()) == 0);
}

// Whether `root` holds a control a user acts on (a full-screen view holds none).
bool HoldsControls(QWidget& root)
{
    for (QWidget* w : root.findChildren<QWidget*>())
        if (w->window() == root.window() && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            IsControl(w) && !IsEmptyList(w))
            return true;
    return false;
}

enum class TShows { Window, Panel };

struct TFocusRow {
    const char* id;       // the test's name
    const char* name;     // the window as the audit names it
    const char* command;  // its menu item or tool-bar button
    TShows shows = TShows::Window;
    const char* first = nullptr;  // the control to land on, where the window names one
    // Awaited (at most the usual wait) before the focus is looked at: a
    // window that fills itself after it shows.
    std::function<bool(QWidget&)> ready = {};
    // For a panel that a window's choice opens: makes the choice in the
    // window the command opens.
    std::function<void(QWidget&)> choose = {};
};

void PrintTo(const TFocusRow& r, std::ostream* os) { *os << r.id; }

bool UpdateAnswered(QWidget& w)
{
    auto* update = dynamic_cast<TFormUpdate*>(&w);
    return update && update->ResultShown();
}

class WindowFocusRun : public qvtest::MainFormFixture {
protected:
    void SetUp() override
    {
        // The frame tiles and masks are in the user's folder, as the
        // first-use copy lays them out before any window exists.
        qvtest::PrepareProgramRun({"/SFrames/", "/Masks/"});
        // The background replacement's tip, a window of its own that opens
        // half a second after its window, is left out of its row.
        TFormReplaceBg::HelpShowHook() = [](QDialog&) {};
        MainFormFixture::SetUp();
        qvtest::OpenGradientPicture(*form, dir);
        ASSERT_TRUE(qvtest::Activate(form.get()));
        form->ImgView->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Focus() == form->ImgView; }, qvtest::kWindowWaitMs));
    }

    void TearDown() override
    {
        MainFormFixture::TearDown();
        TFormReplaceBg::HelpShowHook() = {};
    }

    void Key(int key, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QWidget* to = Focus() ? Focus() : QApplication::activeWindow();
        ASSERT_TRUE(to) << "no window has the keyboard";
        QTest::keyClick(to, static_cast<Qt::Key>(key), m);
        qvtest::Settle(30);
    }

    // Where the focus is in `root` (a window or a panel) once it has shown:
    // on a control the user acts on, first in reading order, ringed.
    void CheckLanding(QWidget& root, const TFocusRow& r)
    {
        if (!HoldsControls(root)) {
            // Nothing to land on: the window itself has the keys.
            qvaudit::WaitStill(&root);
            EXPECT_EQ(QApplication::activeWindow(), root.window()) << r.name << " does not have the keys";
            landed = QStringLiteral("(no control; the window has the keys)");
            return;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return Focus() && root.isAncestorOf(Focus()); }, qvtest::kWindowWaitMs))
            << "no control of " << r.name << " has the focus; it is on " << Named(Focus()).toStdString();
        qvaudit::WaitStill(&root);
        if (r.ready)
            (void)QTest::qWaitFor([&] { return r.ready(*root.window()); }, qvtest::kWindowWaitMs);
        if (r.first) {
            // (A list the window fills after it shows takes the focus once filled.)
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return Focus() && Control(Focus())->objectName() == QLatin1String(r.first); },
                qvtest::kWindowWaitMs))
                << "the focus is on " << Named(Focus()).toStdString() << ", not " << r.first;
        }
        qvaudit::WaitStill(&root);
        QWidget* focus = Focus();
        ASSERT_TRUE(focus && root.isAncestorOf(focus)) << "the focus left it for " << Named(focus).toStdString();
        landed = Named(Control(focus));
        EXPECT_TRUE(IsControl(focus) && focus->isVisible() && focus->isEnabled() && (focus->focusPolicy() & Qt::TabFocus))
            << "the focus is on " << Named(focus).toStdString();
        // No control a user acts on stands above it in its columns or left
        // of it on its lines.
        const QRect at = SeenAt(focus);
        QStringList earlier;
        for (QWidget* other : root.findChildren<QWidget*>()) {
            if (other->window() != root.window() || Control(other) == Control(focus) || !other->isVisible() ||
                !other->isEnabled() || !(other->focusPolicy() & Qt::TabFocus) || !IsControl(other) ||
                IsEmptyList(other) || other->visibleRegion().isEmpty())
                continue;
            const QRect o = SeenAt(other);
            const bool sameColumns = std::min(o.right(), at.right()) > std::max(o.left(), at.left());
            const bool sameLines = std::min(o.bottom(), at.bottom()) > std::max(o.top(), at.top());
            if ((sameColumns && o.bottom() < at.top()) || (sameLines && o.right() < at.left()))
                earlier << Named(other);
        }
        EXPECT_TRUE(earlier.isEmpty()) << Named(focus).toStdString() << " has the focus; before it: "
                                       << earlier.mid(0, 6).join(QStringLiteral(", ")).toStdString();
        // The ring: the control looks otherwise on the screen once the keys
        // have gone on from it.
        QPointer<QWidget> seen(Control(focus));
        const QImage ringed = qvtest::WaitScreenStill(seen);
        Key(Qt::Key_Tab);
        if (!QTest::qWaitFor([&] { return Focus() && Control(Focus()) != seen; }, 2000))
            Key(Qt::Key_Tab);  // (a radio group passes on from its checked button)
        if (seen && Focus() && Control(Focus()) != seen && root.isAncestorOf(Focus())) {
            const QImage plain = qvtest::WaitScreenStill(seen);
            EXPECT_TRUE(ringed != plain) << Named(seen).toStdString() << " shows no focus ring";
        } else {
            EXPECT_TRUE(root.window()->testAttribute(Qt::WA_KeyboardFocusChange))
                << Named(seen).toStdString() << " shows no focus ring";
        }
    }

    QTemporaryDir dir;
    QString landed;

    // A menu item or tool-bar button as a user clicks it, or a button of
    // the tool panel beside the photo by its name.
    void Open(const QString& command)
    {
        if (qvtest::FindCommand(*form, command)) {
            qvaudit::Press(*form, command);
            return;
        }
        QWidget* tool = form->findChild<QWidget*>(command);
        ASSERT_TRUE(tool && tool->isVisible() && tool->isEnabled()) << command.toStdString();
        qvtest::Click(tool);
    }

    // Opens the row's window or panel with its click, checks where the
    // focus lands, closes it and checks the focus is back where it was.
    void OpenCheckAndClose(const TFocusRow& r);
};

void WindowFocusRun::OpenCheckAndClose(const TFocusRow& r)
{
    landed.clear();
    QWidget* before = Focus();
    const QString command = QString::fromLatin1(r.command);
    if (r.shows == TShows::Window) {
        const bool opened = qvtest::WithNextWindow([&] { Open(command); },
                                                   [&](QWidget& w) {
                                                       CheckLanding(w, r);
                                                       QPointer<QWidget> window(&w);
                                                       Key(Qt::Key_Escape);
                                                       (void)QTest::qWaitFor(
                                                           [&] { return !window || !window->isVisible(); }, 2000);
                                                   });
        ASSERT_TRUE(opened) << r.name;
    } else {
        QWidget* panel = qvtest::NextShownChild(form->ScrollBoxContent, [&] {
            if (r.choose)
                (void)qvtest::WithNextWindow([&] { Open(command); }, r.choose);
            else
                Open(command);
        });
        ASSERT_TRUE(panel) << "no side panel appeared for " << r.name;
        CheckLanding(*panel, r);
        // Closed by its Cancel: by Esc, as a dialog is. A panel without one
        // (a brush's) closes as the next command takes the picture. Esc is
        // given time to take the panel down on a busy machine: a click on
        // Отмена besides would close it a second time.
        QPointer<QWidget> shown(panel);
        Key(Qt::Key_Escape);
        if (!QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, 5000)) {
            QPushButton* cancel = nullptr;
            for (QPushButton* b : panel->findChildren<QPushButton*>())
                if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QStringLiteral("Отмена"))
                    cancel = b;
            if (cancel) {
                ADD_FAILURE() << "Esc did not close " << r.name;
                qvtest::Click(cancel);
            } else {
                form->CloseOtherPanels();
                form->SetBlockProcess(false);
            }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, qvtest::kWindowWaitMs))
            << "the panel did not close";
    }
    const bool back = QTest::qWaitFor([&] { return Focus() == before; }, qvtest::kWindowWaitMs);
    printf("[focus] %-34s lands on %s; after it: %s\n", r.name, qPrintable(landed),
           back ? "back on the photo" : qPrintable(Named(Focus())));
    EXPECT_TRUE(back) << "after " << r.name << " closed the focus is on " << Named(Focus()).toStdString();
}

class WindowFocusAudit : public WindowFocusRun, public ::testing::WithParamInterface<TFocusRow> {};

// A window or panel opened by its click gives the focus to its first
// control with a ring; closed, it gives the focus back to the photo.
TEST_P(WindowFocusAudit, LandsOnTheFirstControlRingedAndGoesBackOnClose)
{
    OpenCheckAndClose(GetParam());
}

const TFocusRow kRows[] = {
    // The file menu.
    {"NewProject", "Новый проект", "mnFileNew"},
    {"RecentFiles", "Недавние файлы", "NedFiles"},
    {"SaveForWeb", "Сохранить для Интернет", "WebSaverMI"},
    {"PrintWizard", "Мастер печати", "mnPrint"},
    {"PrintWizardToolBar", "Мастер печати", "ToolButton73"},
    // The image menu.
    {"BrightnessContrast", "Яркость и контраст", "N73", TShows::Panel},
    {"ColourBalance", "Цветовой баланс", "N85", TShows::Panel},
    {"HueSaturation", "Оттенок / насыщенность", "N86", TShows::Panel},
    {"Crop", "Кадрирование", "N87", TShows::Panel},
    {"Resize", "Размер изображения", "N89"},
    {"Rotate", "Поворот на другой угол", "N96", TShows::Panel},
    {"Horizon", "Выравнивание горизонта", "N220"},
    {"Levels", "Уровни", "N140"},
    {"Curves", "Кривые", "N141"},
    {"Lighting", "Коррекция освещения", "N215"},
    {"Toning", "Тонирование", "ToningMI", TShows::Window, "IENM0"},
    {"LensCorrection", "Коррекция дисторсии", "LensCorrectionMI"},
    {"Vignette", "Виньетирование", "VignetteMI"},
    {"ColourMagic", "Магия цвета", "ColorMagicMI"},
    {"RedEye", "Эффект красных глаз", "N80", TShows::Panel},
    // The effects menu.
    {"AutoEnhance", "Автоматическое улучшение", "N111"},
    {"Colorise", "Колоризация", "N151"},
    {"UnsharpMask", "Нерезкая маска", "N158", TShows::Panel},
    {"TiltShift", "Эффект миниатюры (Tilt-Shift)", "TShiftMI"},
    {"EffectsColour", "Каталог эффектов: Цветовые", "N105"},
    {"EffectsLight", "Каталог эффектов: Световые", "N100"},
    {"EffectsBasic", "Каталог эффектов: Базовые", "N104"},
    {"EffectsGeometric", "Каталог эффектов: Геометрические", "N101"},
    {"EffectsStylised", "Каталог эффектов: Стилизация", "N102"},
    {"EffectsNatural", "Каталог эффектов: Природные", "N103"},
    {"EffectsComposite", "Каталог эффектов: Составные", "N168"},
    {"EffectsCatalogue", "Каталог эффектов", "N107"},
    {"ReplaceBackground", "Замена фона", "ChangeBackgroundMI"},
    {"BlurBackground", "Размытие фона", "BlurBackgroundMI"},
    {"Plastic", "Пластические эффекты", "N143"},
    // The decoration menu.
    {"TextStyle", "Выбор стиля надписи", "N76"},
    {"Frame", "Добавить рамку", "N35", TShows::Panel},
    {"Mask", "Маски (обработка краёв)", "N72", TShows::Panel},
    {"Borders", "Добавить границы", "N113", TShows::Panel},
    {"Contour3D", "Трёхмерный контур", "N139", TShows::Panel},
    {"Reflection3D", "Трёхмерное отражение", "N217", TShows::Panel},
    {"Scroll", "Старинный свиток", "N181"},
    {"Clipart", "Украшение фото", "ClipArtMI", TShows::Panel},
    {"Watermark", "Водяной знак", "WaterMakeMI"},
    {"Postcard", "Создание открытки", "N25"},
    {"Calendar", "Создание календаря", "N188"},
    {"Composition3D", "3D-композиция", "N3D1", TShows::Panel},
    {"Montage", "Фотомонтаж", "PhotomontageMI"},
    {"Collage", "Создание коллажа", "N191"},
    {"TemplateImport", "Импорт шаблонов", "MaketImportMI"},
    {"JoinPhotos", "Соединить фотографии", "JoinImagesMI"},
    // A panel a window's choice opens.
    {"TextPanel", "Надпись", "N76", TShows::Panel, nullptr, {},
     [](QWidget& w) { qvaudit::ClickButton(w, QStringLiteral("Добавить")); }},
    // The tool panel beside the photo.
    {"BrushTool", "Кисти: Кисть", "BtBrush", TShows::Panel},
    {"StampTool", "Кисти: Штамп", "btStamp", TShows::Panel},
    {"CropTool", "Кадрирование (панель инструментов)", "BtCrop", TShows::Panel},
    // The view, service and help menus.
    {"FullScreen", "Полноэкранный просмотр", "N11"},
    {"Fonts", "Настройка шрифтов", "N38"},
    {"Settings", "Настройки программы", "N110"},
    {"FunctionCatalogue", "Каталог функций", "CatalogOfFunctionsMI"},
    {"About", "О программе", "N45"},
    {"Browser", "Просмотр фотографий", "N75"},
    {"BrowserToolBar", "Просмотр фотографий", "ToolButton17"},
    {"CalendarToolBar", "Создание календаря", "ToolButton2"},
    {"Batch", "Пакетная обработка", "N189"},
    {"UpdateCheck", "Проверить обновления", "MenuItemCheckUpdate", TShows::Window, nullptr, UpdateAnswered},
};

// One window and panel after another in one run, as a user works: each
// gives the focus back to the photo, however many came before.
TEST_F(WindowFocusRun, GoesBackToThePhotoAfterEachOfManyWindowsAndPanels)
{
    const char* const ids[] = {"Frame",    "Levels",   "Mask",       "Resize",   "Borders",   "Settings",
                               "BrightnessContrast", "Toning", "Crop", "Calendar", "Contour3D", "Browser"};
    for (const char* id : ids) {
        const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                      [id](const TFocusRow& r) { return qstrcmp(r.id, id) == 0; });
        ASSERT_NE(row, std::end(kRows)) << id;
        ASSERT_NO_FATAL_FAILURE(OpenCheckAndClose(*row));
        ASSERT_EQ(Focus(), form->ImgView) << "after " << row->name;
    }
}

// A window the audit opens from inside another by one of its buttons.
struct TInnerRow {
    const char* id;
    const char* name;     // the inner window
    const char* command;  // the menu item of the window it opens from
    const char* button;   // the button there that opens it
    const char* before = nullptr;  // a button pressed first, to show that one
};

void PrintTo(const TInnerRow& r, std::ostream* os) { *os << r.id; }

const TInnerRow kInnerRows[] = {
    {"ToningPresetName", "Имя пресета тонирования", "ToningMI", "Сохранить пресет", "Точная настройка"},
    {"HorizonHowTo", "Как провести линию горизонта", "N220", "Как провести?"},
    {"SavedBatches", "Сохранённые пакеты", "N189", "Загрузить пакет"},
    {"CollageFavourites", "Избранное", "N191", "Загрузить из Избранного"},
    {"BackgroundAlbum", "Фотоальбом фонов", "ChangeBackgroundMI", "Выбрать"},
};

class WindowFocusInner : public WindowFocusRun, public ::testing::WithParamInterface<TInnerRow> {};

// A window opened by the keys from a button of another lands its focus as
// any window does and, closed, gives it back to that button.
TEST_P(WindowFocusInner, GoesBackToTheButtonThatOpenedIt)
{
    const TInnerRow& r = GetParam();
    const bool opened = qvtest::WithNextWindow(
        [&] { qvaudit::Press(*form, QString::fromLatin1(r.command)); },
        [&](QWidget& host) {
            qvaudit::WaitStill(&host);
            // (A window that reads its presets after it shows enables its
            // buttons then.)
            const auto enabled = [&host](const char* caption) {
                QAbstractButton* b = nullptr;
                (void)QTest::qWaitFor(
                    [&] {
                        b = qvaudit::ButtonByText(host, QString::fromUtf8(caption));
                        return b && b->isEnabled();
                    },
                    qvtest::kWindowWaitMs);
                return b && b->isEnabled() ? b : nullptr;
            };
            if (r.before) {
                // (Its presets read, the window shows the page they fill.)
                (void)QTest::qWaitFor(
                    [&host] {
                        for (QAbstractItemView* v : host.findChildren<QAbstractItemView*>())
                            if (v->isVisible() && IsEmptyList(v))
                                return false;
                        return true;
                    },
                    qvtest::kWindowWaitMs);
                qvaudit::WaitStill(&host);
                QAbstractButton* first = enabled(r.before);
                ASSERT_TRUE(first) << r.before;
                qvtest::Click(first);
                qvaudit::WaitStill(&host);
            }
            QAbstractButton* button = enabled(r.button);
            ASSERT_TRUE(button) << r.button;
            // Tab to it, as a user of the keys does.
            for (int i = 0; i < 200 && Focus() != button; ++i)
                Key(Qt::Key_Tab);
            ASSERT_EQ(Focus(), button) << "Tab never reaches " << r.button;
            const bool inner = qvtest::WithNextWindow([&] { Key(Qt::Key_Space); },
                                                      [&](QWidget& w) {
                                                          CheckLanding(w, TFocusRow{r.id, r.name, r.button});
                                                          QPointer<QWidget> window(&w);
                                                          Key(Qt::Key_Escape);
                                                          (void)QTest::qWaitFor(
                                                              [&] { return !window || !window->isVisible(); }, 2000);
                                                      });
            ASSERT_TRUE(inner) << "Space on " << r.button << " opened no window";
            const bool back = QTest::qWaitFor([&] { return Focus() == button; }, qvtest::kWindowWaitMs);
            printf("[focus] %-34s lands on %s; after it: %s\n", r.name, qPrintable(landed),
                   back ? "back on its button" : qPrintable(Named(Focus())));
            EXPECT_TRUE(back) << "after " << r.name << " closed the focus is on " << Named(Focus()).toStdString();
        });
    ASSERT_TRUE(opened) << r.command;
}

INSTANTIATE_TEST_SUITE_P(Audit, WindowFocusInner, ::testing::ValuesIn(kInnerRows),
                         [](const ::testing::TestParamInfo<TInnerRow>& i) { return std::string(i.param.id); });

INSTANTIATE_TEST_SUITE_P(Audit, WindowFocusAudit, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<TFocusRow>& i) { return std::string(i.param.id); });

}  // namespace
