#pragma once

#include <functional>
#include <vector>

class TMainForm;
class TLikeFunctionManager;
class QString;

// The start-up prompts: shortly after the main window is first activated the
// program offers at most one of the maker's news, the review request and the
// update check; at the second close of a build it offers the maker's groups.

// Test programs of other parts turn the prompts off (the test main does),
// so that no window of theirs starts a prompt or waits on one at its close.
void SetStartupPromptsEnabled(bool enabled);
bool StartupPromptsEnabled();

// Runs the steps in order and stops at the first that returns true; true
// when one did.
bool RunStartupSteps(const std::vector<std::function<bool()>>& steps);
// The start-up sequence of the window: ShowNewsIfDue, ShowReviewIfDue,
// CheckUpdatesIfDue.
bool TimerOnActivateTimer(TMainForm* form);
// At close, after the shell counted it: the social window at the second
// close of this build.
void ShowClosingDialogueWindow(TMainForm* form);

// The window's counter of committed operations (null before the part is attached).
TLikeFunctionManager* LikeFunctionManagerOf(const TMainForm* form);
// Feeds the commit call's caption to the window's counter.
void LikeFunctionCommitted(const TMainForm* form, const QString& caption);

// Binds the start-up timer, the close and the counter to the window.
void AttachStartupPrompts(TMainForm* form);
