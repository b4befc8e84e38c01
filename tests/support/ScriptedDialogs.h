#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/dialogs/Dialogs.h"

namespace qvtest {

// Answers the program's dialogs from a script, in order, for as long as it
// lives. A dialog with no scripted answer fails the test and is cancelled.
class ScriptedDialogs {
public:
    ScriptedDialogs()
    {
        SetDialogHandler([this](const TDialogRequest& r) { return Answer(r); });
    }
    ~ScriptedDialogs() { SetDialogHandler({}); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    ScriptedDialogs& Message(int result)
    {
        TDialogAnswer a;
        a.result = result;
        m_answers.push_back(a);
        return *this;
    }
    ScriptedDialogs& File(const QString& path, int filterIndex = 0)
    {
        TDialogAnswer a;
        a.result = mrOk;
        a.files = {path};
        a.filterIndex = filterIndex;
        m_answers.push_back(a);
        return *this;
    }
    ScriptedDialogs& Cancel() { return Message(mrCancel); }
    ScriptedDialogs& Answer(const TDialogAnswer& a)
    {
        m_answers.push_back(a);
        return *this;
    }

    const std::vector<TDialogRequest>& Seen() const { return m_seen; }
    size_t Pending() const { return m_answers.size(); }
    // The text of the last message shown, or empty.
    QString LastText() const { return m_seen.empty() ? QString() : m_seen.back().text; }

private:
    TDialogAnswer Answer(const TDialogRequest& r)
    {
        m_seen.push_back(r);
        if (m_answers.empty()) {
            ADD_FAILURE() << "Unexpected dialog: " << r.caption.toStdString() << " / " << r.text.toStdString();
            return TDialogAnswer{};
        }
        TDialogAnswer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }

    std::deque<TDialogAnswer> m_answers;
    std::vector<TDialogRequest> m_seen;
};

}  // namespace qvtest
