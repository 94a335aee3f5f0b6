/*
 * Builds an entry's ':'-joined path and checks its folder and name component by component.
 */
#include "update/CFileData.h"

namespace {

bool IsSafeComponent(const fCString& part)
{
    if (part.IsEmpty() || part == u"." || part == u"..")
        return false;
    for (int32_t i = 0; i < part.GetLength(); ++i) {
        char16_t c = part[i];
        if (c == u'/' || c == u'\\' || c == u':' || c == 0)
            return false;
    }
    return true;
}

} // namespace

fCString CFileData::GetTargetPath() const
{
    return mFolder.IsEmpty() ? mName : mFolder + u":" + mName;
}

bool CFileData::IsSafeTarget() const
{
    if (!IsSafeComponent(mName))
        return false;
    int32_t at = 0;
    // The loop also runs with at equal to the length, so a trailing ':' as in "a:" yields an empty
    // last component and is refused.
    while (!mFolder.IsEmpty() && at <= mFolder.GetLength()) {
        int32_t end = mFolder.Find(at, u":");
        if (end < 0)
            end = mFolder.GetLength();
        if (!IsSafeComponent(mFolder.Mid(at, end - at)))
            return false;
        at = end + 1;
    }
    return true;
}
