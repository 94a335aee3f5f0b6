#pragma once

#include <utility>

// Holds a process-wide object that is built before main and never destroyed.
// Objects destroyed at exit (the application object first of all) may still
// reach such an object from their destructors, whatever the order in which the
// runtime runs them; the heap blocks it still holds at exit stay reachable and
// go back to the system with the process. With a constexpr constructor of T
// the holder is constant-initialised (declare it constinit), so it is ready
// before any static constructor of any file runs.
template <typename T>
class fCStaticObject
{
public:
    template <typename... Args>
    constexpr explicit fCStaticObject(Args&&... args) : mObject(std::forward<Args>(args)...)
    {
    }
    fCStaticObject(const fCStaticObject&) = delete;
    fCStaticObject& operator=(const fCStaticObject&) = delete;
    // Deliberately leaves mObject alive.
    ~fCStaticObject() {}

    constexpr T& Get() { return mObject; }
    constexpr const T& Get() const { return mObject; }
    T* operator->() { return &mObject; }
    const T* operator->() const { return &mObject; }
    T& operator*() { return mObject; }
    const T& operator*() const { return mObject; }

private:
    union {
        T mObject;
    };
};
