#include "windows/WindowAudit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QStyle>
#include <QHash>
#include <QStyleOptionButton>
#include <QTreeView>
#include <QListView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainterPath>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScreen>
#include <QScopeGuard>
#include <QWindow>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "online/notices/QovEventsButton.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/windows/NativeShowing.h"
#include "platform/windows/OwnerCentring.h"
#include "shell/Globals.h"
#include "shell/controls/ImageButton.h"
#include "shell/forms/ApplicationForms.h"
#include "shell/mainform/TMainForm.h"
#include "shell/startup/ProgramStart.h"
#include "shell/startup/StartupSteps.h"
#include "shell/userdata/TFirstCopyDataForm.h"
#include "support/TestEnv.h"
#include "support/WindowDriver.h"

namespace qvaudit {

namespace {

constexpr int kPhotoWidth = 3000;
constexpr int kPhotoHeight = 2000;

// A landscape of gradients, shapes, fine stripes and grain: a thumbnail,
// a cut edge or a stretched copy shows at once.
QImage PaintPhoto()
{
    QImage img(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, kPhotoHeight * 0.6);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(230, 200, 160));
    p.fillRect(img.rect(), sky);
    QRadialGradient sun(2300, 500, 260);
    sun.setColorAt(0, QColor(255, 250, 220));
    sun.setColorAt(1, QColor(255, 180, 80, 0));
    p.setBrush(sun);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(2300, 500), 260, 260);
    QPainterPath hills;
    hills.moveTo(0, 1300);
    for (int x = 0; x <= kPhotoWidth; x += 50)
        hills.lineTo(x, 1250 + 120 * std::sin(x / 310.0) + 60 * std::sin(x / 97.0));
    hills.lineTo(kPhotoWidth, kPhotoHeight);
    hills.lineTo(0, kPhotoHeight);
    QLinearGradient grass(0, 1200, 0, kPhotoHeight);
    grass.setColorAt(0, QColor(70, 130, 50));
    grass.setColorAt(1, QColor(20, 60, 20));
    p.setBrush(grass);
    p.drawPath(hills);
    // A fence of fine stripes and a few houses.
    p.setPen(QPen(QColor(90, 60, 30), 3));
    for (int x = 100; x < kPhotoWidth; x += 14)
        p.drawLine(x, 1600, x, 1700);
    for (int i = 0; i < 6; ++i) {
        const int x = 300 + i * 430;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(180 + i * 10, 70 + i * 20, 50));
        p.drawRect(x, 1350, 220, 180);
        p.setBrush(QColor(90, 40, 30));
        p.drawPolygon(QPolygon({QPoint(x - 20, 1350), QPoint(x + 110, 1250), QPoint(x + 240, 1350)}));
        p.setBrush(QColor(250, 240, 150));
        p.drawRect(x + 30, 1400, 50, 50);
        p.drawRect(x + 140, 1400, 50, 50);
    }
    p.end();
    QRandomGenerator grain(72);
    for (int y = 0; y < kPhotoHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kPhotoWidth; ++x) {
            const int n = int(grain.bounded(17)) - 8;
            const QRgb c = row[x];
            row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                          std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return img;
}

QWidget* SidePanelColumn(TMainForm& form) { return form.ScrollBoxContent; }

TChecks g_checks = TChecks::All;

std::string RectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// A button that ends the window or panel it is in: its caption says so, or
// it stands in a dialog's button box.
bool EndsItsWindow(const QAbstractButton* b)
{
    static const QStringList captions = {
        QStringLiteral("OK"),        QStringLiteral("ОК"),      QStringLiteral("Отмена"), QStringLiteral("Отменить"),
        QStringLiteral("Применить"), QStringLiteral("Закрыть"), QStringLiteral("Готово"), QStringLiteral("Выход"),
    };
    if (qobject_cast<const QDialogButtonBox*>(b->parentWidget()))
        return true;
    QString text = b->text();
    text.remove(QLatin1Char('&'));
    return captions.contains(text.simplified());
}

// Every shown button that ends the window lies whole in sight without
// scrolling: no parent cuts it (a scroll area's view included) and it lies
// in the screen's work area.
QList<qvtest::TWindowFinding> CheckClosingButtons(const qvtest::TCheckContext& c, QWidget* root)
{
    QList<qvtest::TWindowFinding> out;
    const QScreen* screen = root->screen() ? root->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(root->window()) || !b->isVisible() || !EndsItsWindow(b))
            continue;
        const QRect global(b->mapToGlobal(QPoint(0, 0)), b->size());
        QString cut;
        for (QWidget* child = b; !child->isWindow() && cut.isEmpty(); child = child->parentWidget()) {
            QWidget* parent = child->parentWidget();
            const QRect onParent(b->mapTo(parent, QPoint(0, 0)), b->size());
            if (!parent->rect().contains(onParent))
                cut = QStringLiteral("cut by %1 %2 (%3 of %4)")
                          .arg(QString::fromLatin1(parent->metaObject()->className()), parent->objectName(),
                               QString::fromStdString(RectText(onParent)), QString::fromStdString(RectText(parent->rect())));
        }
        if (cut.isEmpty() && !available.contains(global))
            cut = QStringLiteral("at %1, work area %2")
                      .arg(QString::fromStdString(RectText(global)), QString::fromStdString(RectText(available)));
        if (!cut.isEmpty()) {
            QString text = b->text();
            text.remove(QLatin1Char('&'));
            out.append({c.window, qvtest::kind::OffScreen, QStringLiteral("button '%1'").arg(text.simplified()), cut});
        }
    }
    return out;
}

// Relative luminance of a colour on the screen, as contrast ratios reckon it.
double Luminance(QRgb rgb)
{
    const auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double ContrastRatio(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How many pixels of `r` of `shot` have each colour, and the colour most
// of them have (`back`, the region's background); none for a region too
// small to hold a letter.
QHash<QRgb, int> ColourCounts(const QImage& shot, const QRect& r, QRgb& back)
{
    QHash<QRgb, int> counts;
    const QRect inside = r & shot.rect();
    if (inside.width() < 4 || inside.height() < 4)
        return counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[line[x] | 0xff000000u];
    }
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            back = it.key();
        }
    return counts;
}

QString ColourText(QRgb c) { return QColor(c).name(QColor::HexRgb).toUpper(); }

// What a region `r` of `shot` reads as, measured on its colours: the colour
// most of it has (the background) and
// - as a text: the colour standing out from the background the most (the
//   strokes of the letters; a few pixels of it at least, not a stray one)
//   and their contrast;
// - as a glyph (a tool's sign, the notices bell): of the pixels it draws
//   (those differing from the background, its vivid spots aside), the share
//   standing out at least 3 : 1, and its ink (the colour most of them have)
//   with the ink's contrast. The soft edges of its strokes fade into the
//   ground and the spots of other colours it may carry (a badge, colour
//   dots) may be fainter: its ink or most of what it draws has to stand out.
struct TRegionContrast {
    QRgb back = 0;
    QRgb text = 0;
    double ratio = 21.0;
    QRgb ink = 0;
    double inkRatio = 21.0;
    double share = 1.0;
};

TRegionContrast RegionContrast(const QImage& shot, const QRect& r)
{
    TRegionContrast out;
    const QHash<QRgb, int> counts = ColourCounts(shot, r, out.back);
    if (counts.isEmpty())
        return out;
    out.ratio = 1.0;
    out.text = out.back;
    int drawn = 0, standing = 0, inkCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QRgb c = it.key();
        const double ratio = ContrastRatio(c, out.back);
        if (it.value() >= 3 && ratio > out.ratio) {
            out.ratio = ratio;
            out.text = c;
        }
        // Vivid spots (a red badge, colour dots) are the picture's own
        // colours, not its ink; shades next to the ground are no stroke.
        const int chroma = std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
        if (chroma > 80 || ratio < 1.05)
            continue;
        drawn += it.value();
        standing += ratio >= 3.0 ? it.value() : 0;
        if (it.value() > inkCount) {
            inkCount = it.value();
            out.ink = c;
            out.inkRatio = ratio;
        }
    }
    out.share = drawn > 0 ? double(standing) / drawn : 1.0;
    return out;
}

// Under a dark desktop palette every text a user reads stands out from what
// is behind it at least 4.5 : 1: captions, buttons, boxes and the rows of
// lists and trees, measured on the screen as drawn. Disabled controls are
// left aside, as a dimmed caption is meant to be faint.
QList<qvtest::TWindowFinding> CheckTextContrast(const qvtest::TCheckContext& c, QWidget* root)
{
    constexpr double kLeast = 4.5;
    QList<qvtest::TWindowFinding> out;
    QWidget* window = root->window();
    const QImage grabbed = qvtest::GrabScreen(window);
    if (grabbed.isNull() || window->width() <= 0)
        return out;
    const QImage shot = grabbed.convertToFormat(QImage::Format_RGB32);
    const double scale = double(shot.width()) / window->width();
    const auto onShot = [&](QWidget* w, const QRect& r) {
        const QRect shown = r & w->visibleRegion().boundingRect();
        const QRect at(w->mapTo(window, shown.topLeft()), shown.size());
        return QRect(QPoint(qRound(at.left() * scale), qRound(at.top() * scale)),
                     QSize(qRound(at.width() * scale), qRound(at.height() * scale)));
    };
    // The windows the window opened over itself (a help tip beside its
    // picture) hide what lies under them on the screen: that is read once
    // they have gone, and they are audited themselves.
    QList<QRect> above;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible() && top->parentWidget() && top->parentWidget()->window() == window)
            above.append(qvtest::KnownFrame(top));
    // `beside` (when given) is the part of `r` past a mark a list may draw
    // at a row's start itself (a folder's picture): the words are read
    // there when any of them lies there.
    const auto check = [&](QWidget* w, const QRect& r, const QString& text, const QRect& beside = QRect()) {
        // A caption of a glyph or two ("…", "<") is a picture of the button
        // more than a text; what is read is a word.
        int letters = 0;
        for (const QChar ch : text)
            letters += ch.isLetterOrNumber();
        if (letters < 2 || r.isEmpty())
            return;
        const QRect global(w->mapToGlobal(r.topLeft()), r.size());
        for (const QRect& cover : above)
            if (cover.intersects(global))
                return;
        TRegionContrast found = RegionContrast(shot, onShot(w, r));
        if (!beside.isEmpty())
            if (const TRegionContrast past = RegionContrast(shot, onShot(w, beside)); past.ratio > 1.0)
                found = past;
        if (found.ratio >= kLeast)
            return;
        QString shown = text.simplified();
        shown.remove(QLatin1Char('&'));
        out.append({c.window, QStringLiteral("low contrast"),
                    QStringLiteral("%1 '%2'").arg(QString::fromLatin1(w->metaObject()->className()), shown.left(40)),
                    QStringLiteral("%1 on %2, %3 : 1")
                        .arg(ColourText(found.text), ColourText(found.back))
                        .arg(found.ratio, 0, 'f', 2)});
    };
    // A glyph the program draws itself stands out at least 3 : 1, as a
    // picture that is no text has to.
    const auto checkGlyph = [&](QWidget* w, const QRect& r, const QString& name) {
        if (r.isEmpty())
            return;
        const TRegionContrast found = RegionContrast(shot, onShot(w, r));
        if (found.inkRatio >= 3.0 || found.share >= 0.5)
            return;
        out.append({c.window, QStringLiteral("low contrast"),
                    QStringLiteral("%1 '%2'").arg(QString::fromLatin1(w->metaObject()->className()), name),
                    QStringLiteral("glyph %1 on %2, %3 : 1; %4% of it stands out 3 : 1")
                        .arg(ColourText(found.ink), ColourText(found.back))
                        .arg(found.inkRatio, 0, 'f', 2)
                        .arg(qRound(found.share * 100))});
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (w->window() != window || !w->isVisible() || !w->isEnabled() || w->visibleRegion().isEmpty())
            continue;
        if (auto* image = qobject_cast<TImageButton*>(w)) {
            const TImageButton::TLayout layout = image->ComputeLayout();
            if (layout.State && !layout.State->isNull())
                checkGlyph(w, QRect(layout.Picture, layout.State->deviceIndependentSize().toSize()),
                           image->property("hint").toString());
            continue;
        }
        if (dynamic_cast<TQovEventsButton*>(w)) {
            checkGlyph(w, w->rect(), w->toolTip());
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->pixmap().isNull())
                check(w, label->contentsRect(), label->text().remove(QRegularExpression(QStringLiteral("<[^>]*>"))));
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            check(w, box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box), box->text());
        } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            option.text = radio->text();
            check(w, radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio), radio->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Inside its frame, and beside its icon.
            QRect r = button->rect().adjusted(4, 4, -4, -4);
            auto* tool = qobject_cast<QToolButton*>(button);
            // A button showing only its picture draws no caption to read
            // (a narrow bar's "open" and "save"): its picture is the style's.
            if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                continue;
            if (tool && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) {
                // The picture and the caption under it, centred together.
                const int line = button->fontMetrics().height();
                const int top = button->rect().center().y() - (button->iconSize().height() + 4 + line) / 2 +
                                button->iconSize().height() + 2;
                r = QRect(r.left(), top, r.width(), line + 4) & r;
            }
            else if (!button->icon().isNull() && !button->text().isEmpty())
                r.setLeft(r.left() + button->iconSize().width() + 2);
            check(w, r, button->text());
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            QAbstractItemModel* model = view->model();
            if (!model)
                continue;
            QWidget* port = view->viewport();
            auto* list = qobject_cast<QListView*>(view);
            const bool icons = list && list->viewMode() == QListView::IconMode;
            // The first row in sight: a grid of icons keeps a margin around
            // its cells, so it is sought among the rows.
            QModelIndex first = view->indexAt(QPoint(2, 2));
            if (!first.isValid() && list) {
                const QModelIndex top = view->rootIndex();
                for (int row = 0; row < model->rowCount(top); ++row) {
                    const QModelIndex at = model->index(row, list->modelColumn(), top);
                    if (view->visualRect(at).intersects(port->rect())) {
                        first = at;
                        break;
                    }
                }
            }
            int rowsSeen = 0;
            for (QModelIndex index = first; index.isValid() && rowsSeen < 60; ++rowsSeen) {
                const QRect item = view->visualRect(index);
                if (!item.intersects(port->rect()))
                    break;
                // A chosen row is drawn in the palette's own pair of
                // selection colours.
                const QString text = view->selectionModel() && view->selectionModel()->isSelected(index)
                                         ? QString()
                                         : index.data(Qt::DisplayRole).toString();
                QRect r = item;
                const bool decorated = !index.data(Qt::DecorationRole).isNull();
                if (icons) {
                    const int line = view->fontMetrics().height() + 2;
                    r.setTop(std::max(r.top(), r.bottom() - line));
                } else if (decorated) {
                    r.setLeft(r.left() + view->iconSize().width() + 4);
                }
                check(port, r, text, icons || decorated ? QRect() : r.adjusted(r.height(), 0, 0, 0));
                // The next row below, or to the right in a grid of icons.
                QModelIndex next;
                if (auto* tree = qobject_cast<QTreeView*>(view))
                    next = tree->indexBelow(index);
                else if (index.row() + 1 < model->rowCount(index.parent()))
                    next = model->index(index.row() + 1, index.column(), index.parent());
                index = next;
            }
        }
    }
    return out;
}

QList<qvtest::TWindowFinding> FitChecks(const qvtest::TCheckContext& c, QWidget* root)
{
    // A window inside the screen may still be cut inside: a page wider than
    // its column, with no scroll bar to reach the rest.
    QList<qvtest::TWindowFinding> out =
        qvtest::CheckOnScreen(c, root) + CheckClosingButtons(c, root) + qvtest::CheckCutControls(c, root);
    // A run under a dark palette reads every text too.
    if (QApplication::palette().color(QPalette::Window).lightness() < 128) {
        QList<qvtest::TWindowFinding> contrast = CheckTextContrast(c, root);
        // The screen is read as it shows: a window going away over this one
        // (a tip the audit has just closed) may still cover it. What is
        // faint is read again once the screen is still.
        if (!contrast.isEmpty()) {
            WaitStill(root->window(), 350);
            contrast = CheckTextContrast(c, root);
        }
        out += contrast;
    }
    return out;
}

QString Describe(QWidget* w)
{
    return QStringLiteral("%1 '%2' %3x%4")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->isWindow() ? w->windowTitle() : w->objectName())
        .arg(w->width())
        .arg(w->height());
}

// Clicks a tab as a user does and lets its page lay out.
void ClickTab(QTabBar* bar, int index)
{
    QPointer<QTabBar> guard(bar);
    qvtest::Click(bar, bar->tabRect(index).center());
    (void)QTest::qWaitFor([&] { return !guard || guard->currentIndex() == index; }, qvtest::kWindowWaitMs);
    if (guard)
        WaitStill(guard->window());
}

// The checks a narrower window is looked at again with: covered and cut
// controls, glyph captions and column titles. `at` tells the width in the
// findings' details.
QList<qvtest::TWindowFinding> NarrowChecks(const qvtest::TCheckContext& c, QWidget* root, const QString& at)
{
    QList<qvtest::TWindowFinding> out = qvtest::CheckCoveredControls(c, root);
    out += qvtest::CheckCutControls(c, root);
    out += qvtest::CheckGlyphCaptions(c, root);
    for (const qvtest::TWindowFinding& f : qvtest::CheckCaptions(c, root))
        if (f.subject.startsWith(QStringLiteral("column title")))
            out.append(f);
    if (!at.isEmpty())
        for (qvtest::TWindowFinding& f : out)
            f.detail = f.detail.isEmpty() ? at : f.detail + QStringLiteral(", ") + at;
    return out;
}

// Shows each page of the window's tab bars but the one shown, as a click on
// its tab does, runs `check` on it, and turns back to the first page.
void ForEachOtherTabPage(QWidget* root, const std::function<void()>& check)
{
    QList<QPointer<QTabBar>> bars;
    for (QTabBar* bar : root->findChildren<QTabBar*>())
        if (bar->isVisible() && bar->window() == root->window())
            bars.append(bar);
    for (const QPointer<QTabBar>& bar : bars) {
        if (!bar || !bar->isVisible())
            continue;
        const int start = bar->currentIndex();
        for (int i = 0; i < bar->count() && bar; ++i) {
            if (i == start || !bar->isTabEnabled(i) || !bar->isTabVisible(i))
                continue;
            ClickTab(bar, i);
            check();
        }
        if (bar && start >= 0 && bar->currentIndex() != start)
            ClickTab(bar, start);
    }
}

}  // namespace

void WaitStill(QWidget* w, int stillMs)
{
    QPointer<QWidget> guard(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QImage last;
    QElapsedTimer unchanged;
    unchanged.start();
    (void)QTest::qWaitFor(
        [&] {
            if (!guard || !guard->isVisible())
                return true;
            QImage now = qvtest::GrabScreen(guard);
            if (now != last) {
                last = std::move(now);
                unchanged.restart();
            }
            return unchanged.elapsed() >= stillMs;
        },
        qvtest::kWindowWaitMs);
}

void SetChecks(TChecks checks) { g_checks = checks; }
TChecks Checks() { return g_checks; }

QString AuditPhoto()
{
    // In the user's pictures folder, where the photo browser starts; made
    // again when missing, since every test starts in an empty HOME.
    const QString folder = qvtest::TestHome() + QStringLiteral("/Pictures");
    const QString file = folder + QStringLiteral("/Пейзаж.jpg");
    if (!QFileInfo::exists(file) && !(QDir().mkpath(folder) && PaintPhoto().save(file, "JPEG", 90)))
        return QString();
    return file;
}

QSize AuditPhotoSize() { return QSize(kPhotoWidth, kPhotoHeight); }

std::unique_ptr<TMainForm> StartProgram()
{
    for (const char* folder : {"/config", "/data"}) {
        QDir dir(qvtest::TestHome() + QLatin1String(folder));
        if (!dir.removeRecursively() || !dir.mkpath(QStringLiteral("."))) {
            ADD_FAILURE() << "cannot empty " << folder;
            return nullptr;
        }
    }
    qvtest::PrepareProgramRun();
    // The user's pictures folder holds the photo before the program starts.
    if (AuditPhoto().isEmpty())
        return nullptr;
    static const bool fonts = [] {
        RegisterFolderFonts(ProgramDir + QStringLiteral("Resources/Fonts/"), false);
        return true;
    }();
    (void)fonts;
    if (!EnsureUserDataFolder()) {
        ADD_FAILURE() << "no user data folder";
        return nullptr;
    }
    LoadStartupLanguage();
    // Window titles reach the window manager with the program's name after
    // them, as the program's start sets it.
    QGuiApplication::setApplicationDisplayName(ProgramDisplayName);
    RunFirstCopyData();
    auto form = std::make_unique<TMainForm>();
    CreateApplicationForms(form.get());
    form->show();
    const bool started = QTest::qWaitFor([] { return StartupFinished; }, qvtest::kWindowWaitMs);
    if (started)
        form->showMaximized();
    if (!started || !QTest::qWaitFor([&form] { return form->isMaximized(); }, qvtest::kWindowWaitMs) ||
        !qvtest::WaitShown(form.get())) {
        ADD_FAILURE() << "the main window did not start maximised";
        StopProgram(form);
        return nullptr;
    }
    WaitStill(form.get());
    return form;
}

void StopProgram(std::unique_ptr<TMainForm>& form)
{
    ImageModified = false;  // nothing to ask about on the way out
    form.reset();
    ForgetApplicationForms();
}

bool OpenPhoto(TAudit& audit)
{
    audit.AnswerNextFileDialog(AuditPhoto());
    Press(audit.Form(), QStringLiteral("N68"));
    if (!QTest::qWaitFor([&audit] { return audit.Form().HasPicture(); }, qvtest::kWindowWaitMs) ||
        !qvtest::WaitShown(&audit.Form()))
        return false;
    WaitStill(&audit.Form());
    return true;
}

QString MenuPath(TMainForm& form, const QString& command)
{
    QAction* action = qvtest::FindCommand(form, command);
    if (!action)
        return command;
    QStringList path{action->text().trimmed()};
    QAction* step = action;
    for (int guard = 0; guard < 8; ++guard) {
        QMenu* owner = nullptr;
        for (QObject* o : step->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o); m && !m->title().isEmpty())
                owner = m;
        if (!owner)
            break;
        path.prepend(owner->title());
        step = owner->menuAction();
    }
    if (path.size() == 1)
        path.prepend(QStringLiteral("Панель инструментов"));
    return path.join(QStringLiteral(" › "));
}

void Press(TMainForm& form, const QString& command)
{
    QAction* action = qvtest::FindCommand(form, command);
    ASSERT_NE(action, nullptr) << command.toStdString();
    bool inMenu = false;
    for (QObject* o : action->associatedObjects())
        inMenu = inMenu || qobject_cast<QMenu*>(o);
    if (!inMenu && form.CoolBar2) {
        if (QWidget* button = form.CoolBar2->widgetForAction(action); button && button->isVisible()) {
            ASSERT_TRUE(action->isEnabled()) << command.toStdString() << " is disabled";
            qvtest::Click(button);
            return;
        }
    }
    qvtest::ClickMenuItem(form, command);
}

namespace {
// With QV_AUDIT_TRACE set, prints the windows on screen whenever they change.
void TraceWindows()
{
    static QTimer* timer = nullptr;
    if (timer || qgetenv("QV_AUDIT_TRACE").isEmpty())
        return;
    timer = new QTimer(qApp);
    static QStringList last;
    QObject::connect(timer, &QTimer::timeout, [] {
        QStringList now;
        for (QWidget* w : qvtest::VisibleWindows())
            now.append(Describe(w));
        if (now != last)
            fprintf(stderr, "audit: windows now: %s\n", qPrintable(now.join(QStringLiteral(" | "))));
        last = now;
    });
    timer->start(250);
}
}  // namespace

TAudit::TAudit(TMainForm& form) : m_form(form)
{
    TraceWindows();
    m_known.append(&form);
    m_clock.start();
    m_watch.setInterval(250);
    QObject::connect(&m_watch, &QTimer::timeout, [this] { Watch(); });
    m_watch.start();
    InstallDialogHandler();
}

TAudit::~TAudit() { SetDialogHandler({}); }

void TAudit::Watch()
{
    // Forget windows gone (a new one may come at the same address).
    const QList<QWidget*> visible = qvtest::VisibleWindows();
    for (auto it = m_firstSeen.begin(); it != m_firstSeen.end();)
        it = visible.contains(it.key()) ? std::next(it) : m_firstSeen.erase(it);
    for (QWidget* w : visible) {
        if (!w->windowHandle() || !w->windowHandle()->isExposed())
            continue;
        bool known = false;
        for (const QPointer<QWidget>& k : m_known)
            known = known || k == w;
        if (known)
            continue;
        const qint64 now = m_clock.elapsed();
        const qint64 first = m_firstSeen.value(w, -1);
        if (first < 0) {
            m_firstSeen.insert(w, now);
            continue;
        }
        // No opener waits for it: a window that opens by itself (on a
        // timer, or on a click that was not expected to open one). It is
        // checked as any other and closed, so its modal loop never holds the
        // audit.
        if (now - first > 1500) {
            m_firstSeen.remove(w);
            const QString name = w->windowTitle().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                            : w->windowTitle();
            QPointer<QWidget> guard(w);
            m_known.append(guard);
            Check(name, QStringLiteral("opened by itself"), w);
            m_known.removeAll(guard);
            if (guard)
                qvtest::CloseWindow(guard);
        }
    }
}

void TAudit::RealDialogs(const std::function<void()>& work)
{
    SetDialogHandler({});
    work();
    InstallDialogHandler();
}

void TAudit::InstallDialogHandler()
{
    SetDialogHandler([this](const TDialogRequest& r) {
        TDialogAnswer a;
        if (r.kind == TDialogRequest::Message) {
            m_messages.append(r.caption + QStringLiteral(" / ") + r.text);
            const unsigned buttons = r.flags & 0xF;
            // Keep what is open: no to "save?" and to "accept the changes?".
            a.result = buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? mrNo : buttons == MB_OK ? mrOk : mrCancel;
        } else if ((r.kind == TDialogRequest::SaveFile || r.kind == TDialogRequest::OpenFile) && !m_files.empty()) {
            a.result = mrOk;
            a.files = {m_files.front()};
            a.filterIndex = r.filterIndex;
            m_files.pop_front();
        }
        return a;
    });
}

void TAudit::Failed(const QString& name, const QString& openedBy, const QString& kind, const QString& detail)
{
    m_names.append(name);
    m_audited.append(name + QStringLiteral(" ← ") + openedBy + QStringLiteral(": ") + kind);
    m_findings.append({name, kind, QStringLiteral("window"), openedBy + QStringLiteral(": ") + detail});
}

namespace {
// QV_AUDIT_TRACE=1 prints each step as it starts (to find a window that hangs).
void Trace(const char* step, const QString& name)
{
    static const bool on = !qgetenv("QV_AUDIT_TRACE").isEmpty();
    if (on) {
        fprintf(stderr, "audit: %s %s\n", step, qPrintable(name));
        fflush(stderr);
    }
}
}  // namespace

void TAudit::Check(const QString& name, const QString& openedBy, QWidget* root)
{
    Trace("check", name);
    QPointer<QWidget> guard(root);
    // The window being checked is no window that opened by itself, however
    // long the checks take.
    m_known.append(guard);
    const auto forget = qScopeGuard([this, guard] { m_known.removeOne(guard); });
    // Windows finish their set-up on short timers after they show (up to
    // 300 ms); a user looks at what stays.
    WaitStill(root, 350);
    // On a loaded machine the window may still be taking its final size,
    // and the window manager may place it late after it resizes itself (its
    // frame first reported at 0,0 of the screen): a window is checked where
    // it stays.
    if (guard)
        (void)qvtest::WaitShown(root);
    if (guard && root->isWindow()) {
        const QRect screen = root->screen() ? root->screen()->availableGeometry() : QRect();
        QRect last = qvtest::KnownFrame(root);
        QElapsedTimer still;
        still.start();
        (void)QTest::qWaitFor(
            [&] {
                if (!guard || guard->isMaximized() || guard->isFullScreen())
                    return true;
                if (qvtest::KnownFrame(guard) != last) {
                    last = qvtest::KnownFrame(guard);
                    still.restart();
                }
                return screen.contains(last) || still.elapsed() > 2000;
            },
            qvtest::kWindowWaitMs);
    }
    if (!guard) {
        Failed(name, openedBy, qvtest::kind::CannotOpen, QStringLiteral("the window closed by itself"));
        return;
    }
    // A window that opened by itself may go as it came (a help tip taken
    // down with the window it helps, closed by the audit meanwhile): what
    // is no longer on the screen has nothing there to check.
    if (openedBy == QLatin1String("opened by itself") && root->isWindow() && !root->isVisible())
        return;
    m_names.append(name);
    m_audited.append(name + QStringLiteral(" ← ") + openedBy + QStringLiteral(": ") + Describe(root));
    qvtest::TCheckContext context{name, AuditPhotoSize(), kIntendedElides};
    // QV_AUDIT_SHOTS=<folder> keeps what the screen showed of each window.
    if (const QByteArray shots = qgetenv("QV_AUDIT_SHOTS"); !shots.isEmpty()) {
        QString file = name;
        file.replace(QRegularExpression(QStringLiteral("[^\\w]+"), QRegularExpression::UseUnicodePropertiesOption),
                     QStringLiteral("_"));
        // A panel shows in its window: the whole window with its title bar,
        // as a user sees it.
        QWidget* window = root->window();
        const QRect frame = window->windowHandle() ? window->windowHandle()->frameGeometry() : window->frameGeometry();
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .save(QString::fromLocal8Bit(shots) + QLatin1Char('/') + file + QStringLiteral(".png"));
    }
    const bool byItself = openedBy == QLatin1String("opened by itself") && root->isWindow();
    auto add = [this, guard, byItself](const QList<qvtest::TWindowFinding>& found) {
        // A window that opened by itself may also go while it is looked at
        // (a help tip taken down with its window): what was found of it
        // then is not on the screen either.
        if (byItself && (!guard || !guard->isVisible()))
            return;
        for (const qvtest::TWindowFinding& f : found) {
            bool known = false;
            for (const qvtest::TWindowFinding& o : m_findings)
                known = known || o.Key() == f.Key();
            if (!known)
                m_findings.append(f);
        }
    };
    if (g_checks == TChecks::Fit) {
        // Each tab page too: one larger than the rest may push the window
        // or its buttons off the screen.
        add(FitChecks(context, root));
        ForEachOtherTabPage(root, [&] { add(FitChecks(context, root)); });
        return;
    }
    add(qvtest::CheckWindow(context, root));
    // Every page of its tabs, as a click on the tab shows it.
    ForEachOtherTabPage(root, [&] {
        add(qvtest::CheckCaptions(context, root));
        add(qvtest::CheckLatinWords(context, root));
        add(qvtest::CheckPictureFit(context, root));
        add(qvtest::CheckAccessibleNames(context, root));
        add(NarrowChecks(context, root, QString()));
    });
    CheckNarrowed(context, root, add);
}

void TAudit::CheckNarrowed(const qvtest::TCheckContext& context, QWidget* root,
                           const std::function<void(const QList<qvtest::TWindowFinding>&)>& add)
{
    // A window the user can make narrower is looked at 900 px wide too (or
    // as narrow as it goes, when that is wider): no control may lie over
    // another, lose its caption to a glyph or be cut there either. A panel
    // is looked at in its main window so narrowed; a window of a fixed size
    // has been looked at in the only size it has.
    QPointer<QWidget> window(root->window());
    QPointer<QWidget> guard(root);
    if (!window->isVisible() || window->isFullScreen() || window->minimumWidth() >= window->maximumWidth())
        return;
    const int narrow = std::max(kNarrowWidth, window->minimumWidth());
    if (window->width() <= narrow)
        return;
    Trace("narrow", context.window);
    const bool maximised = window->isMaximized();
    const QPoint place = window->pos();
    const QSize size = window->size();
    const QRect frame = window->frameGeometry();
    const QRect screen = window->screen() ? window->screen()->availableGeometry() : QRect(0, 0, 1366, 768);
    if (maximised) {
        window->showNormal();
        (void)QTest::qWaitFor([&] { return !window || !window->isMaximized(); }, qvtest::kWindowWaitMs);
    }
    if (!window || !guard)
        return;
    // A maximised window keeps the screen's height (less its title bar).
    const int height = maximised ? std::max(window->minimumHeight(), screen.height() - 40) : window->height();
    window->resize(narrow, height);
    (void)QTest::qWaitFor([&] { return !window || window->width() == narrow; }, qvtest::kWindowWaitMs);
    if (!window || !guard)
        return;
    WaitStill(window, 200);
    const QString at = QStringLiteral("at %1 px wide").arg(window->width());
    if (window->width() != narrow)
        Failed(context.window, QStringLiteral("narrowed"), qvtest::kind::Placement,
               QStringLiteral("asked for %1 px, the window is %2 px wide").arg(narrow).arg(window->width()));
    add(NarrowChecks(context, root, at));
    ForEachOtherTabPage(root, [&] { add(NarrowChecks(context, root, at)); });
    if (!window)
        return;
    // As the user left it for the windows that follow.
    if (maximised) {
        window->showMaximized();
        (void)QTest::qWaitFor([&] { return !window || window->isMaximized(); }, qvtest::kWindowWaitMs);
    } else {
        window->resize(size);
        window->move(place);
    }
    // Back where it was, its frame learnt again from the window manager: the
    // windows opened next are placed over it.
    (void)QTest::qWaitFor([&] { return !window || window->frameGeometry() == frame; }, qvtest::kWindowWaitMs);
    if (window)
        WaitStill(window, 200);
}

namespace {
QString ShownCaption(const QAbstractButton* b)
{
    QString shown = b->text();
    shown.remove(QLatin1Char('&')).replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return shown.simplified();
}

// A button on a page of a tab widget that is not shown: the user clicks the
// page's tab first. Returns whether a tab was clicked.
bool RevealOnItsTab(QWidget& w, const QString& text)
{
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
        if (ShownCaption(b) != text)
            continue;
        for (QWidget* page = b; page && page != &w; page = page->parentWidget()) {
            QWidget* stack = page->parentWidget();
            auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr);
            if (tabs && tabs->indexOf(page) >= 0 && tabs->isVisible()) {
                ClickTab(tabs->tabBar(), tabs->indexOf(page));
                return true;
            }
        }
    }
    return false;
}
}  // namespace

QAbstractButton* ButtonByText(QWidget& w, const QString& text)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
            if (b->isVisible() && ShownCaption(b) == text)
                return b;
        if (!RevealOnItsTab(w, text))
            break;
    }
    return nullptr;
}

void PressButton(QAbstractButton* b)
{
    if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
        qvtest::Click(b, QPoint(8, b->height() / 2));
    else
        qvtest::Click(b);
}

void ClickButton(QWidget& w, const QString& text)
{
    QAbstractButton* b = ButtonByText(w, text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    PressButton(b);
    WaitStill(&w);
}

void ChooseAnItem(QWidget& w)
{
    for (QListWidget* list : w.findChildren<QListWidget*>())
        if (list->isVisible() && list->count() > 0) {
            qvtest::Click(list->viewport(), list->visualItemRect(list->item(std::min(1, list->count() - 1))).center());
            WaitStill(&w);
            return;
        }
    ADD_FAILURE() << "no list to choose from";
}

void TAudit::Window(const QString& name, const QString& openedBy, const std::function<void()>& click,
                    const TInside& inside, const char* windowClass, const std::function<bool(QWidget&)>& ready,
                    bool again)
{
    Trace("open", name);
    // A window taken for this opening is known from the moment it is seen:
    // on a loaded machine it may take long to lay out, and the watch must not
    // take it for one that opened by itself.
    QList<QPointer<QWidget>> candidates;
    const std::function<bool(QWidget&)> which = [&](QWidget& w) {
        if (windowClass && !w.inherits(windowClass))
            return false;
        if (!candidates.contains(&w)) {
            candidates.append(&w);
            m_known.append(&w);
        }
        return true;
    };
    // Windows of the run are shown again and again (the application forms):
    // what the watch saw before counts no more.
    m_firstSeen.clear();
    // The second opening gets the same answers from the file dialogs.
    const std::deque<QString> files = m_files;
    const qvtest::TWindowOpening result = qvtest::OpenNextWindow(
        click,
        [&](QWidget& w) {
            m_firstSeen.remove(&w);
            m_known.append(&w);
            QPointer<QWidget> guard(&w);
            if (ready && !QTest::qWaitFor([&] { return !guard || ready(w); }, qvtest::kWindowWaitMs))
                Failed(name, openedBy, qvtest::kind::CannotOpen, QStringLiteral("the window never finished its work"));
            if (!guard)
                return;
            Check(name, openedBy, &w);
            if (guard)
                CheckPlacement(name, openedBy, w, 1);
            if (guard && inside)
                inside(w);
            m_known.removeAll(QPointer<QWidget>(&w));
        },
        qvtest::kWindowWaitMs, which);
    for (const QPointer<QWidget>& c : candidates)
        m_known.removeAll(c);
    if (result == qvtest::TWindowOpening::NeverMapped)
        Failed(name, openedBy, qvtest::kind::NotMapped, QStringLiteral("shown but never mapped by the window manager"));
    else if (result == qvtest::TWindowOpening::NoWindow)
        Failed(name, openedBy, qvtest::kind::CannotOpen, QStringLiteral("no window appeared"));
    if (result != qvtest::TWindowOpening::Shown || !again)
        return;
    // Opened again, the window comes over its owner again: not where the
    // last opening left it, nor at the screen's corner.
    Trace("open again", name);
    m_files = files;
    candidates.clear();
    m_firstSeen.clear();
    const qvtest::TWindowOpening second = qvtest::OpenNextWindow(
        click,
        [&](QWidget& w) {
            m_firstSeen.remove(&w);
            m_known.append(&w);
            QPointer<QWidget> guard(&w);
            if (ready)
                (void)QTest::qWaitFor([&] { return !guard || ready(w); }, qvtest::kWindowWaitMs);
            if (guard)
                CheckPlacement(name, openedBy, w, 2);
            m_known.removeAll(QPointer<QWidget>(&w));
        },
        qvtest::kWindowWaitMs, which);
    for (const QPointer<QWidget>& c : candidates)
        m_known.removeAll(c);
    if (second != qvtest::TWindowOpening::Shown)
        Failed(name, openedBy, qvtest::kind::Placement, QStringLiteral("the second opening showed no window"));
}

void TAudit::CheckPlacement(const QString& name, const QString& openedBy, QWidget& window, int opening)
{
    QPointer<QWidget> guard(&window);
    if (!qvtest::WaitShown(&window) || !guard || !window.isWindow())
        return;
    const auto frameOf = [](QWidget& w) { return w.windowHandle() ? w.windowHandle()->frameGeometry() : w.frameGeometry(); };
    // The window manager frames and places a window a moment after it maps
    // (on a loaded machine, late): it is judged once framed and still.
    QRect last = frameOf(window);
    QElapsedTimer still;
    still.start();
    const bool settled = QTest::qWaitFor(
        [&] {
            if (!guard)
                return true;
            if (frameOf(*guard) != last) {
                last = frameOf(*guard);
                still.restart();
            }
            // An empty frame is one the toolkit has not learnt yet (the
            // platform window is being made), whatever the window's place.
            const bool framed = !last.isEmpty() && ((guard->windowFlags() & Qt::FramelessWindowHint) ||
                                                    guard->geometry().top() > last.top());
            // The toolkit learns of the frame's size before the window
            // manager has put the frame in its place: until its frame is
            // mapped the window stands wherever the framing has got to.
            const std::optional<TNativePlace> place = NativePlace(guard);
            return framed && (!place || place->Shown) && still.elapsed() > 300;
        },
        qvtest::kWindowWaitMs);
    // A window that went while it settled (closed by the step that opened
    // it) is no longer on the screen to be judged.
    if (!guard || !window.isVisible() || window.isMaximized() || window.isFullScreen())
        return;
    const QWidget* owner = PlacementOwner(&window);
    const QRect frame = frameOf(window);
    const QRect expected = CentredOverOwner(&window, frame.size());
    const QRect screen = window.screen() ? window.screen()->availableGeometry() : QRect();
    const auto rect = [](const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    // What the X server holds besides the toolkit's word, for a failure
    // that comes only on a loaded machine.
    const auto held = [&] {
        const std::optional<TNativePlace> place = NativePlace(&window);
        QString text = QStringLiteral("; window %1").arg(rect(window.geometry()));
        if (place)
            text += QStringLiteral(", X server: window %1, frame %2%3")
                        .arg(rect(place->Client), rect(place->Outer),
                             place->Shown ? QString() : QStringLiteral(", not shown"));
        if (!settled)
            text += QStringLiteral(", not framed and still after %1 ms").arg(qvtest::kWindowWaitMs);
        return text;
    };
    // The title bar and borders come from the window manager after the
    // program placed the window: a few pixels either way.
    constexpr int kSlack = 30;
    // A tool window (the picker's hint) keeps the place the program gives it
    // in a corner of its owner, off the picture: it lies over the owner.
    const bool tool = window.windowType() == Qt::Tool;
    // At a large font a window the screen barely holds is moved inside it
    // rather than centred: only its place on the screen counts.
    if (g_checks == TChecks::Fit) {
        if (!screen.contains(frame))
            Failed(name, openedBy, qvtest::kind::OffScreen,
                   QStringLiteral("opening %1: frame at %2, work area %3").arg(opening).arg(rect(frame), rect(screen)) +
                       held());
        return;
    }
    const bool placed = tool ? owner && owner->frameGeometry().adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(frame)
                             : std::abs(frame.center().x() - expected.center().x()) <= kSlack &&
                                   std::abs(frame.center().y() - expected.center().y()) <= kSlack;
    if (frame.width() < 40 || frame.height() < 30 || !screen.contains(frame) || !placed)
        Failed(name, openedBy, qvtest::kind::Placement,
               QStringLiteral("opening %1: at %2, owner %3 at %4, expected at %5")
                   .arg(opening)
                   .arg(rect(frame), owner ? QString::fromLatin1(owner->metaObject()->className()) : QStringLiteral("none"),
                        owner ? rect(WindowFrameRect(owner)) : QString(), rect(expected)) +
                   held());
}

void TAudit::OnTheWay(const std::function<void()>& click, const TInside& inside)
{
    Trace("on the way", QString());
    // Known from the moment it is seen, as the window the step is after.
    QList<QPointer<QWidget>> passed;
    const auto which = [&](QWidget& w) {
        if (!passed.contains(&w)) {
            passed.append(&w);
            m_known.append(&w);
            m_firstSeen.remove(&w);
        }
        return true;
    };
    const qvtest::TWindowOpening result = qvtest::OpenNextWindow(
        click,
        [&](QWidget& w) {
            if (inside)
                inside(w);
        },
        qvtest::kWindowWaitMs, which);
    for (const QPointer<QWidget>& w : passed)
        m_known.removeAll(w);
    if (result != qvtest::TWindowOpening::Shown)
        ADD_FAILURE() << "the window on the way did not open";
}

void TAudit::WindowFrom(QWidget& host, const QString& hostName, const QString& button, const QString& name,
                        const TInside& inside)
{
    const QString openedBy = hostName + QStringLiteral(" › ") + button;
    // A button may show or enable itself on a short timer after the click
    // before (the text panel refreshes its controls so).
    QAbstractButton* b = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            b = ButtonByText(host, button);
            return b && b->isEnabled();
        },
        qvtest::kWindowWaitMs);
    if (!b || !b->isEnabled()) {
        Failed(name, openedBy, qvtest::kind::CannotOpen,
               b ? QStringLiteral("the button is disabled") : QStringLiteral("no button shows this caption"));
        return;
    }
    Window(name, openedBy, [b] { PressButton(b); }, inside);
}

void TAudit::Panel(const QString& name, const QString& openedBy, const std::function<void()>& click,
                   const TInside& inside)
{
    Trace("open panel", name);
    QWidget* panel = qvtest::NextShownChild(SidePanelColumn(m_form), click);
    if (!panel) {
        Failed(name, openedBy, qvtest::kind::CannotOpen, QStringLiteral("no side panel appeared"));
        return;
    }
    Check(name, openedBy, panel);
    // Its buttons (Apply, Cancel...) are in sight without scrolling: inside
    // the side column's visible part and on the screen.
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QRect sight = panel->screen() ? panel->screen()->availableGeometry() : QRect();
        for (QWidget* p = panel->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
                sight &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
        for (QPushButton* b : panel->findChildren<QPushButton*>()) {
            if (!b->isVisible() || b->text().isEmpty())
                continue;
            // A panel taller than a screen at a large font scrolls in its
            // column: the buttons that end it stay in sight.
            if (g_checks == TChecks::Fit && !EndsItsWindow(b))
                continue;
            const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
            if (!sight.contains(at))
                m_findings.append({name, qvtest::kind::OffScreen, QStringLiteral("button '%1'").arg(b->text()),
                       QStringLiteral("at %1,%2 %3x%4, in sight %5,%6 %7x%8")
                           .arg(at.x())
                           .arg(at.y())
                           .arg(at.width())
                           .arg(at.height())
                           .arg(sight.x())
                           .arg(sight.y())
                           .arg(sight.width())
                           .arg(sight.height())});
        }
    }
    if (inside)
        inside(*panel);
    // Its Cancel closes it and gives the picture back.
    QPointer<QWidget> shown(panel);
    for (QPushButton* b : panel->findChildren<QPushButton*>())
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QStringLiteral("Отмена")) {
            qvtest::Click(b);
            (void)QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, qvtest::kWindowWaitMs);
            break;
        }
    if (shown && shown->isVisible()) {
        // A panel without a Cancel of its own closes when the next command
        // asks for the picture; do it now, so the next panel shows anew.
        m_form.CloseOtherPanels();
        m_form.SetBlockProcess(false);
        (void)QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, qvtest::kWindowWaitMs);
    }
    WaitStill(&m_form);
}

void TAudit::Report()
{
    printf("Audited %d windows:\n", int(m_audited.size()));
    for (const QString& line : m_audited)
        printf("  %s\n", qPrintable(line));
    if (!m_messages.isEmpty()) {
        printf("Messages asked on the way:\n");
        for (const QString& m : m_messages)
            printf("  %s\n", qPrintable(m));
    }
    auto keyOf = [](const TExpectedFinding& e) {
        return QString::fromUtf8(e.window) + QStringLiteral(": ") + QString::fromUtf8(e.kind) + QStringLiteral(": ") +
               QString::fromUtf8(e.subject);
    };
    // The rows of this run's screen.
    const QString screen = qEnvironmentVariable("QV_TEST_SCREEN");
    QList<TExpectedFinding> table;
    for (const TExpectedFinding& e : g_checks == TChecks::Fit ? kExpectedFitFindings : kExpectedFindings)
        if (!e.screens || QString::fromUtf8(e.screens).split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(screen))
            table.append(e);
    int expected = 0;
    for (const qvtest::TWindowFinding& f : m_findings) {
        const TExpectedFinding* known = nullptr;
        for (const TExpectedFinding& e : table)
            if (keyOf(e) == f.Key())
                known = &e;
        if (known) {
            printf("  expected: %s [%s]\n", qPrintable(f.Text()), known->reason);
            ++expected;
        } else {
            ADD_FAILURE() << "window audit: " << f.Text().toStdString();
        }
    }
    // A fault mended elsewhere leaves its row behind: it is named, so the
    // table shrinks, but fails nothing (the mend and the table may land apart).
    int gone = 0;
    for (const TExpectedFinding& e : table) {
        if (!m_names.contains(QString::fromUtf8(e.window)))
            continue;
        bool seen = false;
        for (const qvtest::TWindowFinding& f : m_findings)
            seen = seen || f.Key() == keyOf(e);
        if (!seen) {
            printf("  no longer occurs (take it out of WindowAuditExpected.cpp): %s\n", qPrintable(keyOf(e)));
            ++gone;
        }
    }
    printf("%d windows audited, %d findings expected, %d not, %d expected no longer occur\n", int(m_audited.size()),
           expected, int(m_findings.size()) - expected, gone);
    fflush(stdout);
}

}  // namespace qvaudit
