/*
 * Examines an open window as its user sees it and returns what is wrong as a list of findings. The
 * checks walk the shown widgets under a root, work out from style and font metrics how much room a
 * text or picture has, and pass misfits to a collector that drops repeats. The Latin check gathers
 * the texts first and then takes away what one allow list permits. The selection check compares
 * screenshots, so it moves the pointer and waits for repaints. CheckWindow runs the whole series
 * on one root and leaves the check that resizes the window to the end.
 */
#include "support/WindowChecks.h"

#include "platform/windows/NativeShowing.h"

#include <QProcess>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

#include "compositions/montage/LayeredCanvas.h"
#include "compositions/montage/window/TMontageView.h"
#include "corrections/THoras.h"
#include "corrections/vignette/FitImage.h"
#include "document/view/TFull.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/TLayerStackView.h"
#include "platform/thumbs/FramedSelectionDelegate.h"
#include "platform/windows/OwnerCentring.h"
#include "shell/controls/ImageButton.h"
#include "shell/controls/VQButton.h"
#include "support/WindowDriver.h"

namespace qvtest {

// Returns the window ids as xdotool prints them, one to a line. An empty list can mean that the
// process shows no window, but also that the tool did not start or did not finish within 30
// seconds, so a caller cannot tell these apart.
QStringList VisibleWindowsOf(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--pid"), QString::number(pid)});
    if (!search.waitForFinished(30000))
        return {};
    return QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

namespace {

// ---- The one allow list of Latin texts ----------------------------------------
// Texts the Russian interface shows as they stand, because the texts it is
// built from quote them so. `pattern` is a regular expression matched as whole
// words; `windowClass` limits an entry to one window, empty means everywhere.
struct TLatinAllowed {
    // May hold several alternatives separated by bars. DisallowedLatinWords puts the pattern into
    // a group of its own, so the word limits it adds apply to each alternative and not just to the
    // first and the last.
    const char* pattern;
    // Compared for equality with the class name of the top-level window, so a subclass with its
    // own meta-object needs an entry of its own.
    const char* windowClass;
    const char* reason;
};

// clang-format off
const TLatinAllowed kLatinAllowed[] = {
    // File types and formats, named as users know them, and the format
    // filters' names.
    {"TIFF Bitmap|CompuServe|Windows Bitmap|Targa Bitmap|Portable Pixmap, GrayMap|Photoshop PSD|Adobe PDF", "",
     "names of the file format filters"},
    {"JPEG|JPG|PNG|BMP|GIF|TIFF|TIF|RAW|PDF|PSD", "", "file type"},
    {"Bitmap|BitMap|Portable Network Graphic", "",
     "names of the open dialog's format filters"},
    {R"(\([a-z0-9]{2,5}(?:,[a-z0-9]{2,5})*\))", "", "the extensions a format filter's name lists (\"(jpg,jpeg)\")"},
    {R"(\*\.[A-Za-z0-9]+)", "", "file name patterns of the format filters"},
    // Sizes and paper.
    {R"(x|\d+x\d+)", "", "the Latin x between the numbers of a size (\"Фото 9 x 13\")"},
    {R"([AB]\d)", "", "paper format names (\"Лист A4\", \"Лист B5\")"},
    {"DPI", "", "the unit of the resolution"},
    {"[0-9A-Fa-f]{6}", "", "a colour's hexadecimal code"},
    {"HD", "", "\"Максимальный(HD)\", \"1920 x 1080 HD\""},
    {"HDR", "", "the effect names \"Псевдо HDR\" and \"Контрастный HDR\""},
    {"Tilt-Shift", "", "the tilt-shift effect's own name in its caption"},
    {"DV", "", "the size preset \"720 x 576 DV\""},
    {R"(Ctrl\+[A-Z])", "", "the key hints of undo and redo (\"(Ctrl+Z)\")"},
    {"Ctrl|Alt", "", "the key names of the stamp's hint (\"Ctrl+щелчок или Alt+щелчок\")"},
    {"ESC", "", "the background dialogs' hint \"Для отмены - нажмите клавишу ESC.\""},
    {"3D", "", "\"3D-композиция\""},
    {"ISO", "", "the photo data row \"ISO\""},
    {"OK", "", "the OK buttons, quoted \"OK\""},
    {"Adjust levels automatically", "", "the hint of the levels dialog's \"Авто уровни\""},
    {"Цветовой баланc|Cветовые|Cветлота", "", "captions quoted with a Latin letter among the Cyrillic ones"},
    {"LBA|LBB", "", "the toning filters \"Тёплый фильтр LBA\", \"Холодный фильтр LBB\""},
    {"Enter", "", "the slide show's \"Вручную - мышью или через Enter\""},
    // The history settings window shows its developer texts as they stand.
    {"FormUndoSetting|Mb|Edit|W|H", "TFormUndoSetting", "the history settings window's own texts"},
    // The colour dialog's one-letter field names and its hexadecimal field.
    {"H :|S :|B :|Hex|OK|Help", "TFormQovColorDialog", "colour dialog texts"},
    // The print preview's own button.
    {"Print", "", "the print preview's button"},
};
// clang-format on

// Lists whose owner paints every item itself and never shows the item's text
// (the checks cannot know what such a list shows).
const char* const kOwnerDrawnLists[] = {
    "LBlLayersList",  // the montage's layer list: thumbnails with the file's name
};

// Goes by the object name alone. A list named here is left out of both the fit check and the Latin
// check; if it is renamed in the program, the checks begin to judge item texts that it does not
// draw.
bool OwnerDrawn(const QWidget* view)
{
    for (const char* name : kOwnerDrawnLists)
        if (view->objectName() == QLatin1String(name))
            return true;
    return false;
}

// CheckLatinWords sets this before it reads the texts and clears it afterwards. While it is empty,
// entries limited to a window do not apply: a direct call of DisallowedLatinWords with "Hex"
// returns that word, although the colour dialog may show it.
QString g_windowClass;  // the class of the window being checked (for scoped entries)

bool IsFontFamily(const QString& text)
{
    // The list is read once, at the first call, so a font installed into the application later is
    // not in it. Qt's font database needs the application object, which must exist by then.
    static const QStringList families = QFontDatabase::families();
    return families.contains(text);
}

// ---- Small helpers -------------------------------------------------------------

QString Quote(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A text of 61 characters or more becomes 57 characters and three dots, 60 in all. Two long
    // texts that agree in their first 57 characters therefore read the same in a finding.
    if (t.size() > 60)
        t = t.left(57) + QStringLiteral("...");
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString Subject(const QWidget* w, const QString& what, const QString& text)
{
    QString s = what.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : what;
    // A null text leaves the quotation out, while an empty one that is not null would appear as a
    // pair of quotes. Callers with nothing to quote pass QString(). A label named lblSize that
    // shows Size gives: QLabel 'Size' #lblSize.
    if (!text.isNull())
        s += QLatin1Char(' ') + Quote(text);
    // Names that begin with qt_ are given by Qt to its inner widgets and say nothing about the
    // program's window.
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
        s += QStringLiteral(" #") + w->objectName();
    return s;
}

// A mnemonic's "&" is not shown; "&&" shows one.
QString WithoutMnemonic(QString text)
{
    // The pair is first parked as a control character, because removing single ampersands would
    // take both of its halves. "Cut && &Paste" passes through "Cut \x01 Paste" and ends as "Cut &
    // Paste".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Gives the width of the longest line, since a caption with line breaks needs no more room than
// that. The caller removes mnemonics beforehand, or the ampersand would be counted.
int TextWidth(const QFontMetrics& fm, const QString& text)
{
    int w = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// Is `w` shown to the user in the window of `root` (and inside root)?
bool Shown(const QWidget* w, const QWidget* root)
{
    if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
        return false;
    // findChildren also returns dialogs and menus that have a parent under root but are windows of
    // their own. Their window() differs, so they are left to a check of their own.
    if (w->window() != root->window())
        return false;
    return w == root || root->isAncestorOf(w);
}

// `root` and its descendants that the user sees.
QList<QWidget*> ShownWidgets(QWidget* root)
{
    QList<QWidget*> out;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    // findChildren leaves out the widget it is called on, so root is added by hand. The result
    // holds plain pointers: a check that lets events run while it walks the list must guard them,
    // as CheckPictureSelection does.
    all.prepend(root);
    for (QWidget* w : all)
        if (Shown(w, root))
            out.append(w);
    return out;
}

// The part of `w` (in its own coordinates) its parents leave in sight. A
// scroll area's content counts as seen: the user scrolls to it.
QRect VisiblePart(const QWidget* w) { return ReachableRect(w).translated(-w->mapToGlobal(QPoint(0, 0))); }

// Holds references to the caller's context and list, so it must not outlive the check that makes
// it. What it adds is in the caller's list at once.
struct TCollector {
    const TCheckContext& c;
    QList<TWindowFinding>& out;
    void Add(const QString& kind, const QString& subject, const QString& detail)
    {
        TWindowFinding f{c.window, kind, subject, detail};
        // A finding whose key is already in the list is dropped and the first one stays. This
        // keeps a list with many alike items from filling the report. The search goes through the
        // whole list, which suits the short lists of a single window.
        for (const TWindowFinding& o : out)
            if (o.Key() == f.Key())
                return;
        out.append(f);
    }
};

bool IntendedElide(const TCheckContext& c, const QString& text)
{
    // An entry matches when the window's name is equal and the text begins with the entry's start.
    // The end is left open because it is the part that gets shortened.
    for (const TIntendedElide& e : c.intendedElides)
        if (c.window == QString::fromUtf8(e.window) && text.startsWith(QString::fromUtf8(e.textStart)))
            return true;
    return false;
}

// A text the program shortened itself: it ends in "…" or has "..." inside a word.
bool LooksElided(const QString& text)
{
    // "pho...jpg" counts as shortened because the dots stand between word characters, and so does
    // "Long na…" with the single ellipsis character at its end. "Open..." with three plain dots at
    // the end does not, since menus and buttons use it for commands that ask for more. The Unicode
    // option makes the word class cover Cyrillic letters.
    static const QRegularExpression inner(QStringLiteral("\\w\\.\\.\\.\\w"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression trailing(QStringLiteral("\\w\\s?\u2026$"), QRegularExpression::UseUnicodePropertiesOption);
    return trailing.match(text.trimmed()).hasMatch() || inner.match(text).hasMatch();
}

// The last step of the text checks. Blank texts and intended elisions pass before anything is
// compared. A text that needs exactly the room it has fits. One that fits is still reported when
// it looks shortened, because the program may have cut it to that size itself. At most one finding
// comes out of a call.
void CheckFit(TCollector& col, const QWidget* w, const QString& what, const QString& text, int needed, int available,
              const char* unit = " px")
{
    if (text.trimmed().isEmpty())
        return;
    if (IntendedElide(col.c, text))
        return;
    // The room may be negative here, for instance when an icon takes more than the visible width;
    // the comparison uses it as it is and only the message raises it to 0.
    if (needed > available)
        col.Add(kind::CutOff, Subject(w, what, text),
                QStringLiteral("needs %1%3, has %2").arg(needed).arg(std::max(0, available)).arg(QLatin1String(unit)));
    else if (LooksElided(text))
        col.Add(kind::CutOff, Subject(w, what, text), QStringLiteral("shortened"));
}

// ---- Captions ------------------------------------------------------------------

// The room a caption centred in `contents` has in sight: the whole room when
// the caption lies inside the visible part, else the part of it in sight.
int CentredRoom(const QRect& contents, const QRect& visible, int textWidth, int iconRoom)
{
    const QRect seen = contents & visible;
    const int room = seen.width() - iconRoom;
    // With an icon the caption is not centred by itself, and a caption wider than its contents is
    // cut in any case. Both compare with the plain visible width less the icon.
    if (iconRoom > 0 || textWidth > contents.width())
        return room;
    // Suppose the contents span 0 to 99 and a caption 40 px wide is centred in them: it covers 29
    // to 68. If a parent leaves 0 to 59 in sight, the caption is not inside, and the result is the
    // 31 px of it that can be seen. If 0 to 79 is in sight, the caption lies inside and the result
    // is the full 80 px.
    const int left = contents.center().x() - textWidth / 2;
    const QRect span(left, contents.top(), textWidth, contents.height());
    return seen.contains(span) ? room : (span & seen).width();
}

// Works out the room as QLabel lays out its text: the contents less margin and indent, then cut to
// the part in sight. The text is measured in one of three ways, as rich text, as wrapped plain
// text or as plain lines, and then compared in width and in height.
void CheckLabel(TCollector& col, const QLabel* label)
{
    const QString text = label->text();
    if (text.trimmed().isEmpty() || (label->pixmap().isNull() == false))
        return;
    QRect cr = label->contentsRect();
    const int m = label->margin();
    cr.adjust(m, m, -m, -m);
    const QFontMetrics fm(label->font());
    int indent = label->indent();
    // A negative indent is QLabel's sign for an automatic one. With a frame that is half the width
    // of an "x", without a frame it is nothing.
    if (indent < 0 && label->frameWidth() > 0)
        indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0) {
        // Alignment is stored for left-to-right reading. In a right-to-left layout visualAlignment
        // swaps the sides, so the indent is taken from the edge the text really begins at.
        const Qt::Alignment a = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        if (a & Qt::AlignLeft)
            cr.setLeft(cr.left() + indent);
        if (a & Qt::AlignRight)
            cr.setRight(cr.right() - indent);
    }
    cr &= VisiblePart(label);
    const bool rich =
        label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    int needW = 0, needH = 0;
    QString shown = text;
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        shown = doc.toPlainText();
        needW = int(std::ceil(doc.idealWidth()));
        // The first ideal width is that of the text without wrapping. After the text width is set,
        // the ideal width is that of the longest wrapped line. The smaller one is kept, so a
        // wrapped label is too narrow only when something that cannot be broken, such as a long
        // word, does not fit.
        if (label->wordWrap()) {
            doc.setTextWidth(cr.width());
            needW = std::min(needW, int(std::ceil(doc.idealWidth())));
            needH = int(std::ceil(doc.size().height()));
        } else {
            needH = int(std::ceil(doc.size().height()));
        }
    } else if (label->wordWrap()) {
        // The great height lets the text wrap as far as it needs to. The width is held at 1 or
        // more because the label may be wholly out of sight, which leaves an empty room.
        const QRect b = fm.boundingRect(QRect(0, 0, std::max(1, cr.width()), 100000), Qt::TextWordWrap, text);
        needW = b.width();
        needH = b.height();
    } else {
        needW = TextWidth(fm, WithoutMnemonic(text));
        needH = fm.height() * int(text.count(QLatin1Char('\n')) + 1);
    }
    // The height is judged only when the width fits, so that a label does not get two findings for
    // one shortage. With a needed height of 17 px, a room of 15 passes and a room of 14 is
    // reported.
    CheckFit(col, label, QString(), shown, needW, cr.width());
    // A line may lose its descenders (2 px) before a user misses anything.
    if (needW <= cr.width() && needH - 2 > cr.height())
        CheckFit(col, label, QStringLiteral("QLabel (height)"), shown, needH, cr.height());
}

void CheckPushButton(TCollector& col, const QPushButton* b)
{
    // This button places its two lines itself, so its own layout is asked instead of the style.
    // The branch must come first, because the class is also a QPushButton. The need is measured
    // from the room's left edge to the caption's right edge and so includes what stands before the
    // caption.
    if (auto* vq = qobject_cast<const TVQButton*>(b)) {
        const TVQButton::TDrawLayout l = vq->ComputeLayout(false);
        const QRect room = vq->rect().adjusted(2, 2, -2, -2) & VisiblePart(vq);
        CheckFit(col, vq, QStringLiteral("TVQButton"), vq->text(), l.Caption.right() + 1 - room.left(),
                 room.right() + 1 - room.left());
        CheckFit(col, vq, QStringLiteral("TVQButton (second line)"), vq->Caption2(), l.Caption2.right() + 1 - room.left(),
                 room.right() + 1 - room.left());
        return;
    }
    const QString text = WithoutMnemonic(b->text());
    if (text.trimmed().isEmpty())
        return;
    // QPushButton's own function that fills this option is protected, so the option is filled from
    // the public getters. The flags below matter because a style may reserve room for a menu arrow
    // or a default frame.
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (b->isFlat())
        opt.features |= QStyleOptionButton::Flat;
    if (b->menu())
        opt.features |= QStyleOptionButton::HasMenu;
    if (b->autoDefault() || b->isDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect r = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    // An icon takes its width and a gap of 4 px, so one of 16 px leaves 20 px less for the
    // caption. A menu arrow is added to that.
    int iconRoom = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    if (b->menu())
        iconRoom += b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b);
    const int needed = TextWidth(b->fontMetrics(), text);
    CheckFit(col, b, QString(), text, needed, CentredRoom(r, VisiblePart(b), needed, iconRoom));
}

void CheckToolButton(TCollector& col, const QToolButton* b)
{
    const QString text = WithoutMnemonic(b->text());
    if (text.trimmed().isEmpty())
        return;
    Qt::ToolButtonStyle style = b->toolButtonStyle();
    // "Follow style" is not a layout but a request to ask the style. It is replaced by the actual
    // answer here, since the tests below compare with real layouts.
    if (style == Qt::ToolButtonFollowStyle)
        style = Qt::ToolButtonStyle(b->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, b));
    // An arrow counts as an icon. A button set to show icons only, but without either, shows its
    // text after all, so it goes on to be measured.
    const bool hasIcon = !b->icon().isNull() || b->arrowType() != Qt::NoArrow;
    if (style == Qt::ToolButtonIconOnly && hasIcon)
        return;
    QStyleOptionToolButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    opt.arrowType = b->arrowType();
    opt.toolButtonStyle = style;
    opt.subControls = QStyle::SC_ToolButton;
    // A button with a separate menu part gives up some of its width to the arrow. Unless the flag
    // and the sub-control are both set, the style may count that strip as room for the caption.
    if (b->menu() || b->popupMode() == QToolButton::MenuButtonPopup) {
        opt.features |= QStyleOptionToolButton::HasMenu;
        if (b->popupMode() == QToolButton::MenuButtonPopup) {
            opt.features |= QStyleOptionToolButton::MenuButtonPopup;
            opt.subControls |= QStyle::SC_ToolButtonMenu;
        }
    }
    QRect r = b->style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButton, b);
    const int fw = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
    r.adjust(fw, fw, -fw, -fw);
    // Only an icon beside the text takes width from it; an icon above the text leaves the full
    // width.
    const int iconRoom = hasIcon && style == Qt::ToolButtonTextBesideIcon ? b->iconSize().width() + 4 : 0;
    const int needed = TextWidth(b->fontMetrics(), text);
    CheckFit(col, b, QString(), text, needed, CentredRoom(r, VisiblePart(b), needed, iconRoom));
}

// Serves check boxes and radio buttons alike: the caller names the style element that holds the
// caption, which leaves out the mark itself.
void CheckCheckOrRadio(TCollector& col, const QAbstractButton* b, QStyle::SubElement element)
{
    const QString text = WithoutMnemonic(b->text());
    if (text.trimmed().isEmpty())
        return;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    QRect r = b->style()->subElementRect(element, &opt, b);
    r &= VisiblePart(b);
    int room = r.width();
    if (!b->icon().isNull())
        room -= b->iconSize().width() + 4;
    CheckFit(col, b, QString(), text, TextWidth(b->fontMetrics(), text), room);
    // The same 2 px of descenders are forgiven here as for labels, so a font 16 px high needs 14.
    // When no width is in sight, the height is not judged, because the width has been reported
    // already.
    const int needH = b->fontMetrics().height() - 2;
    if (r.height() < needH && r.width() > 0)
        CheckFit(col, b, QString::fromLatin1(b->metaObject()->className()) + QStringLiteral(" (height)"), text, needH,
                 r.height());
}

void CheckGroupBox(TCollector& col, const QGroupBox* g)
{
    const QString text = WithoutMnemonic(g->title());
    if (text.trimmed().isEmpty())
        return;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    const QRect room = g->rect() & VisiblePart(g);
    // Only the left edge of the style's label rectangle is used, and the text is measured with the
    // font. A title that starts at 9 and is 80 px wide needs 89 px of a box that begins at 0.
    const int needed = label.left() + TextWidth(g->fontMetrics(), text) - room.left();
    CheckFit(col, g, QString(), text, needed, room.right() + 1 - room.left());
}

void CheckTabBar(TCollector& col, const QTabBar* bar)
{
    QRect barRoom = bar->rect() & VisiblePart(bar);
    // Scroll arrows of a bar too narrow for its tabs cover its right end.
    for (const QToolButton* arrow : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (arrow->isVisible())
            barRoom.setRight(std::min(barRoom.right(), arrow->geometry().left() - 1));
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QString text = WithoutMnemonic(bar->tabText(i));
        QStyleOptionTab opt;
        opt.initFrom(bar);
        opt.rect = bar->tabRect(i);
        opt.text = bar->tabText(i);
        opt.icon = bar->tabIcon(i);
        opt.iconSize = bar->iconSize();
        opt.shape = bar->shape();
        opt.documentMode = bar->documentMode();
        QRect textRect = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
        textRect &= barRoom;
        // On a bar at the left or right side the captions run along the height of the tab, so the
        // height is the room for their length.
        const bool vertical = bar->shape() == QTabBar::RoundedEast || bar->shape() == QTabBar::RoundedWest ||
                              bar->shape() == QTabBar::TriangularEast || bar->shape() == QTabBar::TriangularWest;
        // A tab that is scrolled out of the bar or lies under its arrows has an empty rectangle
        // and so a room of 0: its caption is reported as cut off.
        const int room = textRect.isEmpty() ? 0 : (vertical ? textRect.height() : textRect.width());
        CheckFit(col, bar, QStringLiteral("tab"), text, TextWidth(bar->fontMetrics(), text), room);
    }
}

// The items a view shows now (rows in sight; every column of a tree or table).
QList<QModelIndex> VisibleIndexes(const QAbstractItemView* view)
{
    QList<QModelIndex> out;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return out;
    const QRect viewport = view->viewport()->rect();
    if (auto* tree = qobject_cast<const QTreeView*>(view)) {
        // A tree has no plain row numbers, as branches may be open or closed, so the walk starts
        // at the item in the top left corner and follows indexBelow until a row begins under the
        // viewport. An empty tree gives an invalid index at once. The limit of 2000 is tested once
        // for each row, so the last row may run a little over it.
        for (QModelIndex row = tree->indexAt(QPoint(1, 1)); row.isValid() && out.size() < 2000;
             row = tree->indexBelow(row)) {
            if (tree->visualRect(row).top() > viewport.bottom())
                break;
            for (int column = 0; column < model->columnCount(row.parent()); ++column)
                if (!tree->isColumnHidden(column))
                    out.append(row.siblingAtColumn(column));
        }
        return out;
    }
    const QModelIndex root = view->rootIndex();
    // A QListView shows one column of its model even if the model has more. Taking the others
    // would report texts that are not on the screen.
    const int columns = qobject_cast<const QListView*>(view) ? 1 : model->columnCount(root);
    // Goes through the rows from the first and keeps those whose rectangle meets the viewport, so
    // the limit of 2000 counts visible items and not the rows looked at.
    for (int row = 0; row < model->rowCount(root) && out.size() < 2000; ++row)
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model->index(row, column, root);
            if (viewport.intersects(view->visualRect(index)))
                out.append(index);
        }
    return out;
}

// Lists of the user's own folders and files: their names are not the
// program's texts.
bool ListsUserFiles(const QAbstractItemView* view)
{
    // The models are recognised by class name, without their headers. This exemption serves the
    // Latin check alone; CheckItemView still tests whether such names fit.
    const QAbstractItemModel* model = view->model();
    // The file dialog's side bar lists the user's places.
    return model && (model->inherits("QFileSystemModel") || model->inherits("TFolderModel") ||
                     model->inherits("TThumbnailModel") ||
                     model->inherits("QUrlModel"));
}

// Plays a plain item delegate to learn where the style puts an item's text.
class TDelegateProbe : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::initStyleOption;
};

// Judges the column titles first and then the visible items. Titles are judged even where the
// items are skipped because the view can scroll sideways.
void CheckItemView(TCollector& col, const QAbstractItemView* view)
{
    QAbstractItemModel* model = view->model();
    if (!model || OwnerDrawn(view))
        return;
    auto* list = qobject_cast<const QListView*>(view);
    const bool iconMode = list && list->viewMode() == QListView::IconMode;
    const QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<const QTreeView*>(view))
        header = tree->header();
    else if (auto* table = qobject_cast<const QTableView*>(view))
        header = table->horizontalHeader();
    if (header && header->isVisible()) {
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int s = 0; s < header->count(); ++s) {
            if (header->isSectionHidden(s))
                continue;
            const QString text = model->headerData(s, Qt::Horizontal).toString();
            // A section of 100 px with a margin of 4 leaves 92 px. If it is the sorted column and
            // the arrow is 12 px wide, 76 px remain.
            int room = header->sectionSize(s) - 2 * margin;
            // The sort arrow takes its place beside the title of the sorted column.
            if (header->isSortIndicatorShown() && header->sortIndicatorSection() == s)
                room -= header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
            CheckFit(col, header, QStringLiteral("column title"), text, header->fontMetrics().horizontalAdvance(text),
                     room);
        }
    }
    // A tree scrolls sideways to a long name.
    if (qobject_cast<const QTreeView*>(view) && view->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        return;
    TDelegateProbe probe;
    for (const QModelIndex& index : VisibleIndexes(view)) {
        {
            const QRect item = view->visualRect(index);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.trimmed().isEmpty())
                continue;
            // Rebuilds the option a view gives its delegate, as the view's own function for it is
            // protected. Position, alignment and wrapping depend on the view mode: in icon mode
            // the picture stands above a centred, wrapped text.
            QStyleOptionViewItem opt;
            opt.initFrom(view->viewport());
            opt.font = view->font();
            opt.fontMetrics = QFontMetrics(opt.font);
            opt.rect = item;
            // A view whose icon size was not set returns an invalid size and draws small icons of
            // the style's size, so that size is used for it.
            opt.decorationSize = view->iconSize().isValid()
                                     ? view->iconSize()
                                     : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize),
                                             view->style()->pixelMetric(QStyle::PM_SmallIconSize));
            opt.decorationPosition = iconMode ? QStyleOptionViewItem::Top : QStyleOptionViewItem::Left;
            opt.decorationAlignment = Qt::AlignCenter;
            opt.displayAlignment = iconMode ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter;
            opt.textElideMode = view->textElideMode();
            opt.showDecorationSelected = true;
            if (iconMode || (list && list->wordWrap()))
                opt.features |= QStyleOptionViewItem::WrapText;
            // Adds what the model holds for this item, such as the icon, a check mark or a font.
            // It must follow the defaults above, which the model's values replace, and come before
            // the metrics are taken from opt.font below.
            probe.initStyleOption(&opt, index);
            // The framed selection lays an item out inside its frame's place
            // and draws the frame around it.
            const auto* framed = dynamic_cast<const TFramedSelectionDelegate*>(view->itemDelegateForIndex(index));
            if (framed) {
                const int fw = TFramedSelectionDelegate::kFrameWidth;
                opt.rect = item.adjusted(fw, fw, -fw, -fw);
            }
            // A delegate of the program's own may lay out differently: then
            // the whole item is the room (so only a caption wider than its
            // item counts).
            const QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
            // The class name must be equal, so a delegate with a meta-object of its own counts as
            // different even if it derives from QStyledItemDelegate. The framed delegate is
            // admitted by the cast above, since its layout is known.
            const bool plain = framed || (delegate && QLatin1String(delegate->metaObject()->className()) ==
                                                          QLatin1String("QStyledItemDelegate"));
            QRect textRect = plain ? view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view)
                                   : item.adjusted(2, 0, -2, 0);
            if (plain) {
                // The style keeps a margin inside the text rectangle.
                const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
                textRect.adjust(margin, 0, -margin, 0);
            }
            const QFontMetrics fm(opt.font);
            const bool wrap = opt.features & QStyleOptionViewItem::WrapText;
            // A wrapped text is laid out in the width found and may grow downwards. Otherwise the
            // size is that of the longest line by the number of lines.
            const QRect b = wrap ? fm.boundingRect(QRect(0, 0, std::max(1, textRect.width()), 100000),
                                                   Qt::TextWordWrap | Qt::AlignHCenter, text)
                                 : QRect(0, 0, TextWidth(fm, text), fm.height() * int(text.count(QLatin1Char('\n')) + 1));
            CheckFit(col, view, QStringLiteral("list item"), text, b.width(), textRect.width());
            // An item that is too wide has its finding already. The height is judged afterwards,
            // and only for wrapped texts or framed items.
            if (b.width() > textRect.width())
                continue;
            // A line may lose its descenders (2 px) before a user misses anything.
            if ((wrap || framed) && b.height() - 2 > textRect.height())
                CheckFit(col, view, QStringLiteral("list item (height)"), text, b.height(), textRect.height());
        }
    }
}

void CheckComboBox(TCollector& col, const QComboBox* combo)
{
    // The text of an editable box can be scrolled with the cursor. For the others only the current
    // choice is measured; the longer entries of the list are not.
    if (combo->isEditable())
        return;
    const QString text = combo->currentText();
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = false;
    opt.frame = combo->hasFrame();
    opt.currentText = text;
    opt.currentIcon = combo->itemIcon(combo->currentIndex());
    opt.iconSize = combo->iconSize();
    opt.subControls = QStyle::SC_All;
    // The edit field is what remains beside the arrow. Icon and gap are taken off below, just as
    // for buttons.
    QRect r = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    r &= VisiblePart(combo);
    int room = r.width() - 2;
    if (!opt.currentIcon.isNull())
        room -= combo->iconSize().width() + 4;
    CheckFit(col, combo, QString(), text, combo->fontMetrics().horizontalAdvance(text), room);
}

// A spin box's value (with its unit) fits the field beside its arrows, as
// the inner line edit draws it (2 px in from either side).
void CheckSpinBox(TCollector& col, const QAbstractSpinBox* spin)
{
    // The text includes prefix and suffix. It covers the present value alone, so a longer value
    // within the range is not tested.
    const QString text = spin->text();
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.frame = spin->hasFrame();
    opt.buttonSymbols = spin->buttonSymbols();
    opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    // Without buttons the style can give the field the full width; with them it needs both
    // sub-controls to keep their place free.
    if (spin->buttonSymbols() != QAbstractSpinBox::NoButtons)
        opt.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    QRect r = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, spin);
    r &= VisiblePart(spin);
    CheckFit(col, spin, QString(), text, spin->fontMetrics().horizontalAdvance(text), r.width() - 4);
}

void CheckToolBar(TCollector& col, const QToolBar* bar)
{
    // Buttons that the bar had no room for wait behind its "»".
    for (QAction* a : bar->actions()) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        const QWidget* w = bar->widgetForAction(a);
        // QToolBar hides the widget of an action it has no room for, while the action itself stays
        // visible. The button is then missing from the shown widgets, so CheckToolButton does not
        // meet it and the bar has to be asked.
        if (w && !w->isVisible())
            col.Add(kind::CutOff,
                    Subject(bar, QStringLiteral("tool-bar button"),
                            a->text().isEmpty() ? a->objectName() + QLatin1Char(' ') + a->toolTip() : WithoutMnemonic(a->text())),
                    QStringLiteral("hidden behind the bar's extension button, bar is %1 px").arg(bar->width()));
    }
}

void CheckImageButton(TCollector& col, const TImageButton* b)
{
    if (b->Text().trimmed().isEmpty())
        return;
    const TImageButton::TLayout l = b->ComputeLayout();
    const QRect room = b->rect() & VisiblePart(b);
    // Measures from the leftmost to the rightmost point of room edge and caption. In a room from 0
    // to 79, a caption 80 px wide that starts at 10 ends at 89 and needs 90 px, so it is reported
    // although its width alone would fit. A caption that sticks out at the left adds that part as
    // well.
    const int needed = std::max(l.Caption.right() + 1, room.left() + l.Caption.width()) - std::min(room.left(), l.Caption.left());
    CheckFit(col, b, QStringLiteral("TImageButton"), b->Text(), needed, room.width());
}

// ---- Texts shown, for the Latin check -------------------------------------------

struct TShownText {
    const QWidget* widget;
    QString what;
    QString text;
};

void AddText(QList<TShownText>& out, const QWidget* w, const QString& what, const QString& text)
{
    if (!text.trimmed().isEmpty())
        out.append({w, what, text});
}

QString PlainOf(const QString& text)
{
    // Markup is taken away before the Latin check, or tag names such as "b" and "font" would be
    // reported as words.
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

void CollectMenuTexts(QList<TShownText>& out, const QWidget* owner, const QMenu* menu, int depth = 0)
{
    // A null menu is the normal case for an action without a submenu and ends the recursion. The
    // depth limit allows four levels and also stops a menu that contains itself.
    if (!menu || depth > 3)
        return;
    for (const QAction* a : menu->actions()) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        AddText(out, owner, QStringLiteral("menu item"), WithoutMnemonic(a->text()));
        CollectMenuTexts(out, owner, a->menu(), depth + 1);
    }
}

// Gathers the texts of the shown widgets, including some that appear only on demand: tool tips,
// menu items and the entries of closed combo boxes. Each text keeps its widget and the part it
// comes from, so that a finding can say where it stands.
QList<TShownText> ShownTexts(QWidget* root)
{
    QList<TShownText> out;
    if (root->isWindow())
        AddText(out, root, QStringLiteral("window title"), root->windowTitle());
    for (QWidget* w : ShownWidgets(root)) {
        AddText(out, w, QStringLiteral("tool tip of"), PlainOf(w->toolTip()));
        if (auto* label = qobject_cast<QLabel*>(w))
            AddText(out, w, QString(), PlainOf(label->text()));
        else if (auto* tb = qobject_cast<QToolButton*>(w)) {
            // QToolButton is also a QAbstractButton, so it must be asked for first. The general
            // branch below looks for a menu on push buttons only and would miss this one.
            AddText(out, w, QString(), WithoutMnemonic(tb->text()));
            CollectMenuTexts(out, w, tb->menu());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            AddText(out, w, QString(), WithoutMnemonic(b->text()));
            if (auto* pb = qobject_cast<QPushButton*>(w))
                CollectMenuTexts(out, w, pb->menu());
            if (auto* vq = qobject_cast<TVQButton*>(w))
                AddText(out, w, QStringLiteral("TVQButton (second line)"), vq->Caption2());
        } else if (auto* g = qobject_cast<QGroupBox*>(w))
            AddText(out, w, QString(), WithoutMnemonic(g->title()));
        else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < bar->count(); ++i) {
                AddText(out, w, QStringLiteral("tab"), WithoutMnemonic(bar->tabText(i)));
                AddText(out, w, QStringLiteral("tab tool tip"), bar->tabToolTip(i));
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                AddText(out, w, QStringLiteral("combo item"), combo->itemText(i));
            if (combo->isEditable())
                AddText(out, w, QStringLiteral("combo text"), combo->currentText());
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            if (QAbstractItemModel* model = view->model(); model && !OwnerDrawn(view)) {
                // Names of the user's files are passed over, but the column titles of such a tree
                // are the program's own and are still gathered below.
                if (!ListsUserFiles(view))
                    for (const QModelIndex& index : VisibleIndexes(view)) {
                        AddText(out, w, QStringLiteral("list item"), index.data(Qt::DisplayRole).toString());
                        AddText(out, w, QStringLiteral("list item tool tip"), PlainOf(index.data(Qt::ToolTipRole).toString()));
                    }
                if (auto* tree = qobject_cast<QTreeView*>(view); tree && !tree->isHeaderHidden())
                    for (int s = 0; s < model->columnCount(); ++s)
                        AddText(out, w, QStringLiteral("column title"), model->headerData(s, Qt::Horizontal).toString());
            }
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            // The number is left out because it has no words. The special value text is gathered
            // too, although it shows only at the minimum.
            AddText(out, w, QStringLiteral("spin box unit"), spin->prefix() + spin->suffix());
            AddText(out, w, QStringLiteral("spin box"), spin->specialValueText());
        } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(w)) {
            AddText(out, w, QStringLiteral("spin box unit"), dspin->prefix() + dspin->suffix());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // Spin boxes and editable combo boxes contain a line edit of their own. Its text has
            // been gathered from the outer widget, so it would be judged twice.
            if (!qobject_cast<QAbstractSpinBox*>(w->parentWidget()) && !qobject_cast<QComboBox*>(w->parentWidget())) {
                AddText(out, w, QStringLiteral("placeholder"), edit->placeholderText());
                AddText(out, w, QStringLiteral("QLineEdit"), edit->text());
            }
        } else if (auto* ib = qobject_cast<TImageButton*>(w)) {
            AddText(out, w, QStringLiteral("TImageButton"), ib->Text());
            // The hint is read as a dynamic property by its name. If there is none, the value
            // converts to an empty string, which AddText drops.
            AddText(out, w, QStringLiteral("hint of"), ib->property("hint").toString());
        }
    }
    return out;
}

// ---- Pictures -------------------------------------------------------------------

void CheckShownPicture(TCollector& col, const QWidget* view, QSize shown, QSize room, QSize picture)
{
    if (shown.isEmpty() || room.isEmpty())
        return;
    const QString subject = Subject(view, QString(), QString());
    const QString detail =
        QStringLiteral("shows %1x%2 in %3x%4").arg(shown.width()).arg(shown.height()).arg(room.width()).arg(room.height());
    // Two pixels are allowed for the rounding of a scaled size. A picture that is too large
    // returns here, so it cannot be called too small as well.
    if (shown.width() > room.width() + 2 || shown.height() > room.height() + 2) {
        col.Add(kind::PictureFit, subject + QStringLiteral(" larger than the view"), detail);
        return;
    }
    // Where the picture (or the photo it stands for) is larger than the view,
    // fitting it fills the view in one direction.
    const bool larger = picture.width() > room.width() || picture.height() > room.height() ||
                        col.c.photo.width() > room.width() || col.c.photo.height() > room.height();
    // The better filled direction decides, since a picture with kept proportions usually leaves a
    // strip free in the other. 400 x 300 in a view of 800 x 400 fills 0.5 and 0.75, so 0.75 counts
    // and is reported. 700 x 300 reaches 0.875 and passes. A picture smaller than the view passes
    // at its own size, unless the photo it stands for is larger.
    const double fill = std::max(double(shown.width()) / room.width(), double(shown.height()) / room.height());
    if (larger && fill < 0.85)
        col.Add(kind::PictureFit, subject + QStringLiteral(" smaller than the view"), detail);
}

QSize Scaled(QSize s, double factor) { return QSize(int(std::lround(s.width() * factor)), int(std::lround(s.height() * factor))); }

// The size a picture drawn whole, scaled down to fit and never enlarged, takes.
QSize FittedDown(QSize picture, QSize room)
{
    // A picture of 300 x 200 stays as it is in a room of 400 x 400, while one of 1600 x 800
    // becomes 400 x 200.
    if (picture.width() <= room.width() && picture.height() <= room.height())
        return picture;
    return picture.scaled(room, Qt::KeepAspectRatio);
}

// Asks each kind of view in its own terms how large it draws its picture, and passes that size
// with the room and the full picture size to CheckShownPicture. A view without a picture is left
// alone.
void CheckPictureOf(TCollector& col, QWidget* w)
{
    if (auto* view = qobject_cast<TImgView32*>(w)) {
        const TBitmap32& b = view->Bitmap();
        if (b.Empty())
            return;
        const QSize picture(b.Width(), b.Height());
        CheckShownPicture(col, view, view->ScaledSize(), view->viewport()->size(), picture);
    } else if (auto* stack = qobject_cast<TLayerStackView*>(w)) {
        // The zoom is a percentage: a picture 1000 px wide at a zoom of 25 is shown 250 px wide.
        const QSize picture = stack->PictureSize();
        if (!picture.isEmpty())
            CheckShownPicture(col, stack, Scaled(picture, stack->Zoom() / 100.0), stack->size(), picture);
    } else if (auto* montage = qobject_cast<TMontageView*>(w)) {
        const TLayeredCanvas* canvas = montage->Canvas();
        if (canvas && !canvas->Empty()) {
            // The first layer stands for the size of the whole montage. It may be read only after
            // the canvas has said that it is not empty.
            const TBitmap32& bg = canvas->Layers.front().Bitmap;
            const QSize picture(bg.Width(), bg.Height());
            CheckShownPicture(col, montage, Scaled(picture, montage->Zoom() / 100.0), montage->viewport()->size(), picture);
        }
    } else if (auto* line = qobject_cast<TLineDrawView*>(w)) {
        const TBitmap32& b = line->Bitmap();
        if (!b.Empty()) {
            // The view is asked where it puts two opposite corners of the bitmap, and their
            // distance is the drawn size. This holds however the view combines zoom and offset.
            const QPointF a = line->BitmapToWidget(QPointF(0, 0));
            const QPointF z = line->BitmapToWidget(QPointF(b.Width(), b.Height()));
            CheckShownPicture(col, line, QSize(int(std::lround(z.x() - a.x())), int(std::lround(z.y() - a.y()))),
                              line->size(), QSize(b.Width(), b.Height()));
        }
    } else if (auto* full = dynamic_cast<TImage32*>(w)) {
        if (!full->Bitmap().Empty())
            CheckShownPicture(col, full, full->PictureRect().size(), full->size(),
                              QSize(full->Bitmap().Width(), full->Bitmap().Height()));
    } else if (auto* fit = dynamic_cast<TFitImage*>(w)) {
        const TBitmap32& b = fit->Bitmap();
        if (!b.Empty()) {
            const QSize picture(b.Width(), b.Height());
            // The drawn size is worked out here by fitting the picture down into the widget,
            // instead of being asked from the view.
            CheckShownPicture(col, fit, FittedDown(picture, fit->size()), fit->size(), picture);
        }
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        // A label showing the photo (or a copy of it): a picture of the
        // photo's proportions, larger than an icon.
        const QPixmap pm = label->pixmap();
        if (pm.isNull() || col.c.photo.isEmpty())
            return;
        // On a screen with a scale factor a pixmap has more pixels than the widget's units. The
        // size is converted so that it can be compared with the label's room.
        const QSize picture = pm.deviceIndependentSize().toSize();
        // Small pixmaps are taken for icons. Those that remain must have the photo's proportions
        // within 4 %: for a photo of 3 : 2, ratios from 1.44 to 1.56 pass as a copy of it.
        if (picture.width() < 96 || picture.height() < 64)
            return;
        const double aspect = double(picture.width()) / picture.height();
        const double photoAspect = double(col.c.photo.width()) / col.c.photo.height();
        if (std::abs(aspect - photoAspect) > 0.04 * photoAspect)
            return;
        const QSize room = label->contentsRect().size();
        // With scaled contents the pixmap is stretched over the label, so the room itself is the
        // shown size.
        CheckShownPicture(col, label, label->hasScaledContents() ? room : picture, room, picture);
    }
}

bool LatinAllowedHere(const TLatinAllowed& a)
{
    return !*a.windowClass || g_windowClass == QLatin1String(a.windowClass);
}

}  // namespace

// Takes away what may stand in Latin letters and returns the words left over, each once and in the
// order they appear. The steps go from a whole text that is a font's name, through the allow list,
// to file names and addresses. An empty result means that nothing is to be reported.
QStringList DisallowedLatinWords(const QString& original)
{
    QString text = original;
    // Whole texts that are names of their own.
    if (IsFontFamily(text.trimmed()))
        return {};
    // Whole words only: "x" never takes the x out of "xif".
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> out;
        // The expressions are built once and stay in the order of the table, because the loop
        // below finds the entry of a pattern by its index. Skipping an entry here would join
        // patterns with the wrong window.
        for (const TLatinAllowed& a : kLatinAllowed)
            out.emplace_back(QStringLiteral("(?<![A-Za-z])(?:") + QString::fromUtf8(a.pattern) +
                             QStringLiteral(")(?![A-Za-z])"));
        return out;
    }();
    // The order of the table counts. "Adobe PDF" goes before the plain "PDF"; the other way round
    // "Adobe" would be left over and reported. A space takes the place of a match, so that its
    // neighbours do not run together into a new word.
    for (size_t i = 0; i < patterns.size(); ++i)
        if (LatinAllowedHere(kLatinAllowed[i]))
            text.replace(patterns[i], QStringLiteral(" "));
    // File names, paths and web addresses stand as they are.
    static const QRegularExpression names(
        QStringLiteral(R"((https?://\S+|www\.\S+|\S+@\S+\.\w+|(?:[\w.-]*/)+[\w.-]*|[\w-]+\.[A-Za-z0-9]{2,4}\b))"),
        QRegularExpression::UseUnicodePropertiesOption);
    // Removes "photo.jpg" as a whole, where the letters alone would give two words. As the word
    // class covers Cyrillic too, a file name with a Russian stem goes the same way.
    text.replace(names, QStringLiteral(" "));
    QStringList words;
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]+"));
    for (auto it = latin.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        // Words are compared with their case, so "Open" and "open" are both listed.
        if (!words.contains(w))
            words.append(w);
    }
    return words;
}

QList<TWindowFinding> CheckPainted(const TCheckContext& c, QWidget* area)
{
    QList<TWindowFinding> out;
    if (AllBlack(GrabScreen(area)))
        out.append({c.window, kind::Black, Subject(area, QString(), QString()),
                    QStringLiteral("%1x%2 all black on screen").arg(area->width()).arg(area->height())});
    return out;
}

// Sends each shown widget to the check for its kind. The first cast that succeeds decides, and a
// widget of no listed kind is passed over.
QList<TWindowFinding> CheckCaptions(const TCheckContext& c, QWidget* root)
{
    QList<TWindowFinding> out;
    TCollector col{c, out};
    for (QWidget* w : ShownWidgets(root)) {
        if (auto* label = qobject_cast<QLabel*>(w))
            CheckLabel(col, label);
        else if (auto* pb = qobject_cast<QPushButton*>(w))
            CheckPushButton(col, pb);
        else if (auto* tb = qobject_cast<QToolButton*>(w)) {
            // Tool buttons directly inside a tab bar are its scroll arrows. CheckTabBar takes them
            // into account as a loss of room.
            if (!qobject_cast<QTabBar*>(w->parentWidget()))
                CheckToolButton(col, tb);
        } else if (auto* cb = qobject_cast<QCheckBox*>(w))
            CheckCheckOrRadio(col, cb, QStyle::SE_CheckBoxContents);
        else if (auto* rb = qobject_cast<QRadioButton*>(w))
            CheckCheckOrRadio(col, rb, QStyle::SE_RadioButtonContents);
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            CheckGroupBox(col, g);
        else if (auto* bar = qobject_cast<QTabBar*>(w))
            CheckTabBar(col, bar);
        else if (auto* view = qobject_cast<QAbstractItemView*>(w))
            CheckItemView(col, view);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            CheckComboBox(col, combo);
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            CheckSpinBox(col, spin);
        else if (auto* toolbar = qobject_cast<QToolBar*>(w))
            CheckToolBar(col, toolbar);
        else if (auto* ib = qobject_cast<TImageButton*>(w))
            CheckImageButton(col, ib);
    }
    return out;
}

// The title bar of the test desktop (openbox with its default theme): the
// title in bold sans of 8 points, centred in the label between the window
// menu's place at the left and the iconify, maximize and close buttons at
// the right, which it shows on every window the program opens. Measured on
// its screen, those and the gaps between them take 99 px of the frame's
// width, and the label keeps 7 px inside either side: a title wider than the
// frame less 113 px is shortened with "..." (its own text engine draws the
// title some 2 % wider than Qt measures it: the rule allows 4 %). The
// screen itself is read by the placement tests. The rule reads nothing from the
// screen, so it gives the same answer on every run. The title measured is
// the one Qt sends, the program's name after a dash.
QList<TWindowFinding> CheckTitle(const TCheckContext& c, QWidget* window)
{
    QList<TWindowFinding> out;
    // The frame is read from the native window, which does not exist before the widget has been
    // created on the screen.
    if (!window || !window->isWindow() || !window->windowHandle())
        return out;
    // These windows have no title bar to cut a title short.
    if ((window->windowFlags() & Qt::FramelessWindowHint) || window->isFullScreen() ||
        window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip ||
        window->windowType() == Qt::SplashScreen)
        return out;
    // The same rule the program widens its windows by.
    const int needed = TitleBarFrameWidth(window);
    if (needed == 0)
        return out;
    QString title = window->windowTitle();
    // "[*]" is Qt's placeholder for the mark of a changed document and is not shown as such, so it
    // is kept out of the message.
    title.remove(QStringLiteral("[*]"));
    const int has = window->windowHandle()->frameGeometry().width();
    if (needed > has)
        out.append({c.window, kind::CutOff, QStringLiteral("window title ") + Quote(title),
                    QStringLiteral("needs a frame of %1 px, has %2").arg(needed).arg(has)});
    return out;
}

QList<TWindowFinding> CheckLatinWords(const TCheckContext& c, QWidget* root)
{
    QList<TWindowFinding> out;
    TCollector col{c, out};
    // The class is taken from the top-level window, so entries for a window also apply when root
    // is just a panel inside it.
    g_windowClass = QString::fromLatin1(root->window()->metaObject()->className());
    for (const TShownText& t : ShownTexts(root)) {
        const QStringList words = DisallowedLatinWords(t.text);
        // The words of a text go into one finding, joined by commas, instead of one finding for
        // each word.
        if (!words.isEmpty())
            col.Add(kind::Latin, Subject(t.widget, t.what, t.text), words.join(QStringLiteral(", ")));
    }
    // Cleared so that later direct calls of DisallowedLatinWords do not inherit the entries of
    // this window.
    g_windowClass.clear();
    return out;
}

QList<TWindowFinding> CheckPictureFit(const TCheckContext& c, QWidget* root)
{
    QList<TWindowFinding> out;
    TCollector col{c, out};
    for (QWidget* w : ShownWidgets(root))
        CheckPictureOf(col, w);
    return out;
}

namespace {

// Takes a list for a picture list when its items can be selected and it shows them as icons, or
// with icons of at least 32 x 32, and one of the first four rows has a picture. Looking at a few
// rows is enough, and the first may have none yet.
bool IsPictureList(const QListView* view)
{
    if (!view->model() || view->model()->rowCount(view->rootIndex()) < 1 || !view->selectionModel())
        return false;
    if (view->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    if (view->viewMode() != QListView::IconMode && (view->iconSize().width() < 32 || view->iconSize().height() < 32))
        return false;
    for (int row = 0; row < std::min(4, view->model()->rowCount(view->rootIndex())); ++row)
        if (!view->model()->index(row, 0, view->rootIndex()).data(Qt::DecorationRole).isNull())
            return true;
    return false;
}

bool SameColour(QRgb a, QRgb b)
{
    // A difference of 2 in each channel is forgiven, so 100 and 102 are the same and 100 and 103
    // are not.
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// Shows `index` selected (or the saved selection again) without telling the
// selection's listeners: the window does not react, only the list repaints.
void ShowSelected(QListView* view, const QItemSelection& selection)
{
    {
        // While signals are blocked the view does not hear of the change either, as it listens to
        // the same model. That is why the viewport is told to repaint by hand below. The blocker
        // sits in its own scope so that signals flow again before the update.
        const QSignalBlocker quiet(view->selectionModel());
        view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    view->viewport()->update();
}

// Selects a row for a moment and compares the screen before and after. The row must show a change,
// or the selection is invisible, and the change must keep to the edge, or it tints the picture.
// Selection and pointer are put back before the images are judged.
void CheckListSelection(TCollector& col, QListView* view)
{
    const QRect port = view->viewport()->rect();
    QModelIndex target;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()) && !target.isValid(); ++row) {
        const QModelIndex i = view->model()->index(row, 0, view->rootIndex());
        const QRect r = view->visualRect(i);
        // The row must lie wholly in sight, since its pixels are compared, and must have a
        // picture. It must be unselected, or selecting it would change nothing. If no such row
        // exists, the list is left unjudged.
        if (!view->selectionModel()->isSelected(i) && !i.data(Qt::DecorationRole).isNull() && r.width() > 16 &&
            r.height() > 16 && port.contains(r))
            target = i;
    }
    if (!target.isValid())
        return;
    const QRect rect = view->visualRect(target);
    const QItemSelection saved = view->selectionModel()->selection();
    // The pointer away from the list: no hover lights the row.
    const QPoint cursor = QCursor::pos();
    QCursor::setPos(view->window()->mapToGlobal(QPoint(-40, -40)));
    QImage before, after;
    // The lambda refers to the variable "before", so each attempt compares with its own latest
    // shot. A change of size counts as a change and also keeps the loops from reading outside the
    // image.
    auto changedAtRow = [&](const QImage& shot) {
        if (shot.size() != before.size())
            return true;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (!SameColour(before.pixel(x, y), shot.pixel(x, y)))
                    return true;
        return false;
    };
    // Thumbnails still being decoded change the list by themselves: compare
    // again until the unselected screen stays the same.
    bool steady = false;
    for (int attempt = 0; attempt < 4 && !steady; ++attempt) {
        // The pause lets the removed hover and earlier repaints finish before the shot that serves
        // as the measure.
        Settle(100);
        before = GrabScreen(view->viewport());
        ShowSelected(view, QItemSelection(target, target));
        // The repaint reaches the screen when the machine gets to it, seconds
        // later on a loaded one, and a thumbnail arriving elsewhere changes
        // the list first: the change is awaited at the selected row. A list
        // that draws no selection is seen unchanged there for the whole wait.
        (void)QTest::qWaitFor([&] { return changedAtRow(after = GrabScreen(view->viewport())); }, 10000);
        ShowSelected(view, saved);
        // An attempt counts when the viewport returns to exactly the first shot once the old
        // selection is back. Otherwise something else changed meanwhile, and the difference at the
        // row could not be put down to the selection. Up to four attempts are made.
        steady = QTest::qWaitFor([&] { return GrabScreen(view->viewport()) == before; }, 5000);
    }
    QCursor::setPos(cursor);
    // A list that did not come to rest gives no finding, since a doubtful comparison would make
    // the test fail by chance.
    if (!steady || before.size() != after.size())
        return;
    QRect changed;
    // Widens one rectangle around the changed pixels. Changes at (10, 5) and (90, 40) give the
    // span from 10 to 90 by 5 to 40.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (!SameColour(before.pixel(x, y), after.pixel(x, y)))
                changed |= QRect(x, y, 1, 1);
    const QString subject = Subject(view, QStringLiteral("list"), QString());
    if (changed.isEmpty()) {
        col.Add(kind::NoSelectionFrame, subject, QStringLiteral("a selected row looks unselected"));
        return;
    }
    // A frame changes a band along the edge of what changed; a tint or a
    // fill changes what lies inside it too.
    const QRect inside = changed.adjusted(5, 5, -5, -5);
    // Cutting 5 px from each side turns that span into 15 to 85 by 10 to 35. If the changed part
    // is too thin for this, the rectangle is empty and the loops find nothing. The count covers
    // the differing pixels, while the colours kept for the message are those of the first one.
    int tinted = 0;
    QRgb was = 0, now = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!SameColour(before.pixel(x, y), after.pixel(x, y))) {
                if (tinted++ == 0) {
                    was = before.pixel(x, y);
                    now = after.pixel(x, y);
                }
            }
    if (tinted > 0)
        col.Add(kind::SelectionTint, subject,
                QStringLiteral("%1 pixels inside the selected row changed, (%2,%3,%4) drawn as (%5,%6,%7)")
                    .arg(tinted)
                    .arg(qRed(was))
                    .arg(qGreen(was))
                    .arg(qBlue(was))
                    .arg(qRed(now))
                    .arg(qGreen(now))
                    .arg(qBlue(now)));
}

}  // namespace

QList<TWindowFinding> CheckPictureSelection(const TCheckContext& c, QWidget* root)
{
    QList<TWindowFinding> out;
    TCollector col{c, out};
    // The lists are collected before any is tested. Testing lets events run, and a list may be
    // deleted or hidden by them; the guarded pointer is then null, and both cases are tested again
    // before use.
    QList<QPointer<QListView>> lists;
    for (QWidget* w : ShownWidgets(root))
        if (auto* view = qobject_cast<QListView*>(w); view && IsPictureList(view))
            lists.append(view);
    for (const QPointer<QListView>& view : lists)
        if (view && view->isVisible())
            CheckListSelection(col, view);
    return out;
}

QRect KnownFrame(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    // The toolkit's margins are learnt from the X server's tree of windows
    // as the window manager reparents the window: read in the middle of it
    // they may leave the frame empty or not around the window, until the
    // next move. The X server's own frame decides then.
    if (frame.contains(window->geometry()))
        return frame;
    const std::optional<TNativePlace> place = NativePlace(window);
    // If the X server has no place for the window, or does not show it, the toolkit's own frame is
    // returned in spite of the doubt.
    return place && place->Shown ? place->Outer : frame;
}

QList<TWindowFinding> CheckOnScreen(const TCheckContext& c, QWidget* area)
{
    QList<TWindowFinding> out;
    QScreen* screen = area->screen() ? area->screen() : QGuiApplication::primaryScreen();
    // The available part leaves out what panels of the desktop take, so a window that reaches
    // under one counts as off the screen.
    const QRect available = screen->availableGeometry();
    // A maximised window is where the window manager put it.
    if (area->isWindow() && (area->isMaximized() || area->isFullScreen()))
        return out;
    // A window is judged with its title bar and borders. A panel has none and is judged by its own
    // rectangle in screen coordinates.
    QRect frame = area->isWindow() ? KnownFrame(area) : QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
    // A panel in a scroll area reaches past its edge only where the area
    // does not scroll: the user scrolls to the rest.
    for (const QWidget* p = area->isWindow() ? nullptr : area->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        auto* scroll = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        // The content of a scroll area lies inside its viewport, so a parent counts when it is the
        // viewport of the widget above it. The walk goes on upwards, so nested scroll areas each
        // cut the rectangle.
        if (!scroll || scroll->viewport() != p)
            continue;
        const QRect port(p->mapToGlobal(QPoint(0, 0)), p->size());
        // Each direction is treated by itself. With a port from 100 to 399 and a panel from 100 to
        // 899, the bottom edge becomes 399 if vertical scrolling is possible. With that scroll bar
        // switched off the panel keeps its full height and may be reported.
        if (scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
            frame.setTop(std::max(frame.top(), port.top()));
            frame.setBottom(std::min(frame.bottom(), port.bottom()));
        }
        if (scroll->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
            frame.setLeft(std::max(frame.left(), port.left()));
            frame.setRight(std::min(frame.right(), port.right()));
        }
    }
    // The whole rectangle must be inside, so a single pixel beyond an edge is enough for a
    // finding.
    if (!available.contains(frame))
        out.append({c.window, kind::OffScreen, Subject(area, QString(), QString()),
                    QStringLiteral("frame %1,%2 %3x%4, screen %5x%6")
                        .arg(frame.x())
                        .arg(frame.y())
                        .arg(frame.width())
                        .arg(frame.height())
                        .arg(available.width())
                        .arg(available.height())});
    return out;
}

QList<TWindowFinding> CheckWindow(const TCheckContext& c, QWidget* root)
{
    // Each check collects for itself, so repeats are dropped within a check and not between them.
    // The findings stand in the order of the calls.
    QList<TWindowFinding> out = CheckPainted(c, root);
    out += CheckTitle(c, root);
    out += CheckCaptions(c, root);
    out += CheckLatinWords(c, root);
    out += CheckPictureFit(c, root);
    // Moves the pointer and lets events run, unlike the caption, Latin and picture checks before
    // it, which measure the window as it stands.
    out += CheckPictureSelection(c, root);
    out += CheckOnScreen(c, root);
    out += CheckAccessibleNames(c, root);
    out += CheckBusStates(c, root);
    out += CheckCoveredControls(c, root);
    out += CheckCutControls(c, root);
    out += CheckGlyphCaptions(c, root);
    // Last: it resizes the window for a moment.
    out += CheckResizableGrows(c, root);
    return out;
}

}  // namespace qvtest
