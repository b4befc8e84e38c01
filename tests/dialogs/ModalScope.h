#pragma once

#include <QDialog>

#include <functional>

#include "platform/dialogs/ExecDialog.h"

namespace qvtest {

// Works the program's own modal windows for as long as it lives: each one
// shown is handed to `work`, which clicks its controls.
class ModalScope {
public:
    explicit ModalScope(std::function<void(QDialog&)> work)
    {
        SetModalShowHook([this, work = std::move(work)](QDialog& d) {
            ++shown;
            work(d);
        });
    }
    ~ModalScope() { SetModalShowHook({}); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

    int shown = 0;
};

}  // namespace qvtest
