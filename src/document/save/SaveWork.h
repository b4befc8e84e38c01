#pragma once

#include <QString>

#include <functional>

// How a file save run off the window's thread ended.
enum class TSaveOutcome {
    Written,  // the file is whole under its name
    Failed,   // not written; the reason is in the error
    Stopped,  // the user called it off; the old file is as it was
};

// Runs the file work of one save (encoding, the metadata step in the
// helper, writing) on a worker thread with the open's wait
// (RunCancellableWork): the window keeps painting and running its timers,
// the user's input waits, and past its delay the wait notice comes up,
// modal, with "Отмена", which stops the writers between rows and at the
// latest before the file replaces the old one. `write` must touch only what
// is its own (a shared read-only snapshot of the picture, copies of the
// parameters); it answers true when the file is whole, else false with the
// reason. No exception leaves it: whatever it throws becomes the reason.
// Questions to the user belong before or after the call, on the window's
// thread. A close of the main window asked for meanwhile waits for the end
// of the save and is made then (the unsaved-changes question included).
TSaveOutcome RunFileSave(const std::function<bool(QString& error)>& write, QString& error);
