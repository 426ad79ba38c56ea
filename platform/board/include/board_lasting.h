// Process-wide state that threads still use while exit() runs the
// destructors: it is made once and never destroyed.
#pragma once

namespace board {

// The one T of the process. Each user has a type of its own.
template <typename T>
T& Lasting()
{
    static T* const object = new T();
    return *object;
}

}  // namespace board
