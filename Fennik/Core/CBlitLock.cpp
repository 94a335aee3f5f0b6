/*
 * Saves, sets and restores a root's blit suspend; a null root is skipped.
 */
#include "Fennik/Core/CBlitLock.h"

#include "Fennik/Core/fCAppServices.h"

CBlitLock::CBlitLock(fCBlitTarget* root) : mRoot(root)
{
    if (mRoot) {
        mSaved = mRoot->GetBlitSuspend();
        mRoot->SetBlitSuspend(1);
    }
}

void CBlitLock::Restore()
{
    if (mRoot && gApp && gApp->HasMainWindow())
        mRoot->SetBlitSuspend(mSaved);
    // Makes the destructor's later Restore do nothing.
    mRoot = nullptr;
}
