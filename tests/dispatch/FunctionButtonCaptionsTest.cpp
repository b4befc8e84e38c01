// The big buttons of the function catalogue and the start wizard, as the
// windows show them at 1366x768: every caption whole on the button face.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <functional>

#include "automation/dispatch/TFormPhotoEffects.h"
#include "automation/dispatch/TWizardForm.h"
#include "shell/mainform/TMainForm.h"
#include "support/MainFormFixture.h"
#include "support/WindowDriver.h"

namespace {

class FunctionButtonCaptions : public qvtest::MainFormFixture {};

// The width a tool button's label gets before the style elides it: the
// button less 6 pixels of frame at each side.
int LabelWidth(const QToolButton& b) { return b.width() - 12; }

// Opens both windows by clicks on the main window, walks their pages and collects the captions of
// the buttons that are really visible. The collected list is then held against the button tables,
// so a button that never appears fails the test instead of being skipped unnoticed.
TEST_F(FunctionButtonCaptions, EveryButtonShowsItsWholeCaption)
{
    struct Case {
        const char* window;
        std::function<void(TMainForm&)> open;
        std::function<QStringList()> captions;
    };
    const Case cases[] = {
        {"catalogue", [](TMainForm& f) { qvtest::ClickMenuItem(f, QStringLiteral("CatalogOfFunctionsMI")); },
         [] {
             QStringList c;
             // Tag 24 is not required to appear; if its button is visible, the checks on its face
             // still apply.
             for (const auto& b : TFormPhotoEffects::Buttons())
                 if (b.tag != 24)
                     c << QString::fromUtf8(b.caption);
             return c;
         }},
        {"wizard", [](TMainForm& f) { qvtest::Click(f.VQButton1); },
         [] {
             QStringList c;
             for (const auto& b : TWizardForm::Buttons())
                 c << QString::fromUtf8(b.caption);
             return c;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        QStringList seen;
        // The first callback opens the window, the second inspects it. A failed ASSERT leaves only
        // the second one, and the caption check after it still runs.
        qvtest::WithNextWindow([&] { c.open(*form); },
                               [&](QWidget& w) {
                                   auto* pages = w.findChild<QStackedWidget*>();
                                   ASSERT_NE(pages, nullptr);
                                   // Buttons on a page that is not current count as invisible, so
                                   // each page is turned to and settled before its buttons are
                                   // read.
                                   for (int page = 0; page < pages->count(); ++page) {
                                       pages->setCurrentIndex(page);
                                       qvtest::Settle();
                                       for (QToolButton* b : pages->widget(page)->findChildren<QToolButton*>()) {
                                           if (!b->property("Tag").isValid() || !b->isVisible())
                                               continue;
                                           const QString caption = b->toolTip();
                                           seen << caption;
                                           // The face shows all of the caption, on one or two lines.
                                           const QString face = b->text();
                                           // A line break may stand for a space or split a word:
                                           // "ab\ncd" passes for the caption "ab cd" and for
                                           // "abcd".
                                           EXPECT_TRUE(QString(face).replace(QLatin1Char('\n'), QLatin1Char(' ')) == caption ||
                                                       QString(face).remove(QLatin1Char('\n')) == caption)
                                               << face.toStdString();
                                           EXPECT_LE(b->text().count(QLatin1Char('\n')), 1) << caption.toStdString();
                                           // The lines are measured one by one, since each must
                                           // fit the face by itself.
                                           for (const QString& line : b->text().split(QLatin1Char('\n')))
                                               EXPECT_LE(b->fontMetrics().horizontalAdvance(line), LabelWidth(*b))
                                                   << caption.toStdString() << " / " << line.toStdString();
                                           EXPECT_EQ(b->accessibleName(), caption);
                                       }
                                   }
                               });
        for (const QString& caption : c.captions())
            EXPECT_TRUE(seen.contains(caption)) << caption.toStdString();
    }
}

}  // namespace
