#pragma once

// The window audit: opens windows and panels as a user does, with a photo
// open, and checks each one on the real screen (support/WindowChecks.h).
// Findings listed as expected (WindowAuditExpected.cpp) are faults known and
// being mended; any other finding fails, and an expected one that no longer
// occurs is printed, to be taken out of the table.

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

#include "support/WindowChecks.h"

class QAbstractButton;
class QWidget;
class TMainForm;

namespace qvaudit {

// A finding known to occur now, and why it may stay for the time being.
struct TExpectedFinding {
    const char* window;
    const char* kind;
    const char* subject;
    const char* reason;
    // The screens of the runs it occurs in (their QV_TEST_SCREEN, separated
    // by spaces); none: every run.
    const char* screens = nullptr;
};
extern const QList<TExpectedFinding> kExpectedFindings;
// Findings known to occur in the audit repeated at a large desktop font
// (TChecks::Fit).
extern const QList<TExpectedFinding> kExpectedFitFindings;
// Captions shortened on purpose.
extern const QList<qvtest::TIntendedElide> kIntendedElides;

// The photo the audit opens: 3000 x 2000, with detail everywhere.
QString AuditPhoto();
QSize AuditPhotoSize();

class TAudit;

// What the audit checks of each window: everything a user sees (the audit at
// the desktop's usual font), or only that the window fits the screen's work
// area with the buttons that end it whole in sight and no control or list
// cut inside it (the audit repeated at a large desktop font, where the
// toolkit lays captions out as it can). Set
// once, before the first test of the program.
enum class TChecks { All, Fit };
void SetChecks(TChecks checks);
TChecks Checks();

// The program as it starts for a user, as on a fresh installation whatever
// ran before in this process (no settings, no remembered window sizes, no
// recent files): the fonts of its folder, the per-user data laid out by the
// first-use copy, the interface language, the main window with its
// application forms, maximised as a user keeps it on a small screen.
// nullptr (and a test failure) when it does not start.
std::unique_ptr<TMainForm> StartProgram();
// Closes the main window and its application forms, asking nothing.
void StopProgram(std::unique_ptr<TMainForm>& form);
// Opens the audit photo as a user does: "Открыть фото" and its file dialog.
bool OpenPhoto(TAudit& audit);

class TAudit {
public:
    explicit TAudit(TMainForm& form);
    ~TAudit();
    TAudit(const TAudit&) = delete;
    TAudit& operator=(const TAudit&) = delete;

    TMainForm& Form() { return m_form; }

    using TInside = std::function<void(QWidget&)>;
    // Opens a window with `click` (a menu item, a button), checks it and
    // runs `inside` (windows reached from it) before it is cancelled.
    // `windowClass` names the window sought when others pass on the way;
    // `ready` (when given) is awaited before the checks, for a window that
    // finishes its work after it shows (an answer from the network). Its
    // place is checked, then it is opened `again` with the same click and
    // its place checked once more; a window whose `inside` leaves the
    // program elsewhere (a choice that opens a side panel) is opened once.
    void Window(const QString& name, const QString& openedBy, const std::function<void()>& click,
                const TInside& inside = {}, const char* windowClass = nullptr,
                const std::function<bool(QWidget&)>& ready = {}, bool again = true);
    // Opens a window passed on the way to the one a step checks (a chooser
    // whose button opens it) and runs `inside` in it: the window is the
    // step's own, never one that opened by itself.
    void OnTheWay(const std::function<void()>& click, const TInside& inside);
    // A window opened from inside `host` by its button showing `button`.
    void WindowFrom(QWidget& host, const QString& hostName, const QString& button, const QString& name,
                    const TInside& inside = {});
    // Opens a side panel of the main window with `click`, checks it, runs
    // `inside`, and closes it with its Cancel.
    void Panel(const QString& name, const QString& openedBy, const std::function<void()>& click,
               const TInside& inside = {});
    // Checks a window or panel already on screen, each of its tab pages too.
    void Check(const QString& name, const QString& openedBy, QWidget* root);
    void Failed(const QString& name, const QString& openedBy, const QString& kind, const QString& detail);
    // The window comes framed over its owner and on the screen, where the
    // window manager leaves it (`opening` counts the openings of one step).
    void CheckPlacement(const QString& name, const QString& openedBy, QWidget& window, int opening);

    // Runs `work` with the dialog layer showing its real windows (the colour
    // dialog is one), then answers them again.
    void RealDialogs(const std::function<void()>& work);

    // The answer the next file dialog gets (a file name), instead of Cancel.
    void AnswerNextFileDialog(const QString& path) { m_files.push_back(path); }
    // Messages the program asked during the audit (answered No, OK or Cancel).
    const QStringList& Messages() const { return m_messages; }

    // Prints the windows audited and the findings; fails on every finding
    // not expected, and names every expected finding of an audited window
    // that did not occur.
    void Report();

    // The width every window the user can narrow is checked at once more.
    static constexpr int kNarrowWidth = 900;

private:
    void Watch();
    void CheckNarrowed(const qvtest::TCheckContext& context, QWidget* root,
                       const std::function<void(const QList<qvtest::TWindowFinding>&)>& add);
    void InstallDialogHandler();

    TMainForm& m_form;
    // Windows being checked or opened from: a window on screen that is none
    // of them (nor the main window) for long opened by itself.
    QList<QPointer<QWidget>> m_known;
    QHash<QWidget*, qint64> m_firstSeen;
    QElapsedTimer m_clock;
    QTimer m_watch;
    QStringList m_audited;  // "name ← opened by: class 'title' WxH"
    QStringList m_names;
    QList<qvtest::TWindowFinding> m_findings;
    std::deque<QString> m_files;
    QStringList m_messages;
};

// Waits until what `w` shows on the screen has stopped changing: the events
// a click queued (layouts, repaints, calls posted for later) have run and
// the screen has stayed the same for `stillMs` (the window's set-up timers
// have fired and their repaints arrived). A window that never stops moving
// (an animation) is taken as it is after kWindowWaitMs.
void WaitStill(QWidget* w, int stillMs = 120);

// The button of `w` showing `text` (line breaks and "&" aside), its tab
// clicked first when it waits on a page not shown; nullptr when there is none.
QAbstractButton* ButtonByText(QWidget& w, const QString& text);
// Clicks a button where a user does: a check box or radio button on its
// mark, any other button in its middle.
void PressButton(QAbstractButton* b);
// Clicks the button of `w` showing `text` and waits until it did its work
// (the test fails without one).
void ClickButton(QWidget& w, const QString& text);
// Clicks the second item (or the only one) of the list `w` shows.
void ChooseAnItem(QWidget& w);

// "Файл › Печать": the menus that lead to a menu item, or the tool-bar
// button's caption.
QString MenuPath(TMainForm& form, const QString& command);
// Clicks the main window's menu item or tool-bar button as a user does.
void Press(TMainForm& form, const QString& command);

}  // namespace qvaudit
