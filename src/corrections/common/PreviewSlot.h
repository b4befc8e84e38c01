#pragma once

// Runs a dialog's preview work from a slot. A preview that cannot be made (no
// memory for the copy) keeps the last one; nothing may leave a slot.

#include <exception>

template <typename F>
void Safely(F f)
{
    try {
        f();
    } catch (const std::exception&) {
    }
}
