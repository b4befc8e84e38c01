#pragma once

// A window's event handler that works on a picture: a failure (no memory for
// the picture) is told in a message box, never thrown through Qt's event
// loop. Works for slots with or without arguments.

#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

#include "platform/dialogs/Dialogs.h"

template <class F>
auto Guarded(QWidget* owner, F f)
{
    return [owner, f](auto&&... args) {
        try {
            if constexpr (std::is_invocable_v<const F&, decltype(args)...>)
                f(std::forward<decltype(args)>(args)...);
            else if constexpr (std::is_invocable_v<const F&>)
                f();
        } catch (const std::exception&) {
            MessageBox(owner, QStringLiteral("Недостаточно памяти для изображения"), QStringLiteral("Ошибка"),
                       MB_OK | MB_ICONERROR);
        }
    };
}
