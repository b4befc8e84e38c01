#pragma once

#include <QStringList>

#include <optional>
#include <typeinfo>

// The stack of the thread at the moment it raised an exception, innermost
// frame first, in the form of CaptureStackTrace. object is the address of the
// thrown object (for a polymorphic type, dynamic_cast<const void*> of the
// caught reference); without it the newest throw of that type is taken.
// nullopt when the throw was not recorded (another thread, a build with a
// sanitizer, or an exception rethrown from an exception_ptr elsewhere).
std::optional<QStringList> ThrowStackTrace(const void* object, const std::type_info* type);
