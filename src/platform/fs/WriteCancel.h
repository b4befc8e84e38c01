#pragma once

#include <QString>

#include <atomic>
#include <functional>

// A write its caller may call off (a save the user stopped while it runs on
// a worker): for the scope's lifetime, on the thread that made it, the
// writers look at `cancel` between rows, and a file replacement
// (TFileReplacement, WriteFileAtomic) whose flag is set is abandoned, never
// renamed over its target, so the file stays as it was.
class TWriteCancelScope {
public:
    explicit TWriteCancelScope(const std::atomic<bool>* cancel);
    ~TWriteCancelScope();
    TWriteCancelScope(const TWriteCancelScope&) = delete;
    TWriteCancelScope& operator=(const TWriteCancelScope&) = delete;

private:
    const std::atomic<bool>* m_previous;
};

// True when the write running on this thread was called off.
bool WriteCancelled() noexcept;

// The reason a write called off gives; the caller asked for it, so it is
// never shown as a failure.
QString WriteStoppedMessage();

// Tests hold a replacement at its end: called on the writing thread with the
// target's name once the temporary file holds everything, before it is
// synced and renamed; an errno it answers fails the replacement with that
// reason (0 goes on). An empty hook removes it.
void SetBeforeReplaceHook(std::function<int(const QString& path)> hook);
