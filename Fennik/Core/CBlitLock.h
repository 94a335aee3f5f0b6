#pragma once

#include <cstdint>

// An object whose drawing to the screen can be held back: the main window's
// root widget implements it.
class fCBlitTarget
{
public:
    virtual int32_t GetBlitSuspend() = 0;
    // While non-zero, the object does not copy its drawing to the screen.
    virtual void SetBlitSuspend(int32_t suspend) = 0;

protected:
    ~fCBlitTarget() = default;
};

// Holds back the main window's screen updates for a scope: saves the root
// widget's blit-suspend value and sets it to 1; Restore, or the end of the
// scope, puts the saved value back. Nothing is restored once the main window is
// gone (the root widget went with it), and a second Restore does nothing.
class CBlitLock
{
public:
    explicit CBlitLock(fCBlitTarget* root);
    ~CBlitLock() { Restore(); }
    CBlitLock(const CBlitLock&) = delete;
    CBlitLock& operator=(const CBlitLock&) = delete;

    void Restore();

private:
    fCBlitTarget* mRoot;
    int32_t mSaved = 0;
};
