#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "shell/dialogs/TWaitForm.h"

namespace qvtest {

// Holds a long command's work at its end (SetWaitWorkEndHook) until the test
// lets it go (at most a minute, so a test that failed on the way never
// hangs).
class THeldWork {
public:
    THeldWork()
    {
        SetWaitWorkEndHook([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_released; });
        });
    }
    ~THeldWork() { SetWaitWorkEndHook({}); }
    THeldWork(const THeldWork&) = delete;
    THeldWork& operator=(const THeldWork&) = delete;
    void Release()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

}  // namespace qvtest
