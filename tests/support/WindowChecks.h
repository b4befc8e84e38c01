#pragma once

// Checks of what a user sees in a window on the real screen: the window is
// painted, every caption fits its control, the Russian interface shows no
// Latin words but the few it quotes as they stand, picture views show the
// picture fitted to their size, and the window lies on the screen.
//
// Each check returns its findings as lines a person reads:
//   "Уровни: cut off: QLabel 'Геометрические' #TabLbl (needs 98 px, has 80)"

#include <QList>
#include <QSize>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace qvtest {

// The visible top-level windows of a process (their ids), as the window
// manager lists them; none when the list cannot be had within 30 s.
QStringList VisibleWindowsOf(qint64 pid);

struct TWindowFinding {
    QString window;   // the window's name in the audit
    QString kind;     // one of the kinds below
    QString subject;  // the control and what it shows
    QString detail;   // the measurements, which may move a little
    // What identifies the finding from run to run (without the measurements).
    QString Key() const { return window + QStringLiteral(": ") + kind + QStringLiteral(": ") + subject; }
    QString Text() const { return detail.isEmpty() ? Key() : Key() + QStringLiteral(" (") + detail + QLatin1Char(')'); }
};

namespace kind {
inline const QString CannotOpen = QStringLiteral("cannot open");
inline const QString NotMapped = QStringLiteral("not mapped");
inline const QString Black = QStringLiteral("black");
inline const QString CutOff = QStringLiteral("cut off");
inline const QString Latin = QStringLiteral("Latin word");
inline const QString PictureFit = QStringLiteral("picture fit");
inline const QString OffScreen = QStringLiteral("off screen");
inline const QString Placement = QStringLiteral("placement");
inline const QString Unnamed = QStringLiteral("no spoken name");
inline const QString SameName = QStringLiteral("spoken name repeated");
inline const QString SelectionTint = QStringLiteral("selection tint");
inline const QString NoSelectionFrame = QStringLiteral("no selection frame");
inline const QString Covered = QStringLiteral("covered");
inline const QString GlyphCaption = QStringLiteral("caption is a glyph");
inline const QString CutByEdge = QStringLiteral("cut by an edge");
inline const QString GrowsNothing = QStringLiteral("resizable although nothing in it grows");
inline const QString BusContradicts = QStringLiteral("the accessibility bus contradicts the screen");
}  // namespace kind

// A caption meant to be shortened ("…" at its end or cut by its control):
// the window's name and the start of the text.
struct TIntendedElide {
    const char* window;
    const char* textStart;
    const char* reason;
};

struct TCheckContext {
    QString window;          // name for the findings
    QSize photo;             // the size of the photo the program has open
    QList<TIntendedElide> intendedElides;
};

// What the X server shows of `area` is not all black.
QList<TWindowFinding> CheckPainted(const TCheckContext& c, QWidget* area);
// Every control a user can click, focus or change (buttons, sliders, boxes,
// lists, tabs) has a spoken name (what a screen reader says) that names it,
// distinct within its window: not empty, not a developer's name, not the
// value a combo box shows.
QList<TWindowFinding> CheckAccessibleNames(const TCheckContext& c, QWidget* root);
// What a screen reader says for `w`.
QString SpokenName(QWidget* w);
// Labels, buttons, check boxes, radio buttons, group titles, tabs, combo
// boxes, list, tree and table items and their column titles, spin boxes,
// tool-bar buttons: each text fits the room its control (within its visible
// part) gives it, by the style's own margins; a list item's caption keeps
// clear of the frame that marks it selected.
QList<TWindowFinding> CheckCaptions(const TCheckContext& c, QWidget* root);
// The window's title (as the window manager receives it, with the
// program's name after it) fits its title bar: see CheckCaptions's
// neighbour in WindowChecks.cpp for the rule. Nothing for panels and
// windows without a title bar.
QList<TWindowFinding> CheckTitle(const TCheckContext& c, QWidget* window);
// Words of Latin letters in the texts shown (captions, titles, tool tips,
// list and combo items), but those of the one allow list.
QList<TWindowFinding> CheckLatinWords(const TCheckContext& c, QWidget* root);
// The picture views (TImgView32, TLayerStackView, TFitImage, TImage32, the
// horizon and montage views, labels showing the photo) show their picture
// within their size and filling it where the picture is larger.
QList<TWindowFinding> CheckPictureFit(const TCheckContext& c, QWidget* root);
// The window's frame (or a panel's area) lies inside the screen's available
// geometry.
// A window's frame as far as it is known: the toolkit's, unless that is one
// still being learnt (empty, or not around the window), then the X server's.
QRect KnownFrame(const QWidget* window);
QList<TWindowFinding> CheckOnScreen(const TCheckContext& c, QWidget* area);

// Picture lists (icon views, lists of pictures of 32 px and more) show
// their selected picture as it is, with a frame around it: a row is
// selected for a moment (no handler of the window hears of it) and the
// screen compared with what it showed before; only a band along the edge of
// what changed may change.
QList<TWindowFinding> CheckPictureSelection(const TCheckContext& c, QWidget* root);

// No shown control (button, slider, box, edit) lies over another: a click
// meant for one would reach the other (CoverChecks.cpp).
QList<TWindowFinding> CheckCoveredControls(const TCheckContext& c, QWidget* root);
// No shown control or list is cut by the edge of its window or of a parent
// (a row of buttons below a dialog's bottom, a button lower than its panel, a
// list wider than its column): the part no scrolling brings into sight is
// missing (CoverChecks.cpp).
QList<TWindowFinding> CheckCutControls(const TCheckContext& c, QWidget* root);
// No shown button's caption is an arrow glyph alone (a caption a narrow
// window replaced): a button too narrow for its words shows a picture with
// its words as the tool tip (CoverChecks.cpp).
QList<TWindowFinding> CheckGlyphCaptions(const TCheckContext& c, QWidget* root);
// A window the user can resize (a dialog or window with a title bar, not the
// main window) has something that grows with it: it is made 120 px wider and
// higher for a moment, and some shown list, view, text, edit or picture in it
// must take more room. Else the resize border the window manager draws (its
// strip of grips under the window reads as a cut row) serves nothing: the
// window should keep the size of its contents. The window is put back at its
// size and place (CoverChecks.cpp).
QList<TWindowFinding> CheckResizableGrows(const TCheckContext& c, QWidget* root);

// What the accessibility bus says of the controls under `root` that the
// screen contradicts (BusChecks.cpp): a control said "showing" that is not
// on the screen or the other way round, one that can be checked but is not
// said checkable, a button that stays down said to be a push button, a
// slider whose number or range is not that of the box beside it.
QList<TWindowFinding> CheckBusStates(const TCheckContext& c, QWidget* root);
// The same, as lines.
QStringList BusContradictions(QWidget* root);

// The part of `w` (in global coordinates) that its window and parents
// leave in sight, where nothing can scroll it into sight: a scroll area's
// content is seen in the directions the area scrolls (CoverChecks.cpp).
QRect ReachableRect(const QWidget* w);

// Every check above.
QList<TWindowFinding> CheckWindow(const TCheckContext& c, QWidget* root);

// The Latin words of `text` that the allow list does not take.
QStringList DisallowedLatinWords(const QString& text);

}  // namespace qvtest
