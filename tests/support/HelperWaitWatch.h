#pragma once

// Watches the wait notice that comes up while the program waits for a
// helper process that does not answer: whether the window kept answering
// behind it, which helpers ran, and how soon "Отмена" on it ended the wait.

#include <QtGlobal>

#include <functional>
#include <vector>

#include <sys/types.h>

namespace qvtest {

struct THelperWaitSeen {
    int notices = 0;               // wait notices put up
    qint64 noticeAfterMs = -1;     // from the start of the work to the first
    bool cancelShown = false;      // it offered "Отмена"
    bool ticked = false;           // the window's own timer ran while it was up
    std::vector<pid_t> waitedFor;  // the helpers running while it was up
    qint64 endedAfterCancelMs = -1;  // from the press of "Отмена" to the work's end
};

// Runs `work` (a user's command that waits for a helper) and looks at the
// first wait notice that comes up: it waits there until a timer of the
// window's thread has ticked five times (10 s at the most), then presses
// "Отмена" when pressCancel says so.
THelperWaitSeen WatchHelperWait(const std::function<void()>& work, bool pressCancel);

}  // namespace qvtest
