#pragma once

// Lets a worker thread wait for a state the window's thread reaches (a wait
// notice shown, a timer run), in tests that hold the program's work at a
// moment of their choosing.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qvtest {

class TThreadSignal {
public:
    // The wait is bounded only so that a fault fails the test instead of
    // hanging it: a signal never set means the window's thread never got
    // there.
    explicit TThreadSignal(std::chrono::seconds bound) : m_bound(bound) {}

    void Set()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_changed.notify_all();
    }
    // True once set; false when the bound ran out first.
    bool Wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, m_bound, [this] { return m_set; });
    }

private:
    const std::chrono::seconds m_bound;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

}  // namespace qvtest
